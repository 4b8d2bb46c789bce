#include "dialog_dark_mode.h"

#include "../host/client.h"

void dialog_dark_mode::attach(HWND dialog) noexcept {
    service_ = core_service<coreDarkMode>(module_core());
    if (!service_)
        return;
    hooks_ = service_->create_auto();
    if (hooks_)
        hooks_->add_dialog(dialog);
    else
        service_.release(); // nothing to keep themed: no reason to hold the player's service
}
