// A modal dialog run from a template in this module's resources, on the
// calling thread. The object derived from it lives on the caller's stack for
// the dialog's whole life and receives every message through one virtual.
//
// While the dialog is up the player's modal state is switched on through
// shared.dll: once, when the dialog initialises, and off again exactly once,
// when the dialog has ended (or when the object dies, if that comes first).
#pragma once

#include <windows.h>

#include "shared_dll.h"

namespace dialog_helper {

class dialog_modal {
  public:
    dialog_modal(const dialog_modal&) = delete;
    dialog_modal& operator=(const dialog_modal&) = delete;

    // Shows the dialog of template `template_id` over `parent` and returns
    // when it has ended, with DialogBoxParamW's result: the value passed to
    // EndDialog, 0 for an invalid parent, -1 when the dialog could not be made.
    INT_PTR run_modal(unsigned template_id, HWND parent);

    HWND get_wnd() const { return wnd_; }

  protected:
    dialog_modal() = default;
    // Not virtual: the message handler is the one slot of the vtable, and the
    // object is only ever destroyed as the derived type it was made as.
    ~dialog_modal() { modal_switch_off(); }

    // Every message from WM_INITDIALOG on. Windows' dialog procedure sits in
    // user32's frames: nothing may unwind through it, hence noexcept.
    virtual INT_PTR on_message(UINT message, WPARAM wp, LPARAM lp) noexcept = 0;

  private:
    static INT_PTR CALLBACK dialog_proc(HWND wnd, UINT message, WPARAM wp, LPARAM lp);
    void modal_switch_off();

    HWND wnd_ = nullptr;
    modal_dialog_entry modal_{};
    bool modal_on_ = false;
};

} // namespace dialog_helper
