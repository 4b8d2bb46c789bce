#include "dialog_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "component.h"
#include "crash_report.h"
#include "unix_commands.h"

namespace {

std::string artifact_dir;
HDESK own_desktop = nullptr;

std::vector<shared_switch_call> switch_calls_from(unsigned first) {
    std::vector<shared_switch_call> calls;
    shared_switch_call call;
    for (unsigned i = first; shared_switch_call_at(i, &call); ++i)
        calls.push_back(call);
    return calls;
}

std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t.substr(t.find_last_of('\n') + 1);
}

constexpr unsigned dialog_wait_ms = 15000;

// What a search saw of this session's dialog: the window its modal switch
// named or, with no switch made, a Settings window shown all the same.
struct sighting {
    HWND window = nullptr;
    bool announced = false; // through the modal switch
};

bool sight_dialog(unsigned switches_before, sighting& out) {
    const HWND shown = find_window(L"Settings");
    // The switch comes at WM_INITDIALOG, before the window is shown: read
    // after the search, it is in the log for any dialog found.
    shared_switch_call first{};
    if (shared_switch_call_at(switches_before, &first)) {
        out = {first.window, true};
        return true;
    }
    out = {shown, false};
    return shown != nullptr;
}

// True once this session's dialog is up, false once show configuration has
// returned without one. A dialog that never switched the modal state on
// fails the test: the player was never told of it. Neither within a while
// ends the run, as nothing would end the call.
bool wait_for_dialog(unsigned switches_before, const std::atomic<bool>& returned, sighting& seen) {
    if (!wait_until([&] { return returned || sight_dialog(switches_before, seen); },
                    dialog_wait_ms))
        end_run("show configuration neither returned nor brought up a dialog");
    if (returned)
        return false;
    if (!seen.announced)
        ADD_FAILURE() << "a dialog came up without switching the modal state on";
    return true;
}

// Ends a dialog still up from outside, as a user would with its close box;
// one that does not end then ends the run.
void close_dialog(HWND window, const std::atomic<bool>& returned) {
    wait_until([&] { return returned || IsWindowVisible(window); });
    if (returned)
        return;
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (!wait_until([&] { return returned.load(); }, dialog_wait_ms))
        end_run("the dialog did not end when closed");
}

// Waits for the dialog that this session's show configuration brings up and
// hands it the keyboard. False, with the reason recorded, if none came up or
// it cannot be driven; `out.window` is then the dialog to close, if any.
bool bring_up(unsigned switches_before, const std::atomic<bool>& returned, open_dialog& out) {
    sighting seen;
    if (!wait_for_dialog(switches_before, returned, seen)) {
        ADD_FAILURE() << "no dialog came up";
        return false;
    }
    out.window = seen.window;
    if (!seen.announced)
        return false;
    std::string ids;
    if (run_unix("timeout 15 xdotool search --sync --onlyvisible --name '^Settings$'", &ids) != 0) {
        ADD_FAILURE() << "the dialog was never mapped on the display";
        return false;
    }
    out.x_id = last_line(ids);
    xdo("windowfocus --sync " + out.x_id);
    if (!wait_until([&] { return GetForegroundWindow() == out.window; })) {
        ADD_FAILURE() << "the dialog never became the foreground window";
        return false;
    }
    return true;
}

