// Counting and reporting of checks: one line per failed check, then a
// summary; the exit code says whether all passed. The current stage is kept
// so that a crash (a call gone to the wrong slot) still says where it was.
#pragma once

#include "contract.h"

class checks {
  public:
    explicit checks(const char* arch) : arch_(arch) {}

    void stage(const char* name);

    bool that(bool ok, const char* what);
    bool equal(const char* what, int got, int want);
    bool equal(const char* what, const char* got, const char* want);
    bool equal(const char* what, const GUID& got, const GUID& want);
    bool same(const char* what, const void* got, const void* want);
    // `n` samples, read every `stride` samples from `got`, against the
    // expected values within the sample type's tolerance (a few float ulps
    // on x86; on x64, where the chain is double throughout, 1e-12).
    bool samples(const char* what, const audio_sample* got, usize stride, const double* want,
                 usize n);

    // Prints the summary; the process's exit code.
    u32 finish();

  private:
    bool pass();
    out_line failure(const char* what); // counts the failure; the caller adds detail and prints

    const char* arch_;
    int passed_ = 0;
    int failed_ = 0;
};

// Installs the handler that turns a crash into a report naming the stage.
void report_crashes();

// A fault inside a window's callback may never reach that handler (Wine on
// x64 cannot walk from the component's frames back through the callback, and
// ends the process without a word): while this lives, a fault is reported
// when it happens.
class fault_watch {
  public:
    fault_watch();
    ~fault_watch();
    fault_watch(const fault_watch&) = delete;
    fault_watch& operator=(const fault_watch&) = delete;

  private:
    void* handler_;
};

// While this lives, a session that hangs (a call or a dispatch that never
// comes back, a loop of the component's own) is reported with the stage after
// `seconds`, and the process ends: a bound that only a hang reaches. The
// report comes through a timer of this thread, which any message loop on it
// dispatches.
class hang_watch {
  public:
    explicit hang_watch(u32 seconds);
    ~hang_watch();
    hang_watch(const hang_watch&) = delete;
    hang_watch& operator=(const hang_watch&) = delete;

  private:
    usize timer_;
};
