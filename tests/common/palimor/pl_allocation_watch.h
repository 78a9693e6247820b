// The largest block the process allocates while a watch is open, seen
// through the sanitizers' allocation hooks (their interface header is not
// installed with the compiler here). The sanitizers keep a hook once it is
// installed (installing a null pair removes nothing), so the hook is
// installed once for the rest of the run and is called on every thread of
// every later test: it notes only while a watch is open, and atomically.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVIK_ALLOCATION_HOOKS 1

#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));

namespace PalimorTest {

class AllocationWatch {
 public:
  AllocationWatch() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Note, &Ignore) != 0;
    m_bInstalled = installed;
    s_largest.store(0, std::memory_order_relaxed);
    s_open.store(true, std::memory_order_release);
  }
  ~AllocationWatch() { Stop(); }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // Ends the watch; the largest block noted stays readable.
  void Stop() { s_open.store(false, std::memory_order_release); }
  bool IsInstalled() const { return m_bInstalled; }
  size_t Largest() const { return s_largest.load(std::memory_order_relaxed); }

 private:
  static void Note(const volatile void*, size_t size) {
    if (!s_open.load(std::memory_order_acquire)) {
      return;
    }
    size_t seen = s_largest.load(std::memory_order_relaxed);
    while (size > seen && !s_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  static void Ignore(const volatile void*) {}

  static inline std::atomic<bool> s_open{false};
  static inline std::atomic<size_t> s_largest{0};
  bool m_bInstalled = false;
};

}  // namespace PalimorTest

#endif
