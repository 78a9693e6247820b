// The engine heap behind the memory hooks across Initialize and Finalize, and
// a process that runs on it from its start.
#include "common/system/s_heap_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_trace.h"
#include "support/engine_heap_child.h"
#include "support/scoped_env.h"
#include "heap_test_support.h"

namespace {

using namespace HeapTestSupport;

// The hooks as the program runs them, from a start on the standard allocator
// to the engine heap and back. These run in a child process, which starts the
// program anew, so its start-up reads the switch ZORVIK_ENGINE_HEAP as the
// fixture sets it: "0", on the standard allocator until the engine heap is
// turned on, whatever the build (an optimised build otherwise makes the heap
// at its first class registration, before main) and whatever the run of the
// suite itself has.
class HeapHooksTest : public ::testing::Test {
 protected:
  HeapHooksTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  ZorvikTest::ScopedEnv m_switch{"ZORVIK_ENGINE_HEAP", "0"};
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
