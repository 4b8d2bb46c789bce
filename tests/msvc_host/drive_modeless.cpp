// The v3 popup as today's players open it: the settings in a window of their
// own beside the player, still up when the popup returns. This host plays
// the player's part around that window: a window of its own owns it, it holds
// the object the popup hands back, and it runs the message loop, in which a
// window added to the modeless dialog manager has its messages passed through
// IsDialogMessage, as the player's loop does. The user's side is window
// messages posted to the dialog or its controls. Each step is taken once the
// queue is empty, so once everything the step before set off has been
// handled: nothing waits on time.
#include "contract_newer.h"
#include "dialog_watch.h"
#include "drive.h"
#include "edit_callback.h"
#include "high_memory.h"
#include "host_core.h"

namespace {

constexpr u32 wm_keydown = 0x0100;
constexpr u32 wm_keyup = 0x0101;
constexpr u32 bm_click = 0x00F5;
constexpr usize tb_thumbtrack = 5;
constexpr usize vk_return = 0x0D;
constexpr usize vk_escape = 0x1B;
constexpr usize vk_right = 0x27;
constexpr isize key_pressed = 1;                              // a repeat count of one
constexpr isize key_let_go = static_cast<isize>(0xC0000001u); // and the key was down
constexpr u32 gw_owner = 4;
constexpr u32 ws_overlappedwindow = 0x00CF0000;
constexpr int sw_hide = 0;
constexpr int sw_show = 5;
constexpr int sw_minimize = 6;
constexpr int sw_restore = 9;
constexpr u32 hang_bound_seconds = 60; // a session takes milliseconds

// What the host does next, as the user or as the player.
enum class act {
    none,      // no more steps
    slide,     // the slider moved to `level` and let go (TB_ENDTRACK)
    slide_now, // the same, sent: handled before the call returns
    drag,      // the thumb dragged to `level` (TB_THUMBTRACK), then let go
    set,       // the slider put at `level` with no notification (TBM_SETPOS)
    arrow,     // the right arrow pressed and let go on the slider
    ok,        // BM_CLICK on OK
    enter,     // Enter, for IsDialogMessage to make a click of the default button
    escape,    // Escape, for IsDialogMessage to make IDCANCEL
    cancel,    // WM_COMMAND IDCANCEL
    close,     // WM_CLOSE, as the caption's close button and Alt+F4 send it
    let_go,    // the player releases the object the popup returned
    end_owner, // the player destroys the window that opened the popup
    // The player destroys that window and releases the object before its
    // loop runs again, while the component's news of the end is on its way.
    end_owner_let_go,
    minimise_owner, // the owner's popups go with it for a while
    restore_owner,
    hide_popups, // ShowOwnedPopups, FALSE and then TRUE
    show_popups,
    hide, // ShowWindow on the window itself
    show
};

struct step {
    act what;
    u8 level = 0; // where a slide ends
};

// The player around the window: what its core offers, and what it does
// from inside the callback's calls during the last step (or the first).
enum class player {
    today,
    releases_at_done,        // lets go of the object inside dialog done
    releases_at_hand_off,    // and inside the set preset the last step hands
    loops_at_hand_off,       // runs a message loop there, with `meanwhile` posted
    loops_at_first_hand_off, // the same, inside what the first step hands instead
    loops_at_done,           // and inside dialog done
    without_manager,
    without_dark_mode_hooks // create auto hands back an empty holder
};

struct window_session {
    const char* what;
    u8 level; // the preset the callback hands: this DSP's, one byte
    player around;
    step steps[3];
    const char* calls;   // all that the callback hears, in order
    step meanwhile = {}; // what reaches the window while the player's loop runs
};

constexpr const char* ok_unchanged = "get preset, dialog done true";
constexpr const char* released_60 = "get preset, set preset 60";
constexpr const char* ok_on_5 = "get preset, set preset 10, dialog done true";
constexpr const char* escape_unchanged = "get preset, dialog done false";
constexpr const char* ok_after_60 = "get preset, set preset 60, dialog done true";
constexpr const char* cancel_after_60 =
    "get preset, set preset 60, set preset 100, dialog done false";

constexpr window_session sessions[] = {
    {"v3 window, closed", 100, player::today, {{act::close}}, "get preset, dialog done false"},
    {"v3 window, OK on the level it opened with", 100, player::today, {{act::ok}}, ok_unchanged},
    {"v3 window, OK on a level below the slider's", 5, player::today, {{act::ok}}, ok_on_5},
    {"v3 window, a release, then OK",
     100,
     player::today,
     {{act::slide, 60}, {act::ok}},
     ok_after_60},
    {"v3 window, two releases, then IDCANCEL",
     100,
     player::today,
     {{act::slide, 60}, {act::slide, 80}, {act::cancel}},
     "get preset, set preset 60, set preset 80, set preset 100, dialog done false"},
    {"v3 window, a release, then Enter",
     100,
     player::today,
     {{act::slide, 60}, {act::enter}},
     ok_after_60},
    {"v3 window, the right arrow on the slider, then Escape",
     100,
     player::today,
     {{act::arrow}, {act::escape}},
     "get preset, set preset 101, set preset 100, dialog done false"},
    {"v3 window, OK, the object released inside dialog done",
     100,
     player::releases_at_done,
     {{act::ok}},
     ok_unchanged},
    {"v3 window, the object released while the window is up",
     100,
     player::today,
     {{act::slide, 60}, {act::let_go}},
     released_60},
    {"v3 window, its owner destroyed",
     100,
     player::today,
     {{act::slide, 60}, {act::end_owner}},
     released_60},
    {"v3 window, its owner destroyed, then the object released at once",
     100,
     player::today,
     {{act::slide, 60}, {act::end_owner_let_go}},
     released_60},
    // The player lets go while the component waits on its callback: the
    // window goes from inside the hand-off, and nothing follows it.
    {"v3 window, the object released inside a release's hand-off",
     100,
     player::releases_at_hand_off,
     {{act::slide, 60}},
     released_60},
    {"v3 window, OK on a level below the slider's, released inside OK's hand-off",
     5,
     player::releases_at_hand_off,
     {{act::ok}},
     "get preset, set preset 10"},
    {"v3 window, a release, then IDCANCEL, released inside the hand-back",
     100,
     player::releases_at_hand_off,
     {{act::slide, 60}, {act::cancel}},
     "get preset, set preset 60, set preset 100"},
    // Messages that reach the window while the player's callback runs a
    // loop of its own: the window has ended, and ends only once.
    {"v3 window, OK on a level below the slider's, OK again inside OK's hand-off",
     5,
     player::loops_at_hand_off,
     {{act::ok}},
     ok_on_5,
     {act::ok}},
    {"v3 window, OK on a level below the slider's, Escape inside OK's hand-off",
     5,
     player::loops_at_hand_off,
     {{act::ok}},
     ok_on_5,
     {act::escape}},
    {"v3 window, OK on a level below the slider's, closed inside OK's hand-off",
     5,
     player::loops_at_hand_off,
     {{act::ok}},
     ok_on_5,
     {act::close}},
    {"v3 window, OK, OK again inside dialog done",
     100,
     player::loops_at_done,
     {{act::ok}},
     ok_unchanged,
     {act::ok}},
    {"v3 window, Escape, Escape again inside dialog done",
     100,
     player::loops_at_done,
     {{act::escape}},
     escape_unchanged,
     {act::escape}},
    {"v3 window, a release, then OK, closed inside dialog done",
     100,
     player::loops_at_done,
     {{act::slide, 60}, {act::ok}},
     ok_after_60,
     {act::close}},
    // The slider let go of while the player's loop runs: from the end on,
    // no edit reaches the player, before dialog done or after it.
    {"v3 window, OK on a level below the slider's, a release inside OK's hand-off",
     5,
     player::loops_at_hand_off,
     {{act::ok}},
     ok_on_5,
     {act::slide, 150}},
    {"v3 window, OK on a level below the slider's, a release sent inside OK's hand-off",
     5,
     player::loops_at_hand_off,
     {{act::ok}},
     ok_on_5,
     {act::slide_now, 150}},
    {"v3 window, a release, IDCANCEL inside its hand-off",
     100,
     player::loops_at_hand_off,
     {{act::slide, 60}},
     cancel_after_60,
     {act::cancel}},
    {"v3 window, a release, then IDCANCEL, a drag inside the hand-back",
     100,
     player::loops_at_hand_off,
     {{act::slide, 60}, {act::cancel}},
     cancel_after_60,
     {act::drag, 150}},
    {"v3 window, OK, a release inside dialog done",
     100,
     player::loops_at_done,
     {{act::ok}},
     ok_unchanged,
     {act::slide, 150}},
    {"v3 window, OK, the right arrow inside dialog done",
     100,
     player::loops_at_done,
     {{act::ok}},
     ok_unchanged,
     {act::arrow}},
    {"v3 window, a release, then OK, a drag inside dialog done",
     100,
     player::loops_at_done,
     {{act::slide, 60}, {act::ok}},
     ok_after_60,
     {act::drag, 150}},
    {"v3 window, a release, then IDCANCEL, a release inside dialog done after the hand-back",
     100,
     player::loops_at_done,
     {{act::slide, 60}, {act::cancel}},
     cancel_after_60,
     {act::slide, 150}},
    {"v3 window, a release, then Escape, a release sent inside dialog done after the hand-back",
     100,
     player::loops_at_done,
     {{act::slide, 60}, {act::escape}},
     cancel_after_60,
     {act::slide_now, 150}},
    // The player keeps the release handed from inside the other's hand-off,
    // so OK back on the first level must hand that again.
    {"v3 window, a release inside a release's hand-off, the slider set back, then OK",
     100,
     player::loops_at_first_hand_off,
     {{act::slide, 60}, {act::set, 60}, {act::ok}},
     "get preset, set preset 60, set preset 80, set preset 60, dialog done true",
     {act::slide, 80}},
    // Hidden and shown again, it stays the same window, registered once,
    // and the keys still reach it.
    {"v3 window, its owner minimised and restored, then Escape",
     100,
     player::today,
     {{act::minimise_owner}, {act::restore_owner}, {act::escape}},
     escape_unchanged},
    {"v3 window, the owner's popups hidden and shown, then Enter",
     100,
     player::today,
     {{act::hide_popups}, {act::show_popups}, {act::enter}},
     ok_unchanged},
    {"v3 window, hidden and shown, then Escape",
     100,
     player::today,
     {{act::hide}, {act::show}, {act::escape}},
     escape_unchanged},
    // Keys reach a non-modal dialog only through IsDialogMessage, which the
    // player's loop calls only for the windows added to the manager.
    {"v3 window, a player without the manager",
     100,
     player::without_manager,
     {{act::escape}, {act::ok}},
     ok_unchanged},
    // Nothing to keep themed: the service is given back as the window comes up.
    {"v3 window, dark mode gives no object",
     100,
     player::without_dark_mode_hooks,
     {{act::slide, 60}, {act::ok}},
     ok_after_60},
};

manager_offer offered(player p) {
    return p == player::without_manager ? manager_offer::no_class : manager_offer::offered;
}

core_offer dark_mode_offered(player p) {
    return p == player::without_dark_mode_hooks ? core_offer::empty_object : core_offer::dark_mode;
}

bool hooks_given(player p) {
    return dark_mode_offered(p) == core_offer::dark_mode;
}

bool releases_inside(player p) {
    return p == player::releases_at_done || p == player::releases_at_hand_off;
}

bool loops_inside(player p) {
    return p == player::loops_at_hand_off || p == player::loops_at_first_hand_off ||
           p == player::loops_at_done;
}

const char* asked_of_the_core(player p) {
    if (!hooks_given(p))
        return "find class coreDarkMode, count, create 0, create auto, "
               "find class modeless_dialog_manager, manager count, manager create 0, "
               "manager add, manager remove";
    return offered(p) == manager_offer::offered
               ? "find class coreDarkMode, count, create 0, create auto, add dialog, "
                 "find class modeless_dialog_manager, manager count, manager create 0, "
                 "manager add, manager remove"
               : "find class coreDarkMode, count, create 0, create auto, add dialog, "
                 "find class modeless_dialog_manager";
}

// What the player's release of a window that is up must give back: the
// callback's reference and dark mode's objects, then and there, or, from
// inside one of the window's messages, as soon as that message is over.
struct given_back_when {
    const char* callback;
    const char* object;
    const char* service;
};
constexpr given_back_when at_once = {
    "references on the callback right after the release: the caller's holder's alone",
    "references on dark mode's object right after the release",
    "references on dark mode's service right after the release"};
constexpr given_back_when after_the_message = {
    "references on the callback once the message under way is over: the caller's holder's alone",
    "references on dark mode's object once the message under way is over",
    "references on dark mode's service once the message under way is over"};

// One session, with the player's part in it: its loop, its steps, and its
// turn inside the callback's calls during the last step (or the first).
class window_run final : public player_inside {
  public:
    window_run(checks& check, host_core& core, host_edit_callback_v2& callback,
               const dialog_session& watch, const window_session& s, HWND owner)
        : check_(check), core_(core), callback_(callback), watch_(watch), s_(s), owner_(owner) {}

