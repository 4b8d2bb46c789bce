// What the component uses of the player's shared.dll: a message box that takes
// UTF-8, and the switch that tells the player one of our modal dialogs is up
// (the player keeps its own windows out of the way meanwhile). Both are C
// functions with the __stdcall convention: on x86 the callee pops its
// arguments, and the player's DLL exports them under their decorated names
// (_uMessageBox@16, _ModalDialog_Switch@4), which the import library made
// from shared_imports_x86.def asks for.
#pragma once

#include <windows.h>

// The player's record of one modal dialog. The player swaps it with its own
// modal state: after the first call it holds the state that was in force
// before, which the second call, with the same record at the same address,
// puts back. So nothing may touch it between the two calls.
struct modal_dialog_entry {
    HWND window;
    bool in_use;
};

extern "C" {
int __stdcall uMessageBox(HWND parent, const char* text, const char* caption, UINT flags);
void __stdcall ModalDialog_Switch(modal_dialog_entry& entry);
}
