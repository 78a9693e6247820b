// Counts what goes through the engine's memory hooks while it lives: the
// bytes asked for in all and the largest single request.
#pragma once

#include <atomic>
#include <cstddef>

#include "common/system/vkl_object.h"

class AllocationMeter {
 public:
  AllocationMeter() {
    s_total = 0;
    s_largest = 0;
    m_malloc = vkl_stub_malloc;
    m_realloc = vkl_stub_relloc;
    s_malloc = m_malloc;
    s_realloc = m_realloc;
    vkl_stub_malloc = [](size_t size) {
      Count(size);
      return s_malloc(size);
    };
    vkl_stub_relloc = [](void* block, size_t size) {
      Count(size);
      return s_realloc(block, size);
    };
  }
  ~AllocationMeter() {
    vkl_stub_malloc = m_malloc;
    vkl_stub_relloc = m_realloc;
  }
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  size_t Total() const { return s_total; }
  size_t Largest() const { return s_largest; }

 private:
  static void Count(size_t size) {
    s_total += size;
    size_t nLargest = s_largest;
    while (size > nLargest && !s_largest.compare_exchange_weak(nLargest, size)) {
    }
  }

  static inline std::atomic<size_t> s_total{0};
  static inline std::atomic<size_t> s_largest{0};
  static inline void* (*s_malloc)(size_t) = nullptr;
  static inline void* (*s_realloc)(void*, size_t) = nullptr;
  void* (*m_malloc)(size_t);
  void* (*m_realloc)(void*, size_t);
};
