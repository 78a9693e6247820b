// Threads, the per-thread slots and the stock-thread pool.
#include "common/system/s_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_object.h"
#include "common/system/s_platform_services.h"
#include "linux/platform/pf_sync.h"
#include "linux/platform/pf_thread.h"
#include "support/thread_count.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using SSystem::SThread;
using SSystem::WAIT_ACQUIRED;

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }

  static int Idle() {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    return SThread::m_countStockedThread;
  }
  static int Busy() { return __atomic_load_n(&SThread::m_countRunningStockThread, __ATOMIC_ACQUIRE); }
};

// Records the hooks it sees on the thread that runs it.
class Recorder : public SSystem::SProcedure {
 public:
  Recorder() { go.Create(false); }
  void OnBegin() override { calls += "begin,"; }
  void Run() override {
    calls += "run,";
    current = SThread::GetCurrentThread();
    id = ZPlatform::CurrentThreadId();
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
    go.Wait(20000);
  }
  void OnEnd() override { calls += "end"; }

  SSystem::SSignalEvent go;
  std::string calls, threadName;
  SThread* current = nullptr;
  uint32_t id = 0;
};

TEST_F(ThreadTest, BeginRunsTheHooksOnTheNewThreadAndWaitSeesItsEnd) {
  SThread thread;
  EXPECT_FALSE(thread.IsRunning());  // never begun
  EXPECT_EQ(thread.Wait(0), SSystem::WAIT_FAILED);
  thread.SetName(u"worker-スレッド");  // 22 bytes of UTF-8
  Recorder recorder;
  ASSERT_EQ(thread.Begin(&recorder), 0);
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.Wait(0), SSystem::WAIT_TIMEOUT);
  Recorder other;
  EXPECT_EQ(thread.Begin(&other), 1);  // already has a procedure: starts nothing
  recorder.go.SetSignal();
  ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  EXPECT_TRUE(thread.IsSignaled());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(recorder.calls, "begin,run,end");
  EXPECT_EQ(other.calls, "");
  EXPECT_EQ(recorder.current, &thread);
  EXPECT_EQ(recorder.id, thread.GetThreadId());
  EXPECT_EQ(recorder.threadName, "worker-スレ");  // 15 bytes at most, whole characters
  EXPECT_EQ(SThread::GetCurrentThread(), nullptr);  // not an engine thread

  thread.Close();
  EXPECT_EQ(thread.GetProcedure(), nullptr);
  other.go.SetSignal();
  ASSERT_EQ(thread.Begin(&other), 0);  // closed: may begin again
  EXPECT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
}

TEST_F(ThreadTest, BeginFailsCleanlyWhenNoThreadCanBeCreated) {
  SThread thread;
  Recorder recorder;
  recorder.go.SetSignal();
  ZPlatform::SetThreadCreationRefused(true);
  EXPECT_EQ(thread.Begin(&recorder), 1);
  EXPECT_EQ(SThread::BeginStockThread([](void*) {}, nullptr), nullptr);
  ZPlatform::SetThreadCreationRefused(false);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.Begin(&recorder), 0);  // the failure left it idle
  EXPECT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(Busy(), 0);
}

class Named : public SSystem::SObject {};

