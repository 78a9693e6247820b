// The engine heap: block layout edge cases, the thread caches and the
// large-page cache, misuse, refused pages, lock order, many threads, and the
// hooks across Initialize and Finalize.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "linux/platform/pf_memory.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"
#include "support/engine_heap_child.h"
#include "support/scoped_env.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SHeapMemory;
using Stats = SHeapMemory::Statistics;

constexpr size_t kUnit = SHeapMemory::kUnit;

// Page functions that count what goes to and from the system and can refuse.
std::atomic<int> g_pageAllocations{0};
std::atomic<int> g_pageReleases{0};
std::atomic<int> g_refusalsLeft{0};

void* CountingAllocatePages(size_t size, size_t alignment) {
  if (g_refusalsLeft.load() != 0) {
    g_refusalsLeft.fetch_sub(1);
    return nullptr;
  }
  ++g_pageAllocations;
  return ZPlatform::AllocatePages(size, alignment);
}

void CountingFreePages(void* base, size_t size) {
  ++g_pageReleases;
  ZPlatform::FreePages(base, size);
}

std::atomic<int> g_pageResizes{0};

void* CountingResizePages(void* base, size_t oldSize, size_t newSize, bool mayMove) {
  ++g_pageResizes;
  return ZPlatform::ResizePages(base, oldSize, newSize, mayMove);
}

void ResetPageCounters() {
  g_pageAllocations = 0;
  g_pageReleases = 0;
  g_refusalsLeft = 0;
  g_pageResizes = 0;
}

void TraceToStderr(const char* text, void*) { std::fputs(text, stderr); }

Stats StatsOf(SHeapMemory& heap) {
  Stats stats;
  EXPECT_EQ(heap.Validate(&stats), 0);
  return stats;
}

void FillPattern(void* block, size_t size, uint8_t seed) {
  auto* bytes = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 131);
  }
}

bool HasPattern(const void* block, size_t size, uint8_t seed) {
  auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<uint8_t>(seed + i * 131)) {
      return false;
    }
  }
  return true;
}

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPageCounters();
    m_heap.SetPageFunctions(CountingAllocatePages, CountingFreePages);
    m_heap.SetMisuseFatal(false);
  }

  SHeapMemory m_heap;
};

// Three neighbours carved from the tail of a fresh page: low < mid < high in
// memory. Freeing mid leaves a free block right after low.
struct Neighbours {
  uint8_t* low;
  uint8_t* high;
};

Neighbours MakeFreeGapAfterLow(SHeapMemory& heap, size_t lowSize, size_t gapSize) {
  auto* high = static_cast<uint8_t*>(heap.Allocate(64));
  auto* mid = static_cast<uint8_t*>(heap.Allocate(gapSize));
  auto* low = static_cast<uint8_t*>(heap.Allocate(lowSize));
  EXPECT_EQ(mid, low + lowSize + SHeapMemory::kBlockHeaderSize);
  EXPECT_EQ(high, mid + gapSize + SHeapMemory::kBlockHeaderSize);
  heap.Free(mid);
  return {low, high};
}

// Growing low (64 bytes) into a free neighbour of 256 bytes: 336 bytes can be
// had in place; the leftover becomes a free block from kMinSplitRemainder on.
void GrowIntoFreeNeighbour(SHeapMemory& heap, size_t growTo) {
  const size_t combined = 64 + 256 + SHeapMemory::kBlockHeaderSize;
  Neighbours n = MakeFreeGapAfterLow(heap, 64, 256);
  FillPattern(n.low, 64, 7);
  const size_t freeBefore = StatsOf(heap).nFreeBlocks;
  ASSERT_EQ(heap.Reallocate(n.low, growTo), n.low);
  EXPECT_TRUE(HasPattern(n.low, 64, 7));
  const size_t needed = (growTo + kUnit - 1) / kUnit * kUnit;
  const bool split = combined - needed >= SHeapMemory::kMinSplitRemainder;
  EXPECT_EQ(heap.GetBlockSize(n.low), split ? needed : combined);
  EXPECT_EQ(StatsOf(heap).nFreeBlocks, split ? freeBefore : freeBefore - 1);
  if (split) {
    // The rest is a free block of its own: it takes exactly what is left.
    const size_t rest = combined - needed - SHeapMemory::kBlockHeaderSize;
    EXPECT_EQ(heap.Allocate(rest), n.low + needed + SHeapMemory::kBlockHeaderSize);
  }
}

size_t Boundary(const SHeapMemory& heap) {
  return heap.GetNormalPageSize() - SHeapMemory::kLargeMargin;
}

// The layout cases watch the pages' own rules, so the caches in front of
// them are off unless a case asks for them.
std::unique_ptr<SHeapMemory> MakeCountedHeap(bool caching = false) {
  ResetPageCounters();
  auto heap = std::make_unique<SHeapMemory>();
  heap->SetPageFunctions(CountingAllocatePages, CountingFreePages, CountingResizePages);
  heap->SetMisuseFatal(false);
  heap->SetCaching(caching);
  return heap;
}

