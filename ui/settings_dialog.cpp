// The entry's settings popups on Windows: the settings dialog over a preset
// of this DSP (exactly one data byte; the owner is not read), with its edits
// going live module-wide (the original popup) or to the player (the newer).
#include "../dsp/live_retune.h"
#include "dialog_dsp_kelvo.h"
#include "preset_edits.h"
#include "settings_dialog_ids.h"

namespace {

double cutoff_of(frequency_level level) {
    return level * frequency_level_hz;
}

// Every playing instance of the module follows the slider.
class module_wide_edits final : public settings_edits {
  public:
    // A retune still pending from before now plays what this dialog opened with.
    void opened(frequency_level level) noexcept override {
        live_retune_set_cutoff(cutoff_of(level));
    }
    void moving() noexcept override { live_retune_gesture(); }
    void released(frequency_level level) noexcept override {
        live_retune_release(cutoff_of(level));
        any_released_ = true;
    }
    bool any_released() const { return any_released_; }

  private:
    bool any_released_ = false;
};

const frequency_level* one_byte_level(const dsp_preset& preset) {
    if (preset.get_data_size() != 1)
        return nullptr;
    return static_cast<const frequency_level*>(preset.get_data());
}

// The dialog over `level`, which it leaves at the level chosen; the result
// of the modal run: 1 for OK, 0 for a cancel, -1 when it could not be made.
INT_PTR run_settings_dialog(frequency_level& level, HWND parent, settings_edits& edits) {
    dialog_dsp_kelvo dialog(&level, edits);
    return dialog.run_modal(IDD_KELVO_SETTINGS, parent);
}

} // namespace

bool dsp_kelvo_entry::show_config_popup(dsp_preset& preset, HWND parent) {
    const frequency_level* stored = one_byte_level(preset);
    if (!stored)
        return false;
    const frequency_level opened = *stored;
    frequency_level level = opened;
    module_wide_edits edits;
    const INT_PTR result = run_settings_dialog(level, parent, edits);
    // -1: the dialog could not be made, so nothing was chosen.
    if (result == -1)
        return false;
    if (result == 0) {
        // Cancelled. A release meanwhile retuned what plays; take it back, so
        // that what the user hears is what the player keeps.
        if (edits.any_released())
            live_retune_release(cutoff_of(opened));
        return false;
    }
    preset.set_data(&level, 1);
    return true;
}

bool dsp_kelvo_entry::edit_preset(const dsp_preset& preset, HWND parent,
                                  dsp_preset_edit_callback& callback) {
    const frequency_level* stored = one_byte_level(preset);
    if (!stored)
        return false;
    const frequency_level opened = *stored;
    frequency_level level = opened;
    preset_edits edits(callback);
    const INT_PTR result = run_settings_dialog(level, parent, edits);
    if (result == 0 || result == -1) {
        edits.cancelled(preset);
        return false;
    }
    edits.confirmed(level, opened);
    return true;
}
