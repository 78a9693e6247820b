// The translator's entries and exits, a compiled module running through the
// machine, the machine-wide stop reaching a translated loop, and the code
// pages after a compile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_jit_native_compiler.h"
#include "common/script_vm/qys_jit_processor_features.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_script_bindings.h"
#include "common/script_vm/qys_thread_object.h"
#include "qys_jit_fixture.h"
#include "qys_machine_fixture.h"
#include "support/qys_benchmark_programs.h"
#include "support/qys_script_assembler.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using namespace ZorvikTest;
using namespace QYSZorvik2Processor;

// Translates code as one function over a test block; the block's bytes after.
struct TranslatedBlock {
  explicit TranslatedBlock(const std::vector<uint8_t>& code) {
    image = machine.AddCode(ScriptTestMachine::kCodeId, code);
    translation = std::make_unique<JitTranslation>(*machine.Block(ScriptTestMachine::kCodeId),
                                                   static_cast<uint32_t>(code.size()),
                                                   std::vector<uint32_t>{0});
  }
  bool IsEntry(uint32_t offset) const { return image[offset] == OP_NATIVE_ENTRY; }
  ScriptTestMachine machine;
  uint8_t* image;
  std::unique_ptr<JitTranslation> translation;
};

TEST(JitTranslator, AnEmptyFunctionIsTranslatableAndMakesNothing) {
  std::vector<uint8_t> table(4);
  QYSZorvik2JIT::NativeCompiler compiler;
  uint8_t code[1] = {OP_NOP};
  compiler.SetFunction(code, code, table.data(), 0, 0);
  EXPECT_EQ(compiler.ScanLabels() & 0xFF, 1u);
  compiler.Translate();
  EXPECT_EQ(compiler.CountEntries(), 0u);
  EXPECT_EQ(code[0], OP_NOP);
}

TEST(JitTranslator, IllegalInstructionsAndMadeEntriesLeaveAFunctionAlone) {
  TranslatedBlock illegal(AssembleScript([](ScriptAssembler& a) {
    a.MoveImmediate(16, 1);
    a.Byte(0x91);  // no instruction
    a.Ret();
  }));
  EXPECT_EQ(illegal.translation->entries, 0u);
  EXPECT_FALSE(illegal.IsEntry(0));
  // A second translation of an image already patched is refused.
  std::vector<uint8_t> pristine = AssembleScript([](ScriptAssembler& a) {
    a.MoveImmediate(16, 1);
    a.Ret();
  });
  TranslatedBlock once(pristine);
  ASSERT_TRUE(once.IsEntry(0));
  std::vector<uint8_t> table(pristine.size() + 4);
  QYSZorvik2JIT::NativeCompiler compiler;
  compiler.SetFunction(once.image, pristine.data(), table.data(), 0,
                       static_cast<uint32_t>(pristine.size()));
  EXPECT_EQ(compiler.ScanLabels() & 0xFF, 0u);
}

// Labels 2 bytes apart: the second gets no entry but native jumps reach it;
// a label in the last 3 bytes gets none.
TEST(JitTranslator, EntriesKeepFourBytesApartAndClearOfTheEnd) {
  ScriptAssembler a;
  const auto first = a.NewLabel();
  const auto second = a.NewLabel();
  const auto last = a.NewLabel();
  a.MoveImmediate(16, 5);
  a.CJump(16, second);
  a.CJump(240, first);
  a.Bind(first);
  a.Push(17);
  a.Bind(second);
  a.Pop(18);
  a.AddImmediate(16, 16, -1);
  a.Move(19, 16);
  a.Op2(OP_CMP_NE, 19, 240);
  a.CJump(19, second);
  a.CJump(240, last);
  a.Bind(last);
  a.Ret();
  JitProgram program;
  program.code = a.Finish();
  TranslatedBlock block(program.code);
  EXPECT_TRUE(block.IsEntry(0));
  EXPECT_TRUE(block.IsEntry(a.OffsetOf(first)));
  EXPECT_FALSE(block.IsEntry(a.OffsetOf(second)));
  EXPECT_FALSE(block.IsEntry(a.OffsetOf(last)));
  program.registers = {{17, 0x77}};
  JitRunnerChecks::ExpectSame(program, "labels");
}

// A jump into the middle of an instruction leaves for the interpreter, which
// runs what it finds there.
TEST(JitTranslator, AJumpIntoAnInstructionLeavesForTheInterpreter) {
  ScriptAssembler a;
  a.MoveImmediate(16, 0xFE00000000000000ull);  // its last byte is a nop
  a.Bytes({OP_JUMP});
  a.Imm32(-2);
  a.Ret();
  JitProgram program;
  program.code = a.Finish();
  JitRunnerChecks::ExpectSame(program, "inner jump");
}

