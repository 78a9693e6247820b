// The processor's instructions, one table per family: operands, results,
// flags and where ip ends, for the edge values that matter (division by 0,
// INT64_MIN / -1, shifts beyond the width, saturation, NaN, block ends).
// Every case runs through the interpreter's inline loop and again through
// the context's handler table, which must agree.
#include <cmath>
#include <limits>
#include <string>

#include "common/script_vm/qys_processor_isa.h"
#include "qys_processor_fixture.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::AssembleScript;
using ZorvikTest::AtIndex;
using ZorvikTest::DoubleBits;
using ZorvikTest::FloatPair;
using ZorvikTest::ProcessorTest;
using ZorvikTest::RegisterValues;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptTestMachine;

// All 64 bits set. The tables use it in three roles: the mask a true comparison writes, -1 as a
// signed operand, and the largest unsigned value.
constexpr uint64_t kAll = ~uint64_t{0};
// The sign bit alone. As an integer it is INT64_MIN, as a double it is -0.0, and it is also what
// the float-to-integer conversions below give for NaN and for values out of range.
constexpr uint64_t kMin = 0x8000000000000000ull;
// A bit pattern rather than a double, because registers are compared as integers: NaN == NaN is
// false, but equal bits compare equal.
const uint64_t kNaN = DoubleBits(std::numeric_limits<double>::quiet_NaN());
const float kNaNf = std::numeric_limits<float>::quiet_NaN();

// One instruction, the registers before, the registers after, what stopped
// the run (a break placed after the instruction when nothing else does) and
// where ip is then (-1: just after the instruction).
struct InstructionCase {
  // Goes into the failure trace of Check, the one thing that tells which row of a table failed.
  std::string name;
  // The bytes without a final break. RunCase appends one to its own copy, so code.size() is also
  // the offset just past the tested code.
  std::vector<uint8_t> code;
  // Written after the context reset and the stack setup, so an entry for register 8 replaces the
  // sp that the stack setup left.
  RegisterValues in;
  // Registers listed here are compared with these values. A register left out is still compared
  // between the two runs, so a result that cannot be written down exactly may be omitted and
  // tested after Check.
  RegisterValues out;
  // The default is the flag of the appended break, so a row that names no flag also claims that
  // its code raised nothing and ran to its end.
  uint32_t flags = FLAG_BREAK;
  // A row gives 0 when the instruction must leave ip on itself. Faults that advance keep the
  // default, so flags and ip together tell the two kinds of fault apart.
  int ip = -1;
  // At most kDataSize bytes, since RunCase copies the whole vector into the block without a bound.
  // The bytes after it are 0.
  std::vector<uint8_t> memory = {};  // the data block's first bytes
};

// The instruction of a case with each register value written as a
// register-name/value list for failure messages.
class InstructionTable : public ProcessorTest {
 protected:
  // Copies of what one run left behind. The second run reuses the same context and data block, so
  // the first result must be held by value to be compared with it.
  struct Outcome {
    uint32_t flags;
    uint32_t ip;
    std::vector<uint64_t> regs;
    std::vector<uint8_t> data;
  };

  // Runs one case from a fresh state, either way through the processor. The reset must come first:
  // it brings back the initial handler table, so a handler set for an earlier table run does not
  // turn the next inline run into another table run. The stack is set after the reset, and the
  // input registers last, inside Run.
  Outcome RunCase(const InstructionCase& c, bool throughTable) {
    shell.ResetContext();
    shell.SetStack(kStackSize);
    // The block outlives the reset, so bytes stored by the previous run would otherwise be seen by
    // this one and spoil the comparison of the two.
    std::memset(data, 0, kDataSize);
    // An empty vector may return a null data pointer, which must not be given to memcpy even with
    // a length of 0.
    if (!c.memory.empty()) {
      std::memcpy(data, c.memory.data(), c.memory.size());
    }
    // The replacement just forwards to the initial handler, so behaviour stays the same and
    // nothing but the dispatch path changes. It works for code without a nop too, because having a
    // replaced handler is what matters, not calling it.
    if (throughTable) {
      // Any replaced handler sends the context through its own table.
      shell.entryOpcode.Set(OP_NOP, [](Context* context) { initialOpcodeTable[OP_NOP](context); });
    }
    std::vector<uint8_t> code = c.code;
    // Stops code that nothing else stops. A break does not advance ip, so such a run ends with ip
    // at c.code.size().
    code.push_back(OP_BREAK);
    const uint32_t flags = Run(code, c.in);
    // Braced initialisers are evaluated in order, and all 256 registers are copied, so a write to
    // a register that the case never mentions is caught as well.
    return {flags, IpLow(), std::vector<uint64_t>(shell.regs, shell.regs + 256),
            std::vector<uint8_t>(data, data + kDataSize)};
  }

  // Runs each case both ways, comparing the inline run with the case and the table run with the
  // inline run. When it returns, shell.regs and data still hold the state after the table run of
  // the last case, which several tests read directly. Expectations do not abort, so one bad row
  // does not hide the rows after it.
  void Check(const std::vector<InstructionCase>& cases) {
    for (const InstructionCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Outcome inline_ = RunCase(c, false);
      EXPECT_EQ(inline_.flags, c.flags);
      // The negative default stands for the end of the tested code. For a 3-byte add that is 3,
      // the offset of the appended break.
      EXPECT_EQ(inline_.ip, c.ip < 0 ? c.code.size() : static_cast<uint32_t>(c.ip));
      for (const auto& [number, value] : c.out) {
        EXPECT_EQ(inline_.regs[number], value) << "register " << int{number};
      }
      // Compared with the inline outcome and not with the case, so even a row with an empty out
      // list requires all registers and data bytes to match. The comparison is by bits, so a NaN
      // must have the same sign and payload both ways.
      const Outcome table = RunCase(c, true);
      EXPECT_EQ(table.flags, inline_.flags);
      EXPECT_EQ(table.ip, inline_.ip);
      EXPECT_EQ(table.regs, inline_.regs);
      EXPECT_EQ(table.data, inline_.data);
    }
  }
};

// The counting handler below captures nothing, so it has to count in a variable at namespace
// scope.
int g_replacedNopCalls = 0;

// A handler replaced between runs takes effect at the next entry; a reset
// brings the initial table, and with it the inline loop, back.
TEST_F(InstructionTable, ReplacedHandlerServesUntilReset) {
  // Brings its own break because this test calls Run directly, and Run does not append one as
  // RunCase does.
  const std::vector<uint8_t> code = {OP_NOP, OP_NOP, OP_BREAK};
  // A global keeps its value when the test is repeated in one process, so the count starts again
  // here.
  g_replacedNopCalls = 0;
  EXPECT_EQ(Run(code), FLAG_BREAK);
  // Counts the call and then does the original work. Without the forwarding call the nop's own
  // effect, moving ip on, would be missing.
  shell.entryOpcode.Set(OP_NOP, [](Context* context) {
    ++g_replacedNopCalls;
    initialOpcodeTable[OP_NOP](context);
  });
  EXPECT_EQ(Run(code), FLAG_BREAK);
  // One call for each of the two nops. The first run, made before the replacement, added nothing.
  EXPECT_EQ(g_replacedNopCalls, 2);
  shell.ResetContext();
  shell.SetStack(kStackSize);
  EXPECT_EQ(Run(code), FLAG_BREAK);
  EXPECT_EQ(IpLow(), 2u);
  // Still 2 after a third run over two more nops, which shows that the reset dropped the counting
  // handler.
  EXPECT_EQ(g_replacedNopCalls, 2);
}

TEST_F(InstructionTable, MovesAndConversions) {
  // Conversions to an integer round to nearest with ties to even, so 2.5 gives 2 and 3.5 gives 4,
  // while NaN and 1e30 give INT64_MIN without a flag. The sign extensions ignore the bits above
  // their source width: 0x18000 as a word is 0x8000, hence 0xFFFFFFFFFFFF8000. The mask move takes
  // s where the mask is set and keeps d elsewhere: 0x0FF0 & 0x00FF is 0x00F0, and with 0xFF00 kept
  // from d the result is 0xFFF0.
  Check({
      {"move", {OP_MOVE, 1, 2}, {{2, 0x1122334455667788}}, {{1, 0x1122334455667788}}},
      {"move immediate", AssembleScript([](auto& a) { a.MoveImmediate(5, 0x0123456789ABCDEF); }), {},
       {{5, 0x0123456789ABCDEF}}},
      {"cvt.f2i ties to even", {OP_CVT_F2I, 1, 2}, {{2, DoubleBits(2.5)}}, {{1, 2}}},
      {"cvt.f2i 3.5", {OP_CVT_F2I, 1, 2}, {{2, DoubleBits(3.5)}}, {{1, 4}}},
      {"cvt.f2i -2.5", {OP_CVT_F2I, 1, 2}, {{2, DoubleBits(-2.5)}}, {{1, uint64_t(-2)}}},
      {"cvt.f2i out of range", {OP_CVT_F2I, 1, 2}, {{2, DoubleBits(1e30)}}, {{1, kMin}}},
      {"cvt.f2i NaN", {OP_CVT_F2I, 1, 2}, {{2, kNaN}}, {{1, kMin}}},
      {"cvt.i2f", {OP_CVT_I2F, 1, 2}, {{2, uint64_t(-3)}}, {{1, DoubleBits(-3.0)}}},
      {"mov.sx.dq", {OP_SX_DQ, 1, 2}, {{2, 0x1280000000}}, {{1, 0xFFFFFFFF80000000}}},
      {"mov.sx.wq", {OP_SX_WQ, 1, 2}, {{2, 0x18000}}, {{1, 0xFFFFFFFFFFFF8000}}},
      {"mov.sx.bq positive", {OP_SX_BQ, 1, 2}, {{2, 0x17F}}, {{1, 0x7F}}},
      {"mov.sx.bq negative", {OP_SX_BQ, 1, 2}, {{2, 0x80}}, {{1, 0xFFFFFFFFFFFFFF80}}},
      {"maskmove", {OP_MASKMOVE, 1, 2, 3}, {{1, 0xFF00}, {2, 0x0FF0}, {3, 0x00FF}},
       {{1, 0xFFF0}}},
  });
}

