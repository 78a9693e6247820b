// The engine heap's large pages: the cache of released large pages, resizing,
// and buffers that grow.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "heap_test_support.h"

namespace {

using namespace HeapTestSupport;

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

// A block growing into its free neighbour keeps room for the next step of
// growth by half again (plus a little, as the engine's arrays grow), so that
// step is taken in place without the lock; with the caches off growth is
// exact (the layout cases).
TEST(HeapGrowthTest, GrowthInPlaceKeepsRoomForTheNextStep) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  auto* block = static_cast<uint8_t*>(heap->Allocate(2000));
  FillPattern(block, 2000, 17);
  // Moved to the head of the page's free block, with room after it.
  block = static_cast<uint8_t*>(heap->Reallocate(block, 3000));
  int steps = 0;
  int grownSteps = 0;
  for (size_t size = 4000; size < 40000; size += size / 2 + 16) {
    const size_t before = heap->GetBlockSize(block);
    auto* grown = static_cast<uint8_t*>(heap->Reallocate(block, size));
    ASSERT_EQ(grown, block) << size;
    ++steps;
    if (heap->GetBlockSize(block) != before) {
      // Grown: room for the next step too.
      ++grownSteps;
      EXPECT_GE(heap->GetBlockSize(block), size + size / 2 + 16) << size;
    }
    block[size - 1] = 1;
  }
  EXPECT_GE(steps, 5);
  EXPECT_LE(grownSteps, (steps + 1) / 2);
  EXPECT_TRUE(HasPattern(block, 2000, 17));
  heap->Free(block);
  EXPECT_EQ(StatsOf(*heap).nUsedBlocks - StatsOf(*heap).nThreadCachedBlocks, 0u);
}

// A small buffer that has to move (out of a thread cache's block, whose
// neighbours are blocks of the same length) takes room for the next two steps
// at its new place as it would have in place: those steps come without a
// move and without growing the block. While a page a buffer grew into waits
// in the cache, a buffer within a thread cache's length takes room up to that
// length only, so that its move into that page copies no more.
TEST(HeapGrowthTest, ASmallBufferThatMovesKeepsRoomForTheNextSteps) {
  struct Case {
    const char* what;
    bool grownPageCached;
    size_t start;
    size_t firstStep;
  };
  const Case cases[] = {
      {"out of a cached block of 16 bytes", false, 16, 40},
      {"out of a cached block of 256 bytes", false, 256, 400},
      {"within a thread cache's length, a grown page cached", true, 400, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    if (c.grownPageCached) {
      auto* grown = static_cast<uint8_t*>(heap->Allocate(SHeapMemory::kCacheMaxSize + 16));
      grown = static_cast<uint8_t*>(heap->Reallocate(grown, 4 * heap->GetNormalPageSize()));
      ASSERT_NE(grown, nullptr);
      heap->Free(grown);
      ASSERT_EQ(StatsOf(*heap).nCachedLargePages, 1u);
    }
    // Neighbours of the same length on both sides.
    std::vector<void*> neighbours;
    for (int i = 0; i < 8; ++i) {
      neighbours.push_back(heap->Allocate(c.start));
    }
    auto* block = static_cast<uint8_t*>(neighbours[4]);
    FillPattern(block, c.start, 29);
    auto* moved = static_cast<uint8_t*>(heap->Reallocate(block, c.firstStep));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    neighbours[4] = moved;
    const size_t room = heap->GetBlockSize(moved);
    size_t size = c.firstStep;
    for (int step = 0; step < 2; ++step) {
      size = size + size / 2 + 16;
      if (c.grownPageCached) {
        size = std::min(size, SHeapMemory::kCacheMaxSize);
      }
      ASSERT_EQ(heap->Reallocate(moved, size), moved) << size;
      EXPECT_EQ(heap->GetBlockSize(moved), room) << size;
      moved[size - 1] = 1;
    }
    if (c.grownPageCached) {
      // Room for two steps by half again would be 1408 bytes here.
      EXPECT_EQ(room, SHeapMemory::kCacheMaxSize);
      // Past a thread cache's length it leaves for the grown page.
      auto* left = static_cast<uint8_t*>(heap->Reallocate(moved, SHeapMemory::kCacheMaxSize + 16));
      ASSERT_NE(left, nullptr);
      EXPECT_TRUE(heap->FindPage(left)->m_bLarge);
      neighbours[4] = left;
      moved = left;
    }
    EXPECT_TRUE(HasPattern(moved, c.start, 29));
    for (void* neighbour : neighbours) {
      heap->Free(neighbour);
    }
    const Stats stats = StatsOf(*heap);
    EXPECT_EQ(stats.nUsedBlocks - stats.nThreadCachedBlocks, 0u);
  }
}

// A block within a thread cache's length that a reallocation moves goes into
// this thread's cache, as its release would, and its place serves the next
// request of its length; a second release of it is misuse.
TEST(HeapGrowthTest, ASmallBlockThatMovesWaitsInTheThreadCache) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  std::vector<void*> neighbours;
  for (int i = 0; i < 8; ++i) {
    neighbours.push_back(heap->Allocate(48));
  }
  auto* block = static_cast<uint8_t*>(neighbours[4]);
  FillPattern(block, 48, 41);
  const Stats before = StatsOf(*heap);
  auto* moved = static_cast<uint8_t*>(heap->Reallocate(block, 400));
  ASSERT_NE(moved, block);
  EXPECT_TRUE(HasPattern(moved, 48, 41));
  const Stats after = StatsOf(*heap);
  EXPECT_EQ(after.nThreadCachedBlocks, before.nThreadCachedBlocks + 1);
  EXPECT_EQ(after.nUsedBlocks - after.nThreadCachedBlocks,
            before.nUsedBlocks - before.nThreadCachedBlocks);
  EXPECT_EQ(heap->GetBlockSize(block), 0u);
  EXPECT_EQ(heap->Allocate(48), block);
  neighbours[4] = block;
  neighbours.push_back(moved);
  for (void* neighbour : neighbours) {
    heap->Free(neighbour);
  }
  const Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nUsedBlocks - stats.nThreadCachedBlocks, 0u);
}

