// The engine heap's thread caches: bins, their limits and marks, notes of
// regions, threads that end and heaps that go away; and many threads at once.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "heap_test_support.h"
#include "support/trace_capture.h"

namespace {

using namespace HeapTestSupport;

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

// Release orders of count blocks, as ranks by address.
std::vector<size_t> Upwards(size_t count) {
  std::vector<size_t> ranks(count);
  std::iota(ranks.begin(), ranks.end(), size_t{0});
  return ranks;
}

std::vector<size_t> Downwards(size_t count) {
  std::vector<size_t> ranks = Upwards(count);
  std::reverse(ranks.begin(), ranks.end());
  return ranks;
}

std::vector<size_t> EvenRanksFirst(size_t count) {
  std::vector<size_t> ranks = Upwards(count);
  std::stable_partition(ranks.begin(), ranks.end(), [](size_t rank) { return rank % 2 == 0; });
  return ranks;
}

std::vector<size_t> PairsSwapped(size_t count) {
  std::vector<size_t> ranks = Upwards(count);
  for (size_t i = 0; i + 1 < count; i += 2) {
    std::swap(ranks[i], ranks[i + 1]);
  }
  return ranks;
}

// Ranks r, r + count / 3 and r + 2 * count / 3 in turn: each release in
// another page than the one before.
std::vector<size_t> PagesInTurn(size_t count) {
  std::vector<size_t> ranks;
  const size_t third = count / 3;
  for (size_t i = 0; i < third; ++i) {
    for (size_t part = 0; part < 3; ++part) {
      ranks.push_back(i + part * third);
    }
  }
  for (size_t rank = 3 * third; rank < count; ++rank) {
    ranks.push_back(rank);
  }
  return ranks;
}

std::vector<size_t> Shuffled(size_t count) {
  std::vector<size_t> ranks = Upwards(count);
  std::mt19937 random(1234);
  std::shuffle(ranks.begin(), ranks.end(), random);
  return ranks;
}

struct TrimCase {
  const char* name;
  std::vector<size_t> (*order)(size_t count);
  // Ranks with rank % keepEvery == keepFrom stay in use; keepEvery 0 keeps none.
  size_t keepEvery;
  size_t keepFrom;
  // Released by another thread than the one that allocated them.
  bool otherThread;
};

// Blocks of one length side by side across several pages, released through
// a thread cache in orders that make its trims meet runs of neighbours going
// up, going down, broken by kept blocks or by a page's end, and none at all:
// each run goes back in one step. The full check after every release finds
// no two free neighbours and the right count of blocks in use in each page;
// the kept blocks keep their data, and with none kept every page empties.
TEST(HeapThreadCacheTest, TrimsReturnRunsOfNeighboursWholeAcrossPages) {
  const TrimCase cases[] = {
      {"upwards", Upwards, 0, 0, false},
      {"downwards", Downwards, 0, 0, false},
      {"upwards, every fifth kept", Upwards, 5, 2, false},
      {"downwards, every seventh kept", Downwards, 7, 0, false},
      {"even ranks first", EvenRanksFirst, 0, 0, false},
      {"pairs swapped, every ninth kept", PairsSwapped, 9, 4, false},
      {"pages in turn", PagesInTurn, 0, 0, false},
      {"shuffled, every third kept", Shuffled, 3, 1, false},
      {"downwards, by another thread", Downwards, 0, 0, true},
      {"pairs swapped, by another thread, every fifth kept", PairsSwapped, 5, 3, true},
  };
  constexpr size_t kUnits = 62;
  constexpr size_t kSize = kUnits * kUnit;
  constexpr size_t kCount = 200;
  for (const TrimCase& test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    std::vector<uint8_t*> blocks;
    for (size_t i = 0; i < kCount; ++i) {
      blocks.push_back(static_cast<uint8_t*>(heap->Allocate(kSize)));
    }
    heap->FlushThreadCache();
    std::sort(blocks.begin(), blocks.end());
    std::vector<uintptr_t> pages;
    for (size_t rank = 0; rank < kCount; ++rank) {
      FillPattern(blocks[rank], kSize, static_cast<uint8_t>(rank));
      pages.push_back(reinterpret_cast<uintptr_t>(blocks[rank]) & ~(heap->GetNormalPageSize() - 1));
    }
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    ASSERT_GE(pages.size(), 3u);
    ASSERT_GE(SHeapMemory::GetThreadCacheLimit(kUnits), 8u);
    auto kept = [&test](size_t rank) { return test.keepEvery && rank % test.keepEvery == test.keepFrom; };
    size_t keptCount = 0;
    ZorvikTest::TraceCapture trace;
    auto release = [&] {
      for (const size_t rank : test.order(kCount)) {
        if (kept(rank)) {
          ++keptCount;
          continue;
        }
        EXPECT_EQ(heap->Free(blocks[rank]), 0);
        EXPECT_EQ(heap->Validate(), 0);
      }
    };
    if (test.otherThread) {
      // Trimmed by the worker's cache, the rest handed back when it ends.
      StepThread worker;
      worker.Run(release);
      worker.Finish();
    } else {
      release();
      heap->FlushThreadCache();
    }
    EXPECT_FALSE(trace.Contains("not an allocated block")) << trace.All();
    const Stats stats = StatsOf(*heap);
    EXPECT_EQ(stats.nThreadCachedBlocks, 0u);
    EXPECT_EQ(stats.nUsedBlocks, keptCount);
    if (keptCount == 0) {
      EXPECT_EQ(stats.nNormalPages, 0u);
    } else {
      // A block released inside a run, released again, is refused: no
      // header of the run's blocks is left inside the free block.
      size_t twice = kCount / 2;
      while (kept(twice) || kept(twice - 1)) {
        ++twice;
      }
      EXPECT_EQ(heap->Free(blocks[twice]), 0);
      heap->FlushThreadCache();
      EXPECT_TRUE(trace.Contains("not an allocated block")) << trace.All();
      EXPECT_EQ(StatsOf(*heap).nUsedBlocks, keptCount);
    }
    for (size_t rank = 0; rank < kCount; ++rank) {
      if (kept(rank)) {
        EXPECT_TRUE(HasPattern(blocks[rank], kSize, static_cast<uint8_t>(rank))) << rank;
        EXPECT_EQ(heap->Free(blocks[rank]), 0);
      }
    }
    heap->FlushThreadCache();
    EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
  }
}

// A refill that meets a free block only a little longer than its length (a
// split would leave too little), between blocks in use or at the page's end,
// takes it whole and keeps it in the bin it fills: handed out, the block is
// the caller's to its last byte, and once released it waits in the bin of its
// own length. Given back at once, it was the free block that the next refill
// took and gave back again.
TEST(HeapThreadCacheTest, ARefillKeepsAWholeFreeBlockALittleLongerInItsBin) {
  constexpr size_t kUnits = 6;
  const struct {
    size_t extra;
    bool atPageEnd;
  } cases[] = {{1, false}, {2, false}, {1, true}, {2, true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << test.extra << (test.atPageEnd ? " at the page's end" : ""));
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(false);
    // Free blocks of exactly kUnits and of kUnits + extra among blocks in
    // use, the exact one first in the free list. Carved from the tail, the
    // first block of a page is its last.
    void* longer = test.atPageEnd ? heap->Allocate((kUnits + test.extra) * kUnit) : nullptr;
    void* keptA = heap->Allocate(100);
    if (!longer) {
      longer = heap->Allocate((kUnits + test.extra) * kUnit);
    }
    void* keptB = heap->Allocate(100);
    void* exact = heap->Allocate(kUnits * kUnit);
    void* keptC = heap->Allocate(100);
    ASSERT_EQ(heap->GetBlockSize(longer), (kUnits + test.extra) * kUnit);
    EXPECT_EQ(longer > keptA, test.atPageEnd);
    heap->Free(longer);
    heap->Free(exact);
    heap->SetCaching(true);
    EXPECT_EQ(heap->Allocate(kUnits * kUnit), exact);
    const size_t cached = SHeapMemory::GetThreadCacheLimit(kUnits) / 2 - 1;
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, cached);
    // The bin hands out its newest first: the longer block, carved first
    // after the refill's own, comes last.
    std::vector<void*> taken;
    for (size_t i = 0; i < cached; ++i) {
      taken.push_back(heap->Allocate(kUnits * kUnit));
    }
    ASSERT_EQ(taken.back(), longer);
    EXPECT_EQ(heap->GetBlockSize(longer), (kUnits + test.extra) * kUnit);
    FillPattern(longer, heap->GetBlockSize(longer), 7);
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, 0u);
    EXPECT_EQ(heap->Free(longer), 0);
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, 1u);
    EXPECT_EQ(heap->Allocate((kUnits + test.extra) * kUnit), longer);
    taken.insert(taken.end(), {keptA, keptB, keptC, exact});
    for (void* block : taken) {
      EXPECT_EQ(heap->Free(block), 0);
    }
    heap->FlushThreadCache();
    EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
  }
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

