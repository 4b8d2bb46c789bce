// The component version record: name, version and about text that the
// player shows in its list of components, and the module's file name.
#pragma once

#include "pfc_string.h"
#include "service.h"

class componentversion : public service_base {
  public:
    static constexpr GUID class_guid = {
        0x10bb3ebd, 0xddf7, 0x4975, {0xa3, 0xcc, 0x23, 0x08, 0x48, 0x29, 0x45, 0x3e}};

    virtual void get_file_name(pfc::string_base& out) = 0;
    virtual void get_component_name(pfc::string_base& out) = 0;
    virtual void get_component_version(pfc::string_base& out) = 0;
    virtual void get_about_message(pfc::string_base& out) = 0;

  protected:
    ~componentversion() = default;
};
