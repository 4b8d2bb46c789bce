#include "dsp_entry.h"

#include "../host/service_impl.h"

bool dsp_kelvo_entry::get_default_preset(dsp_preset& out) {
    out.set_owner(component_guid);
    const frequency_level level = default_frequency_level;
    out.set_data(&level, 1);
    return true;
}

bool dsp_kelvo_entry::instantiate(service_ptr_t<dsp>& out, const dsp_preset& preset) {
    if (!guid_equal(preset.get_owner(), component_guid)) return false;
    if (preset.get_data_size() != 1) return false;
    // Every byte is taken as it comes: the design itself bounds the cutoff.
    const frequency_level level = *static_cast<const frequency_level*>(preset.get_data());
    out = service_ptr_t<dsp>(new service_impl_t<dsp_kelvo>(level));
    return true;
}