// A thread that releases blocks another thread allocated has no note of their
// region: its second release in a row into one page notes that page, which
// the full check finds to hold a page, and the note lapses with the page.
TEST(HeapThreadCacheTest, ReleasesIntoAnUnnotedPageNoteItUntilThePageLeaves) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  void* blocks[4];
  for (void*& block : blocks) {
    block = heap->Allocate(100);
  }
  StepThread worker;
  worker.Run([&] {
    for (void* block : blocks) {
      EXPECT_EQ(heap->Free(block), 0);
    }
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, 4u);
    heap->FlushThreadCache();
  });
  heap->FlushThreadCache();
  heap->ReleaseCachedPages();
  EXPECT_EQ(g_pageReleases, 1);  // the whole region
  worker.Run([&] {
    EXPECT_EQ(heap->Free(blocks[3]), 1);
    EXPECT_EQ(StatsOf(*heap).nThreadCachedBlocks, 0u);
  });
  worker.Finish();
}

// Grows a block from 16 bytes by half again and 16 bytes at each step to
// size, with a pattern checked after each step, as buffers grow.
void* GrowBlock(SHeapMemory& heap, size_t size) {
  size_t held = 16;
  void* block = heap.Allocate(held);
  FillPattern(block, held, 5);
  while (held < size) {
    const size_t next = std::min(size, held + held / 2 + 16);
    block = heap.Reallocate(block, next);
    EXPECT_NE(block, nullptr);
    EXPECT_TRUE(HasPattern(block, held, 5)) << "from " << held << " to " << next;
    FillPattern(block, next, 5);
    held = next;
  }
  return block;
}

