// On x64 the player's heap and its threads' stacks may lie above 4 GB, where
// a pointer cut to 32 bits no longer finds its object. Under Wine everything
// lies below unless that room is taken first.
#pragma once

#include "checks.h"

// On x64: takes every free address below 4 GB, and then the room that the
// component's heap (msvcrt's, which its operator new calls) still has there,
// so that what is allocated from here on, and the stacks of threads started
// from here on, lie above. Nothing on x86. Whether it could.
bool take_low_4gb(checks& check);

// On x64: `p` lies above 4 GB. Nothing on x86.
void check_above_4gb(checks& check, const char* what, const void* p);

// On x64: the object a dialog window keeps in its DWLP_USER slot lies above
// 4 GB. Nothing on x86.
void check_dialog_object_above_4gb(checks& check, HWND dialog);
