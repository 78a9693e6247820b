// "Thread" and "Runnable" through scripts, on real threads: start once,
// targets and derived classes, join with and without bound, sleep and its
// stop request, the current thread in each kind of context, exceptions of a
// thread's run, the cap of running threads, and the machine's shutdown
// stopping threads that loop, sleep or block in a native call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/palimor/classes/pl_thread.h"
#include "common/system/s_limits.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_thread.h"
#include "pl_script_support.h"
#include "support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A machine with the library's first group (Runnable and Thread among it).
class PLThreadClassTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(1));
    context = new Palimor::PLContext(machine);
  }
  std::string Again(const std::string& source) { return Run(source, false); }
  // The global's text, read under the machine's own look-up.
  std::string Global(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(context, name);
    return value != nullptr ? TextOf(value) : "<none>";
  }
  // Offers the natives of the class Probe (see below) to this machine.
  void LoadProbeNatives();
  // Waits (60 s at most) until script threads have called Probe.reached()
  // count times in all: how a thread tells that it has reached the code
  // under test (reading a global that it writes would race).
  bool WaitForProbes(int count);
};

std::atomic<int> g_probes{0};
SSystem::SSignalEvent* g_release = nullptr;

Palimor::PLObject* ProbeReached(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  g_probes.fetch_add(1);
  return nullptr;
}

// Blocks until the test lets it go, without looking at the stop request.
Palimor::PLObject* ProbeBlock(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  g_probes.fetch_add(1);
  g_release->Wait(SSystem::WAIT_INFINITE);
  return nullptr;
}

void PLThreadClassTest::LoadProbeNatives() {
  static Palimor::PLNativeEntryRecord records[] = {{u"Probe_reached", &ProbeReached, nullptr},
                                                   {u"Probe_block", &ProbeBlock, nullptr}};
  static bool registered = false;
  if (!registered) {
    for (auto& record : records) {
      Palimor::PLVirtualMachine::RegisterNativeEntry(&record);
    }
    registered = true;
  }
  machine->LoadNativeEntries();
  g_probes = 0;
  Run("class Probe { static native var reached(); static native var block(); }");
}

