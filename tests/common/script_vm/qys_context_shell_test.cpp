// The context shell: the run loop and what it serves (far jumps, the return
// to the host, system calls, stack growth, breaks, run-state changes, frame
// waits), the exception texts of the flag bits, and the context's block
// lookups, address translation and exception text.
#include "common/script_vm/qys_context_shell.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/script_vm/qys_processor_isa.h"
#include "qys_processor_fixture.h"
#include "common/system/s_signal_event.h"
#include "support/wait_until.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::ProcessorTest;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptTestMachine;
using ZorvikTest::WaitUntil;

std::u16string TextOf(const char16_t* text) { return text ? std::u16string(text) : u"(null)"; }

class ShellTest : public ProcessorTest {
 protected:
  explicit ShellTest(bool throughMachine = false) : ProcessorTest(throughMachine) {}

  // The code as the code block, with the return address to the host pushed,
  // as a host call leaves the stack.
  void PrepareCall(const ScriptAssembler& assembler) {
    SetCode(assembler);
    shell.regs[REG_SP] -= 8;
    std::memcpy(machine.Block(ScriptTestMachine::kStackId)->Data() + kStackSize - 8,
                &kReturnToHost, 8);
  }
};

class MachineShellTest : public ShellTest {
 protected:
  MachineShellTest() : ShellTest(true) {}
};

TEST_F(ShellTest, AnIpNamingNoBlockFails) {
  for (const uint64_t ip : {uint64_t{0x0100000500000000}, uint64_t{0x0700000100000000},
                            ZorvikTest::kScriptCodeBase | 1000}) {
    SetCode(std::vector<uint8_t>{OP_NOP});
    shell.ip = ip;
    EXPECT_EQ(shell.Run(), FLAG_EXCEPTION_TEXT);
    EXPECT_EQ(TextOf(shell.textException), u"命令ポインタが不正です");
    EXPECT_EQ(shell.ip, ip);
  }
}

TEST_F(ShellTest, ReturningToTheHostEndsTheRun) {
  ScriptAssembler a;
  a.MoveImmediate(0, 12);
  a.Ret();
  PrepareCall(a);
  EXPECT_EQ(shell.Run(), 0u);
  EXPECT_EQ(shell.stateRunning, STATE_ENDED);
  EXPECT_EQ(shell.regs[0], 12u);
  EXPECT_EQ(shell.regs[REG_SP], StackAddress(kStackSize));
}

TEST_F(ShellTest, FaultsEndTheRunWithTheirBit) {
  ScriptAssembler a;
  a.Op2(OP_DIV, 1, 2);
  a.Ret();
  PrepareCall(a);
  EXPECT_EQ(shell.Run(), FLAG_ZERO_DIVISION);
  EXPECT_EQ(shell.stateRunning, STATE_RUNNING);
  EXPECT_EQ(IpLow(), 3u);
  EXPECT_EQ(TextOf(shell.GetExceptionText(FLAG_ZERO_DIVISION)), u"ゼロ除算例外が発生しました");
}

// The bit ends the run, not the thread: the next run goes on after add.sp.
TEST_F(ShellTest, MisalignedSpEndsOneRun) {
  ScriptAssembler a;
  a.AddSP(-4);
  a.AddSP(4);
  a.Ret();
  PrepareCall(a);
  EXPECT_EQ(shell.Run(), FLAG_STACK_MISALIGNED);
  EXPECT_EQ(IpLow(), 5u);
  EXPECT_EQ(shell.Run(), 0u);
  EXPECT_EQ(shell.stateRunning, STATE_ENDED);
}