TEST_F(InstructionTable, IntegerArithmetic) {
  // Builds r1 = r2 + imm. The immediate is 32 bits wide and signed, so -1 added to 0 must set all
  // 64 bits of the result.
  auto add = [](int32_t imm) { return AssembleScript([imm](auto& a) { a.AddImmediate(1, 2, imm); }); };
  auto mul = [](int32_t imm) { return AssembleScript([imm](auto& a) { a.MulImmediate(1, 2, imm); }); };
  // Division by 0 leaves d as it was, raises its flag and still moves ip past the instruction.
  // INT64_MIN / -1 has no 64-bit result and would be undefined in C++, so the rows fix it as
  // INT64_MIN with remainder 0 and no flag. The qd forms divide 64 bits by the low half of s
  // alone: 0x500000000 therefore counts as 0, and 0xFFFFFFF9 is -7 to the signed form, so -100 /
  // -7 gives 14.
  Check({
      {"add immediate sign-extended", add(-1), {{2, 0}}, {{1, kAll}}},
      {"mul immediate", mul(-2), {{2, 3}}, {{1, uint64_t(-6)}}},
      {"add wraps", {OP_ADD, 1, 2}, {{1, kAll}, {2, 1}}, {{1, 0}}},
      {"sub wraps", {OP_SUB, 1, 2}, {{1, 0}, {2, 1}}, {{1, kAll}}},
      {"mul keeps the low 64 bits", {OP_MUL, 1, 2}, {{1, 1ull << 32}, {2, 1ull << 32}}, {{1, 0}}},
      {"div truncates", {OP_DIV, 1, 2}, {{1, 7}, {2, uint64_t(-2)}}, {{1, uint64_t(-3)}}},
      {"div of a negative", {OP_DIV, 1, 2}, {{1, uint64_t(-7)}, {2, 2}}, {{1, uint64_t(-3)}}},
      {"div by 0 keeps d and advances", {OP_DIV, 1, 2}, {{1, 7}, {2, 0}}, {{1, 7}},
       FLAG_ZERO_DIVISION},
      {"INT64_MIN / -1", {OP_DIV, 1, 2}, {{1, kMin}, {2, kAll}}, {{1, kMin}}},
      {"mod has the dividend's sign", {OP_MOD, 1, 2}, {{1, uint64_t(-7)}, {2, 2}},
       {{1, uint64_t(-1)}}},
      {"mod of a negative divisor", {OP_MOD, 1, 2}, {{1, 7}, {2, uint64_t(-2)}}, {{1, 1}}},
      {"mod by 0", {OP_MOD, 1, 2}, {{1, 7}, {2, 0}}, {{1, 7}}, FLAG_ZERO_DIVISION},
      {"INT64_MIN mod -1", {OP_MOD, 1, 2}, {{1, kMin}, {2, kAll}}, {{1, 0}}},
      {"and", {OP_AND, 1, 2}, {{1, 0xF0F0}, {2, 0xFF00}}, {{1, 0xF000}}},
      {"or", {OP_OR, 1, 2}, {{1, 0xF0F0}, {2, 0xFF00}}, {{1, 0xFFF0}}},
      {"xor", {OP_XOR, 1, 2}, {{1, 0xF0F0}, {2, 0xFF00}}, {{1, 0x0FF0}}},
      {"neg", {OP_NEG, 1}, {{1, 5}}, {{1, uint64_t(-5)}}},
      {"neg of INT64_MIN", {OP_NEG, 1}, {{1, kMin}}, {{1, kMin}}},
      {"not", {OP_NOT, 1}, {{1, 0x00FF}}, {{1, ~uint64_t{0x00FF}}}},
      {"fneg", {OP_FNEG, 1}, {{1, DoubleBits(1.0)}}, {{1, DoubleBits(-1.0)}}},
      {"fneg of 0", {OP_FNEG, 1}, {{1, 0}}, {{1, kMin}}},
      {"mul.dq is unsigned", {OP_MUL_DQ, 1, 2}, {{1, 0x12FFFFFFFF}, {2, 0x34FFFFFFFF}},
       {{1, 0xFFFFFFFE00000001}}},
      {"imul.dq is signed", {OP_IMUL_DQ, 1, 2}, {{1, 0x12FFFFFFFF}, {2, 2}},
       {{1, uint64_t(-2)}}},
      {"div.qd by s's low half", {OP_DIV_QD, 1, 2}, {{1, 100}, {2, 0xFFFFFFFF00000007}},
       {{1, 14}}},
      {"div.qd is unsigned", {OP_DIV_QD, 1, 2}, {{1, kAll}, {2, 0xFFFFFFFF}}, {{1, 0x100000001}}},
      {"idiv.qd sign-extends s", {OP_IDIV_QD, 1, 2}, {{1, uint64_t(-100)}, {2, 0xFFFFFFF9}},
       {{1, 14}}},
      {"mod.qd", {OP_MOD_QD, 1, 2}, {{1, 100}, {2, 7}}, {{1, 2}}},
      {"imod.qd", {OP_IMOD_QD, 1, 2}, {{1, uint64_t(-100)}, {2, 7}}, {{1, uint64_t(-2)}}},
      {"div.qd by a zero low half", {OP_DIV_QD, 1, 2}, {{1, 9}, {2, 0x500000000}}, {{1, 9}},
       FLAG_ZERO_DIVISION},
      {"idiv.qd INT64_MIN / -1", {OP_IDIV_QD, 1, 2}, {{1, kMin}, {2, 0xFFFFFFFF}}, {{1, kMin}}},
      {"imod.qd INT64_MIN mod -1", {OP_IMOD_QD, 1, 2}, {{1, kMin}, {2, 0xFFFFFFFF}}, {{1, 0}}},
      {"imod.qd by 0", {OP_IMOD_QD, 1, 2}, {{1, 9}, {2, 0}}, {{1, 9}}, FLAG_ZERO_DIVISION},
  });
}

TEST_F(InstructionTable, Shifts) {
  // Builds a shift of r2 by a constant into r1. The count is a whole byte, so values up to 255 can
  // be encoded.
  auto imm = [](uint8_t op, uint8_t count) {
    return AssembleScript([op, count](auto& a) { a.ShiftImmediate(op, 1, 2, count); });
  };
  // The two forms treat large counts differently. An immediate count of 64 or more shifts every
  // bit out, giving 0, or all sign bits for sra. A count from a register is taken modulo 64, so 65
  // shifts by 1 and turns 8 into 4, and 64 leaves 3 as it is.
  Check({
      {"srl 63", imm(OP_SRL_IMM, 63), {{2, kMin}}, {{1, 1}}},
      {"srl 64 gives 0", imm(OP_SRL_IMM, 64), {{2, kAll}}, {{1, 0}}},
      {"srl 255 gives 0", imm(OP_SRL_IMM, 255), {{2, kAll}}, {{1, 0}}},
      {"sra 1 of a negative", imm(OP_SRA_IMM, 1), {{2, uint64_t(-4)}}, {{1, uint64_t(-2)}}},
      {"sra 200 of a negative", imm(OP_SRA_IMM, 200), {{2, uint64_t(-4)}}, {{1, kAll}}},
      {"sra 64 of a positive", imm(OP_SRA_IMM, 64), {{2, 0x7FFF}}, {{1, 0}}},
      {"sll 63", imm(OP_SLL_IMM, 63), {{2, 1}}, {{1, kMin}}},
      {"sll 64 gives 0", imm(OP_SLL_IMM, 64), {{2, 1}}, {{1, 0}}},
      {"srl by a count register of 65 shifts by 1", {OP_SRL, 1, 2}, {{1, 8}, {2, 65}}, {{1, 4}}},
      {"sra by register", {OP_SRA, 1, 2}, {{1, kMin}, {2, 63}}, {{1, kAll}}},
      {"sll by register 64 shifts by 0", {OP_SLL, 1, 2}, {{1, 3}, {2, 64}}, {{1, 3}}},
  });
}

TEST_F(InstructionTable, Comparisons) {
  // A comparison overwrites d with all ones or 0. The first two rows use the same bits to separate
  // signed from unsigned order: -1 is less than 0, but as an unsigned number it is the largest
  // value and not below 0. With a NaN operand fcmp.ne is the one float comparison that holds, even
  // where both sides are the same NaN bits. +0 and -0 differ in bits yet compare equal.
  Check({
      {"cmp.lt of -1 and 0", {OP_CMP_LT, 1, 2}, {{1, kAll}, {2, 0}}, {{1, kAll}}},
      {"cmp.c of -1 and 0", {OP_CMP_C, 1, 2}, {{1, kAll}, {2, 0}}, {{1, 0}}},
      {"cmp.ne", {OP_CMP_NE, 1, 2}, {{1, 3}, {2, 4}}, {{1, kAll}}},
      {"cmp.eq", {OP_CMP_EQ, 1, 2}, {{1, 3}, {2, 4}}, {{1, 0}}},
      {"cmp.le equal", {OP_CMP_LE, 1, 2}, {{1, 3}, {2, 3}}, {{1, kAll}}},
      {"cmp.gt signed", {OP_CMP_GT, 1, 2}, {{1, 1}, {2, kAll}}, {{1, kAll}}},
      {"cmp.ge", {OP_CMP_GE, 1, 2}, {{1, uint64_t(-2)}, {2, kAll}}, {{1, 0}}},
      {"cmp.cz of 3 and 3", {OP_CMP_CZ, 1, 2}, {{1, 3}, {2, 3}}, {{1, kAll}}},
      {"fcmp.ne with NaN", {OP_FCMP_NE, 1, 2}, {{1, kNaN}, {2, DoubleBits(1.0)}}, {{1, kAll}}},
      {"fcmp.eq with NaN", {OP_FCMP_EQ, 1, 2}, {{1, kNaN}, {2, kNaN}}, {{1, 0}}},
      {"fcmp.lt with NaN", {OP_FCMP_LT, 1, 2}, {{1, DoubleBits(1.0)}, {2, kNaN}}, {{1, 0}}},
      {"fcmp.le with NaN", {OP_FCMP_LE, 1, 2}, {{1, kNaN}, {2, DoubleBits(1.0)}}, {{1, 0}}},
      {"fcmp.gt with NaN", {OP_FCMP_GT, 1, 2}, {{1, kNaN}, {2, DoubleBits(1.0)}}, {{1, 0}}},
      {"fcmp.ge with NaN", {OP_FCMP_GE, 1, 2}, {{1, DoubleBits(1.0)}, {2, kNaN}}, {{1, 0}}},
      {"fcmp.eq of +0 and -0", {OP_FCMP_EQ, 1, 2}, {{1, 0}, {2, kMin}}, {{1, kAll}}},
      {"fcmp.lt", {OP_FCMP_LT, 1, 2}, {{1, DoubleBits(-1.0)}, {2, DoubleBits(0.5)}}, {{1, kAll}}},
  });
}

TEST_F(InstructionTable, DoubleArithmetic) {
  const uint64_t inf = DoubleBits(std::numeric_limits<double>::infinity());
  // Operands and results are exact in binary, so comparing bits is fair. A float division by 0
  // follows IEEE arithmetic and gives an infinity, unlike the integer division, which raises a
  // flag.
  Check({
      {"fadd", {OP_FADD, 1, 2}, {{1, DoubleBits(1.5)}, {2, DoubleBits(2.25)}},
       {{1, DoubleBits(3.75)}}},
      {"fsub", {OP_FSUB, 1, 2}, {{1, DoubleBits(1.5)}, {2, DoubleBits(2.25)}},
       {{1, DoubleBits(-0.75)}}},
      {"fmul", {OP_FMUL, 1, 2}, {{1, DoubleBits(1.5)}, {2, DoubleBits(-2.0)}},
       {{1, DoubleBits(-3.0)}}},
      {"fdiv by 0 gives an infinity without a flag", {OP_FDIV, 1, 2},
       {{1, DoubleBits(1.0)}, {2, 0}}, {{1, inf}}},
  });
  // The out list is empty because 0 / 0 gives a NaN whose sign and payload are not fixed by this
  // test. Check still requires the same bits from both runs.
  Check({{"fdiv 0 by 0", {OP_FDIV, 1, 2}, {{1, 0}, {2, 0}}, {}}});
  // Reads r1 as the last run of Check left it.
  EXPECT_TRUE(std::isnan(ZorvikTest::BitsDouble(shell.regs[1])));
}