TEST(HeapEdgeCaseTest, Table) {
  struct Case {
    const char* name;
    void (*run)(SHeapMemory& heap, size_t arg);
    size_t arg;
  };
  const size_t combined = 64 + 256 + SHeapMemory::kBlockHeaderSize;
  const Case cases[] = {
      {"Allocate(0) gives one aligned unit",
       [](SHeapMemory& heap, size_t) {
         void* block = heap.Allocate(0);
         ASSERT_NE(block, nullptr);
         EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kUnit, 0u);
         EXPECT_EQ(heap.GetBlockSize(block), kUnit);
       },
       0},
      {"shrinking or equal realloc returns the same block unchanged",
       [](SHeapMemory& heap, size_t) {
         void* block = heap.Allocate(100);
         const size_t size = heap.GetBlockSize(block);
         FillPattern(block, size, 3);
         EXPECT_EQ(heap.Reallocate(block, 10), block);
         EXPECT_EQ(heap.Reallocate(block, size), block);
         EXPECT_EQ(heap.GetBlockSize(block), size);
         EXPECT_TRUE(HasPattern(block, size, 3));
       },
       0},
      {"growth in place, leftover split off", GrowIntoFreeNeighbour, 64 + kUnit},
      {"growth in place, leftover exactly the split minimum", GrowIntoFreeNeighbour,
       combined - SHeapMemory::kMinSplitRemainder},
      {"growth in place, leftover too small: neighbour absorbed", GrowIntoFreeNeighbour,
       combined - SHeapMemory::kMinSplitRemainder + 1},
      {"growth in place to the whole neighbour", GrowIntoFreeNeighbour, combined},
      {"growth past a free neighbour moves the block and keeps its data",
       [](SHeapMemory& heap, size_t size) {
         Neighbours gap = MakeFreeGapAfterLow(heap, 64, 256);
         FillPattern(gap.low, 64, 9);
         auto* moved = static_cast<uint8_t*>(heap.Reallocate(gap.low, size));
         ASSERT_NE(moved, gap.low);
         EXPECT_TRUE(HasPattern(moved, 64, 9));
         EXPECT_EQ(heap.GetBlockSize(gap.low), 0u);
       },
       combined + 1},
      {"R - kLargeMargin is a normal block; one byte more gets a large page",
       [](SHeapMemory& heap, size_t) {
         void* normal = heap.Allocate(Boundary(heap));
         Stats stats = StatsOf(heap);
         EXPECT_EQ(stats.nNormalPages, 1u);
         EXPECT_EQ(stats.nLargePages, 0u);
         void* large = heap.Allocate(Boundary(heap) + 1);
         EXPECT_GE(heap.GetBlockSize(large), Boundary(heap) + 1);
         EXPECT_EQ(StatsOf(heap).nLargePages, 1u);
         EXPECT_EQ(g_pageReleases, 0);
         EXPECT_EQ(heap.Free(large), 0);
         EXPECT_EQ(g_pageReleases, 1);
         EXPECT_FALSE(heap.Contains(large));
         EXPECT_EQ(StatsOf(heap).nLargePages, 0u);
         heap.Free(normal);
       },
       0},
      {"one empty page is cached, a second goes back to the system",
       [](SHeapMemory& heap, size_t) {
         void* first = heap.Allocate(Boundary(heap));
         void* second = heap.Allocate(Boundary(heap));
         EXPECT_EQ(g_pageAllocations, 2);
         heap.Free(first);
         Stats stats = StatsOf(heap);
         EXPECT_EQ(stats.nNormalPages, 1u);
         EXPECT_EQ(stats.nCachedPages, 1u);
         EXPECT_EQ(g_pageReleases, 0);
         heap.Free(second);
         stats = StatsOf(heap);
         EXPECT_EQ(stats.nNormalPages, 0u);
         EXPECT_EQ(stats.nCachedPages, 1u);
         EXPECT_EQ(g_pageReleases, 1);
         EXPECT_NE(heap.Allocate(100), nullptr);
         EXPECT_EQ(g_pageAllocations, 2);
         EXPECT_EQ(StatsOf(heap).nCachedPages, 0u);
       },
       0},
      {"growth past the boundary by small steps takes few large pages",
       [](SHeapMemory& heap, size_t step) {
         auto* block = static_cast<uint8_t*>(heap.Allocate(100));
         FillPattern(block, 100, 5);
         for (size_t size = 200; size < 8 * Boundary(heap); size += step) {
           block = static_cast<uint8_t*>(heap.Reallocate(block, size));
           ASSERT_NE(block, nullptr);
         }
         EXPECT_TRUE(HasPattern(block, 100, 5));
         EXPECT_LE(g_pageAllocations, 8);
         heap.Free(block);
         EXPECT_EQ(StatsOf(heap).nLargePages, 0u);
       },
       4096},
      {"null free does nothing, null realloc allocates",
       [](SHeapMemory& heap, size_t) {
         EXPECT_EQ(heap.Free(nullptr), 0);
         void* block = heap.Reallocate(nullptr, 40);
         ASSERT_NE(block, nullptr);
         EXPECT_GE(heap.GetBlockSize(block), 40u);
       },
       0},
      {"FreeBlock leaves a header that is not an allocated block alone",
       [](SHeapMemory& heap, size_t) {
         heap.Allocate(64);  // keeps the page in use
         auto* block = static_cast<uint8_t*>(heap.Allocate(64));
         SHeapMemory::Page* page = heap.FindPage(block);
         ASSERT_NE(page, nullptr);
         const ptrdiff_t offset = block - page->m_pArea;
         EXPECT_EQ(page->FreeBlock(offset + static_cast<ptrdiff_t>(kUnit)), 1);
         EXPECT_EQ(page->FreeBlock(offset), 0);
         EXPECT_EQ(page->FreeBlock(offset), 1);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap();
    c.run(*heap, c.arg);
    EXPECT_EQ(heap->Validate(), 0);
  }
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

TEST(HeapThreadCacheTest, ReleasedSmallBlockWaitsInTheThreadCacheForItsLength) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t units = 7;
  // A miss fills half a bin under one lock.
  void* block = heap->Allocate(100);
  const Stats before = StatsOf(*heap);
  EXPECT_EQ(before.nThreadCachedBlocks, SHeapMemory::GetThreadCacheLimit(units) / 2 - 1);
  EXPECT_EQ(before.nUsedBlocks, before.nThreadCachedBlocks + 1);
  EXPECT_EQ(g_pageAllocations, 1);

  ASSERT_EQ(heap->Free(block), 0);
  Stats after = StatsOf(*heap);
  EXPECT_EQ(after.nUsedBlocks, before.nUsedBlocks);  // still allocated in the pages' view
  EXPECT_EQ(after.nFreeBlocks, before.nFreeBlocks);
  EXPECT_EQ(after.nThreadCachedBlocks, before.nThreadCachedBlocks + 1);
  EXPECT_TRUE(heap->Contains(block));
  EXPECT_EQ(heap->GetBlockSize(block), 0u);  // no longer the caller's

  // Any request of the same length in units takes the block released last.
  EXPECT_EQ(heap->Allocate(units * kUnit - 15), block);
  EXPECT_EQ(heap->GetBlockSize(block), units * kUnit);
  EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, before.nThreadCachedBlocks);

  heap->Free(block);
  heap->FlushThreadCache();
  after = StatsOf(*heap);
  EXPECT_EQ(after.nUsedBlocks, 0u);
  EXPECT_EQ(after.nThreadCachedBlocks, 0u);
  EXPECT_EQ(after.nCachedPages, 1u);  // merged back into one empty page
}

TEST(HeapThreadCacheTest, OverflowReturnsTheOlderHalfToThePages) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t size = 4 * kUnit;
  const size_t limit = SHeapMemory::GetThreadCacheLimit(4);
  ASSERT_GE(limit, 8u);
  std::vector<void*> blocks;
  for (size_t i = 0; i <= limit; ++i) {
    blocks.push_back(heap->Allocate(size));
  }
  heap->FlushThreadCache();
  const Stats start = StatsOf(*heap);
  ASSERT_EQ(start.nUsedBlocks, limit + 1);
  for (size_t i = 0; i < limit; ++i) {
    heap->Free(blocks[i]);
  }
  Stats full = StatsOf(*heap);
  EXPECT_EQ(full.nThreadCachedBlocks, limit);
  EXPECT_EQ(full.nUsedBlocks, limit + 1);
  heap->Free(blocks[limit]);
  Stats trimmed = StatsOf(*heap);
  EXPECT_EQ(trimmed.nThreadCachedBlocks, limit / 2 + 1);
  EXPECT_EQ(trimmed.nUsedBlocks, limit / 2 + 1);
  // Carved side by side, the returned blocks merged into one free block.
  EXPECT_LE(trimmed.nFreeBlocks, start.nFreeBlocks + 1);
  // The newest stayed.
  EXPECT_EQ(heap->Allocate(size), blocks[limit]);
  EXPECT_EQ(heap->Allocate(size), blocks[limit - 1]);
}

// A block that went back from a cache to the pages and is carved again at the
// same place, with the same header, is the caller's: the mark it carried in
// the cache must not make it pass for a cached block (its release and growth
// were refused as misuse, and the block was lost).
TEST(HeapThreadCacheTest, ABlockBackFromACacheIsTheCallersWhenHandedOutAgain) {
  for (const size_t size : {size_t{1}, 3 * kUnit, SHeapMemory::kCacheMaxSize}) {
    SCOPED_TRACE(size);
    for (const bool cachingAfter : {true, false}) {
      std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
      std::vector<void*> blocks;
      for (int i = 0; i < 40; ++i) {
        blocks.push_back(heap->Allocate(size));
      }
      for (void* block : blocks) {
        heap->Free(block);
      }
      heap->FlushThreadCache();
      heap->SetCaching(cachingAfter);
      ZorvikTest::TraceCapture trace;
      for (void*& block : blocks) {
        block = heap->Allocate(size);
        ASSERT_GE(heap->GetBlockSize(block), size);
      }
      for (void*& block : blocks) {
        block = heap->Reallocate(block, size + 2 * kUnit);
        ASSERT_NE(block, nullptr);
      }
      for (void* block : blocks) {
        EXPECT_EQ(heap->Free(block), 0);
      }
      heap->FlushThreadCache();
      EXPECT_FALSE(trace.Contains("not an allocated block")) << trace.All();
      EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
    }
  }
}

// Whatever a caller writes into its block never makes the block pass for a
// cached one. The mark of a cached block was once derived from a constant
// (below) that a fuzzer learned from the heap's comparisons and wrote into a
// script's data block: its release was refused as a double free.
TEST(HeapThreadCacheTest, DataWrittenByTheCallerIsNeverTakenForACacheMark) {
  constexpr uint64_t kFormerConstantSeed = 0x6A09E667F3BCC909;
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  ZorvikTest::TraceCapture trace;
  for (const size_t size : {size_t{16}, 3 * kUnit, SHeapMemory::kCacheMaxSize}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<uint64_t*>(heap->Allocate(size));
    ASSERT_NE(block, nullptr);
    const uint64_t headerWord0 = block[-2];
    block[1] = kFormerConstantSeed ^ reinterpret_cast<uintptr_t>(block) ^ headerWord0;
    EXPECT_GE(heap->GetBlockSize(block), size);
    EXPECT_EQ(heap->Free(block), 0);
    // Freed for real: a second release is the misuse, not the first.
    EXPECT_FALSE(trace.Contains("not an allocated block")) << trace.All();
  }
  heap->FlushThreadCache();
  EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
}

