#pragma once

// KESTROVE_API marks the public classes. Everything else in the shared library
// is hidden. KESTROVE_STATIC is defined for static builds and their users.
#if defined(KESTROVE_STATIC)
#define KESTROVE_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(KESTROVE_BUILDING)
#define KESTROVE_API __declspec(dllexport)
#else
#define KESTROVE_API __declspec(dllimport)
#endif
#else
#define KESTROVE_API __attribute__((visibility("default")))
#endif
