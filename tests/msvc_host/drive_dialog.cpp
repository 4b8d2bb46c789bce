#include "drive.h"
#include "host_core.h"

namespace {

constexpr u8 default_level = 100;

constexpr u32 wm_close = 0x0010;
constexpr u32 wm_command = 0x0111;
constexpr usize ok_button = 1000; // the template's OK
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

// The component's dialog window is the first window of its module that is
// nobody's child. Its end goes in the queue right as it is made, to be taken
// up by the dialog's own loop: the session ends whatever the component does
// meanwhile. Returning 0 lets every window be made; no other hook is on this
// thread, so there is nothing to pass the call on to.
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

struct session {
    core_offer offer;
    bool ok; // ended by OK, else by closing the window
    const char* calls;
    const char* what;
};

constexpr const char* up_to_create = "find class coreDarkMode, count, create 0";
constexpr const char* attached =
    "find class coreDarkMode, count, create 0, create auto, add dialog";

const session sessions[] = {
    {core_offer::no_class, false, "find class coreDarkMode", "a player without dark mode"},
    {core_offer::count_0, false, "find class coreDarkMode, count", "a class with no service"},
    {core_offer::count_2, false, "find class coreDarkMode, count", "a class of two services"},
    {core_offer::create_fails, false, up_to_create, "a create that fails"},
    {core_offer::empty_object, false, "find class coreDarkMode, count, create 0, create auto",
     "create auto gives an empty holder"},
    {core_offer::dark_mode, false, attached, "dark mode, closed"},
    {core_offer::dark_mode, true, attached, "dark mode, OK"},
};

void run(checks& check, const component& c, host_core& core, const session& s) {
    check.stage(s.what);
    core.offer(s.offer);
    g_watch = {c.module, s.ok ? wm_command : wm_close, s.ok ? ok_button : 0, nullptr, 0};
    void* hook = SetWindowsHookExW(wh_cbt, &watch_windows, nullptr, GetCurrentThreadId());
    if (!check.that(hook != nullptr, "the window hook is in place"))
        return;
    const u8 level[1] = {default_level};
    host_preset preset(kelvo_guid, level, 1);
    const bool result = c.entry->show_config_popup(preset, nullptr);
    UnhookWindowsHookEx(hook);

    if (!check.equal("dialog windows made", g_watch.dialogs, 1))
        return;
    check.equal("show configuration's result", result, s.ok);
    check.equal("preset size", static_cast<int>(preset.get_data_size()), 1);
    check.equal("preset level", preset.bytes()[0], default_level);
    check.equal("set data calls", preset.data_sets, s.ok ? 1 : 0);
    check.equal("asked of the core", core.log(), s.calls);
    check.equal("references left on the service", core.service.count, 0);
    check.equal("references left on the object", core.object.count, 0);
    if (s.offer != core_offer::dark_mode)
        return;
    check.same("add dialog got the dialog", core.object.added, g_watch.dialog);
    check.that(core.object.live_when_added, "the window was live when added");
    check.that(!core.object.visible_when_added, "the window was not shown yet when added");
    check.equal("times the object's count came down to 0", core.object.last_releases, 1);
    check.that(core.object.window_gone_at_last_release,
               "the object's last release came after the dialog was gone");
    check.equal("times the service's count came down to 0", core.service.last_releases, 1);
    check.that(core.service.window_gone_at_last_release,
               "the service's last release came after the dialog was gone");
    check.equal("references on the object at the service's last release",
                core.service.object_count_at_last_release, 0);
}

} // namespace

void drive_dialog(checks& check, const component& c, host_core& core) {
    check.stage("dialog");
    check.equal("asked of the core before any dialog", core.log(), "");
    if (!check.that(enter_own_desktop(), "a desktop of this process's own"))
        return;
    if (!check.that(register_common_controls(), "the common controls are registered"))
        return;
    const fault_watch faults;
    for (const session& s : sessions)
        run(check, c, core, s);
}
