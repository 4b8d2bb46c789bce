// The component's dialogs as this host sees them come and go: a window hook
// that finds each dialog as it is made and ends it at once, so that a session
// needs no input and nothing waits on time.
#pragma once

#include "checks.h"

constexpr u32 wm_close = 0x0010;
constexpr u32 wm_command = 0x0111;
constexpr u32 wm_hscroll = 0x0114;
constexpr u32 tbm_setpos = 0x0405;
constexpr usize tb_endtrack = 8;
constexpr usize id_cancel = 2;
constexpr u32 pm_remove = 1;
constexpr usize ok_button = 1000; // the template's OK
constexpr int slider = 1082;      // and its trackbar

// Readies this process for dialogs, once, before the first: a desktop of its
// own, and the common controls registered as the player registers them.
bool prepare_dialogs(checks& check);

// While it lives, watches this thread's windows. The component's dialog
// window is the first window of its module that is nobody's child; its end,
// `end_message` with `end_wp`, goes in the queue right as it is made, to be
// taken up by the dialog's own loop: the session ends whatever the component
// does meanwhile. With `end_message` 0 the dialog is only watched: the
// session ends it itself. The dialog's last message is watched too, and
// every window the thread makes meanwhile.
class dialog_session {
  public:
    dialog_session(void* module, u32 end_message, usize end_wp);
    ~dialog_session();
    dialog_session(const dialog_session&) = delete;
    dialog_session& operator=(const dialog_session&) = delete;

    bool hooked() const { return hook_ && message_hook_; }
    int dialogs() const; // dialog windows made so far
    HWND dialog() const; // the first of them
    // Of the windows this thread made so far, message-only ones included,
    // those that are still there; -1 when there were more than it can keep.
    int windows_left() const;

  private:
    void* hook_;
    void* message_hook_;
};

// Whether `window` is gone: destroyed, or, for the dialog of the latest
// session, at its last message (WM_NCDESTROY), after which its procedure
// hears nothing more of it. Windows frees the handle only once that message
// is over, which for a window destroyed along with its owner is still inside
// the owner's DestroyWindow.
bool window_gone(HWND window);

// The component's calls of ModalDialog_Switch so far, as the test shared.dll
// it imports counts them; -1 when that DLL cannot tell.
int modal_switches();
