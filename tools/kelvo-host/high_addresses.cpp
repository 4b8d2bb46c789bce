#include "high_addresses.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace high_addresses {

namespace {

constexpr std::uint64_t four_gb = std::uint64_t(1) << 32;

std::size_t reserve_free_regions() noexcept {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::uintptr_t granularity = system.dwAllocationGranularity;
    std::size_t reserved = 0;
    for (std::uintptr_t at = granularity; at < four_gb;) {
        MEMORY_BASIC_INFORMATION region;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region))
            break;
        const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
        const std::uintptr_t end = std::min<std::uint64_t>(base + region.RegionSize, four_gb);
        // A reservation starts on the allocation granularity; what lies
        // before that boundary can be reserved by no one else either.
        const std::uintptr_t start = (base + granularity - 1) / granularity * granularity;
        if (region.State == MEM_FREE && start < end &&
            VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS))
            reserved += end - start;
        at = end;
    }
    return reserved;
}

// The heap's free room below 4 GB, taken block by block from the largest
// size down, until each size comes from above. The blocks are chained
// through their own first bytes, and never freed.
std::size_t fill_heap() noexcept {
    void* kept = nullptr;
    std::size_t blocks = 0;
    for (std::size_t size : {std::size_t(1) << 20, std::size_t(1) << 16, std::size_t(4096),
                             std::size_t(256), std::size_t(64), std::size_t(16), sizeof(void*)}) {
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
