// Control flow through the interpreter: loops, branches, calls and returns,
// transfers that leave the code block, code cut short by its end, and the
// native-entry instruction with its checks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

#include "common/script_vm/qys_processor_isa.h"
#include "qys_processor_fixture.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::AssembleScript;
using ZorvikTest::AtIndex;
using ZorvikTest::ProcessorTest;
using ZorvikTest::RegisterValues;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptTestMachine;

TEST_F(ProcessorTest, BackwardJumpLoopSums) {
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  a.MoveImmediate(0, 0);
  a.MoveImmediate(1, 10);
  a.Bind(loop);
  a.Op2(OP_ADD, 0, 1);
  a.AddImmediate(1, 1, -1);
  a.Move(2, 1);
  a.Op2(OP_CMP_NE, 2, REG_ZERO);
  a.CJump(2, loop);
  a.Break();
  EXPECT_EQ(Run(a), FLAG_BREAK);
  EXPECT_EQ(shell.regs[0], 55u);
}

// The branches test bit 0 only: 2 counts as false.
TEST_F(ProcessorTest, BranchesTestBitZero) {
  for (const bool whenSet : {false, true}) {
    ScriptAssembler a;
    const auto taken = a.NewLabel();
    if (whenSet) {
      a.CJump(1, taken);
    } else {
      a.CnJump(1, taken);
    }
    a.MoveImmediate(0, 1);
    a.Break();
    a.Bind(taken);
    a.MoveImmediate(0, 2);
    a.Break();
    EXPECT_EQ(Run(a, {{1, 2}}), FLAG_BREAK);
    EXPECT_EQ(shell.regs[0], whenSet ? 1u : 2u);
  }
}

TEST_F(ProcessorTest, CallAndReturnRestoreSp) {
  ScriptAssembler a;
  const auto function = a.NewLabel();
  a.Call(function);
  a.Break();
  a.Bind(function);
  a.AddImmediate(0, 0, 40);
  a.Ret();
  const uint64_t sp = shell.regs[REG_SP];
  EXPECT_EQ(Run(a), FLAG_BREAK);
  EXPECT_EQ(shell.regs[0], 40u);
  EXPECT_EQ(shell.regs[REG_SP], sp);
  EXPECT_EQ(IpLow(), 5u);
  // The return address was the next instruction of this code block.
  EXPECT_EQ(ReadStack(kStackSize - 8), ZorvikTest::kScriptCodeBase | 5);
}

TEST_F(ProcessorTest, CallThroughRegister) {
  ScriptAssembler a;
  const auto function = a.NewLabel();
  a.CallRegister(4);
  a.Break();
  a.Bind(function);
  a.MoveImmediate(0, 7);
  a.Ret();
  EXPECT_EQ(Run(a, {{4, ZorvikTest::kScriptCodeBase | 3}}), FLAG_BREAK);
  EXPECT_EQ(shell.regs[0], 7u);
  EXPECT_EQ(IpLow(), 2u);
}

// A call with sp at the bottom of its block changes nothing; once the stack
// has grown, the same call runs.
TEST_F(ProcessorTest, CallAtTheStackBottomIsRetriedAfterGrowth) {
  shell.SetStack(64, 64);
  shell.regs[REG_SP] = StackAddress(64);
  ScriptAssembler a;
  const auto function = a.NewLabel();
  a.Call(function);
  a.Break();
  a.Bind(function);
  a.MoveImmediate(0, 3);
  a.Ret();
  EXPECT_EQ(Run(a), FLAG_STACK_EXTEND);
  EXPECT_EQ(IpLow(), 0u);
  EXPECT_EQ(shell.regs[REG_SP], StackAddress(64));
  shell.SetStack(128, 0);
  shell.regs[REG_SP] = StackAddress(64);
  EXPECT_EQ(shell.Execute(), FLAG_BREAK);
  EXPECT_EQ(shell.regs[0], 3u);
  EXPECT_EQ(shell.regs[REG_SP], StackAddress(64));
}

TEST_F(ProcessorTest, ReturnFromAnEmptyStackFaults) {
  EXPECT_EQ(Run(std::vector<uint8_t>{OP_RET}), FLAG_MEMORY_READ);
  EXPECT_EQ(IpLow(), 0u);
  EXPECT_EQ(shell.regs[REG_SP], StackAddress(kStackSize));
}

