// The translator's entries and exits, a compiled module running through the
// machine, the machine-wide stop reaching a translated loop, and the code
// pages after a compile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_thread_object.h"
#include "qys_jit_fixture.h"
#include "qys_machine_fixture.h"
#include "support/qys_script_assembler.h"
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

// The stop of AssertLock reaches a translated endless loop through the poll
// of its backward jump.
TEST(JitTranslator, TheMachineWideStopEndsATranslatedEndlessLoop) {
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  a.Bind(loop);
  a.AddImmediate(16, 16, 1);
  a.Jump(loop);
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, true);
  shell.SetStack(256);
  machine.AddCode(ScriptTestMachine::kCodeId, a.Finish());
  JitTranslation translation(*machine.Block(ScriptTestMachine::kCodeId),
                             static_cast<uint32_t>(a.Here()), {0});
  shell.SetIp(0);
  std::thread runner([&shell] { shell.Run(); });
  ASSERT_TRUE(WaitUntil([&] { return __atomic_load_n(&shell.regs[16], __ATOMIC_RELAXED) > 1000; },
                        std::chrono::seconds(30)));
  const auto before = std::chrono::steady_clock::now();
  AssertLock();
  const auto stopped = std::chrono::steady_clock::now() - before;
  const uint64_t count = __atomic_load_n(&shell.regs[16], __ATOMIC_RELAXED);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(__atomic_load_n(&shell.regs[16], __ATOMIC_RELAXED), count) << "still running";
  shell.SetRunState(STATE_ENDED);
  AssertUnlock();
  runner.join();
  RecordProperty("stop_microseconds",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(stopped).count()));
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
    p.MoveSegmentAddress(REG_XP, ScriptProgram::kGlobals, 0x40);
    p.MoveFunctionAddress(1, handler);
    p.code.Store(TYPE_64, At(REG_XP), 1);
    p.code.MoveImmediate(2, 0);
    p.code.MoveImmediate(3, 7);
    p.code.Op2(OP_DIV, 3, 2);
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

}  // namespace
