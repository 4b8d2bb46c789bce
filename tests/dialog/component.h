// The built component as the player meets it: foo_dsp_kelvo.dll loaded with
// LoadLibrary from beside this program, reached through its one export, the
// client object and the walk of its factory list. Nothing of the component
// is linked into this program.
#pragma once

#include <windows.h>

#include "host/client.h"
#include "host/dsp.h"

using get_interface_fn = foobar2000_client*(__cdecl*)(foobar2000_api*, HINSTANCE);

struct loaded_component {
    HMODULE module = nullptr;
    get_interface_fn get_interface = nullptr; // the export
    foobar2000_client* client = nullptr;
    dsp_entry* entry = nullptr; // the first factory's service, queried for dsp_entry
};

// Loaded on first use and kept for the process; the export is handed this
// test's core interface (player_core.h).
const loaded_component& component();
dsp_entry& entry();

// Calls the export again, with the test's core or, as a host without one
// would, with none: the component keeps what the last call gave it.
void hand_core(bool given);

// What the player does before any component runs: make the common controls'
// window classes (the trackbar among them) available to the process.
bool provide_common_controls();

constexpr GUID kelvo_guid = {
    0x73e42830, 0x293b, 0x4567, {0x9a, 0xa3, 0x7d, 0xfd, 0x78, 0xb8, 0xd7, 0x41}};
