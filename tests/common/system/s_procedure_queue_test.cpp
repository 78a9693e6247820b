// Procedure queues: draining, fences, exclusive entries, stop, reset and
// destruction while busy.
#include "common/system/s_procedure_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_thread.h"
#include "linux/platform/pf_sync.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using SSystem::SProcedureQueue;
using SSystem::SSignalEvent;
using SSystem::WAIT_ACQUIRED;

// A shared, ordered log of what procedures did.
class Log {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  bool Has(const std::string& line) const {
    for (const std::string& each : Lines()) {
      if (each == line) {
        return true;
      }
    }
    return false;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

class Step : public SSystem::SProcedure {
 public:
  Step(std::string name, Log* log, std::atomic<int>* destroyed = nullptr)
      : m_name(std::move(name)), m_log(log), m_destroyed(destroyed) {
    gate.Create(true);
  }
  ~Step() override {
    if (m_destroyed != nullptr) {
      ++*m_destroyed;
    }
  }
  void OnBegin() override { m_log->Add(m_name + " begin"); }
  void Run() override {
    gate.Wait(20000);
    if (during) {
      during();
    }
    m_log->Add(m_name + " run");
  }
  void OnEnd() override {
    m_log->Add(m_name + " end");
    ended = true;
  }
  void OnRequestStop(int code) override {
    m_log->Add(m_name + " stop " + std::to_string(code));
    ++stops;
  }

  SSignalEvent gate;  // set: Run passes; reset: Run waits for it
  std::function<void()> during;
  std::atomic<bool> ended{false};
  std::atomic<int> stops{0};

 private:
  std::string m_name;
  Log* m_log;
  std::atomic<int>* m_destroyed;
};

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(QueueTest, ExecuteQueuedRunsTwoEntriesInOrderAndLeavesTheQueueIdle) {
  Log log;
  Step a("a", &log), b("b", &log);
  SProcedureQueue queue;
  EXPECT_TRUE(queue.GetIdleEvent().IsSignaled());
  EXPECT_NE(queue.Post(&a), nullptr);
  EXPECT_FALSE(queue.GetIdleEvent().IsSignaled());
  queue.Post(&b);
  EXPECT_EQ(queue.ExecuteQueued(), 2);
  EXPECT_TRUE(queue.GetIdleEvent().IsSignaled());
  const std::vector<std::string> expected = {"a begin", "a run", "a end",
                                             "b begin", "b run", "b end"};
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(queue.ExecuteQueued(), 0);
  EXPECT_TRUE(queue.GetIdleEvent().IsSignaled());
  EXPECT_TRUE(queue.GetNoRunnerEvent().IsSignaled());
}

// A handle kept after its entry ran names nothing: cancelling with it never
// takes out a later entry, even one the allocator placed where the old entry
// was (the loop makes that reuse all but certain).
TEST_F(QueueTest, AStaleHandleNeverCancelsALaterEntry) {
  Log log;
  SProcedureQueue queue;
  for (int i = 0; i < 50; ++i) {
    Step first("first", &log);
    void* stale = queue.Post(&first);
    EXPECT_EQ(queue.ExecuteQueued(), 1);
    Step later("later", &log);
    void* handle = queue.Post(&later);
    EXPECT_NE(handle, stale);
    EXPECT_FALSE(queue.Cancel(stale));
    EXPECT_EQ(queue.ExecuteQueued(), 1) << "round " << i;
    EXPECT_TRUE(later.ended);
    EXPECT_FALSE(queue.Cancel(handle));
  }
  Step queued("queued", &log);
  EXPECT_TRUE(queue.Cancel(queue.Post(&queued)));
  EXPECT_EQ(queue.ExecuteQueued(), 0);
  EXPECT_FALSE(log.Has("queued begin"));
}

TEST_F(QueueTest, ServeRunsWhatComesOnTheCallingThreadUntilAStop) {
  Log log;
  Step a("a", &log), b("b", &log);
  SProcedureQueue queue;
  queue.Post(&a);
  // A stop requested before the serving thread begins ends it at once;
  // what is queued stays queued.
  queue.RequestStop(0);
  queue.Serve();
  EXPECT_TRUE(log.Lines().empty());
  queue.Reset();
  std::thread poster([&] {
    queue.Post(&a);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return a.ended.load(); }));
    queue.Post(&b);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return b.ended.load(); }));
    queue.RequestStop(0);
  });
  queue.Serve();
  poster.join();
  const std::vector<std::string> expected = {"a begin", "a run", "a end", "b begin", "b run", "b end"};
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_TRUE(queue.GetNoRunnerEvent().IsSignaled());
}

