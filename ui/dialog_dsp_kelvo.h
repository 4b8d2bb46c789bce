// The settings dialog run modally, as the original and the v2 popups show
// it: the player's modal state is on while it is up. OK hands the level back
// to the caller.
#pragma once

#include "dialog_modal.h"
#include "settings_controls.h"

class dialog_dsp_kelvo final : public dialog_helper::dialog_modal {
  public:
    // `level` is read when the dialog opens and overwritten at each slider
    // release and at OK; it and `edits` must outlive the dialog.
    dialog_dsp_kelvo(frequency_level* level, settings_edits& edits) : controls_(level, edits) {}

  private:
    INT_PTR on_message(UINT message, WPARAM wp, LPARAM lp) noexcept override;

    settings_controls controls_; // dark mode released when the object dies, after the dialog
    bool ended_ = false;         // OK or a cancel: the level and the result are set
};
