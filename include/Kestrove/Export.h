#pragma once

// KESTROVE_API marks the two public classes; everything else in the shared
// library stays hidden. A static build and its users define KESTROVE_STATIC
// (the CMake target and kestrove.pc pass it on), which leaves the mark empty.
#if defined(KESTROVE_STATIC)
#define KESTROVE_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(KESTROVE_BUILDING)
#define KESTROVE_API __declspec(dllexport)
#else
#define KESTROVE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define KESTROVE_API __attribute__((visibility("default")))
#else
#define KESTROVE_API
#endif
