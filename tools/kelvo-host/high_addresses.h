// An x64 process on Windows may find its heap and its threads' stacks above
// 4 GB; under Wine everything lies below, so a pointer cut to 32 bits (kept
// in a 32-bit window slot, cast through LONG) works there and crashes in the
// player. Taking the low 4 GB first puts what is made afterwards above it,
// where such a cut shows at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace high_addresses {

struct taken {
    std::size_t reserved_bytes = 0; // free address space reserved below 4 GB
    std::size_t heap_blocks = 0;    // C runtime heap blocks kept there
};

// Reserves every free region below 4 GB and uses up the C runtime heap's
// room there, for the rest of the process: allocations and thread stacks
// from then on lie above. Threads started before keep their stacks. Only
// for an x64 process; an x86 one has nothing above, and takes nothing.
taken take_low_4gb() noexcept;

inline bool above_4gb(const void* p) {
    // Two shifts: one of 32 would be undefined for a 32-bit pointer.
    return (reinterpret_cast<std::uintptr_t>(p) >> 16 >> 16) != 0;
}

} // namespace high_addresses
