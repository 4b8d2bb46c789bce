#include "preferred_base.h"

#include "pe_image.h"

namespace {

constexpr u32 load_as_datafile = 0x2; // the file mapped as it is, nothing of it run
constexpr u32 mem_reserve = 0x2000;
constexpr u32 page_noaccess = 0x01;

} // namespace

usize take_preferred_base(const wchar_t* path) {
    void* file = LoadLibraryExW(path, nullptr, load_as_datafile);
    if (!file)
        return 0;
    // The handle of a data file has its low bits set; the file's bytes start
    // at the rest.
    const pe_optional_header optional =
        optional_header(reinterpret_cast<const void*>(reinterpret_cast<usize>(file) & ~usize{3}));
    const u8* at = optional.at;
    const usize base = optional.wide ? read_u32(at + 24) | usize{read_u32(at + 28)} << 16 << 16
                                     : read_u32(at + 28);
    const usize size = read_u32(at + 56);
    FreeLibrary(file);
    void* taken = VirtualAlloc(reinterpret_cast<void*>(base), size, mem_reserve, page_noaccess);
    return taken == reinterpret_cast<void*>(base) ? base : 0;
}
