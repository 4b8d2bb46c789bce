// The interfaces a player asks a component's objects for, by name and GUID,
// and the asking itself.
#pragma once

#include "host/dsp.h"

struct interface_id {
    const char* name;
    GUID guid;
};

// What a player may ask a DSP entry for, oldest first. The two newest are
// known here by GUID alone: this program uses none of their operations.
inline constexpr interface_id entry_interfaces[] = {
    {"dsp_entry", dsp_entry::class_guid},
    {"dsp_entry_v2", dsp_entry_v2::class_guid},
    {"dsp_entry_v3", dsp_entry_v3::class_guid},
    {"dsp_entry_v4",
     {0xf13a5ce9, 0xd6e8, 0x4ad8, {0x9e, 0xba, 0x9d, 0x6a, 0x34, 0x84, 0x29, 0x61}}},
    {"dsp_entry_v5",
     {0x7325e6ce, 0x945b, 0x4f58, {0xa7, 0x62, 0xfc, 0xa1, 0x38, 0x4c, 0xe5, 0xeb}}},
};

// What a player may ask a DSP instance for, oldest first.
inline constexpr interface_id dsp_interfaces[] = {
    {"dsp", dsp::class_guid},
    {"dsp_v2", dsp_v2::class_guid},
    {"dsp_v3", dsp_v3::class_guid},
};

// The object's answer to a query for `Interface`, or nothing. A query that
// says yes but hands back no object counts as no.
template <class Interface> service_ptr_t<Interface> query_interface(service_base& object) {
    service_ptr_t<service_base> answer;
    if (!object.service_query(answer, Interface::class_guid) || !answer)
        return {};
    return service_ptr_t<Interface>(static_cast<Interface*>(answer.get()));
}

inline bool answers(service_base& object, const GUID& iid) {
    service_ptr_t<service_base> answer;
    return object.service_query(answer, iid) && answer;
}