    bool opened();
    // Once the window is up: the steps, each once the one before has been handled.
    void drive();
    // The player's message loop, for as long as there is anything to handle.
    void pump();

    void at_set_preset() override {
        if (s_.around == player::releases_at_hand_off || s_.around == player::loops_at_hand_off ||
            s_.around == player::loops_at_first_hand_off)
            turn();
    }
    void at_dialog_done() override {
        if (s_.around == player::releases_at_done || s_.around == player::loops_at_done)
            turn();
    }

  private:
    void take(act what, u8 level);
    void let_go(); // the player's release, from its loop
    void turn();
    void given_back(const given_back_when& when);
    void closed(act last);

    checks& check_;
    host_core& core_;
    host_edit_callback_v2& callback_;
    const dialog_session& watch_;
    const window_session& s_;
    const HWND owner_;
    HWND window_ = nullptr;
    bool armed_ = false;           // the player's turn is still to come, once
    bool released_inside_ = false; // and it let go, inside a message still under way
    int count_after_release_ = -1;
};

// The window as the popup leaves it: up, owned by the player's window, which
// stays enabled, and nothing heard yet but get preset. Whether it is there
// to be driven.
bool window_run::opened() {
    window_ = watch_.dialog();
    check_.that(callback_.object != nullptr,
                "a holder of the component's object, returned at once");
    check_.equal("dialog windows made", watch_.dialogs(), 1);
    const bool up = check_.that(IsWindow(window_) && IsWindowVisible(window_),
                                "the window is up when the popup returns");
    check_.same("the window's owner", GetWindow(window_, gw_owner), owner_);
    check_.that(IsWindowEnabled(owner_) != 0, "the owner stays enabled");
    check_.equal("calls on the callback before any step", callback_.log.text(), "get preset");
    check_.equal("references on the callback: the caller's holder's and the component's",
                 callback_.count, 2);
    check_above_4gb(check_, "the object the popup returns lies above 4 GB", callback_.object);
    if (up)
        check_dialog_object_above_4gb(check_, window_);
    if (callback_.object) {
        check_.equal("references on the object: the returned holder's alone",
                     callback_.object->service_add_ref(), 2);
        callback_.object->service_release();
    }
    // Held while the window is up, unless there is nothing to hold it for.
    const int dark_mode_held = hooks_given(s_.around) ? 1 : 0;
    check_.equal("references on dark mode's service while the window is up", core_.service.count,
                 dark_mode_held);
    check_.equal("references on dark mode's object while the window is up", core_.object.count,
                 dark_mode_held);
    if (offered(s_.around) == manager_offer::offered) {
        check_.same("the window added to the manager", core_.manager.added, window_);
        check_.that(!core_.manager.visible_when_added, "added before it was shown");
        check_.equal("windows registered while it is up",
                     static_cast<int>(core_.manager.registered()), 1);
    }
    return up && callback_.object;
}

void window_run::drive() {
    callback_.window = window_;
    callback_.player = this;
    pump();
    usize steps = 0;
    while (steps < sizeof s_.steps / sizeof s_.steps[0] && s_.steps[steps].what != act::none)
        ++steps;
    const usize turn_at = s_.around == player::loops_at_first_hand_off ? 0 : steps - 1;
    for (usize i = 0; i < steps; ++i) {
        if (i == turn_at)
            armed_ = true;
        take(s_.steps[i].what, s_.steps[i].level);
        pump();
    }
    closed(steps ? s_.steps[steps - 1].what : act::none);
}

void window_run::pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, pm_remove)) {
        if (!core_.manager.dialog_message(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (released_inside_) {
            released_inside_ = false;
            given_back(after_the_message);
        }
    }
}

void window_run::take(act what, u8 level) {
    const HWND slider_control = GetDlgItem(window_, slider);
    switch (what) {
    case act::none:
        break;
    case act::slide:
        SendMessageW(slider_control, tbm_setpos, 1, level);
        PostMessageW(window_, wm_hscroll, tb_endtrack, reinterpret_cast<isize>(slider_control));
        break;
    case act::slide_now:
        SendMessageW(slider_control, tbm_setpos, 1, level);
        SendMessageW(window_, wm_hscroll, tb_endtrack, reinterpret_cast<isize>(slider_control));
        break;
    case act::set:
        SendMessageW(slider_control, tbm_setpos, 1, level);
        break;
    case act::drag:
        SendMessageW(slider_control, tbm_setpos, 1, level);
        PostMessageW(window_, wm_hscroll, tb_thumbtrack | usize{level} << 16,
                     reinterpret_cast<isize>(slider_control));
        PostMessageW(window_, wm_hscroll, tb_endtrack, reinterpret_cast<isize>(slider_control));
        break;
    case act::arrow:
        PostMessageW(slider_control, wm_keydown, vk_right, key_pressed);
        PostMessageW(slider_control, wm_keyup, vk_right, key_let_go);
        break;
    case act::ok:
        PostMessageW(GetDlgItem(window_, static_cast<int>(ok_button)), bm_click, 0, 0);
        break;
    case act::enter:
        PostMessageW(window_, wm_keydown, vk_return, key_pressed);
        break;
    case act::escape:
        PostMessageW(window_, wm_keydown, vk_escape, key_pressed);
        break;
    case act::cancel:
        PostMessageW(window_, wm_command, id_cancel, 0);
        break;
    case act::close:
        PostMessageW(window_, wm_close, 0, 0);
        break;
    case act::let_go:
        let_go();
        check_.that(!IsWindow(window_), "the window goes with the object's last release");
        break;
    case act::end_owner:
        DestroyWindow(owner_);
        check_.that(!IsWindow(window_), "the window goes with its owner");
        // It was at its last message inside the owner's DestroyWindow: what
        // it holds comes back from the loop, once that call is over.
        check_.equal("references on the callback right after the owner's end: still the "
                     "component's too",
                     callback_.count, 2);
        break;
    case act::end_owner_let_go:
        DestroyWindow(owner_);
        check_.that(!IsWindow(window_), "the window goes with its owner");
        let_go();
        check_.equal("windows of the session left right after the release", watch_.windows_left(),
                     0);
        break;
    case act::minimise_owner:
    case act::restore_owner:
        // Windows hides the owner's popups along with it; Wine 8 leaves them up.
        ShowWindow(owner_, what == act::restore_owner ? sw_restore : sw_minimize);
        if (what == act::restore_owner)
            check_.that(IsWindowVisible(window_) != 0, "the window is up once its owner is back");
        break;
    case act::hide_popups:
    case act::show_popups:
        ShowOwnedPopups(owner_, what == act::show_popups);
        check_.equal("the window shown along with the owner's popups",
                     IsWindowVisible(window_) != 0, what == act::show_popups);
        break;
    case act::hide:
    case act::show:
        ShowWindow(window_, what == act::show ? sw_show : sw_hide);
        break;
    }
}

void window_run::let_go() {
    check_.equal("references left by the player's release", callback_.object->service_release(), 0);
    callback_.object = nullptr;
    given_back(at_once);
}

void window_run::turn() {
    if (!armed_)
        return;
    armed_ = false;
    if (loops_inside(s_.around)) {
        take(s_.meanwhile.what, s_.meanwhile.level);
        pump();
        return;
    }
    count_after_release_ = callback_.object->service_release();
    callback_.object = nullptr;
    released_inside_ = true;
}

void window_run::given_back(const given_back_when& when) {
    check_.equal(when.callback, callback_.count, 1);
    check_.equal(when.object, core_.object.count, 0);
    check_.equal(when.service, core_.service.count, 0);
}

// Once the steps are done and their messages handled: the window gone,
// what the callback heard, and everything the component took given back.
void window_run::closed(act last) {
    check_.that(!IsWindow(window_), "the window is gone");
    check_.equal("calls on the callback", callback_.log.text(), s_.calls);
    const bool ended_by_player = last == act::let_go || last == act::end_owner ||
                                 last == act::end_owner_let_go ||
                                 s_.around == player::releases_at_hand_off;
    if (!ended_by_player)
        check_.that(callback_.window_up_at_done, "the window was still there at dialog done");
    if (releases_inside(s_.around) || loops_inside(s_.around))
        check_.that(!armed_, "the player's turn came inside the callback");
    check_.equal("references on the callback: the caller's holder's alone", callback_.count, 1);
    check_.equal("releases of the callback while the window was up", callback_.releases_while_up,
                 0);
    check_.equal("asked of the core", core_.log(), asked_of_the_core(s_.around));
    if (offered(s_.around) == manager_offer::offered) {
        check_.same("the window removed from the manager", core_.manager.removed, window_);
        check_.that(core_.manager.live_when_removed, "removed while it was being destroyed");
    }
    check_.equal("windows left registered", static_cast<int>(core_.manager.registered()), 0);
    check_.equal("references left on the manager", core_.manager.count, 0);
    check_.equal("references left on dark mode's service", core_.service.count, 0);
    check_.equal("references left on dark mode's object", core_.object.count, 0);
    if (hooks_given(s_.around))
        check_dark_mode_let_go(check_, core_, window_);
    else
        check_.equal("times the service's count came down to 0", core_.service.last_releases, 1);
    if (releases_inside(s_.around)) {
        check_.equal("references left by the release inside the callback", count_after_release_, 0);
    } else if (callback_.object) {
        check_.equal("references left by the player's release after the window went",
                     callback_.object->service_release(), 0);
        callback_.object = nullptr;
    }
}

void run(checks& check, const component& c, dsp_entry_v3* entry, host_core& core,
         const window_session& s) {
    check.stage(s.what);
    core.offer(dark_mode_offered(s.around), offered(s.around));
    const hang_watch bound(hang_bound_seconds);
    const dialog_session watch(c.module, 0, 0);
    const HWND owner = CreateWindowExW(0, L"STATIC", L"the player", ws_overlappedwindow, 0, 0, 320,
                                       200, nullptr, nullptr, nullptr, nullptr);
    const int switches = modal_switches();
    host_edit_callback_v2 callback(&s.level, 1);
    window_run session(check, core, callback, watch, s, owner);
    if (check.that(watch.hooked(), "the window hook is in place") &&
        check.that(owner != nullptr, "the player's window is made") &&
        check.that(switches >= 0, "the test shared.dll counts modal switches")) {
        const service_holder<dsp_preset_edit_callback_v2> mine(&callback);
        service_holder<service_base> returned = entry->show_config_popup_v3(owner, mine);
        callback.object = returned.ptr;
        returned.ptr = nullptr; // the player's to release, below
        if (session.opened())
            session.drive();
        // Nothing of this session may outlast it, whatever went wrong.
        callback.player = nullptr;
        if (callback.object)
            callback.object->service_release();
        if (IsWindow(watch.dialog()))
            DestroyWindow(watch.dialog());
        session.pump();
        check.equal("modal switches", modal_switches() - switches, 0);
    }
    if (owner && IsWindow(owner))
        DestroyWindow(owner);
    session.pump();
    check.equal("windows of the session left once all is given back", watch.windows_left(), 0);
    check.equal("references once the caller's holder is gone", callback.count, 0);
}

} // namespace

void drive_modeless(checks& check, const component& c, host_core& core, sessions_run which) {
    check.stage("settings window");
    service_ref<service_base> held;
    if (!check.that(c.entry->service_query(held, dsp_entry_v3_guid), "the entry answers v3"))
        return;
    const fault_watch faults;
    auto* entry = static_cast<dsp_entry_v3*>(held.ptr);
    if (which == sessions_run::representative)
        run(check, c, entry, core, sessions[3]); // a release, then OK
    else
        for (const window_session& s : sessions)
            run(check, c, entry, core, s);
    held.ptr->service_release();
}
