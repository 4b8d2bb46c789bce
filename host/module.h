// The module's identity and its exported entry point.
#pragma once

#include "client.h"

constexpr const char* component_name = "kelvo";
constexpr const char* component_version = "1.0";
constexpr const char* component_about = "Boost the low frequencies for a bass boot effect.\n";
// The API level reported to the player. Its 64-bit edition accepts 80 and later
// only (no older level ever had a 64-bit edition); the 32-bit one still takes 71.
#ifdef _WIN64
constexpr t_uint32 client_version = 80;
#else
constexpr t_uint32 client_version = 71;
#endif

#ifdef _WIN32
#define KELVO_EXPORT __declspec(dllexport)
#else
#define KELVO_EXPORT
#endif

// The one export the player looks for. It keeps the core interface and the
// instance handle and returns the client object, the same one on every call.
extern "C" KELVO_EXPORT foobar2000_client* foobar2000_get_interface(foobar2000_api* api,
                                                                    HINSTANCE instance);