TEST_F(ThreadTest, LocalStorageIsPerThreadAndReturnsTheReplacedValue) {
  Named a, b, c;
  EXPECT_EQ(SThread::SetLocalStorageAs(u"scene", &a), nullptr);
  EXPECT_EQ(SThread::SetLocalStorageAs(u"scene", &b), &a);
  EXPECT_EQ(SThread::SetLocalStorageAs(u"other", &c), nullptr);
  EXPECT_EQ(SThread::GetLocalStorage(u"scene"), &b);
  EXPECT_EQ(SThread::GetLocalStorage(u"missing"), nullptr);

  // Another engine thread has a map of its own, deleted when it ends (ASan
  // reports a leak otherwise); so does a thread the engine did not start.
  struct Store : SSystem::SProcedure {
    void Run() override {
      seen = SThread::GetLocalStorage(u"scene");
      first = SThread::SetLocalStorageAs(u"scene", value);
    }
    SSystem::SObject* value = nullptr;
    SSystem::SObject* seen = &dummy;
    SSystem::SObject* first = &dummy;
    Named dummy;
  } store;
  store.value = &c;
  SThread thread;
  ASSERT_EQ(thread.Begin(&store), 0);
  ASSERT_EQ(thread.Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(store.seen, nullptr);
  EXPECT_EQ(store.first, nullptr);
  std::thread plain([&] { EXPECT_EQ(SThread::SetLocalStorageAs(u"scene", &a), nullptr); });
  plain.join();
  EXPECT_EQ(SThread::GetLocalStorage(u"scene"), &b);
}

TEST(ThreadSlotsTest, StorageRefusesBeforeInitialize) {
  Named value;
  EXPECT_EQ(SSystem::g_tlsStorage, ZPlatform::kNoThreadSlot);
  EXPECT_EQ(SThread::SetLocalStorageAs(u"x", &value), nullptr);
  EXPECT_EQ(SThread::GetLocalStorage(u"x"), nullptr);
}

void Increment(void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }

// Two jobs in a row on an idle pool run on the same pooled thread.
TEST_F(ThreadTest, StockThreadIsReusedForTheNextJob) {
  ZorvikTest::TraceCapture trace;
  std::atomic<int> done{0};
  SThread* first = SThread::BeginStockThread(&Increment, &done);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == 1 && Idle() == 1; }));
  SThread* second = SThread::BeginStockThread(&Increment, &done);
  EXPECT_EQ(second, first);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == 2 && Idle() == 1; }));
  int created = 0;
  for (const std::string& text : trace.Texts()) {
    created += text == "new StockThread\n";
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Busy(), 0);
}

struct Gate {
  Gate() { open.Create(false); }
  static void Pass(void* data) {
    auto* gate = static_cast<Gate*>(data);
    gate->arrived.fetch_add(1);
    gate->open.Wait(20000);
    gate->left.fetch_add(1);
  }
  SSystem::SSignalEvent open;
  std::atomic<int> arrived{0}, left{0};
};

// A gate whose job marks itself ending (twice) before it waits.
void PassEnding(void* data) {
  SThread::MarkStockJobEnding();
  SThread::MarkStockJobEnding();
  Gate::Pass(data);
}

// While a job that marked itself ending holds the only stock thread, a
// returning start gives null (a plain start still starts a thread); once
// that thread is idle it gets the next job. Marks on other threads, or twice
// in one job, leave nothing behind: with the pool busy and nothing ending, a
// returning start starts a thread.
TEST_F(ThreadTest, ReturningStartWaitsForAThreadOnItsWayBack) {
  SThread::MarkStockJobEnding();  // not a stock thread
  Gate ending;
  SThread* thread = SThread::BeginStockThread(&PassEnding, &ending);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return ending.arrived == 1; }));
  std::atomic<int> done{0};
  EXPECT_EQ(SThread::BeginReturningStockThread(&Increment, &done), nullptr);
  EXPECT_EQ(done.load(), 0);
  Gate plain;
  ASSERT_NE(SThread::BeginStockThread(&Gate::Pass, &plain), nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return plain.arrived == 1; }));
  ending.open.SetSignal();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Idle() == 1; }));
  EXPECT_EQ(SThread::BeginReturningStockThread(&Increment, &done), thread);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == 1 && Idle() == 1; }));
  Gate busy;
  ASSERT_EQ(SThread::BeginStockThread(&Gate::Pass, &busy), thread);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return busy.arrived == 1 && Idle() == 0; }));
  EXPECT_NE(SThread::BeginReturningStockThread(&Increment, &done), nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == 2; }));
  plain.open.SetSignal();
  busy.open.SetSignal();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return plain.left == 1 && busy.left == 1 && Busy() == 0; }));
}

// With at least 2n + 8 idle threads, a finishing thread retires instead of
// parking, handing its deletion to another stock thread.
TEST_F(ThreadTest, PoolRetiresThreadsAboveTheIdleLimit) {
  const int limit = 2 * static_cast<int>(SSystem::GetLogicalProcessorCount()) + 8;
  const int extra = 3;
  ZorvikTest::TraceCapture trace;
  Gate gate;
  for (int i = 0; i < limit + extra; ++i) {
    ASSERT_NE(SThread::BeginStockThread(&Gate::Pass, &gate), nullptr);
  }
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return gate.arrived == limit + extra; }));
  EXPECT_EQ(Idle(), 0);
  gate.open.SetSignal();
  auto retired = [&] {
    int count = 0;
    for (const std::string& text : trace.Texts()) {
      count += text == "delete StockThread\n";
    }
    return count;
  };
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return retired() == extra && Busy() == 0; }))
      << retired() << " retired, " << Busy() << " busy";
  EXPECT_EQ(Idle(), limit);
  EXPECT_EQ(gate.left.load(), limit + extra);
}

