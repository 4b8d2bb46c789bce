#include "leftovers.h"

#include "pe_image.h"

namespace {

constexpr u32 th32cs_snapthread = 0x4;
constexpr u32 page_readwrite = 0x04;
constexpr int most_watched = 64; // hooks or timers live at once

// What a thread snapshot lists of one thread.
struct thread_entry {
    u32 size;
    u32 usage;
    u32 thread;
    u32 process;
    int base_priority;
    int delta_priority;
    u32 flags;
};

// The module's own import records, as the loader read them.
struct import_descriptor {
    u32 names; // the lookup table: what each slot was bound to
    u32 time_stamp;
    u32 forwarder_chain;
    u32 dll_name;
    u32 slots; // the address table the module calls through
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name_any_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// A set of live handles the module made, kept in a fixed table.
struct live_set {
    usize items[most_watched];
    int count;
    void add(usize v) {
        if (count < most_watched)
            items[count] = v;
        ++count;
    }
    void remove(usize v) {
        for (int i = 0; i < count && i < most_watched; ++i)
            if (items[i] == v) {
                items[i] = items[(count < most_watched ? count : most_watched) - 1];
                --count;
                return;
            }
    }
};

using free_fn = void(__cdecl*)(void*);
using realloc_fn = void*(__cdecl*)(void*, usize);
using hook_proc = isize(__stdcall*)(int, usize, isize);
using set_hook_fn = void*(__stdcall*)(int, hook_proc, void*, u32);
using unhook_fn = int(__stdcall*)(void*);
using set_timer_fn = usize(__stdcall*)(HWND, usize, u32, timer_proc);
using kill_timer_fn = int(__stdcall*)(HWND, usize);

// The stand-ins' state. A global of plain data, zero at start: this host
// has no runtime to run a constructor.
struct watched {
    void* heap; // msvcrt's, which the module's malloc and free use
    free_fn real_free;
    realloc_fn real_realloc;
    set_hook_fn real_set_hook_w;
    set_hook_fn real_set_hook_a;
    unhook_fn real_unhook;
    set_timer_fn real_set_timer;
    kill_timer_fn real_kill_timer;
    int bad_frees;
    int routed;
    live_set hooks;
    live_set timers;
};
watched g_watched;

// The audio and dialog paths may free on different threads.
void count(int& counter) {
    __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED);
}

// A block that is not live (freed already, or never the heap's) is counted
// and kept from the heap: Windows' heap would end the process on it.
bool live_block(void* p) {
    count(g_watched.routed);
    if (!p || HeapValidate(g_watched.heap, 0, p))
        return true;
    count(g_watched.bad_frees);
    return false;
}

void __cdecl watched_free(void* p) {
    if (live_block(p))
        g_watched.real_free(p);
}

void* __cdecl watched_realloc(void* p, usize size) {
    return live_block(p) ? g_watched.real_realloc(p, size) : nullptr;
}

void* kept_hook(void* hook) {
    count(g_watched.routed);
    if (hook)
        g_watched.hooks.add(reinterpret_cast<usize>(hook));
    return hook;
}

void* __stdcall watched_set_hook_w(int kind, hook_proc proc, void* module, u32 thread) {
    return kept_hook(g_watched.real_set_hook_w(kind, proc, module, thread));
}

void* __stdcall watched_set_hook_a(int kind, hook_proc proc, void* module, u32 thread) {
    return kept_hook(g_watched.real_set_hook_a(kind, proc, module, thread));
}

int __stdcall watched_unhook(void* hook) {
    count(g_watched.routed);
    const int done = g_watched.real_unhook(hook);
    if (done)
        g_watched.hooks.remove(reinterpret_cast<usize>(hook));
    return done;
}

// A timer on a window ends with the window; one on no window lives as long
// as its thread, which in the player is its main thread.
usize __stdcall watched_set_timer(HWND window, usize id, u32 milliseconds, timer_proc proc) {
    count(g_watched.routed);
    const usize made = g_watched.real_set_timer(window, id, milliseconds, proc);
    if (made && !window) {
        g_watched.timers.remove(made); // set again: the same timer
        g_watched.timers.add(made);
    }
    return made;
}

int __stdcall watched_kill_timer(HWND window, usize id) {
    count(g_watched.routed);
    const int done = g_watched.real_kill_timer(window, id);
    if (done && !window)
        g_watched.timers.remove(id);
    return done;
}

struct stand_in {
    const char* dll;
    const char* name;
    void* replacement;
    void** real; // where the bound address is kept
};

// Points the module's slot for `s`, if it imports it, at the stand-in.
bool route(usize* slot, stand_in& s) {
    u32 old = 0;
    if (!VirtualProtect(slot, sizeof *slot, page_readwrite, &old))
        return false;
    *s.real = reinterpret_cast<void*>(*slot);
    *slot = reinterpret_cast<usize>(s.replacement);
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

} // namespace

thread_census take_thread_census() {
    thread_census census = {};
    void* snapshot = CreateToolhelp32Snapshot(th32cs_snapthread, 0);
    if (snapshot == reinterpret_cast<void*>(static_cast<isize>(-1)))
        return census;
    const u32 process = GetCurrentProcessId();
    thread_entry entry = {};
    entry.size = sizeof entry;
    census.complete = true;
    for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.process != process)
            continue;
        if (census.count == thread_census::capacity) {
            census.complete = false;
            break;
        }
        census.ids[census.count++] = entry.thread;
    }
    CloseHandle(snapshot);
    return census;
}

