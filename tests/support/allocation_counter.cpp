/*
 * Replaces global allocation with malloc and free, and tallies requests in an atomic while start()
 * has counting on.
 */
#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  // malloc(0) may return null, which would pass for exhausted memory here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace allocation_counter {

void start() {
  allocations = 0;
  counting = true;
}

long stop() {
  counting = false;
  return allocations;
}

}  // namespace allocation_counter
