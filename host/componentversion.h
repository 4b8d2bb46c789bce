// The component version record: name, version and about text that the
// player shows in its list of components, and the module's file name.
#pragma once

#include "pfc_string.h"
#include "service.h"
#include "service_factory.h"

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

// The module's file name as the host reported it (empty until then).
const char* module_file_name();

class componentversion_impl_simple : public componentversion {
  public:
    using interface_type = componentversion;

    componentversion_impl_simple(const char* name, const char* version, const char* about)
        : name_(name), version_(version), about_(about) {}

    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override {
        return service_query_single<componentversion>(this, out, iid);
    }
    void get_file_name(pfc::string_base& out) override { out.set_string(module_file_name()); }
    void get_component_name(pfc::string_base& out) override { out.set_string(name_); }
    void get_component_version(pfc::string_base& out) override { out.set_string(version_); }
    void get_about_message(pfc::string_base& out) override { out.set_string(about_); }

  protected:
    ~componentversion_impl_simple() = default;

  private:
    const char* name_;
    const char* version_;
    const char* about_;
};

class componentversion_impl_simple_factory
    : public service_factory_single_transparent_t<componentversion_impl_simple> {
  public:
    componentversion_impl_simple_factory(const char* name, const char* version, const char* about)
        : service_factory_single_transparent_t(name, version, about) {}
};
