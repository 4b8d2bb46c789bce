// The test build of shared.dll records what the component asked of it. These
// readers, and the setter of the modal state, are its own additions, for the
// host program and the tests; the player's DLL has nothing of the kind, and
// the component never calls them.
#pragma once

#include <windows.h>

extern "C" {

struct shared_switch_call {
    const void* record; // the address the component passed
    HWND window;        // the record's content at the time of the call
    bool in_use;
};

constexpr unsigned shared_text_capacity = 1024;

struct shared_message_box_call {
    HWND owner;
    UINT flags;
    char text[shared_text_capacity]; // UTF-8 as passed, cut to fit
    char caption[shared_text_capacity];
};

// Calls so far, from the loading of the DLL on.
unsigned shared_switch_count();
unsigned shared_message_box_count();
// False when `index` is past the calls kept (the first 256 of each kind).
bool shared_switch_call_at(unsigned index, shared_switch_call* out);
bool shared_message_box_call_at(unsigned index, shared_message_box_call* out);

// The modal state in force, which each modal switch trades for its record:
// empty from the loading of the DLL on, until a test puts one of the
// player's own in place.
struct shared_modal_state {
    HWND window;
    bool in_use;
};
shared_modal_state shared_modal_state_now();
void shared_set_modal_state(shared_modal_state state);
}
