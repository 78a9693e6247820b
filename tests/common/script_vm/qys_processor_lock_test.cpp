// The machine-wide stop with contexts running endless loops on four threads,
// and the processor's start-up: its objects and the order of the
// system-call table.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_signal_event.h"
#include "linux/platform/pf_process_barrier.h"
#include "qys_processor_fixture.h"
#include "support/qys_jit_runner.h"
#include "support/wait_until.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;
using ZorvikTest::WaitUntil;

class ProcessorStartUp : public ::testing::Test {
 protected:
  void SetUp() override { Initialize(); }
  void TearDown() override { Finalize(); }
};

// Contexts on threads of their own, each with its own machine and blocks;
// they run until the test ends them.
class ContextThreads : public ProcessorStartUp {
 protected:
  static constexpr int kContexts = 4;

  // An endless loop that counts its rounds in r1, then runs body.
  static std::vector<uint8_t> CountingLoop(const std::function<void(ScriptAssembler&)>& body) {
    ScriptAssembler a;
    const auto loop = a.NewLabel();
    a.Bind(loop);
    a.AddImmediate(1, 1, 1);
    body(a);
    a.Jump(loop);
    return a.Finish();
  }

  // A context whose code begins at offset 0, with a stack of 64 bytes.
  void AddContext(const std::vector<uint8_t>& code, bool throughMachine) {
    m_machines.push_back(std::make_unique<ScriptTestMachine>());
    m_shells.push_back(std::make_unique<ScriptTestShell>(*m_machines.back(), throughMachine));
    m_shells.back()->SetStack(64);
    m_machines.back()->AddCode(ScriptTestMachine::kCodeId, code);
    m_shells.back()->SetIp(0);
  }

  void StartThreads() {
    for (size_t i = 0; i < m_shells.size(); ++i) {
      m_threads.emplace_back([this, i] { m_shells[i]->Run(); });
    }
  }

  void TearDown() override {
    for (auto& shell : m_shells) {
      shell->SetRunState(STATE_ENDED);
    }
    for (auto& thread : m_threads) {
      thread.join();
    }
    ProcessorStartUp::TearDown();
  }

  std::vector<std::unique_ptr<ScriptTestMachine>> m_machines;
  std::vector<std::unique_ptr<ScriptTestShell>> m_shells;
  std::vector<std::thread> m_threads;
};

// Four contexts count in r1 for ever; half of them reach their machine,
// half run without one.
class LockedContexts : public ContextThreads {
 protected:
  void SetUp() override {
    ProcessorStartUp::SetUp();
    const std::vector<uint8_t> code = CountingLoop([](ScriptAssembler&) {});
    for (int i = 0; i < kContexts; ++i) {
      AddContext(code, i % 2 == 0);
    }
    StartThreads();
    for (int i = 0; i < kContexts; ++i) {
      ASSERT_TRUE(WaitUntil([this, i] { return m_shells[i]->LoadRunState() == STATE_RUNNING; }));
    }
  }

  // Counters read while the stop holds: no context is inside the
  // interpreter, so none is writing them.
  std::vector<uint64_t> Counters() const {
    std::vector<uint64_t> counters;
    for (const auto& shell : m_shells) {
      counters.push_back(shell->regs[1]);
    }
    return counters;
  }
};

TEST_F(LockedContexts, NoContextRunsWhileTheStopHolds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  AssertLock();
  EXPECT_EQ(CountContextsInside(), 0u);
  const std::vector<uint64_t> stopped = Counters();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Counters(), stopped);
  // Nested: the inner unlock lets nothing go.
  AssertLock();
  AssertUnlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Counters(), stopped);
  EXPECT_EQ(countAssertLocked, 1u);
  AssertUnlock();
  EXPECT_EQ(countAssertLocked, 0u);
  EXPECT_EQ(maskGlobalInterrupt & FLAG_GLOBAL_STOP, 0u);
  // Released: every context counts on. Waiting for a context to enter the
  // interpreter again and stopping once more shows each has moved.
  ASSERT_TRUE(WaitUntil([] { return CountContextsInside() > 0; }));
  std::vector<uint64_t> moved;
  ASSERT_TRUE(WaitUntil([&] {
    AssertLock();
    moved = Counters();
    AssertUnlock();
    for (int i = 0; i < kContexts; ++i) {
      if (moved[i] == stopped[i]) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      }
    }
    return true;
  }));
}