TEST_F(ShellTest, StackGrowthIsServedAndTheCallRetried) {
  shell.SetStack(16, 240);
  std::memcpy(machine.Block(ScriptTestMachine::kStackId)->Data() + 8, &kReturnToHost, 8);
  shell.regs[REG_SP] = StackAddress(248);
  shell.onExtendStack = [this](uint32_t flags) {
    // A bigger block over the same addresses, the old slots kept.
    std::vector<uint8_t> old(machine.Block(ScriptTestMachine::kStackId)->Data(),
                             machine.Block(ScriptTestMachine::kStackId)->Data() + 16);
    uint8_t* grown = machine.AddBlock(ScriptTestMachine::kStackId, 256, 0);
    std::memcpy(grown + 240, old.data(), 16);
    return flags & ~FLAG_STACK_EXTEND;
  };
  ScriptAssembler a;
  const auto function = a.NewLabel();
  a.Push(1);
  a.Call(function);
  a.AddSP(8);
  a.Ret();
  a.Bind(function);
  a.MoveImmediate(0, 9);
  a.Ret();
  SetCode(a);
  EXPECT_EQ(shell.Run(), 0u);
  EXPECT_EQ(shell.extendCount, 1);
  EXPECT_EQ(shell.regs[0], 9u);
}

TEST_F(ShellTest, UnservedStackGrowthReachesTheCaller) {
  shell.regs[REG_SP] = StackAddress(0);
  EXPECT_EQ(Run(std::vector<uint8_t>{OP_PUSH, 1}), FLAG_STACK_EXTEND);
  EXPECT_EQ(shell.Run(), FLAG_STACK_EXTEND);
  EXPECT_EQ(TextOf(shell.GetExceptionText(FLAG_STACK_EXTEND)),
            u"処理されないスタック拡張例外が発生しました");
}

TEST_F(ShellTest, SystemCallWithoutAMachine) {
  ScriptAssembler a;
  a.SystemCall(1);
  a.Ret();
  PrepareCall(a);
  EXPECT_EQ(shell.Run(), FLAG_EXCEPTION_TEXT);
  EXPECT_EQ(TextOf(shell.textException), u"仮想マシンが見つかりません");
  EXPECT_EQ(IpLow(), 5u);
}

TEST_F(MachineShellTest, SystemCallsGetTheirArgumentSlots) {
  uint32_t slots = 0;
  uint64_t first = 0;
  machine.SetNative(3, [&](Context* context, uint64_t* args) -> const char16_t* {
    slots = context->countArgumentSlots;
    first = args[0];
    context->regs[REG_ACC] = args[0] + args[1];
    return nullptr;
  });
  ScriptAssembler a;
  a.MoveImmediate(1, 30);
  a.MoveImmediate(2, 12);
  a.PushMany(1, 2);
  a.SystemCall(3);
  a.AddSP(16);
  a.Ret();
  PrepareCall(a);
  EXPECT_EQ(shell.Run(), 0u);
  EXPECT_EQ(shell.regs[REG_ACC], 42u);
  EXPECT_EQ(first, 30u);
  EXPECT_EQ(slots, 3u);  // the two arguments and the return address
}

TEST_F(MachineShellTest, SystemCallErrorsBecomeTheExceptionText) {
  machine.SetNative(0, [](Context*, uint64_t*) -> const char16_t* { return u"failed here"; });
  ScriptAssembler a;
  a.SystemCall(0);
  a.Ret();
  PrepareCall(a);
  EXPECT_EQ(shell.Run(), FLAG_EXCEPTION_TEXT);
  EXPECT_EQ(TextOf(shell.textException), u"failed here");
}

