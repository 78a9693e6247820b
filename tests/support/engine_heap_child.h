// Tests whose body runs in a child process on the engine heap, in any run of
// the suite: the child starts the test program anew (the "threadsafe"
// death-test style) with ZORVIK_ENGINE_HEAP=1, so the engine heap serves it
// from its start and misuse is fatal there.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/system/s_heap_memory.h"
#include "support/scoped_env.h"

// A check inside a child: a failure names its line and ends the child.
#define CHILD_CHECK(condition)                                                     \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
      std::_Exit(1);                                                               \
    }                                                                              \
  } while (0)

namespace ZorvikTest {

class EngineHeapChildTest : public ::testing::Test {
 protected:
  EngineHeapChildTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // In the child: the blocks in use in the engine heap once the calling
  // thread's cache went back, after a full check of the heap (which ends
  // the child when it fails).
  static size_t UsedBlocks() {
    SSystem::SHeapMemory* heap = SSystem::SHeapMemory::GetEngineHeap();
    CHILD_CHECK(heap != nullptr);
    heap->FlushThreadCache();
    SSystem::SHeapMemory::Statistics stats;
    CHILD_CHECK(heap->Validate(&stats) == 0);
    return stats.nUsedBlocks;
  }

 private:
  ScopedEnv m_switch{"ZORVIK_ENGINE_HEAP", "1"};
};

}  // namespace ZorvikTest
