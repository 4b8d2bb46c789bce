#include "high_memory.h"

#ifdef _WIN64

namespace {

constexpr u64 four_gb = 1ull << 32;
constexpr u64 granularity = 0x10000; // where a reservation may start
constexpr u32 mem_reserve = 0x2000;
constexpr u32 mem_free = 0x10000;
constexpr u32 page_noaccess = 0x01;
// DWLP_MSGRESULT is 0, then an LRESULT, then the DLGPROC.
constexpr int dwlp_user = sizeof(isize) + sizeof(void*);

bool high(const void* p) {
    return reinterpret_cast<u64>(p) >= four_gb;
}

// [start, stop), on 64 KB boundaries, as far as it can be reserved. A few
// pieces of what Wine calls free cannot be (they hold its own mappings):
// nothing else can be placed there either.
void reserve(u64 start, u64 stop) {
    if (VirtualAlloc(reinterpret_cast<void*>(start), stop - start, mem_reserve, page_noaccess) ||
        stop - start <= granularity)
        return;
    const u64 middle = start + ((stop - start) / 2 & ~(granularity - 1));
    reserve(start, middle);
    reserve(middle, stop);
}

// Every free region below 4 GB, reserved from its first 64 KB boundary on.
// Whether it could walk them all.
bool reserve_low_regions() {
    u64 at = granularity;
    while (at < four_gb) {
        memory_info region;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region))
            return false;
        const u64 end = reinterpret_cast<u64>(region.base) + region.size;
        const u64 start = (at + granularity - 1) & ~(granularity - 1);
        const u64 stop = end < four_gb ? end : four_gb;
        if (region.state == mem_free && start < stop)
            reserve(start, stop);
        at = end;
    }
    return true;
}

// The heap keeps room below 4 GB in what it already holds: blocks of
// decreasing sizes, kept for good while they come from there, take it, down
// to the smallest. Once the reservations are in, what the heap adds lies high,
// so each size ends on a high block, given back at once. Whether it got there.
bool fill_low_heap() {
    void* crt = LoadLibraryW(L"msvcrt.dll");
    using malloc_fn = void*(__cdecl*)(usize);
    using free_fn = void(__cdecl*)(void*);
    auto allocate = crt ? reinterpret_cast<malloc_fn>(GetProcAddress(crt, "malloc")) : nullptr;
    auto release = crt ? reinterpret_cast<free_fn>(GetProcAddress(crt, "free")) : nullptr;
    if (!allocate || !release)
        return false;
    // Each size class of the heap's own, the small ones closely.
    usize size = 1 << 20;
    while (size >= 8) {
        void* block = allocate(size);
        while (block && !high(block))
            block = allocate(size);
        if (!block)
            return false;
        release(block);
        size = size > 4096 ? size / 2 : size - 8;
    }
    return true;
}

} // namespace

bool take_low_4gb(checks& check) {
    check.stage("the low 4 GB taken");
    return check.that(reserve_low_regions(), "the free regions below 4 GB are reserved") &&
           check.that(fill_low_heap(), "the heap's room below 4 GB is taken");
}

void check_above_4gb(checks& check, const char* what, const void* p) {
    check.that(high(p), what);
}

void check_dialog_object_above_4gb(checks& check, HWND dialog) {
    check_above_4gb(check, "the object in the window's DWLP_USER lies above 4 GB",
                    reinterpret_cast<const void*>(GetWindowLongPtrW(dialog, dwlp_user)));
}

#else

bool take_low_4gb(checks&) {
    return true; // every address of this edition lies below
}

void check_above_4gb(checks&, const char*, const void*) {}

void check_dialog_object_above_4gb(checks&, HWND) {}

#endif
