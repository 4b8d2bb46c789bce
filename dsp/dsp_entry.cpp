#include "dsp_entry.h"

#include <algorithm>
#include <cstdio>

#include "../host/dsp_preset_impl.h"
#include "../host/service_impl.h"

bool dsp_kelvo_preset_level(const dsp_preset& preset, frequency_level& level) {
    if (!guid_equal(preset.get_owner(), component_guid) || preset.get_data_size() != 1)
        return false;
    level = *static_cast<const frequency_level*>(preset.get_data());
    return true;
}

bool dsp_kelvo_entry::get_default_preset(dsp_preset& out) {
    out.set_owner(component_guid);
    const frequency_level level = default_frequency_level;
    out.set_data(&level, 1);
    return true;
}

bool dsp_kelvo_entry::instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset) {
    // Every byte is taken as it comes: the design itself bounds the cutoff.
    frequency_level level;
    if (!dsp_kelvo_preset_level(preset, level))
        return false;
    out = service_ptr_t<dsp>(new service_impl_t<dsp_kelvo>(level));
    return true;
}

void dsp_kelvo_entry::get_display_name(const dsp_preset& preset, pfc::string_base& out) {
    frequency_level level;
    if (!dsp_kelvo_preset_level(preset, level)) {
        out.set_string(dsp_name);
        return;
    }
    const int shown = std::clamp(level, slider_min_level, slider_max_level);
    char name[40]; // "Kelvo DSP (20000 Hz)" is the longest
    std::snprintf(name, sizeof name, "%s (%d Hz)", dsp_name,
                  shown * static_cast<int>(frequency_level_hz));
    out.set_string(name);
}

namespace {

// The second callback's set preset as the first's one operation.
class set_preset_callback final : public dsp_preset_edit_callback {
  public:
    explicit set_preset_callback(dsp_preset_edit_callback_v2& callback) : callback_(callback) {}
    void on_preset_changed(const dsp_preset& preset) override { callback_.set_preset(preset); }

  private:
    dsp_preset_edit_callback_v2& callback_;
};

} // namespace

void dsp_kelvo_entry::show_config_popup_v3(dsp_preset_edit_callback_v2& callback, HWND parent) {
    dsp_preset_impl preset;
    callback.get_preset(preset);
    set_preset_callback changes(callback);
    const bool ok = edit_preset(preset, parent, changes);
    callback.dsp_dialog_done(ok);
}