// With sp outside the stack block (or off a slot boundary) there are no
// argument slots to hand out: nothing is called.
TEST_F(MachineShellTest, SystemCallWithSpOutsideTheStackCallsNothing) {
  int calls = 0;
  machine.SetNative(0, [&](Context*, uint64_t*) -> const char16_t* {
    ++calls;
    return nullptr;
  });
  for (const uint64_t sp : {StackAddress(kStackSize + 8), StackAddress(static_cast<uint32_t>(-8)),
                            StackAddress(12), DataAddress(0)}) {
    SCOPED_TRACE(sp);
    ScriptAssembler a;
    a.Move(REG_SP, 4);
    a.SystemCall(0);
    a.Ret();
    SetCode(a);
    shell.regs[REG_SP] = StackAddress(kStackSize);
    shell.regs[4] = sp;
    EXPECT_EQ(shell.Run(), FLAG_MEMORY_READ);
    EXPECT_EQ(calls, 0);
  }
  // sp at the very end of the stack: a call without argument slots.
  ScriptAssembler a;
  a.SystemCall(0);
  a.Break();
  SetCode(a);
  shell.regs[REG_SP] = StackAddress(kStackSize);
  shell.PrepareExecution();
  EXPECT_EQ(shell.ExecuteCore(), FLAG_SYSTEM_CALL);
  EXPECT_EQ(shell.HandleSystemCall(FLAG_SYSTEM_CALL), 0u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(shell.countArgumentSlots, 0u);
}

// 0xFD does not advance: the context breaks again after each service until
// the machine's OnBreak moves ip or the run state changes.
TEST_F(ShellTest, BreakRepeatsUntilTheRunStateChanges) {
  SetCode(std::vector<uint8_t>{OP_BREAK});
  std::atomic<uint32_t> result{1};
  std::thread runner([&] { result = shell.Run(); });
  ASSERT_TRUE(WaitUntil([&] { return shell.LoadRunState() == STATE_RUNNING; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 1u);  // still breaking
  shell.SetRunState(STATE_ENDED);
  runner.join();
  EXPECT_EQ(result.load(), 0u);
  EXPECT_EQ(IpLow(), 0u);
}

class SteppingMachine : public ScriptTestMachine {
 public:
  uint32_t OnBreak(Context* context, uint32_t flags) override {
    ++breaks;
    context->ip += 1;
    return ScriptTestMachine::OnBreak(context, flags);
  }
  int breaks = 0;
};

TEST(ShellBreak, TheMachinesOnBreakCanStepOver) {
  SteppingMachine machine;
  ZorvikTest::ScriptTestShell shell(machine, true);
  shell.SetStack(64);
  machine.AddCode(ScriptTestMachine::kCodeId, {OP_BREAK, OP_BREAK, OP_RET});
  uint8_t* stack = machine.Block(ScriptTestMachine::kStackId)->Data();
  std::memcpy(stack + 56, &kReturnToHost, 8);
  shell.regs[REG_SP] -= 8;
  shell.SetIp(0);
  EXPECT_EQ(shell.Run(), 0u);
  EXPECT_EQ(machine.breaks, 2);
}

TEST_F(ShellTest, AnotherThreadStopsAnEndlessLoop) {
  SetCode(std::vector<uint8_t>{OP_JUMP, 0xFB, 0xFF, 0xFF, 0xFF});
  std::thread runner([&] { shell.Run(); });
  ASSERT_TRUE(WaitUntil([&] { return shell.LoadRunState() == STATE_RUNNING; }));
  EXPECT_EQ(shell.SetRunState(STATE_SUSPENDED), STATE_RUNNING);
  runner.join();
  EXPECT_EQ(shell.LoadRunState(), STATE_SUSPENDED);
}

// A state change raised between two runs of the loop must survive the
// flag-word reset of PrepareExecution.
TEST_F(ShellTest, PrepareExecutionKeepsAPendingRunStateChange) {
  SetCode(std::vector<uint8_t>{OP_NOP});
  shell.RaiseFlags(FLAG_RUN_STATE_CHANGED | FLAG_ZERO_DIVISION);
  shell.PrepareExecution();
  EXPECT_EQ(shell.LoadFlags(), FLAG_RUN_STATE_CHANGED);
  shell.ClearFlags(FLAG_RUN_STATE_CHANGED);
  shell.RaiseFlags(FLAG_ILLEGAL);
  shell.PrepareExecution();
  EXPECT_EQ(shell.LoadFlags(), 0u);
}

TEST_F(ShellTest, FrameWaits) {
  SetCode(std::vector<uint8_t>{OP_BREAK});
  shell.stateRunning = STATE_WAITING_FRAMES;
  shell.countFrameWait = 2;
  EXPECT_EQ(shell.Run(), 0u);  // one frame left: nothing runs
  EXPECT_EQ(shell.countFrameWait, 1);
  EXPECT_EQ(shell.stateRunning, STATE_WAITING_FRAMES);
  shell.countFrameWait = -1;
  EXPECT_EQ(shell.CountDownFrameWait(), 5);
  EXPECT_EQ(shell.countFrameWait, -1);
  shell.countFrameWait = 0;
  EXPECT_EQ(shell.CountDownFrameWait(), 0);
  shell.countFrameWait = 1;
  EXPECT_EQ(shell.CountDownFrameWait(), 0);
}

TEST_F(ShellTest, WaitWhileSuspendedReturnsWhenResumed) {
  shell.stateRunning = STATE_SUSPENDED;
  std::thread resumer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    shell.SetRunState(STATE_RUNNING);
  });
  EXPECT_EQ(shell.WaitWhileSuspended(), 0);
  resumer.join();
  EXPECT_EQ(shell.LoadRunState(), STATE_RUNNING);
}

TEST_F(ShellTest, ExceptionTextsOfTheFlagBits) {
  shell.SetExceptionText(u"own text");
  const struct {
    uint32_t flags;
    const char16_t* text;
  } cases[] = {
      {FLAG_MEMORY_READ, u"メモリ読み込み例外が発生しました"},
      {FLAG_MEMORY_WRITE, u"メモリ書き出し例外が発生しました"},
      {FLAG_STACK_OVERFLOW, u"スタックオーバーフロー例外が発生しました"},
      {FLAG_ILLEGAL, u"不正な命令が実行されました"},
      {FLAG_ZERO_DIVISION, u"ゼロ除算例外が発生しました"},
      {FLAG_EXCEPTION_TEXT, u"own text"},
      {FLAG_STACK_EXTEND, u"処理されないスタック拡張例外が発生しました"},
      {FLAG_FAR_JUMP, u"処理されない far jump 例外が発生しました"},
      {FLAG_OBJECT_MODE, u"object mode 例外が発生しました"},
      {FLAG_SYSTEM_CALL, u"処理されないシステムコール例外が発生しました"},
      // Faults come before the served bits, in the order of the table.
      {FLAG_STACK_EXTEND | FLAG_MEMORY_WRITE, u"メモリ書き出し例外が発生しました"},
      {FLAG_MEMORY_READ | FLAG_MEMORY_WRITE, u"メモリ読み込み例外が発生しました"},
      {FLAG_EXCEPTION_TEXT | FLAG_ZERO_DIVISION, u"ゼロ除算例外が発生しました"},
      {FLAG_FAR_JUMP | FLAG_SYSTEM_CALL, u"処理されない far jump 例外が発生しました"},
      // Bits without a text.
      {FLAG_STACK_MISALIGNED, nullptr},
      {FLAG_STACK_MISALIGNED | FLAG_STACK_EXTEND, nullptr},
      {FLAG_RUN_STATE_CHANGED, nullptr},
      {FLAG_BREAK, nullptr},
      {FLAG_GLOBAL_STOP, nullptr},
      {0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(TextOf(shell.GetExceptionText(c.flags)), TextOf(c.text));
  }
}

TEST_F(ShellTest, ExceptionTextIsOwned) {
  shell.SetExceptionText(u"first");
  EXPECT_TRUE(shell.LoadFlags() & FLAG_EXCEPTION_TEXT);
  shell.SetExceptionText(shell.textException);  // its own text again
  EXPECT_EQ(TextOf(shell.textException), u"first");
  std::u16string temporary = u"second";
  shell.SetExceptionText(temporary.c_str());
  temporary[0] = u'X';
  EXPECT_EQ(TextOf(shell.textException), u"second");
  shell.SetExceptionText(nullptr);
  EXPECT_EQ(shell.textException, nullptr);
  EXPECT_FALSE(shell.LoadFlags() & FLAG_EXCEPTION_TEXT);
}

TEST_F(ShellTest, TranslateAddress) {
  EXPECT_EQ(shell.TranslateAddress(0, ScriptTestMachine::kDataId, kDataSize), data);
  EXPECT_EQ(shell.TranslateAddress(60, ScriptTestMachine::kDataId, 4), data + 60);
  EXPECT_EQ(shell.TranslateAddress(61, ScriptTestMachine::kDataId, 4), nullptr);
  EXPECT_EQ(shell.TranslateAddress(0xFFFFFFFF, ScriptTestMachine::kDataId, 1), nullptr);
  EXPECT_EQ(shell.TranslateAddress(0, 0x07000099, 1), nullptr);
  EXPECT_EQ(shell.TranslateAddress(0, 0, 1), nullptr);
  // A block based above 0: offsets below the base are outside.
  uint8_t* based = machine.AddBlock(0x07000010, 16, 0x1000);
  EXPECT_EQ(shell.TranslateAddress(0x1008, 0x07000010, 8), based + 8);
  EXPECT_EQ(shell.TranslateAddress(0xFFF, 0x07000010, 1), nullptr);
}

TEST_F(MachineShellTest, WaitForContext) {
  using QYSZorvik2::StandardVM;
  shell.stateRunning = STATE_RUNNING;
  EXPECT_EQ(machine.WaitForContext(&shell, nullptr, 0), SSystem::WAIT_TIMEOUT);
  SSystem::SSignalEvent event;
  event.Create(false);
  EXPECT_EQ(machine.WaitForContext(&shell, &event, 25), SSystem::WAIT_TIMEOUT);
  event.SetSignal();
  EXPECT_EQ(machine.WaitForContext(&shell, &event, StandardVM::WAIT_WITHOUT_END),
            SSystem::WAIT_ACQUIRED);
  event.ResetSignal();
  // A wait without end still returns within a step once the context stops.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    shell.SetRunState(STATE_ENDED);
  });
  EXPECT_EQ(machine.WaitForContext(&shell, &event, StandardVM::WAIT_WITHOUT_END),
            StandardVM::WAIT_CONTEXT_STOPPED);
  stopper.join();
  EXPECT_EQ(machine.WaitForContext(&shell, nullptr, 1000), StandardVM::WAIT_CONTEXT_STOPPED);
}