// A thread knows the block it grew last without a look-up, while the heap
// has lost no normal page and the block's header reads as that growth left
// it. Once the block is released (here or on another thread, into a thread
// cache or into its page, or with its page gone back to the system), the
// pointer is checked in full: a resize within the length the block had and
// a second release are reported as misuse, never answered from what the
// thread knew, and nothing of a page gone is read.
TEST(HeapGrowthTest, TheBlockGrownLastIsCheckedInFullOnceReleased) {
  struct Case {
    const char* name;
    size_t size;
    bool releasedElsewhere;
    bool pageGone;
  };
  const size_t longSize = 3 * SHeapMemory::kCacheMaxSize;
  // Its last step takes room ahead, up to 544 bytes.
  const size_t shortSize = 500;
  const Case cases[] = {
      {"within a thread cache's length, released here", shortSize, false, false},
      {"within a thread cache's length, released on another thread", shortSize, true, false},
      {"past a thread cache's length, released here", longSize, false, false},
      {"past a thread cache's length, released on another thread", longSize, true, false},
      {"within a thread cache's length, its page gone", shortSize, true, true},
      {"past a thread cache's length, its page gone", longSize, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
    void* block = GrowBlock(*heap, c.size);
    ASSERT_TRUE(HasPattern(block, c.size, 5));
    ASSERT_EQ(heap->GetBlockSize(block) <= SHeapMemory::kCacheMaxSize, c.size == shortSize);
    // Within its length the block stays: the thread's own quick answer.
    EXPECT_EQ(heap->Reallocate(block, c.size - 100), block);
    EXPECT_EQ(heap->Reallocate(block, heap->GetBlockSize(block)), block);
    StepThread worker;
    if (c.releasedElsewhere) {
      worker.Run([&] { EXPECT_EQ(heap->Free(block), 0); });
    } else {
      EXPECT_EQ(heap->Free(block), 0);
    }
    if (c.pageGone) {
      worker.Run([&] { heap->FlushThreadCache(); });
      heap->FlushThreadCache();
      heap->ReleaseCachedPages();
      EXPECT_EQ(g_pageReleases, 1);  // the whole region
      ZorvikTest::TraceCapture trace;
      EXPECT_EQ(heap->Reallocate(block, 16), nullptr);
      EXPECT_EQ(heap->Free(block), 1);  // no longer the heap's
      EXPECT_TRUE(trace.Contains("Reallocate(")) << trace.All();
      continue;
    }
    const Stats before = StatsOf(*heap);
    {
      ZorvikTest::TraceCapture trace;
      EXPECT_EQ(heap->Reallocate(block, 16), nullptr);
      EXPECT_EQ(heap->Free(block), 0);
      EXPECT_TRUE(trace.Contains("Reallocate(")) << trace.All();
      EXPECT_TRUE(trace.Contains("Free(")) << trace.All();
    }
    const Stats after = StatsOf(*heap);
    EXPECT_EQ(after.nUsedBlocks, before.nUsedBlocks);
    EXPECT_EQ(after.nFreeBlocks, before.nFreeBlocks);
    EXPECT_EQ(after.nThreadCachedBlocks, before.nThreadCachedBlocks);
    worker.Finish();
    heap->FlushThreadCache();
    EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
  }
}

// A block of at most a thread cache's length waits in the releasing
// thread's cache; a longer one goes straight back to its page, from this
// thread or another, whether that thread has a cache of the heap or none,
// and whether the block was grown or allocated at its length. Either way the
// block is released once: a second release is reported.
TEST(HeapGrowthTest, ABlockPastAThreadCachesLengthGoesStraightToItsPage) {
  const size_t limit = SHeapMemory::kCacheMaxSize;
  const size_t sizes[] = {500, limit - kUnit, limit, limit + 1, limit + kUnit, 2 * limit, 16 * limit};
  for (const bool grown : {false, true}) {
    for (const bool elsewhere : {false, true}) {
      for (const bool workerHasCache : {false, true}) {
        for (const size_t size : sizes) {
          SCOPED_TRACE(::testing::Message() << size << " bytes" << (grown ? ", grown" : ", allocated")
                                            << (elsewhere ? ", released on another thread" : "")
                                            << (workerHasCache ? ", which has a cache" : ""));
          std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
          void* block = grown ? GrowBlock(*heap, size) : heap->Allocate(size);
          const size_t length = heap->GetBlockSize(block);
          ASSERT_GE(length, size);
          if (!grown) {
            ASSERT_EQ(length <= limit, size <= limit);
          }
          StepThread worker;
          if (workerHasCache) {
            worker.Run([&] { heap->Free(heap->Allocate(48)); });
          }
          auto cached = [&] { return StatsOf(*heap).nThreadCachedBlocks; };
          auto release = [&] {
            const size_t cachedBefore = cached();
            const size_t usedBefore = StatsOf(*heap).nUsedBlocks;
            EXPECT_EQ(heap->Free(block), 0);
            const bool intoCache = length <= limit;
            EXPECT_EQ(cached(), cachedBefore + (intoCache ? 1 : 0));
            EXPECT_EQ(StatsOf(*heap).nUsedBlocks, usedBefore - (intoCache ? 0 : 1));
            ZorvikTest::TraceCapture trace;
            EXPECT_EQ(heap->Free(block), 0);
            EXPECT_TRUE(trace.Contains("Free(")) << trace.All();
          };
          if (elsewhere) {
            worker.Run(release);
            worker.Run([&] { heap->FlushThreadCache(); });
          } else {
            release();
          }
          worker.Finish();
          heap->FlushThreadCache();
          EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
        }
      }
    }
  }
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

}  // namespace
