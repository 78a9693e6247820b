// The engine heap: block layout edge cases, misuse, refused pages, lock order,
// many threads, and the hooks across Initialize and Finalize.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_memory.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"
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

void ResetPageCounters() {
  g_pageAllocations = 0;
  g_pageReleases = 0;
  g_refusalsLeft = 0;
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

std::unique_ptr<SHeapMemory> MakeCountedHeap() {
  ResetPageCounters();
  auto heap = std::make_unique<SHeapMemory>();
  heap->SetPageFunctions(CountingAllocatePages, CountingFreePages);
  heap->SetMisuseFatal(false);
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

TEST_F(HeapTest, MisuseIsTracedIgnoredAndNeverReused) {
  for (const BadBlock& bad : kBadBlocks) {
    SCOPED_TRACE(bad.name);
    uint8_t* pointer = bad.make(m_heap);
    Stats before = StatsOf(m_heap);
    {
      ZorvikTest::TraceCapture trace;
      EXPECT_EQ(m_heap.Free(pointer), 0);
      EXPECT_EQ(m_heap.Reallocate(pointer, 4096), nullptr);
      EXPECT_TRUE(trace.Contains("Free(")) << trace.All();
      EXPECT_TRUE(trace.Contains("Reallocate(")) << trace.All();
      EXPECT_TRUE(trace.Contains("not an allocated block")) << trace.All();
    }
    Stats after = StatsOf(m_heap);
    EXPECT_EQ(after.nUsedBlocks, before.nUsedBlocks);
    EXPECT_EQ(after.nFreeBlocks, before.nFreeBlocks);
    // Never reused: fresh blocks do not overlap each other.
    auto* a = static_cast<uint8_t*>(m_heap.Allocate(48));
    auto* b = static_cast<uint8_t*>(m_heap.Allocate(48));
    EXPECT_TRUE(a + 48 <= b || b + 48 <= a);
  }
}

TEST_F(HeapTest, MisuseIsFatalInTheCheckedBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const BadBlock& bad : kBadBlocks) {
    SCOPED_TRACE(bad.name);
    EXPECT_DEATH(
        {
          ZPlatform::SetTraceSink(TraceToStderr, nullptr);
          SHeapMemory heap;
          heap.SetMisuseFatal(true);
          heap.Free(bad.make(heap));
        },
        "not an allocated block");
  }
#ifdef ZORVIK_CHECKED_BUILD
  SHeapMemory fresh;
  EXPECT_DEATH(
      {
        ZPlatform::SetTraceSink(TraceToStderr, nullptr);
        void* block = fresh.Allocate(32);
        fresh.Free(block);
        fresh.Reallocate(block, 64);
      },
      "Reallocate\\(.*not an allocated block");
#endif
}

TEST_F(HeapTest, PointerOutsideTheHeapIsNotItsToFree) {
  int onStack = 0;
  auto foreign = std::make_unique<char[]>(64);
  void* block = m_heap.Allocate(64);
  EXPECT_EQ(m_heap.Free(&onStack), 1);
  EXPECT_EQ(m_heap.Free(foreign.get()), 1);
  EXPECT_FALSE(m_heap.Contains(foreign.get()));
  EXPECT_TRUE(m_heap.Contains(block));
  EXPECT_EQ(StatsOf(m_heap).nUsedBlocks, 1u);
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
// normal/large boundary; every block carries a pattern checked before it is
// released, and the heap is walked while they run.
TEST(HeapStressTest, EightThreadsKeepBlocksAndHeapIntact) {
  auto heap = std::make_unique<SHeapMemory>();
  const size_t boundary = heap->GetNormalPageSize() - SHeapMemory::kLargeMargin;
  constexpr int kThreads = 8;
  constexpr int kOperations = 6000;
  std::atomic<int> running{kThreads};
  std::atomic<int> faults{0};

  auto worker = [&](int index) {
    struct Live {
      uint8_t* block;
      size_t size;
      uint8_t seed;
    };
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
      if (action < 80) {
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
#define CHILD_CHECK(condition)                                                  \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
      std::_Exit(1);                                                            \
    }                                                                           \
  } while (0)

void StartEngineWithHeapHooks() {
  ZPlatform::SetTraceSink(TraceToStderr, nullptr);
  SSystem::g_bEngineHeapHooks = true;
  SSystem::Initialize();
  CHILD_CHECK(SSystem::SHeapMemory::GetEngineHeap() != nullptr);
  CHILD_CHECK(vkl_stub_malloc == vkl_heap_malloc);
  CHILD_CHECK(vkl_stub_relloc == vkl_heap_relloc);
  CHILD_CHECK(vkl_stub_free == vkl_heap_free);
}

TEST(HeapHooksTest, FinalizeWithoutLiveBlocksRestoresTheStandardHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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

// A block released by a static destructor after the last Finalize.
struct LateRelease {
  void* block = nullptr;
  ~LateRelease() {
    vkl_stub_free(block);
    std::fprintf(stderr, "released late\n");
  }
};

TEST(HeapHooksTest, BlocksLiveAtFinalizeStayValidAndAreReleasedByOwnership) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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

}  // namespace