TEST_F(MachineShellTest, TranslateAddressThroughTheMachine) {
  EXPECT_EQ(shell.TranslateAddress(8, ScriptTestMachine::kDataId, 8), data + 8);
  EXPECT_EQ(shell.TranslateAddress(8, 0x07000099, 8), nullptr);
}

TEST_F(ShellTest, NoMachineNoBlocks) {
  Context context(0);
  MEMORY_BLOCK block{};
  EXPECT_EQ(LookupBlockCached(&context, block, 0, ScriptTestMachine::kDataId), 0);
  EXPECT_EQ(LookupBlockDirect(&context, block, 0, ScriptTestMachine::kDataId), 0);
  EXPECT_EQ(context.TranslateAddress(0, ScriptTestMachine::kDataId, 1), nullptr);
}

// Loads of one block in one run ask the machine once: the 4-entry cache
// serves the rest. Every run starts with empty caches.
TEST_F(MachineShellTest, BlockCachesAskTheMachineOncePerRun) {
  ScriptAssembler a;
  for (int i = 0; i < 8; ++i) {
    a.Load(TYPE_64, 2, At(1, 8 * i));
  }
  a.Break();
  SetCode(a);
  shell.regs[1] = DataAddress(0);
  for (int run = 0; run < 2; ++run) {
    shell.SetIp(0);
    shell.PrepareExecution();
    machine.findCount = 0;
    EXPECT_EQ(shell.ExecuteCore(), FLAG_BREAK);
    EXPECT_EQ(machine.findCount, 1);
  }
}