// Stops taken on several threads at once hold until the last is released.
TEST_F(LockedContexts, StopsFromSeveralThreads) {
  std::atomic<int> held{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> lockers;
  for (int i = 0; i < 3; ++i) {
    lockers.emplace_back([&] {
      AssertLock();
      ++held;
      while (!release) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      AssertUnlock();
    });
  }
  ASSERT_TRUE(WaitUntil([&] { return held == 3; }));
  const std::vector<uint64_t> stopped = Counters();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Counters(), stopped);
  release = true;
  for (auto& locker : lockers) {
    locker.join();
  }
  EXPECT_EQ(countAssertLocked, 0u);
}

// Four contexts on threads of their own run translated loops that make a
// system call each round, served where it stands: r1 counts the rounds in
// code, the native counts its calls. After the call each round runs a long
// stretch of code with no poll of the flags in it (r2 counts its steps), so
// that a stop that did not wait for code to leave would find some context
// inside it. Context 0's native may take the stop itself (every 64th call
// while asked to), with the other three running.
class ServedNativeContexts : public ContextThreads {
 protected:
  static constexpr int kStretch = 4000;
  static constexpr int kMostContexts = 8;

  void SetUp() override { Start(kContexts, kStretch); }

  // While a stop holds, a context whose native returns counts as inside the
  // interpreter from its entry until it has read the stop's bit and left
  // again, a few instructions on, without running code (what the rounds'
  // checks show): none stays inside.
  bool NoneStaysInside() const {
    return WaitUntil([this] {
      for (const auto& shell : m_shells) {
        if (__atomic_load_n(&shell->depthInside, __ATOMIC_SEQ_CST) != 0) {
          return false;
        }
      }
      return CountContextsInside() == 0;
    });
  }

  void Start(int contexts, int stretch) {
    ProcessorStartUp::SetUp();
    m_count = contexts;
    const std::vector<uint8_t> code = CountingLoop([stretch](ScriptAssembler& a) {
      a.Push(1);
      a.SystemCall(0);
      a.AddSP(8);
      for (int k = 0; k < stretch; ++k) {
        a.AddImmediate(2, 2, 1);
      }
    });
    for (int i = 0; i < m_count; ++i) {
      AddContext(code, true);
      m_translations.push_back(std::make_unique<ZorvikTest::JitTranslation>(
          *m_machines[i]->Block(ScriptTestMachine::kCodeId), static_cast<uint32_t>(code.size()),
          std::vector<uint32_t>{0}));
      m_machines[i]->SetNative(0, [this, i](Context*, uint64_t*) {
        const uint64_t calls = ++m_calls[i];
        if (i == 0 && m_lockInNative && calls % 64 == 0) {
          StopFromNative();
        }
        return static_cast<const char16_t*>(nullptr);
      });
    }
    StartThreads();
    for (int i = 0; i < m_count; ++i) {
      ASSERT_TRUE(WaitUntil([this, i] { return m_calls[i] > 100; }));
    }
  }

  void TearDown() override {
    m_lockInNative = false;
    ContextThreads::TearDown();
  }

