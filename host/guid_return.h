// Why GUID-returning operations take an explicit out pointer:
// the player is built with Microsoft's compiler, which returns a struct from a
// member function through a hidden pointer passed *after* `this` (and hands the
// pointer back); GCC passes that hidden pointer *before* `this`. Declaring the
// pointer ourselves, right after `this`, and returning it, gives the Microsoft
// layout under every compiler. Callers use the inline by-value wrappers.
#pragma once

#include "platform.h"
