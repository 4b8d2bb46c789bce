// A test host built the way the player is built: Microsoft's ABI, no C or
// C++ runtime. It loads the component given on its command line (the DLL
// from the build tree) and drives the whole contract through the export.
// Last, it frees the DLL and goes on, as the player does at its exit.
// Exit code: 0 when every check passed, 1 when one failed, 2 when the DLL
// could not be loaded, 3 on a crash.
#include "dialog_watch.h"
#include "drive.h"
#include "high_memory.h"
#include "host_core.h"

namespace {

#ifdef _WIN64
constexpr const char* arch = "x64";
#else
constexpr const char* arch = "x86";
#endif

constexpr usize path_capacity = 1024;

// The first argument after the program's name, quotes removed.
bool module_argument(wchar_t* wide, char* narrow) {
    const wchar_t* p = GetCommandLineW();
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p)
        if (*p == '"')
            quoted = !quoted;
    while (*p == ' ' || *p == '\t')
        ++p;
    usize n = 0;
    for (quoted = false; *p && (quoted || (*p != ' ' && *p != '\t')) && n < path_capacity - 1;
         ++p) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        wide[n] = *p;
        narrow[n] = *p < 0x80 ? static_cast<char>(*p) : '?'; // only passed on as the module path
        ++n;
    }
    wide[n] = 0;
    narrow[n] = 0;
    return n > 0;
}

struct dialogs_call {
    checks& check;
    const component& c;
    host_core& core;
};

// Every dialog, on a thread started once the low 4 GB are taken (on x64), so
// that its stack, and with it whatever the component keeps there, lies above.
u32 __stdcall dialogs_thread(void* parameter) {
    const dialogs_call& call = *static_cast<dialogs_call*>(parameter);
    int local = 0;
    check_above_4gb(call.check, "the dialogs' thread's stack lies above 4 GB", &local);
    if (prepare_dialogs(call.check)) {
        drive_dialog(call.check, call.c, call.core);
        drive_edit(call.check, call.c, call.core);
        drive_modeless(call.check, call.c, call.core);
    }
    return 0;
}

} // namespace

extern "C" void host_start() {
    report_crashes();
    checks check(arch);
    wchar_t wide_path[path_capacity];
    char path[path_capacity];
    if (!module_argument(wide_path, path)) {
        out_line().text("usage: kelvo_msvc_host <path of foo_dsp_kelvo.dll>").print();
        ExitProcess(2);
    }

    // Handed to the export. It must be valid for as long as the module is
    // loaded: this frame ends only with the process. (No runtime would run
    // the constructor of a global.)
    host_core core;

    check.stage("load");
    component c = {};
    c.module = LoadLibraryW(wide_path);
    if (!c.module) {
        out_line().text("cannot load ").text(path).print();
        ExitProcess(2);
    }
    auto get_interface =
        reinterpret_cast<get_interface_fn>(GetProcAddress(c.module, "foobar2000_get_interface"));
    if (!check.that(get_interface != nullptr, "foobar2000_get_interface is exported"))
        ExitProcess(check.finish());
    c.client = get_interface(&core, c.module);
    if (!check.that(c.client != nullptr, "the export returns the client object"))
        ExitProcess(check.finish());
    check.same("the same client object on every call", get_interface(&core, c.module), c.client);

    drive_module(check, c, path);
    drive_config(check, c);
    if (c.entry && c.version) {
        drive_entry(check, c);
        drive_audio(check, c);
        drive_newer(check, c);
        dialogs_call call = {check, c, core};
        u32 code = 0;
        if (take_low_4gb(check))
            check.that(on_own_thread(&dialogs_thread, &call, code), "a thread for the dialogs");
        check.stage("the host's chunk lists");
        check.equal("calls of remove mask and insert item, which no run needs",
                    host_chunk_list::unserved_calls(), 0);
    }
    drive_unload(check, c);
    ExitProcess(check.finish());
}
