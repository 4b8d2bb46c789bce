#include "dialog_watch.h"

namespace {

constexpr int wh_callwndproc = 4;
constexpr int wh_cbt = 5;
constexpr int hcbt_createwnd = 3;
constexpr u32 wm_ncdestroy = 0x0082;
constexpr u32 ws_child = 0x40000000;
constexpr u32 icc_bar_classes = 0x4; // the trackbar among them
constexpr u32 generic_all = 0x10000000;

// The parts of the system's records this host reads.
struct create_struct {
    void* params;
    void* instance;
    void* menu;
    HWND parent;
    int cy, cx, y, x;
    u32 style;
    const wchar_t* name;
    const wchar_t* class_name;
    u32 ex_style;
};
struct cbt_create {
    create_struct* create;
    HWND insert_after;
};
struct sent_message {
    isize lp;
    usize wp;
    u32 message;
    HWND window;
};
struct init_common_controls {
    u32 size;
    u32 classes;
};

constexpr int kept_windows = 64; // a session makes about a dozen

// What the hook sees of one dialog session. It has no other way in.
struct dialog_watch {
    void* module;
    u32 end_message;
    usize end_wp;
    HWND dialog;
    int dialogs;
    bool dialog_at_last_message;
    HWND made[kept_windows]; // every window of the thread, message-only ones too
    int windows;
};
dialog_watch g_watch;

// Returning 0 lets every window be made; no other hook is on this thread, so
// there is nothing to pass the call on to.
isize __stdcall watch_windows(int code, usize wp, isize lp) {
    if (code != hcbt_createwnd)
        return 0;
    if (g_watch.windows < kept_windows)
        g_watch.made[g_watch.windows] = reinterpret_cast<HWND>(wp);
    ++g_watch.windows;
    const create_struct* cs = reinterpret_cast<const cbt_create*>(lp)->create;
    if (cs->instance != g_watch.module || (cs->style & ws_child))
        return 0;
    const HWND window = reinterpret_cast<HWND>(wp);
    if (g_watch.dialogs++ == 0) {
        g_watch.dialog = window;
        if (g_watch.end_message)
            PostMessageW(window, g_watch.end_message, g_watch.end_wp, 0);
    }
    return 0;
}

// Each message sent to a window of this thread, before its procedure has it.
isize __stdcall watch_messages(int, usize, isize lp) {
    const sent_message* m = reinterpret_cast<const sent_message*>(lp);
    if (m->message == wm_ncdestroy && m->window == g_watch.dialog)
        g_watch.dialog_at_last_message = true;
    return 0;
}

// A desktop of this process's own, named after it: Wine starts a desktop
// process for it that inherits this process's display, whatever display (or
// none) an earlier program of the same Wine session had. Before any window.
bool enter_own_desktop() {
    wchar_t name[32] = L"kelvo-msvc-host-";
    usize n = 0;
    while (name[n])
        ++n;
    char digits[10];
    int count = 0;
    for (u32 id = GetCurrentProcessId(); id || !count; id /= 10)
        digits[count++] = static_cast<char>('0' + id % 10);
    while (count)
        name[n++] = static_cast<wchar_t>(digits[--count]);
    name[n] = 0;
    void* desktop = CreateDesktopW(name, nullptr, nullptr, 0, generic_all, nullptr);
    return desktop && SetThreadDesktop(desktop);
}

// The virtual display has no window manager. Wine then manages this
// program's windows itself, and so need not wait on one (two seconds, in
// vain) each time a window that was shown goes. Read when its display driver
// starts: before the first window.
bool manage_windows_here() {
    const auto current_user = reinterpret_cast<void*>(
        static_cast<isize>(-0x7FFFFFFF)); // 0x80000001, widened with its sign
    constexpr u32 key_set_value = 2;
    constexpr u32 reg_sz = 1;
    void* key = nullptr;
    if (RegCreateKeyExW(current_user,
                        L"Software\\Wine\\AppDefaults\\kelvo_msvc_host.exe\\X11 Driver", 0, nullptr,
                        0, key_set_value, nullptr, &key, nullptr) != 0)
        return false;
    const wchar_t no[] = L"N";
    const bool set = RegSetValueExW(key, L"Managed", 0, reg_sz, no, sizeof no) == 0;
    RegCloseKey(key);
    return set;
}

// The player registers the common controls before any component's dialog
// comes up; this module never does.
bool register_common_controls() {
    void* comctl32 = LoadLibraryW(L"comctl32.dll");
    if (!comctl32)
        return false;
    using init_fn = int(__stdcall*)(const init_common_controls*);
    auto init = reinterpret_cast<init_fn>(GetProcAddress(comctl32, "InitCommonControlsEx"));
    const init_common_controls wanted = {sizeof wanted, icc_bar_classes};
    return init && init(&wanted);
}

} // namespace

bool prepare_dialogs(checks& check) {
    check.stage("ready for dialogs");
    return check.that(manage_windows_here(), "Wine manages this program's windows") &&
           check.that(enter_own_desktop(), "a desktop of this process's own") &&
           check.that(register_common_controls(), "the common controls are registered");
}

dialog_session::dialog_session(void* module, u32 end_message, usize end_wp) {
    g_watch = {module, end_message, end_wp, nullptr, 0, false, {}, 0};
    hook_ = SetWindowsHookExW(wh_cbt, &watch_windows, nullptr, GetCurrentThreadId());
    message_hook_ =
        SetWindowsHookExW(wh_callwndproc, &watch_messages, nullptr, GetCurrentThreadId());
}

dialog_session::~dialog_session() {
    if (hook_)
        UnhookWindowsHookEx(hook_);
    if (message_hook_)
        UnhookWindowsHookEx(message_hook_);
}

int dialog_session::dialogs() const {
    return g_watch.dialogs;
}

HWND dialog_session::dialog() const {
    return g_watch.dialog;
}

int dialog_session::windows_left() const {
    if (g_watch.windows > kept_windows)
        return -1;
    int left = 0;
    for (int i = 0; i < g_watch.windows; ++i)
        left += IsWindow(g_watch.made[i]) ? 1 : 0;
    return left;
}

bool window_gone(HWND window) {
    return !IsWindow(window) || (window == g_watch.dialog && g_watch.dialog_at_last_message);
}

int modal_switches() {
    // Loaded already, by the component: this finds that module.
    void* shared = LoadLibraryW(L"shared.dll");
    using count_fn = u32(__cdecl*)();
    auto count = shared ? reinterpret_cast<count_fn>(GetProcAddress(shared, "shared_switch_count"))
                        : nullptr;
    return count ? static_cast<int>(count()) : -1;
}