TEST(HeapThreadCacheTest, AThreadsCacheGoesBackWhenTheThreadEnds) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  StepThread worker;
  worker.Run([&] {
    std::vector<void*> blocks;
    for (size_t i = 0; i < 40; ++i) {
      blocks.push_back(heap->Allocate(kUnit * (1 + i % 8)));
    }
    for (void* block : blocks) {
      heap->Free(block);
    }
  });
  const Stats alive = StatsOf(*heap);
  EXPECT_GE(alive.nUsedBlocks, 40u);  // waiting in the worker's cache
  EXPECT_EQ(alive.nThreadCachedBlocks, 0u);
  worker.Finish();
  const Stats ended = StatsOf(*heap);
  EXPECT_EQ(ended.nUsedBlocks, 0u);
  EXPECT_EQ(ended.nNormalPages, 0u);
  EXPECT_EQ(ended.nCachedPages, 1u);
}

// The cache of a destroyed heap must neither hand out its blocks nor flush
// into its pages, not even when a new heap lives at the same address.
TEST(HeapThreadCacheTest, ACacheOfADestroyedHeapIsDropped) {
  alignas(SHeapMemory) unsigned char storage[sizeof(SHeapMemory)];
  auto* first = new (storage) SHeapMemory;
  StepThread worker;
  StepThread other;
  worker.Run([&] {
    for (int i = 0; i < 16; ++i) {
      first->Free(first->Allocate(48));
    }
  });
  first->~SHeapMemory();
  auto* second = new (storage) SHeapMemory;
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  std::vector<uint8_t*> blocks;
  worker.Run([&] {
    for (int i = 0; i < 16; ++i) {
      auto* block = static_cast<uint8_t*>(second->Allocate(48));
      FillPattern(block, 48, static_cast<uint8_t>(i));
      blocks.push_back(block);
    }
  });
  std::vector<uint8_t*> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_TRUE(second->Contains(sorted[i]));
    EXPECT_GE(second->GetBlockSize(sorted[i]), 48u);
    if (i > 0) {
      EXPECT_GE(sorted[i], sorted[i - 1] + 48);
    }
  }
  worker.Run([&] {
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_TRUE(HasPattern(blocks[i], 48, static_cast<uint8_t>(i)));
      second->Free(blocks[i]);
    }
  });
  worker.Finish();  // flushes into the second heap only
  EXPECT_EQ(StatsOf(*second).nUsedBlocks, 0u);
  // A thread whose heap goes away while it lives ends without touching it.
  other.Run([&] { second->Free(second->Allocate(64)); });
  second->~SHeapMemory();
  other.Finish();
}

TEST(HeapThreadCacheTest, RetireTakesBackTheBlocksOfLiveThreadsCaches) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  StepThread worker;
  void* kept = nullptr;
  worker.Run([&] {
    kept = heap->Allocate(48);
    for (int i = 0; i < 20; ++i) {
      heap->Free(heap->Allocate(32));
    }
  });
  EXPECT_EQ(heap->Retire(), 1u);
  EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 1u);
  // From now on releases go straight to the pages, on every thread.
  worker.Run([&] {
    heap->Free(heap->Allocate(32));
    heap->Free(kept);
  });
  const Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nUsedBlocks, 0u);
  EXPECT_EQ(stats.nNormalPages + stats.nCachedPages, 0u);
}

TEST(HeapThreadCacheTest, ABlockCachedByAnotherThreadIsNotReleasedAgain) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  auto* block = static_cast<uint8_t*>(heap->Allocate(80));
  StepThread worker;
  worker.Run([&] { heap->Free(block); });
  {
    ZorvikTest::TraceCapture trace;
    EXPECT_EQ(heap->Free(block), 0);
    EXPECT_EQ(heap->Reallocate(block, 200), nullptr);
    EXPECT_TRUE(trace.Contains("Free(")) << trace.All();
    EXPECT_TRUE(trace.Contains("Reallocate(")) << trace.All();
  }
  // The worker hands it out once, and only to itself.
  std::vector<uint8_t*> taken;
  worker.Run([&] {
    taken.push_back(static_cast<uint8_t*>(heap->Allocate(80)));
    taken.push_back(static_cast<uint8_t*>(heap->Allocate(80)));
  });
  EXPECT_EQ(taken[0], block);
  EXPECT_NE(taken[1], block);
  for (int i = 0; i < 40; ++i) {
    EXPECT_NE(heap->Allocate(80), block);
  }
  worker.Finish();
  EXPECT_EQ(heap->Validate(), 0);
}

// A release into a region that a thread cache noted trusts the note only
// while no page has left the heap since, on any thread: a stale pointer into
// a region gone back to the system is looked up, found to be no block of the
// heap and left alone, instead of read through the note.
TEST(HeapThreadCacheTest, ANoteOfARegionLapsesWhenAPageLeavesTheHeap) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  StepThread worker;
  void* kept = nullptr;
  worker.Run([&] {
    kept = heap->Allocate(100);
    EXPECT_EQ(heap->Free(kept), 0);
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, SHeapMemory::GetThreadCacheLimit(7) / 2);
    heap->FlushThreadCache();
  });
  heap->ReleaseCachedPages();
  EXPECT_EQ(g_pageReleases, 1);  // the whole region
  worker.Run([&] {
    EXPECT_EQ(heap->Free(kept), 1);
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, 0u);
  });

  void* block = heap->Allocate(100);
  void* other = heap->Allocate(100);
  EXPECT_EQ(heap->Free(other), 0);
  worker.Run([&] {
    // Its cache takes blocks of the new region, noted or not.
    void* own = heap->Allocate(100);
    EXPECT_EQ(heap->Free(own), 0);
    EXPECT_EQ(heap->Free(block), 0);
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, SHeapMemory::GetThreadCacheLimit(7) / 2 + 1);
    heap->FlushThreadCache();
  });
  heap->FlushThreadCache();
  heap->ReleaseCachedPages();
  EXPECT_EQ(g_pageReleases, 2);
  EXPECT_EQ(heap->Free(other), 1);
  worker.Finish();
}

TEST(HeapThreadCacheTest, AThreadUsingMoreHeapsThanItHasCachesForGoesToThePages) {
  std::vector<std::unique_ptr<SHeapMemory>> heaps;
  for (size_t i = 0; i <= SHeapMemory::kCachesPerThread; ++i) {
    heaps.push_back(MakeCountedHeap(true));
  }
  StepThread worker;
  worker.Run([&] {
    for (auto& heap : heaps) {
      heap->Free(heap->Allocate(64));
    }
  });
  for (size_t i = 0; i < heaps.size(); ++i) {
    SCOPED_TRACE(i);
    const bool cached = i < SHeapMemory::kCachesPerThread;
    const size_t batch = SHeapMemory::GetThreadCacheLimit(4) / 2;
    EXPECT_EQ(StatsOf(*heaps[i]).nUsedBlocks, cached ? batch : 0u);
  }
  worker.Finish();
  for (auto& heap : heaps) {
    EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
  }
}

