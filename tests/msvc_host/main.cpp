// A test host built the way the player is built: Microsoft's ABI, no C or
// C++ runtime. It loads the component given on its command line (the DLL
// from the build tree) and drives the whole contract through the export.
// Last, it frees the DLL and goes on, as the player does at its exit.
// With --base-taken first, the range the DLL would like to be loaded at is
// taken before the load, so that it runs from wherever its relocations put it.
// Exit code: 0 when every check passed, 1 when one failed, 2 when the DLL
// could not be loaded, 3 on a crash.
#include "dialog_watch.h"
#include "drive.h"
#include "high_memory.h"
#include "host_core.h"
#include "leftovers.h"
#include "preferred_base.h"

namespace {

#ifdef _WIN64
constexpr const char* arch = "x64";
#else
constexpr const char* arch = "x86";
#endif

constexpr usize path_capacity = 1024;

// Past the argument at `p` and the blanks after it.
const wchar_t* skip_argument(const wchar_t* p) {
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p)
        if (*p == '"')
            quoted = !quoted;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The path after the program's name and the option, if given; quotes removed.
bool module_argument(wchar_t* wide, char* narrow, bool& base_taken) {
    const wchar_t* p = skip_argument(GetCommandLineW());
    constexpr const wchar_t option[] = L"--base-taken";
    usize matched = 0;
    while (option[matched] && p[matched] == option[matched])
        ++matched;
    base_taken = !option[matched] && (!p[matched] || p[matched] == ' ' || p[matched] == '\t');
    if (base_taken)
        p = skip_argument(p);
    usize n = 0;
    for (bool quoted = false; *p && (quoted || (*p != ' ' && *p != '\t')) && n < path_capacity - 1;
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

// The player's dialogs run on its main thread, which outlives the module:
// one of each kind here, so that whatever one leaves on its thread is still
// there once the module is freed.
void dialogs_on_this_thread(checks& check, const component& c, host_core& core) {
    check.stage("dialogs on the thread that frees the module");
    if (!prepare_dialogs(check))
        return;
    drive_dialog(check, c, core, sessions_run::representative);
    drive_edit(check, c, core, sessions_run::representative);
    drive_modeless(check, c, core, sessions_run::representative);
}

} // namespace

extern "C" void host_start() {
    report_crashes();
    checks check(arch);
    wchar_t wide_path[path_capacity];
    char path[path_capacity];
    bool base_taken = false;
    if (!module_argument(wide_path, path, base_taken)) {
        out_line()
            .text("usage: kelvo_msvc_host [--base-taken] <path of foo_dsp_kelvo.dll>")
            .print();
        ExitProcess(2);
    }
    const thread_census before = take_thread_census();

    // Handed to the export. It must be valid for as long as the module is
    // loaded: this frame ends only with the process. (No runtime would run
    // the constructor of a global.)
    host_core core;

    check.stage("load");
    const usize preferred = base_taken ? take_preferred_base(wide_path) : 0;
    if (base_taken && !check.that(preferred != 0, "the DLL's preferred base is taken first"))
        ExitProcess(check.finish());
    component c = {};
    c.module = LoadLibraryW(wide_path);
    if (!c.module) {
        out_line().text("cannot load ").text(path).print();
        ExitProcess(2);
    }
    if (base_taken)
        check.that(reinterpret_cast<usize>(c.module) != preferred,
                   "the module is loaded away from its preferred base");
    check.that(watch_imports(c.module), "the module's heap, hook and timer calls are watched");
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
        dialogs_on_this_thread(check, c, core);
        check.stage("the host's chunk lists");
        check.equal("calls of remove mask and insert item, which no run needs",
                    host_chunk_list::unserved_calls(), 0);
    }
    drive_unload(check, c, before);
    ExitProcess(check.finish());
}