// A job begun on a parked thread may run, finish and retire that thread
// (the pool being full again) before its caller has returned: the caller
// must not read the retired thread's record after handing the job over.
TEST_F(ThreadTest, JobsBegunWhileThreadsRetireAreHandedOverSafely) {
  const int limit = 2 * static_cast<int>(SSystem::GetLogicalProcessorCount()) + 8;
  std::atomic<int> done{0};
  int begun = 0;
  for (int round = 0; round < 150; ++round) {
    Gate gate;
    for (int i = 0; i < limit + 4; ++i) {
      ASSERT_NE(SThread::BeginStockThread(&Gate::Pass, &gate), nullptr);
    }
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return gate.arrived == limit + 4; }));
    gate.open.SetSignal();
    // While the gated jobs park and the surplus retires, more jobs start on
    // the threads that have just parked.
    while (gate.left < limit + 4) {
      if (SThread::BeginStockThread(&Increment, &done) != nullptr) {
        ++begun;
      }
    }
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Busy() == 0; }));
  }
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == begun; }));
}

// A host whose clients came and went all at once keeps no pool of its
// busiest hour: parked threads end after the quiet time, and the pool makes
// threads again for later work. A thread taken from the pool just as its
// quiet time ends runs its job all the same.
TEST_F(ThreadTest, ParkedThreadsEndAfterAQuietTime) {
  struct QuietTime {
    explicit QuietTime(int64_t ms) { SThread::SetStockThreadIdleEnd(ms); }
    ~QuietTime() { SThread::SetStockThreadIdleEnd(20000); }
  };
  const int before = ZorvikTest::CountProcessThreads();
  {
    QuietTime quiet(150);
    Gate gate;
    constexpr int kJobs = 12;
    for (int i = 0; i < kJobs; ++i) {
      ASSERT_NE(SThread::BeginStockThread(&Gate::Pass, &gate), nullptr);
    }
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return gate.arrived == kJobs; }));
    gate.open.SetSignal();
    // The first to park may have ended before the last has parked.
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return gate.left == kJobs; }));
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Idle() == 0 && Busy() == 0; }))
        << Idle() << " parked, " << Busy() << " busy";
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return ZorvikTest::CountProcessThreads() <= before; }))
        << ZorvikTest::CountProcessThreads() << " threads, " << before << " before";
    std::atomic<int> done{0};
    ASSERT_NE(SThread::BeginStockThread(&Increment, &done), nullptr);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == 1; }));
  }
  QuietTime brief(1);
  std::atomic<int> done{0};
  int begun = 0;
  for (int i = 0; i < 2000; ++i) {
    if (SThread::BeginStockThread(&Increment, &done) != nullptr) {
      ++begun;
    }
    if (i % 64 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return done == begun; })) << done << " of " << begun;
  EXPECT_EQ(begun, 2000);
}

TEST_F(ThreadTest, NullWorkEndsOneIdleThread) {
  std::atomic<int> done{0};
  ASSERT_NE(SThread::BeginStockThread(&Increment, &done), nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Idle() == 1 && Busy() == 0; }));
  EXPECT_EQ(SThread::BeginStockThread(nullptr, nullptr), nullptr);
  EXPECT_EQ(Idle(), 0);
  EXPECT_EQ(Busy(), 0);  // ending a thread is not work
  EXPECT_EQ(SThread::BeginStockThread(nullptr, nullptr), nullptr);  // none left: nothing made
}

// Finalize waits for a busy stock thread to finish its job and then ends it,
// instead of stopping only the idle ones and leaving a live thread behind.
TEST(StockThreadShutDownTest, FinalizeWaitsForBusyStockThreadsAndEndsThem) {
  SSystem::Initialize();
  ZorvikTest::TraceCapture trace;
  Gate gate;
  ASSERT_NE(SThread::BeginStockThread(&Gate::Pass, &gate), nullptr);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return gate.arrived == 1; }));
  std::thread opener([&] {
    // Let the job go once Finalize has begun.
    ZorvikTest::WaitUntil([&] { return trace.Contains("SSystem::Finalize\n"); });
    gate.open.SetSignal();
  });
  SSystem::Finalize();
  opener.join();
  EXPECT_EQ(gate.left.load(), 1);
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  EXPECT_EQ(SThread::m_countStockedThread, 0);
  EXPECT_EQ(SThread::m_pStockThread, nullptr);
  EXPECT_EQ(SThread::m_countRunningStockThread, 0);
}

}  // namespace
