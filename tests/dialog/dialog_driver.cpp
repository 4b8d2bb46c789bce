#include "dialog_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
// named or, with no switch made or one that named no window, a Settings
// window shown all the same.
struct sighting {
    HWND window = nullptr;
    bool announced = false; // through the modal switch
    bool switched = false;  // a switch was made, whatever it named
};

bool sight_dialog(unsigned switches_before, sighting& out) {
    const HWND shown = find_window(L"Settings");
    // The switch comes at WM_INITDIALOG, before the window is shown: read
    // after the search, it is in the log for any dialog found.
    shared_switch_call first{};
    const bool switched = shared_switch_call_at(switches_before, &first);
    if (switched && first.window) {
        out = {first.window, true, true};
        return true;
    }
    out = {shown, false, switched};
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
        ADD_FAILURE() << (seen.switched ? "the modal switch named no window"
                                        : "a dialog came up without switching the modal state on");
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
    return hand_keyboard_to(out);
}

// Whatever the core offered, nothing is held once the dialogs have ended,
// and nothing beyond the lookup, create auto and add dialog was asked;
// without a dialog there was nothing to theme. Each of `windows` (two may be
// up at once) looked the service up and was handed to it once.
void check_dark_mode(const dark_mode_log& d, const std::vector<HWND>& windows) {
    EXPECT_EQ(d.service_references, 0);
    EXPECT_EQ(d.object_references, 0);
    EXPECT_EQ(d.creates_with_flag, 0);
    EXPECT_EQ(d.other_object_calls, 0);
    EXPECT_EQ(d.other_core_calls, 0);
    if (windows.empty()) {
        EXPECT_EQ(d.create_autos, 0);
        EXPECT_TRUE(d.dialogs_added.empty());
        return;
    }
    if (!dark_mode_offered())
        return;
    const std::size_t n = windows.size();
    ASSERT_EQ(d.classes_found.size(), n);
    for (const GUID& found : d.classes_found)
        EXPECT_EQ(std::memcmp(&found, &core_dark_mode_guid, sizeof(GUID)), 0);
    EXPECT_EQ(d.created, std::vector<std::size_t>(n, 0));
    EXPECT_EQ(d.create_autos, static_cast<int>(n));
    EXPECT_EQ(d.dialogs_added, windows);
    EXPECT_FALSE(d.visible_when_added) << "the dialog was shown before the player could theme it";
    EXPECT_TRUE(d.last_release_after_end) << "the hooks went before the dialog had ended";
    EXPECT_EQ(d.service_last_releases, 1);
    EXPECT_TRUE(d.service_released_after_end) << "the service went before the dialog had ended";
    EXPECT_EQ(d.objects_held_at_service_release, 0) << "the service went before its object";
}

std::vector<HWND> sorted(std::vector<HWND> windows) {
    std::sort(windows.begin(), windows.end());
    return windows;
}

// A modal dialog is none of the modeless dialog manager's business. Each of
// `windows`, non-modal, looked it up and, where the player has it, was added
// while still hidden and removed while still a window, on the thread that
// runs the player's loop; nothing is held afterwards.
void check_dialog_manager(const dialog_manager_log& m, const std::vector<HWND>& windows) {
    EXPECT_EQ(m.references, 0);
    EXPECT_EQ(m.other_calls, 0);
    EXPECT_TRUE(registered_dialogs().empty()) << "a window gone is still registered";
    const std::size_t n = windows.size();
    EXPECT_EQ(static_cast<std::size_t>(m.classes_found), n);
    if (!dialog_manager_offered()) {
        EXPECT_EQ(m.counts, 0);
        EXPECT_TRUE(m.created.empty());
        EXPECT_TRUE(m.added.empty());
        return;
    }
    EXPECT_EQ(static_cast<std::size_t>(m.counts), n);
    EXPECT_EQ(m.created, std::vector<std::size_t>(n, 0));
    EXPECT_EQ(m.added, windows);
    EXPECT_EQ(sorted(m.removed), sorted(windows));
    EXPECT_FALSE(m.shown_when_added) << "a window was shown before it had its keys";
    EXPECT_FALSE(m.gone_when_removed) << "a window was removed after it had gone";
    EXPECT_EQ(m.threads, std::vector<DWORD>(2 * n, GetCurrentThreadId())) << "off the main thread";
}

