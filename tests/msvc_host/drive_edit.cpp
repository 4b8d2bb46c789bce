#include "contract_newer.h"
#include "dialog_watch.h"
#include "drive.h"
#include "edit_callback.h"
#include "host_core.h"

namespace {

constexpr u32 hang_bound_seconds = 60; // a session takes milliseconds
constexpr u8 level_100[1] = {100};
constexpr isize level_150 = 150; // where a late release leaves the slider

// What reaches the modal dialog while the player runs a loop inside the
// hand-off of its first release: an ending, then more; or a second release,
// after which, once that hand-off is over, the slider is set back with no
// notification and OK pressed.
enum class inside {
    nothing,
    ok_then_release,
    ok_then_escape,
    cancel_then_release,
    release_then_ok
};

// The v2 popup's callback: a plain object.
class host_edit_callback final : public dsp_preset_edit_callback {
  public:
    void on_preset_changed(const dsp_preset& preset) override {
        note_preset(log, "changed", preset);
        const inside what = meanwhile;
        meanwhile = inside::nothing; // once
        if (what != inside::nothing)
            loop(what);
    }

    call_log log;
    inside meanwhile = inside::nothing;
    const dialog_session* watch = nullptr; // which sees the dialog come up

  private:
    void loop(inside what) {
        const HWND dialog = watch->dialog();
        const HWND slider_control = GetDlgItem(dialog, slider);
        if (what == inside::release_then_ok) {
            release(dialog, slider_control);
            pump();
            // For the dialog's own loop: the first release's level, which the
            // player no longer has.
            PostMessageW(slider_control, tbm_setpos, 1, level_100[0]);
            PostMessageW(dialog, wm_command, ok_button, 0);
            return;
        }
        PostMessageW(dialog, wm_command,
                     what == inside::cancel_then_release ? id_cancel : ok_button, 0);
        if (what == inside::ok_then_escape)
            PostMessageW(dialog, wm_command, id_cancel, 0);
        else
            release(dialog, slider_control); // after the ending: the slider is where it found it
        pump();
    }
    static void release(HWND dialog, HWND slider_control) {
        PostMessageW(slider_control, tbm_setpos, 1, level_150);
        PostMessageW(dialog, wm_hscroll, tb_endtrack, reinterpret_cast<isize>(slider_control));
    }
    static void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, pm_remove)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

// The same popup as the player's compiler lays the call out, written out by
// hand: the hidden pointer explicit, and the callback's holder as its raw
// pointer (on x64 the address of the caller's copy), whose reference the
// callee takes over. That compiler may read the result through the pointer
// handed back. Only slot 11 is called through this.
#ifdef _WIN64
using raw_holder_argument = service_base* const*;
raw_holder_argument raw_argument(service_base* const& holder) {
    return &holder;
}
#else
using raw_holder_argument = service_base*;
raw_holder_argument raw_argument(service_base* const& holder) {
    return holder;
}
#endif
class dsp_entry_v3_raw : public service_base {
  public:
    virtual void slot_3() = 0;
    virtual void slot_4() = 0;
    virtual void slot_5() = 0;
    virtual void slot_6() = 0;
    virtual void slot_7() = 0;
    virtual void slot_8() = 0;
    virtual void slot_9() = 0;
    virtual void slot_10() = 0;
    virtual service_base** show_config_popup_v3(service_base** out, HWND parent,
                                                raw_holder_argument callback) = 0;