bool PLThreadClassTest::WaitForProbes(int count) {
  Clock::time_point start = Clock::now();
  while (MillisSince(start) < 60000) {
    if (g_probes.load() >= count) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TEST_F(PLThreadClassTest, RunsOnceThroughTargetOrOverride) {
  const Row rows[] = {
      {"var n = 0; class W extends Thread { function run() { n = n + 1; } }"
       "var t = new W(); t.start(); t.start(); t.join(); t.start(); result = n;",
       "1"},
      {"var n = 0; class R extends Runnable { function run() { n = n + 10; } }"
       "var t = new Thread(new R()); t.start(); t.join(); result = n;",
       "10"},
      // Without target the built-in run does nothing, and the thread ends.
      {"var t = new Thread(); t.start(); t.join(); t.join(50); result = 'ended';", "ended"},
      // "run" called directly runs the target on the caller's thread.
      {"var n = 0; class R extends Runnable { function run() { n = n + 1; } }"
       "new Thread(new R()).run(); result = n;",
       "1"},
      // Fields of a derived thread class live on its object.
      {"class W extends Thread { var got = 0; function run() { got = 42; } }"
       "var t = new W(); t.start(); t.join(); result = t.got;",
       "42"},
      // Joining a thread that never started returns at once.
      {"new Thread().join(); result = 'done';", "done"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLThreadClassTest, ThisChecks) {
  Palimor::PLObject* other = context->NewInteger(1, Palimor::integerInt64);
  EXPECT_EQ("raised: Thread.start の this が Thread ではありません", CallDirectly(u"Thread", u"start", other, {}));
  EXPECT_EQ("raised: Thread.join の this が Thread ではありません", CallDirectly(u"Thread", u"join", other, {}));
  // run on anything else does nothing and raises nothing.
  EXPECT_EQ("raised: ", CallDirectly(u"Thread", u"run", other, {}));
  context->ReleaseObject(other);
  EXPECT_EQ("!純粋仮想関数を呼び出しています", Run("class R extends Runnable { } new R().run();"));
}

TEST_F(PLThreadClassTest, JoinWithBoundAndSleep) {
  Run("var t = null; class W extends Thread { function run() { Thread.sleep(60000); } }");
  Run("t = new W(); t.start();", false);
  Clock::time_point start = Clock::now();
  Again("t.join(50);");
  int64_t waited = MillisSince(start);
  EXPECT_GE(waited, 50);
  EXPECT_LT(waited, 30000);
  start = Clock::now();
  Again("Thread.sleep(25);");
  EXPECT_GE(MillisSince(start), 25);
  Again("Thread.sleep(); Thread.sleep(-5);");
  // The sleeping thread is stopped by the machine's shutdown, well before
  // its sleep would end.
  start = Clock::now();
  machine->Shutdown();
  EXPECT_LT(MillisSince(start), 9000);
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
}

TEST_F(PLThreadClassTest, CurrentThreadInEachContext) {
  Run("class W extends Thread { var same = false; function run() { same = Thread.currentThread() == this; } }"
      "var t = new W(); t.start(); t.join(); result = t.same;");
  EXPECT_EQ("true", Global(u"result"));
  // The test's own context stands for no thread; the machine's main context
  // for the machine's own Thread object.
  EXPECT_EQ("true", Again("result = Thread.currentThread() == null;"));
  Palimor::PLContext* main = machine->GetMainContext();
  ASSERT_NE(machine->GetMainThread(), nullptr);
  machine->RunScriptText(main, u"result = Thread.currentThread();", u"main.txt");
  Palimor::PLObject* current = machine->GetMember(context, u"result");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Dereference(), machine->GetMainThread());
  context->ReleaseObject(current);
  // A runnable posted to an engine thread runs with no current thread.
  Again("var posted = 'not run'; class R extends Runnable { function run() {"
        "posted = Thread.currentThread() == null ? 'no thread' : 'a thread'; } } var r = new R();");
  Palimor::PLObject* runnable = machine->GetMember(context, u"r");
  auto* procedure = new Palimor::PLThread::RunnableProcedure(machine, nullptr, runnable->Dereference());
  context->ReleaseObject(runnable);
  SSystem::SThread engineThread;
  ASSERT_EQ(engineThread.Begin(procedure), 0);
  ASSERT_EQ(engineThread.Wait(60000), 0);
  EXPECT_EQ("no thread", Global(u"posted"));
}

TEST_F(PLThreadClassTest, PostedRunnableExceptionsAndNullAreDropped) {
  ZorvikTest::TraceCapture trace;
  Run("class R extends Runnable { function run() { throw 'posted failure'; } } var r = new R();");
  Palimor::PLObject* runnable = machine->GetMember(context, u"r");
  for (Palimor::PLObject* target : {runnable->Dereference(), static_cast<Palimor::PLObject*>(nullptr)}) {
    auto* procedure = new Palimor::PLThread::RunnableProcedure(machine, nullptr, target);
    SSystem::SThread engineThread;
    ASSERT_EQ(engineThread.Begin(procedure), 0);
    ASSERT_EQ(engineThread.Wait(60000), 0);
  }
  context->ReleaseObject(runnable);
  EXPECT_FALSE(trace.Contains("posted failure"));
  EXPECT_FALSE(context->HasException());
}

TEST_F(PLThreadClassTest, ExceptionOfRunReachesTheTraceOnly) {
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ("after", Run("class W extends Thread { function run() { throw 'thread failure'; } }"
                         "var t = new W(); t.start(); t.join(); result = 'after';"));
  EXPECT_TRUE(trace.Contains("thread failure")) << trace.All();
}

TEST_F(PLThreadClassTest, DumpStackTracesTheFrames) {
  ZorvikTest::TraceCapture trace;
  Run("function inner() { Thread.dumpStack(); } inner(); result = 1;");
  EXPECT_FALSE(trace.All().empty());
  EXPECT_EQ(trace.Texts().back(), "\n");
}

TEST_F(PLThreadClassTest, CapOfRunningThreads) {
  Run("var sleepers = []; class W extends Thread { function run() { Thread.sleep(60000); } }");
  std::string cap = std::to_string(SSystem::kMaxScriptThreads);
  EXPECT_EQ("ok", Again("for (var i = 0; i < " + cap + "; i++) { var t = new W(); t.start(); sleepers[i] = t; }"
                        "result = 'ok';"));
  EXPECT_EQ(machine->GetRunningThreadCount(), SSystem::kMaxScriptThreads);
  EXPECT_EQ("!Thread.start: 実行中のスレッド数が上限 (" + cap + ") に達しています",
            Again("var extra = new W(); extra.start();"));
  EXPECT_EQ(machine->GetRunningThreadCount(), SSystem::kMaxScriptThreads);
  Clock::time_point start = Clock::now();
  machine->Shutdown();
  EXPECT_LT(MillisSince(start), 30000);
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
}

TEST_F(PLThreadClassTest, ShutdownStopsLoopingAndSleepingThreads) {
  ZorvikTest::TraceCapture trace;
  LoadProbeNatives();
  Again("class L extends Thread { function run() { Probe.reached(); var k = 0; while (true) { k = k + 1; } } }"
        "class S extends Thread { function run() { Probe.reached(); Thread.sleep(600000); } }"
        "var l = new L(); var s = new S(); l.start(); s.start();");
  ASSERT_TRUE(WaitForProbes(2));
  EXPECT_EQ(machine->GetRunningThreadCount(), 2);
  Clock::time_point start = Clock::now();
  machine->Shutdown();
  EXPECT_LT(MillisSince(start), 9000);
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
  EXPECT_FALSE(trace.Contains("left to end on its own"));
}

TEST_F(PLThreadClassTest, ThreadBlockedInANativeIsLeftToEndOnItsOwn) {
  LoadProbeNatives();
  SSystem::SSignalEvent release;
  release.Create(false);
  g_release = &release;
  int32_t rounds = Palimor::PLThread::s_nStopRounds;
  Palimor::PLThread::s_nStopRounds = 50;
  ZorvikTest::TraceCapture trace;
  Again("class B extends Thread { function run() { Probe.block(); } } var b = new B(); b.start();");
  ASSERT_TRUE(WaitForProbes(1));
  // Shutdown gives up on the blocked thread, names it and returns.
  machine->StopAllThreads();
  EXPECT_TRUE(trace.Contains("Palimor thread of class B did not stop")) << trace.All();
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
  // Once the native returns, the stop request ends the thread, which lets
  // go of its object and context on its own.
  Palimor::PLObject* thread = machine->GetMember(context, u"b");
  Palimor::PLObject* object = Palimor::PLObject::Retain(thread->Dereference());
  context->ReleaseObject(thread);
  release.SetSignal();
  Clock::time_point start = Clock::now();
  while (object->GetRefCount() > 2 && MillisSince(start) < 60000) {
    std::this_thread::yield();
  }
  // This test's reference and the global's are what is left.
  EXPECT_EQ(object->GetRefCount(), 2);
  context->ReleaseObject(object);
  Palimor::PLThread::s_nStopRounds = rounds;
  g_release = nullptr;
}

// Many short threads started and joined from several script threads at
// once: the running list, the count and the references stay consistent.
TEST_F(PLThreadClassTest, ManyThreadsStartAndEndConcurrently) {
  EXPECT_EQ("200", Run("var total = 0; class Inner extends Thread { var v = 0; function run() { v = 1; } }"
                       "class Outer extends Thread { var sum = 0; function run() {"
                       "for (var i = 0; i < 50; i++) { var t = new Inner(); t.start(); t.join(); sum = sum + t.v; } } }"
                       "var a = []; for (var i = 0; i < 4; i++) { a[i] = new Outer(); a[i].start(); }"
                       "for (var i = 0; i < 4; i++) { a[i].join(); total = total + a[i].sum; } result = total;"));
  EXPECT_EQ(machine->GetRunningThreadCount(), 0);
}

}  // namespace