TEST_F(InstructionTable, DoubleFunctions) {
  // Builds a math instruction with r1 as d and r2 as s.
  auto math = [](uint8_t sub) { return AssembleScript([sub](auto& a) { a.Math(sub, 1, 2); }); };
  // Most functions read s alone, but fpow and fatan also take d as their first argument: 2 to the
  // power 10 gives 1024, and d = 1 with s = -1 gives atan2(1, -1). fround and ffloor leave an
  // integer in the register, not a double, so -1.5 becomes the integer -2. An undefined
  // sub-operation stops with ip still on the instruction and r1 unchanged.
  Check({
      {"fabs", math(MATH_FABS), {{2, DoubleBits(-2.0)}}, {{1, DoubleBits(2.0)}}},
      {"flog", math(MATH_FLOG), {{2, DoubleBits(1.0)}}, {{1, DoubleBits(0.0)}}},
      {"fpow", math(MATH_FPOW), {{1, DoubleBits(2.0)}, {2, DoubleBits(10.0)}},
       {{1, DoubleBits(1024.0)}}},
      {"fsqrt", math(MATH_FSQRT), {{2, DoubleBits(9.0)}}, {{1, DoubleBits(3.0)}}},
      {"fsin", math(MATH_FSIN), {{2, 0}}, {{1, 0}}},
      {"fcos", math(MATH_FCOS), {{2, 0}}, {{1, DoubleBits(1.0)}}},
      {"ftan", math(MATH_FTAN), {{2, 0}}, {{1, 0}}},
      {"fasin", math(MATH_FASIN), {{2, DoubleBits(1.0)}}, {{1, DoubleBits(std::asin(1.0))}}},
      {"facos", math(MATH_FACOS), {{2, DoubleBits(1.0)}}, {{1, DoubleBits(0.0)}}},
      {"fatan takes d as y", math(MATH_FATAN), {{1, DoubleBits(1.0)}, {2, DoubleBits(-1.0)}},
       {{1, DoubleBits(std::atan2(1.0, -1.0))}}},
      {"fround ties to even", math(MATH_FROUND), {{2, DoubleBits(2.5)}}, {{1, 2}}},
      {"fround -3.5", math(MATH_FROUND), {{2, DoubleBits(-3.5)}}, {{1, uint64_t(-4)}}},
      {"fround NaN", math(MATH_FROUND), {{2, kNaN}}, {{1, kMin}}},
      {"fround out of range", math(MATH_FROUND), {{2, DoubleBits(1e20)}}, {{1, kMin}}},
      {"ffloor", math(MATH_FFLOOR), {{2, DoubleBits(-1.5)}}, {{1, uint64_t(-2)}}},
      {"ffloor NaN", math(MATH_FFLOOR), {{2, kNaN}}, {{1, kMin}}},
      {"undefined sub-operation", math(0x0C), {{1, 7}}, {{1, 7}}, FLAG_ILLEGAL, 0},
  });
}

TEST_F(InstructionTable, DoubleFunctionNaNs) {
  // The NaN is tested apart from the table for the same reason as 0 / 0 above: its exact bits are
  // left open.
  Check({{"fsqrt of a negative", AssembleScript([](auto& a) { a.Math(MATH_FSQRT, 1, 2); }),
          {{2, DoubleBits(-1.0)}}, {}}});
  EXPECT_TRUE(std::isnan(ZorvikTest::BitsDouble(shell.regs[1])));
}

// Bytes of a register, lane 0 first.
uint64_t Lanes8(std::initializer_list<int> bytes) {
  // Lanes that are not listed stay 0, so Lanes8({200}) is just 200. At most eight values fit,
  // because a ninth would shift by 64, which is undefined.
  uint64_t value = 0;
  unsigned i = 0;
  for (int lane : bytes) {
    // The cast to eight bits comes before the widening. Without it a negative lane would
    // sign-extend over the lanes above: -100 must add just 0x9C at its place.
    value |= uint64_t{static_cast<uint8_t>(lane)} << (8 * i++);
  }
  return value;
}
// The same for up to four 16-bit lanes, lane 0 in the low bits. Lanes16({1, -1}) is 0xFFFF0001,
// with the two upper lanes 0.
uint64_t Lanes16(std::initializer_list<int> words) {
  uint64_t value = 0;
  unsigned i = 0;
  for (int lane : words) {
    value |= uint64_t{static_cast<uint16_t>(lane)} << (16 * i++);
  }
  return value;
}
// The parameters are 64 bits wide so that a row can write either -1 or 0x80000000. Each is cut to
// 32 bits first, which keeps a negative lane 0 out of lane 1: Lanes32(-1, 5) is 0x5FFFFFFFF.
uint64_t Lanes32(int64_t lane0, int64_t lane1) {
  return uint64_t{static_cast<uint32_t>(lane1)} << 32 | static_cast<uint32_t>(lane0);
}

TEST_F(InstructionTable, PackedIntegers) {
  // Builds a packed instruction with r1 as d and first operand, r2 as s. The comparison rows add 1
  // or 2 to a byte form's number to reach its word and doubleword forms.
  auto packed = [](uint8_t sub) { return AssembleScript([sub](auto& a) { a.Packed(sub, 1, 2); }); };
  // 200 + 100 saturates to 255 in ub but wraps to 44 in b. Shift counts are taken modulo the lane
  // width, so 17 shifts words by 1 and 32 leaves doublewords unchanged. Comparisons also cover
  // lanes a row does not list: 0 equals 0 there, so pcmp.eq.sw fills them with ones. pmadd.wd adds
  // neighbouring products, 2*4 + 3*5 = 23, and its one overflow, 2^30 + 2^30, wraps to 0x80000000.
  // The narrowing conversions put d's lanes in the low half and s's in the high half.
  Check({
      {"padd.ub saturates", packed(PACKED_ADD_UB), {{1, Lanes8({200, 1})}, {2, Lanes8({100, 2})}},
       {{1, Lanes8({255, 3})}}},
      {"padd.b wraps", packed(PACKED_ADD_B), {{1, Lanes8({200})}, {2, Lanes8({100})}},
       {{1, Lanes8({44})}}},
      {"padd.sb saturates up", packed(PACKED_ADD_SB), {{1, Lanes8({100})}, {2, Lanes8({100})}},
       {{1, Lanes8({127})}}},
      {"padd.sb saturates down", packed(PACKED_ADD_SB),
       {{1, Lanes8({-100})}, {2, Lanes8({-100})}}, {{1, Lanes8({-128})}}},
      {"padd.uw", packed(PACKED_ADD_UW), {{1, Lanes16({0xFFFF, 1})}, {2, Lanes16({1, 1})}},
       {{1, Lanes16({0xFFFF, 2})}}},
      {"padd.sw", packed(PACKED_ADD_SW), {{1, Lanes16({30000})}, {2, Lanes16({30000})}},
       {{1, Lanes16({32767})}}},
      {"padd.w wraps", packed(PACKED_ADD_W), {{1, Lanes16({0xFFFF})}, {2, Lanes16({1})}},
       {{1, 0}}},
      {"padd.d wraps", packed(PACKED_ADD_D), {{1, Lanes32(-1, 5)}, {2, Lanes32(1, 5)}},
       {{1, Lanes32(0, 10)}}},
      {"psub.ub stops at 0", packed(PACKED_SUB_UB), {{1, Lanes8({5})}, {2, Lanes8({10})}},
       {{1, 0}}},
      {"psub.sb", packed(PACKED_SUB_SB), {{1, Lanes8({-100})}, {2, Lanes8({100})}},
       {{1, Lanes8({-128})}}},
      {"psub.b wraps", packed(PACKED_SUB_B), {{1, 0}, {2, Lanes8({1})}}, {{1, Lanes8({0xFF})}}},
      {"psub.uw", packed(PACKED_SUB_UW), {{1, Lanes16({1})}, {2, Lanes16({2})}}, {{1, 0}}},
      {"psub.sw", packed(PACKED_SUB_SW), {{1, Lanes16({-30000})}, {2, Lanes16({30000})}},
       {{1, Lanes16({-32768})}}},
      {"psub.w", packed(PACKED_SUB_W), {{1, 0}, {2, Lanes16({1})}}, {{1, Lanes16({0xFFFF})}}},
      {"psub.d", packed(PACKED_SUB_D), {{1, 0}, {2, Lanes32(1, 2)}}, {{1, Lanes32(-1, -2)}}},
      {"psrl.w by 17 shifts by 1", packed(PACKED_SRL_W), {{1, Lanes16({0x8000, 4})}, {2, 17}},
       {{1, Lanes16({0x4000, 2})}}},
      {"psra.w by 15", packed(PACKED_SRA_W), {{1, Lanes16({0x8000, 0x7FFF})}, {2, 15}},
       {{1, Lanes16({0xFFFF, 0})}}},
      {"psll.w counts the low 16 bits of s", packed(PACKED_SLL_W),
       {{1, Lanes16({1})}, {2, 0x10003}}, {{1, Lanes16({8})}}},
      {"psrl.d by 31", packed(PACKED_SRL_D), {{1, Lanes32(0x80000000, 1)}, {2, 31}},
       {{1, Lanes32(1, 0)}}},
      {"psra.d by 32 shifts by 0", packed(PACKED_SRA_D), {{1, Lanes32(-2, 2)}, {2, 32}},
       {{1, Lanes32(-2, 2)}}},
      {"psll.d by 33 shifts by 1", packed(PACKED_SLL_D), {{1, Lanes32(1, 3)}, {2, 33}},
       {{1, Lanes32(2, 6)}}},
      {"pcmp.ne.sb", packed(PACKED_CMP_NE_SB), {{1, Lanes8({1, 2})}, {2, Lanes8({1, 3})}},
       {{1, 0xFF00}}},
      {"pcmp.eq.sw", packed(PACKED_CMP_EQ_SB + 1), {{1, Lanes16({1, 2})}, {2, Lanes16({1, 3})}},
       {{1, Lanes16({-1, 0, -1, -1})}}},
      {"pcmp.lt.sb is signed", packed(PACKED_CMP_LT_SB),
       {{1, Lanes8({-1, 1})}, {2, Lanes8({0, 0})}}, {{1, Lanes8({-1, 0, 0, 0, 0, 0, 0, 0})}}},
      {"pcmp.le.sd", packed(PACKED_CMP_LE_SB + 2), {{1, Lanes32(-5, 6)}, {2, Lanes32(-5, 5)}},
       {{1, Lanes32(-1, 0)}}},
      {"pcmp.gt.sw", packed(PACKED_CMP_GT_SB + 1), {{1, Lanes16({1, -1})}, {2, Lanes16({-1, 1})}},
       {{1, Lanes16({-1, 0, 0, 0})}}},
      {"pcmp.ge.sd", packed(PACKED_CMP_GE_SB + 2), {{1, Lanes32(3, 2)}, {2, Lanes32(3, 3)}},
       {{1, Lanes32(-1, 0)}}},
      {"pmul.lw", packed(PACKED_MUL_LW), {{1, Lanes16({0x1234})}, {2, Lanes16({0x10})}},
       {{1, Lanes16({0x2340})}}},
      {"pmul.hsw", packed(PACKED_MUL_HSW), {{1, Lanes16({-2})}, {2, Lanes16({3})}},
       {{1, Lanes16({-1})}}},
      {"pmul.husw", packed(PACKED_MUL_HUSW), {{1, Lanes16({0xFFFF})}, {2, Lanes16({0xFFFF})}},
       {{1, Lanes16({0xFFFE})}}},
      {"pmadd.wd", packed(PACKED_MADD_WD), {{1, Lanes16({2, 3, -32768, -32768})},
                                            {2, Lanes16({4, 5, -32768, -32768})}},
       {{1, Lanes32(23, 0x80000000)}}},
      {"punpack.lbw", packed(PACKED_UNPACK_LBW),
       {{1, Lanes8({1, 2, 3, 4, 9, 9, 9, 9})}, {2, Lanes8({5, 6, 7, 8, 9, 9, 9, 9})}},
       {{1, Lanes8({1, 5, 2, 6, 3, 7, 4, 8})}}},
      {"punpack.lwd", packed(PACKED_UNPACK_LWD), {{1, Lanes16({1, 2, 9, 9})},
                                                  {2, Lanes16({3, 4, 9, 9})}},
       {{1, Lanes16({1, 3, 2, 4})}}},
      {"punpack.ldq", packed(PACKED_UNPACK_LDQ), {{1, Lanes32(1, 9)}, {2, Lanes32(2, 9)}},
       {{1, Lanes32(1, 2)}}},
      {"pcvt.swb", packed(PACKED_CVT_SWB), {{1, Lanes16({300, -300, 5, -5})},
                                            {2, Lanes16({127, -128, 128, -129})}},
       {{1, Lanes8({127, -128, 5, -5, 127, -128, 127, -128})}}},
      {"pcvt.uswb", packed(PACKED_CVT_USWB), {{1, Lanes16({300, -5, 255, 0})}, {2, 0}},
       {{1, Lanes8({255, 0, 255, 0})}}},
      {"pcvt.sdw", packed(PACKED_CVT_SDW), {{1, Lanes32(70000, -70000)}, {2, Lanes32(7, -7)}},
       {{1, Lanes16({32767, -32768, 7, -7})}}},
      {"d equal to s", AssembleScript([](auto& a) { a.Packed(PACKED_ADD_B, 1, 1); }), {{1, Lanes8({3})}},
       {{1, Lanes8({6})}}},
      {"undefined sub-operation", packed(0x07), {{1, 1}}, {{1, 1}}, FLAG_ILLEGAL, 0},
  });
}