// Which neighbours make a pair: the same operation on an even register and
// the next, words 8 bytes apart, or a 32-bit load and the move of "#zero".
TEST(JitTranslator, PairsOfAdjacentRegisters) {
  struct Case {
    const char* name;
    std::function<void(ScriptAssembler&)> write;
    bool pairs;
  };
  const Case cases[] = {
      {"words 8 apart", [](ScriptAssembler& a) {
         a.Load(TYPE_64, 20, At(10, 16));
         a.Load(TYPE_64, 21, At(10, 24));
       }, true},
      {"odd first register", [](ScriptAssembler& a) {
         a.Load(TYPE_64, 21, At(10, 16));
         a.Load(TYPE_64, 22, At(10, 24));
       }, false},
      {"words 16 apart", [](ScriptAssembler& a) {
         a.Load(TYPE_64, 20, At(10, 16));
         a.Load(TYPE_64, 21, At(10, 32));
       }, false},
      {"32-bit words", [](ScriptAssembler& a) {
         a.Load(TYPE_INT32, 20, At(10, 16));
         a.Load(TYPE_INT32, 21, At(10, 24));
       }, false},
      {"other bases", [](ScriptAssembler& a) {
         a.Store(TYPE_64, At(10, 16), 20);
         a.Store(TYPE_64, At(11, 24), 21);
       }, false},
      {"no displacement, then 8", [](ScriptAssembler& a) {
         a.Store(TYPE_64, At(10), 20);
         a.Store(TYPE_64, At(10, 8), 21);
       }, true},
      {"indexed, same index", [](ScriptAssembler& a) {
         a.Load(TYPE_64, 20, AtIndex(10, 12, 3, 0));
         a.Load(TYPE_64, 21, AtIndex(10, 12, 3, 8));
       }, true},
      {"indexed, other index", [](ScriptAssembler& a) {
         a.Load(TYPE_64, 20, AtIndex(10, 12, 3, 0));
         a.Load(TYPE_64, 21, AtIndex(10, 13, 3, 8));
       }, false},
      {"frame words", [](ScriptAssembler& a) {
         a.StoreFrame(TYPE_64, -16, 20);
         a.StoreFrame(TYPE_64, -8, 21);
       }, true},
      {"a load and a store", [](ScriptAssembler& a) {
         a.Load(TYPE_64, 20, At(10, 16));
         a.Store(TYPE_64, At(10, 24), 21);
       }, false},
      {"moves", [](ScriptAssembler& a) {
         a.Move(20, 30);
         a.Move(21, 31);
       }, true},
      {"moves of odd sources", [](ScriptAssembler& a) {
         a.Move(20, 31);
         a.Move(21, 32);
       }, false},
      {"float adds", [](ScriptAssembler& a) {
         a.Op2(OP_FADD, 20, 30);
         a.Op2(OP_FADD, 21, 31);
       }, true},
      {"divisions", [](ScriptAssembler& a) {
         a.Op2(OP_DIV, 20, 30);
         a.Op2(OP_DIV, 21, 31);
       }, false},
      {"an add and a sub", [](ScriptAssembler& a) {
         a.Op2(OP_ADD, 20, 30);
         a.Op2(OP_SUB, 21, 31);
       }, false},
      {"shifts by one register", [](ScriptAssembler& a) {
         a.Op2(OP_SLL, 20, 5);
         a.Op2(OP_SLL, 21, 5);
       }, true},
      {"shifts by two registers", [](ScriptAssembler& a) {
         a.Op2(OP_SLL, 20, 5);
         a.Op2(OP_SLL, 21, 6);
       }, false},
      {"same immediate", [](ScriptAssembler& a) {
         a.AddImmediate(20, 30, 7);
         a.AddImmediate(21, 31, 7);
       }, true},
      {"other immediates", [](ScriptAssembler& a) {
         a.AddImmediate(20, 30, 7);
         a.AddImmediate(21, 31, 8);
       }, false},
      {"shift counts alike", [](ScriptAssembler& a) {
         a.ShiftImmediate(OP_SRA_IMM, 20, 30, 3);
         a.ShiftImmediate(OP_SRA_IMM, 21, 31, 3);
       }, true},
      {"mask moves", [](ScriptAssembler& a) {
         a.MaskMove(20, 30, 40);
         a.MaskMove(21, 31, 41);
       }, true},
      {"mask moves, odd mask", [](ScriptAssembler& a) {
         a.MaskMove(20, 30, 41);
         a.MaskMove(21, 31, 42);
       }, false},
      {"packed two-register", [](ScriptAssembler& a) {
         a.Packed(0, 20, 30);
         a.Packed(0, 21, 31);
       }, true},
      {"packed shifts by one count", [](ScriptAssembler& a) {
         a.Packed(32, 20, 5);
         a.Packed(32, 21, 5);
       }, true},
      {"packed sub-operations that never pair", [](ScriptAssembler& a) {
         a.Packed(56, 20, 30);
         a.Packed(56, 21, 31);
       }, false},
      {"packed shift immediates", [](ScriptAssembler& a) {
         a.PackedShift(1, 20, 30, 4);
         a.PackedShift(1, 21, 31, 4);
       }, true},
      {"32-bit load and #zero", [](ScriptAssembler& a) {
         a.Load(TYPE_UINT32, 20, At(10, 4));
         a.Move(21, REG_ZERO);
       }, true},
      {"signed 32-bit load and #zero", [](ScriptAssembler& a) {
         a.Load(TYPE_INT32, 20, At(10, 4));
         a.Move(21, REG_ZERO);
       }, false},
      {"32-bit frame load and #zero", [](ScriptAssembler& a) {
         a.LoadFrame(TYPE_UINT32, 20, -4);
         a.Move(21, REG_ZERO);
       }, true},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> code = AssembleScript(c.write);
    INSTRUCTION_INFO info{};
    entryDecoder[code[0]](info, code.data());
    QYSZorvik2JIT::NativeCompiler compiler;
    EXPECT_EQ(compiler.CanPairWithNext(info, code.data()), c.pairs) << c.name;
  }
}

