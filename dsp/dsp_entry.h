// The DSP's entry: its name and identifier, the preset format (the
// component's GUID as owner, exactly one byte: the frequency level), and the
// creation of configured instances.
#pragma once

#include "../host/service_factory.h"
#include "dsp_kelvo.h"

// The DSP's identifier and the owner of every preset it accepts.
constexpr GUID component_guid = {
    0x73e42830, 0x293b, 0x4567, {0x9a, 0xa3, 0x7d, 0xfd, 0x78, 0xb8, 0xd7, 0x41}};

// Whether `preset` is one of this DSP's (its owner, exactly one byte); its
// level in `level` if so.
bool dsp_kelvo_preset_level(const dsp_preset& preset, frequency_level& level);

constexpr const char* dsp_name = "Kelvo DSP";
constexpr frequency_level default_frequency_level = 100;

// The levels the settings dialog's slider offers. A preset may hold any byte;
// the slider, and so the dialog's label, shows it brought into this range.
constexpr frequency_level slider_min_level = 10;
constexpr frequency_level slider_max_level = 200;

// What dsp_entry_impl_t asks of the DSP class it is over.
struct dsp_kelvo_entry {
    static void get_name(pfc::string_base& out) { out.set_string(dsp_name); }
    static bool get_default_preset(dsp_preset& out);
    static bool instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset);
    static GUID get_guid() { return component_guid; }
    // Runs the settings dialog on the calling thread; true when the user
    // confirmed and the preset was rewritten. Slider releases retune every
    // playing instance of the module.
    static bool show_config_popup(dsp_preset& preset, HWND parent);
    // The same dialog, telling the player of every change instead: the chain
    // being edited follows through apply preset, no other one. A cancel
    // after changes hands the original back. True when the user confirmed.
    // A preset of another size shows no dialog and hands nothing.
    static bool edit_preset(const dsp_preset& preset, HWND parent,
                            dsp_preset_edit_callback& callback);
    static void show_config_popup_v2(const dsp_preset& preset, HWND parent,
                                     dsp_preset_edit_callback& callback) {
        edit_preset(preset, parent, callback);
    }
    // The same dialog as a window of its own beside the player, over the
    // callback service: the preset from its get preset, changes to set
    // preset, then dialog done, once and last, when the user ends it. Returns
    // at once with what the player holds while the window is up (its last
    // release closes the window), or with nothing when there is no window: a
    // preset not of this DSP, or a window that cannot be made, after dialog
    // done (false). Main thread; never raises.
    static service_ptr_t<service_base>
    show_config_popup_v3(const service_ptr_t<dsp_preset_edit_callback_v2>& callback, HWND parent);
    // "Kelvo DSP (10000 Hz)" for a preset of ours, the cutoff as the
    // dialog's label would show it; the plain name for any other.
    static void get_display_name(const dsp_preset& preset, pfc::string_base& out);
};

// The entry as the player sees it: every version up to the third, all
// registered under the original interface's class.
template <class Traits> class dsp_entry_impl_t : public dsp_entry_v3 {
  public:
    using interface_type = dsp_entry;

    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override {
        return service_query_any<dsp_entry_v3, dsp_entry_v2, dsp_entry>(this, out, iid);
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
    void show_config_popup_v2(const dsp_preset& preset, HWND parent,
                              dsp_preset_edit_callback& callback) override {
        Traits::show_config_popup_v2(preset, parent, callback);
    }
    void get_display_name(const dsp_preset& preset, pfc::string_base& out) override {
        Traits::get_display_name(preset, out);
    }
    // The argument's reference is given up on return, whatever happened; the
    // window keeps a reference of its own for as long as it is up.
    service_holder* show_config_popup_v3_to(
        service_holder* out, HWND parent,
        service_holder_argument<dsp_preset_edit_callback_v2> callback) override {
        const service_ptr_t<dsp_preset_edit_callback_v2> held =
            adopt_holder_argument<dsp_preset_edit_callback_v2>(callback);
        if (!held)
            return return_empty_holder(out);
        return return_holder(out, Traits::show_config_popup_v3(held, parent));
    }

  protected:
    ~dsp_entry_impl_t() = default;
};

template <class Traits>
class dsp_factory_t : public service_factory_single_t<dsp_entry_impl_t<Traits>> {};