TEST_F(InstructionTable, PackedShiftsByImmediate) {
  // Here r1 is written from r2 alone, while the count, or the shuffle pattern, is a byte of the
  // instruction.
  auto shift = [](uint8_t sub, uint8_t count) {
    return AssembleScript([sub, count](auto& a) { a.PackedShift(sub, 1, 2, count); });
  };
  // Counts are modulo the lane width here too, so 16 and 32 shift by 0, unlike the 64-bit
  // immediate shifts, where a count of 64 clears the result. The shuffle byte holds a 2-bit source
  // lane for each result lane, lowest first: 0x1B is 00 01 10 11, which selects lanes 3, 2, 1, 0
  // and so reverses the words.
  Check({
      {"psrl.w 15", shift(PSHIFT_SRL_W, 15), {{2, Lanes16({0x8000, 0x7FFF})}},
       {{1, Lanes16({1, 0})}}},
      {"psrl.w 16 shifts by 0", shift(PSHIFT_SRL_W, 16), {{2, Lanes16({0x8000})}},
       {{1, Lanes16({0x8000})}}},
      {"psra.w", shift(PSHIFT_SRA_W, 4), {{2, Lanes16({-32})}}, {{1, Lanes16({-2, 0, 0, 0})}}},
      {"psll.w", shift(PSHIFT_SLL_W, 1), {{2, Lanes16({0x8001})}}, {{1, Lanes16({2})}}},
      {"psrl.d 31", shift(PSHIFT_SRL_D, 31), {{2, Lanes32(0x80000000, 0x7FFFFFFF)}},
       {{1, Lanes32(1, 0)}}},
      {"psra.d 31", shift(PSHIFT_SRA_D, 31), {{2, Lanes32(0x80000000, 1)}},
       {{1, Lanes32(-1, 0)}}},
      {"psll.d 32 shifts by 0", shift(PSHIFT_SLL_D, 32), {{2, Lanes32(3, 4)}},
       {{1, Lanes32(3, 4)}}},
      {"pshuf.w 0x1B reverses", shift(PSHIFT_SHUF_W, 0x1B), {{2, Lanes16({1, 2, 3, 4})}},
       {{1, Lanes16({4, 3, 2, 1})}}},
      {"pshuf.w 0 repeats word 0", shift(PSHIFT_SHUF_W, 0), {{2, Lanes16({1, 2, 3, 4})}},
       {{1, Lanes16({1, 1, 1, 1})}}},
      {"undefined sub-operation", shift(0x02, 1), {}, {}, FLAG_ILLEGAL, 0},
  });
}

TEST_F(InstructionTable, Float32Scalars) {
  // The defaults d = r1 and s = r2 serve most rows. They are parameters so that a row can reach
  // register 255.
  auto f32 = [](uint8_t sub, uint8_t d = 1, uint8_t s = 2) {
    return AssembleScript([sub, d, s](auto& a) { a.Float32(sub, d, s); });
  };
  // A scalar operation works on lane 0: 1.5 + 2.5 gives 4 while d's lane 1 keeps its 7. fmax and
  // fmin are not symmetric for NaN: when either side is NaN the result is s, so a NaN in d
  // disappears and a NaN in s stays. frcp must give 1/3 rounded to a float, not an estimate.
  // Register 255 is allowed because a scalar needs no second register.
  Check({
      {"fadd.32 keeps lane 1", f32(F32_ADD), {{1, FloatPair(1.5f, 7.0f)}, {2, FloatPair(2.5f, 9.0f)}},
       {{1, FloatPair(4.0f, 7.0f)}}},
      {"fsub.32", f32(F32_SUB), {{1, FloatPair(1.0f, 0)}, {2, FloatPair(3.0f, 0)}},
       {{1, FloatPair(-2.0f, 0)}}},
      {"fmul.32", f32(F32_MUL), {{1, FloatPair(1.5f, 0)}, {2, FloatPair(4.0f, 0)}},
       {{1, FloatPair(6.0f, 0)}}},
      {"fdiv.32", f32(F32_DIV), {{1, FloatPair(1.0f, 0)}, {2, FloatPair(4.0f, 0)}},
       {{1, FloatPair(0.25f, 0)}}},
      {"fsqrt.32", f32(F32_SQRT), {{2, FloatPair(4.0f, 0)}}, {{1, FloatPair(2.0f, 0)}}},
      {"frcp.32 is exact", f32(F32_RCP), {{2, FloatPair(3.0f, 0)}},
       {{1, FloatPair(static_cast<float>(1.0 / 3.0), 0)}}},
      {"frsqrt.32", f32(F32_RSQRT), {{2, FloatPair(4.0f, 0)}}, {{1, FloatPair(0.5f, 0)}}},
      {"fabs.32", f32(F32_ABS), {{2, FloatPair(-3.0f, 0)}}, {{1, FloatPair(3.0f, 0)}}},
      {"fmax.32", f32(F32_MAX), {{1, FloatPair(1.0f, 0)}, {2, FloatPair(2.0f, 0)}},
       {{1, FloatPair(2.0f, 0)}}},
      {"fmax.32 with a NaN gives s", f32(F32_MAX),
       {{1, FloatPair(kNaNf, 0)}, {2, FloatPair(2.0f, 0)}}, {{1, FloatPair(2.0f, 0)}}},
      {"fmin.32 with a NaN in s gives s", f32(F32_MIN),
       {{1, FloatPair(1.0f, 0)}, {2, FloatPair(kNaNf, 0)}}, {{1, FloatPair(kNaNf, 0)}}},
      {"a scalar may use register 255", f32(F32_ADD, 255, 255), {{255, FloatPair(1.0f, 0)}},
       {{255, FloatPair(2.0f, 0)}}},
      {"undefined sub-operation", f32(0x0A), {}, {}, FLAG_ILLEGAL, 0},
  });
}

TEST_F(InstructionTable, Float32Vectors) {
  // The vector forms work on a pair of registers, the one named and the next, so d is r2 with r3
  // and s is r4 with r5 by default.
  auto f32 = [](uint8_t sub, uint8_t d = 2, uint8_t s = 4) {
    return AssembleScript([sub, d, s](auto& a) { a.Float32(sub, d, s); });
  };
  // A true result in lane 0 of a register. Shifted left by 32 it is the same for lane 1.
  const uint64_t ones = 0xFFFFFFFF;
  // In vcmp.lt.32 the lanes compare as 1 < 2, NaN < 1, 3 < 3 and 3 < 4, so lane 0 of r2 and lane 1
  // of r3 are set. Conversions whose result fills just one register clear the second of the pair,
  // which is why r3 starts as 77 or 5 and must end as 0. NaN converts to 0x80000000 and, narrowed
  // to a word, to -32768. A pair starting at register 255 would need register 256 and is refused
  // before anything is written.
  Check({
      {"vadd.32", f32(V32_ADD),
       {{2, FloatPair(1, 2)}, {3, FloatPair(3, 4)}, {4, FloatPair(10, 20)}, {5, FloatPair(30, 40)}},
       {{2, FloatPair(11, 22)}, {3, FloatPair(33, 44)}}},
      {"vsqrt.32", f32(V32_ADD + 4), {{4, FloatPair(4, 9)}, {5, FloatPair(16, 25)}},
       {{2, FloatPair(2, 3)}, {3, FloatPair(4, 5)}}},
      {"vmin.32", f32(V32_MIN), {{2, FloatPair(1, 5)}, {3, FloatPair(kNaNf, 0)},
                                 {4, FloatPair(2, 4)}, {5, FloatPair(7, -1)}},
       {{2, FloatPair(1, 4)}, {3, FloatPair(7, -1)}}},
      {"vcmp.lt.32 is false on NaN", f32(V32_CMP_LT),
       {{2, FloatPair(1, kNaNf)}, {3, FloatPair(3, 3)}, {4, FloatPair(2, 1)}, {5, FloatPair(3, 4)}},
       {{2, ones}, {3, ones << 32}}},
      {"vcmp.ne.32 is true on NaN", f32(V32_CMP_NE),
       {{2, FloatPair(kNaNf, 1)}, {3, FloatPair(1, 1)}, {4, FloatPair(kNaNf, 1)}, {5, FloatPair(1, 2)}},
       {{2, ones}, {3, ones << 32}}},
      {"vmove", f32(V32_MOVE), {{4, 0x1111}, {5, 0x2222}}, {{2, 0x1111}, {3, 0x2222}}},
      {"vand", f32(V32_AND), {{2, 0xFF}, {3, 0xF0}, {4, 0x0F}, {5, 0xFF}}, {{2, 0x0F}, {3, 0xF0}}},
      {"vor", f32(V32_OR), {{2, 0xF0}, {3, 1}, {4, 0x0F}, {5, 2}}, {{2, 0xFF}, {3, 3}}},
      {"vxor", f32(V32_XOR), {{2, 0xFF}, {3, 3}, {4, 0x0F}, {5, 1}}, {{2, 0xF0}, {3, 2}}},
      {"dcvt.f2i", f32(DCVT_F2I), {{3, 77}, {4, FloatPair(2.5f, kNaNf)}},
       {{2, Lanes32(2, 0x80000000)}, {3, 0}}},
      {"dcvt.i2f", f32(DCVT_I2F), {{3, 77}, {4, Lanes32(-3, 5)}},
       {{2, FloatPair(-3, 5)}, {3, 0}}},
      {"dcvt.d2f", f32(DCVT_D2F), {{4, DoubleBits(1.5)}, {5, DoubleBits(-2.0)}},
       {{2, FloatPair(1.5f, -2.0f)}, {3, 0}}},
      {"dcvt.f2d", f32(DCVT_F2D), {{4, FloatPair(1.5f, -2.0f)}},
       {{2, DoubleBits(1.5)}, {3, DoubleBits(-2.0)}}},
      {"vcvt.f2w saturates", f32(VCVT_F2W),
       {{3, 5}, {4, FloatPair(40000, -40000)}, {5, FloatPair(kNaNf, 2.5f)}},
       {{2, Lanes16({32767, -32768, -32768, 2})}, {3, 0}}},
      {"vcvt.w2f", f32(VCVT_W2F), {{4, Lanes16({-1, 2, 3, -4})}},
       {{2, FloatPair(-1, 2)}, {3, FloatPair(3, -4)}}},
      {"vcvt.f2i", f32(VCVT_F2I), {{4, FloatPair(1.5f, -1.5f)}, {5, FloatPair(1e10f, kNaNf)}},
       {{2, Lanes32(2, -2)}, {3, Lanes32(0x80000000, 0x80000000)}}},
      {"vcvt.i2f", f32(VCVT_I2F), {{4, Lanes32(1, -2)}, {5, Lanes32(3, 4)}},
       {{2, FloatPair(1, -2)}, {3, FloatPair(3, 4)}}},
      {"a pair at register 255 is illegal", f32(V32_ADD, 255, 4), {{255, 9}}, {{255, 9}},
       FLAG_ILLEGAL, 0},
      {"a source pair at register 255 is illegal", f32(V32_MOVE, 2, 255), {{2, 9}}, {{2, 9}},
       FLAG_ILLEGAL, 0},
      {"a single source may be register 255", f32(DCVT_I2F, 2, 255), {{255, Lanes32(1, 2)}},
       {{2, FloatPair(1, 2)}}},
  });
}

