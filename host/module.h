// The module's identity and its exported entry point.
#pragma once

#include "client.h"

constexpr const char* component_name = "kelvo";
constexpr const char* component_version = "1.0";
constexpr const char* component_about = "Boost the low frequencies for a bass boot effect.\n";
// The API level reported to the player: the oldest level each edition still
// loads (72 on x86, 80 on x64, where no older level ever existed), so the
// component loads in the widest range of players. Nothing else here depends
// on it.
#ifdef _WIN64
constexpr t_uint32 client_version = 80;
#else
constexpr t_uint32 client_version = 72;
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
