// The settings dialog: a slider for the frequency level, a label under it
// showing the resulting cutoff, About and OK. Every release of the slider
// goes to the dialog's edits, live; OK hands the level back to the caller.
#pragma once

#include "../dsp/dsp_entry.h"
#include "dialog_dark_mode.h"
#include "dialog_modal.h"
#include "settings_edits.h"

class dialog_dsp_kelvo final : public dialog_helper::dialog_modal {
  public:
    // `level` is read when the dialog opens and overwritten at each slider
    // release and at OK; it and `edits` must outlive the dialog.
    dialog_dsp_kelvo(frequency_level* level, settings_edits& edits)
        : level_(level), edits_(edits) {}

  private:
    INT_PTR on_message(UINT message, WPARAM wp, LPARAM lp) noexcept override;
    frequency_level slider_level() const;
    void refresh_label();
    void show_about() noexcept;

    frequency_level* level_;
    settings_edits& edits_;
    dialog_dark_mode dark_mode_; // released when the dialog object dies, after the dialog
};