TEST_F(QueueTest, CompletionComesAfterOnEndAndAFenceKeepsQueueOrder) {
  Log log;
  Step a("a", &log), b("b", &log);
  SSignalEvent done, fence;
  done.Create(false);
  fence.Create(false);
  bool fenceSetBeforeB = false;
  bool fenceSetDuringA = true;
  a.during = [&] { fenceSetDuringA = fence.IsSignaled(); };
  b.during = [&] { fenceSetBeforeB = fence.IsSignaled(); };
  SProcedureQueue queue;
  queue.Post(&a, &done);
  queue.Post(nullptr, &fence);
  queue.Post(&b);
  ASSERT_EQ(queue.BeginThread(), 0);
  ASSERT_EQ(done.Wait(20000), WAIT_ACQUIRED);
  EXPECT_TRUE(a.ended.load());  // OnEnd came before the completion event
  ASSERT_EQ(fence.Wait(20000), WAIT_ACQUIRED);
  ASSERT_EQ(queue.GetIdleEvent().Wait(20000), WAIT_ACQUIRED);
  EXPECT_FALSE(fenceSetDuringA);
  EXPECT_TRUE(fenceSetBeforeB);
}

TEST_F(QueueTest, AutoDeleteProceduresAreDeletedAfterTheyRan) {
  Log log;
  std::atomic<int> destroyed{0};
  SProcedureQueue queue;
  queue.Post(new Step("x", &log, &destroyed), nullptr, true);
  queue.Post(new Step("y", &log, &destroyed), nullptr, true);
  EXPECT_EQ(queue.ExecuteQueued(), 2);
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_TRUE(log.Has("y end"));
}

// An exclusive entry between two others: taken after the first, and the last
// is not taken (even by an idle runner) until the exclusive one finished.
TEST_F(QueueTest, ExclusiveEntryRunsAloneBetweenItsNeighbours) {
  Log log;
  Step first("first", &log), exclusive("exclusive", &log), last("last", &log);
  first.gate.ResetSignal();
  bool lastStartedDuringExclusive = true;
  exclusive.during = [&] {
    // Three runners, one busy with first: an idle one would take last at
    // once if the exclusive entry did not hold the queue.
    lastStartedDuringExclusive =
        ZorvikTest::WaitUntil([&] { return log.Has("last begin"); }, std::chrono::milliseconds(200));
  };
  SProcedureQueue queue;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(queue.BeginThread(), 0);
  }
  queue.Post(&first);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return log.Has("first begin"); }));
  queue.Post(&exclusive, nullptr, false, true);
  queue.Post(&last);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return log.Has("last end"); }));
  EXPECT_FALSE(lastStartedDuringExclusive);
  const std::vector<std::string> lines = log.Lines();
  auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  EXPECT_LT(at("exclusive end"), at("last begin"));
  EXPECT_FALSE(log.Has("first run"));  // still held by its gate meanwhile
  first.gate.SetSignal();
  ASSERT_EQ(queue.GetIdleEvent().Wait(20000), WAIT_ACQUIRED);
  queue.Reset();
}

TEST_F(QueueTest, RequestStopReachesTheRunningProcedureOnceAndRunnersEnd) {
  Log log;
  Step running("running", &log), queued("queued", &log), deferred("deferred", &log);
  running.gate.ResetSignal();
  SProcedureQueue queue;
  queue.AddDeferredProcedure(&deferred);
  queue.AddDeferredProcedure(&deferred);
  ASSERT_EQ(queue.BeginThread(), 0);
  queue.Post(&running);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return log.Has("running begin"); }));
  // OnRequestStop comes either from RequestStop (running is current) or from
  // the runner as it makes it current; either way once.
  queue.RequestStop(0);
  queue.Post(&queued);
  running.gate.SetSignal();
  ASSERT_EQ(queue.GetNoRunnerEvent().Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(running.stops.load(), 1);
  EXPECT_TRUE(log.Has("running stop 0"));
  EXPECT_FALSE(log.Has("queued begin"));   // left queued by the stopped runner
  EXPECT_TRUE(log.Has("deferred run"));    // the ending runner runs the deferred list
  int deferredRuns = 0;
  for (const std::string& line : log.Lines()) {
    deferredRuns += line == "deferred run";
  }
  EXPECT_EQ(deferredRuns, 1);
  // A new runner after a stop (without Reset) does not serve the queue.
  ASSERT_EQ(queue.BeginThread(), 0);
  ASSERT_EQ(queue.GetNoRunnerEvent().Wait(20000), WAIT_ACQUIRED);
  EXPECT_FALSE(log.Has("queued begin"));
  queue.Reset();
}

