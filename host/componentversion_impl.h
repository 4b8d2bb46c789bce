// The component version record as this module provides it: three constant
// texts, and the file name the host reported.
#pragma once

#include "componentversion.h"
#include "service_factory.h"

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
