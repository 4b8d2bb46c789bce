#include "high_addresses.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace high_addresses {

namespace {

constexpr std::uint64_t four_gb = std::uint64_t(1) << 32;

constexpr std::uint64_t granularity = 0x10000; // where a reservation may start

// [start, stop) as far as it can be reserved. A few pieces of what Wine calls
// free cannot be (they hold its own mappings): nothing else can be placed
// there either.
std::size_t reserve(std::uint64_t start, std::uint64_t stop) noexcept {
    if (VirtualAlloc(reinterpret_cast<void*>(start), stop - start, MEM_RESERVE, PAGE_NOACCESS))
        return stop - start;
    if (stop - start <= granularity)
        return 0;
    const std::uint64_t middle = start + ((stop - start) / 2 & ~(granularity - 1));
    return reserve(start, middle) + reserve(middle, stop);
}

std::size_t reserve_free_regions() noexcept {
    std::size_t reserved = 0;
    for (std::uint64_t at = granularity; at < four_gb;) {
        MEMORY_BASIC_INFORMATION region;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region))
            break;
        const std::uint64_t end =
            reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        const std::uint64_t start = (at + granularity - 1) & ~(granularity - 1);
        const std::uint64_t stop = std::min(end, four_gb);
        if (region.State == MEM_FREE && start < stop)
            reserved += reserve(start, stop);
        at = end;
    }
    return reserved;
}

// The heap's free room below 4 GB, taken block by block for each of its size
// classes, the small ones closely, from the largest down, until each size
// comes from above. The blocks are chained through their own first bytes,
// and never freed.
std::size_t fill_heap() noexcept {
    void* kept = nullptr;
    std::size_t blocks = 0;
    for (std::size_t size = std::size_t(1) << 20; size >= sizeof(void*);
         size = size > 4096 ? size / 2 : size - 8) {
        for (;;) {
            void* block = std::malloc(size);
            if (!block)
                break;
            if (above_4gb(block)) {
                std::free(block);
                break;
            }
            *static_cast<void**>(block) = kept;
            kept = block;
            ++blocks;
        }
    }
    return blocks;
}

} // namespace

taken take_low_4gb() noexcept {
    if (sizeof(void*) < 8)
        return {};
    // Reserved first, so that the heap can only grow above.
    taken t;
    t.reserved_bytes = reserve_free_regions();
    t.heap_blocks = fill_heap();
    return t;
}

} // namespace high_addresses
