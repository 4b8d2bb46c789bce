// What the component could leave behind in the player's process once the
// player has freed it: threads of its own, hooks and thread timers that still
// call into it, and blocks its static objects free twice on the way out.
// Under Wine none of these shows by itself (a leftover thread may sleep past
// any wait, the heap ignores a second free, hooks and timers end with their
// thread), while on Windows each is a crash at the player's exit. So this
// host counts them instead of waiting for the fault.
#pragma once

#include "checks.h"

// The ids of this process's threads at one moment.
struct thread_census {
    static constexpr int capacity = 256;
    u32 ids[capacity];
    int count;
    bool complete; // the list could be read, and held every thread
};
thread_census take_thread_census();

// Threads in `now` that were not in `before`, this one aside: each ran
// something of the component's, which is gone.
int threads_since(const thread_census& before, const thread_census& now);

// Routes the heap, hook and thread-timer calls that `module` imports through
// this host's stand-ins, which pass each call on and keep count. Right after
// the load, before anything of the module runs but its load.
bool watch_imports(void* module);

// What the stand-ins saw: frees (and reallocations) of a block that was not
// live on the heap, which are not passed on; hooks never removed; timers set
// on no window and never killed.
struct import_counts {
    int bad_frees;
    int hooks_left;
    int timers_left;
    int routed; // calls routed through the stand-ins: none means they saw nothing
};
import_counts imported_calls();