// A pair runs as its two operations and its second half gets no entry, even
// where the first half's spacing would have given one.
TEST(JitTranslator, APairRunsAsTwoOperationsWithoutAnEntryBetween) {
  ScriptAssembler a;
  a.Load(TYPE_64, 20, At(10, 16));
  a.Load(TYPE_64, 21, At(10, 24));
  a.Load(TYPE_UINT32, 22, At(10, 36));
  a.Move(23, REG_ZERO);
  a.Move(24, 20);
  a.Move(25, 21);
  a.Ret();
  const std::vector<uint8_t> code = a.Finish();
  TranslatedBlock block(code);
  EXPECT_TRUE(block.IsEntry(0));
  EXPECT_FALSE(block.IsEntry(7));
  JitProgram program;
  program.code = code;
  program.registers = {{10, ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0)}};
  JitRunnerChecks::ExpectSame(program, "pairs");
}

// Code translated as one function and run from its start on a thread of its
// own, which counts in register 16; Stop ends the run under the machine-wide
// stop of AssertLock.
class RunningTranslation {
 public:
  explicit RunningTranslation(const std::vector<uint8_t>& code, JitWay way = JitWay::kGeneric,
                              uint32_t stack = 256)
      : m_shell(m_machine, true),
        m_translation((m_machine.AddCode(ScriptTestMachine::kCodeId, code),
                       *m_machine.Block(ScriptTestMachine::kCodeId)),
                      static_cast<uint32_t>(code.size()), {0}, way) {
    m_shell.SetStack(stack);
    m_shell.SetIp(0);
    m_runner = std::thread([this] { m_shell.Run(); });
  }
  ~RunningTranslation() {
    if (m_runner.joinable()) {
      Stop([] {});
    }
  }
  uint64_t Count() const { return __atomic_load_n(&m_shell.regs[16], __ATOMIC_RELAXED); }
  uint64_t Ip() const { return __atomic_load_n(&m_shell.ip, __ATOMIC_RELAXED); }
  // While stopped: sp as the register block holds it, and the stack word
  // there (~0 when sp lies outside the stack block).
  uint64_t Sp() const { return m_shell.regs[REG_SP]; }
  uint64_t WordAtSp() const {
    const MEMORY_BLOCK& stack = m_shell.blockStack;
    const uint32_t offset = static_cast<uint32_t>(Sp()) - stack.offsetBase;
    if (stack.ptrData == nullptr || offset > stack.sizeBlock || stack.sizeBlock - offset < 8) {
      return ~uint64_t{0};
    }
    uint64_t word;
    std::memcpy(&word, stack.ptrData + offset, 8);
    return word;
  }
  bool CountsPast(uint64_t count) {
    return WaitUntil([&] { return Count() > count; }, std::chrono::seconds(30));
  }
  // Stops the machine, looks at the stopped run, ends it.
  void Stop(const std::function<void()>& whileStopped) {
    AssertLock();
    whileStopped();
    m_shell.SetRunState(STATE_ENDED);
    AssertUnlock();
    m_runner.join();
  }

