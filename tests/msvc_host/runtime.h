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
__declspec(dllimport) void* __stdcall CreateThread(void* attributes, usize stack,
                                                   u32(__stdcall* start)(void*), void* parameter,
                                                   u32 flags, u32* id);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(u32 code);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitThread(u32 code);
__declspec(dllimport) const wchar_t* __stdcall GetCommandLineW();
__declspec(dllimport) u32 __stdcall GetCurrentProcessId();
__declspec(dllimport) u32 __stdcall GetCurrentThreadId();
__declspec(dllimport) int __stdcall GetExitCodeThread(void* thread, u32* code);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* __stdcall GetStdHandle(u32 which);
__declspec(dllimport) void* __stdcall LoadLibraryW(const wchar_t* path);
__declspec(dllimport) u32 __stdcall RemoveVectoredExceptionHandler(void* handler);
__declspec(dllimport) void* __stdcall SetUnhandledExceptionFilter(void* filter);
__declspec(dllimport) u32 __stdcall WaitForSingleObject(void* handle, u32 milliseconds);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, u32 bytes, u32* written,
                                              void* overlapped);
}

// USER32, through the import library built from user32_*.def: only what it
// takes to watch the settings dialog come and go.
extern "C" {
__declspec(dllimport) void* __stdcall CreateDesktopW(const wchar_t* name, const wchar_t* device,
                                                     void* mode, u32 flags, u32 access,
                                                     void* attributes);
__declspec(dllimport) int __stdcall IsWindow(HWND window);
__declspec(dllimport) int __stdcall IsWindowVisible(HWND window);
__declspec(dllimport) int __stdcall PostMessageW(HWND window, u32 message, usize wp, isize lp);
__declspec(dllimport) void* __stdcall SetWindowsHookExW(int kind,
                                                        isize(__stdcall* hook)(int, usize, isize),
                                                        void* module, u32 thread);
__declspec(dllimport) int __stdcall SetThreadDesktop(void* desktop);
__declspec(dllimport) int __stdcall UnhookWindowsHookEx(void* hook);
}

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
