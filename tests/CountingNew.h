#pragma once

#include <atomic>
#include <cstddef>

// What the global operator new of CountingNew.cpp has seen, in a program
// linked with it. A library's allocations are seen where they reach this
// program's operator new (not from a Windows DLL, which has its own).
namespace kestrove_alloc {

// Allocations since the program started.
extern std::atomic<std::size_t> allocations;

// The largest allocation, in bytes, since it was last set to 0.
extern std::atomic<std::size_t> largest;

// Allocations that succeed before the next one raises std::bad_alloc, for
// tests of what a failed allocation leaves; negative, the default: none fails.
extern std::atomic<long> failAfter;

} // namespace kestrove_alloc
