// The player's side of the newer settings popups: the callbacks a popup hands
// each edit to, the preset the player keeps from them, and the edit's way on
// to the chain's playing DSP through apply preset. Every call is told, as it
// comes, to a report function; nothing here knows of a console or a window.
#pragma once

#include <functional>
#include <string>

#include "host_objects.h"
#include "interfaces.h"

using report_function = std::function<void(const std::string& line)>;

// What a preset of the component's holds, in a preset of this program's.
host_preset copy_of(const dsp_preset& preset);

// The player keeps the last preset a popup handed over, or the original when
// none was; each one handed over goes on to the playing DSP, if there is one,
// through apply preset when it answers dsp_v3.
class kept_preset {
  public:
    // `playing`: the chain's instance, or null when nothing plays.
    kept_preset(const host_preset& original, const report_function& report, dsp* playing);

    // `call` names the callback operation that handed the preset over.
    void take(const std::string& call, const dsp_preset& preset);

    const host_preset& preset() const { return kept_; }
    unsigned handed() const { return handed_; }

  private:
    host_preset kept_;
    const report_function& report_;
    dsp* playing_;
    service_ptr_t<dsp_v3> playing_v3_;
    unsigned handed_ = 0;
};

// The v2 popup's callback: a plain object with one operation.
class edit_callback final : public dsp_preset_edit_callback {
  public:
    explicit edit_callback(kept_preset& kept) : kept_(kept) {}
    void on_preset_changed(const dsp_preset& preset) override;

  private:
    kept_preset& kept_;
};

// The v3 popup's callback: a counted service. It hands out the preset being
// edited, takes each change, and marks every call that breaks the rule that
// dialog done comes exactly once, last.
class edit_callback_v2 final : public dsp_preset_edit_callback_v2 {
  public:
    edit_callback_v2(const host_preset& original, kept_preset& kept, const report_function& report);

    int service_release() noexcept override { return --references_; }
    int service_add_ref() noexcept override { return ++references_; }
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override;
    void get_preset(dsp_preset& out) override;
    void set_preset(const dsp_preset& preset) override;
    void dsp_dialog_done(bool ok) override;

    int references() const { return references_; }
    unsigned dialogs_done() const { return done_; }
    bool ok() const { return ok_; } // what the first dialog done said

  private:
    std::string after_done() const { return done_ ? " (after dialog done)" : ""; }

    const host_preset& original_;
    kept_preset& kept_;
    const report_function& report_;
    int references_ = 1; // the holder of whoever made it
    unsigned done_ = 0;
    bool ok_ = false;
};

// The v3 popup called as the player calls it: one reference taken for the
// callback argument, passed by value in the player's compiler's way, and
// the result holder returned through the hidden pointer. Reports on a line
// whether the component released the argument and returned an empty holder
// (a holder of an object is released, as the player does to close a dialog),
// and on another when dialog done did not come exactly once.
void show_popup_v3(dsp_entry_v3& entry, HWND parent, edit_callback_v2& callback,
                   const report_function& report);
