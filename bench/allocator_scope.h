// Points the memory hooks at the standard allocator (benchmark argument 0)
// or at the engine heap (argument 1, as the program runs) for one benchmark.
// Everything the benchmark allocates it also frees, so no block crosses
// allocators.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "common/system/s_heap_memory.h"

class BenchAllocatorScope {
 public:
  explicit BenchAllocatorScope(const benchmark::State& state) : BenchAllocatorScope(state.range(0) != 0) {}
  // For benchmarks that name the allocator in their subject.
  explicit BenchAllocatorScope(bool engineHeap)
      : m_pfnMalloc(vkl_stub_malloc), m_pfnRelloc(vkl_stub_relloc), m_pfnFree(vkl_stub_free) {
    if (engineHeap) {
      vkl_stub_malloc = vkl_heap_malloc;
      vkl_stub_relloc = vkl_heap_relloc;
      vkl_stub_free = vkl_heap_free;
      if (!SSystem::SHeapMemory::GetEngineHeap()) {
        SSystem::g_bEngineHeapHooks = true;
        SSystem::InitializeHeap();
      }
    } else {
      vkl_stub_malloc = std::malloc;
      vkl_stub_relloc = std::realloc;
      vkl_stub_free = std::free;
    }
  }
  ~BenchAllocatorScope() {
    vkl_stub_malloc = m_pfnMalloc;
    vkl_stub_relloc = m_pfnRelloc;
    vkl_stub_free = m_pfnFree;
  }
  BenchAllocatorScope(const BenchAllocatorScope&) = delete;
  BenchAllocatorScope& operator=(const BenchAllocatorScope&) = delete;

 private:
  void* (*m_pfnMalloc)(size_t);
  void* (*m_pfnRelloc)(void*, size_t);
  void (*m_pfnFree)(void*);
};
