#include "dialog_modeless.h"

#include "../host/client.h"
#include "dialog_attach.h"

namespace dialog_helper {

namespace {

constexpr UINT gone_message = WM_APP;

} // namespace

HWND dialog_modeless::create(unsigned template_id, HWND parent) noexcept {
    // A window that fails after WM_INITDIALOG is destroyed inside this call:
    // it is reported gone once the call is over.
    enter();
    const HWND wnd = CreateDialogParamW(module_instance(), MAKEINTRESOURCEW(template_id), parent,
                                        &dialog_proc, reinterpret_cast<LPARAM>(this));
    leave();
    return wnd;
}

bool dialog_modeless::destroy() noexcept {
    if (messenger_) {
        DestroyWindow(messenger_);
        messenger_ = nullptr;
        on_gone(); // last: the object may be gone after it
        return true;
    }
    if (!wnd_)
        return false;
    // Gone only after DestroyWindow has returned: the handle is then freed too.
    enter();
    DestroyWindow(wnd_);
    leave();
    return true;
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
        // Destroyed from outside (with its owner): the window is there until
        // this message is over, so the news that it is gone comes later, as
        // a message of its own. Otherwise it comes once our call is over.
        if (self->depth_ > 1 || !self->post_gone())
            self->gone_ = true;
    }
    self->leave();
    return result;
}

bool dialog_modeless::post_gone() noexcept {
    const HWND messenger = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                           nullptr, nullptr, nullptr);
    if (!messenger)
        return false;
    SetWindowLongPtrW(messenger, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(messenger, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&messenger_proc));
    if (!PostMessageW(messenger, gone_message, 0, 0)) {
        DestroyWindow(messenger);
        return false;
    }
    messenger_ = messenger;
    return true;
}

LRESULT CALLBACK dialog_modeless::messenger_proc(HWND wnd, UINT message, WPARAM wp, LPARAM lp) {
    if (message != gone_message)
        return DefWindowProcW(wnd, message, wp, lp);
    auto* self = reinterpret_cast<dialog_modeless*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    self->messenger_ = nullptr;
    DestroyWindow(wnd);
    self->on_gone(); // last: the object may be gone after it
    return 0;
}

} // namespace dialog_helper