TEST_F(QueueTest, ResetDeletesQueuedAutoDeleteProceduresAndServesAgain) {
  Log log;
  std::atomic<int> destroyed{0};
  SProcedureQueue queue;
  queue.Post(new Step("old1", &log, &destroyed), nullptr, true);
  queue.Post(new Step("old2", &log, &destroyed), nullptr, true);
  Step kept("kept", &log);
  queue.Post(&kept);  // not auto-delete: only dropped
  queue.RequestStop(0);
  queue.Reset();
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_TRUE(queue.GetIdleEvent().IsSignaled());
  EXPECT_TRUE(log.Lines().empty());

  SSignalEvent done;
  done.Create(false);
  Step fresh("fresh", &log);
  queue.Post(&fresh, &done);
  ASSERT_EQ(queue.BeginThread(), 0);
  ASSERT_EQ(done.Wait(20000), WAIT_ACQUIRED);
  EXPECT_TRUE(log.Has("fresh end"));
  queue.Reset();
}

TEST_F(QueueTest, ManyEntriesOverSeveralRunnersAllRunOnce) {
  struct Count : SSystem::SProcedure {
    void Run() override { ++runs; }
    std::atomic<int> runs{0};
  } count;
  SProcedureQueue queue;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(queue.BeginThread(), 0);
  }
  for (int i = 0; i < 2000; ++i) {
    queue.Post(&count);
  }
  SSignalEvent fence;
  fence.Create(false);
  queue.Post(nullptr, &fence, false, true);
  ASSERT_EQ(fence.Wait(20000), WAIT_ACQUIRED);
  ASSERT_EQ(queue.GetIdleEvent().Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(count.runs.load(), 2000);
}

// No thread can be had: BeginThread returns 1 at once instead of waiting for
// a runner that never starts.
TEST_F(QueueTest, BeginThreadFailsAtOnceWithoutThreads) {
  SSystem::Finalize();  // no idle stock thread to reuse
  SSystem::Initialize();
  ZPlatform::SetThreadCreationRefused(true);
  SProcedureQueue queue;
  EXPECT_EQ(queue.BeginThread(), 1);
  ZPlatform::SetThreadCreationRefused(false);
  EXPECT_TRUE(queue.GetNoRunnerEvent().IsSignaled());
}

// The owner destroys its queue while a runner is inside a long procedure:
// the destructor does not wait forever, frees nothing the runner still uses
// (ASan would report it), and drops the queued auto-delete procedures.
TEST_F(QueueTest, DestroyingABusyQueueIsClean) {
  Log log;
  std::atomic<int> destroyed{0};
  Step busy("busy", &log);
  busy.gate.ResetSignal();
  SSignalEvent done;
  done.Create(false);
  ZorvikTest::TraceCapture trace;
  {
    SProcedureQueue queue;
    ASSERT_EQ(queue.BeginThread(), 0);
    queue.Post(&busy, &done);
    queue.Post(new Step("dropped", &log, &destroyed), nullptr, true);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return log.Has("busy begin"); }));
  }
  EXPECT_TRUE(trace.Contains("SProcedureQueue destroyed while a runner is busy"));
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(busy.stops.load(), 1);  // told to stop with code 1
  EXPECT_TRUE(log.Has("busy stop 1"));
  busy.gate.SetSignal();
  ASSERT_EQ(done.Wait(20000), WAIT_ACQUIRED);
  // The runner finishes with the queue's shared state and returns its stock
  // thread to the pool.
  ASSERT_TRUE(ZorvikTest::WaitUntil(
      [] { return __atomic_load_n(&SSystem::SThread::m_countRunningStockThread, __ATOMIC_ACQUIRE) == 0; }));
  EXPECT_FALSE(log.Has("dropped begin"));
}

// A thread serving the queue itself (not a runner the queue started) while
// another thread destroys it: the serving thread finishes with the shared
// state, and a procedure that destroys the queue it runs on is clean too
// (ASan would report either).
TEST_F(QueueTest, DestroyingAQueueWhileAThreadServesItIsClean) {
  Log log;
  Step busy("busy", &log);
  busy.gate.ResetSignal();
  auto* queue = new SProcedureQueue;
  queue->Post(&busy);
  std::thread server([queue] { queue->Serve(); });
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return log.Has("busy begin"); }));
  {
    ZorvikTest::TraceCapture trace;
    delete queue;
    EXPECT_TRUE(trace.Contains("SProcedureQueue destroyed while a runner is busy"));
  }
  busy.gate.SetSignal();
  server.join();
  EXPECT_TRUE(log.Has("busy end"));

  auto* owned = new SProcedureQueue;
  Step last("last", &log);
  last.during = [owned] { delete owned; };
  owned->Post(&last);
  EXPECT_EQ(owned->ExecuteQueued(), 1);
  EXPECT_TRUE(log.Has("last end"));
}

}  // namespace
