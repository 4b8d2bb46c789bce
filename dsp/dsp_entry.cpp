/*
 * Turns a preset into a level and the level into a filter instance or a display name, with one
 * shared check deciding whether the preset is ours, so that instantiate refuses a foreign one and
 * get_display_name falls back to the plain name.
 */
#include "dsp_entry.h"

#include <algorithm>
#include <cstdio>

#include "../host/service_impl.h"

bool dsp_kelvo_preset_level(const dsp_preset& preset, frequency_level& level) {
    if (!guid_equal(preset.get_owner(), component_guid) || preset.get_data_size() != 1)
        return false;
    // The size check above is what allows this one-byte read; when it fails, level is left
    // unwritten.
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
    // Only the label is clamped: a preset byte of 255 reads 20000 Hz here, while instantiate
    // passes 255 on unchanged.
    const int shown = std::clamp(level, slider_min_level, slider_max_level);
    char name[40]; // "Kelvo DSP (20000 Hz)" is the longest
    std::snprintf(name, sizeof name, "%s (%d Hz)", dsp_name,
                  shown * static_cast<int>(frequency_level_hz));
    out.set_string(name);
}