 private:
  ScriptTestMachine m_machine;
  ScriptTestShell m_shell;
  JitTranslation m_translation;
  std::thread m_runner;
};

// The stop of AssertLock reaches a translated endless loop through the poll
// of its backward jump.
TEST(JitTranslator, TheMachineWideStopEndsATranslatedEndlessLoop) {
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  a.Bind(loop);
  a.AddImmediate(16, 16, 1);
  a.Jump(loop);
  RunningTranslation run(a.Finish());
  ASSERT_TRUE(run.CountsPast(1000));
  const auto before = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration stopped{};
  run.Stop([&] {
    stopped = std::chrono::steady_clock::now() - before;
    const uint64_t count = run.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(run.Count(), count) << "still running";
  });
  RecordProperty("stop_microseconds",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(stopped).count()));
}

// Calls and returns within a translated function poll the flags: stopped
// there, the run leaves with ip at an instruction the interpreter would
// reach next (the callee, the return site, the loop's jump), though the
// straight paths between them store no ip. Repeated, since the poll the stop
// meets first is the machine's choice.
TEST(JitTranslator, TheMachineWideStopMeetsCallsAndReturnsWithTheirIp) {
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  const auto outer = a.NewLabel();
  const auto inner = a.NewLabel();
  a.Bind(loop);
  a.AddImmediate(16, 16, 1);
  a.Call(outer);
  const uint32_t afterOuter = a.Here();
  a.Jump(loop);
  a.Bind(outer);
  a.Call(inner);
  const uint32_t afterInner = a.Here();
  a.Ret();
  a.Bind(inner);
  a.Ret();
  const std::vector<uint8_t> code = a.Finish();
  const uint32_t stops[] = {a.OffsetOf(outer), a.OffsetOf(inner), afterOuter, afterInner};
  for (int round = 0; round < 5; ++round) {
    RunningTranslation run(code);
    ASSERT_TRUE(run.CountsPast(1000));
    uint32_t ip = 0;
    run.Stop([&] { ip = static_cast<uint32_t>(run.Ip()); });
    EXPECT_NE(std::find(std::begin(stops), std::end(stops), ip), std::end(stops))
        << "round " << round << " stopped with ip " << ip;
  }
}

// Runs code that recurses for minutes three times on each generator, stops
// the machine once it has counted 100,000 calls in register 16, checks that
// it stays stopped, and hands the stopped run to whileStopped.
void StopRecursionsOnBothGenerators(const std::vector<uint8_t>& code,
                                    const std::function<void(RunningTranslation&)>& whileStopped) {
  for (JitWay way : {JitWay::kGeneric, JitWay::kSse2}) {
    for (int round = 0; round < 3; ++round) {
      RunningTranslation run(code, way, 4096);
      ASSERT_TRUE(run.CountsPast(100000)) << "round " << round;
      run.Stop([&] {
        const uint64_t count = run.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(run.Count(), count) << "still running, round " << round;
        whileStopped(run);
      });
    }
  }
}

// A recursion that would run for minutes, with no loop in it: the calls
// poll, so the stop ends it within a call or two, on both generators and
// whichever poll it meets (fib(60), counting its calls in register 16;
// returns jump to their sites without a poll of their own, since the code
// after the first call calls next and the code after the second only pops
// and returns). Translated code keeps sp in a host register across the
// calls: at the stop, the register block's sp names the return address the
// call has just pushed.
TEST(JitTranslator, TheMachineWideStopEndsALongRecursion) {
  ScriptAssembler a;
  const auto fib = a.NewLabel();
  const auto small = a.NewLabel();
  a.MoveImmediate(1, 60);
  a.MoveImmediate(3, 2);
  a.Call(fib);
  const uint32_t afterMain = a.Here();
  a.Ret();  // a function holding a break would be left to the interpreter
  a.Bind(fib);
  a.AddImmediate(16, 16, 1);
  a.Move(2, 1);
  a.Op2(OP_CMP_LT, 2, 3);
  a.CJump(2, small);
  a.Push(1);
  a.AddImmediate(1, 1, -1);
  a.Call(fib);
  const uint32_t afterFirst = a.Here();
  a.Pop(1);
  a.Push(REG_ACC);
  a.AddImmediate(1, 1, -2);
  a.Call(fib);
  const uint32_t afterSecond = a.Here();
  a.Pop(4);
  a.Op2(OP_ADD, REG_ACC, 4);
  a.Ret();
  a.Bind(small);
  a.Move(REG_ACC, 1);
  a.Ret();
  StopRecursionsOnBothGenerators(a.Finish(), [&](RunningTranslation& run) {
    // The only poll on the way: the call's, at the callee.
    const uint32_t ip = static_cast<uint32_t>(run.Ip());
    EXPECT_EQ(ip, a.OffsetOf(fib));
    const uint64_t pushed = run.WordAtSp();
    EXPECT_EQ(pushed >> 32, ScriptTestMachine::kCodeId) << std::hex << pushed;
    const uint32_t site = static_cast<uint32_t>(pushed);
    EXPECT_TRUE(site == afterFirst || site == afterSecond || site == afterMain)
        << "the word at sp " << std::hex << pushed;
  });
}

