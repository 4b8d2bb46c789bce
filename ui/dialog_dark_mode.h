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

    // Asks the player to theme `dialog` and its controls; call while the
    // dialog is initialised, before it is first shown. What it takes is held
    // until release() or until this object dies, which its owner arranges
    // for after the dialog has ended; a service that gives no object for the
    // dialog is given back at once.
    void attach(HWND dialog) noexcept;
    // Lets go of what attach took, the hooks before the service that made
    // them.
    void release() noexcept {
        hooks_.release();
        service_.release();
    }

  private:
    // In this order, so that the hooks go before the service that made them.
    service_ptr_t<coreDarkMode> service_;
    dark_mode_hooks hooks_;
};
