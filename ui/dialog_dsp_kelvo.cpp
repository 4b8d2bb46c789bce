#include "dialog_dsp_kelvo.h"

#include <commctrl.h>

#include "../host/module.h"
#include "about_text.h"
#include "settings_dialog_ids.h"

// Every message gets 0: WM_INITDIALOG thus leaves the keyboard focus alone,
// and the dialog manager's default processing follows every message.
INT_PTR dialog_dsp_kelvo::on_message(UINT message, WPARAM wp, LPARAM) noexcept {
    const HWND wnd = get_wnd();
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(wnd, IDC_KELVO_SLIDER, TBM_SETRANGE, TRUE,
                            MAKELPARAM(slider_min_level, slider_max_level));
        SendDlgItemMessageW(wnd, IDC_KELVO_SLIDER, TBM_SETPOS, TRUE, *level_);
        refresh_label();
        // The stored level, even outside the slider's range.
        edits_.opened(*level_);
        // Last, so that the player themes the controls as they will be shown.
        dark_mode_.attach(wnd);
        break;
    case WM_COMMAND:
        // The whole of wParam: a notification code other than 0 is no click.
        switch (wp) {
        case IDC_KELVO_OK:
            *level_ = slider_level();
            EndDialog(wnd, 1);
            break;
        case IDC_KELVO_ABOUT:
            show_about();
            break;
        case IDCANCEL:
            EndDialog(wnd, 0);
            break;
        }
        break;
    case WM_CLOSE:
        EndDialog(wnd, 0);
        break;
    case WM_HSCROLL:
        // The slider is the only scrolling control: the sender is not checked.
        edits_.moving();
        if (wp == TB_ENDTRACK) {
            *level_ = slider_level();
            edits_.released(*level_);
        }
        refresh_label();
        break;
    }
    return FALSE;
}

frequency_level dialog_dsp_kelvo::slider_level() const {
    return static_cast<frequency_level>(
        SendDlgItemMessageW(get_wnd(), IDC_KELVO_SLIDER, TBM_GETPOS, 0, 0));
}

void dialog_dsp_kelvo::refresh_label() {
    const int position =
        static_cast<int>(SendDlgItemMessageW(get_wnd(), IDC_KELVO_SLIDER, TBM_GETPOS, 0, 0));
    char text[32]; // "Bass Boost :  20000" is the longest: 20 bytes
    wsprintfA(text, "Bass Boost :  %d", position * static_cast<int>(frequency_level_hz));
    SetDlgItemTextA(get_wnd(), IDC_KELVO_LABEL, text);
}

void dialog_dsp_kelvo::show_about() noexcept {
    const malloc_text text = about_text();
    if (!text)
        return; // out of memory: no box, and the dialog carries on as before
    // The foreground window is the dialog itself when its button was clicked.
    uMessageBox(GetForegroundWindow(), text.get(), component_name, 0);
}