// Releases into a row of neighbours and checks the merges: x3 < x2 < x1 < guard
// in memory, with the page's free block right below x3.
TEST(HeapMergeTest, AReleaseJoinsTheFreeNeighboursOnBothSides) {
  struct Case {
    const char* name;
    bool freeAbove;  // x1 released before x2
    bool freeBelow;  // x3 released before x2
    int freeBlocksAdded;
  };
  const Case cases[] = {
      {"no free neighbour", false, false, 1},
      {"free neighbour above", true, false, 1},
      {"free neighbour below", false, true, 0},
      {"free neighbours on both sides", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap();
    heap->Allocate(64);  // the guard keeps the page in use
    auto* x1 = static_cast<uint8_t*>(heap->Allocate(64));
    auto* x2 = static_cast<uint8_t*>(heap->Allocate(64));
    auto* x3 = static_cast<uint8_t*>(heap->Allocate(64));
    ASSERT_EQ(x2 + 64 + SHeapMemory::kBlockHeaderSize, x1);
    ASSERT_EQ(x3 + 64 + SHeapMemory::kBlockHeaderSize, x2);
    const size_t freeBefore = StatsOf(*heap).nFreeBlocks;
    if (c.freeAbove) {
      heap->Free(x1);
    }
    if (c.freeBelow) {
      heap->Free(x3);  // joins the page's free block below it
    }
    heap->Free(x2);
    const Stats stats = StatsOf(*heap);
    EXPECT_EQ(static_cast<int>(stats.nFreeBlocks - freeBefore), c.freeBlocksAdded);
    EXPECT_EQ(heap->GetBlockSize(x2), 0u);
    // The merged space above x3 is one block: it holds x2 and x1 together.
    if (c.freeAbove && !c.freeBelow) {
      EXPECT_EQ(heap->Allocate(64 + SHeapMemory::kBlockHeaderSize + 64), x2);
    }
    EXPECT_EQ(heap->Validate(), 0);
  }
}

// Full pages are never searched; a page whose room grew is found again by the
// length it can hold, even when it is not the page searched first.
TEST(HeapPageListTest, RoomLeftInAnyPageIsFoundWithoutANewPage) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap();
  const size_t size = 1008;  // 63 units and a header: 64 units a block
  std::vector<uint8_t*> blocks;
  while (g_pageAllocations < 40) {
    blocks.push_back(static_cast<uint8_t*>(heap->Allocate(size)));
  }
  const int pages = g_pageAllocations;
  // Two neighbours in the first page leave a hole of 127 units.
  ASSERT_EQ(heap->FindPage(blocks[1]), heap->FindPage(blocks[0]));
  heap->Free(blocks[0]);
  heap->Free(blocks[1]);
  // A release in the newest page makes it the page searched first.
  heap->Free(blocks.back());
  blocks.pop_back();
  EXPECT_EQ(heap->Allocate(2 * size), blocks[1]);
  EXPECT_EQ(g_pageAllocations, pages);
  EXPECT_EQ(heap->Validate(), 0);
}

// A search that found no room in a list passes it over next time, until a
// release into one of its pages gives it room again, even when that page is
// not the one searched first.
TEST(HeapPageListTest, AListWithoutRoomIsPassedOverUntilARelease) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap();
  std::vector<void*> blocks;
  for (int i = 0; i < 7; ++i) {
    blocks.push_back(heap->Allocate(8192));
  }
  SHeapMemory::Page* page = heap->FindPage(blocks[0]);
  ASSERT_EQ(heap->FindPage(blocks[6]), page);
  for (int i = 6; i > 2; --i) {
    heap->Free(blocks[i]);
  }
  // Just more than the page's free block holds (its area less three blocks
  // and the free block's header), so that it shares the list it is asked in.
  const size_t freeUnits = page->m_nAreaLength / kUnit - 3 * (8192 / kUnit + 1) - 1;
  const size_t request = (freeUnits + 1) * kUnit;
  ASSERT_LT(request, Boundary(*heap));
  const int pages = g_pageAllocations;
  void* first = heap->Allocate(request);
  void* second = heap->Allocate(request);
  EXPECT_NE(heap->FindPage(first), page);
  EXPECT_NE(heap->FindPage(second), page);
  EXPECT_EQ(g_pageAllocations, pages + 2);
  EXPECT_EQ(heap->Validate(), 0);
  // The page gains room, then another page becomes the one searched first.
  void* small = heap->Allocate(16);
  ASSERT_NE(heap->FindPage(small), page);
  heap->Free(blocks[2]);
  heap->Free(small);
  void* third = heap->Allocate(request);
  EXPECT_EQ(heap->FindPage(third), page);
  EXPECT_EQ(g_pageAllocations, pages + 2);
  EXPECT_EQ(heap->Validate(), 0);
}

// Regions that fall empty are kept for the pages that come next, on the
// system's own pages (whose contents the system may take back meanwhile) as
// on the caller's, and all go back when the cached pages are released.
TEST(HeapRegionTest, EmptyRegionsAreKeptForTheNextPages) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "counted page functions" : "the system's page functions");
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    if (!counted) {
      heap->SetPageFunctions(nullptr, nullptr);
    }
    const size_t pages = 3 * SHeapMemory::kRegionPages;
    const size_t size = Boundary(*heap);
    for (int round = 0; round < 2; ++round) {
      std::vector<uint8_t*> blocks;
      for (size_t i = 0; i < pages; ++i) {
        blocks.push_back(static_cast<uint8_t*>(heap->Allocate(size)));
        FillPattern(blocks.back(), size, static_cast<uint8_t>(i));
      }
      EXPECT_EQ(g_pageAllocations, counted ? 3 : 0);
      for (size_t i = 0; i < pages; ++i) {
        EXPECT_TRUE(HasPattern(blocks[i], size, static_cast<uint8_t>(i)));
        heap->Free(blocks[i]);
      }
      const Stats stats = StatsOf(*heap);
      EXPECT_EQ(stats.nRegions, 3u);
      EXPECT_EQ(stats.nCachedPages, 1u);
      EXPECT_EQ(stats.nFreeRegionPages, pages - 1);
      EXPECT_EQ(g_pageReleases, 0);
    }
    heap->ReleaseCachedPages();
    EXPECT_EQ(StatsOf(*heap).nRegions, 0u);
    EXPECT_EQ(g_pageReleases, counted ? 3 : 0);
  }
}

// With the caches on, normal pages are carved from regions requested whole;
// a region goes back to the system only as a whole, one empty region is kept
// until the cached pages are released, and a refused region gives way to
// single pages.
TEST(HeapRegionTest, NormalPagesComeFromRegionsThatGoBackWhole) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t pages = SHeapMemory::kRegionPages + 2;
  std::vector<void*> blocks;
  for (size_t i = 0; i < pages; ++i) {
    blocks.push_back(heap->Allocate(Boundary(*heap)));  // one page each
  }
  EXPECT_EQ(g_pageAllocations, 2);
  Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nNormalPages, pages);
  EXPECT_EQ(stats.nRegions, 2u);
  EXPECT_EQ(stats.nFreeRegionPages, 2 * SHeapMemory::kRegionPages - pages);
  for (void* block : blocks) {
    heap->Free(block);
  }
  stats = StatsOf(*heap);
  EXPECT_EQ(stats.nNormalPages, 0u);
  EXPECT_EQ(stats.nCachedPages, 1u);
  EXPECT_EQ(stats.nRegions, 2u);  // one holds the cached page, one is kept empty
  EXPECT_EQ(g_pageReleases, 0);
  heap->ReleaseCachedPages();
  stats = StatsOf(*heap);
  EXPECT_EQ(stats.nCachedPages + stats.nRegions, 0u);
  EXPECT_EQ(g_pageReleases, 2);

  g_refusalsLeft = 1;
  void* block = heap->Allocate(100);
  ASSERT_NE(block, nullptr);
  stats = StatsOf(*heap);
  EXPECT_EQ(stats.nRegions, 0u);
  EXPECT_EQ(stats.nNormalPages, 1u);
  EXPECT_EQ(g_pageAllocations, 3);
  heap->Free(block);
  heap->FlushThreadCache();
  heap->ReleaseCachedPages();
  EXPECT_EQ(g_pageReleases, 3);
}

TEST(HeapLargePageCacheTest, BlocksOfWholeHugePagesStartOnAHugePage) {
  const size_t huge = ZPlatform::GetHugePageSize();
  if (huge == 0) {
    GTEST_SKIP() << "no huge pages here";
  }
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap();
  auto* block = static_cast<uint8_t*>(heap->Allocate(2 * huge));
  SHeapMemory::Page* page = heap->FindPage(block);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % huge, 0u);
  block[2 * huge - 1] = 1;
  heap->Free(block);
}

