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
    // `playing`: the chain's instance, or null when nothing plays. `heard`,
    // if given, returns once the instance has played on past an edit just
    // applied, so that every edit handed over is heard before the next.
    kept_preset(const host_preset& original, const report_function& report, dsp* playing,
                std::function<void()> heard = {});

    // `call` names the callback operation that handed the preset over.
    void take(const std::string& call, const dsp_preset& preset);

    const host_preset& preset() const { return kept_; }
    unsigned handed() const { return handed_; }

  private:
    host_preset kept_;
    const report_function& report_;
    dsp* playing_;
    service_ptr_t<dsp_v3> playing_v3_;
    std::function<void()> heard_;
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
// edited, takes each change, and marks every call that breaks the rules:
// dialog done comes exactly once, last, and nothing comes once the player
// has ended the popup itself.
class edit_callback_v2 final : public dsp_preset_edit_callback_v2 {
  public:
    edit_callback_v2(const host_preset& original, kept_preset& kept, const report_function& report);

    int service_release() noexcept override { return --references_; }
    int service_add_ref() noexcept override { return ++references_; }
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override;
    void get_preset(dsp_preset& out) override;
    void set_preset(const dsp_preset& preset) override;
    void dsp_dialog_done(bool ok) override;

    // The player ends the popup itself, `how` ("the object's release"):
    // from here on no call may come.
    void ended_by_player(const std::string& how) { ended_by_ = how; }
    bool ended_by_player() const { return !ended_by_.empty(); }
    const std::string& ended_by() const { return ended_by_; }
    unsigned calls_after_end() const { return calls_after_end_; }

    int references() const { return references_; }
    unsigned dialogs_done() const { return done_; }
    bool ok() const { return ok_; } // what the first dialog done said

  private:
    // The mark of a call that comes too late, counting one after the end.
    std::string late();

    const host_preset& original_;
    kept_preset& kept_;
    const report_function& report_;
    int references_ = 1; // the holder of whoever made it
    unsigned done_ = 0;
    bool ok_ = false;
    std::string ended_by_;
    unsigned calls_after_end_ = 0;
};

// The v3 popup called as the player calls it: one reference taken for the
// callback argument, passed by value in the player's compiler's way, and the
// result holder returned through the hidden pointer. A non-modal popup
// returns at once with an object, which the player holds until the window
// is gone; its last release asks the window to close. A popup that ran to
// completion, or showed nothing, returns an empty holder.
class popup_v3 {
  public:
    // Opens it, and reports on a line what the component did with the
    // callback's references and the result holder.
    popup_v3(dsp_entry_v3& entry, HWND parent, edit_callback_v2& callback,
             const report_function& report);
    ~popup_v3() { release(); }
    popup_v3(const popup_v3&) = delete;
    popup_v3& operator=(const popup_v3&) = delete;

    // The popup handed back an object: its window is up, or was.
    bool returned_object() const { return returned_object_; }
    bool holds_object() const { return object_ != nullptr; }
    const service_base* object() const { return object_; } // null once let go
    // The player lets the object go: its last reference.
    void release();
    // Once the object is let go: reports whether the component gave the
    // callback's references back (`window_gone`: and its window is gone),
    // and when dialog done did not come exactly once; none is due when the
    // player ended the popup first.
    void report_end(bool window_gone) const;

  private:
    edit_callback_v2& callback_;
    const report_function& report_;
    const int ours_; // the callback's references before the call
    int kept_ = 0;   // those the component held when the popup returned
    service_base* object_ = nullptr;
    bool returned_object_ = false;
};