// The same stop in a recursion shaped as compiled calls are (no frame, the
// argument read at sp + 8, dropped after each call by an add to sp, which
// reads sp's slot while it lags behind the host register): the stop ends it
// at the callee's poll, with sp's slot naming the pushed return address, or
// at the poll of a return to code that returns without calling, with the
// argument at sp, as the interpreter would leave them there.
TEST(JitTranslator, TheMachineWideStopEndsARecursionReadingItsArgumentsAtSp) {
  ScriptAssembler a;
  a.MoveImmediate(1, 60);
  a.MoveImmediate(3, 2);
  const FibAtSpSites sites = WriteFibReadingItsArgumentAtSp(a, 16);
  StopRecursionsOnBothGenerators(a.Finish(), [&](RunningTranslation& run) {
    EXPECT_EQ(run.Sp() >> 32, ScriptTestMachine::kStackId);
    const uint32_t ip = static_cast<uint32_t>(run.Ip());
    const uint64_t word = run.WordAtSp();
    if (ip != sites.fib) {
      // A return to a site whose code returns without calling polls: the
      // return address is popped, the argument is at sp.
      EXPECT_TRUE(ip == sites.afterSecond || ip == sites.afterMain) << "stopped with ip " << ip;
      EXPECT_LE(word, 60u) << "the word at sp " << std::hex << word;
      return;
    }
    EXPECT_EQ(word >> 32, ScriptTestMachine::kCodeId) << std::hex << word;
    const uint32_t site = static_cast<uint32_t>(word);
    EXPECT_TRUE(site == sites.afterFirst || site == sites.afterSecond || site == sites.afterMain)
        << "the word at sp " << std::hex << word;
  });
}

// A return site whose code pushes its own address and returns: each return
// lands on it again without a call or a loop between, and the stop still
// ends the round (such a site polls before its code).
// The site's address comes back to sp's slot by a push, by an add that
// moves sp down again, or by two adds round the 32-bit circle.
TEST(JitTranslator, TheMachineWideStopEndsReturnsIntoCodeThatReturnsAgain) {
  constexpr uint32_t kSite = 15;  // after the move of the site's address and the call
  const std::pair<const char*, std::function<void(ScriptAssembler&)>> backs[] = {
      {"push", [](ScriptAssembler& a) { a.Push(5); }},
      {"add down", [](ScriptAssembler& a) { a.AddImmediate(REG_SP, REG_SP, -8); }},
      {"adds round", [](ScriptAssembler& a) {
         a.AddImmediate(REG_SP, REG_SP, 0x7FFFFFFC);
         a.AddImmediate(REG_SP, REG_SP, 0x7FFFFFFC);
       }},
  };
  for (const auto& [name, back] : backs) {
    ScriptAssembler a;
    const auto function = a.NewLabel();
    a.MoveImmediate(5, ScriptTestMachine::Address(ScriptTestMachine::kCodeId, kSite));
    a.Call(function);
    ASSERT_EQ(a.Here(), kSite);
    a.AddImmediate(16, 16, 1);
    back(a);
    a.Ret();
    a.Bind(function);
    a.Ret();
    const std::vector<uint8_t> code = a.Finish();
    for (JitWay way : {JitWay::kGeneric, JitWay::kSse2}) {
      RunningTranslation run(code, way);
      ASSERT_TRUE(run.CountsPast(100000)) << name << " " << static_cast<int>(way);
      run.Stop([&] {
        const uint64_t count = run.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(run.Count(), count) << "still running: " << name;
      });
    }
  }
}