int threads_since(const thread_census& before, const thread_census& now) {
    const u32 self = GetCurrentThreadId();
    int since = 0;
    for (int i = 0; i < now.count; ++i) {
        bool known = now.ids[i] == self;
        for (int j = 0; j < before.count && !known; ++j)
            known = before.ids[j] == now.ids[i];
        since += known ? 0 : 1;
    }
    return since;
}

bool watch_imports(void* module) {
    void* crt = GetModuleHandleW(L"msvcrt.dll");
    using heap_handle_fn = isize(__cdecl*)();
    auto heap_handle =
        crt ? reinterpret_cast<heap_handle_fn>(GetProcAddress(crt, "_get_heap_handle")) : nullptr;
    if (!heap_handle)
        return false;
    g_watched.heap = reinterpret_cast<void*>(heap_handle());

    stand_in stand_ins[] = {
        {"msvcrt.dll", "free", reinterpret_cast<void*>(&watched_free),
         reinterpret_cast<void**>(&g_watched.real_free)},
        {"msvcrt.dll", "realloc", reinterpret_cast<void*>(&watched_realloc),
         reinterpret_cast<void**>(&g_watched.real_realloc)},
        {"user32.dll", "SetWindowsHookExW", reinterpret_cast<void*>(&watched_set_hook_w),
         reinterpret_cast<void**>(&g_watched.real_set_hook_w)},
        {"user32.dll", "SetWindowsHookExA", reinterpret_cast<void*>(&watched_set_hook_a),
         reinterpret_cast<void**>(&g_watched.real_set_hook_a)},
        {"user32.dll", "UnhookWindowsHookEx", reinterpret_cast<void*>(&watched_unhook),
         reinterpret_cast<void**>(&g_watched.real_unhook)},
        {"user32.dll", "SetTimer", reinterpret_cast<void*>(&watched_set_timer),
         reinterpret_cast<void**>(&g_watched.real_set_timer)},
        {"user32.dll", "KillTimer", reinterpret_cast<void*>(&watched_kill_timer),
         reinterpret_cast<void**>(&g_watched.real_kill_timer)},
    };

    // The headers as the loader mapped them: the import directory is the
    // second of the optional header's data directories.
    const u8* base = static_cast<const u8*>(module);
    const pe_optional_header optional = optional_header(module);
    const u32 imports = read_u32(optional.at + (optional.wide ? 112 : 96) + 8);
    if (!imports)
        return false;
    bool freed_routed = false;
    for (auto* d = reinterpret_cast<const import_descriptor*>(base + imports); d->slots; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->dll_name);
        if (!d->names)
            return false; // nothing left to tell the slots apart by
        const usize* names = reinterpret_cast<const usize*>(base + d->names);
        usize* slots = reinterpret_cast<usize*>(const_cast<u8*>(base) + d->slots);
        constexpr usize by_ordinal = usize{1} << (sizeof(usize) * 8 - 1);
        for (usize i = 0; names[i]; ++i) {
            if (names[i] & by_ordinal)
                continue;
            const char* name = reinterpret_cast<const char*>(base + names[i] + 2); // after the hint
            for (stand_in& s : stand_ins)
                if (same_name_any_case(dll, s.dll) && text_equal(name, s.name)) {
                    if (!route(&slots[i], s))
                        return false;
                    freed_routed =
                        freed_routed || s.real == reinterpret_cast<void**>(&g_watched.real_free);
                }
        }
    }
    return freed_routed; // every module with a C++ runtime frees
}

import_counts imported_calls() {
    return {g_watched.bad_frees, g_watched.hooks.count, g_watched.timers.count, g_watched.routed};
}
