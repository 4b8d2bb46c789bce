/*
 * Runs a template dialog, passing the object's address as lParam so that the static procedure can
 * find it and forward messages to on_message. WM_INITDIALOG trades modal_ for the player's modal
 * state, and run_modal trades it back afterwards, with modal_on_ keeping the two paired.
 */
#include "dialog_modal.h"

#include "../host/client.h"
#include "dialog_attach.h"

namespace dialog_helper {

INT_PTR dialog_modal::run_modal(unsigned template_id, HWND parent) {
    const INT_PTR result = DialogBoxParamW(module_instance(), MAKEINTRESOURCEW(template_id), parent,
                                           &dialog_proc, reinterpret_cast<LPARAM>(this));
    // If creation failed before WM_INITDIALOG, modal_on_ is still false and this does nothing.
    modal_switch_off();
    return result;
}

void dialog_modal::modal_switch_off() {
    if (!modal_on_)
        return;
    // modal_ now holds the state the first switch replaced, so it must reach this call unchanged.
    ModalDialog_Switch(modal_);
    modal_on_ = false;
}

INT_PTR CALLBACK dialog_modal::dialog_proc(HWND wnd, UINT message, WPARAM wp, LPARAM lp) {
    dialog_modal* self = attached_object<dialog_modal>(wnd, message, lp);
    if (!self)
        return FALSE;
    if (message == WM_INITDIALOG) {
        self->wnd_ = wnd;
        if (!self->modal_on_) {
            // On before the handler sees WM_INITDIALOG.
            self->modal_on_ = true;
            self->modal_.in_use = true;
            self->modal_.window = wnd;
            ModalDialog_Switch(self->modal_);
        }
    }
    return self->on_message(message, wp, lp);
}

} // namespace dialog_helper
