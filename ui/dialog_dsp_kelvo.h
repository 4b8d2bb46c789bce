// The settings dialog: a slider for the frequency level, a label under it
// showing the resulting cutoff, About and OK. Every release of the slider
// retunes the DSPs that are playing; OK hands the level back to the caller.
#pragma once

#include "../dsp/dsp_kelvo.h"
#include "dialog_dark_mode.h"
#include "dialog_modal.h"

constexpr frequency_level slider_min_level = 10;
constexpr frequency_level slider_max_level = 200;

class dialog_dsp_kelvo final : public dialog_helper::dialog_modal {
  public:
    // `level` is read when the dialog opens and overwritten at each slider
    // release and at OK; it must outlive the dialog.
    explicit dialog_dsp_kelvo(frequency_level* level) : level_(level) {}

    // Whether a slider release made a retune pending while the dialog was up.
    bool released() const { return released_; }

  private:
    INT_PTR on_message(UINT message, WPARAM wp, LPARAM lp) noexcept override;
    frequency_level slider_level() const;
    void refresh_label();
    void show_about() noexcept;

    frequency_level* level_;
    bool released_ = false;
    dialog_dark_mode dark_mode_;  // released when the dialog object dies, after the dialog
};