TEST_F(InstructionTable, VectorMoves) {
  // The last operand depends on the sub-operation: a mask register for the mask move, a pattern
  // byte for the shuffle.
  auto vec = [](uint8_t sub, uint8_t d, uint8_t s, uint8_t third) {
    return AssembleScript([=](auto& a) { a.Vector(sub, d, s, third); });
  };
  // Naming r21 as the mask selects the pair r20 and r21, so r2 takes its low byte from r4 and r3
  // its high byte from r5. With d equal to s the shuffle has to read all four lanes before it
  // writes one, or the second register would be built from lanes already replaced.
  Check({
      {"vmaskmove takes the pair of m", vec(VECTOR_MASKMOVE, 2, 4, 21),
       {{2, 0xAAAA}, {3, 0xBBBB}, {4, 0x1111}, {5, 0x2222}, {20, 0x00FF}, {21, 0xFF00}},
       {{2, 0xAA11}, {3, 0x22BB}}},
      {"vshuf.32 0x1B reverses the lanes", vec(VECTOR_SHUF_32, 2, 4, 0x1B),
       {{4, FloatPair(1, 2)}, {5, FloatPair(3, 4)}}, {{2, FloatPair(4, 3)}, {3, FloatPair(2, 1)}}},
      {"vshuf.32 in place", vec(VECTOR_SHUF_32, 4, 4, 0x1B),
       {{4, FloatPair(1, 2)}, {5, FloatPair(3, 4)}}, {{4, FloatPair(4, 3)}, {5, FloatPair(2, 1)}}},
      {"a pair at register 255 is illegal", vec(VECTOR_SHUF_32, 2, 255, 0), {{2, 5}}, {{2, 5}},
       FLAG_ILLEGAL, 0},
      {"undefined sub-operation", vec(0x02, 2, 4, 0), {}, {}, FLAG_ILLEGAL, 0},
  });
}

TEST_F(InstructionTable, GeneralLoadsAndStores) {
  // Chosen so that one table separates the types. The first byte, word and doubleword all have the
  // sign bit set, which makes sign and zero extension differ. Bytes 4 to 7 are the float 1.5, and
  // bytes 8 to 15 all differ, so a wrong offset or byte order shows.
  const std::vector<uint8_t> memory = {0x80, 0xFF, 0x7F, 0x80, 0x00, 0x00, 0xC0, 0x3F,
                                       0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // Loads r3 from r1 plus the displacement, the shape most rows share.
  auto load = [](uint8_t type, int32_t disp) {
    return AssembleScript([=](auto& a) { a.Load(type, 3, At(1, disp)); });
  };
  const RegisterValues base = {{1, DataAddress(0)}};
  // A general load that faults writes 0 to its destination and advances; r3 starts as 9 in most
  // such rows to prove the write. Addresses are summed over all 64 bits, so a displacement can
  // move into another block: offset 0xFFFFFFF8 of the id before the data block, plus 16, is offset
  // 8 of the data block. The last argument of AtIndex is the displacement and the one before it
  // the power of two of the scale, so index 2 with scale 2 adds 8.
  Check({
      {"load.64", load(TYPE_64, 8), base, {{3, 0x8877665544332211}}, FLAG_BREAK, -1, memory},
      {"load.int32 sign-extends", load(TYPE_INT32, 0), base, {{3, 0xFFFFFFFF807FFF80}},
       FLAG_BREAK, -1, memory},
      {"load.uint32 zero-extends", load(TYPE_UINT32, 0), base, {{3, 0x807FFF80}}, FLAG_BREAK, -1,
       memory},
      {"load.int16", load(TYPE_INT16, 0), base, {{3, 0xFFFFFFFFFFFFFF80}}, FLAG_BREAK, -1, memory},
      {"load.uint16", load(TYPE_UINT16, 0), base, {{3, 0xFF80}}, FLAG_BREAK, -1, memory},
      {"load.int8", load(TYPE_INT8, 0), base, {{3, 0xFFFFFFFFFFFFFF80}}, FLAG_BREAK, -1, memory},
      {"load.uint8", load(TYPE_UINT8, 0), base, {{3, 0x80}}, FLAG_BREAK, -1, memory},
      {"load.float widens", load(TYPE_FLOAT, 4), base, {{3, DoubleBits(1.5)}}, FLAG_BREAK, -1,
       memory},
      {"load without displacement", AssembleScript([](auto& a) { a.Load(TYPE_UINT8, 3, At(1)); }), base,
       {{3, 0x80}}, FLAG_BREAK, -1, memory},
      {"load indexed, scale 8, negative displacement",
       AssembleScript([](auto& a) { a.Load(TYPE_64, 3, AtIndex(1, 5, 3, -8)); }), {{1, DataAddress(8)}, {5, 1}},
       {{3, 0x8877665544332211}}, FLAG_BREAK, -1, memory},
      {"load indexed without displacement",
       AssembleScript([](auto& a) { a.Load(TYPE_UINT8, 3, AtIndex(1, 127, 2)); }),
       {{1, DataAddress(0)}, {127, 2}}, {{3, 0x11}}, FLAG_BREAK, -1, memory},
      {"0x83 with M = 0x8B, X = 0x85: int8, base r1, index r5, scale 8",
       {0x83, 0x8B, 0x85, 3, 0, 0, 0, 0}, {{1, DataAddress(6)}, {5, 1}},
       {{3, 0x77}}, FLAG_BREAK, -1, memory},
      {"the last 4 bytes of a block", load(TYPE_UINT32, kDataSize - 4), base, {{3, 0}}},
      {"4 bytes at the last 3 fault, write 0 and advance", load(TYPE_UINT32, kDataSize - 3),
       {{1, DataAddress(0)}, {3, 9}}, {{3, 0}}, FLAG_MEMORY_READ},
      {"a negative offset faults", load(TYPE_UINT8, -1), {{1, DataAddress(0)}, {3, 9}}, {{3, 0}},
       FLAG_MEMORY_READ},
      {"an address outside every block", load(TYPE_64, 0),
       {{1, ScriptTestMachine::Address(0x07000055, 0)}, {3, 9}}, {{3, 0}}, FLAG_MEMORY_READ},
      {"an address with high half 0", load(TYPE_64, 0), {{1, 8}, {3, 9}}, {{3, 0}},
       FLAG_MEMORY_READ},
      {"the displacement carries into the high half", load(TYPE_64, 16),
       {{1, ScriptTestMachine::Address(ScriptTestMachine::kDataId - 1, 0xFFFFFFF8)}},
       {{3, 0x8877665544332211}}, FLAG_BREAK, -1, memory},
      {"store.64", AssembleScript([](auto& a) { a.Store(TYPE_64, At(1, 8), 3); }),
       {{1, DataAddress(0)}, {3, 0x0102030405060708}}, {}},
      {"a store outside faults and advances", AssembleScript([](auto& a) { a.Store(TYPE_64, At(1, 60), 3); }),
       {{1, DataAddress(0)}, {3, 1}}, {}, FLAG_MEMORY_WRITE},
  });
  // The stores below run one to a Check, because the bytes are read from the block afterwards and
  // each new run clears it.
  Check({{"store.int8 writes the low byte",
          AssembleScript([](auto& a) { a.Store(TYPE_INT8, At(1, 1), 3); }),
          {{1, DataAddress(0)}, {3, 0x1234}}, {}}});
  EXPECT_EQ(data[0], 0);
  // The low byte of 0x1234. The zeros on both sides show that a byte store touches one byte.
  EXPECT_EQ(data[1], 0x34);
  EXPECT_EQ(data[2], 0);
  Check({{"store.float narrows", AssembleScript([](auto& a) { a.Store(TYPE_FLOAT, At(1), 3); }),
          {{1, DataAddress(0)}, {3, DoubleBits(-2.5)}}, {}}});
  // Copied out as a float, since the store narrows the double in the register to four bytes.
  float stored;
  std::memcpy(&stored, data, 4);
  EXPECT_EQ(stored, -2.5f);
  Check({{"store.uint16 is store.int16", AssembleScript([](auto& a) { a.Store(TYPE_UINT16, At(1, 2), 3); }),
          {{1, DataAddress(0)}, {3, 0xABCDEF}}, {}}});
  // The low 16 bits of 0xABCDEF are 0xCDEF, stored low byte first. The 0xAB above them must not
  // reach data[4].
  EXPECT_EQ(data[2], 0xEF);
  EXPECT_EQ(data[3], 0xCD);
  EXPECT_EQ(data[4], 0);
}

// The value of a type at from as a register holds it, computed apart from the
// processor's own reading.
uint64_t ExpectedRead(const uint8_t* from, uint8_t type) {
  // Starts at 0 so that copying fewer than eight bytes leaves a zero-extended value, which is
  // already the answer for the unsigned types. This relies on a little-endian host, where the
  // first byte copied is the lowest.
  uint64_t raw = 0;
  std::memcpy(&raw, from, kValueTypeSize[type]);
  // The inner cast cuts the value to its width, the next one extends its sign: bytes 0x80 0xFF as
  // int16 give -128, or 0xFFFFFFFFFFFFFF80.
  switch (type) {
    case TYPE_INT32: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(raw)));
    case TYPE_INT16: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(raw)));
    case TYPE_INT8: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(raw)));
    // A register holds a float widened to a double, so its four bytes are not the expected value
    // themselves.
    case TYPE_FLOAT: {
      float value;
      std::memcpy(&value, from, 4);
      return DoubleBits(static_cast<double>(value));
    }
    default: return raw;
  }
}

