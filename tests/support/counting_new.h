#pragma once
// Counts heap allocations by replacing the program's global operator new and delete. Include it
// from exactly one source file of a test or benchmark executable. Every form of new goes to one
// malloc and every form of delete to free, so a block is always freed the way it was made (a
// partial replacement mixes allocators and sanitizers rightly object).
#include <atomic>
#include <cstdlib>
#include <new>

namespace bongaro::testing {

// Allocations are counted while this is true (from the start of the program by default).
inline std::atomic<bool> counting_allocations{true};
inline std::atomic<long> allocation_count{0};

}  // namespace bongaro::testing

void* operator new(std::size_t size) {
  if (bongaro::testing::counting_allocations.load(std::memory_order_relaxed))
    bongaro::testing::allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
