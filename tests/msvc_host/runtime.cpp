// The pieces of a C runtime that the compiler may call on its own (it lowers
// struct copies and zeroing to memcpy and memset, and marks every program
// that uses floating point with _fltused), and the program's text output.
#include "runtime.h"

extern "C" {

int _fltused = 0;

void* memset(void* to, int value, usize n) {
    u8* p = static_cast<u8*>(to);
    for (usize i = 0; i < n; ++i)
        p[i] = static_cast<u8>(value);
    return to;
}

void* memcpy(void* to, const void* from, usize n) {
    u8* p = static_cast<u8*>(to);
    const u8* q = static_cast<const u8*>(from);
    for (usize i = 0; i < n; ++i)
        p[i] = q[i];
    return to;
}

void* memmove(void* to, const void* from, usize n) {
    u8* p = static_cast<u8*>(to);
    const u8* q = static_cast<const u8*>(from);
    if (p < q) {
        for (usize i = 0; i < n; ++i)
            p[i] = q[i];
    } else {
        for (usize i = n; i > 0; --i)
            p[i - 1] = q[i - 1];
    }
    return to;
}

int memcmp(const void* a, const void* b, usize n) {
    const u8* p = static_cast<const u8*>(a);
    const u8* q = static_cast<const u8*>(b);
    for (usize i = 0; i < n; ++i)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}

// An abstract class's own vtable points its pure slots here. Nothing in this
// host calls through such a vtable; if it ever does, say so and stop.
int _purecall() {
    out_line().text("pure virtual call").print();
    ExitProcess(3);
}
}

namespace {

// What the link commits for the main thread. Without the reservation flag
// this size is committed up front. (Wine commits a thread's whole stack
// either way.)
constexpr usize thread_stack = 0x100000;
constexpr u32 infinite = 0xFFFFFFFF;

} // namespace

bool on_own_thread(u32(__stdcall* body)(void*), void* parameter, u32& code) {
    void* thread = CreateThread(nullptr, thread_stack, body, parameter, 0, nullptr);
    if (!thread)
        return false;
    WaitForSingleObject(thread, infinite);
    code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return true;
}

usize text_length(const char* text) {
    usize n = 0;
    while (text[n])
        ++n;
    return n;
}

bool text_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (!*a)
            return true;
    }
}

out_line& out_line::put(char c) {
    if (length_ < sizeof buffer_ - 1)
        buffer_[length_++] = c;
    return *this;
}

out_line& out_line::text(const char* s) {
    return text(s, text_length(s));
}

out_line& out_line::text(const char* s, usize n) {
    for (usize i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '\n') {
            text("\\n");
        } else {
            put(c);
        }
    }
    return *this;
}

out_line& out_line::uint(u32 v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        put(digits[--n]);
    return *this;
}

out_line& out_line::sint(int v) {
    if (v < 0) {
        put('-');
        return uint(0u - static_cast<u32>(v));
    }
    return uint(static_cast<u32>(v));
}

out_line& out_line::hex(u32 v, int digits) {
    for (int i = digits - 1; i >= 0; --i)
        put("0123456789ABCDEF"[(v >> (4 * i)) & 15]);
    return *this;
}

out_line& out_line::real(double v) {
    if (v != v)
        return text("nan");
    if (v < 0) {
        put('-');
        v = -v;
    }
    if (v > 1e300)
        return text("inf");
    if (v == 0)
        return text("0");
    int exponent = 0;
    while (v >= 10) {
        v /= 10;
        ++exponent;
    }
    while (v < 1) {
        v *= 10;
        --exponent;
    }
    for (int i = 0; i < 12; ++i) {
        int d = static_cast<int>(v);
        if (d > 9)
            d = 9;
        put(static_cast<char>('0' + d));
        if (i == 0)
            put('.');
        v = (v - d) * 10;
    }
    if (exponent) {
        put('e');
        sint(exponent);
    }
    return *this;
}

void out_line::print() {
    put('\n');
    if (buffer_[length_ - 1] != '\n')
        buffer_[length_ - 1] = '\n';
    u32 written = 0;
    constexpr u32 std_output_handle = static_cast<u32>(-11);
    WriteFile(GetStdHandle(std_output_handle), buffer_, static_cast<u32>(length_), &written,
              nullptr);
    length_ = 0;
}
