/*
 * Turns the command's options into a preset, a preset into a DSP instance, and a preset back into
 * a level or a line of text.
 */
#include <stdexcept>

#include "commands.h"
#include "text.h"

host_preset chosen_preset(dsp_entry& entry, const options& o) {
    // A level wins over preset bytes; the DSP's default is asked for only when neither is given.
    if (o.level)
        return host_preset(entry.get_guid(), {static_cast<unsigned char>(*o.level)});
    if (o.preset_data)
        return host_preset(o.owner ? *o.owner : entry.get_guid(), *o.preset_data);
    host_preset p;
    if (!entry.get_default_preset(p))
        throw std::runtime_error("the DSP gave no default preset");
    return p;
}

// Level 7 is stored as one byte under the DSP's own GUID and reads back as 7; another owner or
// length yields no level.
std::optional<unsigned> preset_level(dsp_entry& entry, const host_preset& p) {
    if (!guid_equal(p.owner(), entry.get_guid()) || p.bytes().size() != 1)
        return std::nullopt;
    return p.bytes()[0];
}

std::string describe_preset(const host_preset& p) {
    const std::size_t n = p.bytes().size();
    return "owner " + format_guid(p.owner()) + ", " + std::to_string(n) +
           (n == 1 ? " byte" : " bytes") + (n ? ": " + format_hex(p.bytes()) : "");
}

service_ptr_t<dsp> make_instance(dsp_entry& entry, const host_preset& p, const char* consequence) {
    service_ptr_t<dsp> instance;
    if (!entry.instantiate(instance, p) || !instance)
        throw std::runtime_error("the DSP refused the preset (" + describe_preset(p) +
                                 "): " + consequence);
    return instance;
}