// Whatever the core offered, nothing is held once show configuration has
// returned, and nothing beyond the lookup, create auto and add dialog was
// asked; without a dialog there was nothing to theme.
void check_dark_mode(const dialog_session& session) {
    const dark_mode_log& d = session.dark_mode;
    EXPECT_EQ(d.service_references, 0);
    EXPECT_EQ(d.object_references, 0);
    EXPECT_EQ(d.creates_with_flag, 0);
    EXPECT_EQ(d.other_object_calls, 0);
    EXPECT_EQ(d.other_core_calls, 0);
    if (!session.dialog) {
        EXPECT_EQ(d.create_autos, 0);
        EXPECT_TRUE(d.dialogs_added.empty());
        return;
    }
    if (!dark_mode_offered())
        return;
    ASSERT_EQ(d.classes_found.size(), 1u);
    EXPECT_EQ(std::memcmp(&d.classes_found[0], &core_dark_mode_guid, sizeof(GUID)), 0);
    EXPECT_EQ(d.created, std::vector<std::size_t>{0});
    EXPECT_EQ(d.create_autos, 1);
    EXPECT_EQ(d.dialogs_added, std::vector<HWND>{session.dialog});
    EXPECT_FALSE(d.visible_when_added) << "the dialog was shown before the player could theme it";
    EXPECT_TRUE(d.last_release_after_end) << "the hooks went before the dialog had ended";
    EXPECT_EQ(d.service_last_releases, 1);
    EXPECT_TRUE(d.service_released_after_end) << "the service went before the dialog had ended";
    EXPECT_EQ(d.objects_held_at_service_release, 0) << "the service went before its object";
}

// A window of the player's own whose modal state is in force when a session
// starts, as it is while the player's preferences are up: every dialog must
// leave it as it found it.
HWND player_window() {
    static const HWND window = CreateWindowExW(0, L"STATIC", L"player", WS_POPUP, 0, 0, 0, 0,
                                               nullptr, nullptr, nullptr, nullptr);
    return window;
}

void put_player_in_modal_state() {
    EXPECT_NE(player_window(), nullptr) << "no window for the player's modal state";
    shared_set_modal_state({player_window(), true});
}

void expect_modal_state(HWND window, const char* when) {
    const shared_modal_state now = shared_modal_state_now();
    EXPECT_EQ(now.window, window) << "the modal window " << when;
    EXPECT_TRUE(now.in_use) << "the modal state " << when;
}

} // namespace

bool enter_own_desktop() {
    const std::wstring name = L"kelvo-dialog-test-" + std::to_wstring(GetCurrentProcessId());
    own_desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return own_desktop && SetThreadDesktop(own_desktop);
}

void focus_window_named(const std::string& caption) {
    std::string ids;
    const std::string search = "timeout 15 xdotool search --sync --onlyvisible --name '^";
    if (run_unix(search + caption + "$'", &ids) != 0) {
        ADD_FAILURE() << "no window \"" << caption << "\" on the display";
        return;
    }
    xdo("windowfocus --sync " + last_line(ids));
}

void click_at(POINT p) {
    xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
}

bool close_button_point(HWND window, POINT& out) {
    RECT r;
    GetWindowRect(window, &r);
    for (LONG y = r.top; y < r.top + 40; ++y)
        for (LONG x = r.right - 1; x > r.right - 80; --x)
            if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                // The middle of the button's first row, away from its edges.
                out = POINT{x - 4, y + 4};
                return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(out.x, out.y)) == HTCLOSE;
            }
    return false;
}

std::vector<std::wstring> static_texts(HWND window) {
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (lstrcmpiW(cls, L"Static") != 0)
            continue;
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        texts.push_back(text);
    }
    return texts;
}

void set_artifact_dir(const std::string& unix_dir) {
    artifact_dir = unix_dir;
}

bool wait_until(const std::function<bool()>& condition, unsigned timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(5);
    }
}

bool dialog_caught_up(HWND dialog) {
    DWORD_PTR result;
    return SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, dialog_wait_ms, &result) != 0;
}

void xdo(const std::string& args) {
    EXPECT_EQ(run_unix("xdotool " + args), 0) << "xdotool " << args;
}

std::string label_text(HWND dialog) {
    char text[64] = {};
    GetDlgItemTextA(dialog, 1080, text, sizeof text);
    return text;
}

int slider_position(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog, 1082, TBM_GETPOS, 0, 0));
}

HWND focused_window(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus;
}

bool dialog_open(HWND dialog) {
    return IsWindow(dialog) && IsWindowVisible(dialog);
}

