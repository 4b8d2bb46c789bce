#include "failing_allocations.h"

#include <atomic>
#include <cstring>

namespace {

using malloc_fn = void*(__cdecl*)(size_t);
using realloc_fn = void*(__cdecl*)(void*, size_t);
using calloc_fn = void*(__cdecl*)(size_t, size_t);

malloc_fn real_malloc = nullptr;
realloc_fn real_realloc = nullptr;
calloc_fn real_calloc = nullptr;
std::atomic<bool> failing{false};
std::atomic<unsigned> refused{0};

bool refuse() {
    if (!failing)
        return false;
    ++refused;
    return true;
}

void* __cdecl stand_in_malloc(size_t n) {
    return refuse() ? nullptr : real_malloc(n);
}
void* __cdecl stand_in_realloc(void* p, size_t n) {
    return refuse() ? nullptr : real_realloc(p, n);
}
void* __cdecl stand_in_calloc(size_t k, size_t n) {
    return refuse() ? nullptr : real_calloc(k, n);
}

template <class T> T* at(HMODULE module, ULONG_PTR rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// Swaps one import slot for `stand_in`, keeping what it held in `real`.
template <class Fn> bool redirect(IMAGE_THUNK_DATA* slot, Fn& real, Fn stand_in) {
    DWORD old;
    if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old))
        return false;
    // Saved before the slot changes: from the next line on, a call on another thread may already
    // need the saved address.
    real = reinterpret_cast<Fn>(slot->u1.Function);
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(stand_in);
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
    return true;
}

} // namespace

bool failing_allocations_install(HMODULE module) {
    if (real_malloc)
        return true;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = at<const IMAGE_NT_HEADERS>(module, static_cast<ULONG_PTR>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool any = false;
    for (auto* desc = at<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); desc->Name; ++desc) {
        // Two parallel arrays: this one still holds the import names, while the loader has filled
        // the other with addresses.
        auto* names = at<IMAGE_THUNK_DATA>(module, desc->OriginalFirstThunk);
        auto* slots = at<IMAGE_THUNK_DATA>(module, desc->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries a number in place of the offset to a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* name = reinterpret_cast<const char*>(
                at<const IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData)->Name);
            if (std::strcmp(name, "malloc") == 0)
                any |= redirect(slots, real_malloc, &stand_in_malloc);
            else if (std::strcmp(name, "realloc") == 0)
                any |= redirect(slots, real_realloc, &stand_in_realloc);
            else if (std::strcmp(name, "calloc") == 0)
                any |= redirect(slots, real_calloc, &stand_in_calloc);
        }
    }
    return any && real_malloc && real_realloc;
}

void failing_allocations_set(bool on) {
    failing = on;
}

unsigned failing_allocations_refused() {
    return refused;
}
