// The few fields of a PE file's headers this host reads: the same bytes in
// the file and in the image the loader mapped.
#pragma once

#include "runtime.h"

inline u32 read_u32(const u8* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

struct pe_optional_header {
    const u8* at;
    bool wide; // PE32+, the x64 layout
};

inline pe_optional_header optional_header(const void* image) {
    const u8* base = static_cast<const u8*>(image);
    const u8* at = base + read_u32(base + 0x3C) + 24; // past the signature and the COFF header
    return {at, at[0] == 0x0B && at[1] == 0x02};
}
