#include "dialog_dsp_kelvo.h"

INT_PTR dialog_dsp_kelvo::on_message(UINT message, WPARAM wp, LPARAM) noexcept {
    // Ended, the dialog waits only for its loop to take it down. What a loop
    // the player runs meanwhile (inside a hand-off) brings it, a release or
    // another ending, changes nothing.
    if (ended_)
        return FALSE;
    const settings_controls::ending ending = controls_.on_message(get_wnd(), message, wp);
    if (ending != settings_controls::ending::none) {
        ended_ = true;
        EndDialog(get_wnd(), ending == settings_controls::ending::ok ? 1 : 0);
    }
    return FALSE;
}