namespace {

struct window_search {
    const wchar_t* caption;
    HWND except;
    HWND found;
};

BOOL CALLBACK match_caption(HWND w, LPARAM p) {
    auto& s = *reinterpret_cast<window_search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || w == s.except || !IsWindowVisible(w))
        return TRUE;
    // Not GetWindowTextW: that sends the window's thread a message, and the
    // dialog's thread may be waiting for this one.
    wchar_t text[256] = {};
    InternalGetWindowText(w, text, 256);
    if (lstrcmpW(text, s.caption) != 0)
        return TRUE;
    s.found = w;
    return FALSE;
}

} // namespace

HWND find_window(const wchar_t* caption, HWND except) {
    window_search s{caption, except, nullptr};
    EnumWindows(&match_caption, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

void screenshot(const std::string& file_name) {
    if (artifact_dir.empty())
        return;
    EXPECT_EQ(run_unix("import -window root '" + artifact_dir + "/" + file_name + "'"), 0)
        << "screenshot " << file_name;
}

dialog_session run_without_dialog(fake_preset& preset, HWND parent) {
    return run_popup_without_dialog([&] { return entry().show_config_popup(preset, parent); });
}

dialog_session run_dialog(fake_preset& preset, HWND parent,
                          const std::function<void(const open_dialog&)>& drive) {
    return run_popup([&] { return entry().show_config_popup(preset, parent); }, drive);
}

dialog_session run_popup_without_dialog(const std::function<bool()>& show) {
    dialog_session session;
    reset_dark_mode_log();
    put_player_in_modal_state();
    const unsigned switches_before = shared_switch_count();
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        if (own_desktop)
            SetThreadDesktop(own_desktop);
        sighting seen;
        if (!wait_for_dialog(switches_before, returned, seen))
            return;
        ADD_FAILURE() << "a dialog came up";
        session.dialog = seen.window;
        close_dialog(seen.window, returned);
    });
    session.result = show();
    returned = true;
    watchdog.join();
    session.switches = switch_calls_from(switches_before);
    session.dark_mode = dark_mode_calls();
    check_dark_mode(session);
    expect_modal_state(player_window(), "after show configuration");
    return session;
}

dialog_session run_popup(const std::function<bool()>& show,
                         const std::function<void(const open_dialog&)>& drive) {
    dialog_session session;
    reset_dark_mode_log();
    put_player_in_modal_state();
    const unsigned switches_before = shared_switch_count();
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        if (own_desktop)
            SetThreadDesktop(own_desktop);
        open_dialog dialog{};
        const bool up = bring_up(switches_before, returned, dialog);
        session.dialog = dialog.window;
        if (up) {
            expect_modal_state(dialog.window, "while the dialog is up");
            drive(dialog);
        }
        if (!dialog.window)
            return;
        if (up) {
            if (wait_until([&] { return returned.load(); }))
                return;
            ADD_FAILURE() << "the driver left the dialog open";
        }
        close_dialog(dialog.window, returned);
    });
    session.result = show();
    returned = true;
    driver.join();
    session.switches = switch_calls_from(switches_before);
    session.dark_mode = dark_mode_calls();
    check_dark_mode(session);
    if (session.dialog) {
        // On once at WM_INITDIALOG and off once after the end, one record.
        // shared.dll swaps the record with its own state, as the player's
        // does, so the second call must carry what the first one left there
        // (the player's window, in use): a record touched in between would
        // show it, and would leave the player another state.
        EXPECT_EQ(session.switches.size(), 2u);
        if (session.switches.size() == 2) {
            const shared_switch_call& on = session.switches[0];
            const shared_switch_call& off = session.switches[1];
            EXPECT_EQ(on.window, session.dialog);
            EXPECT_TRUE(on.in_use);
            EXPECT_EQ(off.record, on.record);
            EXPECT_EQ(off.window, player_window());
            EXPECT_TRUE(off.in_use);
        }
        EXPECT_FALSE(IsWindow(session.dialog));
    }
    expect_modal_state(player_window(), "after the dialog");
    return session;
}