  // The rounds of the other contexts' code do not move while the stop
  // holds, though their natives may end the call they were in.
  void StopFromNative() {
    AssertLock();
    const std::vector<uint64_t> rounds = Rounds(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m_stillFromNative += Rounds(1) == rounds ? 1 : 0;
    m_movedFromNative += Rounds(1) == rounds ? 0 : 1;
    AssertUnlock();
  }

  // r1 and r2 of each context from first on.
  std::vector<uint64_t> Rounds(int first) const {
    std::vector<uint64_t> rounds;
    for (int i = first; i < m_count; ++i) {
      rounds.push_back(m_shells[i]->regs[1]);
      rounds.push_back(m_shells[i]->regs[2]);
    }
    return rounds;
  }

  // Until every context's code has gone round since before.
  bool AllMoved(const std::vector<uint64_t>& before) const {
    return WaitUntil([&] {
      const std::vector<uint64_t> now = Rounds(0);
      for (int i = 0; i < m_count; ++i) {
        if (now[2 * i] == before[2 * i]) {
          return false;
        }
      }
      return true;
    });
  }

  int m_count = 0;
  std::vector<std::unique_ptr<ZorvikTest::JitTranslation>> m_translations;
  std::atomic<uint64_t> m_calls[kMostContexts] = {};
  std::atomic<bool> m_lockInNative{false};
  std::atomic<int> m_stillFromNative{0};
  std::atomic<int> m_movedFromNative{0};
};

TEST_F(ServedNativeContexts, NoCodeRunsWhileTheStopHolds) {
  for (int round = 0; round < 20; ++round) {
    AssertLock();
    const std::vector<uint64_t> stopped = Rounds(0);
    uint64_t calls[kContexts];
    for (int i = 0; i < kContexts; ++i) {
      calls[i] = m_calls[i];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_EQ(Rounds(0), stopped) << "round " << round;
    for (int i = 0; i < kContexts; ++i) {
      // A native that was running when the stop began may end; no other
      // call begins.
      EXPECT_LE(m_calls[i] - calls[i], 1u) << "context " << i;
    }
    AssertUnlock();
    ASSERT_TRUE(AllMoved(Rounds(0)));
  }
}

// A native that takes the stop does not wait for its own context, which
// counts as running, nor lets another run code meanwhile.
TEST_F(ServedNativeContexts, ANativeTakesTheStopWhileOthersRun) {
  m_lockInNative = true;
  ASSERT_TRUE(WaitUntil([this] { return m_stillFromNative + m_movedFromNative >= 10; }));
  m_lockInNative = false;
  EXPECT_EQ(m_movedFromNative, 0);
  // Stops from this thread and from the native at once.
  m_lockInNative = true;
  for (int round = 0; round < 10; ++round) {
    AssertLock();
    const std::vector<uint64_t> stopped = Rounds(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Rounds(0), stopped);
    AssertUnlock();
  }
  m_lockInNative = false;
  EXPECT_EQ(m_movedFromNative, 0);
}

// Eight contexts, more than the processors a test run usually has, so that
// threads are switched out in the middle of an entry or a leave; each round
// of their code makes a system call and then runs a short stretch, so they
// enter and leave the interpreter all the time. Hundreds of short stops,
// some taken by a native while the others run: while each holds, no
// context is inside and no code runs.
class ManyServedNativeContexts : public ServedNativeContexts {
 protected:
  static constexpr int kShortStretch = 200;
  void SetUp() override { Start(kMostContexts, kShortStretch); }
};

TEST_F(ManyServedNativeContexts, NoCodeRunsWhileAnyOfManyShortStopsHolds) {
  m_lockInNative = true;
  for (int round = 0; round < 300; ++round) {
    AssertLock();
    EXPECT_TRUE(NoneStaysInside()) << "round " << round;
    const std::vector<uint64_t> stopped = Rounds(0);
    for (int look = 0; look < 20; ++look) {
      std::this_thread::yield();
      ASSERT_EQ(Rounds(0), stopped) << "round " << round << ", look " << look;
    }
    AssertUnlock();
    if (round % 50 == 49) {
      ASSERT_TRUE(AllMoved(Rounds(0))) << "round " << round;
    }
  }
  m_lockInNative = false;
  EXPECT_EQ(m_movedFromNative, 0);
  EXPECT_GT(m_stillFromNative, 0);
}

// The inside words are used exactly when the kernel gives the process
// barrier, outside ThreadSanitizer (which does not model it and keeps the
// locked count); with either form a context inside is counted.
TEST_F(ServedNativeContexts, CountsTheContextsInsideInEitherForm) {
#if defined(__SANITIZE_THREAD__)
  EXPECT_FALSE(useInsideWords);
#else
  EXPECT_EQ(useInsideWords, ZPlatform::RegisterProcessBarrier());
#endif
  EXPECT_TRUE(WaitUntil([] { return CountContextsInside() > 0; }));
  if (useInsideWords) {
    EXPECT_EQ(__atomic_load_n(&countRuningContext, __ATOMIC_SEQ_CST), 0u);
  }
  AssertLock();
  EXPECT_TRUE(NoneStaysInside());
  AssertUnlock();
}

TEST_F(ProcessorStartUp, CreatesItsObjects) {
  ASSERT_NE(mutexGlobalAtomic, nullptr);
  ASSERT_NE(mutexQuickLock, nullptr);
  ASSERT_NE(signalLeave, nullptr);
  ASSERT_NE(signalUnlocked, nullptr);
  EXPECT_FALSE(signalUnlocked->IsSignaled());
  // The locks are recursive.
  mutexQuickLock->Lock();
  mutexQuickLock->Lock();
  EXPECT_EQ(mutexQuickLock->GetLockCount(), 2);
  mutexQuickLock->Unlock();
  mutexQuickLock->Unlock();
  // A second start-up only counts.
  SSystem::SCriticalSection* atomic = mutexGlobalAtomic;
  Initialize();
  EXPECT_EQ(mutexGlobalAtomic, atomic);
  Finalize();
  EXPECT_EQ(mutexGlobalAtomic, atomic);
}

TEST_F(ProcessorStartUp, SortsTheSystemCallTable) {
  ASSERT_EQ(countSysCall, 54u);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < countSysCall; ++i) {
    names.emplace_back(entrySysCall[i].name);
  }
  EXPECT_EQ(entrySysCall[countSysCall].name, nullptr);
  auto position = [&names](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(position("SSystem::Assert"), position("SSystem::AtomicAdd"));
  EXPECT_LT(position("SSystem::GetCPUFamily"), position("SSystem::GetCPUFeatures"));
  EXPECT_LT(position("log"), position("log10"));
  EXPECT_LT(position("atan"), position("atan2"));
  for (uint32_t i = 0; i < countSysCall; ++i) {
    if (names[i][0] >= 'A' && names[i][0] <= 'Z') {
      EXPECT_LT(static_cast<long>(i), position("acos")) << names[i];
    }
  }
  for (uint32_t i = 1; i < countSysCall; ++i) {
    EXPECT_LT(names[i - 1], names[i]);  // ASCII names: byte order
  }
}

const char16_t* First(Context*, uint64_t*) { return u"first"; }
const char16_t* Second(Context*, uint64_t*) { return u"second"; }

// Signed bytes, a prefix before its extensions, equal names in their order.
TEST(SysCallTableOrder, SelectionSortBySignedBytes) {
  SYSCALL_ENTRY table[] = {
      {"b", nullptr},          {"same", First}, {"a\x80", nullptr}, {"ab", nullptr},
      {"same", Second},        {"a", nullptr},  {"B", nullptr},     {nullptr, nullptr},
  };
  EXPECT_EQ(SortSysCallTable(table), 7u);
  const std::vector<std::string> expected = {"B", "a", "a\x80", "ab", "b", "same", "same"};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i]);
  }
  EXPECT_EQ(table[5].function, First);
  EXPECT_EQ(table[6].function, Second);
  SYSCALL_ENTRY empty[] = {{nullptr, nullptr}};
  EXPECT_EQ(SortSysCallTable(empty), 0u);
}

}  // namespace
