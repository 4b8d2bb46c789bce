#include "crash_report.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The test running now, for the handler, which has no other way in.
char stage[256] = "before the first test";

constexpr DWORD faults[] = {
    EXCEPTION_ACCESS_VIOLATION,      EXCEPTION_ILLEGAL_INSTRUCTION,   EXCEPTION_PRIV_INSTRUCTION,
    EXCEPTION_INT_DIVIDE_BY_ZERO,    EXCEPTION_STACK_OVERFLOW,        EXCEPTION_IN_PAGE_ERROR,
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED, EXCEPTION_DATATYPE_MISALIGNMENT,
};

class stage_tracker final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::snprintf(stage, sizeof stage, "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::snprintf(stage, sizeof stage, "between tests");
    }
};

// Straight to the handle: the C runtime's streams may be locked by the
// thread that faulted.
void say(const char* line) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, lstrlenA(line), &written, nullptr);
}

[[noreturn]] void crash(const EXCEPTION_RECORD& record) {
    char module_name[MAX_PATH] = "no module";
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(record.ExceptionAddress), &module))
        GetModuleFileNameA(module, module_name, MAX_PATH);
    char line[1024];
    std::snprintf(line, sizeof line, "CRASH in %s: exception 0x%08lx at %p (%s + 0x%lx)\n", stage,
                  static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress,
                  module_name,
                  static_cast<unsigned long>(static_cast<const char*>(record.ExceptionAddress) -
                                             reinterpret_cast<const char*>(module)));
    say(line);
    TerminateProcess(GetCurrentProcess(), 3);
    ExitProcess(3); // not reached
}

// At first sight, before any frame's handler: one in the dialog manager's
// frames could take the fault and carry on from a broken state, and one
// that cannot be reached (a frame walk that fails) would end the process
// without a word. Nothing this program or the component faults on purpose.
LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
    for (DWORD code : faults)
        if (info->ExceptionRecord->ExceptionCode == code)
            crash(*info->ExceptionRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Whatever else nobody handled.
LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    crash(*info->ExceptionRecord);
}

} // namespace

void report_crashes() {
    // No debugger and no error box: nobody is at the screen to answer one.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    AddVectoredExceptionHandler(1, &on_fault);
    SetUnhandledExceptionFilter(&on_unhandled);
    testing::UnitTest::GetInstance()->listeners().Append(new stage_tracker);
}

void end_run(const char* why) {
    char line[1024];
    std::snprintf(line, sizeof line, "GIVING UP in %s: %s\n", stage, why);
    say(line);
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1); // not reached
}
