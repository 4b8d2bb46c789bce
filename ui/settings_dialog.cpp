// The entry's show configuration operation on Windows: the settings dialog
// over a preset of this DSP (exactly one data byte; the owner is not read).
#include "../dsp/dsp_entry.h"
#include "../dsp/live_retune.h"
#include "dialog_dsp_kelvo.h"
#include "settings_dialog_ids.h"

bool dsp_kelvo_entry::show_config_popup(dsp_preset& preset, HWND parent) {
    if (preset.get_data_size() != 1) return false;
    const frequency_level opened = *static_cast<const frequency_level*>(preset.get_data());
    frequency_level level = opened;
    dialog_dsp_kelvo dialog(&level);
    const INT_PTR result = dialog.run_modal(IDD_KELVO_SETTINGS, parent);
    // -1: the dialog could not be made, so nothing was chosen.
    if (result == -1) return false;
    if (result == 0) {
        // Cancelled. A release meanwhile retuned what plays; take it back, so
        // that what the user hears is what the player keeps.
        if (dialog.released()) live_retune_release(opened * frequency_level_hz);
        return false;
    }
    preset.set_data(&level, 1);
    return true;
}
