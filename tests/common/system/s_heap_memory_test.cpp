// The engine heap's pages: block layout edge cases, merging, the page lists,
// regions, and the full check.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "heap_test_support.h"
#include "support/trace_capture.h"

namespace {

using namespace HeapTestSupport;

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

// A buffer grown from one byte past the large-page boundary and shrunk back,
// as strings, arrays and send buffers are, through the thread caches'
// lengths, blocks within normal pages and large pages: every byte it held
// is still there after each step, whether the step stays in place, takes
// room from a free neighbour or moves. A small block taken after each step
// stands where the buffer would grow in place, so that some steps must move.
TEST(HeapReallocTest, ContentsSurviveEveryStepAcrossTheSizeClasses) {
  struct Rule {
    const char* name;
    size_t (*next)(size_t size);
  };
  const Rule rules[] = {
      {"by half again and 16 bytes", [](size_t size) { return size + size / 2 + 16; }},
      {"doubling", [](size_t size) { return 2 * size; }},
      {"by 3 KiB and 7 bytes", [](size_t size) { return size + 3079; }},
  };
  for (const bool caching : {false, true}) {
    for (const bool blocked : {false, true}) {
      for (const Rule& rule : rules) {
        SCOPED_TRACE(::testing::Message() << rule.name << (caching ? ", caches on" : ", caches off")
                                          << (blocked ? ", neighbours taken" : ""));
        std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(caching);
        const size_t limit = 3 * Boundary(*heap) + 5;
        std::vector<size_t> sizes;
        for (size_t size = 1; size < limit; size = rule.next(size)) {
          sizes.push_back(size);
        }
        sizes.push_back(limit);
        // Back down by the same steps, then to one byte.
        for (size_t i = sizes.size() - 1; i-- > 0;) {
          sizes.push_back(sizes[i]);
        }
        std::vector<void*> neighbours;
        void* block = heap->Allocate(sizes[0]);
        ASSERT_NE(block, nullptr);
        FillPattern(block, sizes[0], 11);
        size_t held = sizes[0];
        for (size_t k = 1; k < sizes.size(); ++k) {
          const size_t size = sizes[k];
          block = heap->Reallocate(block, size);
          ASSERT_NE(block, nullptr) << "to " << size;
          ASSERT_GE(heap->GetBlockSize(block), size);
          ASSERT_TRUE(HasPattern(block, std::min(held, size), 11)) << "from " << held << " to " << size;
          FillPattern(block, size, 11);
          held = size;
          if (blocked) {
            neighbours.push_back(heap->Allocate(24));
          }
        }
        for (void* n : neighbours) {
          EXPECT_EQ(heap->Free(n), 0);
        }
        EXPECT_EQ(heap->Free(block), 0);
        heap->FlushThreadCache();
        EXPECT_EQ(StatsOf(*heap).nUsedBlocks, 0u);
      }
    }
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

}  // namespace