TEST(HeapLargePageCacheTest, ReleasedLargePagesAreKeptWithinBoundsAndReused) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t size = 3 * heap->GetNormalPageSize();
  void* block = heap->Allocate(size);
  heap->Free(block);
  EXPECT_EQ(g_pageReleases, 0);
  EXPECT_FALSE(heap->Contains(block));
  Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nLargePages, 0u);
  EXPECT_EQ(stats.nCachedLargePages, 1u);
  // The same size again comes without a request to the system.
  const int requested = g_pageAllocations;
  void* again = heap->Allocate(size);
  EXPECT_EQ(again, block);
  EXPECT_EQ(g_pageAllocations, requested);
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 0u);

  // One released page more than the cache holds pushes the oldest out.
  std::vector<void*> blocks = {again};
  while (blocks.size() < SHeapMemory::kLargeCachePages + 1) {
    blocks.push_back(heap->Allocate(size));
  }
  for (void* large : blocks) {
    heap->Free(large);
  }
  EXPECT_EQ(g_pageReleases, 1);
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, SHeapMemory::kLargeCachePages);
  // Pages beyond the byte bound are not kept; two that exceed it together
  // keep only the newer, the older pages going first.
  heap->Free(heap->Allocate(SHeapMemory::kLargeCacheBytes));
  EXPECT_EQ(g_pageReleases, 2);
  const size_t big = SHeapMemory::kLargeCacheBytes / 8 * 5;
  void* first = heap->Allocate(big);
  void* second = heap->Allocate(big + 4096);
  heap->Free(first);
  heap->Free(second);
  stats = StatsOf(*heap);
  EXPECT_EQ(stats.nCachedLargePages, 1u);
  EXPECT_LE(stats.nCachedLargeBytes, SHeapMemory::kLargeCacheBytes);
  const int dropped = static_cast<int>(SHeapMemory::kLargeCachePages) + 1;
  EXPECT_EQ(g_pageReleases, 2 + dropped);
  heap->ReleaseCachedPages();
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 0u);
  EXPECT_EQ(g_pageReleases, 2 + dropped + 1);
}

TEST(HeapLargePageCacheTest, AFarLargerCachedPageIsShrunkOrPassedOver) {
  for (const bool resizable : {true, false}) {
    SCOPED_TRACE(resizable ? "resizable" : "not resizable");
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    if (!resizable) {
      heap->SetPageFunctions(CountingAllocatePages, CountingFreePages);
    }
    heap->Free(heap->Allocate(size_t{4} << 20));
    const int requested = g_pageAllocations;
    const size_t size = 300 << 10;
    void* block = heap->Allocate(size);
    const size_t page = heap->GetSystemPageSize();
    EXPECT_GE(heap->GetBlockSize(block), size);
    if (resizable) {
      // Taken and shrunk in place: no new page, the tail went back.
      EXPECT_EQ(g_pageAllocations, requested);
      EXPECT_EQ(g_pageResizes, 1);
      EXPECT_LT(heap->GetBlockSize(block), size + page);
    } else {
      EXPECT_EQ(g_pageAllocations, requested + 1);
      EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 1u);
    }
    heap->Free(block);
  }
}

TEST(HeapLargePageCacheTest, RefusedPageRequestReleasesTheCachedPagesFirst) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  heap->Free(heap->Allocate(3 * heap->GetNormalPageSize()));
  ASSERT_EQ(StatsOf(*heap).nCachedLargePages, 1u);
  g_refusalsLeft = 1;
  void* block = heap->Allocate(5 * heap->GetNormalPageSize());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_pageReleases, 1);
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 0u);
  heap->Free(block);
}

// A large block grows by resizing its page (moving it when it must) instead of
// a new page and a copy; when the system refuses the resize, it is copied.
// A page whose recorded size reaches into its neighbour (as a wrong size
// after a resize would) lets blocks lie inside another page's blocks: the
// full check reports it, for a page in the index and for a cached one.
TEST(HeapValidateTest, PagesThatShareMemoryAreReported) {
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    const size_t size = 3 * heap->GetNormalPageSize();
    void* blocks[2] = {heap->Allocate(size), heap->Allocate(size)};
    SHeapMemory::Page* pages[2] = {heap->FindPage(blocks[0]), heap->FindPage(blocks[1])};
    const int lower = pages[0] < pages[1] ? 0 : 1;
    SHeapMemory::Page* page = pages[lower];
    const auto gap = static_cast<size_t>(reinterpret_cast<uint8_t*>(pages[1 - lower]) -
                                         reinterpret_cast<uint8_t*>(page));
    if (cached) {
      heap->Free(blocks[lower]);
    }
    ASSERT_EQ(heap->Validate(), 0);
    const size_t kept = page->m_nPageSize;
    page->m_nPageSize = gap + heap->GetSystemPageSize();
    {
      ZorvikTest::TraceCapture trace;
      EXPECT_EQ(heap->Validate(), 1);
      EXPECT_TRUE(trace.Contains(cached ? "cached large page overlaps" : "page overlaps the next one"))
          << trace.All();
    }
    page->m_nPageSize = kept;
    EXPECT_EQ(heap->Validate(), 0);
  }
}

TEST(HeapLargePageCacheTest, GrowingALargeBlockResizesItsPage) {
  struct Case {
    const char* name;
    SHeapMemory::ResizePagesFunc resize;
    bool resized;
  };
  const Case cases[] = {
      {"resized", CountingResizePages, true},
      {"resize refused",
       [](void*, size_t, size_t, bool) -> void* {
         ++g_pageResizes;
         return nullptr;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    heap->SetPageFunctions(CountingAllocatePages, CountingFreePages, c.resize);
    const size_t start = 2 * heap->GetNormalPageSize();
    auto* block = static_cast<uint8_t*>(heap->Allocate(start));
    FillPattern(block, start, 11);
    const int requested = g_pageAllocations;
    size_t size = start + heap->GetNormalPageSize() / 2;
    for (; size < 40 * heap->GetNormalPageSize(); size += heap->GetNormalPageSize() / 2) {
      block = static_cast<uint8_t*>(heap->Reallocate(block, size));
      ASSERT_NE(block, nullptr);
      block[size - 1] = 1;
    }
    EXPECT_TRUE(HasPattern(block, start, 11));
    EXPECT_GE(heap->GetBlockSize(block), size - heap->GetNormalPageSize() / 2);
    EXPECT_GT(g_pageResizes, 0);
    EXPECT_LE(g_pageResizes, 10);
    EXPECT_EQ(g_pageAllocations - requested, c.resized ? 0 : g_pageResizes.load());
    const Stats stats = StatsOf(*heap);
    EXPECT_EQ(stats.nLargePages, 1u);
    EXPECT_EQ(stats.nUsedBlocks, 1u);
    heap->Free(block);
  }
}

// With the caches on, a buffer grown by small steps comes back to the lock
// seldom and moves seldom: a block that grows takes half its length again
// from a free neighbour, one that has to move is carved from the head of a
// free block (so that it can grow into what follows it), and one that leaves
// the normal pages takes the largest cached large page whole. Grown a second
// time, the buffer so costs no page request, resize or move past the first
// large step.
TEST(HeapGrowthTest, ABufferGrownBySmallStepsSeldomMoves) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t limit = size_t{4} << 20;
  auto grow = [&](int& moves) {
    auto* block = static_cast<uint8_t*>(heap->Allocate(2048));
    FillPattern(block, 2000, 13);
    moves = 0;
    for (size_t size = 3072; size <= limit; size += 1024) {
      auto* grown = static_cast<uint8_t*>(heap->Reallocate(block, size));
      ASSERT_NE(grown, nullptr);
      moves += grown != block ? 1 : 0;
      block = grown;
      block[size - 1] = 1;
    }
    EXPECT_TRUE(HasPattern(block, 2000, 13));
    heap->Free(block);
  };
  int firstMoves = 0;
  grow(firstMoves);
  EXPECT_LE(firstMoves, 12);
  const int requests = g_pageAllocations;
  const int resizes = g_pageResizes;
  int secondMoves = 0;
  grow(secondMoves);
  EXPECT_LE(secondMoves, 2);
  EXPECT_EQ(g_pageAllocations, requests);
  EXPECT_EQ(g_pageResizes, resizes);
  const Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nUsedBlocks - stats.nThreadCachedBlocks, 0u);
}

// A large block released and allocated again, as a frame buffer is, takes
// its page back from the cache without asking the system.
TEST(HeapGrowthTest, AFrameBufferCycleAsksTheSystemOnce) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t frame = size_t{1920} * 1080 * 4;
  for (int i = 0; i < 10; ++i) {
    auto* block = static_cast<uint8_t*>(heap->Allocate(frame));
    ASSERT_NE(block, nullptr);
    block[0] = block[frame - 1] = 1;
    heap->Free(block);
    EXPECT_FALSE(heap->Contains(block));
  }
  EXPECT_EQ(g_pageAllocations, 1);
  EXPECT_EQ(g_pageReleases, 0);
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 1u);
}

// Ways to hand the heap something that is not an allocated block.
struct BadBlock {
  const char* name;
  uint8_t* (*make)(SHeapMemory& heap);
};

