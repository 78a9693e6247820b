// The engine heap refusing misuse, and pages the system refuses: retries after
// the low-memory callbacks, the bounded end, and the lock order around them.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"
#include "heap_test_support.h"
#include "support/trace_capture.h"

namespace {

using namespace HeapTestSupport;

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPageCounters();
    m_heap.SetPageFunctions(CountingAllocatePages, CountingFreePages);
    m_heap.SetMisuseFatal(false);
  }

  SHeapMemory m_heap;
};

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
    {"pointer a reallocation moved",
     [](SHeapMemory& heap) {
       auto* block = static_cast<uint8_t*>(heap.Allocate(48));
       heap.Allocate(48);  // keeps it from growing in place
       EXPECT_NE(heap.Reallocate(block, 4096), block);
       return block;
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

// Two threads releasing one block at once, or one reallocating it while the
// other releases it: one gives it back, the other is told of the misuse, and
// neither reads a page the first gave back to the system. A long block
// (past the thread caches) sits in a normal page with a neighbour; a large
// one has a page of its own, kept in the large-page cache or given back.
TEST_F(HeapTest, OneBlockReleasedTwiceAtOnceIsReportedNeverReadAfterItsPageWent) {
  struct Case {
    const char* name;
    size_t size;
    bool caching;
    bool reallocate;
    bool pageStays;  // the second release is reported, not refused
  };
  const size_t longSize = SHeapMemory::kCacheMaxSize + 4 * kUnit;
  const size_t largeSize = size_t{1} << 20;
  const Case cases[] = {
      {"long block, caches on", longSize, true, false, true},
      {"long block, caches off", longSize, false, false, true},
      {"large block, caches on", largeSize, true, false, true},
      {"large block, caches off", largeSize, false, false, false},
      // Its page leaves the index while it is resized.
      {"large block reallocated while released, caches off", largeSize, false, true, false},
  };
  constexpr int kRounds = 150;
  // Meanwhile a third thread maps and unmaps large pages of a heap of its
  // own: the pages given back are mapped again at once, and the system's
  // work on the address space slows the releases down.
  std::atomic<bool> churning{true};
  std::thread churner([&churning] {
    SHeapMemory other;
    other.SetCaching(false);
    for (size_t step = 0; churning.load(std::memory_order_relaxed); ++step) {
      void* block = other.Allocate((size_t{1} << 18) << step % 4);
      static_cast<uint8_t*>(block)[0] = 1;
      other.Free(block);
    }
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(c.caching);
    void* neighbour = heap->Allocate(64);
    int reports = 0;
    for (int round = 0; round < kRounds; ++round) {
      void* block = heap->Allocate(c.size);
      ASSERT_NE(block, nullptr);
      std::atomic<int> ready{0};
      std::atomic<int> answers{0};
      void* moved = nullptr;
      auto release = [&](bool reallocate) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        if (reallocate) {
          void* result = nullptr;
          // Refused (1, not the heap's block) once the page went back.
          answers.fetch_add(heap->TryReallocate(block, c.size * 2, result) == 0 ? 0 : 1);
          moved = result;
        } else {
          answers.fetch_add(heap->Free(block));
        }
      };
      ZorvikTest::TraceCapture trace;
      std::thread other(release, false);
      release(c.reallocate);
      other.join();
      const bool reported = trace.Contains("not an allocated block");
      reports += reported ? 1 : 0;
      // A block resized in place stays one block: released whole after
      // the resize, or refused while its page was out of the index.
      if (moved == block) {
        EXPECT_FALSE(reported) << "round " << round << ": " << trace.All();
        if (answers.load() == 1) {
          heap->Free(moved);
        }
        continue;
      }
      // Otherwise one of the two found the block gone, told by the report
      // or by a refusal (the page was no longer the heap's).
      EXPECT_EQ((reported ? 1 : 0) + answers.load(), 1) << "round " << round << ": " << trace.All();
      if (moved != nullptr) {
        heap->Free(moved);
      }
    }
    EXPECT_EQ(reports > 0, c.pageStays);
    heap->Free(neighbour);
    EXPECT_EQ(heap->Validate(), 0);
  }
  churning = false;
  churner.join();
}

// What a release or a resize looks up without the lock it reads from the page
// index alone, never from the large page found there: a racing release of the
// same block may be giving that page back to the system meanwhile (the race
// above, which a machine under load lost once in many runs). Shown with the
// page's first system page, its header and its block's header, unreadable:
// asking whether the heap holds the block and resizing it within the room it
// has answer without touching them. In a process of its own, so that a read
// of the page fails this test alone.
TEST_F(HeapTest, LookupsWithoutTheLockReadNothingOfALargePage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    size_t size;
    bool caching;
  };
  const size_t normalPage = m_heap.GetNormalPageSize();
  const Case cases[] = {
      {"the smallest large block, caches on", normalPage - SHeapMemory::kLargeMargin + kUnit, true},
      {"1 MiB, caches on", size_t{1} << 20, true},
      {"1 MiB, caches off", size_t{1} << 20, false},
      {"1 MiB and a byte, caches off", (size_t{1} << 20) + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(c.caching);
          auto* block = static_cast<uint8_t*>(heap->Allocate(c.size));
          uint8_t* page = block - SHeapMemory::kLargeOverhead;
          const size_t systemPage = heap->GetSystemPageSize();
          if (block == nullptr || mprotect(page, systemPage, PROT_NONE) != 0) {
            std::_Exit(2);
          }
          const bool contains = heap->Contains(block);
          void* result = nullptr;
          const int answer = heap->TryReallocate(block, c.size / 2, result);
          mprotect(page, systemPage, PROT_READ | PROT_WRITE);
          const bool held = answer == 0 && result == block;
          heap->Free(block);
          std::_Exit(contains && held && heap->Validate() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Released large blocks wait in the large-page cache: to the lookups without
// the lock they are no blocks, whether their page is the one the cache took
// in last (named by the heap, its entries unchanged) or an older one (marked
// in its entries), so a resize or a release of one is reported; taken out
// again, each is a block once more, found without the lock.
TEST_F(HeapTest, LargeBlocksInTheLargePageCacheAreNoBlocksToLookupsWithoutTheLock) {
  std::unique_ptr<SHeapMemory> heap = MakeCountedHeap(true);
  const size_t normalPage = heap->GetNormalPageSize();
  const size_t sizes[] = {3 * normalPage, 5 * normalPage, 7 * normalPage};
  std::vector<void*> blocks;
  for (const size_t size : sizes) {
    blocks.push_back(heap->Allocate(size));
  }
  for (void* block : blocks) {
    heap->Free(block);
  }
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 3u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i + 1 == blocks.size() ? "the newest cached page" : "an older cached page");
    ZorvikTest::TraceCapture trace;
    EXPECT_FALSE(heap->Contains(blocks[i]));
    EXPECT_EQ(heap->Reallocate(blocks[i], kUnit), nullptr);
    EXPECT_EQ(heap->Free(blocks[i]), 0);
    EXPECT_TRUE(trace.Contains("Reallocate(")) << trace.All();
    EXPECT_TRUE(trace.Contains("Free(")) << trace.All();
  }
  EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 3u);
  // The oldest page first (its entries unmarked), then the newest.
  for (const size_t i : {size_t{0}, size_t{2}, size_t{1}}) {
    SCOPED_TRACE(i);
    void* again = heap->Allocate(sizes[i]);
    ASSERT_EQ(again, blocks[i]);
    EXPECT_TRUE(heap->Contains(again));
    void* result = nullptr;
    EXPECT_EQ(heap->TryReallocate(again, sizes[i] / 2, result), 0);
    EXPECT_EQ(result, again);
    EXPECT_EQ(StatsOf(*heap).nCachedLargePages, 2u - (i == 0 ? 0 : i == 2 ? 1 : 2));
  }
  for (void* block : blocks) {
    heap->Free(block);
  }
  EXPECT_EQ(heap->Validate(), 0);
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

// Page functions that place every page below 4 GiB, where the first leaf of
// the page index then holds them; null when no place is left there.
constexpr uintptr_t kLowPagesStart = uintptr_t{1} << 29;
constexpr uintptr_t kLowPagesEnd = uintptr_t{1} << 32;
std::atomic<uintptr_t> g_nextLowPlace{kLowPagesStart};

void* LowAllocatePages(size_t size, size_t alignment) {
  const uintptr_t align = std::max<size_t>(alignment, 0x10000);
  const uintptr_t span = (size + align - 1) / align * align;
  for (;;) {
    const uintptr_t place = (g_nextLowPlace.fetch_add(span + align) + align - 1) & ~(align - 1);
    if (place + span > kLowPagesEnd) {
      return nullptr;
    }
    void* base = mmap(reinterpret_cast<void*>(place), size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (base == reinterpret_cast<void*>(place)) {
      return base;
    }
    if (base != MAP_FAILED) {
      munmap(base, size);
    }
  }
}

void LowFreePages(void* base, size_t size) { munmap(base, size); }

// An address in the first 64 KiB of the address space is no block of a
// heap, and asking about it reads nothing there: also when the heap's pages
// fill the first leaf of its index, whose first window holds no page, and
// when this thread's cache of the heap took over the slot of a cache whose
// notes named a region at another note. On a thread of its own, whose caches
// start empty; each heap's first region at the place its case names (2 MiB
// apart, so at the first and the second of a cache's notes).
TEST_F(HeapTest, AnAddressInTheFirstWindowIsNoBlockOfAHeap) {
  void* probe = LowAllocatePages(0x10000, 0x10000);
  if (!probe) {
    GTEST_SKIP() << "no room for pages below 4 GiB here";
  }
  LowFreePages(probe, 0x10000);
  struct Case {
    const char* name;
    bool caching;
    uintptr_t firstPlace;
  };
  const Case cases[] = {
      {"caches off", false, kLowPagesStart},
      {"caches on, a region at the first note", true, kLowPagesStart},
      {"caches on, the cache slot taken over, a region at the second note", true,
       kLowPagesStart + (uintptr_t{2} << 20)},
  };
  std::thread([&cases] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      g_nextLowPlace = c.firstPlace;
      SHeapMemory heap;
      heap.SetPageFunctions(LowAllocatePages, LowFreePages);
      heap.SetMisuseFatal(false);
      heap.SetCaching(c.caching);
      void* block = heap.Allocate(64);
      ASSERT_LT(reinterpret_cast<uintptr_t>(block), kLowPagesEnd);
      for (const uintptr_t address : {uintptr_t{0x10}, uintptr_t{0x40}, uintptr_t{0xFFF0}}) {
        auto* low = reinterpret_cast<void*>(address);
        EXPECT_FALSE(heap.Contains(low));
        EXPECT_EQ(heap.Free(low), 1);
        void* result = nullptr;
        EXPECT_EQ(heap.TryReallocate(low, 64, result), 1);
        EXPECT_EQ(heap.GetBlockSize(low), 0u);
      }
      heap.Free(block);
      EXPECT_EQ(heap.Validate(), 0);
    }
  }).join();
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

}  // namespace
