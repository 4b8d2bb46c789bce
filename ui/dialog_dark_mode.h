// The player's dark mode for one dialog. A player that has the dark-mode
// service themes the dialog like its own windows; one that has none (an
// older edition, a host without a core interface) leaves it as Windows draws
// it. Either way the dialog behaves the same: this only changes its looks.
#pragma once

#include "../host/dark_mode.h"

class dialog_dark_mode {
  public:
    dialog_dark_mode() = default;
    dialog_dark_mode(const dialog_dark_mode&) = delete;
    dialog_dark_mode& operator=(const dialog_dark_mode&) = delete;
    // The hooks stay until the dialog has ended: its owner outlives the window.
    ~dialog_dark_mode() { release(); }

    // Asks the player to theme `dialog` and its controls; call while the
    // dialog is initialised, before it is first shown.
    void attach(HWND dialog) noexcept;
    // Gives back what attach took: the hooks first, then the service.
    void release() noexcept;

  private:
    service_ptr_t<coreDarkMode> service_;
    dark_mode_hooks hooks_;
};
