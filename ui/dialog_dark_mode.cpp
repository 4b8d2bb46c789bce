#include "dialog_dark_mode.h"

#include "../host/client.h"

void dialog_dark_mode::attach(HWND dialog) noexcept {
    if (hooks_)
        return;
    service_ = core_service<coreDarkMode>(module_core());
    if (!service_)
        return;
    hooks_ = service_->create_auto();
    if (hooks_)
        hooks_->add_dialog(dialog);
    else
        service_.release();
}

void dialog_dark_mode::release() noexcept {
    hooks_.release();
    service_.release();
}
