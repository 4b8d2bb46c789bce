// Builds without a Windows user interface (the native unit tests) have no
// settings dialog: showing it fails, the preset stays as it was and no
// change is handed over.
#include "../dsp/dsp_entry.h"

bool dsp_kelvo_entry::show_config_popup(dsp_preset&, HWND) { return false; }

bool dsp_kelvo_entry::edit_preset(const dsp_preset&, HWND, dsp_preset_edit_callback&) {
    return false;
}