// A buffer that grew into a large page leaves it in the cache marked as
// grown; the next buffer that grows past kCacheMaxSize moves into it at once
// (one small copy) instead of growing to the normal page's limit and being
// copied from there. A page released by a block allocated at its full size
// (a frame) is not taken so.
TEST(HeapGrowthTest, AGrowingBufferTakesThePageABufferGrewIntoBefore) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t limit = 4 * heap->GetNormalPageSize();
  // Each place the buffer held, with the size at which it got there.
  using Places = std::vector<std::pair<uint8_t*, size_t>>;
  auto grow = [&](Places& places) {
    auto* block = static_cast<uint8_t*>(heap->Allocate(16));
    FillPattern(block, 16, 21);
    places.clear();
    for (size_t size = 16; size < limit;) {
      size = std::min(limit, size + size / 2 + 16);
      block = static_cast<uint8_t*>(heap->Reallocate(block, size));
      ASSERT_NE(block, nullptr);
      block[size - 1] = 1;
      if (places.empty() || places.back().first != block) {
        places.emplace_back(block, size);
      }
    }
    EXPECT_TRUE(HasPattern(block, 16, 21));
    heap->Free(block);
  };
  // A frame's page in the cache is not for growing buffers.
  heap->Free(heap->Allocate(8 * heap->GetNormalPageSize()));
  auto* small = static_cast<uint8_t*>(heap->Allocate(800));
  small = static_cast<uint8_t*>(heap->Reallocate(small, 1800));
  ASSERT_NE(heap->FindPage(small), nullptr);
  EXPECT_FALSE(heap->FindPage(small)->m_bLarge);
  heap->Free(small);
  heap->ReleaseCachedPages();

  Places first;
  grow(first);
  ASSERT_FALSE(first.empty());
  // The first left its normal page at the page's limit.
  EXPECT_GT(first.back().second, Boundary(*heap));
  const int requests = g_pageAllocations;
  const int resizes = g_pageResizes;
  Places second;
  grow(second);
  EXPECT_EQ(g_pageAllocations, requests);
  ASSERT_GE(second.size(), 2u);
  // The second took the page the first left, as soon as it passed
  // kCacheMaxSize, and stayed there.
  EXPECT_EQ(second.back().first, first.back().first);
  EXPECT_GT(second.back().second, SHeapMemory::kCacheMaxSize);
  EXPECT_LE(second.back().second, 2 * SHeapMemory::kCacheMaxSize);
  const Stats stats = StatsOf(*heap);
  EXPECT_EQ(stats.nCachedLargePages, 1u);
  EXPECT_EQ(stats.nUsedBlocks - stats.nThreadCachedBlocks, 0u);
  EXPECT_LE(g_pageResizes, resizes + 1);
}

// A buffer that moves into a grown page gives the place it left straight
// back to its normal page, where it merges with its free neighbour, even
// when it is short enough for a thread cache: the next buffer grows there in
// place instead of taking that place from a cache. The heap stays whole.
TEST(HeapGrowthTest, ABufferMovingIntoAGrownPageLeavesItsPlaceFreeInItsPage) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  auto* grown = static_cast<uint8_t*>(heap->Allocate(SHeapMemory::kCacheMaxSize + 16));
  grown = static_cast<uint8_t*>(heap->Reallocate(grown, 4 * heap->GetNormalPageSize()));
  ASSERT_NE(grown, nullptr);
  ASSERT_TRUE(heap->FindPage(grown)->m_bLarge);
  heap->Free(grown);
  ASSERT_EQ(StatsOf(*heap).nCachedLargePages, 1u);

  const size_t shortLength = SHeapMemory::kCacheMaxSize - 24;
  auto* block = static_cast<uint8_t*>(heap->Allocate(shortLength));
  const size_t cachedBefore = StatsOf(*heap).nThreadCachedBlocks;
  FillPattern(block, shortLength, 29);
  SHeapMemory::Page* page = heap->FindPage(block);
  ASSERT_FALSE(page->m_bLarge);
  const ptrdiff_t offset = block - page->m_pArea;
  auto* moved = static_cast<uint8_t*>(heap->Reallocate(block, SHeapMemory::kCacheMaxSize + 100));
  ASSERT_NE(moved, block);
  EXPECT_TRUE(heap->FindPage(moved)->m_bLarge);
  EXPECT_TRUE(HasPattern(moved, shortLength, 29));
  EXPECT_FALSE(page->IsAllocatedBlock(offset));
  EXPECT_EQ(heap->GetBlockSize(block), 0u);
  Stats stats;
  EXPECT_EQ(heap->Validate(&stats), 0);
  EXPECT_EQ(stats.nThreadCachedBlocks, cachedBefore);
  heap->Free(moved);
  EXPECT_EQ(StatsOf(*heap).nUsedBlocks - StatsOf(*heap).nThreadCachedBlocks, 0u);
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

}  // namespace