// A run entered again while no table changed (each compiled call nested in
// its caller) describes its code and stack blocks from what the last entry
// found, asking the machine nothing; a new code block or a new stack under
// the same ids is a table change, after which the run asks again and runs
// on what is there now.
TEST_F(MachineShellTest, RunsEnteredAgainAskForTheirBlocksOnlyAfterATableChange) {
  auto returning = [](int value) {
    ScriptAssembler a;
    a.MoveImmediate(0, static_cast<uint32_t>(value));
    a.Push(0);
    a.Pop(1);
    a.Ret();
    return a;
  };
  // A host call from the code's start on the stack as it is: the asks of
  // the machine it made.
  auto call = [&](uint32_t stackSize) {
    shell.SetIp(0);
    shell.regs[REG_SP] = StackAddress(stackSize - 8);
    std::memcpy(machine.Block(ScriptTestMachine::kStackId)->Data() + stackSize - 8, &kReturnToHost, 8);
    machine.findCount = 0;
    EXPECT_EQ(shell.Run(), 0u);
    EXPECT_EQ(shell.regs[REG_SP], StackAddress(stackSize));
    return machine.findCount;
  };
  SetCode(returning(12));
  EXPECT_GT(call(kStackSize), 0);
  EXPECT_EQ(shell.regs[1], 12u);
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(call(kStackSize), 0);
    EXPECT_EQ(shell.regs[1], 12u);
  }
  SetCode(returning(13));
  EXPECT_GT(call(kStackSize), 0);
  EXPECT_EQ(shell.regs[1], 13u);
  shell.SetStack(2 * kStackSize);
  EXPECT_GT(call(2 * kStackSize), 0);
  EXPECT_EQ(shell.regs[1], 13u);
  EXPECT_EQ(call(2 * kStackSize), 0);
  EXPECT_EQ(shell.regs[1], 13u);
}

