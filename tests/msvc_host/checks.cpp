/*
 * Counts passed and failed checks, prints a line for each failure and a closing summary, and ends
 * the process with a report on a crash or a hang. Comparisons end in pass() or failure(), which
 * keep the counts; failure() also starts the line that its caller completes and prints. The stage
 * name is one global, set through checks::stage() and read by failure() and by the system's
 * callbacks, which receive no checks object. Set it before the step it names, or a report will
 * point to the previous one.
 */
#include "checks.h"

namespace {

const char* g_stage = "start"; // read by the crash handler, which has no other way in

void put_guid(out_line& line, const GUID& g) {
    line.text("{").hex(g.Data1, 8).text("-").hex(g.Data2, 4).text("-").hex(g.Data3, 4).text("-");
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            line.text("-");
        line.hex(g.Data4[i], 2);
    }
    line.text("}");
}

// The distance between neighbouring floats at `v`.
double float_ulp(double v) {
    if (v < 0)
        v = -v;
    // Both loops move the range [top / 2, top) until it holds v: for 0.3, top falls to 0.5 and ulp
    // to 2^-25. The bound on ulp ends the halving for zero.
    double ulp = 1.0 / 8388608.0; // 2^-23: one ulp in [1, 2)
    double top = 2;
    while (v >= top) {
        top *= 2;
        ulp *= 2;
    }
    while (v < top / 2 && ulp > 1e-45) {
        top /= 2;
        ulp /= 2;
    }
    return ulp;
}

bool close_enough(audio_sample got, double want) {
    double d = static_cast<double>(got) - want;
    if (d < 0)
        d = -d;
    // Four ulps at 0.3 are about 1.2e-7. The added 1e-30 gives room where the expected value is 0
    // and the ulp all but vanishes.
    if (sizeof(audio_sample) == sizeof(float))
        return d <= 4 * float_ulp(want) + 1e-30;
    return d <= 1e-12;
}

// Called by the system for an exception nothing handled: a call that went
// to the wrong slot, or read a pointer from the wrong register.
long __stdcall on_crash(void* info) {
    // The argument points to a structure whose first field points to the exception record, which
    // begins with the code; hence two dereferences.
    const u32 code = **static_cast<u32**>(info);
    out_line().text("CRASH in ").text(g_stage).text(": exception 0x").hex(code, 8).print();
    // 3 keeps crashes and hangs apart from the 0 and 1 of finish().
    ExitProcess(3);
}

// The same at first sight, for faults only: nothing on the dialog's path
// raises either of these on purpose.
long __stdcall on_fault(void* info) {
    const u32 code = **static_cast<u32**>(info);
    constexpr u32 access_violation = 0xC0000005;
    constexpr u32 illegal_instruction = 0xC000001D;
    if (code == access_violation || code == illegal_instruction)
        on_crash(info);
    return 0; // not ours: the search goes on
}

void __stdcall on_hang(HWND, u32, usize, u32) {
    out_line().text("GIVING UP in ").text(g_stage).text(": no end in sight").print();
    ExitProcess(3);
}

} // namespace

void report_crashes() {
    SetUnhandledExceptionFilter(reinterpret_cast<void*>(&on_crash));
}

fault_watch::fault_watch() : handler_(AddVectoredExceptionHandler(1, &on_fault)) {}

fault_watch::~fault_watch() {
    if (handler_)
        RemoveVectoredExceptionHandler(handler_);
}

// Without a window the system picks the timer's id, so the returned value is what KillTimer needs;
// 0 means no timer was set.
hang_watch::hang_watch(u32 seconds) : timer_(SetTimer(nullptr, 0, seconds * 1000, &on_hang)) {}

hang_watch::~hang_watch() {
    if (timer_)
        KillTimer(nullptr, timer_);
}

void checks::stage(const char* name) {
    // Keeps the pointer, not a copy, so the text must live until the next stage is set.
    g_stage = name;
}

bool checks::pass() {
    ++passed_;
    return true;
}

out_line checks::failure(const char* what) {
    ++failed_;
    out_line line;
    line.text("FAIL ").text(arch_).text(" ").text(g_stage).text(": ").text(what);
    return line;
}

bool checks::that(bool ok, const char* what) {
    if (ok)
        return pass();
    failure(what).print();
    return false;
}

bool checks::equal(const char* what, int got, int want) {
    if (got == want)
        return pass();
    failure(what).text(": got ").sint(got).text(", expected ").sint(want).print();
    return false;
}

bool checks::equal(const char* what, const char* got, const char* want) {
    if (got && text_equal(got, want))
        return pass();
    failure(what)
        .text(": got \"")
        .text(got ? got : "(null)")
        .text("\", expected \"")
        .text(want)
        .text("\"")
        .print();
    return false;
}

bool checks::equal(const char* what, const GUID& got, const GUID& want) {
    if (guid_equal(got, want))
        return pass();
    out_line line = failure(what);
    put_guid(line.text(": got "), got);
    put_guid(line.text(", expected "), want);
    line.print();
    return false;
}

bool checks::same(const char* what, const void* got, const void* want) {
    if (got == want)
        return pass();
    failure(what).text(": a different object").print();
    return false;
}

bool checks::samples(const char* what, const audio_sample* got, usize stride, const double* want,
                     usize n) {
    // Stops at the first bad sample, so a whole run counts as one check, and an empty run passes.
    // With stride 2 it reads got[0], got[2], got[4], while `want` is read without gaps.
    for (usize i = 0; i < n; ++i) {
        const audio_sample g = got[i * stride];
        if (close_enough(g, want[i]))
            continue;
        failure(what)
            .text(": sample ")
            .uint(static_cast<u32>(i))
            .text(" is ")
            .real(g)
            .text(", expected ")
            .real(want[i])
            .print();
        return false;
    }
    return pass();
}

u32 checks::finish() {
    out_line()
        .text("msvc host ")
        .text(arch_)
        .text(": ")
        .sint(passed_)
        .text(" passed, ")
        .sint(failed_)
        .text(" failed")
        .print();
    return failed_ ? 1 : 0;
}