  protected:
    ~dsp_entry_v3_raw() = default;
};

// No window has this handle. DialogBoxParamW gives 0 for a parent that is not
// a window, as for a cancel, and makes no window.
HWND not_a_window() {
    return reinterpret_cast<HWND>(static_cast<usize>(1));
}

enum class popup { v2, v3 };
enum class parent_window { desktop, none };
// Whether the dialog comes up, and if so how the session ends it: closed,
// OK, or, after a release, as `meanwhile` says.
enum class dialog { none, closed, ok, released };

struct edit_session {
    popup which;
    parent_window parent;
    const u8* data; // the preset being edited: this DSP's owner, these bytes
    usize size;
    dialog shown;
    const char* calls; // what the callback is told
    const char* what;
    const GUID* owner = &kelvo_guid; // of the preset being edited
    inside meanwhile = inside::nothing;
};

constexpr u8 level_255[1] = {255}; // above the slider's range
constexpr u8 two_bytes[2] = {100, 7};
constexpr const char* v3_refused = "get preset, dialog done false";

// A dialog that must not come up is closed all the same if it does, and the
// count of dialogs tells. The v3 popup's window, which stays up when the
// popup returns, has sessions of its own (drive_modeless.cpp).
constexpr edit_session sessions[] = {
    {popup::v3, parent_window::none, level_100, 1, dialog::none, v3_refused,
     "v3 popup, a parent that is no window"},
    {popup::v3, parent_window::desktop, nullptr, 0, dialog::none, v3_refused,
     "v3 popup, a preset of no data"},
    {popup::v3, parent_window::desktop, two_bytes, 2, dialog::none, v3_refused,
     "v3 popup, a preset of two bytes"},
    {popup::v3, parent_window::desktop, level_100, 1, dialog::none, v3_refused,
     "v3 popup, a preset of another owner", &near_miss},
    {popup::v2, parent_window::none, level_100, 1, dialog::none, "",
     "v2 popup, a parent that is no window"},
    {popup::v2, parent_window::desktop, nullptr, 0, dialog::none, "",
     "v2 popup, a preset of no data"},
    {popup::v2, parent_window::desktop, two_bytes, 2, dialog::none, "",
     "v2 popup, a preset of two bytes"},
    {popup::v2, parent_window::desktop, level_100, 1, dialog::closed, "",
     "v2 popup, the dialog closed"},
    {popup::v2, parent_window::desktop, level_255, 1, dialog::ok, "changed 200",
     "v2 popup, OK on a level above the slider's"},
    // Ended inside the player's loop, the dialog lingers until that loop is
    // over; what else comes meanwhile neither reaches the player nor changes
    // how it ended.
    {popup::v2, parent_window::desktop, level_255, 1, dialog::released, "changed 200",
     "v2 popup, a release, then OK and a release inside its hand-off", &kelvo_guid,
     inside::ok_then_release},
    {popup::v2, parent_window::desktop, level_255, 1, dialog::released, "changed 200",
     "v2 popup, a release, then OK and Escape inside its hand-off", &kelvo_guid,
     inside::ok_then_escape},
    {popup::v2, parent_window::desktop, level_255, 1, dialog::released, "changed 200, changed 255",
     "v2 popup, a release, then IDCANCEL and a release inside its hand-off", &kelvo_guid,
     inside::cancel_then_release},
    // The player keeps the later release's level, so OK back on the first's
    // must hand that again.
    {popup::v2, parent_window::desktop, level_100, 1, dialog::released,
     "changed 100, changed 150, changed 100",
     "v2 popup, a release inside a release's hand-off, the slider set back, then OK", &kelvo_guid,
     inside::release_then_ok},
};

// Called as the player's code calls it: the caller's holder copied into the
// argument, the result a holder by value. The callee releases the argument's
// reference; the caller's own goes with its holder.
void popup_v3(checks& check, dsp_entry_v3* entry, HWND parent, const edit_session& s) {
    host_edit_callback_v2 callback(s.data, s.size, *s.owner);
    {
        const service_holder<dsp_preset_edit_callback_v2> mine(&callback);
        service_holder<service_base> returned = entry->show_config_popup_v3(parent, mine);
        check.equal("references after the call: the caller's holder's alone", callback.count, 1);
        check.that(returned.ptr == nullptr, "the returned holder is empty");
        returned.ptr = nullptr; // a dialog to close or garbage: not this host's to release
    }
    check.equal("references once the caller's holder is gone", callback.count, 0);
    check.equal("calls on the callback", callback.log.text(), s.calls);
}

void popup_v2(checks& check, dsp_entry_v3* entry, HWND parent, const edit_session& s,
              const dialog_session& watch) {
    host_preset preset(kelvo_guid, s.data, s.size);
    host_edit_callback callback;
    callback.meanwhile = s.meanwhile;
    callback.watch = &watch;
    entry->show_config_popup_v2(preset, parent, callback);
    check.equal("presets handed over", callback.log.text(), s.calls);
    check.equal("the preset is left as it was", preset.data_sets, 0);
    check.that(callback.meanwhile == inside::nothing, "the player's loop ran inside the hand-off");
}

// What the session posts to the dialog as it is made.
u32 first_message(dialog shown) {
    return shown == dialog::ok ? wm_command : shown == dialog::released ? wm_hscroll : wm_close;
}

usize first_wp(dialog shown) {
    return shown == dialog::ok ? ok_button : shown == dialog::released ? tb_endtrack : 0;
}

void run(checks& check, const component& c, dsp_entry_v3* entry, host_core& core,
         const edit_session& s) {
    check.stage(s.what);
    core.offer(core_offer::no_class);
    const hang_watch bound(hang_bound_seconds);
    const dialog_session watch(c.module, first_message(s.shown), first_wp(s.shown));
    if (!check.that(watch.hooked(), "the window hook is in place"))
        return;
    const HWND parent = s.parent == parent_window::none ? not_a_window() : nullptr;
    const int switches = modal_switches();
    if (s.which == popup::v3)
        popup_v3(check, entry, parent, s);
    else
        popup_v2(check, entry, parent, s, watch);
    const bool up = s.shown != dialog::none;
    check.equal("dialog windows made", watch.dialogs(), up ? 1 : 0);
    check.equal("asked of the core", core.log(), up ? "find class coreDarkMode" : "");
    // On while the modal dialog is up, off at its end; nothing without one.
    check.equal("modal switches", modal_switches() - switches, up ? 2 : 0);
}

// The pointer the v3 popup hands back is the one it was given, and the empty
// holder is there: with a callback, and with an empty callback holder, which
// gives no preset to edit and nobody to tell, so no dialog and no call.
void popup_v3_result(checks& check, const component& c, dsp_entry_v3* entry, bool with_callback) {
    check.stage(with_callback
                    ? "v3 popup's result, the hidden pointer explicit"
                    : "v3 popup with an empty callback holder, the hidden pointer explicit");
    host_edit_callback_v2 callback(level_100, 1);
    service_base* const argument = with_callback ? &callback : nullptr;
    if (with_callback)
        callback.service_add_ref(); // the argument's reference, the callee's to release
    counted<service_base> stale;
    service_base* out = &stale;
    const dialog_session watch(c.module, wm_close, 0);
    service_base** handed_back = reinterpret_cast<dsp_entry_v3_raw*>(entry)->show_config_popup_v3(
        &out, not_a_window(), raw_argument(argument));
    check.same("the pointer handed back is the one given", handed_back, &out);
    check.that(out == nullptr, "an empty holder constructed there");
    check.equal("references left on what the result held", stale.count, 1);
    check.equal("references left on the callback", callback.count, 0);
    check.equal("calls on the callback", callback.log.text(), with_callback ? v3_refused : "");
    check.equal("dialog windows made", watch.dialogs(), 0);
}

// The same empty callback holder as the player's code passes it, by value,
// with a parent a dialog could be made on: none is, and an empty holder
// comes back.
void popup_v3_empty_holder(checks& check, const component& c, dsp_entry_v3* entry) {
    check.stage("v3 popup with an empty callback holder, by value");
    const dialog_session watch(c.module, wm_close, 0);
    const service_holder<dsp_preset_edit_callback_v2> none(nullptr);
    service_holder<service_base> returned = entry->show_config_popup_v3(nullptr, none);
    check.that(returned.ptr == nullptr, "the returned holder is empty");
    returned.ptr = nullptr; // a dialog to close or garbage: not this host's to release
    check.equal("dialog windows made", watch.dialogs(), 0);
}

} // namespace

void drive_edit(checks& check, const component& c, host_core& core, sessions_run which) {
    check.stage("settings popups");
    service_ref<service_base> held;
    if (!check.that(c.entry->service_query(held, dsp_entry_v3_guid), "the entry answers v3"))
        return;
    dsp_entry_v3* entry = static_cast<dsp_entry_v3*>(held.ptr);
    const fault_watch faults;
    if (which == sessions_run::representative) {
        // The modal v2 dialog, with releases handed from inside the player's loop.
        run(check, c, entry, core, sessions[sizeof sessions / sizeof sessions[0] - 1]);
        entry->service_release();
        return;
    }
    for (const edit_session& s : sessions)
        run(check, c, entry, core, s);
    popup_v3_result(check, c, entry, true);
    popup_v3_result(check, c, entry, false);
    popup_v3_empty_holder(check, c, entry);
    entry->service_release();
}
