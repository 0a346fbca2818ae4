/*
 * Replaces the global operator new and delete with malloc and free, counting each request before
 * it can fail.
 */
#include "CountingNew.h"

#include <cstdlib>
#include <new>

namespace kestrove_alloc {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> largest{0};
std::atomic<long> failAfter{-1};

} // namespace kestrove_alloc

// GCC takes the free() below for one of a pointer from new; it is ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  kestrove_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
  // From 2, two calls pass and the third throws, leaving -1, so later calls succeed again.
  if (kestrove_alloc::failAfter.load(std::memory_order_relaxed) >= 0 &&
      kestrove_alloc::failAfter.fetch_sub(1, std::memory_order_relaxed) == 0) {
    throw std::bad_alloc();
  }
  std::size_t seen = kestrove_alloc::largest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so a larger size from another thread ends the loop.
  while (size > seen && !kestrove_alloc::largest.compare_exchange_weak(seen, size)) {
  }
  // malloc(0) may return null, which would look like exhaustion here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
// Forwards, so an array is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