const BadBlock kBadBlocks[] = {
    {"double free",
     [](SHeapMemory& heap) {
       auto* block = static_cast<uint8_t*>(heap.Allocate(48));
       heap.Free(block);
       return block;
     }},
    {"double free after merging with the preceding block",
     [](SHeapMemory& heap) {
       auto* upper = static_cast<uint8_t*>(heap.Allocate(48));
       auto* lower = static_cast<uint8_t*>(heap.Allocate(48));
       heap.Allocate(48);  // keeps the page from emptying
       heap.Free(lower);
       heap.Free(upper);  // merges into lower
       return upper;
     }},
    {"pointer inside a block",
     [](SHeapMemory& heap) { return static_cast<uint8_t*>(heap.Allocate(256)) + 2 * kUnit; }},
    {"unaligned pointer", [](SHeapMemory& heap) { return static_cast<uint8_t*>(heap.Allocate(64)) + 8; }},
    {"pointer into the page header",
     [](SHeapMemory& heap) {
       auto* block = static_cast<uint8_t*>(heap.Allocate(64));
       return heap.FindPage(block)->m_pArea - 8;
     }},
};

// With the thread caches on, a double free meets a block waiting in the
// cache; with them off, a block back in its page.
TEST_F(HeapTest, MisuseIsTracedIgnoredAndNeverReused) {
  for (const bool caching : {true, false}) {
    for (const BadBlock& bad : kBadBlocks) {
      SCOPED_TRACE(std::string(bad.name) + (caching ? ", caches on" : ", caches off"));
      std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(caching);
      uint8_t* pointer = bad.make(*heap);
      Stats before = StatsOf(*heap);
      {
        ZorvikTest::TraceCapture trace;
        EXPECT_EQ(heap->Free(pointer), 0);
        EXPECT_EQ(heap->Reallocate(pointer, 4096), nullptr);
        EXPECT_EQ(heap->GetBlockSize(pointer), 0u);
        EXPECT_TRUE(trace.Contains("Free(")) << trace.All();
        EXPECT_TRUE(trace.Contains("Reallocate(")) << trace.All();
        EXPECT_TRUE(trace.Contains("not an allocated block")) << trace.All();
      }
      Stats after = StatsOf(*heap);
      EXPECT_EQ(after.nUsedBlocks, before.nUsedBlocks);
      EXPECT_EQ(after.nFreeBlocks, before.nFreeBlocks);
      EXPECT_EQ(after.nThreadCachedBlocks, before.nThreadCachedBlocks);
      // Never reused: fresh blocks do not overlap each other.
      std::vector<uint8_t*> fresh;
      for (int i = 0; i < 8; ++i) {
        fresh.push_back(static_cast<uint8_t*>(heap->Allocate(48)));
      }
      std::sort(fresh.begin(), fresh.end());
      for (size_t i = 1; i < fresh.size(); ++i) {
        EXPECT_GE(fresh[i], fresh[i - 1] + 48);
      }
    }
  }
}

TEST_F(HeapTest, MisuseIsFatalInTheCheckedBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool caching : {true, false}) {
    for (const BadBlock& bad : kBadBlocks) {
      SCOPED_TRACE(std::string(bad.name) + (caching ? ", caches on" : ", caches off"));
      EXPECT_DEATH(
          {
            ZPlatform::SetTraceSink(TraceToStderr, nullptr);
            SHeapMemory heap;
            heap.SetMisuseFatal(true);
            heap.SetCaching(caching);
            heap.Free(bad.make(heap));
          },
          "not an allocated block");
    }
  }
#ifdef ZORVIK_CHECKED_BUILD
  for (const bool caching : {true, false}) {
    SCOPED_TRACE(caching ? "caches on" : "caches off");
    SHeapMemory fresh;
    fresh.SetCaching(caching);
    EXPECT_DEATH(
        {
          ZPlatform::SetTraceSink(TraceToStderr, nullptr);
          void* block = fresh.Allocate(32);
          fresh.Free(block);
          fresh.Reallocate(block, 64);
        },
        "Reallocate\\(.*not an allocated block");
  }
#endif
}

TEST_F(HeapTest, PointerOutsideTheHeapIsNotItsToFree) {
  for (const bool caching : {false, true}) {
    SCOPED_TRACE(caching ? "caches on" : "caches off");
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(caching);
    int onStack = 0;
    auto foreign = std::make_unique<char[]>(64);
    void* block = heap->Allocate(64);
    EXPECT_EQ(heap->Free(&onStack), 1);
    EXPECT_EQ(heap->Free(foreign.get()), 1);
    EXPECT_FALSE(heap->Contains(foreign.get()));
    EXPECT_TRUE(heap->Contains(block));
    // Blocks waiting in this thread's cache count as used.
    const Stats stats = StatsOf(*heap);
    EXPECT_EQ(stats.nUsedBlocks - stats.nThreadCachedBlocks, 1u);
    EXPECT_EQ(stats.nThreadCachedBlocks == 0, !caching);
  }
}

TEST_F(HeapTest, RefusedPagesAreRetriedAfterTheLowMemoryCallbacks) {
  struct Case {
    const char* name;
    bool large;
    int refusals;
  };
  const Case cases[] = {
      {"normal page refused once", false, 1},
      {"normal page refused up to the limit", false, SHeapMemory::kPageRequestRetries},
      {"large page refused once", true, 1},
      {"large page refused up to the limit", true, SHeapMemory::kPageRequestRetries},
  };
  static std::atomic<int> calls{0};
  auto callback = [](void* user, int reserved) {
    EXPECT_EQ(user, &calls);
    EXPECT_EQ(reserved, 0);
    ++calls;
  };
  ASSERT_EQ(SSystem::AddLowMemoryCallback(callback, &calls), 0);
  // Answers every box and checks what it says.
  struct BoxCounter : ZPlatform::UserInterfaceSink {
    int MessageBox(const char* text, const char* caption, int kind, void* owner) override {
      EXPECT_STREQ(text, "メモリを確保できませんでした");
      EXPECT_STREQ(caption, "エラー");
      EXPECT_EQ(kind, 0);
      ++boxes;
      return ZPlatform::kAnswerOK;
    }
    int boxes = 0;
  } boxSink;
  ZPlatform::UserInterfaceSink* previousSink = ZPlatform::SetUserInterfaceSink(&boxSink);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SHeapMemory heap;
    heap.SetPageFunctions(CountingAllocatePages, CountingFreePages);
    calls = 0;
    boxSink.boxes = 0;
    g_refusalsLeft = c.refusals;
    ZorvikTest::TraceCapture trace;
    void* block = heap.Allocate(c.large ? heap.GetNormalPageSize() : 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(calls, c.refusals);
    // Large-page refusals after the first are traced and shown; normal ones
    // are silent.
    const std::string all = trace.All();
    int traced = 0;
    for (size_t at = all.find("Failed to AllocatePage("); at != std::string::npos;
         at = all.find("Failed to AllocatePage(", at + 1)) {
      ++traced;
    }
    EXPECT_EQ(traced, c.large ? c.refusals - 1 : 0) << all;
    EXPECT_EQ(boxSink.boxes, c.large ? c.refusals - 1 : 0);
  }
  ZPlatform::SetUserInterfaceSink(previousSink);
  EXPECT_EQ(SSystem::RemoveLowMemoryCallback(callback, &calls), 0);
}

TEST_F(HeapTest, PageRefusedEveryTimeIsFatalAfterBoundedRetries) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const size_t pageSize = m_heap.GetSystemPageSize();
  const size_t largeSize = 3 * m_heap.GetNormalPageSize();
  const size_t largePage =
      (largeSize + SHeapMemory::kLargeOverhead + pageSize - 1) / pageSize * pageSize;
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "normal");
    // Every round runs the callbacks; the last refusal is traced and fatal.
    const std::string expected =
        "callback " + std::to_string(SHeapMemory::kPageRequestRetries) +
        "\nFailed to AllocatePage\\(" +
        std::to_string(large ? largePage : m_heap.GetNormalPageSize()) +
        "\\) by thread #[0-9A-F]{8}\n.*fatal";
    EXPECT_DEATH(
        {
          ZPlatform::SetTraceSink(TraceToStderr, nullptr);
          static int calls = 0;
          SSystem::AddLowMemoryCallback(
              [](void*, int) { std::fprintf(stderr, "callback %d\n", ++calls); }, nullptr);
          SHeapMemory heap;
          heap.SetPageFunctions([](size_t, size_t) -> void* { return nullptr; }, nullptr);
          heap.Allocate(large ? largeSize : 100);
        },
        expected);
  }
}

