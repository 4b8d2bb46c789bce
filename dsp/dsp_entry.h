// The DSP's entry: its name and identifier, the preset format (the
// component's GUID as owner, exactly one byte: the frequency level), and the
// creation of configured instances.
#pragma once

#include "../host/service_factory.h"
#include "dsp_kelvo.h"

// The DSP's identifier and the owner of every preset it accepts.
constexpr GUID component_guid = {
    0x73e42830, 0x293b, 0x4567, {0x9a, 0xa3, 0x7d, 0xfd, 0x78, 0xb8, 0xd7, 0x41}};

constexpr const char* dsp_name = "Kelvo DSP";
constexpr frequency_level default_frequency_level = 100;

// What dsp_entry_impl_t asks of the DSP class it is over.
struct dsp_kelvo_entry {
    static void get_name(pfc::string_base& out) { out.set_string(dsp_name); }
    static bool get_default_preset(dsp_preset& out);
    static bool instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset);
    static GUID get_guid() { return component_guid; }
    // Runs the settings dialog on the calling thread; true when the user
    // confirmed and the preset was rewritten.
    static bool show_config_popup(dsp_preset& preset, HWND parent);
};

template <class Traits> class dsp_entry_impl_t : public dsp_entry {
  public:
    using interface_type = dsp_entry;

    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override {
        return service_query_single<dsp_entry>(this, out, iid);
    }
    void get_name(pfc::string_base& out) override { Traits::get_name(out); }
    bool get_default_preset(dsp_preset& out) override { return Traits::get_default_preset(out); }
    bool instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset) override {
        return Traits::instantiate(out, preset);
    }
    GUID* get_guid_to(GUID* out) override {
        *out = Traits::get_guid();
        return out;
    }
    bool have_config_popup() override { return true; }
    bool show_config_popup(dsp_preset& preset, HWND parent) override {
        return Traits::show_config_popup(preset, parent);
    }

  protected:
    ~dsp_entry_impl_t() = default;
};

template <class Traits>
class dsp_factory_t : public service_factory_single_t<dsp_entry_impl_t<Traits>> {};
