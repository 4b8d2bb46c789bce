// Builds without a Windows user interface (the native unit tests) have no
// settings dialog: showing it fails, the preset stays as it was and no
// change is handed over.
#include "../dsp/dsp_entry.h"
#include "../host/dsp_preset_impl.h"

bool dsp_kelvo_entry::show_config_popup(dsp_preset&, HWND) {
    return false;
}

bool dsp_kelvo_entry::edit_preset(const dsp_preset&, HWND, dsp_preset_edit_callback&) {
    return false;
}

// As a window that cannot be made: the preset is read, and the dialog is
// done without OK.
service_ptr_t<service_base>
dsp_kelvo_entry::show_config_popup_v3(const service_ptr_t<dsp_preset_edit_callback_v2>& callback,
                                      HWND) {
    dsp_preset_impl preset;
    callback->get_preset(preset);
    callback->dsp_dialog_done(false);
    return nullptr;
}
