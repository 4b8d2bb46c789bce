// In the player another module may already lie where the component's DLL
// would like to be loaded. The loader then places it elsewhere and applies
// its relocations; a DLL that carries none cannot be loaded at all. Under
// Wine the preferred base is free unless this host takes it first.
#pragma once

#include "checks.h"

// Reserves the address range the DLL at `path` asks for, for as long as the
// process lives. The preferred base, or 0 when it could not be taken.
usize take_preferred_base(const wchar_t* path);