// Transfers out of the code block stop before anything is read there: the
// far-jump flag is raised with ip at the target, and the shell decides.
TEST_F(ProcessorTest, TransfersOutsideTheBlockRaiseFarJump) {
  struct Case {
    const char* name;
    std::function<void(ScriptAssembler&)> write;
    ZorvikTest::RegisterValues in;
    uint64_t ip;
  };
  const std::vector<Case> cases = {
      {"relative jump past the end", [](auto& a) { a.Bytes({OP_JUMP, 100, 0, 0, 0}); }, {},
       ZorvikTest::kScriptCodeBase | 105},
      {"relative jump before the start", [](auto& a) { a.Bytes({OP_JUMP, 0xF0, 0xFF, 0xFF, 0xFF}); },
       {}, ZorvikTest::kScriptCodeBase | 0xFFFFFFF5},
      {"branch past the end", [](auto& a) { a.Bytes({OP_CJUMP, 1, 100, 0, 0, 0}); }, {{1, 1}},
       ZorvikTest::kScriptCodeBase | 106},
      {"call past the end", [](auto& a) { a.Bytes({OP_CALL, 100, 0, 0, 0}); }, {},
       ZorvikTest::kScriptCodeBase | 100},
      {"jump through a register past the end", [](auto& a) { a.JumpRegister(4); },
       {{4, ZorvikTest::kScriptCodeBase | 2}}, ZorvikTest::kScriptCodeBase | 2},
      {"jump to another code block", [](auto& a) { a.JumpRegister(4); },
       {{4, 0x0100000500000000}}, 0x0100000500000000},
      {"call to another block", [](auto& a) { a.CallRegister(4); }, {{4, 0x0700000100000010}},
       0x0700000100000010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptAssembler a;
    c.write(a);
    EXPECT_EQ(Run(a, c.in), FLAG_FAR_JUMP);
    EXPECT_EQ(shell.ip, c.ip);
  }
}

TEST_F(ProcessorTest, ReturnToTheHostAddress) {
  ScriptAssembler a;
  a.Push(4);
  a.Ret();
  EXPECT_EQ(Run(a, {{4, kReturnToHost}}), FLAG_FAR_JUMP);
  EXPECT_EQ(shell.ip, kReturnToHost);
}

// Sequential execution never leaves the block: the guard bytes after it are
// an illegal instruction, also when they are read as an instruction's
// operands.
TEST_F(ProcessorTest, CodeCutShortByItsEndStopsInTheGuard) {
  EXPECT_EQ(Run(std::vector<uint8_t>{OP_NOP}), FLAG_ILLEGAL);
  EXPECT_EQ(IpLow(), 1u);
  EXPECT_EQ(Run(std::vector<uint8_t>{OP_MOVE_IMM, 1, 2}), FLAG_ILLEGAL);
  EXPECT_EQ(shell.regs[1], 0xFCFCFCFCFCFCFC02u);
  EXPECT_EQ(IpLow(), 10u);
  EXPECT_EQ(Run(std::vector<uint8_t>{OP_JUMP, 1}), FLAG_FAR_JUMP);
}

TEST_F(ProcessorTest, NothingRunsWithoutACodeBlock) {
  EXPECT_EQ(shell.ExecuteCore(), FLAG_FAR_JUMP);  // never prepared: no code
  SetCode(std::vector<uint8_t>{OP_NOP, OP_BREAK});
  shell.SetIp(2);
  EXPECT_EQ(shell.Execute(), FLAG_FAR_JUMP);
  EXPECT_EQ(shell.ptrCode, nullptr);
  shell.SetIp(0, 0x01000009);
  EXPECT_EQ(shell.Execute(), FLAG_FAR_JUMP);
  shell.SetIp(0, ScriptTestMachine::kDataId);  // data is never run
  EXPECT_EQ(shell.Execute(), FLAG_FAR_JUMP);
  shell.SetIp(0);
  EXPECT_EQ(shell.Execute(), FLAG_BREAK);
}

// A stack that lies in a code block is no stack: stack writes would rewrite
// code.
TEST_F(ProcessorTest, TheStackIsNeverACodeBlock) {
  EXPECT_EQ(Run(std::vector<uint8_t>{OP_PUSH, 1, OP_BREAK, OP_NOP, OP_NOP, OP_NOP},
                {{REG_SP, ZorvikTest::kScriptCodeBase | 6}}),
            FLAG_STACK_EXTEND);
  EXPECT_EQ(machine.Block(ScriptTestMachine::kCodeId)->Data()[2], OP_BREAK);
}

// ---- the native entry (opcode 0xFF) ----

// An arena page holding one entry routine: its tag (the host address of the
// instruction it stands for), then "mov dword [rdi + ip], next; ret".
class NativeEntryTest : public ZorvikTest::ProcessorTest {
 protected:
  NativeEntryTest() : ProcessorTest(true) {
    m_arena = arenaNative;
    m_page = static_cast<uint8_t*>(
        mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~NativeEntryTest() override {
    // The process's own arena again, for the translator's tests.
    __atomic_store_n(&arenaNative.sizeUsed, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&arenaNative.base, m_arena.base, __ATOMIC_RELEASE);
    __atomic_store_n(&arenaNative.sizeUsed, m_arena.sizeUsed, __ATOMIC_RELEASE);
    munmap(m_page, kPage);
  }

  // Writes the routine at offset, tagged for the instruction at code +
  // instruction, then makes the page executable and publishes it.
  void WriteRoutine(uint32_t offset, const uint8_t* code, uint32_t instruction, uint32_t next) {
    const uint64_t tag = reinterpret_cast<uintptr_t>(code + instruction);
    std::memcpy(m_page + offset - kNativeEntryTagSize, &tag, 8);
    uint8_t* routine = m_page + offset;
    const int32_t ipOffset = offsetof(Context, ip);
    routine[0] = 0xC7;  // mov dword [rdi + disp32], imm32
    routine[1] = 0x87;
    std::memcpy(routine + 2, &ipOffset, 4);
    std::memcpy(routine + 6, &next, 4);
    routine[10] = 0xC3;  // ret
    ASSERT_EQ(mprotect(m_page, kPage, PROT_READ | PROT_EXEC), 0);
    __atomic_store_n(&arenaNative.base, m_page, __ATOMIC_RELEASE);
    __atomic_store_n(&arenaNative.sizeUsed, 64, __ATOMIC_RELEASE);
  }

  // Code: nop, 0xFF standing in for "move r0, 5; break", a table word at 1.
  uint8_t* SetEntryCode(uint32_t word) {
    uint8_t* code = machine.AddCode(ScriptTestMachine::kCodeId,
                                    {OP_NOP, OP_NATIVE_ENTRY, OP_NOP, OP_NOP, OP_NOP, OP_BREAK});
    std::memset(m_table, 0, sizeof(m_table));
    std::memcpy(m_table + 1, &word, 4);
    machine.Block(ScriptTestMachine::kCodeId)->SetNativeTable(m_table);
    shell.SetIp(0);
    return code;
  }

  static constexpr size_t kPage = 4096;
  NATIVE_ARENA m_arena;
  uint8_t* m_page;
  uint8_t m_table[6];
};

TEST_F(NativeEntryTest, RunsTheRecordedRoutine) {
  uint8_t* code = SetEntryCode(16);
  WriteRoutine(16, code, 1, 5);
  EXPECT_EQ(shell.Execute(), FLAG_BREAK);
  EXPECT_EQ(IpLow(), 5u);
}

TEST_F(NativeEntryTest, RefusesEverythingElse) {
  uint8_t* code = SetEntryCode(16);
  WriteRoutine(16, code, 2, 5);  // tagged for another instruction
  EXPECT_EQ(shell.Execute(), FLAG_ILLEGAL);
  EXPECT_EQ(IpLow(), 1u);

  SetEntryCode(4);  // no room for a tag
  EXPECT_EQ(shell.Execute(), FLAG_ILLEGAL);
  SetEntryCode(64);  // beyond what the arena has used
  EXPECT_EQ(shell.Execute(), FLAG_ILLEGAL);
  SetEntryCode(0xFFFFFFFF);
  EXPECT_EQ(shell.Execute(), FLAG_ILLEGAL);

  SetEntryCode(16);
  machine.Block(ScriptTestMachine::kCodeId)->SetNativeTable(nullptr);  // no table
  EXPECT_EQ(shell.Execute(), FLAG_ILLEGAL);
}

// A 0xFF whose table word would run past the block is refused before the
// table is read.
TEST_F(NativeEntryTest, RefusesAnEntryInTheLastThreeBytes) {
  uint8_t* code = machine.AddCode(ScriptTestMachine::kCodeId, {OP_NOP, OP_NOP, OP_NATIVE_ENTRY});
  std::memset(m_table, 0, sizeof(m_table));
  machine.Block(ScriptTestMachine::kCodeId)->SetNativeTable(m_table);
  WriteRoutine(16, code, 2, 0);
  shell.SetIp(0);
  EXPECT_EQ(shell.Execute(), FLAG_ILLEGAL);
  EXPECT_EQ(IpLow(), 2u);
}

// An entry mark on the second instruction of a pair runs the translated
// routine, not the pair: each first instruction is followed by a marked
// second one whose routine goes on at the break after it, so the registers
// must be those of the first instruction alone (and a jump must not be
// taken from the unmarked image).
TEST_F(NativeEntryTest, AnEntryMarkOnTheSecondInstructionOfAPairRunsTheEntry) {
  struct Pair {
    const char* name;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
  };
  const std::vector<uint8_t> load = AssembleScript([](auto& a) { a.Load(TYPE_64, 6, AtIndex(8, 4, 3)); });
  const std::vector<uint8_t> step = AssembleScript([](auto& a) { a.AddImmediate(1, 1, 1); });
  const std::vector<uint8_t> row = AssembleScript([](auto& a) { a.MulImmediate(1, 2, 8); });
  const std::vector<Pair> pairs = {
      {"move, add", {OP_MOVE, 1, 2}, {OP_ADD, 1, 3}},
      {"move, cmp.lt", {OP_MOVE, 1, 2}, {OP_CMP_LT, 1, 3}},
      {"cmp.eq, cjump", {OP_CMP_EQ, 9, 9}, {OP_CJUMP, 9, 1, 0, 0, 0}},
      {"add, load", {OP_ADD, 4, 5}, load},
      {"load, add", load, {OP_ADD, 7, 6}},
      {"fmul, fadd", {OP_FMUL, 1, 2}, {OP_FADD, 3, 1}},
      {"add.imm, move", step, {OP_MOVE, 2, 1}},
      {"mul.imm, add", row, {OP_ADD, 1, 3}},
  };
  const RegisterValues registers = {{1, 3}, {2, 5}, {3, 7}, {4, 1}, {5, 1}, {8, DataAddress(0)}};
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    std::vector<uint8_t> alone = pair.first;
    alone.push_back(OP_BREAK);
    shell.ResetContext();
    shell.SetStack(kStackSize);
    ASSERT_EQ(Run(alone, registers), FLAG_BREAK);
    const std::vector<uint64_t> expected(shell.regs, shell.regs + 256);

    const uint32_t second = static_cast<uint32_t>(pair.first.size());
    const uint32_t end = second + static_cast<uint32_t>(pair.second.size());
    std::vector<uint8_t> pristine = pair.first;
    pristine.insert(pristine.end(), pair.second.begin(), pair.second.end());
    pristine.insert(pristine.end(), {OP_BREAK, OP_BREAK});
    std::vector<uint8_t> marked = pristine;
    marked[second] = OP_NATIVE_ENTRY;
    std::vector<uint8_t> table(marked.size(), 0);
    const uint32_t word = 16;
    std::memcpy(table.data() + second, &word, 4);
    pristine.resize(pristine.size() + kCodeGuardSize, kCodeGuardOpcode);
    shell.ResetContext();
    shell.SetStack(kStackSize);
    uint8_t* code = machine.AddCode(ScriptTestMachine::kCodeId, marked);
    machine.Block(ScriptTestMachine::kCodeId)->SetNativeTable(table.data(), pristine.data());
    ASSERT_EQ(mprotect(m_page, kPage, PROT_READ | PROT_WRITE), 0);
    WriteRoutine(16, code, second, end);
    shell.SetIp(0);
    for (const auto& [number, value] : registers) {
      shell.regs[number] = value;
    }
    EXPECT_EQ(shell.Execute(), FLAG_BREAK);
    EXPECT_EQ(IpLow(), end);
    EXPECT_EQ(std::vector<uint64_t>(shell.regs, shell.regs + 256), expected);
  }
}

// A routine that leaves ip outside the block makes the loop stop.
TEST_F(NativeEntryTest, ARoutineThatLeavesTheBlockIsAFarJump) {
  uint8_t* code = SetEntryCode(16);
  WriteRoutine(16, code, 1, 1000);
  EXPECT_EQ(shell.Execute(), FLAG_FAR_JUMP);
  EXPECT_EQ(IpLow(), 1000u);
}

}  // namespace
