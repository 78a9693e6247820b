// SSyncProcedure is deleted exactly once, whichever side finishes last.
#include "common/system/s_sync_procedure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/system/s_initialize.h"
#include "common/system/s_thread.h"
#include "support/wait_until.h"

namespace {

using SSystem::SSyncProcedure;
using SSystem::SThread;
using SSystem::WAIT_ACQUIRED;

// File-level, because the tests read the count after the wrapper that raised it is gone.
std::atomic<int> g_deleted{0};

// The inherited constructors take the inner procedure and the flag that hands over its ownership.
// The base destructor is virtual, so a deletion made inside SSyncProcedure through a base pointer
// is counted too.
class CountedSync : public SSyncProcedure {
 public:
  using SSyncProcedure::SSyncProcedure;
  ~CountedSync() override { g_deleted.fetch_add(1); }
};

// Run stays blocked until the test signals go, which lets a test decide whether Release comes
// before or after the end. The wait is bounded so that a failed test does not hang its thread.
class Blocked : public SSystem::SProcedure {
 public:
  Blocked() { go.Create(false); }
  void Run() override {
    go.Wait(20000);
    ++runs;
  }
  void OnEnd() override { ++ends; }
  SSystem::SSignalEvent go;
  std::atomic<int> runs{0}, ends{0};
};

class SyncProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    // The counter outlives each fixture, so a deletion from the previous test would otherwise add
    // to this one's count.
    g_deleted = 0;
  }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(SyncProcedureTest, ReleasedBeforeTheEndIsDeletedByOnEnd) {
  Blocked inner;
  auto* sync = new CountedSync(&inner, false);
  SThread thread;
  ASSERT_EQ(thread.Begin(sync), 0);
  // Run is still blocked on go here, so Release only gives up the owner's hold. Once go is
  // signalled, the thread may delete the wrapper at any moment and sync must not be used again.
  sync->Release();
  EXPECT_EQ(g_deleted.load(), 0);
  inner.go.SetSignal();
  // Waits on the thread, not on sync, which may already be deleted. OnEnd runs on that thread, so
  // the count is settled once the thread has ended.
  ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(g_deleted.load(), 1);
  EXPECT_EQ(inner.runs.load(), 1);
  EXPECT_EQ(inner.ends.load(), 1);
}

TEST_F(SyncProcedureTest, EndedFirstIsDeletedByRelease) {
  Blocked inner;
  inner.go.SetSignal();
  auto* sync = new CountedSync(&inner, false);
  SThread thread;
  ASSERT_EQ(thread.Begin(sync), 0);
  ASSERT_EQ(sync->Wait(20000), WAIT_ACQUIRED);
  // The wait on sync can return while OnEnd is still running. Waiting for the thread as well makes
  // the zero below mean that the end really left the wrapper to its owner.
  ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(g_deleted.load(), 0);
  sync->Release();
  EXPECT_EQ(g_deleted.load(), 1);
}

TEST_F(SyncProcedureTest, WaiterStillInsideWaitDeletesIt) {
  Blocked inner;
  auto* sync = new CountedSync(&inner, false);
  SThread thread;
  ASSERT_EQ(thread.Begin(sync), 0);
  int result = -1;
  std::thread waiter([&] { result = sync->Wait(-1); });
  // The waiter must be counted inside Wait before the owner lets go. Otherwise the wrapper could
  // be deleted before the waiter had called it.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return sync->GetWaiterCount() == 1; }));
  sync->Release();
  inner.go.SetSignal();
  waiter.join();
  EXPECT_EQ(result, WAIT_ACQUIRED);
  ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(g_deleted.load(), 1);
}

// The owner releases while a waiter may still be inside Wait after the end:
// the wrapper must outlive that waiter (ASan reports a use after free
// otherwise), and it is deleted once.
TEST_F(SyncProcedureTest, ReleaseAfterTheEndLeavesItToAWaiterStillInside) {
  // Whether the waiter leaves Wait before or after Release is down to scheduling, so many rounds
  // are run to meet both orders.
  for (int round = 0; round < 200; ++round) {
    g_deleted = 0;
    Blocked inner;
    auto* sync = new CountedSync(&inner, false);
    SThread thread;
    ASSERT_EQ(thread.Begin(sync), 0);
    std::thread waiter([&] { sync->Wait(-1); });
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return sync->GetWaiterCount() == 1; }));
    inner.go.SetSignal();
    ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
    sync->Release();
    // The waiter may be the one that deletes the wrapper, so the count is final only after the
    // join.
    waiter.join();
    ASSERT_EQ(g_deleted.load(), 1) << round;
  }
}

TEST_F(SyncProcedureTest, DeletesTheInnerProcedureWhenAsked) {
  struct Owned : SSystem::SProcedure {
    explicit Owned(std::atomic<int>* gone) : m_gone(gone) {}
    ~Owned() override { m_gone->fetch_add(1); }
    void Run() override {}
    std::atomic<int>* m_gone;
  };
  std::atomic<int> gone{0};
  // Passing true hands over the heap-allocated inner procedure; the tests with a Blocked on the
  // stack pass false.
  auto* sync = new CountedSync(new Owned(&gone), true);
  EXPECT_TRUE(sync->IsKindOf(&SSystem::SProcedure::m_RuntimeClass));
  EXPECT_EQ(sync->DynamicCast(&SSystem::SProcedure::m_RuntimeClass),
            static_cast<SSystem::SProcedure*>(sync));
  EXPECT_STREQ(sync->GetClassName(), "SSyncProcedure");
  SThread thread;
  ASSERT_EQ(thread.Begin(sync), 0);
  ASSERT_EQ(sync->Wait(20000), WAIT_ACQUIRED);
  ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  // The inner procedure is gone by the end of the thread, while the wrapper itself lives on until
  // Release.
  EXPECT_EQ(gone.load(), 1);
  sync->Release();
  EXPECT_EQ(g_deleted.load(), 1);
}

}  // namespace
