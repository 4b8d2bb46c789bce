// Makes the component's own allocations fail on demand: its imports of the C
// runtime's malloc, realloc and calloc are pointed at stand-ins that return
// null while failing is on. The rest of the process, Wine and the dialog
// manager included, allocates as before, so a test can run out of memory
// inside the component alone.
#pragma once

#include <windows.h>

// Redirects `module`'s allocation imports; false when it has none of them.
bool failing_allocations_install(HMODULE module);
void failing_allocations_set(bool failing);
// The allocations refused so far.
unsigned failing_allocations_refused();