bool AnyMappingWritableAndExecutable() {
  for (const ProcessMapping& mapping : ReadProcessMappings()) {
    if (mapping.protection.size() >= 3 && mapping.protection[1] == 'w' &&
        mapping.protection[2] == 'x') {
      ADD_FAILURE() << mapping.line;
      return true;
    }
  }
  return false;
}

class JitModule : public MachineTest {};

// The handler's record set at globals 0x40 (xp), then 7 / 0 in r3.
void WriteHandledDivision(ScriptProgram& p, ScriptProgram::Label handler) {
  p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
  p.MoveFunctionAddress(1, handler);
  p.code.Store(TYPE_64, At(REG_XP), 1);
  p.code.MoveImmediate(2, 0);
  p.code.MoveImmediate(3, 7);
  p.code.Op2(OP_DIV, 3, 2);
}

struct HandledDivision {
  ScriptProgram p;
  ScriptProgram::Label divide;
  ScriptProgram::Label handler;
  ScriptProgram::Label sum;

  HandledDivision() {
    p.functionFlags = QYSZorvik2::FUNCTION_RECORD::FLAG_COMPILE;
    p.writer.globals.assign(0x80, 0);
    handler = p.Function(u"handler");
    p.code.MoveImmediate(REG_ACC, 0x4242);
    p.code.Ret();
    divide = p.Function(u"divide");
    WriteHandledDivision(p, handler);
    p.code.MoveImmediate(REG_ACC, 1);
    p.code.Ret();
    sum = p.Function(u"sum");
    const auto loop = p.code.NewLabel();
    p.code.MoveImmediate(REG_ACC, 0);
    p.code.MoveImmediate(1, 1000);
    p.code.Bind(loop);
    p.code.Op2(OP_ADD, REG_ACC, 1);
    p.code.AddImmediate(1, 1, -1);
    p.code.Move(2, 1);
    p.code.Op2(OP_CMP_NE, 2, 240);
    p.code.CJump(2, loop);
    p.code.Ret();
  }
};

TEST_F(JitModule, ACompiledModuleRunsThroughTheMachineAndKeepsItsPristineImage) {
  HandledDivision program;
  QYSZorvik2::ExecutableModule* module = Attach(program.p);
  ASSERT_NE(module, nullptr);
  const std::vector<uint8_t> before(module->image->data,
                                    module->image->data + module->image->length);
  ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
  EXPECT_FALSE(AnyMappingWritableAndExecutable());
  EXPECT_EQ(module->image->data[program.p.OffsetOf(program.sum)], OP_NATIVE_ENTRY);
  EXPECT_EQ(std::memcmp(module->image->shadow1, before.data(), before.size()), 0);
  // A division by 0 in translated code goes to the handler; a loop sums.
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, program.p, program.divide), nullptr, 0),
            0x4242u);
  EXPECT_EQ(machine->main_thread->regs[3], 7u);
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, program.p, program.sum), nullptr, 0),
            500500u);
  // Compiling again starts from the pristine image.
  ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
  EXPECT_EQ(machine->CallFunction(FunctionAddress(module, program.p, program.sum), nullptr, 0),
            500500u);
  module->Clear();
  EXPECT_EQ(module->code_main, nullptr);
}

// The generator follows the feature masks: SSE2 (0x10) in the low byte of
// the environment's mask and in the processor's answer picks the SSE2
// generator; either without it, the generic one. Both run the module alike.
TEST_F(JitModule, TheFeatureMasksChooseTheGenerator) {
  HandledDivision program;
  QYSZorvik2::ExecutableModule* module = Attach(program.p);
  ASSERT_NE(module, nullptr);
  struct Choice {
    uint32_t mask;
    uint32_t processor;
    bool sse2;
  };
  for (const Choice& choice : {Choice{0xFF, 0x73, true}, Choice{0xEF, 0x73, false},
                               Choice{0x1FF00, 0x73, false}, Choice{0xFF, 0x61, false}}) {
    static uint32_t s_processor;
    s_processor = choice.processor;
    QYSZorvik2JIT::g_pfnQueryProcessorFeatures = [] { return s_processor; };
    ZorvikTest::TraceCapture trace;
    ASSERT_EQ(module->Compile(0, choice.mask, 0), 0);
    QYSZorvik2JIT::g_pfnQueryProcessorFeatures = nullptr;
    EXPECT_EQ(trace.Contains("enabled SSE2 instruction set"), choice.sse2) << choice.mask;
    EXPECT_EQ(machine->CallFunction(FunctionAddress(module, program.p, program.sum), nullptr, 0),
              500500u);
  }
}

