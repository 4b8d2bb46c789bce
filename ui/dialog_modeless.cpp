#include "dialog_modeless.h"

#include "../host/client.h"
#include "dialog_attach.h"

namespace dialog_helper {

HWND dialog_modeless::create(unsigned template_id, HWND parent) noexcept {
    // A window that fails after WM_INITDIALOG is destroyed inside this call:
    // it is reported gone once the call is over.
    enter();
    const HWND wnd = CreateDialogParamW(module_instance(), MAKEINTRESOURCEW(template_id), parent,
                                        &dialog_proc, reinterpret_cast<LPARAM>(this));
    leave();
    return wnd;
}

void dialog_modeless::destroy() noexcept {
    if (!wnd_)
        return;
    // Gone only after DestroyWindow has returned: the handle is then freed too.
    enter();
    DestroyWindow(wnd_);
    leave();
}

void dialog_modeless::leave() noexcept {
    if (--depth_ == 0 && gone_) {
        gone_ = false;
        on_gone(); // last: the object may be gone after it
    }
}

INT_PTR CALLBACK dialog_modeless::dialog_proc(HWND wnd, UINT message, WPARAM wp, LPARAM lp) {
    dialog_modeless* self = attached_object<dialog_modeless>(wnd, message, lp);
    if (!self)
        return FALSE;
    if (message == WM_INITDIALOG)
        self->wnd_ = wnd;
    self->enter();
    const INT_PTR result = self->on_message(message, wp, lp);
    if (message == WM_NCDESTROY) {
        // The last message: nothing of the object may be reached through the
        // window from here on.
        SetWindowLongPtrW(wnd, DWLP_USER, 0);
        self->wnd_ = nullptr;
        self->gone_ = true;
    }
    self->leave();
    return result;
}

} // namespace dialog_helper