// Every type at every scale, with and without a displacement, loaded and
// stored through the indexed forms: the 64-bit type at scale 8, which the
// loop reads without the general decoding, and every neighbour of it (one
// bit of the mode or index byte apart) give the same bytes as the encoding
// says.
TEST_F(InstructionTable, IndexedFormsAtEveryTypeAndScale) {
  std::vector<uint8_t> memory(kDataSize);
  for (uint32_t i = 0; i < kDataSize; ++i) {
    // 37 is odd, so stepping by it modulo 256 gives 64 different bytes, and a load from any wrong
    // offset is noticed.
    memory[i] = static_cast<uint8_t>(0x81 + 37 * i);
  }
  // Eight different bytes, so a store of the wrong part of the register is seen. Read as a double
  // it lies within the range of a float, as the float store needs.
  const uint64_t stored = 0xC1C2C3C4C5C6C7C8ull;
  for (uint8_t type = 0; type < 8; ++type) {
    for (uint8_t scale = 0; scale < 4; ++scale) {
      // The two settings use different instruction forms, with and without displacement bytes, not
      // the same form with a displacement of 0.
      for (const bool displaced : {false, true}) {
        const int32_t displacement = displaced ? -4 : 0;
        // The index register holds 2, so the scaled index is 2 << scale. Scale 3 without a
        // displacement gives 12 + 16 = 28, and scale 0 with one gives 12 + 2 - 4 = 10. Even the
        // largest offset leaves room for eight bytes in the block.
        const uint32_t offset = 12 + (2u << scale) + displacement;
        const auto at = displaced ? AtIndex(15, 127, scale, displacement) : AtIndex(15, 127, scale);
        // Register 200 is the target of the load and the source of the store. In the load case its
        // starting value shows that the whole register is replaced.
        const RegisterValues in = {{15, DataAddress(12)}, {127, 2}, {200, stored}};
        const std::string name = "type " + std::to_string(type) + ", scale " +
                                 std::to_string(1 << scale) + (displaced ? ", displaced" : "");
        Check({{"load, " + name, AssembleScript([&](auto& a) { a.Load(type, 200, at); }), in,
                {{200, ExpectedRead(memory.data() + offset, type)}}, FLAG_BREAK, -1, memory}});
        // Leaves the stored bytes in the data block for the comparison below. The filled memory
        // around them must be given again, as each run starts from a cleared block.
        Check({{"store, " + name, AssembleScript([&](auto& a) { a.Store(type, at, 200); }), in, {},
                FLAG_BREAK, -1, memory}});
        // Starts from the whole pattern, so the comparison also catches bytes written beside the
        // target.
        std::vector<uint8_t> expected = memory;
        // A float store converts the register from double to float, so its four bytes are not the
        // register's low half as they are for the 4-byte integer types.
        if (type == TYPE_FLOAT) {
          double wide;
          std::memcpy(&wide, &stored, 8);
          const float narrowed = static_cast<float>(wide);
          std::memcpy(expected.data() + offset, &narrowed, 4);
        } else {
          std::memcpy(expected.data() + offset, &stored, kValueTypeSize[type]);
        }
        EXPECT_EQ(std::vector<uint8_t>(data, data + kDataSize), expected) << "store, " << name;
      }
    }
  }
}

// The 64-bit form at scale 8 faults as every other form does: an index past
// the end or before the start of the block, an address in no block, and a
// store into code; a scaled index that carries into the high half reaches
// the next block.
TEST_F(InstructionTable, ScaledWordFormAtTheEdges) {
  const std::vector<uint8_t> memory = {1, 2, 3, 4, 5, 6, 7, 8};
  // Loads r3 from r1 + 8 * index, with no displacement.
  auto load = [](uint8_t index) {
    return AssembleScript([=](auto& a) { a.Load(TYPE_64, 3, AtIndex(1, index, 3)); });
  };
  // Unlike the load this one has a displacement of 8, so the last valid index, 7, already reaches
  // 7 * 8 + 8 = 64, the end of the block.
  auto store = [](uint8_t index) {
    return AssembleScript([=](auto& a) { a.Store(TYPE_64, AtIndex(1, index, 3, 8), 3); });
  };
  const uint64_t code = ScriptTestMachine::Address(ScriptTestMachine::kCodeId, 0);
  // With 64 bytes the last element has index 7 and offset 56, and index 8 faults. An index of all
  // ones acts as -1, because the scaled sum wraps at 64 bits, and lands 8 bytes before the block.
  // In the carry row, 0xFFFFFFF8 + 8 passes 2^32, which raises the id by one and gives offset 0 of
  // the data block.
  Check({
      {"the last element", load(5), {{1, DataAddress(0)}, {5, kDataSize / 8 - 1}}, {{3, 0}}},
      {"one past the last faults, writes 0 and advances", load(5),
       {{1, DataAddress(0)}, {5, kDataSize / 8}, {3, 9}}, {{3, 0}}, FLAG_MEMORY_READ},
      {"one before the first faults", load(5), {{1, DataAddress(0)}, {5, kAll}, {3, 9}}, {{3, 0}},
       FLAG_MEMORY_READ},
      {"an address in no block", load(5),
       {{1, ScriptTestMachine::Address(0x07000055, 0)}, {5, 0}, {3, 9}}, {{3, 0}}, FLAG_MEMORY_READ},
      {"the scaled index carries into the high half", load(5),
       {{1, ScriptTestMachine::Address(ScriptTestMachine::kDataId - 1, 0xFFFFFFF8)}, {5, 1}},
       {{3, 0x0807060504030201}}, FLAG_BREAK, -1, memory},
      {"a store past the end faults and advances", store(5),
       {{1, DataAddress(0)}, {5, kDataSize / 8 - 1}, {3, 1}}, {}, FLAG_MEMORY_WRITE},
      {"a store into the code block faults", store(5), {{1, code}, {5, 0}, {3, 1}}, {},
       FLAG_MEMORY_WRITE},
  });
}

// 8-byte loads and stores, general and scaled, at both ends of blocks of
// every small size and at a base other than 0, after a byte load from the
// block has filled the block caches' entry (so the access is the cached
// one): the last 8 bytes fit, one byte further and one slot before the base
// fault, and a block of fewer than 8 bytes takes no 8-byte access at all. A
// block whose base lies 8 bytes below 2^32 reaches past it by the 32-bit
// offset's wrap: its bytes from offset 8 on lie at addresses 0 and up.
TEST_F(InstructionTable, WordAccessesAtTheEndsOfSmallBlocks) {
  // The size is added to this, so each block size has an id of its own.
  constexpr uint32_t kSmallId = 0x00000D00;
  // Builds the tested access on r3, preceded by a byte load and store through r6. The byte goes
  // back unchanged, so the warm-up leaves the block's contents as they were.
  auto access = [](bool store, bool scaled) {
    return AssembleScript([=](auto& a) {
      a.Load(TYPE_UINT8, 7, At(6));
      a.Store(TYPE_UINT8, At(6), 7);
      a.Op2(OP_XOR, 7, 7);  // the byte read changes with the stores of other runs
      // Both forms reach the same address, since the cases set the index register r5 to 0. The
      // form of the instruction is thus the one difference.
      const auto at = scaled ? AtIndex(1, 5, 3) : At(1);
      if (store) {
        a.Store(TYPE_64, at, 3);
      } else {
        a.Load(TYPE_64, 3, at);
      }
    });
  };
  for (uint32_t base : {0u, 0x1000u, 0xFFFFFFF8u}) {
    for (uint32_t size : {1u, 7u, 8u, 9u, 15u, 16u, 17u}) {
      const uint32_t id = kSmallId + size;
      uint8_t* bytes = machine.AddBlock(id, size, base);
      // A start offset relative to the block's first byte, negative for positions before it, and
      // whether eight bytes fit from there.
      struct Offset {
        int64_t at;
        bool fits;
      };
      // The last position that fits, the one after it, the start and one slot before it. For size
      // 7 the first entry is -1 and must fault. For size 8 the first and third are both offset 0,
      // and for smaller sizes none fits.
      const Offset offsets[] = {{int64_t{size} - 8, size >= 8},
                                {int64_t{size} - 7, false},
                                {0, size >= 8},
                                {-8, false}};
      for (const Offset& offset : offsets) {
        // The sum is cut to 32 bits so that the id in the high half stays that of this block. Base
        // 0xFFFFFFF8 plus offset 8 becomes address offset 0, and base 0 minus 8 becomes
        // 0xFFFFFFF8, still under the same id.
        const uint64_t address =
            ScriptTestMachine::Address(id, static_cast<uint32_t>(int64_t{base} + offset.at));
        for (bool scaled : {false, true}) {
          const std::string name = "size " + std::to_string(size) + ", base " +
                                   std::to_string(base) + ", offset " +
                                   std::to_string(offset.at) + (scaled ? ", scaled" : "");
          // RunCase clears the data block but not this one, so the pattern is put back before each
          // pair of checks.
          for (uint32_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<uint8_t>(0x31 + i);
          }
          // Stays 0 where the access does not fit, which is what a faulting load writes over the 9
          // in r3.
          uint64_t expected = 0;
          if (offset.fits) {
            std::memcpy(&expected, bytes + offset.at, 8);
          }
          // The block's first byte exists at every tested size, so the warm-up through r6 cannot
          // fault and hide the result of the access under test.
          const uint64_t first = ScriptTestMachine::Address(id, base);
          Check({{"load, " + name, access(false, scaled), {{1, address}, {5, 0}, {3, 9}, {6, first}},
                  {{3, expected}}, offset.fits ? FLAG_BREAK : FLAG_MEMORY_READ}});
          const uint64_t stored = 0xA1A2A3A4A5A6A7A8ull;
          Check({{"store, " + name, access(true, scaled), {{1, address}, {5, 0}, {3, stored}, {6, first}},
                  {}, offset.fits ? FLAG_BREAK : FLAG_MEMORY_WRITE}});
          // Read from the block itself, because an Outcome holds a copy of the data block alone.
          uint64_t written = 0;
          if (offset.fits) {
            std::memcpy(&written, bytes + offset.at, 8);
            EXPECT_EQ(written, stored) << name;
          }
        }
      }
      // The id depends on the size and not on the base, so the block must go before the next base
      // adds the same id again.
      machine.RemoveBlock(id);
    }
  }
}

TEST_F(InstructionTable, CodeBlocksCannotBeWritten) {
  const uint64_t code = ScriptTestMachine::Address(ScriptTestMachine::kCodeId, 0);
  // r2 is 0, so a store that got through would replace the first opcode of the code being run.
  Check({{"a store into the code block faults",
          AssembleScript([](auto& a) { a.Store(TYPE_UINT8, At(1), 2); }), {{1, code}, {2, 0}}, {},
          FLAG_MEMORY_WRITE}});
  EXPECT_EQ(machine.Block(ScriptTestMachine::kCodeId)->Data()[0], OP_STORE);
  // The code reads its own first byte, which is the opcode of the load itself.
  Check({{"a load from it does not", AssembleScript([](auto& a) { a.Load(TYPE_UINT8, 2, At(1)); }),
          {{1, code}}, {{2, OP_LOAD}}}});
}

TEST_F(InstructionTable, FrameLoadsAndStores) {
  // The middle of the 256-byte stack, so displacements of both signs can be tried. The frame forms
  // take it from r9.
  const uint64_t bp = StackAddress(128);
  auto loadFrame = [](uint8_t type, int32_t disp) {
    return AssembleScript([=](auto& a) { a.LoadFrame(type, 3, disp); });
  };
  // A frame access that faults leaves its destination and ip untouched, so r3 keeps its 9, where a
  // general load would write 0 and advance. From offset 128 a displacement of 124 reaches the last
  // four bytes, and 125 goes one byte past the end.
  Check({
      {"store then load through bp",
       AssembleScript([](auto& a) {
         a.StoreFrame(TYPE_64, -8, 4);
         a.LoadFrame(TYPE_INT16, 3, -8);
       }),
       {{9, bp}, {4, 0x1234567890ABFFFE}}, {{3, uint64_t(-2)}}},
      {"indexed with scale 128",
       AssembleScript([](auto& a) {
         // The scale is given as a power of two: 128 + 1 * 128 - 120 is offset 136, which the
         // plain load reaches as bp + 8.
         a.StoreFrameIndexed(TYPE_UINT8, 11, 7, -120, 4);
         a.LoadFrame(TYPE_UINT8, 3, 8);
       }),
       {{9, bp}, {11, 1}, {4, 0x5A}}, {{3, 0x5A}}},
      {"the last 4 bytes of the stack", loadFrame(TYPE_UINT32, 124), {{9, bp}}, {{3, 0}}},
      {"a frame load at the last 3 bytes changes nothing", loadFrame(TYPE_UINT32, 125),
       {{9, bp}, {3, 9}}, {{3, 9}}, FLAG_MEMORY_READ, 0},
      {"a frame load below the block changes nothing", loadFrame(TYPE_64, -136),
       {{9, bp}, {3, 9}}, {{3, 9}}, FLAG_MEMORY_READ, 0},
      {"a frame store outside changes nothing",
       AssembleScript([](auto& a) { a.StoreFrame(TYPE_64, 128, 4); }), {{9, bp}}, {}, FLAG_MEMORY_WRITE, 0},
      {"the index register's low half only",
       AssembleScript([](auto& a) { a.LoadFrameIndexed(TYPE_UINT8, 3, 11, 0, 0); }),
       {{9, bp}, {11, 0xFFFFFFFF00000001}, {3, 9}}, {{3, 0}}},
  });
}