// Compiling a module again while another thread runs its translated loop:
// the compile stops that thread outside native code before it releases the
// old code and patches the image, and the loop goes on afterwards in the new
// code. Clearing the code likewise waits for the stop. The push writes the
// count to the register block each time round, where this thread sees it
// (the SSE2 generator would keep it in an XMM register all along).
TEST_F(JitModule, CompilingAgainWhileAThreadRunsTheModulesNativeCode) {
  ScriptProgram p;
  p.functionFlags = QYSZorvik2::FUNCTION_RECORD::FLAG_COMPILE;
  const auto spin = p.Function(u"spin");
  const auto loop = p.code.NewLabel();
  p.code.MoveImmediate(16, 0);
  p.code.Bind(loop);
  p.code.AddImmediate(16, 16, 1);
  p.code.Push(16);
  p.code.Pop(17);
  p.code.Jump(loop);
  QYSZorvik2::ExecutableModule* module = Attach(p);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
  QYSZorvik2::ThreadObject* thread = machine->main_thread;
  std::thread runner([&] { machine->CallFunction(FunctionAddress(module, p, spin), nullptr, 0); });
  auto count = [thread] { return __atomic_load_n(&thread->regs[16], __ATOMIC_RELAXED); };
  ASSERT_TRUE(WaitUntil([&] { return count() > 1000; }, std::chrono::seconds(30)));
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
    const uint64_t after = count();
    ASSERT_TRUE(WaitUntil([&] { return count() > after + 1000; }, std::chrono::seconds(30)))
        << "round " << round;
  }
  ASSERT_EQ(module->image->data[p.OffsetOf(spin)], OP_NATIVE_ENTRY);
  AssertLock();
  thread->SetRunState(STATE_ENDED);
  AssertUnlock();
  runner.join();
  EXPECT_EQ(thread->LoadFlags() & FLAG_ILLEGAL, 0u);
}


// The outcome of one call of a module's function: its result and the
// registers r0-r31 it leaves on the main thread (sp among them), which are
// cleared before the call but for sp.
struct CallOutcome {
  uint64_t result = 0;
  std::vector<uint64_t> regs;
};
constexpr int kComparedRegisters = 32;

CallOutcome CallAndRead(QYSZorvik2::StandardVM& machine, uint64_t address) {
  uint64_t* regs = machine.main_thread->regs;
  for (int r = 0; r < kComparedRegisters; ++r) {
    regs[r] = r == REG_SP ? regs[r] : 0;
  }
  CallOutcome outcome;
  outcome.result = machine.CallFunction(address, nullptr, 0);
  outcome.regs.assign(regs, regs + kComparedRegisters);
  return outcome;
}

void ExpectSameCall(const CallOutcome& interpreted, const CallOutcome& translated,
                    const std::string& name) {
  EXPECT_EQ(interpreted.result, translated.result) << name;
  for (int r = 0; r < kComparedRegisters; ++r) {
    EXPECT_EQ(interpreted.regs[r], translated.regs[r]) << name << ": register " << r;
  }
}

// Recurses r20 levels deep from down (each level pushes r20 and adds it to
// r22 on the way back) and runs bottom's code at the deepest level, before
// the last pop; entry starts it with the depth given.
ScriptProgram::Label WriteRecursion(ScriptProgram& p, const std::u16string& name, uint64_t depth,
                                    const std::function<void()>& bottom) {
  const auto entry = p.Function(name);
  const auto down = p.code.NewLabel();
  const auto deepest = p.code.NewLabel();
  p.code.MoveImmediate(20, depth);
  p.code.MoveImmediate(22, 0);
  p.code.Call(down);
  p.code.Move(REG_ACC, 22);
  p.code.Ret();
  p.code.Bind(down);
  p.code.Push(20);
  p.code.AddImmediate(20, 20, -1);
  p.code.Move(21, 20);
  p.code.Op2(OP_CMP_EQ, 21, REG_ZERO);
  p.code.CJump(21, deepest);
  p.code.Call(down);
  p.code.Pop(20);
  p.code.Op2(OP_ADD, 22, 20);
  p.code.Ret();
  p.code.Bind(deepest);
  bottom();
  p.code.Pop(20);
  p.code.Op2(OP_ADD, 22, 20);
  p.code.Ret();
  return entry;
}

