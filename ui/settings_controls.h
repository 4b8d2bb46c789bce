// What the settings dialog's controls do, whichever way its window is shown
// (run modally, or as a window of its own beside the player): a slider for
// the frequency level, a label under it showing the resulting cutoff, About
// and OK. Every release of the slider goes to the edits, live. The window
// that shows them decides what ending the dialog means.
#pragma once

#include <windows.h>

#include "../dsp/dsp_entry.h"
#include "dialog_dark_mode.h"
#include "settings_edits.h"

class settings_controls {
  public:
    // `level` is read when the dialog opens and overwritten at each slider
    // release and at OK; it and `edits` must outlive this object.
    settings_controls(frequency_level* level, settings_edits& edits)
        : level_(level), edits_(edits) {}

    enum class ending { none, ok, cancel };

    // One message of the dialog `wnd`; says whether the user ended the
    // dialog with it (OK leaves the slider's level in `level`). The dialog
    // procedure returns 0 for every message: WM_INITDIALOG thus leaves the
    // keyboard focus alone, and the dialog manager's default processing
    // follows every message.
    ending on_message(HWND wnd, UINT message, WPARAM wp) noexcept;

    // The player's dark mode lets go of the window: call once it is gone.
    void release_dark_mode() noexcept { dark_mode_.release(); }

  private:
    static frequency_level slider_level(HWND wnd);
    static void refresh_label(HWND wnd);
    static void show_about() noexcept;

    frequency_level* level_;
    settings_edits& edits_;
    dialog_dark_mode dark_mode_;
};
