// What this freestanding program has instead of a C and C++ runtime: fixed
// width types, the KERNEL32 and USER32 functions it imports, and one line of
// text output.
#pragma once

using u8 = unsigned char;
using u16 = unsigned short;
using u32 = unsigned int;
using u64 = unsigned long long;
using usize = decltype(sizeof(0));
using isize = decltype(static_cast<char*>(nullptr) - static_cast<char*>(nullptr));

using HWND = struct HWND__*;

// KERNEL32, through the import library built from kernel32_*.def.
extern "C" {
__declspec(dllimport) void* __stdcall AddVectoredExceptionHandler(u32 first,
                                                                  long(__stdcall* handler)(void*));
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) void* __stdcall CreateToolhelp32Snapshot(u32 flags, u32 process);
__declspec(dllimport) void* __stdcall CreateThread(void* attributes, usize stack,
                                                   u32(__stdcall* start)(void*), void* parameter,
                                                   u32 flags, u32* id);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(u32 code);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitThread(u32 code);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) const wchar_t* __stdcall GetCommandLineW();
__declspec(dllimport) u32 __stdcall GetCurrentProcessId();
__declspec(dllimport) u32 __stdcall GetCurrentThreadId();
__declspec(dllimport) int __stdcall GetExitCodeThread(void* thread, u32* code);
__declspec(dllimport) void* __stdcall GetModuleHandleW(const wchar_t* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* __stdcall GetStdHandle(u32 which);
__declspec(dllimport) int __stdcall HeapValidate(void* heap, u32 flags, const void* block);
__declspec(dllimport) void* __stdcall LoadLibraryExW(const wchar_t* path, void* file, u32 flags);
__declspec(dllimport) void* __stdcall LoadLibraryW(const wchar_t* path);
__declspec(dllimport) void __stdcall RaiseException(u32 code, u32 flags, u32 count,
                                                    const usize* arguments);
__declspec(dllimport) int __stdcall RegCloseKey(void* key);
__declspec(dllimport) int __stdcall RegCreateKeyExW(void* key, const wchar_t* sub_key, u32 reserved,
                                                    wchar_t* key_class, u32 options, u32 access,
                                                    void* attributes, void** result,
                                                    u32* disposition);
__declspec(dllimport) int __stdcall RegSetValueExW(void* key, const wchar_t* name, u32 reserved,
                                                   u32 type, const void* data, u32 bytes);
__declspec(dllimport) u32 __stdcall RemoveVectoredExceptionHandler(void* handler);
__declspec(dllimport) void* __stdcall SetUnhandledExceptionFilter(void* filter);
__declspec(dllimport) void __stdcall Sleep(u32 milliseconds);
__declspec(dllimport) int __stdcall Thread32First(void* snapshot, void* entry);
__declspec(dllimport) int __stdcall Thread32Next(void* snapshot, void* entry);
__declspec(dllimport) void* __stdcall VirtualAlloc(void* at, usize size, u32 type, u32 protect);
__declspec(dllimport) int __stdcall VirtualProtect(void* at, usize size, u32 protect, u32* old);
__declspec(dllimport) u32 __stdcall WaitForSingleObject(void* handle, u32 milliseconds);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, u32 bytes, u32* written,
                                              void* overlapped);
}

// A message as the queue hands it out.
struct MSG {
    HWND window;
    u32 message;
    usize wp;
    isize lp;
    u32 time;
    int x, y;
};

using timer_proc = void(__stdcall*)(HWND, u32, usize, u32);

// USER32, through the import library built from user32_*.def: only what it
// takes to watch the settings dialog come and go, and to run a window of its
// own beside it as the player does.
extern "C" {
__declspec(dllimport) void* __stdcall CreateDesktopW(const wchar_t* name, const wchar_t* device,
                                                     void* mode, u32 flags, u32 access,
                                                     void* attributes);
__declspec(dllimport) HWND
    __stdcall CreateWindowExW(u32 ex_style, const wchar_t* class_name, const wchar_t* name,
                              u32 style, int x, int y, int width, int height, HWND parent,
                              void* menu, void* instance, void* parameter);
__declspec(dllimport) int __stdcall DestroyWindow(HWND window);
__declspec(dllimport) isize __stdcall DispatchMessageW(const MSG* message);
__declspec(dllimport) HWND __stdcall GetDlgItem(HWND dialog, int id);
__declspec(dllimport) HWND __stdcall GetWindow(HWND window, u32 relation);
__declspec(dllimport) int __stdcall IsDialogMessageW(HWND dialog, MSG* message);
__declspec(dllimport) int __stdcall IsWindow(HWND window);
__declspec(dllimport) int __stdcall IsWindowEnabled(HWND window);
__declspec(dllimport) int __stdcall IsWindowVisible(HWND window);
__declspec(dllimport) int __stdcall KillTimer(HWND window, usize id);
__declspec(dllimport) int __stdcall PeekMessageW(MSG* message, HWND window, u32 first, u32 last,
                                                 u32 remove);
__declspec(dllimport) int __stdcall PostMessageW(HWND window, u32 message, usize wp, isize lp);
__declspec(dllimport) isize __stdcall SendMessageW(HWND window, u32 message, usize wp, isize lp);
__declspec(dllimport) usize
    __stdcall SetTimer(HWND window, usize id, u32 milliseconds, timer_proc proc);
__declspec(dllimport) void* __stdcall SetWindowsHookExW(int kind,
                                                        isize(__stdcall* hook)(int, usize, isize),
                                                        void* module, u32 thread);
__declspec(dllimport) int __stdcall SetThreadDesktop(void* desktop);
__declspec(dllimport) int __stdcall ShowOwnedPopups(HWND owner, int show);
__declspec(dllimport) int __stdcall ShowWindow(HWND window, int how);
__declspec(dllimport) int __stdcall TranslateMessage(const MSG* message);
__declspec(dllimport) int __stdcall UnhookWindowsHookEx(void* hook);
}

#ifdef _WIN64
// What VirtualQuery tells of a region of the address space.
struct memory_info {
    void* base;
    void* allocation_base;
    u32 allocation_protect;
    u32 partition;
    usize size;
    u32 state;
    u32 protect;
    u32 type;
};

// Only the x64 edition can place anything above 4 GB.
extern "C" {
__declspec(dllimport) isize __stdcall GetWindowLongPtrW(HWND window, int index);
__declspec(dllimport) usize __stdcall VirtualQuery(const void* at, memory_info* info, usize size);
}
#endif

// Runs `body` on a thread of its own, its stack committed up front (this
// program has no stack probes to walk past a guard page), and waits for it
// to end. Whether it could start one; `code` is then the thread's exit code.
bool on_own_thread(u32(__stdcall* body)(void*), void* parameter, u32& code);

usize text_length(const char* text);
bool text_equal(const char* a, const char* b);

// One line of output, built piece by piece and written to standard output.
// Text that does not fit is cut: a diagnostic line never overruns.
class out_line {
  public:
    out_line& text(const char* s);
    out_line& text(const char* s, usize n);
    out_line& uint(u32 v);
    out_line& sint(int v);
    out_line& hex(u32 v, int digits);
    out_line& real(double v); // twelve significant digits, enough to show a mismatch
    void print();             // appends the newline and writes

  private:
    out_line& put(char c);

    char buffer_[480];
    usize length_ = 0;
};
