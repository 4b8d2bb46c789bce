// The player at its exit: services init (false), its last references gone,
// then the module freed while the process goes on, as it does for every
// component before its own teardown. Nothing of the component may be left to
// run after that: no vectored exception handler, no thread of its own, no
// hook. Whatever is left faults in code that is no longer there, on the next
// exception or the next time that thread runs.
#include "checks.h"
#include "drive.h"

namespace {

constexpr u32 host_exception = 0xE04B4C56; // a software exception of the host's own
constexpr long continue_execution = -1;    // EXCEPTION_CONTINUE_EXECUTION
constexpr long continue_search = 0;        // EXCEPTION_CONTINUE_SEARCH

int g_host_exceptions = 0;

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

} // namespace

void drive_unload(checks& check, component& c) {
    check.stage("the module freed while the process goes on");
    fault_watch faults; // a fault on any thread is reported at once
    c.client->services_init(false);
    void* const module = c.module;
    c = {};
    check.that(FreeLibrary(module) != 0, "FreeLibrary succeeds");
    check.that(GetModuleHandleW(L"foo_dsp_kelvo.dll") == nullptr, "the module is gone");

    // A thread of the component's own would run into freed code now.
    Sleep(200);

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