TEST_F(InstructionTable, StackInstructions) {
  // An empty stack has sp, register 8, just past the last slot. Pushes move it down by eight bytes
  // a slot.
  const uint64_t top = StackAddress(kStackSize);
  // Pushes and pops happen completely or not at all: push-n of two registers with one slot left
  // writes neither, keeps sp and leaves ip on the instruction. A register range that would pass
  // 255 is refused in the same way. add.sp differs, as it changes sp first and then raises its
  // flag, with ip advanced. Its sum stays in the low half, so 256 - 264 gives offset 0xFFFFFFF8
  // under the same stack id.
  Check({
      {"push then pop", AssembleScript([](auto& a) {
         a.Push(3);
         a.Pop(4);
       }),
       {{3, 0xABCDEF}}, {{4, 0xABCDEF}, {8, top}}},
      {"push lowers sp by one slot", AssembleScript([](auto& a) { a.Push(3); }), {{3, 7}}, {{8, top - 8}}},
      {"push-n writes ascending", AssembleScript([](auto& a) {
         // r3 goes to the lowest address, so single pops return 1, 2, 3 in register order and not
         // in reverse.
         a.PushMany(3, 3);
         a.Pop(10);
         a.Pop(11);
         a.Pop(12);
       }),
       {{3, 1}, {4, 2}, {5, 3}}, {{10, 1}, {11, 2}, {12, 3}, {8, top}}},
      {"pop-n reads ascending", AssembleScript([](auto& a) {
         // r4 is pushed last and so lies lowest, which makes it the first value pop-n reads, into
         // r20.
         a.Push(5);
         a.Push(4);
         a.PopMany(20, 2);
       }),
       {{4, 40}, {5, 50}}, {{20, 40}, {21, 50}, {8, top}}},
      {"push-n to register 255", AssembleScript([](auto& a) { a.PushMany(250, 6); }), {}, {{8, top - 48}}},
      {"push-n past register 255 is illegal", AssembleScript([](auto& a) { a.PushMany(250, 10); }), {},
       {{8, top}}, FLAG_ILLEGAL, 0},
      {"pop-n past register 255 is illegal", AssembleScript([](auto& a) { a.PopMany(255, 2); }),
       {{8, StackAddress(0)}}, {{8, StackAddress(0)}}, FLAG_ILLEGAL, 0},
      {"pop at the top of the stack", AssembleScript([](auto& a) { a.Pop(3); }), {{3, 9}}, {{3, 9}},
       FLAG_MEMORY_READ, 0},
      {"push below the stack", AssembleScript([](auto& a) { a.Push(3); }), {{8, StackAddress(0)}},
       {{8, StackAddress(0)}}, FLAG_STACK_EXTEND, 0},
      {"push-n that does not fit changes nothing", AssembleScript([](auto& a) { a.PushMany(3, 2); }),
       {{8, StackAddress(8)}}, {{8, StackAddress(8)}}, FLAG_STACK_EXTEND, 0},
      {"sp's high half does not change",
       AssembleScript([](auto& a) { a.Push(3); }), {{8, StackAddress(16)}}, {{8, StackAddress(8)}}},
      {"add.sp", AssembleScript([](auto& a) { a.AddSP(-16); }), {}, {{8, top - 16}}},
      {"add.sp past the block is done and raises 1", AssembleScript([](auto& a) { a.AddSP(8); }), {},
       {{8, top + 8}}, FLAG_STACK_EXTEND},
      {"add.sp changes only sp's low half", AssembleScript([](auto& a) { a.AddSP(-264); }), {},
       {{8, StackAddress(static_cast<uint32_t>(-8))}}, FLAG_STACK_EXTEND},
      {"add.sp off a multiple of 8", AssembleScript([](auto& a) { a.AddSP(-4); }), {}, {{8, top - 4}},
       FLAG_STACK_MISALIGNED},
  });
}

TEST_F(InstructionTable, OtherInstructions) {
  // What matters here is where ip stops. A system call leaves it after the instruction, ready to
  // go on, while a break, an object-mode byte or an illegal opcode leaves it on the byte that
  // stopped the run.
  Check({
      {"nop", {OP_NOP}, {}, {}},
      {"every hint is a 3-byte no-op", {OP_HINT, 0x33, 1}, {{1, 5}}, {{1, 5}}},
      {"syscall", AssembleScript([](auto& a) { a.SystemCall(-7); }), {}, {}, FLAG_SYSTEM_CALL},
      {"syscall through a register", AssembleScript([](auto& a) { a.SystemCallRegister(4); }),
       {{4, 0xFFFFFFFF00000009}}, {}, FLAG_SYSTEM_CALL},
      {"break does not advance", {OP_BREAK}, {}, {}, FLAG_BREAK, 0},
      {"object mode", {0x00}, {}, {}, FLAG_OBJECT_MODE, 0},
      {"object mode 0x7F", {0x7F}, {}, {}, FLAG_OBJECT_MODE, 0},
      {"illegal 0x91", {0x91}, {}, {}, FLAG_ILLEGAL, 0},
      {"illegal 0xFC", {0xFC}, {}, {}, FLAG_ILLEGAL, 0},
  });
}

// Instruction pairs that compiled code writes, which the inline loop runs
// without a dispatch between them: every case must come out as the two
// instructions one after the other (the table loop), also where an operand
// of the second aliases the first's result, where the second is not on the
// first's result, where the second faults and where a jump lands between
// the two.
TEST_F(InstructionTable, PairsRunAsTheirTwoInstructions) {
  // These two values, their product -3.375 and the sums made from it are exact doubles, so the
  // expected bits do not depend on how or when rounding happens.
  const double x = 1.5;
  const double y = -2.25;
  // r1 often starts as 100 so that using its old value would show: after a move of 5 into it,
  // adding it to itself must give 10. In the division row the move has to be complete, with r1 =
  // 5, before the fault is raised. The shift row takes its count modulo 64, so 65 turns 5 into 10.
  Check({
      {"move, then add on the moved register", {OP_MOVE, 1, 2, OP_ADD, 1, 3}, {{2, 5}, {3, 7}},
       {{1, 12}, {2, 5}}},
      {"move, then the moved register added to itself", {OP_MOVE, 1, 2, OP_ADD, 1, 1},
       {{1, 100}, {2, 5}}, {{1, 10}}},
      {"move, then its source added to the moved register", {OP_MOVE, 1, 2, OP_ADD, 1, 2},
       {{1, 100}, {2, 5}}, {{1, 10}}},
      {"move onto itself, then add", {OP_MOVE, 2, 2, OP_ADD, 2, 3}, {{2, 5}, {3, 7}}, {{2, 12}}},
      {"move, then add on another register", {OP_MOVE, 1, 2, OP_ADD, 3, 1}, {{2, 5}, {3, 7}},
       {{1, 5}, {3, 12}}},
      {"move, then sub (paired through the table)", {OP_MOVE, 1, 2, OP_SUB, 1, 3},
       {{2, 5}, {3, 7}}, {{1, uint64_t(-2)}}},
      {"move, then a shift on the moved register", {OP_MOVE, 1, 2, OP_SLL, 1, 3},
       {{2, 5}, {3, 65}}, {{1, 10}}},
      {"move, then fmul on the moved register", {OP_MOVE, 1, 2, OP_FMUL, 1, 3},
       {{2, DoubleBits(x)}, {3, DoubleBits(y)}}, {{1, DoubleBits(x * y)}}},
      {"move, then cmp.lt on the moved register", {OP_MOVE, 1, 2, OP_CMP_LT, 1, 3},
       {{2, kAll}, {3, 0}}, {{1, kAll}, {2, kAll}}},
      {"move, then cmp.lt of the moved register with itself", {OP_MOVE, 1, 2, OP_CMP_LT, 1, 1},
       {{2, 3}}, {{1, 0}}},
      {"move, then fcmp.ne with a NaN", {OP_MOVE, 1, 2, OP_FCMP_NE, 1, 3},
       {{2, kNaN}, {3, kNaN}}, {{1, kAll}}},
      {"move, then a division that faults", {OP_MOVE, 1, 2, OP_DIV, 1, 3}, {{2, 5}, {3, 0}},
       {{1, 5}}, FLAG_ZERO_DIVISION},
      {"product, then accumulated", {OP_FMUL, 1, 2, OP_FADD, 3, 1},
       {{1, DoubleBits(x)}, {2, DoubleBits(y)}, {3, DoubleBits(0.5)}},
       {{1, DoubleBits(x * y)}, {3, DoubleBits(0.5 + x * y)}}},
      {"product, then added to itself", {OP_FMUL, 1, 2, OP_FADD, 1, 1},
       {{1, DoubleBits(x)}, {2, DoubleBits(y)}}, {{1, DoubleBits(2 * (x * y))}}},
      {"counter stepped, then moved", AssembleScript([](auto& a) {
         a.AddImmediate(1, 1, 1);
         a.Move(2, 1);
       }),
       {{1, 41}}, {{1, 42}, {2, 42}}},
      {"row offset, then a column added", AssembleScript([](auto& a) {
         // Row 3 of width 8 plus column 5: 3 * 8 + 5 = 29.
         a.MulImmediate(1, 2, 8);
         a.Op2(OP_ADD, 1, 3);
       }),
       {{2, 3}, {3, 5}}, {{1, 29}}},
  });
}

