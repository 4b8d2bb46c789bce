// The settings dialog's edits as the newer popups hand them to the player:
// each slider release becomes a preset of this DSP, which the player applies
// to the chain being edited alone; nothing module-wide moves. The player
// keeps the last preset it was given, so how the dialog ends decides what
// else it must be told.
#pragma once

#include "../host/dsp_preset_impl.h"
#include "settings_edits.h"

class preset_edits final : public settings_edits {
  public:
    explicit preset_edits(dsp_preset_edit_callback& callback) : callback_(callback) {}

    void opened(frequency_level) noexcept override {}
    void moving() noexcept override {}
    void released(frequency_level level) noexcept override { hand(level); }

    // OK at `level` in a dialog opened at `opened`: the player gets that
    // level unless it has it already (a level brought into the slider's
    // range counts as a change).
    void confirmed(frequency_level level, frequency_level opened) noexcept {
        if (handed_ ? last_ != level : level != opened)
            hand(level);
    }
    // A cancel: after changes the player must get the original back.
    void cancelled(const dsp_preset& original) noexcept {
        if (handed_)
            callback_.on_preset_changed(original);
    }

  private:
    // Recorded first: a loop the player runs inside the call may bring a
    // later release, whose hand must be the one the record keeps.
    void hand(frequency_level level) noexcept {
        handed_ = true;
        last_ = level;
        const dsp_preset_impl preset(component_guid, &level, 1);
        callback_.on_preset_changed(preset);
    }

    dsp_preset_edit_callback& callback_;
    bool handed_ = false;
    frequency_level last_ = 0;
};

// The callback service's set preset as the plain callback's one operation.
class set_preset_callback final : public dsp_preset_edit_callback {
  public:
    explicit set_preset_callback(dsp_preset_edit_callback_v2& callback) : callback_(callback) {}
    void on_preset_changed(const dsp_preset& preset) override { callback_.set_preset(preset); }

  private:
    dsp_preset_edit_callback_v2& callback_;
};
