#include "settings_controls.h"

#include <commctrl.h>

#include "../host/module.h"
#include "about_text.h"
#include "settings_dialog_ids.h"
#include "shared_dll.h"

settings_controls::ending settings_controls::on_message(HWND wnd, UINT message,
                                                        WPARAM wp) noexcept {
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(wnd, IDC_KELVO_SLIDER, TBM_SETRANGE, TRUE,
                            MAKELPARAM(slider_min_level, slider_max_level));
        SendDlgItemMessageW(wnd, IDC_KELVO_SLIDER, TBM_SETPOS, TRUE, *level_);
        refresh_label(wnd);
        // The stored level, even outside the slider's range.
        edits_.opened(*level_);
        // Last, so that the player themes the controls as they will be shown.
        dark_mode_.attach(wnd);
        break;
    case WM_COMMAND:
        // The whole of wParam: a notification code other than 0 is no click.
        switch (wp) {
        case IDC_KELVO_OK:
            *level_ = slider_level(wnd);
            return ending::ok;
        case IDC_KELVO_ABOUT:
            show_about();
            break;
        case IDCANCEL:
            return ending::cancel;
        }
        break;
    case WM_CLOSE:
        return ending::cancel;
    case WM_HSCROLL:
        // The slider is the only scrolling control: the sender is not checked.
        edits_.moving();
        if (wp == TB_ENDTRACK) {
            *level_ = slider_level(wnd);
            edits_.released(*level_);
        }
        refresh_label(wnd);
        break;
    }
    return ending::none;
}

frequency_level settings_controls::slider_level(HWND wnd) {
    return static_cast<frequency_level>(
        SendDlgItemMessageW(wnd, IDC_KELVO_SLIDER, TBM_GETPOS, 0, 0));
}

void settings_controls::refresh_label(HWND wnd) {
    const int position =
        static_cast<int>(SendDlgItemMessageW(wnd, IDC_KELVO_SLIDER, TBM_GETPOS, 0, 0));
    char text[32]; // "Bass Boost :  20000" is the longest: 20 bytes
    wsprintfA(text, "Bass Boost :  %d", position * static_cast<int>(frequency_level_hz));
    SetDlgItemTextA(wnd, IDC_KELVO_LABEL, text);
}

void settings_controls::show_about() noexcept {
    const malloc_text text = about_text();
    if (!text)
        return; // out of memory: no box, and the dialog carries on as before
    // The foreground window is the dialog itself when its button was clicked.
    uMessageBox(GetForegroundWindow(), text.get(), component_name, 0);
}
