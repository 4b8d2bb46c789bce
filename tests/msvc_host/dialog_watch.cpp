#include "dialog_watch.h"

namespace {

constexpr int wh_cbt = 5;
constexpr int hcbt_createwnd = 3;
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
struct init_common_controls {
    u32 size;
    u32 classes;
};

// What the hook sees of one dialog session. It has no other way in.
struct dialog_watch {
    void* module;
    u32 end_message;
    usize end_wp;
    HWND dialog;
    int dialogs;
};
dialog_watch g_watch;

// Returning 0 lets every window be made; no other hook is on this thread, so
// there is nothing to pass the call on to.
isize __stdcall watch_windows(int code, usize wp, isize lp) {
    if (code != hcbt_createwnd)
        return 0;
    const create_struct* cs = reinterpret_cast<const cbt_create*>(lp)->create;
    if (cs->instance != g_watch.module || (cs->style & ws_child))
        return 0;
    const HWND window = reinterpret_cast<HWND>(wp);
    if (g_watch.dialogs++ == 0) {
        g_watch.dialog = window;
        PostMessageW(window, g_watch.end_message, g_watch.end_wp, 0);
    }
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
    return check.that(enter_own_desktop(), "a desktop of this process's own") &&
           check.that(register_common_controls(), "the common controls are registered");
}

dialog_session::dialog_session(void* module, u32 end_message, usize end_wp) {
    g_watch = {module, end_message, end_wp, nullptr, 0};
    hook_ = SetWindowsHookExW(wh_cbt, &watch_windows, nullptr, GetCurrentThreadId());
}

dialog_session::~dialog_session() {
    if (hook_)
        UnhookWindowsHookEx(hook_);
}

int dialog_session::dialogs() const {
    return g_watch.dialogs;
}

HWND dialog_session::dialog() const {
    return g_watch.dialog;
}