std::vector<HWND> windows_of(const dialog_session& session) {
    return session.dialog ? std::vector<HWND>{session.dialog} : std::vector<HWND>{};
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

// The player's main window, which owns the non-modal settings windows; a
// new one if a session closed it.
HWND player_main_window() {
    static HWND window = nullptr;
    if (!IsWindow(window))
        window = CreateWindowExW(0, L"STATIC", L"Player", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    return window;
}

// What the driver asks the player to do on the thread of its loop.
constexpr UINT player_action = WM_APP + 1;
DWORD loop_thread = 0;
std::function<void()> posted_action;
std::atomic<bool> action_done{false};

// Wine's X11 driver notes each window's X window in a property of its own.
std::string x_window_of(HWND window) {
    const auto id = reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
    return id ? std::to_string(id) : std::string();
}

// Waits until the X server has mapped each of the windows: Wine asked for it
// when they were shown, but that may not be done yet.
bool mapped_on_the_display(const std::vector<open_dialog>& windows) {
    std::string ids;
    for (const open_dialog& d : windows) {
        if (d.x_id.empty())
            return false;
        ids += " " + d.x_id;
    }
    return run_unix("timeout 15 sh -c 'for id in" + ids +
                    "; do until xwininfo -id $id | grep -q IsViewable; do sleep 0.01; done; "
                    "done'") == 0;
}

// The player's loop hands a message to the first registered window that
// takes it as a dialog message; the list is copied, as a key may end a window.
bool through_dialog_manager(MSG& message) {
    for (HWND window : registered_dialogs())
        if (IsDialogMessageW(window, &message))
            return true;
    return false;
}

} // namespace

bool enter_own_desktop() {
    const std::wstring name = L"kelvo-dialog-test-" + std::to_wstring(GetCurrentProcessId());
    own_desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return own_desktop && SetThreadDesktop(own_desktop);
}

bool hand_keyboard_to(const open_dialog& dialog) {
    // The X focus alone does not activate a window here: a click does, as it
    // would for a user moving between two windows. Down in the corner of the
    // client area, where no control is.
    if (GetForegroundWindow() != dialog.window) {
        RECT client;
        GetClientRect(dialog.window, &client);
        POINT corner{client.left + 4, client.bottom - 4};
        ClientToScreen(dialog.window, &corner);
        click_at(corner);
    }
    xdo("windowfocus --sync " + dialog.x_id);
    if (!wait_until([&] { return GetForegroundWindow() == dialog.window; })) {
        ADD_FAILURE() << "the dialog never became the foreground window";
        return false;
    }
    return true;
}

void as_the_player(const std::function<void()>& action) {
    posted_action = action;
    action_done = false;
    if (!PostThreadMessageW(loop_thread, player_action, 0, 0)) {
        ADD_FAILURE() << "no loop of the player's to act in";
        return;
    }
    if (!wait_until([&] { return action_done.load(); }, dialog_wait_ms))
        end_run("the player's loop did not act");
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
    std::vector<HWND> found;
};

BOOL CALLBACK match_caption(HWND w, LPARAM p) {
    auto& s = *reinterpret_cast<window_search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w))
        return TRUE;
    // Not GetWindowTextW: that sends the window's thread a message, and the
    // dialog's thread may be waiting for this one.
    wchar_t text[256] = {};
    InternalGetWindowText(w, text, 256);
    if (lstrcmpW(text, s.caption) == 0)
        s.found.push_back(w);
    return TRUE;
}

