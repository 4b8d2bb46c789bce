// A test run that cannot go on ends at once, with a line saying where it was:
// a fault anywhere in the process (the component runs inside the dialog
// manager's callbacks, where Wine would otherwise start its debugger and wait
// for someone at the screen), or a dialog that nothing can end.
#pragma once

// Call once, after the test framework has been initialised.
void report_crashes();

// Ends the run now, with a failure exit code, saying why and in which test.
[[noreturn]] void end_run(const char* why);