// A division by zero 200 calls deep in translated recursion continues at
// the handler of the record set outside, with sp, the registers and the
// result the interpreter leaves; the machine then runs the next call alike.
TEST_F(JitModule, AnExceptionDeepInTranslatedRecursionReachesTheHandlerOutside) {
  ScriptProgram p;
  p.functionFlags = QYSZorvik2::FUNCTION_RECORD::FLAG_COMPILE;
  p.writer.globals.assign(0x80, 0);
  const auto handler = p.Function(u"handler");
  p.code.MoveImmediate(REG_ACC, 0x4242);
  p.code.Ret();
  const auto deep = WriteRecursion(p, u"deep", 200, [&p, handler] {
    WriteHandledDivision(p, handler);
    p.code.MoveImmediate(23, 1);
  });
  const auto plain = WriteRecursion(p, u"plain", 50, [&p] { p.code.MoveImmediate(23, 2); });
  QYSZorvik2::ExecutableModule* module = Attach(p);
  ASSERT_NE(module, nullptr);
  const CallOutcome interpreted = CallAndRead(*machine, FunctionAddress(module, p, deep));
  // The handler stands in for the rest of the deepest level (its own add
  // of 1 is left out); the levels above add theirs.
  EXPECT_EQ(interpreted.result, 200u * 201 / 2 - 1);
  const CallOutcome interpretedAfter = CallAndRead(*machine, FunctionAddress(module, p, plain));
  EXPECT_EQ(interpretedAfter.result, 50u * 51 / 2);
  ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
  ASSERT_EQ(module->image->data[p.OffsetOf(deep)], OP_NATIVE_ENTRY);
  ExpectSameCall(interpreted, CallAndRead(*machine, FunctionAddress(module, p, deep)), "deep");
  ExpectSameCall(interpretedAfter, CallAndRead(*machine, FunctionAddress(module, p, plain)),
                 "after");
}

struct Reentry {
  QYSZorvik2::StandardVM* machine = nullptr;
  uint64_t fib = 0;  // the address of a function that sets acc to fib(15)
  int calls = 0;
};
Reentry g_reentry;

// A native that runs the script again, on a thread of the machine's pool,
// while its caller waits in it, and gives the inner call's result + 1000.
const char16_t* ReenterScript(Context* context, uint64_t*) {
  ++g_reentry.calls;
  context->regs[REG_ACC] = g_reentry.machine->CallFunctionOnPooledThread(g_reentry.fib, nullptr, 0) + 1000;
  return nullptr;
}

// A native called 100 calls deep in translated recursion runs a translated
// recursive fib (the VM entered again from inside the host call) and
// returns into the outer code, which unwinds with its own values: the same
// results, registers and sp as the interpreter's.
TEST_F(JitModule, AHostCallFromTranslatedCodeThatRunsTheScriptAgain) {
  const QYSZorvik2::NATIVE_BINDING bound[] = {{u"JitTest_Reenter", ReenterScript}};
  QYSZorvik2::RegisterNativeBindings(bound, 1);
  ScriptProgram p;
  p.functionFlags = QYSZorvik2::FUNCTION_RECORD::FLAG_COMPILE;
  const auto fib = p.Function(u"fib");
  const auto fibBody = p.code.NewLabel();
  p.code.MoveImmediate(1, 15);
  p.code.MoveImmediate(3, 2);
  p.code.Call(fibBody);
  p.code.Ret();
  WriteScriptFib(p.code, fibBody);
  const auto outer = WriteRecursion(p, u"outer", 100, [&p] {
    p.CallNative(u"JitTest::Reenter");
    p.code.Move(23, REG_ACC);
  });
  QYSZorvik2::ExecutableModule* module = Attach(p);
  ASSERT_NE(module, nullptr);
  g_reentry = {machine.get(), FunctionAddress(module, p, fib), 0};
  const CallOutcome interpreted = CallAndRead(*machine, FunctionAddress(module, p, outer));
  EXPECT_EQ(interpreted.result, 100u * 101 / 2);
  EXPECT_EQ(interpreted.regs[23], 610u + 1000);
  ASSERT_EQ(module->Compile(0, 0xFF, 0), 0);
  ASSERT_EQ(module->image->data[p.OffsetOf(fib)], OP_NATIVE_ENTRY);
  ExpectSameCall(interpreted, CallAndRead(*machine, FunctionAddress(module, p, outer)), "outer");
  EXPECT_EQ(g_reentry.calls, 2);
  QYSZorvik2::RemoveAllBindings();
}

}  // namespace