// Another thread holds SSystem::g_csmutexGlobal and allocates while this
// thread's page request is refused: the callbacks wait for that lock, so the
// heap lock must not be held meanwhile.
TEST_F(HeapTest, RefusedPageDoesNotHoldTheHeapLockAcrossTheCallbacks) {
  static std::mutex lock;
  static std::condition_variable changed;
  static int stage = 0;  // 1: page refused, waiting; 2: other thread holds the global lock
  stage = 0;
  void* small = m_heap.Allocate(64);  // a normal page with room for the other thread
  m_heap.SetPageFunctions(
      [](size_t size, size_t alignment) -> void* {
        std::unique_lock<std::mutex> guard(lock);
        if (stage == 0) {
          stage = 1;
          changed.notify_all();
          changed.wait_for(guard, std::chrono::seconds(30), [] { return stage == 2; });
          return nullptr;
        }
        return ZPlatform::AllocatePages(size, alignment);
      },
      nullptr);
  std::atomic<bool> done{false};
  std::thread requester([&] {
    void* large = m_heap.Allocate(m_heap.GetNormalPageSize());
    EXPECT_NE(large, nullptr);
    m_heap.Free(large);
    done = true;
  });
  std::thread holder([&] {
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait_for(guard, std::chrono::seconds(30), [] { return stage == 1; });
    }
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    {
      std::lock_guard<std::mutex> guard(lock);
      stage = 2;
      changed.notify_all();
    }
    m_heap.Free(m_heap.Allocate(64));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!done) {
    std::fprintf(stderr, "deadlock between the heap lock and the global lock\n");
    std::abort();
  }
  requester.join();
  holder.join();
  m_heap.Free(small);
  EXPECT_EQ(m_heap.Validate(), 0);
}

TEST(LowMemoryCallbacksTest, CalledInOrderOfAdditionUntilRemovedOrReleased) {
  static std::vector<int> order;
  order.clear();
  static int first = 1;
  static int second = 2;
  auto record = [](void* user, int) {
    order.push_back(*static_cast<int*>(user));
    SSystem::CallLowMemoryCallbacks();  // nested round: returns at once
  };
  ASSERT_EQ(SSystem::AddLowMemoryCallback(record, &first), 0);
  ASSERT_EQ(SSystem::AddLowMemoryCallback(record, &second), 0);
  EXPECT_EQ(SSystem::AddLowMemoryCallback(nullptr, &first), 1);
  SSystem::CallLowMemoryCallbacks();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(SSystem::RemoveLowMemoryCallback(record, &first), 0);
  EXPECT_EQ(SSystem::RemoveLowMemoryCallback(record, &first), 1);
  SSystem::CallLowMemoryCallbacks();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
  SSystem::ReleaseLowMemoryCallbacks();
  SSystem::CallLowMemoryCallbacks();
  EXPECT_EQ(order.size(), 3u);
}

// Eight threads allocate, grow and release blocks on both sides of the
// normal/large boundary, and hand some to each other to release; every block
// carries a pattern checked before it is released, and the heap is walked
// while they run.
TEST(HeapStressTest, EightThreadsKeepBlocksAndHeapIntact) {
  auto heap = std::make_unique<SHeapMemory>();
  const size_t boundary = heap->GetNormalPageSize() - SHeapMemory::kLargeMargin;
  constexpr int kThreads = 8;
  constexpr int kOperations = 6000;
  std::atomic<int> running{kThreads};
  std::atomic<int> faults{0};
  struct Live {
    uint8_t* block;
    size_t size;
    uint8_t seed;
  };
  std::mutex handOverLock;
  std::vector<Live> handedOver;

  auto worker = [&](int index) {
    std::mt19937 random(1234u + static_cast<unsigned>(index));
    auto pickSize = [&]() -> size_t {
      const unsigned kind = random() % 100;
      if (kind < 70) return random() % 512;
      if (kind < 90) return 512 + random() % 8192;
      if (kind < 97) return boundary - 64 + random() % 128;
      return boundary + random() % (2 * boundary);
    };
    std::vector<Live> live;
    for (int op = 0; op < kOperations; ++op) {
      const unsigned action = random() % 100;
      if (live.empty() || (action < 50 && live.size() < 48)) {
        const size_t size = pickSize();
        auto* block = static_cast<uint8_t*>(heap->Allocate(size));
        const auto seed = static_cast<uint8_t>(random());
        if (block == nullptr || reinterpret_cast<uintptr_t>(block) % kUnit != 0) {
          ++faults;
          continue;
        }
        FillPattern(block, size, seed);
        live.push_back({block, size, seed});
        continue;
      }
      const size_t at = random() % live.size();
      Live& entry = live[at];
      if (!HasPattern(entry.block, entry.size, entry.seed)) {
        ++faults;
      }
      if (action >= 95) {
        // Swaps a block with one that another thread allocated.
        std::lock_guard<std::mutex> guard(handOverLock);
        if (handedOver.empty()) {
          handedOver.push_back(entry);
          live[at] = live.back();
          live.pop_back();
        } else {
          std::swap(entry, handedOver.back());
          if (handedOver.size() < 16) {
            handedOver.push_back(live.back());
            live.pop_back();
          }
        }
      } else if (action < 80) {
        if (heap->Free(entry.block) != 0) {
          ++faults;
        }
        live[at] = live.back();
        live.pop_back();
      } else {
        const size_t size = random() % 2 ? pickSize() : entry.size + random() % 1024;
        auto* grown = static_cast<uint8_t*>(heap->Reallocate(entry.block, size));
        if (grown == nullptr || !HasPattern(grown, std::min(size, entry.size), entry.seed)) {
          ++faults;
          continue;
        }
        FillPattern(grown, size, entry.seed);
        entry = {grown, size, entry.seed};
      }
    }
    for (const Live& entry : live) {
      if (!HasPattern(entry.block, entry.size, entry.seed) || heap->Free(entry.block) != 0) {
        ++faults;
      }
    }
    --running;
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back(worker, i);
  }
  int walks = 0;
  while (running > 0) {
    ASSERT_EQ(heap->Validate(), 0);
    ++walks;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const Live& entry : handedOver) {
    EXPECT_TRUE(HasPattern(entry.block, entry.size, entry.seed));
    EXPECT_EQ(heap->Free(entry.block), 0);
  }
  heap->FlushThreadCache();
  EXPECT_EQ(faults, 0);
  EXPECT_GT(walks, 0);
  Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nUsedBlocks, 0u);
  EXPECT_EQ(stats.nNormalPages, 0u);
  EXPECT_EQ(stats.nLargePages, 0u);
  EXPECT_LE(stats.nCachedPages, 1u);
}

// The hooks as the program runs them. The sanitizer build keeps them on the
// standard allocator, so these run in a child process with the engine heap on.
// The child starts the program anew, so its start-up reads the switch
// ZORVIK_ENGINE_HEAP as the fixture sets it: off, as a process of this build
// starts by default, whatever the run of the suite itself has.
class HeapHooksTest : public ::testing::Test {
 protected:
  HeapHooksTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  ZorvikTest::ScopedEnv m_switch{"ZORVIK_ENGINE_HEAP", nullptr};
};

void StartEngineWithHeapHooks() {
  ZPlatform::SetTraceSink(TraceToStderr, nullptr);
  SSystem::g_bEngineHeapHooks = true;
  SSystem::Initialize();
  CHILD_CHECK(SSystem::SHeapMemory::GetEngineHeap() != nullptr);
  CHILD_CHECK(vkl_stub_malloc == vkl_heap_malloc);
  CHILD_CHECK(vkl_stub_relloc == vkl_heap_relloc);
  CHILD_CHECK(vkl_stub_free == vkl_heap_free);
}

