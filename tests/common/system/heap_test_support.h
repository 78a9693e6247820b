// Helpers of the engine heap's tests: page functions that count what goes to
// and from the system and can refuse, patterns, the full check, heaps made
// for a case, and a thread that runs steps on request.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/system/s_heap_memory.h"
#include "linux/platform/pf_memory.h"

namespace HeapTestSupport {

using SSystem::SHeapMemory;
using Stats = SHeapMemory::Statistics;

inline constexpr size_t kUnit = SHeapMemory::kUnit;

// Page functions that count what goes to and from the system and can refuse.
inline std::atomic<int> g_pageAllocations{0};
inline std::atomic<int> g_pageReleases{0};
inline std::atomic<int> g_refusalsLeft{0};

inline void* CountingAllocatePages(size_t size, size_t alignment) {
  if (g_refusalsLeft.load() != 0) {
    g_refusalsLeft.fetch_sub(1);
    return nullptr;
  }
  ++g_pageAllocations;
  return ZPlatform::AllocatePages(size, alignment);
}

inline void CountingFreePages(void* base, size_t size) {
  ++g_pageReleases;
  ZPlatform::FreePages(base, size);
}

inline std::atomic<int> g_pageResizes{0};

inline void* CountingResizePages(void* base, size_t oldSize, size_t newSize, bool mayMove) {
  ++g_pageResizes;
  return ZPlatform::ResizePages(base, oldSize, newSize, mayMove);
}

inline void ResetPageCounters() {
  g_pageAllocations = 0;
  g_pageReleases = 0;
  g_refusalsLeft = 0;
  g_pageResizes = 0;
}

inline void TraceToStderr(const char* text, void*) { std::fputs(text, stderr); }

inline Stats StatsOf(SHeapMemory& heap) {
  Stats stats;
  EXPECT_EQ(heap.Validate(&stats), 0);
  return stats;
}

inline void FillPattern(void* block, size_t size, uint8_t seed) {
  auto* bytes = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 131);
  }
}

inline bool HasPattern(const void* block, size_t size, uint8_t seed) {
  auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<uint8_t>(seed + i * 131)) {
      return false;
    }
  }
  return true;
}

inline size_t Boundary(const SHeapMemory& heap) {
  return heap.GetNormalPageSize() - SHeapMemory::kLargeMargin;
}

// The layout cases watch the pages' own rules, so the caches in front of
// them are off unless a case asks for them.
inline std::unique_ptr<SHeapMemory> MakeCountedHeap(bool caching = false) {
  ResetPageCounters();
  auto heap = std::make_unique<SHeapMemory>();
  heap->SetPageFunctions(CountingAllocatePages, CountingFreePages, CountingResizePages);
  heap->SetMisuseFatal(false);
  heap->SetCaching(caching);
  return heap;
}

// Runs steps on a thread of its own and ends the thread on Finish, so that a
// test can look at the heap while that thread is alive between its steps.
class StepThread {
 public:
  StepThread() : m_thread([this] { Loop(); }) {}
  ~StepThread() { Finish(); }
  StepThread(const StepThread&) = delete;
  StepThread& operator=(const StepThread&) = delete;

  void Run(std::function<void()> step) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_step = std::move(step);
    m_changed.notify_all();
    if (!m_changed.wait_for(guard, std::chrono::seconds(30), [this] { return !m_step; })) {
      std::fprintf(stderr, "step thread is stuck\n");
      std::abort();
    }
  }

  void Finish() {
    if (!m_thread.joinable()) {
      return;
    }
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_done = true;
      m_changed.notify_all();
    }
    m_thread.join();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_changed.wait(guard, [this] { return m_done || m_step; });
      if (!m_step) {
        return;
      }
      std::function<void()> step = m_step;
      guard.unlock();
      step();
      guard.lock();
      m_step = nullptr;
      m_changed.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::function<void()> m_step;
  bool m_done = false;
  std::thread m_thread;
};

}  // namespace HeapTestSupport
