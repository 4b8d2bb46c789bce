#include "preferred_base.h"

namespace {

constexpr u32 load_as_datafile = 0x2; // the file mapped as it is, nothing of it run
constexpr u32 mem_reserve = 0x2000;
constexpr u32 page_noaccess = 0x01;

u32 read_u32(const u8* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

} // namespace

usize take_preferred_base(const wchar_t* path) {
    void* file = LoadLibraryExW(path, nullptr, load_as_datafile);
    if (!file)
        return 0;
    // The handle of a data file has its low bits set; the file's bytes start
    // at the rest.
    const u8* bytes = reinterpret_cast<const u8*>(reinterpret_cast<usize>(file) & ~usize{3});
    const u8* optional = bytes + read_u32(bytes + 0x3C) + 24;
    const bool wide = optional[0] == 0x0B && optional[1] == 0x02;
    const usize base = wide ? read_u32(optional + 24) | usize{read_u32(optional + 28)} << 16 << 16
                            : read_u32(optional + 28);
    const usize size = read_u32(optional + 56);
    FreeLibrary(file);
    void* taken = VirtualAlloc(reinterpret_cast<void*>(base), size, mem_reserve, page_noaccess);
    return taken == reinterpret_cast<void*>(base) ? base : 0;
}
