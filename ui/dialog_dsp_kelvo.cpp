#include "dialog_dsp_kelvo.h"

INT_PTR dialog_dsp_kelvo::on_message(UINT message, WPARAM wp, LPARAM) noexcept {
    switch (controls_.on_message(get_wnd(), message, wp)) {
    case settings_controls::ending::ok:
        EndDialog(get_wnd(), 1);
        break;
    case settings_controls::ending::cancel:
        EndDialog(get_wnd(), 0);
        break;
    case settings_controls::ending::none:
        break;
    }
    return FALSE;
}