// The visible top-level windows of this process with that caption.
std::vector<HWND> windows_captioned(const wchar_t* caption) {
    window_search s{caption, {}};
    EnumWindows(&match_caption, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A Settings window shown that is none of `known`.
HWND new_settings_window(const std::vector<HWND>& known) {
    for (HWND w : windows_captioned(L"Settings"))
        if (std::find(known.begin(), known.end(), w) == known.end())
            return w;
    return nullptr;
}

} // namespace

HWND find_window(const wchar_t* caption, HWND except) {
    for (HWND w : windows_captioned(caption))
        if (w != except)
            return w;
    return nullptr;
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
    reset_dialog_manager_log();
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
    check_dark_mode(session.dark_mode, windows_of(session));
    check_dialog_manager(dialog_manager_calls(), {});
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
        session.driven = up;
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
    check_dark_mode(session.dark_mode, windows_of(session));
    check_dialog_manager(dialog_manager_calls(), {});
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

modeless_session run_modeless(const std::vector<modeless_popup>& popups,
                              const modeless_drive& drive) {
    modeless_session session;
    reset_dark_mode_log();
    reset_dialog_manager_log();
    put_player_in_modal_state();
    const unsigned switches_before = shared_switch_count();
    loop_thread = GetCurrentThreadId();
    const HWND owner = player_main_window();
    EXPECT_NE(owner, nullptr) << "no main window for the player";
    std::vector<open_dialog> up;
    std::size_t wanted = 0;
    for (const modeless_popup& p : popups) {
        const bool window_wanted = p.open(owner);
        wanted += window_wanted;
        // Shown by the time the popup returned: a popup that ran to
        // completion has none left.
        const HWND window = new_settings_window(session.windows);
        session.windows.push_back(window);
        if (!window) {
            EXPECT_FALSE(window_wanted) << "the popup returned without its window up";
            continue;
        }
        EXPECT_TRUE(window_wanted) << "a window came up";
        EXPECT_EQ(GetWindow(window, GW_OWNER), owner) << "the window is not the player's";
        if (!up.empty()) {
            // Below the one before, as a user would put them, where a click
            // reaches each.
            RECT before;
            GetWindowRect(up.back().window, &before);
            SetWindowPos(window, nullptr, before.left, before.bottom + 8, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        up.push_back({window, x_window_of(window)});
        EXPECT_FALSE(up.back().x_id.empty()) << "no X window for the window";
    }
    if (dark_mode_offered()) {
        EXPECT_EQ(dark_mode_calls().object_references, static_cast<int>(up.size()))
            << "the player's dark mode was let go of while the window is up";
    }
    std::atomic<bool> ended{false};
    std::thread driver([&] {
        if (own_desktop)
            SetThreadDesktop(own_desktop);
        if (up.empty())
            return;
        const bool mapped = mapped_on_the_display(up);
        EXPECT_TRUE(mapped) << "a window was never mapped on the display";
        if (drive && mapped && up.size() == wanted && hand_keyboard_to(up.back()))
            drive(up);
        if (wait_until([&] { return ended.load(); }))
            return;
        ADD_FAILURE() << "the driver left a window up";
        for (const open_dialog& d : up)
            PostMessageW(d.window, WM_CLOSE, 0, 0);
        if (!wait_until([&] { return ended.load(); }, dialog_wait_ms))
            end_run("a window did not end when closed");
    });
    // The player's loop, until each window has ended.
    const auto running = [&] {
        for (std::size_t i = 0; i < popups.size(); ++i)
            if (session.windows[i] && IsWindow(session.windows[i]) && !popups[i].done())
                return true;
        return false;
    };
    bool owner_disabled = false;
    const auto handle = [&](MSG& message) {
        if (!message.hwnd && message.message == player_action) {
            posted_action();
            action_done = true;
        } else if (!through_dialog_manager(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        owner_disabled |= IsWindow(owner) && !IsWindowEnabled(owner);
    };
    MSG message;
    while (running() && GetMessageW(&message, nullptr, 0, 0) > 0)
        handle(message);
    // The player's loop goes on: what the windows' ends left queued is handled too.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        handle(message);
    ended = true;
    driver.join();
    EXPECT_FALSE(owner_disabled) << "the player's window was disabled while the window was up";
    for (HWND window : session.windows)
        if (window && IsWindow(window)) {
            ADD_FAILURE() << "a window is still up after its end";
            DestroyWindow(window);
        }
    std::vector<HWND> came;
    std::copy_if(session.windows.begin(), session.windows.end(), std::back_inserter(came),
                 [](HWND w) { return w != nullptr; });
    session.switches = switch_calls_from(switches_before);
    EXPECT_TRUE(session.switches.empty()) << "a non-modal window switched the modal state";
    expect_modal_state(player_window(), "after the windows");
    session.dark_mode = dark_mode_calls();
    check_dark_mode(session.dark_mode, came);
    session.manager = dialog_manager_calls();
    check_dialog_manager(session.manager, came);
    return session;
}
