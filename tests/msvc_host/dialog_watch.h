// The component's dialogs as this host sees them come and go: a window hook
// that finds each dialog as it is made and ends it at once, so that a session
// needs no input and nothing waits on time.
#pragma once

#include "checks.h"

constexpr u32 wm_close = 0x0010;
constexpr u32 wm_command = 0x0111;
constexpr usize ok_button = 1000; // the template's OK

// Readies this process for dialogs, once, before the first: a desktop of its
// own, and the common controls registered as the player registers them.
bool prepare_dialogs(checks& check);

// While it lives, watches this thread's windows. The component's dialog
// window is the first window of its module that is nobody's child; its end,
// `end_message` with `end_wp`, goes in the queue right as it is made, to be
// taken up by the dialog's own loop: the session ends whatever the component
// does meanwhile.
class dialog_session {
  public:
    dialog_session(void* module, u32 end_message, usize end_wp);
    ~dialog_session();
    dialog_session(const dialog_session&) = delete;
    dialog_session& operator=(const dialog_session&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    int dialogs() const; // dialog windows made so far
    HWND dialog() const; // the first of them

  private:
    void* hook_;
};
