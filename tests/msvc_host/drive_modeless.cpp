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
#include "host_core.h"

namespace {

constexpr u32 wm_keydown = 0x0100;
constexpr u32 wm_keyup = 0x0101;
constexpr u32 wm_hscroll = 0x0114;
constexpr u32 bm_click = 0x00F5;
constexpr u32 tbm_setpos = 0x0405;
constexpr usize tb_endtrack = 8;
constexpr usize id_cancel = 2;
constexpr usize vk_return = 0x0D;
constexpr usize vk_escape = 0x1B;
constexpr usize vk_right = 0x27;
constexpr isize key_pressed = 1;                              // a repeat count of one
constexpr isize key_let_go = static_cast<isize>(0xC0000001u); // and the key was down
constexpr int slider = 1082;                                  // the template's trackbar
constexpr u32 gw_owner = 4;
constexpr u32 pm_remove = 1;
constexpr u32 ws_overlappedwindow = 0x00CF0000;
constexpr u32 hang_bound_seconds = 60; // a session takes milliseconds

// What the host does next, as the user or as the player.
enum class act {
    none,     // no more steps
    slide,    // the slider moved to `level` and let go (TB_ENDTRACK)
    arrow,    // the right arrow pressed and let go on the slider
    ok,       // BM_CLICK on OK
    enter,    // Enter, for IsDialogMessage to make a click of the default button
    escape,   // Escape, for IsDialogMessage to make IDCANCEL
    cancel,   // WM_COMMAND IDCANCEL
    close,    // WM_CLOSE, as the caption's close button and Alt+F4 send it
    let_go,   // the player releases the object the popup returned
    end_owner // the player destroys the window that opened the popup
};

struct step {
    act what;
    u8 level = 0; // where a slide ends
};

// The player around the window: what its core offers, and what it does when
// the callback hears dialog done.
enum class player { today, releases_at_done, without_manager };

struct window_session {
    const char* what;
    u8 level; // the preset the callback hands: this DSP's, one byte
    player around;
    step steps[3];
    const char* calls; // all that the callback hears, in order
};

constexpr const char* ok_unchanged = "get preset, dialog done true";
constexpr const char* released_60 = "get preset, set preset 60";

constexpr window_session sessions[] = {
    {"v3 window, closed", 100, player::today, {{act::close}}, "get preset, dialog done false"},
    {"v3 window, OK on the level it opened with", 100, player::today, {{act::ok}}, ok_unchanged},
    {"v3 window, OK on a level below the slider's",
     5,
     player::today,
     {{act::ok}},
     "get preset, set preset 10, dialog done true"},
    {"v3 window, a release, then OK",
     100,
     player::today,
     {{act::slide, 60}, {act::ok}},
     "get preset, set preset 60, dialog done true"},
    {"v3 window, two releases, then IDCANCEL",
     100,
     player::today,
     {{act::slide, 60}, {act::slide, 80}, {act::cancel}},
     "get preset, set preset 60, set preset 80, set preset 100, dialog done false"},
    {"v3 window, a release, then Enter",
     100,
     player::today,
     {{act::slide, 60}, {act::enter}},
     "get preset, set preset 60, dialog done true"},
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
    // Keys reach a non-modal dialog only through IsDialogMessage, which the
    // player's loop calls only for the windows added to the manager.
    {"v3 window, a player without the manager",
     100,
     player::without_manager,
     {{act::escape}, {act::ok}},
     ok_unchanged},
};

manager_offer offered(player p) {
    return p == player::without_manager ? manager_offer::no_class : manager_offer::offered;
}

// The player's message loop, for as long as there is anything to handle.
void pump(host_dialog_manager& manager) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, pm_remove)) {
        if (manager.dialog_message(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The window as the popup leaves it: up, owned by the player's window, which
// stays enabled, and nothing heard yet but get preset. Whether it is there
// to be driven.
bool opened(checks& check, const host_core& core, const host_edit_callback_v2& callback,
            const dialog_session& watch, HWND owner, const window_session& s) {
    const HWND window = watch.dialog();
    check.that(callback.object != nullptr, "a holder of the component's object, returned at once");
    check.equal("dialog windows made", watch.dialogs(), 1);
    const bool up = check.that(IsWindow(window) && IsWindowVisible(window),
                               "the window is up when the popup returns");
    check.same("the window's owner", GetWindow(window, gw_owner), owner);
    check.that(IsWindowEnabled(owner) != 0, "the owner stays enabled");
    check.equal("calls on the callback before any step", callback.log.text(), "get preset");
    check.equal("references on the callback: the caller's holder's and the component's",
                callback.count, 2);
    if (callback.object) {
        check.equal("references on the object: the returned holder's alone",
                    callback.object->service_add_ref(), 2);
        callback.object->service_release();
    }
    if (offered(s.around) == manager_offer::offered) {
        check.same("the window added to the manager", core.manager.added, window);
        check.that(!core.manager.visible_when_added, "added before it was shown");
        check.equal("windows registered while it is up",
                    static_cast<int>(core.manager.registered()), 1);
    }
    return up && callback.object;
}

void take(checks& check, const step& s, host_edit_callback_v2& callback, HWND window, HWND owner) {
    const HWND slider_control = GetDlgItem(window, slider);
    switch (s.what) {
    case act::none:
        break;
    case act::slide:
        SendMessageW(slider_control, tbm_setpos, 1, s.level);
        PostMessageW(window, wm_hscroll, tb_endtrack, reinterpret_cast<isize>(slider_control));
        break;
    case act::arrow:
        PostMessageW(slider_control, wm_keydown, vk_right, key_pressed);
        PostMessageW(slider_control, wm_keyup, vk_right, key_let_go);
        break;
    case act::ok:
        PostMessageW(GetDlgItem(window, static_cast<int>(ok_button)), bm_click, 0, 0);
        break;
    case act::enter:
        PostMessageW(window, wm_keydown, vk_return, key_pressed);
        break;
    case act::escape:
        PostMessageW(window, wm_keydown, vk_escape, key_pressed);
        break;
    case act::cancel:
        PostMessageW(window, wm_command, id_cancel, 0);
        break;
    case act::close:
        PostMessageW(window, wm_close, 0, 0);
        break;
    case act::let_go:
        check.equal("references left by the player's release", callback.object->service_release(),
                    0);
        callback.object = nullptr;
        check.that(!IsWindow(window), "the window goes with the object's last release");
        break;
    case act::end_owner:
        DestroyWindow(owner);
        check.that(!IsWindow(window), "the window goes with its owner");
        break;
    }
}

const char* asked_of_the_core(manager_offer manager) {
    return manager == manager_offer::offered
               ? "find class coreDarkMode, count, create 0, create auto, add dialog, "
                 "find class modeless_dialog_manager, manager count, manager create 0, "
                 "manager add, manager remove"
               : "find class coreDarkMode, count, create 0, create auto, add dialog, "
                 "find class modeless_dialog_manager";
}

// Once the steps are done and their messages handled: the window gone,
// what the callback heard, and everything the component took given back.
void closed(checks& check, const host_core& core, host_edit_callback_v2& callback, HWND window,
            const window_session& s, act last) {
    check.that(!IsWindow(window), "the window is gone");
    check.equal("calls on the callback", callback.log.text(), s.calls);
    if (last != act::let_go && last != act::end_owner)
        check.that(callback.window_up_at_done, "the window was still there at dialog done");
    check.equal("references on the callback: the caller's holder's alone", callback.count, 1);
    check.equal("releases of the callback while the window was up", callback.releases_while_up, 0);
    check.equal("asked of the core", core.log(), asked_of_the_core(offered(s.around)));
    if (offered(s.around) == manager_offer::offered) {
        check.same("the window removed from the manager", core.manager.removed, window);
        check.that(core.manager.live_when_removed, "removed while it was being destroyed");
    }
    check.equal("windows left registered", static_cast<int>(core.manager.registered()), 0);
    check.equal("references left on the manager", core.manager.count, 0);
    check.equal("references left on dark mode's service", core.service.count, 0);
    check.equal("references left on dark mode's object", core.object.count, 0);
    check_dark_mode_let_go(check, core, window);
    if (s.around == player::releases_at_done) {
        check.equal("references left by the release inside dialog done",
                    callback.count_after_release_at_done, 0);
    } else if (callback.object) {
        check.equal("references left by the player's release after the window went",
                    callback.object->service_release(), 0);
        callback.object = nullptr;
    }
}

void run(checks& check, const component& c, dsp_entry_v3* entry, host_core& core,
         const window_session& s) {
    check.stage(s.what);
    core.offer(core_offer::dark_mode, offered(s.around));
    const hang_watch bound(hang_bound_seconds);
    const dialog_session watch(c.module, 0, 0);
    const HWND owner = CreateWindowExW(0, L"STATIC", L"the player", ws_overlappedwindow, 0, 0, 320,
                                       200, nullptr, nullptr, nullptr, nullptr);
    const int switches = modal_switches();
    host_edit_callback_v2 callback(&s.level, 1);
    callback.release_at_done = s.around == player::releases_at_done;
    if (check.that(watch.hooked(), "the window hook is in place") &&
        check.that(owner != nullptr, "the player's window is made") &&
        check.that(switches >= 0, "the test shared.dll counts modal switches")) {
        const service_holder<dsp_preset_edit_callback_v2> mine(&callback);
        service_holder<service_base> returned = entry->show_config_popup_v3(owner, mine);
        callback.object = returned.ptr;
        returned.ptr = nullptr; // the player's to release, below
        const HWND window = watch.dialog();
        if (opened(check, core, callback, watch, owner, s)) {
            callback.window = window;
            pump(core.manager);
            act last = act::none;
            for (const step& next : s.steps) {
                if (next.what == act::none)
                    break;
                take(check, next, callback, window, owner);
                pump(core.manager);
                last = next.what;
            }
            closed(check, core, callback, window, s, last);
        }
        // Nothing of this session may outlast it, whatever went wrong.
        if (callback.object)
            callback.object->service_release();
        if (IsWindow(window))
            DestroyWindow(window);
        pump(core.manager);
        check.equal("modal switches", modal_switches() - switches, 0);
    }
    if (owner && IsWindow(owner))
        DestroyWindow(owner);
    check.equal("references once the caller's holder is gone", callback.count, 0);
}

} // namespace

void drive_modeless(checks& check, const component& c, host_core& core) {
    check.stage("settings window");
    service_ref<service_base> held;
    if (!check.that(c.entry->service_query(held, dsp_entry_v3_guid), "the entry answers v3"))
        return;
    const fault_watch faults;
    for (const window_session& s : sessions)
        run(check, c, static_cast<dsp_entry_v3*>(held.ptr), core, s);
    held.ptr->service_release();
}