TEST_F(InstructionTable, ComparisonAndConditionalJumpPairs) {
  // A comparison into r1 (after a move into r1 when moved), then a jump on r
  // over a move of 1 into r9: r9 ends 0 when the jump is taken.
  auto test = [](uint8_t compare, uint8_t jump, uint8_t r, bool moved) {
    return AssembleScript([=](auto& a) {
      // Marks the point just past the move into r9, so both outcomes of the jump end at the same
      // offset and r9 alone tells them apart.
      const auto over = a.NewLabel();
      // The move replaces r1 with r4, so the input sets below give both registers the same value
      // and one expected result serves with and without it.
      if (moved) {
        a.Move(1, 4);
      }
      a.Op2(compare, 1, 2);
      if (jump == OP_CJUMP) {
        a.CJump(r, over);
      } else {
        a.CnJump(r, over);
      }
      a.MoveImmediate(9, 1);
      a.Bind(over);
    });
  };
  // r3 is not listed, so it must be 0 at the start for the row that jumps on it.
  const RegisterValues less = {{1, 1}, {2, 2}, {4, 1}};
  const RegisterValues greater = {{1, 3}, {2, 2}, {4, 3}};
  // r3 is 1 rather than all ones, which shows that a conditional jump tests for any nonzero value
  // and not for a full mask.
  const RegisterValues nan = {{1, kNaN}, {2, DoubleBits(1.0)}, {4, kNaN}, {3, 1}};
  std::vector<InstructionCase> cases;
  // Each combination also runs with a leading move, which makes a run of three instructions out of
  // the pair.
  for (const bool moved : {false, true}) {
    const std::string prefix = moved ? "move, " : "";
    cases.push_back({prefix + "cmp.lt, cjump taken", test(OP_CMP_LT, OP_CJUMP, 1, moved), less,
                     {{1, kAll}, {9, 0}}});
    cases.push_back({prefix + "cmp.lt, cjump not taken", test(OP_CMP_LT, OP_CJUMP, 1, moved),
                     greater, {{1, 0}, {9, 1}}});
    cases.push_back({prefix + "cmp.lt, cnjump taken", test(OP_CMP_LT, OP_CNJUMP, 1, moved),
                     greater, {{9, 0}}});
    cases.push_back({prefix + "cmp.lt, cnjump not taken", test(OP_CMP_LT, OP_CNJUMP, 1, moved),
                     less, {{9, 1}}});
    cases.push_back({prefix + "cmp.ge, cjump on another register",
                     test(OP_CMP_GE, OP_CJUMP, 3, moved), less, {{1, 0}, {9, 1}}});
    // A NaN is not less than 1.0, so the comparison gives 0 and cnjump is taken. Treating "not
    // less" as "greater or equal" would go wrong here, since that is false for a NaN as well.
    cases.push_back({prefix + "fcmp.lt with a NaN, cnjump", test(OP_FCMP_LT, OP_CNJUMP, 1, moved),
                     nan, {{1, 0}, {9, 0}}});
    cases.push_back({prefix + "fcmp.ne with a NaN, cjump", test(OP_FCMP_NE, OP_CJUMP, 1, moved),
                     nan, {{1, kAll}, {9, 0}}});
    // The comparison gives 0 but the jump tests r3, which is 1, so it is taken. A pair that used
    // the fresh comparison result without looking at the jump's register would fall through and
    // set r9.
    cases.push_back({prefix + "cmp.eq, cjump on register 3 set", test(OP_CMP_EQ, OP_CJUMP, 3, moved),
                     nan, {{1, 0}, {9, 0}}});
  }
  // A taken jump out of the block stops the loop there; a jump cut short by
  // the block's end reads guard bytes and stops at the next dispatch.
  cases.push_back({"cmp.eq, cjump out of the block", {OP_CMP_EQ, 1, 1, OP_CJUMP, 1, 0, 1, 0, 0},
                   {}, {{1, kAll}}, FLAG_FAR_JUMP, 9 + 0x100});
  // The move, the comparison and the jump take 3 + 3 + 6 = 12 bytes, and the displacement 0x100
  // counts from the end of the jump.
  cases.push_back({"move, cmp.eq, cjump out of the block",
                   {OP_MOVE, 1, 2, OP_CMP_EQ, 1, 2, OP_CJUMP, 1, 0, 1, 0, 0}, {}, {{1, kAll}},
                   FLAG_FAR_JUMP, 12 + 0x100});
  // The comparison is true, so cnjump does not jump. It starts at offset 3 and is 6 bytes long, so
  // ip goes on to 9, past the end of the code, where the next dispatch stops.
  cases.push_back({"cmp.eq, cnjump cut short by the block's end", {OP_CMP_EQ, 1, 1, OP_CNJUMP, 1},
                   {}, {{1, kAll}}, FLAG_ILLEGAL, 9});
  Check(cases);
}

TEST_F(InstructionTable, IndexSumAndElementAccessPairs) {
  // Each byte equals its own offset, so a wrong element is easy to recognise: element 3 is
  // 0x1F1E1D1C1B1A1918.
  std::vector<uint8_t> memory(64);
  for (uint8_t i = 0; i < 64; ++i) {
    memory[i] = i;
  }
  auto element = [&](uint32_t index) {
    uint64_t value;
    std::memcpy(&value, memory.data() + 8 * index, 8);
    return value;
  };
  // Adds the count register to r4, then moves r6 from or to element r[index] of the data block.
  // The index can be the sum or another register, so a pair may not take it for granted that the
  // access uses the sum.
  auto sumThen = [](bool store, uint8_t index, uint8_t count) {
    return AssembleScript([=](auto& a) {
      a.Op2(OP_ADD, 4, count);
      if (store) {
        a.Store(TYPE_64, AtIndex(1, index, 3), 6);
      } else {
        a.Load(TYPE_64, 6, AtIndex(1, index, 3));
      }
    });
  };
  const RegisterValues in = {{1, DataAddress(0)}, {4, 1}, {5, 2}, {6, 0x1122}};
  // 1 + 7 = 8 is the first index past the eight elements of the block.
  const RegisterValues outside = {{1, DataAddress(0)}, {4, 1}, {5, 7}, {6, 0x1122}};
  // When the second instruction faults, the first one's result must stand: r4 ends as 8 while the
  // faulting load has put 0 into r6.
  Check({
      {"sum, then load at it", sumThen(false, 4, 5), in, {{4, 3}, {6, element(3)}}, FLAG_BREAK, -1,
       memory},
      {"sum, then load at another index", sumThen(false, 5, 5), in, {{4, 3}, {6, element(2)}},
       FLAG_BREAK, -1, memory},
      {"sum, then a load outside the block", sumThen(false, 4, 5), outside, {{4, 8}, {6, 0}},
       FLAG_MEMORY_READ, -1, memory},
      {"sum into the index, then load at it", sumThen(false, 4, 4), in, {{4, 2}, {6, element(2)}},
       FLAG_BREAK, -1, memory},
      {"sum, then store at it", sumThen(true, 4, 5), in, {{4, 3}}, FLAG_BREAK, -1, memory},
      {"sum, then a store outside the block", sumThen(true, 4, 5), outside, {{4, 8}},
       FLAG_MEMORY_WRITE, -1, memory},
      {"load, then summed", AssembleScript([](auto& a) {
         a.Load(TYPE_64, 6, AtIndex(1, 4, 3));
         a.Op2(OP_ADD, 7, 6);
       }),
       {{1, DataAddress(0)}, {4, 2}, {7, 5}}, {{6, element(2)}, {7, element(2) + 5}}, FLAG_BREAK,
       -1, memory},
      {"a load outside the block stops before the sum", AssembleScript([](auto& a) {
         // The load faults, so the sum must not run: r7 keeps its 5, and ip is 4, just after the
         // load and before the add.
         a.Load(TYPE_64, 6, AtIndex(1, 4, 3));
         a.Op2(OP_ADD, 7, 6);
       }),
       {{1, DataAddress(0)}, {4, 8}, {7, 5}}, {{6, 0}, {7, 5}}, FLAG_MEMORY_READ, 4, memory},
      {"load, then a product", AssembleScript([](auto& a) {
         a.Load(TYPE_64, 6, AtIndex(1, 4, 3));
         a.Op2(OP_FMUL, 6, 7);
       }),
       {{1, DataAddress(0)}, {4, 0}, {7, DoubleBits(2.0)}},
       {{6, DoubleBits(2.0 * ZorvikTest::BitsDouble(element(0)))}}, FLAG_BREAK, -1, memory},
  });
}

// A jump that lands on the second instruction of a pair runs it alone.
TEST_F(InstructionTable, JumpsIntoPairs) {
  // Puts a jump in front of the pair that skips its first instruction. The first operation must
  // therefore leave no trace in the result.
  auto into = [](uint8_t first, uint8_t second) {
    return AssembleScript([=](auto& a) {
      const auto inside = a.NewLabel();
      const auto end = a.NewLabel();
      a.Jump(inside);
      a.Op2(first, 1, 2);
      a.Bind(inside);
      if (second == OP_CJUMP) {
        a.CJump(1, end);
        // Skipped when the conditional jump is taken, so r9 stays 0.
        a.MoveImmediate(9, 1);
      } else {
        a.Op2(second, 1, 3);
      }
      a.Bind(end);
    });
  };
  // Each row would give another result if the skipped instruction ran. The add gives 100 + 7 =
  // 107, where the move would have made it 12. The jump row tests r1 = 1 as it stands and is
  // taken, where the comparison 1 < 0 would have cleared r1 and let r9 become 1.
  Check({
      {"onto the add after a move", into(OP_MOVE, OP_ADD), {{1, 100}, {2, 5}, {3, 7}},
       {{1, 107}}},
      {"onto the comparison after a move", into(OP_MOVE, OP_CMP_LT), {{1, 100}, {2, 5}, {3, 7}},
       {{1, 0}}},
      {"onto the jump after a comparison", into(OP_CMP_LT, OP_CJUMP), {{1, 1}, {2, 0}},
       {{1, 1}, {9, 0}}},
      {"onto the accumulation after a product", into(OP_FMUL, OP_FADD),
       {{1, DoubleBits(1.0)}, {2, DoubleBits(4.0)}, {3, DoubleBits(2.0)}},
       {{1, DoubleBits(3.0)}}},
  });
}

// A counted loop as compiled code writes it: the counter stepped, moved into
// the register of its test, compared and jumped on, every step a pair.
TEST_F(InstructionTable, CountedLoopOfPairs) {
  // r1 counts, r5 is the count plus the offset in r6, r7 collects the sum and r3 is the bound. The
  // test comes at the bottom, so the body runs at least once.
  const std::vector<uint8_t> loop = AssembleScript([](auto& a) {
    const auto top = a.NewLabel();
    a.MoveImmediate(1, 0);
    a.Bind(top);
    a.Move(5, 1);
    a.Op2(OP_ADD, 5, 6);
    a.Op2(OP_ADD, 7, 5);
    a.AddImmediate(1, 1, 1);
    // The comparison overwrites its first operand with the mask, so the counter is copied to r2 to
    // survive the test.
    a.Move(2, 1);
    a.Op2(OP_CMP_LT, 2, 3);
    a.CJump(2, top);
  });
  // Five passes add 10 to 14 and end with r1 = 5 and r2 = 0 from the failed test. With the bound
  // -4 the signed test 1 < -4 fails after the first pass, so r7 is 10.
  Check({
      {"five times", loop, {{3, 5}, {6, 10}}, {{1, 5}, {2, 0}, {7, 10 + 11 + 12 + 13 + 14}}},
      {"once when the bound is passed at once", loop, {{3, uint64_t(-4)}, {6, 10}}, {{1, 1}, {7, 10}}},
  });
}

TEST_F(ProcessorTest, SystemCallRecordsItsIndex) {
  // Uses Run directly because the recorded index is a field of the shell that Check does not look
  // at. No break is needed, since the call itself stops the run.
  ScriptAssembler a;
  a.SystemCall(-7);
  EXPECT_EQ(Run(a), FLAG_SYSTEM_CALL);
  EXPECT_EQ(shell.indexSysCall, -7);
  // One opcode byte and a 4-byte index.
  EXPECT_EQ(IpLow(), 5u);
  ScriptAssembler b;
  b.SystemCallRegister(4);
  // Run loads the new code and sets ip back to 0, so the second call does not depend on where the
  // first one stopped. The index is the register's low half: the ones above the 9 are dropped.
  EXPECT_EQ(Run(b, {{4, 0xFFFFFFFF00000009}}), FLAG_SYSTEM_CALL);
  EXPECT_EQ(shell.indexSysCall, 9);
  EXPECT_EQ(IpLow(), 2u);
}

}  // namespace
