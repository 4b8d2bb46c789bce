// The player at its exit: services init (false), its last references gone,
// then the module freed while the process goes on, as it does for every
// component before its own teardown. Nothing of the component may be left to
// run after that: no vectored exception handler, no thread of its own, no
// hook or timer on the thread that freed it, no block its static objects
// free twice. Whatever is left faults in code that is no longer there, on the
// next exception, message or tick, or the next time that thread runs.
#include "checks.h"
#include "dialog_watch.h"
#include "drive.h"
#include "leftovers.h"

namespace {

constexpr u32 host_exception = 0xE04B4C56; // a software exception of the host's own
constexpr long continue_execution = -1;    // EXCEPTION_CONTINUE_EXECUTION
constexpr long continue_search = 0;        // EXCEPTION_CONTINUE_SEARCH
constexpr u32 wm_app = 0x8000;
constexpr u32 pumped_ms = 300; // a timer left at a shorter period ticks meanwhile

int g_host_exceptions = 0;
bool g_pumped = false;

// Registered last, so that every handler registered before it is called first.
long __stdcall take_host_exception(void* info) {
    const u32 code = **static_cast<u32**>(info);
    if (code != host_exception)
        return continue_search;
    ++g_host_exceptions;
    return continue_execution;
}

u32 __stdcall thread_that_ends(void*) {
    return 7;
}

void __stdcall pumped_long_enough(HWND, u32, usize, u32) {
    g_pumped = true;
}

// This thread's messages, as the player's main loop goes on after the free:
// a message of its own first, for any hook on the thread to see, then the
// loop for a while, for any timer to tick. The wait is on the clock, not on
// the machine: a busy machine only makes the loop see more ticks.
void pump_this_thread() {
    PostMessageW(nullptr, wm_app, 0, 0);
    g_pumped = false;
    const usize timer = SetTimer(nullptr, 0, pumped_ms, &pumped_long_enough);
    MSG message;
    while (!g_pumped && timer) {
        while (PeekMessageW(&message, nullptr, 0, 0, pm_remove))
            DispatchMessageW(&message);
        Sleep(1);
    }
    KillTimer(nullptr, timer);
}

} // namespace

void drive_unload(checks& check, component& c, const thread_census& before) {
    check.stage("the module freed while the process goes on");
    fault_watch faults; // a fault on any thread is reported at once
    c.client->services_init(false);
    void* const module = c.module;
    c = {};
    check.that(FreeLibrary(module) != 0, "FreeLibrary succeeds");
    check.that(GetModuleHandleW(L"foo_dsp_kelvo.dll") == nullptr, "the module is gone");

    // However long a thread of the component's sleeps, it is still listed.
    const thread_census now = take_thread_census();
    if (check.that(before.complete && now.complete, "the process's threads are listed"))
        check.equal("threads left that were not there before the load", threads_since(before, now),
                    0);
    const import_counts calls = imported_calls();
    check.that(calls.routed > 0, "the module's calls went through the watch");
    check.equal("frees of a block that was not live (a second free, say)", calls.bad_frees, 0);
    check.equal("hooks the module set and never removed", calls.hooks_left, 0);
    check.equal("timers the module set on no window and never killed", calls.timers_left, 0);

    pump_this_thread();

    // Every vectored handler is called for an exception, before the one
    // registered last: one the component left would fault here.
    void* const last = AddVectoredExceptionHandler(0, &take_host_exception);
    RaiseException(host_exception, 0, 0, nullptr);
    RemoveVectoredExceptionHandler(last);
    check.equal("host exceptions taken", g_host_exceptions, 1);

    // Threads that start and end go on calling the modules' thread entries.
    u32 code = 0;
    check.that(on_own_thread(&thread_that_ends, nullptr, code),
               "a thread starts after the module is freed");
    check.equal("its exit code", static_cast<int>(code), 7);
}
