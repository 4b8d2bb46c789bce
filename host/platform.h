// The few platform types the host contract speaks in. On Windows they are the
// system's own; natively (the unit-test build) they are stand-ins of the same
// layout, so the component's logic compiles and runs without a Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
#endif

using t_size = std::size_t;
using t_uint32 = std::uint32_t;
using t_uint64 = std::uint64_t;

// The player's 32-bit edition carries samples as floats, its 64-bit edition as
// doubles; the component follows the edition it is built for.
#ifdef _WIN64
using audio_sample = double;
#else
using audio_sample = float;
#endif

// All sixteen bytes count: a GUID that differs in its last byte is another interface.
inline bool guid_equal(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