TEST_F(HeapHooksTest, FinalizeWithoutLiveBlocksRestoresTheStandardHooks) {
  EXPECT_EXIT(
      {
        void* early = vkl_stub_malloc(100);  // from before the heap existed
        StartEngineWithHeapHooks();
        SHeapMemory* heap = SHeapMemory::GetEngineHeap();
        SSystem::InitializeHeap();
        CHILD_CHECK(SHeapMemory::GetEngineHeap() == heap);
        void* block = SSystem::AllocateMemory(64);
        CHILD_CHECK(heap->Contains(block));
        CHILD_CHECK(!heap->Contains(early));
        early = vkl_stub_relloc(early, 200);  // stays with the standard allocator
        CHILD_CHECK(!heap->Contains(early));
        vkl_stub_free(early);
        block = SSystem::ReallocateMemory(block, 100000);
        CHILD_CHECK(heap->GetBlockSize(block) >= 100000);
        vkl_stub_free(block);
        SSystem::Finalize();
        CHILD_CHECK(SHeapMemory::GetEngineHeap() == nullptr);
        CHILD_CHECK(SHeapMemory::GetRetiredHeap() == nullptr);
        CHILD_CHECK(vkl_stub_malloc == std::malloc);
        CHILD_CHECK(vkl_stub_relloc == std::realloc);
        CHILD_CHECK(vkl_stub_free == std::free);
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

// Blocks waiting in the caches of threads that still run at the last
// Finalize go back to the heap, which then holds nothing and goes away; those
// threads later use the standard allocator without touching their old cache.
TEST_F(HeapHooksTest, FinalizeTakesBackBlocksCachedByThreadsStillRunning) {
  EXPECT_EXIT(
      {
        StartEngineWithHeapHooks();
        SHeapMemory* heap = SHeapMemory::GetEngineHeap();
        StepThread worker;
        worker.Run([heap] {
          for (size_t i = 0; i < 50; ++i) {
            void* block = vkl_stub_malloc(24 + i);
            CHILD_CHECK(heap->Contains(block));
            vkl_stub_free(block);
          }
        });
        Stats stats;
        CHILD_CHECK(heap->Validate(&stats) == 0 && stats.nUsedBlocks > 0);
        SSystem::Finalize();
        CHILD_CHECK(SHeapMemory::GetEngineHeap() == nullptr);
        CHILD_CHECK(SHeapMemory::GetRetiredHeap() == nullptr);
        worker.Run([] {
          void* block = vkl_stub_malloc(40);
          std::memset(block, 1, 40);
          vkl_stub_free(block);
        });
        worker.Finish();
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

TEST_F(HeapHooksTest, LowMemoryReleasesTheEngineHeapsCachedPages) {
  EXPECT_EXIT(
      {
        StartEngineWithHeapHooks();
        SHeapMemory* heap = SHeapMemory::GetEngineHeap();
        vkl_stub_free(vkl_stub_malloc(3 * heap->GetNormalPageSize()));
        Stats stats;
        CHILD_CHECK(heap->Validate(&stats) == 0 && stats.nCachedLargePages == 1);
        SSystem::CallLowMemoryCallbacks();
        CHILD_CHECK(heap->Validate(&stats) == 0 && stats.nCachedLargePages == 0);
        SSystem::Finalize();
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

// A block released by a static destructor after the last Finalize.
struct LateRelease {
  void* block = nullptr;
  ~LateRelease() {
    vkl_stub_free(block);
    std::fprintf(stderr, "released late\n");
  }
};

TEST_F(HeapHooksTest, BlocksLiveAtFinalizeStayValidAndAreReleasedByOwnership) {
  EXPECT_EXIT(
      {
        static LateRelease late;
        StartEngineWithHeapHooks();
        late.block = SSystem::AllocateMemory(64);
        void* kept = SSystem::AllocateMemory(5000);
        void* grown = SSystem::AllocateMemory(300);
        FillPattern(kept, 5000, 1);
        FillPattern(grown, 300, 2);
        SSystem::Finalize();
        SHeapMemory* retired = SHeapMemory::GetRetiredHeap();
        CHILD_CHECK(retired != nullptr && retired->Contains(kept));
        CHILD_CHECK(vkl_stub_free == vkl_heap_free);
        CHILD_CHECK(HasPattern(kept, 5000, 1));

        // A second engine run: its own leftovers join the retired heap.
        StartEngineWithHeapHooks();
        void* second = SSystem::AllocateMemory(64);
        vkl_stub_free(kept);  // a block of the first run, freed during the second
        SSystem::Finalize();
        CHILD_CHECK(SHeapMemory::GetRetiredHeap() == retired);
        CHILD_CHECK(retired->Contains(second));

        // Growing a retired block moves it to the standard allocator.
        void* moved = vkl_stub_relloc(grown, 600);
        CHILD_CHECK(!retired->Contains(moved));
        CHILD_CHECK(HasPattern(moved, 300, 2));
        vkl_stub_free(moved);
        vkl_stub_free(second);
        void* after = vkl_stub_malloc(32);  // after Finalize: the standard allocator
        CHILD_CHECK(!retired->Contains(after));
        vkl_stub_free(after);
        Stats stats;
        CHILD_CHECK(retired->Validate(&stats) == 0);
        CHILD_CHECK(stats.nUsedBlocks == 1);  // the static destructor's block
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "3 blocks still in use.*1 blocks still in use.*released late");
}

// ZORVIK_ENGINE_HEAP=1: the process runs on the engine heap from its start,
// Finalize keeps the heap and checks it, and misuse is fatal.
using HeapSwitchTest = ZorvikTest::EngineHeapChildTest;

TEST_F(HeapSwitchTest, TheProcessRunsOnTheEngineHeapFromItsStart) {
  EXPECT_EXIT(
      {
        SHeapMemory* heap = SHeapMemory::GetEngineHeap();
        CHILD_CHECK(heap != nullptr);
        CHILD_CHECK(vkl_stub_malloc == vkl_heap_malloc);
        void* block = SSystem::AllocateMemory(100);
        CHILD_CHECK(heap->Contains(block));
        SSystem::Initialize();
        SSystem::Finalize();
        SSystem::Initialize();
        CHILD_CHECK(SHeapMemory::GetEngineHeap() == heap);
        SSystem::Finalize();
        CHILD_CHECK(SHeapMemory::GetEngineHeap() == heap);
        CHILD_CHECK(vkl_stub_free == vkl_heap_free);
        vkl_stub_free(block);
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

TEST_F(HeapSwitchTest, MisuseIsFatal) {
  EXPECT_DEATH(
      {
        ZPlatform::SetTraceSink(TraceToStderr, nullptr);
        void* block = SSystem::AllocateMemory(100);
        vkl_stub_free(block);
        vkl_stub_free(block);
      },
      "Free\\(.*not an allocated block.*heap block misuse");
}

// Under AddressSanitizer the engine heap poisons what is no caller's, so the
// sanitizer sees a use after release although the pages are the heap's own:
// a block waiting in a thread cache, one back in its page, a released large
// block in the cache of large pages, and a page place of a region.
TEST_F(HeapSwitchTest, AUseAfterReleaseIsReportedByTheSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
  struct Case {
    const char* name;
    size_t size;
    size_t offset;
  };
  const Case cases[] = {
      {"in a thread cache", 100, 40},
      {"back in its page", 4000, 100},
      {"in the cache of large pages", 256 << 10, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          auto* block = static_cast<volatile uint8_t*>(SSystem::AllocateMemory(c.size));
          block[c.offset] = 1;
          vkl_stub_free(const_cast<uint8_t*>(block));
          block[c.offset] = 2;
        },
        "use-after-poison");
  }
  EXPECT_DEATH(
      {
        // A page that held one block goes back to its region, which another
        // page keeps (two such blocks never share a page).
        SHeapMemory* heap = SHeapMemory::GetEngineHeap();
        SSystem::AllocateMemory(40000);
        void* block = SSystem::AllocateMemory(40000);
        auto* page = reinterpret_cast<volatile uint8_t*>(heap->FindPage(block));
        vkl_stub_free(block);
        heap->ReleaseCachedPages();
        page[0] = 1;
      },
      "use-after-poison");
#else
  GTEST_SKIP() << "only the sanitizer build poisons";
#endif
}

TEST_F(HeapSwitchTest, ADamagedHeapEndsTheProcessAtFinalizeAndAtExit) {
  for (const bool finalize : {true, false}) {
    SCOPED_TRACE(finalize);
    EXPECT_DEATH(
        {
          ZPlatform::SetTraceSink(TraceToStderr, nullptr);
          SSystem::Initialize();
          auto* block = static_cast<SHeapMemory::BlockHeader*>(SSystem::AllocateMemory(100));
          block[-1].m_nPrevLength += 1;
          if (finalize) {
            SSystem::Finalize();
          }
          std::exit(0);
        },
        "Validate: back-length.*engine heap is damaged");
  }
}

}  // namespace
