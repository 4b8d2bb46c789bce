// What the component uses of the player's shared.dll: a message box that takes
// UTF-8, and the switch that tells the player one of our modal dialogs is up
// (the player keeps its own windows out of the way meanwhile). Both are plain
// C functions with the C calling convention, imported by name.
#pragma once

#include <windows.h>

// The player's record of one modal dialog. The same record, at the same
// address, goes to the call that switches the modal state on and to the one
// that switches it off.
struct modal_dialog_data {
    HWND window;
    bool in_use;
};

extern "C" {
int uMessageBox(HWND parent, const char* text, const char* caption, UINT flags);
void ModalDialog_Switch(modal_dialog_data* record);
}