// A native that leaves the blocks as they are leaves the caches filled: the
// loads around any number of native calls ask the machine what one run of
// the loads alone asks.
TEST_F(MachineShellTest, NativeCallsKeepTheBlockCaches) {
  machine.SetNative(0, [](Context*, uint64_t*) -> const char16_t* { return nullptr; });
  auto loads = [](int natives) {
    ScriptAssembler a;
    for (int i = 0; i < 4; ++i) {
      a.Load(TYPE_64, 2, At(1, 8 * i));
      if (i < natives) {
        a.SystemCall(0);
      }
    }
    a.Ret();
    return a;
  };
  int asked[2] = {};
  for (const int natives : {0, 4}) {
    PrepareCall(loads(natives));
    shell.regs[1] = DataAddress(0);
    machine.findCount = 0;
    EXPECT_EQ(shell.Run(), 0u);
    asked[natives != 0] = machine.findCount;
  }
  EXPECT_GT(asked[0], 0);
  EXPECT_EQ(asked[1], asked[0]);
}

// meth14: a native that sets the run state (a nested run giving it back,
// a stop) raises FLAG_RUN_STATE_CHANGED. The code goes on after the call
// only while the state is still running; a run the native ended stops
// there, before the next instruction.
TEST_F(MachineShellTest, ARunStateSetByANativeIsServedAfterTheCall) {
  const struct {
    const char* name;
    int32_t state;
    uint64_t r2;  // 5 when the code went on after the call
  } cases[] = {
      {"given back running", STATE_RUNNING, 5},
      {"ended", STATE_ENDED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t state = c.state;
    machine.SetNative(0, [state](Context* context, uint64_t*) -> const char16_t* {
      context->SetRunState(state);
      return nullptr;
    });
    ScriptAssembler a;
    a.MoveImmediate(2, 0);
    a.SystemCall(0);
    a.MoveImmediate(2, 5);
    a.Ret();
    PrepareCall(a);
    EXPECT_EQ(shell.Run(), 0u);
    EXPECT_EQ(shell.regs[2], c.r2);
    EXPECT_EQ(shell.stateRunning, STATE_ENDED);
  }
}

// What a native changes is what the script meets next: a data block
// replaced by a shorter one (the old memory is gone) and the stack block
// replaced, each under the machine-wide stop as the machine's blocks
// change; ip moved into another code block without any stop.
TEST_F(MachineShellTest, ANativeThatChangesBlocksUnderTheStopIsSeenAtOnce) {
  constexpr uint32_t kOtherCode = ScriptTestMachine::kCodeId + 1;
  struct Case {
    const char* name;
    std::function<void(Context*)> change;
    uint32_t flags;
    uint64_t r2;  // the value loaded after the native
    uint64_t r3;  // 1 in the first code block, 2 in the other
  };
  const Case cases[] = {
      {"data block shortened",
       [&](Context*) {
         machine.AddBlock(ScriptTestMachine::kDataId, 8)[0] = 9;
       },
       FLAG_MEMORY_READ, 0, 0},
      {"data block replaced",
       [&](Context*) {
         machine.AddBlock(ScriptTestMachine::kDataId, kDataSize)[8] = 7;
       },
       0, 7, 1},
      {"stack block replaced",
       [&](Context*) {
         uint8_t* stack = machine.AddBlock(ScriptTestMachine::kStackId, kStackSize);
         std::memcpy(stack + kStackSize - 8, &kReturnToHost, 8);
       },
       0, 3, 1},
      {"ip into another code block",
       [&](Context* context) {
         context->ip = ScriptTestMachine::Address(kOtherCode, 0);
       },
       0, 5, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScriptAssembler other;
    other.MoveImmediate(3, 2);
    other.MoveImmediate(2, 5);
    other.Ret();
    machine.AddCode(kOtherCode, other.Finish());
    machine.AddBlock(ScriptTestMachine::kDataId, kDataSize)[8] = 3;
    int calls = 0;
    machine.SetNative(0, [&](Context* context, uint64_t*) -> const char16_t* {
      if (++calls > 1) {
        return u"the native ran again";
      }
      test.change(context);
      return nullptr;
    });
    ScriptAssembler a;
    a.Load(TYPE_64, 2, At(1, 8));
    a.SystemCall(0);
    a.Load(TYPE_64, 2, At(1, 8));
    a.MoveImmediate(3, 1);
    a.Ret();
    shell.regs[REG_SP] = StackAddress(kStackSize);
    PrepareCall(a);
    shell.regs[1] = DataAddress(0);
    shell.regs[2] = shell.regs[3] = 0;
    EXPECT_EQ(shell.Run(), test.flags);
    EXPECT_EQ(shell.regs[2], test.r2);
    EXPECT_EQ(shell.regs[3], test.r3);
  }
}

// An object without memory met in the slot of the 32-entry cache that held
// a good block must not leave that slot answering for the object's id with
// the old block's memory.
class MemorylessObject : public QYSZorvik2::Object {
 public:
  const char16_t* GetScriptClassName() override { return u"ZorvikTest::Memoryless"; }
};

class MemorylessMachine : public ScriptTestMachine {
 public:
  QYSZorvik2::Object* GetObject(uint32_t handle) override {
    return handle == badId ? &memoryless : ScriptTestMachine::GetObject(handle);
  }
  uint32_t badId = 0;
  MemorylessObject memoryless;
};

TEST(BlockLookup, AFailedLookupLeavesNoHalfFilledCacheEntry) {
  const uint32_t good = ScriptTestMachine::kDataId;
  const uint32_t bad = good + 32;       // the same slot of both caches
  const uint32_t other = good + 4;      // the same 4-entry slot, another 32-entry slot
  auto slot = [](uint32_t id) { return (id ^ (id >> 21)) & 31; };
  ASSERT_EQ(slot(good), slot(bad));
  ASSERT_NE(slot(good), slot(other));
  MemorylessMachine machine;
  machine.badId = bad;
  ZorvikTest::ScriptTestShell shell(machine, true);
  shell.SetStack(64);
  machine.AddBlock(good, 16);
  machine.AddBlock(other, 16);
  ScriptAssembler a;
  a.Load(TYPE_64, 2, At(1));
  a.Load(TYPE_64, 3, At(4));
  a.Load(TYPE_64, 2, At(5));
  a.Load(TYPE_64, 3, At(4));
  a.Break();
  machine.AddCode(ScriptTestMachine::kCodeId, a.Finish());
  shell.regs[1] = ScriptTestMachine::Address(good, 0);
  shell.regs[4] = ScriptTestMachine::Address(bad, 0);
  shell.regs[5] = ScriptTestMachine::Address(other, 0);
  shell.SetIp(0);
  shell.PrepareExecution();
  EXPECT_EQ(shell.ExecuteCore(), FLAG_MEMORY_READ);
  EXPECT_EQ(shell.IpLow(), 6u);
  // On from there with the caches as they are: the load of other takes the
  // 4-entry slot, so the bad id is looked up again in the 32-entry cache.
  shell.ClearFlags(FLAG_MEMORY_READ);
  EXPECT_EQ(shell.ExecuteCore(), FLAG_MEMORY_READ);
  EXPECT_EQ(shell.IpLow(), 12u);
}

}  // namespace
