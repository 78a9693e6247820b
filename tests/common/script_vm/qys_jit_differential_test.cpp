// Translated code against the interpreter: hand-written edge cases and
// generated programs must leave the same registers, memory, flags, ip and
// error texts both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"
#include "support/qys_benchmark_programs.h"
#include "support/qys_jit_program_generator.h"
#include "support/qys_script_assembler.h"
#include "qys_jit_fixture.h"

namespace {

using namespace ZorvikTest;
using namespace QYSZorvik2Processor;

constexpr uint64_t kInt64Min = 0x8000000000000000ull;
constexpr uint64_t kMinusOne = ~uint64_t{0};

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

const uint64_t kData = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
const uint64_t kSecond = ScriptTestMachine::Address(ScriptTestMachine::kSecondDataId, 0);
const uint64_t kStackBase = ScriptTestMachine::Address(ScriptTestMachine::kStackId, 0);

// Values that make the operations meet their edges.
const uint64_t kEdgeValues[] = {
    0, 1, 2, 63, 64, 65, 200, kMinusOne, kInt64Min, kInt64Min - 1, 0x7FFFFFFF, 0x80000000,
    0xFFFFFFFF, 0x100000000, Bits(0.0), Bits(-0.0), Bits(1.5), Bits(-2.5),
    Bits(std::numeric_limits<double>::quiet_NaN()), Bits(std::numeric_limits<double>::infinity()),
    Bits(9.3e18), Bits(-9.3e18), 0x7FF0000000000001ull, 0xFFF8000000000123ull,
};

JitProgram Program(const std::function<void(ScriptAssembler&)>& write,
                   std::vector<std::pair<uint8_t, uint64_t>> registers = {}) {
  JitProgram program;
  program.code = AssembleScript(write);
  program.registers = std::move(registers);
  program.registers.push_back({10, kData});
  program.registers.push_back({11, kSecond});
  return program;
}

// The body twice round a loop counted in register counter: in loops the
// SSE2 generator keeps integer values in XMM registers from their first
// write (outside loops they stay in the register block).
void TwiceRound(ScriptAssembler& a, uint8_t counter, const std::function<void()>& body) {
  const auto top = a.NewLabel();
  a.MoveImmediate(counter, 2);
  a.Bind(top);
  body();
  a.AddImmediate(counter, counter, -1);
  a.CJump(counter, top);  // 1 goes round again, 0 leaves
}

// Every two-register operation on every pair of edge values.
TEST(JitDifferential, TwoRegisterOperationsOnEdgeValues) {
  const uint8_t opcodes[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
                             0xAA, 0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC,
                             0xBD, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                             0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0x90, 0x92, 0x93, 0xAB, 0xAC, 0xAD};
  for (uint8_t opcode : opcodes) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      for (int i = 0; i < 24; ++i) {
        a.Op2(opcode, static_cast<uint8_t>(16 + i), static_cast<uint8_t>(40 + i % 24));
        a.Op2(opcode, static_cast<uint8_t>(64 + i), static_cast<uint8_t>(40 + (i + 5) % 24));
      }
      a.Ret();
    });
    for (int i = 0; i < 24; ++i) {
      program.registers.push_back({static_cast<uint8_t>(16 + i), kEdgeValues[i]});
      program.registers.push_back({static_cast<uint8_t>(40 + i), kEdgeValues[(i * 7) % 24]});
      program.registers.push_back({static_cast<uint8_t>(64 + i), kEdgeValues[(i * 5 + 3) % 24]});
    }
    JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode));
  }
}

// The divisions and remainders on every edge value by every edge value that
// is no zero divisor (the low half for the 64 / 32 forms), d and s apart
// and the same register.
TEST(JitDifferential, DivisionsOnEdgeValues) {
  for (uint8_t opcode : {OP_DIV, OP_MOD, OP_DIV_QD, OP_IDIV_QD, OP_MOD_QD, OP_IMOD_QD}) {
    const bool lowHalf = opcode >= OP_DIV_QD;
    for (uint64_t divisor : kEdgeValues) {
      if ((lowHalf ? static_cast<uint32_t>(divisor) : divisor) == 0) {
        continue;
      }
      JitProgram program = Program([&](ScriptAssembler& a) {
        a.MoveImmediate(100, divisor);
        uint8_t r = 16;
        for (uint64_t dividend : kEdgeValues) {
          a.MoveImmediate(r, dividend);
          a.Op2(opcode, r++, 100);
        }
        a.Op2(opcode, 100, 100);
        a.Ret();
      });
      JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) + " by " +
                                           std::to_string(divisor));
    }
  }
}

// Divisions by a register an immediate move set before: translated code
// multiplies by the divisor it expects there. Divisors at the edges of each
// form (powers of two, both signs, -1, the 32-bit extremes, low halves that
// the 64 / 32 forms read differently from the whole register) on dividends
// of both signs and at the extremes, outside loops and twice round one
// (where the SSE2 generator holds the values in XMM registers).
TEST(JitDifferential, DivisionsByAnImmediateMovedBefore) {
  const uint64_t divisors[] = {1,          kMinusOne,  2,          0 - uint64_t{2},
                               3,          0 - uint64_t{3}, 7,     26,
                               0 - uint64_t{26}, 641,  1u << 30,   0 - uint64_t{1u << 30},
                               0x7FFFFFFF, 0xFFFFFFFF80000000ull, 0xFFFFFFFF80000001ull,
                               0xFFFFFFFF, 0x80000000, 0x80000001, 0x1000000007ull};
  const uint64_t dividends[] = {0,          1,          25,         26,
                                27,         0 - uint64_t{25}, 0 - uint64_t{26}, 0 - uint64_t{27},
                                kInt64Min,  kInt64Min + 1, kInt64Min - 1, kMinusOne,
                                0xFFFFFFFF, 0x100000000, 0x80000000, 0xFFFFFFFF80000000ull,
                                0x123456789ABCDEFull, 0xFEDCBA9876543210ull};
  for (uint8_t opcode : {OP_DIV, OP_MOD, OP_DIV_QD, OP_IDIV_QD, OP_MOD_QD, OP_IMOD_QD}) {
    for (bool inLoop : {false, true}) {
      JitProgram program = Program([&](ScriptAssembler& a) {
        auto body = [&] {
          uint8_t r = 16;
          for (uint64_t divisor : divisors) {
            const bool zero = (opcode >= OP_DIV_QD ? divisor & 0xFFFFFFFF : divisor) == 0;
            if (zero) {
              continue;
            }
            a.MoveImmediate(100, divisor);
            for (uint64_t dividend : dividends) {
              a.MoveImmediate(r, dividend);
              a.Op2(opcode, r, 100);
              a.Op2(OP_XOR, 101, r);
              a.Op2(OP_ADD, 102, r);
              a.ShiftImmediate(OP_SLL_IMM, 101, 101, 1);
            }
            r = static_cast<uint8_t>(r == 40 ? 16 : r + 1);
          }
        };
        if (inLoop) {
          TwiceRound(a, 103, body);
        } else {
          body();
        }
        a.Ret();
      });
      JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) +
                                               (inLoop ? " in a loop" : ""));
    }
  }
}

// The divisor expected from the move before the loop is the register's only
// on the first round: later rounds divide by what the loop loaded, 0
// included (which still raises at its instruction), through the general
// division.
TEST(JitDifferential, DivisionsWhoseExpectedDivisorChanges) {
  for (uint8_t opcode : {OP_DIV, OP_MOD, OP_DIV_QD, OP_IDIV_QD, OP_MOD_QD, OP_IMOD_QD}) {
    for (uint64_t later : {uint64_t{3}, uint64_t{7}, kMinusOne, uint64_t{0x100000007},
                           uint64_t{0x100000000}, uint64_t{0}}) {
      JitProgram program = Program([&](ScriptAssembler& a) {
        const auto top = a.NewLabel();
        a.MoveImmediate(7, later);
        a.Store(TYPE_64, At(10, 0), 7);
        a.MoveImmediate(6, 10);
        a.MoveImmediate(2, 0);
        a.MoveImmediate(3, 4);
        a.Bind(top);
        a.MoveImmediate(4, 0xFFFFFFFFFFFFFF9Bull);  // -101
        a.Op2(OP_ADD, 4, 2);
        a.Op2(opcode, 4, 6);
        a.Op2(OP_ADD, REG_ACC, 4);
        a.Load(TYPE_64, 6, At(10, 0));
        a.AddImmediate(2, 2, 1);
        a.Move(5, 2);
        a.Op2(OP_CMP_LT, 5, 3);
        a.CJump(5, top);
        a.Ret();
      });
      JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) + " then by " +
                                               std::to_string(later));
    }
  }
}

// The string building's chain on both generators' shortcuts: a remainder
// or a quotient by an expected divisor, an immediate added to it in place,
// or into another register and then in place again, the sum stored right
// after its add, in every width and as a float, into two blocks in turn (so
// each store refills the block cache on its way), with the bases only read
// (their slots) or written in the loop (cached dirty), inside the blocks or
// running to a block's last bytes and past its end (a fault after the rounds
// before), and a divisor that stays or changes on later rounds (to 13: the
// general division; then to 0, which raises after the move of the
// dividend).
TEST(JitDifferential, StoresOfAnAddedRemainder) {
  for (uint8_t opcode : {OP_MOD, OP_DIV, OP_IMOD_QD, OP_DIV_QD}) {
    for (uint8_t type : {TYPE_UINT8, TYPE_INT16, TYPE_UINT32, TYPE_64, TYPE_FLOAT}) {
      for (int form = 0; form < 8; ++form) {
        const bool dirtyBases = form & 1;
        const bool toTheEnd = form & 2;
        const bool divisorChanges = form & 4;
        JitProgram program = Program([&](ScriptAssembler& a) {
          const auto top = a.NewLabel();
          a.MoveImmediate(2, 0 - uint64_t{3});  // negative dividends first
          a.MoveImmediate(3, 3);
          a.MoveImmediate(6, 26);
          a.Bind(top);
          a.Move(4, 2);
          a.Op2(opcode, 4, 6);
          a.AddImmediate(4, 4, 'a');
          a.Store(type, AtIndex(12, 2, 0), 4);
          a.Move(9, 2);
          a.Op2(opcode, 9, 6);
          a.AddImmediate(14, 9, -300);
          a.AddImmediate(14, 14, 7);
          a.Store(TYPE_UINT8, AtIndex(13, 2, 0), 14);
          a.Op2(OP_ADD, REG_ACC, 9);
          a.Op2(OP_XOR, REG_ACC, 14);
          if (dirtyBases) {
            a.AddImmediate(12, 12, 0);
            a.AddImmediate(13, 13, 0);
          }
          if (divisorChanges) {
            a.AddImmediate(6, 6, -13);
          }
          a.AddImmediate(2, 2, 1);
          a.Move(5, 2);
          a.Op2(OP_CMP_LT, 5, 3);
          a.CJump(5, top);
          a.Ret();
        }, {{12, toTheEnd ? kData + JitRunner::kDataSize - 3 : kData + 8},
            {13, toTheEnd ? kSecond + JitRunner::kDataSize - 2 : kSecond + 8}});
        JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) + ", type " +
                                                 std::to_string(type) + ", form " +
                                                 std::to_string(form));
        if (HasFailure()) {
          return;
        }
      }
    }
  }
}

// Double arithmetic on two NaNs of other payloads, each order: the first
// operand's NaN, quieted, comes out every way (the interpreter fixes the
// order of its commutative add and multiply, which a compiler may exchange).
TEST(JitDifferential, DoubleArithmeticOnTwoNaNs) {
  const uint64_t nans[] = {Bits(std::numeric_limits<double>::quiet_NaN()), kMinusOne,
                           0x7FF0000000000001ull, 0xFFF8000000000123ull};
  for (uint8_t opcode : {OP_FADD, OP_FSUB, OP_FMUL, OP_FDIV}) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      for (uint8_t i = 0; i < 16; ++i) {
        a.Op2(opcode, static_cast<uint8_t>(16 + i), static_cast<uint8_t>(40 + i));
      }
      a.Ret();
    });
    for (uint8_t i = 0; i < 16; ++i) {
      program.registers.push_back({static_cast<uint8_t>(16 + i), nans[i / 4]});
      program.registers.push_back({static_cast<uint8_t>(40 + i), nans[i % 4]});
    }
    JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode));
    const JitOutcome interpreted = JitRunner::Run(program, false);
    for (uint8_t i = 0; i < 16; ++i) {
      EXPECT_EQ(interpreted.regs[16 + i], nans[i / 4] | 0x0008000000000000ull) << int{i};
    }
  }
}

TEST(JitDifferential, ShiftsByImmediates) {
  for (uint8_t opcode : {0x94, 0x95, 0x96}) {
    for (uint8_t count : {0, 1, 31, 32, 63, 64, 65, 200, 255}) {
      JitProgram program = Program([&](ScriptAssembler& a) {
        a.ShiftImmediate(opcode, 20, 16, count);
        a.ShiftImmediate(opcode, 21, 17, count);
        a.ShiftImmediate(opcode, 17, 17, count);
        a.Ret();
      }, {{16, kInt64Min | 0x1234}, {17, 0x0123456789ABCDEFull}});
      JitRunnerChecks::ExpectSame(program, "shift " + std::to_string(opcode) + " by " +
                                         std::to_string(count));
    }
  }
}

TEST(JitDifferential, ImmediatesAndOneRegisterOperations) {
  JitProgram program = Program([](ScriptAssembler& a) {
    a.AddImmediate(20, 16, -1);
    a.AddImmediate(21, 17, 0x7FFFFFFF);
    a.MulImmediate(22, 16, -3);
    a.MulImmediate(23, 17, 0x40000001);
    a.MoveImmediate(24, 0xFEDCBA9876543210ull);
    a.AddImmediate(25, 25, static_cast<int32_t>(0x80000000));  // in place, through the slot
    a.AddImmediate(26, 26, 1);
    a.AddImmediate(27, 27, 0);
    a.Op1(0x9C, 16);
    a.Op1(0x9D, 17);
    a.Op1(0x9E, 18);
    a.Op1(0x9E, 19);
    a.Ret();
  }, {{16, kInt64Min}, {17, 0x7FFFFFFFFFFFFFFFull}, {18, Bits(-0.0)},
      {19, Bits(std::numeric_limits<double>::quiet_NaN())}, {25, 0x7FFFFFFF},
      {26, kMinusOne}, {27, 0x1234}});
  JitRunnerChecks::ExpectSame(program, "immediates");
  const JitOutcome generic = JitRunner::Run(program, JitWay::kGeneric);
  EXPECT_EQ(generic.regs[25], kMinusOne);  // 0x7FFFFFFF - 2^31
  EXPECT_EQ(generic.regs[26], 0u);
  EXPECT_EQ(generic.regs[27], 0x1234u);
}

TEST(JitDifferential, LoadsAndStoresOfEveryTypeInsideAndAtTheEdges) {
  for (uint8_t type = 0; type < 8; ++type) {
    for (int32_t offset : {0, 8, 95, 92, 88, 96, -1, -8, 0x7FFFFFFF}) {
      JitProgram program = Program([&](ScriptAssembler& a) {
        a.Load(type, 20, At(10, offset));
        a.Store(type, At(11, offset), 16);
        a.Load(type, 21, AtIndex(10, 12, 3, offset));
        a.Store(type, AtIndex(11, 12, 1), 17);
        a.Ret();
      }, {{16, Bits(1.0e39)}, {17, Bits(-3.25)}, {12, 1}});
      JitRunnerChecks::ExpectSame(program, "type " + std::to_string(type) + " at " +
                                         std::to_string(offset));
    }
  }
}

// Loads and stores whose registers the SSE2 generator holds, dirty (the base
// and index are read from XMM registers while their slots still hold older
// values) or clean: a loaded value goes into its cached destination and is
// stored again and used after; every type, inside the blocks, across their
// ends and outside, general and frame forms. A faulting general load leaves
// 0 in the destination, a faulting frame load leaves the destination as it
// was.
TEST(JitDifferential, LoadsAndStoresOnCachedRegisters) {
  for (uint8_t type = 0; type < 8; ++type) {
    for (int32_t offset : {0, 8, 80, 84, 88, -8, 1000}) {
      for (int form = 0; form < 4; ++form) {
        const bool frame = form & 1;
        const bool clean = form & 2;
        JitProgram program = Program([&](ScriptAssembler& a) {
          TwiceRound(a, 30, [&] {
            a.AddImmediate(10, 10, 8);  // the base, 8 bytes on
            a.AddImmediate(12, 12, 0);  // the index
            a.AddImmediate(20, 20, 1);  // the destination
            a.Op2(OP_FADD, 16, 17);     // a value to store
            a.AddImmediate(REG_BP, REG_BP, 8);
            if (clean) {  // all written back, still cached
              a.Push(24);
              a.Pop(24);
            }
            if (frame) {
              a.LoadFrame(type, 20, offset);
              a.StoreFrame(type, offset + 8, 16);
              a.LoadFrameIndexed(type, 21, 12, 3, offset);
              a.StoreFrameIndexed(type, 12, 0, offset, 20);
            } else {
              a.Load(type, 20, At(10, offset - 8));
              a.Store(type, At(11, offset), 16);
              a.Load(type, 21, AtIndex(10, 12, 3, offset - 8));
              a.Store(type, AtIndex(11, 12, 1, offset), 20);
            }
            a.Op2(OP_ADD, 22, 20);
            a.Op2(OP_FMUL, 23, 20);
          });
          a.Ret();
        }, {{12, 1}, {16, Bits(1.0e39)}, {17, Bits(-3.25)}, {20, 0x8081828384858687ull},
            {REG_BP, kStackBase + 240}});
        JitRunnerChecks::ExpectSame(program, "type " + std::to_string(type) + " at " +
                                                 std::to_string(offset) +
                                                 (frame ? " in the frame" : "") +
                                                 (clean ? ", clean" : ""));
        if (HasFailure()) {
          return;
        }
      }
    }
  }
}

// The edges of the SSE2 generator's templates, three ways: multiplies by 1,
// -1 and 0, an add from "#zero", compares of a register with itself and of
// equal values, NaN in double compares, -0.0 + 0.0, the unsigned divisions
// inline and through the helper, INT64_MIN / -1, sra by 63 and 0, a shift
// count register of 65, a shift of sp by more than 63, values cached across
// many operations and a division by 0 last.
TEST(JitDifferential, Sse2TemplateEdges) {
  const uint64_t nan = Bits(std::numeric_limits<double>::quiet_NaN());
  JitProgram program = Program([](ScriptAssembler& a) {
    a.MulImmediate(20, 16, 1);
    a.MulImmediate(21, 16, -1);
    a.MulImmediate(22, 16, 0);
    a.MulImmediate(23, 17, -1);
    a.AddImmediate(24, REG_ZERO, 5);
    a.Op2(OP_CMP_EQ, 25, 25);
    a.Op2(OP_CMP_NE, 26, 26);
    a.Move(27, 18);
    a.Op2(OP_CMP_CZ, 27, 19);
    a.Move(28, 18);
    a.Op2(OP_CMP_C, 28, 19);
    for (uint8_t op : {OP_FCMP_NE, OP_FCMP_EQ, OP_FCMP_LT, OP_FCMP_LE, OP_FCMP_GT, OP_FCMP_GE}) {
      const uint8_t d = static_cast<uint8_t>(100 + op - OP_FCMP_NE);
      a.Move(d, 30);
      a.Op2(op, d, 31);
      a.Move(static_cast<uint8_t>(d + 10), 31);
      a.Op2(op, static_cast<uint8_t>(d + 10), 30);
    }
    a.Op2(OP_FADD, 32, REG_ZERO);  // -0.0 + 0.0
    a.Op2(OP_FMUL, 32, 32);
    a.Move(33, 34);
    a.Op2(OP_DIV_QD, 33, 35);  // 0x500000000 / 2: the quotient needs 33 bits
    a.Move(36, 37);
    a.Op2(OP_DIV_QD, 36, 38);  // 10 / 3
    a.Move(39, 37);
    a.Op2(OP_MOD_QD, 39, 38);
    a.Move(40, 17);
    a.Op2(OP_IDIV_QD, 40, 41);  // INT64_MIN / -1
    a.Move(42, 17);
    a.Op2(OP_IMOD_QD, 42, 41);
    a.ShiftImmediate(OP_SRA_IMM, 43, 17, 63);
    a.ShiftImmediate(OP_SRA_IMM, 44, 17, 0);
    a.AddImmediate(120, 16, 1);
    a.ShiftImmediate(OP_SRL_IMM, 120, REG_SP, 126);  // sp, which is never cached: 0
    a.Move(45, 16);
    a.Op2(OP_SRL, 45, 46);  // count 65
    a.Move(47, 17);
    a.Op2(OP_SRA, 47, 46);
    a.Move(48, 16);
    a.Op2(OP_SLL, 48, 46);
    // A chain that keeps its values in XMM registers.
    for (int i = 0; i < 40; ++i) {
      a.Op2(OP_ADD, static_cast<uint8_t>(50 + i % 12), static_cast<uint8_t>(50 + (i * 5) % 12));
      a.Op2(OP_MUL, static_cast<uint8_t>(50 + (i * 7) % 12), static_cast<uint8_t>(50 + i % 12));
      a.Op2(OP_FADD, static_cast<uint8_t>(70 + i % 9), static_cast<uint8_t>(70 + (i * 4) % 9));
      a.Op1(OP_NEG, static_cast<uint8_t>(50 + (i * 3) % 12));
    }
    a.Move(49, 37);
    a.Op2(OP_DIV_QD, 49, REG_ZERO);
    a.Ret();
  }, {{16, 0x123456789ABCDEF0ull}, {17, kInt64Min}, {18, 3}, {19, 3}, {30, nan}, {31, Bits(1.0)},
      {32, Bits(-0.0)}, {34, 0x500000000ull}, {35, 2}, {37, 10}, {38, 3}, {41, kMinusOne},
      {46, 65}});
  for (int i = 0; i < 12; ++i) {
    program.registers.push_back({static_cast<uint8_t>(50 + i), kEdgeValues[i * 2]});
  }
  for (int i = 0; i < 9; ++i) {
    program.registers.push_back({static_cast<uint8_t>(70 + i), kEdgeValues[14 + i]});
  }
  JitRunnerChecks::ExpectSame(program, "SSE2 edges");
  const JitOutcome sse2 = JitRunner::Run(program, JitWay::kSse2);
  EXPECT_EQ(sse2.regs[32], 0u);  // +0.0
  EXPECT_EQ(sse2.regs[27], kMinusOne);
  EXPECT_EQ(sse2.regs[28], 0u);
  EXPECT_EQ(sse2.regs[33], 0x280000000ull);
  EXPECT_EQ(sse2.flags & FLAG_ZERO_DIVISION, uint32_t{FLAG_ZERO_DIVISION});
}

// Multiplies by factors other than 0, 1 and -1 inside a loop, where the SSE2
// generator multiplies in a general register and keeps its cache: from a
// source written in the loop (cached dirty), one only read (its slot), a
// double, the destination itself, and into a register the loop caches, with
// factors at the edges of the sign-extended immediate.
TEST(JitDifferential, MultipliesByImmediatesInsideLoops) {
  for (int32_t factor : {2, 3, -2, 128, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)}) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      TwiceRound(a, 30, [&] {
        a.AddImmediate(20, 20, 7);
        a.MulImmediate(21, 20, factor);  // cached source
        a.MulImmediate(22, 16, factor);  // read from its slot
        a.Op2(OP_FADD, 17, 17);
        a.MulImmediate(23, 17, factor);  // a double's bits
        a.MulImmediate(24, 24, factor);  // in place
        a.Op2(OP_ADD, 25, 21);
        a.MulImmediate(25, 25, factor);  // a value the loop keeps
        a.Op2(OP_ADD, 26, 25);
      });
      a.Ret();
    }, {{16, 0x123456789ABCDEF0ull}, {17, Bits(-3.25)}, {20, kInt64Min - 1}, {24, 5},
        {25, 0xFFFFFFFF}});
    JitRunnerChecks::ExpectSame(program, "factor " + std::to_string(factor));
    const JitOutcome sse2 = JitRunner::Run(program, JitWay::kSse2);
    const uint64_t f = static_cast<uint64_t>(static_cast<int64_t>(factor));
    EXPECT_EQ(sse2.regs[22], 0x123456789ABCDEF0ull * f);
    EXPECT_EQ(sse2.regs[24], 5 * f * f);
  }
}

// d = s op t as compilers emit it, a move and the operation on the moved
// register, which the generators translate as one: outside loops and inside
// (where the SSE2 generator caches the operands), with t the same register
// as s, with s and t cached or only read, and with a jump landing between
// the two, where they stay two instructions.
TEST(JitDifferential, MovesFollowedByAnOperationOnTheMovedRegister) {
  const uint8_t kOperations[] = {OP_ADD,    OP_SUB,    OP_MUL,    OP_AND,    OP_OR,
                                 OP_XOR,    OP_CMP_NE, OP_CMP_EQ, OP_CMP_LT, OP_CMP_LE,
                                 OP_CMP_GT, OP_CMP_GE, OP_CMP_C,  OP_CMP_CZ};
  for (uint8_t op : kOperations) {
    JitProgram program = Program([op](ScriptAssembler& a) {
      const auto between = a.NewLabel();
      a.Move(20, 16);
      a.Op2(op, 20, 17);
      a.Move(21, 16);
      a.Op2(op, 21, 16);
      a.Move(27, 17);
      a.CJump(18, between);  // 3: taken
      a.Move(27, 16);
      a.Bind(between);
      a.Op2(op, 27, 16);
      TwiceRound(a, 30, [&] {
        a.AddImmediate(22, 22, 1);
        a.Move(23, 22);
        a.Op2(op, 23, 18);  // cached first, read second
        a.Move(24, 18);
        a.Op2(op, 24, 22);  // read first, cached second
        a.Move(25, 22);
        a.Op2(op, 25, 22);
        a.Move(26, 24);
        a.Op2(op, 26, 23);  // both written in the loop
      });
      a.Ret();
    }, {{16, kInt64Min}, {17, 0x7FFFFFFFFFFFFFFFull}, {18, 3}, {22, kMinusOne - 1}});
    JitRunnerChecks::ExpectSame(program, "operation " + std::to_string(op));
    const JitOutcome sse2 = JitRunner::Run(program, JitWay::kSse2);
    const bool compare = op >= OP_CMP_NE;
    if (op == OP_ADD) {
      EXPECT_EQ(sse2.regs[20], kMinusOne);
      EXPECT_EQ(sse2.regs[23], 3u);  // -1 + 1, then + 3
    } else if (op == OP_CMP_LT) {
      EXPECT_EQ(sse2.regs[20], kMinusOne);  // INT64_MIN < INT64_MAX
      EXPECT_EQ(sse2.regs[21], 0u);
      EXPECT_EQ(sse2.regs[27], 0u);  // INT64_MAX < INT64_MIN after the jump
    } else if (compare) {
      EXPECT_TRUE(sse2.regs[20] == 0 || sse2.regs[20] == kMinusOne);
    }
  }
}

// Values the SSE2 generator holds dirty in XMM registers while a load or a
// store misses its block caches (the typed routine reads the register
// block and may change the XMM registers) and while one faults (the exit
// must find them in the register block, a failed frame load's destination
// included).
TEST(JitDifferential, DirtyCachedValuesAroundMissesAndFaults) {
  for (int32_t offset : {8, 1000, -8}) {
    for (bool frame : {false, true}) {
      JitProgram program = Program([&](ScriptAssembler& a) {
        a.AddImmediate(20, 16, 5);
        a.Op2(OP_FADD, 21, 22);
        a.Op2(OP_MUL, 23, 16);
        a.AddImmediate(24, 16, 1);  // the destination dirty too
        if (frame) {
          a.LoadFrame(0, 24, offset);
          a.StoreFrame(0, offset + 8, 20);
        } else {
          a.Load(0, 24, At(11, offset));
          a.Store(2, At(10, offset), 23);
        }
        a.Op2(OP_ADD, 20, 24);
        a.Op2(OP_FMUL, 21, 21);
        a.Ret();
      }, {{16, 0x1234567}, {21, Bits(1.5)}, {22, Bits(-0.25)}, {23, 7},
          {REG_BP, kStackBase + 256}});
      JitRunnerChecks::ExpectSame(program, "offset " + std::to_string(offset) +
                                               (frame ? " in the frame" : ""));
    }
  }
}

// Lanes at their edges for the packed, float32 and vector sub-operations:
// saturating bytes and words, doubleword limits, NaN, infinite, -0.0 and
// denormal floats and doubles, and small counts (15, 16, 31, 32).
const uint64_t kEdgeLanes[] = {
    0x7F80FF00017F8081ull, 0x7FFF80000000FFFFull, 0x7FFFFFFF80000000ull, 0x7FC00000FF800001ull,
    0x8000000000000001ull, 0x00000001807FFFFFull, 0x3F8000004B000000ull, 0xBF80000000000000ull,
    0x000000000000000Full, 0x0000000000000010ull, 0x000000000000001Full, 0x0000000000000020ull,
    0x8000000080000000ull, 0x7F8000007FC00001ull, 0x4040000040A00000ull, 0xC0400000C0A00000ull,
};

// Every defined sub-operation of 0xE1-0xE5 on edge lanes, interpreter,
// generic and SSE2 alike; the packed shifts by immediates of 15, 16, 31, 32
// and more, the shuffles and vector forms with several third bytes.
TEST(JitDifferential, ExtendedSubOperationsOnEdgeLanes) {
  const uint8_t thirds[] = {0, 1, 15, 16, 31, 32, 0x1B, 0xE4, 60, 63};
  int tried = 0;
  for (uint8_t opcode : {OP_MATH, OP_PACKED, OP_PACKED_SHIFT, OP_FLOAT32, OP_VECTOR}) {
    for (int sub = 0; sub < 256; ++sub) {
      const bool defined =
          opcode == OP_MATH ? entryMath[sub] != nullptr
          : opcode == OP_PACKED ? entryPacked[sub] != nullptr
          : opcode == OP_PACKED_SHIFT ? entryPackedShift[sub] != nullptr
          : opcode == OP_FLOAT32 ? entryFloat32[sub] != nullptr
                                 : entryVector[sub] != nullptr;
      if (!defined) {
        continue;
      }
      ++tried;
      JitProgram program = Program([&](ScriptAssembler& a) {
        for (int i = 0; i < 10; ++i) {
          const uint8_t d = static_cast<uint8_t>(16 + 2 * (i % 8));
          const uint8_t s = static_cast<uint8_t>(40 + 2 * ((i * 3) % 8));
          switch (opcode) {
            case OP_MATH: a.Math(static_cast<uint8_t>(sub), d, s); break;
            case OP_PACKED: a.Packed(static_cast<uint8_t>(sub), d, s); break;
            case OP_PACKED_SHIFT:
              a.PackedShift(static_cast<uint8_t>(sub), d, s, thirds[i]);
              break;
            case OP_FLOAT32: a.Float32(static_cast<uint8_t>(sub), d, s); break;
            default: a.Vector(static_cast<uint8_t>(sub), d, s, thirds[i]); break;
          }
          a.Op2(OP_ADD, static_cast<uint8_t>(90 + i), d);  // read back through the cache
        }
        a.Ret();
      });
      for (int r = 0; r < 64; ++r) {
        program.registers.push_back(
            {static_cast<uint8_t>(16 + r), kEdgeLanes[(r * 5 + sub) % std::size(kEdgeLanes)]});
      }
      JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) + " sub " +
                                             std::to_string(sub));
      if (HasFailure()) {
        return;
      }
    }
  }
  EXPECT_GT(tried, 100);  // the tables are filled
}

// The packed templates on operands the SSE2 generator already holds, dirty
// or clean, with more registers than XMM registers (so values are evicted
// between operations), d equal to s, and shift counts by register and by
// immediate at and past the lane widths (15, 16, 31, 32, counts with high
// bits set).
TEST(JitDifferential, PackedSubOperationsOnCachedOperands) {
  const uint64_t counts[] = {15, 16, 31, 32, 0x10010, 65, 0x1F0000000Full, kMinusOne};
  const uint8_t immediates[] = {0, 1, 15, 16, 17, 31, 32, 33, 0x1B, 255};
  for (uint8_t opcode : {OP_PACKED, OP_PACKED_SHIFT}) {
    for (int sub = 0; sub < 256; ++sub) {
      const bool shift = opcode == OP_PACKED && sub >= PACKED_SRL_W && sub <= PACKED_SLL_D;
      const bool defined = opcode == OP_PACKED ? entryPacked[sub] != nullptr
                                               : entryPackedShift[sub] != nullptr;
      if (!defined) {
        continue;
      }
      JitProgram program = Program([&](ScriptAssembler& a) {
        TwiceRound(a, 80, [&] {
          for (int i = 0; i < 10; ++i) {
            const uint8_t d = static_cast<uint8_t>(16 + 2 * (i % 8));
            const uint8_t s = static_cast<uint8_t>(40 + 2 * ((i * 3) % 8));
            if (i % 2 == 0) {
              a.AddImmediate(d, d, 0);  // d cached and dirty
            }
            const uint8_t e = static_cast<uint8_t>(d + 1);  // d equal to s
            if (opcode == OP_PACKED) {
              a.Packed(static_cast<uint8_t>(sub), d, s);
              a.Packed(static_cast<uint8_t>(sub), e, e);
            } else {
              a.PackedShift(static_cast<uint8_t>(sub), d, s, immediates[i]);
              a.PackedShift(static_cast<uint8_t>(sub), e, e, immediates[9 - i]);
            }
            a.Op2(OP_ADD, static_cast<uint8_t>(90 + i), d);
          }
        });
        a.Ret();
      });
      for (int r = 0; r < 16; ++r) {
        program.registers.push_back(
            {static_cast<uint8_t>(16 + r), kEdgeLanes[(r * 7 + sub) % std::size(kEdgeLanes)]});
        const uint64_t source = shift ? counts[r % std::size(counts)]
                                      : kEdgeLanes[(r * 3 + sub + 5) % std::size(kEdgeLanes)];
        program.registers.push_back({static_cast<uint8_t>(40 + r), source});
      }
      JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) + " sub " +
                                             std::to_string(sub) + " on cached operands");
      if (HasFailure()) {
        return;
      }
    }
  }
}

// The second block moves (to base 16, 64 bytes, new memory) or is freed by
// a system call between two accesses through the same base register: the
// second access must see the new block map, fault where the interpreter
// faults and never touch the old memory.
TEST(JitDifferential, ABlockMovedOrFreedBetweenTwoAccesses) {
  struct Case {
    const char* name;
    int32_t before, after;  // offsets from r11
    int32_t native;         // 3 moves, 4 frees
    uint8_t type;
  };
  const Case cases[] = {
      {"moved, still inside", 24, 24, 3, 0},     {"moved, now below the base", 8, 8, 3, 0},
      {"moved, now past the end", 80, 80, 3, 0}, {"moved, last word", 40, 72, 3, 0},
      {"moved, a byte at the end", 0, 79, 3, 7}, {"freed", 16, 16, 4, 0},
      {"freed, a float", 16, 16, 4, 4},          {"moved twice", 24, 24, 33, 1},
  };
  for (const Case& c : cases) {
    for (bool store : {false, true}) {
      JitProgram program = Program([&](ScriptAssembler& a) {
        const auto loop = a.NewLabel();
        a.MoveImmediate(30, 3);
        a.Bind(loop);
        for (int32_t offset : {c.before, c.after}) {
          if (store) {
            a.Store(c.type, At(11, offset), 16);
          } else {
            a.Load(c.type, 20, At(11, offset));
          }
          a.Op2(0xA0, 21, 20);
          if (offset == c.before) {
            a.SystemCall(c.native % 10);
            if (c.native > 10) {
              a.SystemCall(c.native / 10);
            }
          }
        }
        a.AddImmediate(30, 30, -1);
        a.Move(31, 30);
        a.Op2(0xC0, 31, REG_ZERO);  // cmp.ne
        a.CJump(31, loop);
        a.Ret();
      }, {{16, 0x0123456789ABCDEFull}});
      JitRunnerChecks::ExpectSame(program, std::string(c.name) + (store ? ", store" : ", load"));
    }
  }
}

TEST(JitDifferential, StoresIntoTheCodeBlockFault) {
  JitProgram program = Program([](ScriptAssembler& a) {
    a.MoveImmediate(20, ScriptTestMachine::Address(ScriptTestMachine::kCodeId, 0));
    a.Store(0, At(4, 0), 16);
    a.Ret();
  });
  program.code = AssembleScript([](ScriptAssembler& a) {
    a.MoveImmediate(4, ScriptTestMachine::Address(ScriptTestMachine::kCodeId, 0));
    a.Store(0, At(4, 0), 16);
    a.Ret();
  });
  JitRunnerChecks::ExpectSame(program, "store into code");
}

TEST(JitDifferential, FrameAccessesBeforeAndAfterBpIsSet) {
  for (int32_t offset : {-8, 0, 8, 480, 504, 508, 512, -0x1000}) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      // bp still as the caller left it (0): outside the stack block.
      a.LoadFrame(0, 20, offset);
      a.MoveImmediate(9, kStackBase + 256);
      a.LoadFrame(1, 21, offset - 256);
      a.StoreFrame(0, offset - 256, 16);
      a.StoreFrameIndexed(3, 12, 2, offset - 256, 17);
      a.LoadFrameIndexed(0, 22, 12, 3, offset - 264);
      a.Ret();
    }, {{16, 0x1122334455667788ull}, {17, 0xAB}, {12, 2}});
    JitRunnerChecks::ExpectSame(program, "frame offset " + std::to_string(offset));
  }
}

// bp written just before a return, and sp and bp popped as a pair: the
// frame accesses after them see the new bp, checked at each access.
TEST(JitDifferential, BpBeforeAReturnAndAPairPopOfSpAndBp) {
  ScriptAssembler a;
  const auto leaf = a.NewLabel();
  a.Call(leaf);
  a.LoadFrame(0, 20, 0);
  a.MoveImmediate(21, kStackBase + 200);  // the new sp
  a.MoveImmediate(22, kStackBase + 64);   // the new bp
  a.Move(30, 8);
  a.PushMany(21, 2);
  a.PopMany(8, 2);
  a.StoreFrame(0, 8, 16);
  a.LoadFrame(0, 23, 8);
  a.LoadFrame(0, 24, 200);
  a.Move(8, 30);
  a.Ret();
  a.Bind(leaf);
  a.MoveImmediate(9, kStackBase + 96);
  a.Ret();
  JitProgram program;
  program.code = a.Finish();
  program.registers = {{16, 0x0BADC0DE}};
  JitRunnerChecks::ExpectSame(program, "pair pop");
  const JitOutcome translated = JitRunner::Run(program, true);
  EXPECT_EQ(translated.regs[9], kStackBase + 64);
  EXPECT_EQ(translated.regs[23], 0x0BADC0DEu);
}

TEST(JitDifferential, PushAndPopAtBothEndsOfTheStack) {
  for (uint64_t sp : {kStackBase + 512, kStackBase + 8, kStackBase, kStackBase + 520,
                      kStackBase + 4, kStackBase + uint64_t{0x80000000}}) {
    JitProgram program = Program([](ScriptAssembler& a) {
      a.Move(30, 8);
      a.Move(8, 31);
      a.Push(16);
      a.Push(8);
      a.Pop(17);
      a.Pop(8);
      a.Move(8, 30);
      a.Ret();
    }, {{31, sp}, {16, 0x55}});
    JitRunnerChecks::ExpectSame(program, "sp " + std::to_string(sp));
  }
}

// A compiled call's shape round a loop: values the loop keeps in XMM
// registers saved as a range, an argument pushed, a system call, the
// argument dropped by add.sp and the range popped into other registers. The
// instruction after the call is an entry, and there an add.sp the
// interpreter must flag (off a multiple of 8, out of the block) ends the
// run as it does there.
TEST(JitDifferential, RegisterRangesAndSpMovesAroundSystemCallsInLoops) {
  for (int32_t drop : {8, 4, -0x100000}) {
    JitProgram program = Program([drop](ScriptAssembler& a) {
      TwiceRound(a, 20, [&a, drop] {
        a.AddImmediate(16, 16, 3);
        a.AddImmediate(17, 17, 5);
        a.Op2(OP_ADD, 18, 16);
        a.PushMany(16, 3);
        a.Push(17);
        a.SystemCall(0);
        a.AddSP(drop);
        a.PopMany(40, 3);
        a.Op2(OP_ADD, 43, 40);
        a.Op2(OP_ADD, 43, 42);
      });
      a.Ret();
    }, {{16, 1}, {17, 2}, {18, 3}});
    JitRunnerChecks::ExpectSame(program, "drop " + std::to_string(drop));
  }
}

// Values kept in XMM registers across labels. A loop's label is reached
// by the code before it with dirty values cached, by its back edge, and by
// a call from another function, which enters through the label's entry and
// must find the label's values loaded. Forward branches skip code that
// caches other registers in other XMM registers (more than eight, so values
// are evicted), and the join is reached both ways; an interpreted system
// call inside the loop leaves and comes back through entries.
TEST(JitDifferential, ValuesKeptInXmmRegistersAcrossLabels) {
  JitProgram program;
  ScriptAssembler a;
  const auto top = a.NewLabel();
  const auto skip = a.NewLabel();
  const auto join = a.NewLabel();
  const auto other = a.NewLabel();
  a.Call(other);
  a.MoveImmediate(20, 9);
  a.MoveImmediate(21, 7);
  a.MoveImmediate(22, Bits(1.5));
  a.Op2(OP_ADD, 21, 20);
  a.Bind(top);
  a.Op2(OP_ADD, 23, 21);
  a.Op2(OP_FADD, 22, 22);
  a.Op2(OP_XOR, 24, 20);
  a.Move(25, 20);
  a.ShiftImmediate(OP_SRL_IMM, 25, 25, 1);
  a.CJump(25, skip);
  for (uint8_t r = 30; r < 42; ++r) {
    a.Op2(OP_ADD, r, 20);
  }
  a.Bind(skip);
  a.Op2(OP_SUB, 26, 21);
  a.Move(27, 20);
  a.Op2(OP_AND, 27, 28);
  a.CnJump(27, join);
  a.SystemCall(0);
  a.Op2(OP_FMUL, 22, 29);
  a.Bind(join);
  a.AddImmediate(20, 20, -1);
  a.Move(25, 20);
  a.Op2(OP_CMP_NE, 25, 240);
  a.CJump(25, top);
  a.Ret();
  a.Bind(other);
  a.MoveImmediate(22, Bits(2.5));  // in other XMM registers than at the label
  a.MoveImmediate(21, 1000);
  a.MoveImmediate(20, 5);
  a.Call(top);
  a.Op2(OP_ADD, 42, 23);
  a.Ret();
  program.code = a.Finish();
  program.functions = {0, a.OffsetOf(other)};
  program.registers = {{28, 1}, {29, Bits(0.75)}};
  JitRunnerChecks::ExpectSame(program, "labels");
  const JitOutcome translated = JitRunner::Run(program, true);
  EXPECT_GT(translated.entries, 3u);
  EXPECT_EQ(translated.regs[23], 5u * 1000 + 9u * 16);
}

// Loops whose written registers are loaded before their label, so the back
// edge and the label hold them alike: a sum over the data block that ends
// inside it or faults past its end (the dirty values go back on the way
// out), run twice; a loop on a double first written as an integer;
// a loop that writes more registers than are loaded, with compares of a
// register with itself and additions of 1 and -1.
TEST(JitDifferential, LoopsWithTheirWrittenRegistersLoadedBeforeTheLabel) {
  auto sum = [](uint64_t count) {
    JitProgram program;
    ScriptAssembler a;
    const auto start = a.NewLabel();
    a.Call(start);
    a.Move(40, REG_ACC);
    a.Call(start);
    a.Ret();
    a.Bind(start);
    WriteScriptArraySum(a);
    a.Ret();
    program.code = a.Finish();
    program.functions = {0, a.OffsetOf(start)};
    program.registers = {{3, count}, {1, kData}};
    return program;
  };
  JitRunnerChecks::ExpectSame(sum(12), "sum");
  JitRunnerChecks::ExpectSame(sum(14), "sum past the end");
  const JitOutcome summed = JitRunner::Run(sum(12), JitWay::kSse2);
  EXPECT_NE(summed.regs[40], 0u);
  EXPECT_EQ(summed.regs[40], summed.regs[REG_ACC]);
  if (HasFailure()) {
    return;  // the loops below might not end
  }

  JitProgram doubles = Program([](ScriptAssembler& a) {
    const auto loop = a.NewLabel();
    a.MoveImmediate(20, Bits(0.5));
    a.MoveImmediate(21, 5);
    a.Bind(loop);
    a.Op2(OP_FMUL, 20, 28);
    a.Op2(OP_FADD, 20, 20);
    a.AddImmediate(21, 21, -1);
    a.Move(22, 21);
    a.Op2(OP_CMP_NE, 22, REG_ZERO);
    a.CJump(22, loop);
    a.Ret();
  }, {{28, Bits(1.5)}});
  JitRunnerChecks::ExpectSame(doubles, "a double");
  EXPECT_EQ(JitRunner::Run(doubles, JitWay::kSse2).regs[20], Bits(0.5 * 243));

  JitProgram many = Program([](ScriptAssembler& a) {
    const auto loop = a.NewLabel();
    a.MoveImmediate(20, 9);
    a.Bind(loop);
    for (uint8_t r = 30; r < 37; ++r) {
      a.AddImmediate(r, r, r % 2 ? 1 : -1);
    }
    a.Move(23, 20);
    a.Op2(OP_CMP_LT, 23, 23);
    a.Op2(OP_ADD, 24, 23);
    a.Move(25, 20);
    a.Op2(OP_CMP_LE, 25, 25);
    a.Op2(OP_SUB, 26, 25);
    a.AddImmediate(20, 20, -1);
    a.Move(22, 20);
    a.Op2(OP_CMP_GT, 22, REG_ZERO);
    a.CJump(22, loop);
    a.Ret();
  }, {{30, kMinusOne}, {31, kInt64Min - 1}});
  JitRunnerChecks::ExpectSame(many, "more written than loaded");
  EXPECT_EQ(JitRunner::Run(many, JitWay::kSse2).regs[26], 9u);
}

// Entries into translated code that the interpreter's loop makes: a
// handler that counts the entry marks it dispatches.
int g_nativeEntries = 0;
void CountNativeEntries(Context* c) {
  const uint8_t opcode = c->ptrCode[c->IpLow()];
  g_nativeEntries += opcode == OP_NATIVE_ENTRY;
  initialOpcodeTable[opcode](c);
}

// A system call of translated code is served where it stands while the
// shell's loop runs: a loop of 40 calls enters translated code once
// instead of once more after every call, and answers as interpreted.
TEST(JitDifferential, SystemCallsInATranslatedLoopStayInIt) {
  JitProgram program = Program([](ScriptAssembler& a) {
    const auto loop = a.NewLabel();
    a.MoveImmediate(20, 40);
    a.Bind(loop);
    a.Push(20);
    a.SystemCall(0);
    a.AddSP(8);
    a.AddImmediate(20, 20, -1);
    a.Move(22, 20);
    a.Op2(OP_CMP_GT, 22, REG_ZERO);
    a.CJump(22, loop);
    a.Ret();
  });
  JitRunnerChecks::ExpectSame(program, "system calls in a loop");
  for (JitWay way : {JitWay::kGeneric, JitWay::kSse2}) {
    g_nativeEntries = 0;
    const JitOutcome outcome = JitRunner::Run(program, way, CountNativeEntries);
    EXPECT_EQ(outcome.regs[0], JitRunner::Run(program, JitWay::kInterpreter).regs[0]);
    EXPECT_EQ(g_nativeEntries, 1);
  }
}

TEST(JitDifferential, LoopsCallsSystemCallsAndExceptions) {
  JitProgram program;
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  const auto done = a.NewLabel();
  const auto leaf = a.NewLabel();
  a.MoveImmediate(20, 100000);
  a.MoveImmediate(21, 0);
  a.Bind(loop);
  a.Op2(0xA0, 21, 20);
  a.AddImmediate(20, 20, -1);
  a.Op2(0xC1, 22, 20);
  a.Move(22, 20);
  a.Op2(0xC1, 22, 240);
  a.CJump(22, done);
  a.Call(leaf);
  a.Jump(loop);
  a.Bind(done);
  a.Push(21);
  a.SystemCall(0);
  a.Pop(23);
  a.SystemCall(1);
  a.Ret();
  a.Bind(leaf);
  a.AddImmediate(24, 24, 3);
  a.Ret();
  program.code = a.Finish();
  program.functions = {0, a.OffsetOf(leaf)};
  JitRunnerChecks::ExpectSame(program, "loop");
  const JitOutcome translated = JitRunner::Run(program, true);
  EXPECT_GT(translated.entries, 3u);
  EXPECT_EQ(translated.errorText, u"jit test failure");
  EXPECT_EQ(translated.regs[24], 3u * 99999);
}

}  // namespace

namespace {

TEST(JitDifferential, GeneratedProgramsRunAlikeBothWays) {
  std::mt19937_64 random(20261216);
  auto choose = [&random](uint32_t bound) {
    return bound == 0 ? 0u : static_cast<uint32_t>(random() % bound);
  };
  uint32_t entries = 0;
  int completed = 0;
  for (int i = 0; i < 3000; ++i) {
    const GeneratedProgram generated =
        GenerateJitProgram(choose, kData, kSecond, kStackBase, JitRunner::kStackSize);
    JitProgram program{generated.code, generated.functions, generated.registers};
    JitRunnerChecks::ExpectSame(program, "program " + std::to_string(i));
    if (HasFailure()) {
      return;
    }
    const JitOutcome translated = JitRunner::Run(program, true);
    entries += translated.entries;
    completed += translated.error == nullptr;
  }
  // Most programs run to their end; the others stop at a fault, an illegal
  // sub-operation or the failing native.
  EXPECT_GT(entries, 3000u);
  EXPECT_GT(completed, 600) << completed;
}

}  // namespace

namespace {

// Recursion through translated calls and returns, the caller's return in a
// function of its own.
// Loops that keep more values live than the XMM cache could hold for a
// loop before it grew: the eight running sums of powers (ten doubles live)
// over the data block's twelve doubles, and the naive product of 2 x 2
// matrices of doubles (a loop inside loops) in it.
TEST(JitDifferential, KernelsWithManyValuesLiveThroughTheirLoops) {
  JitProgram powers = Program([](ScriptAssembler& a) {
    WriteScriptPowerSums(a);
    a.Ret();
  }, {{1, kData}, {3, JitRunner::kDataSize / 8}});
  JitRunnerChecks::ExpectSame(powers, "sums of powers");
  JitProgram product = Program([](ScriptAssembler& a) {
    WriteScriptMatrixProduct(a, 2);
    a.Ret();
  }, {{1, kData}, {2, kData + 32}, {3, kData + 64}});
  JitRunnerChecks::ExpectSame(product, "2 x 2 product");
}

TEST(JitDifferential, RecursiveFib) {
  for (int32_t n : {0, 1, 2, 3, 12}) {
    JitProgram program;
    program.code = ScriptFibProgram(n);
    ASSERT_EQ(program.code[25], OP_BREAK);
    program.code[25] = OP_RET;
    program.functions = {0, 25, 26};
    JitRunnerChecks::ExpectSame(program, "fib " + std::to_string(n));
  }
  JitProgram program;
  program.code = ScriptFibProgram(12);
  program.code[25] = OP_RET;
  program.functions = {0, 25, 26};
  const JitOutcome translated = JitRunner::Run(program, true);
  EXPECT_EQ(translated.regs[REG_ACC], 144u);
}

// A function whose last instruction is no transfer goes on in the next
// function, which the interpreter runs (an object-mode byte after its return
// keeps the translator off it).
TEST(JitDifferential, AFunctionThatRunsIntoTheNext) {
  ScriptAssembler a;
  const auto second = a.NewLabel();
  a.MoveImmediate(20, 7);
  a.AddImmediate(20, 20, 5);
  a.Move(21, 20);
  a.Bind(second);
  a.AddImmediate(21, 21, 1);
  a.Ret();
  JitProgram program;
  program.code = a.Finish();
  program.code.push_back(0x01);
  program.functions = {0, a.OffsetOf(second)};
  JitRunnerChecks::ExpectSame(program, "into the next");
  EXPECT_EQ(JitRunner::Run(program, true).regs[21], 13u);
}

// Calls, returns and indirect jumps go on natively only into an entry of the
// same code block; every other target, and a stack slot outside the block,
// ends as the interpreter ends it.
TEST(JitDifferential, TransfersAtTheirEdges) {
  const uint64_t code = ScriptTestMachine::Address(ScriptTestMachine::kCodeId, 0);
  struct Case {
    const char* name;
    std::function<void(ScriptAssembler&)> body;
  };
  const Case cases[] = {
      {"call beyond the code", [](ScriptAssembler& a) { a.Bytes({OP_CALL, 0, 0, 1, 0}); }},
      {"call into an instruction's middle", [](ScriptAssembler& a) { a.Bytes({OP_CALL, 1, 0, 0, 0}); }},
      {"jump to another block", [](ScriptAssembler& a) { a.JumpRegister(10); }},
      {"jump into this block", [&](ScriptAssembler& a) {
         a.MoveImmediate(20, code + 12);  // the return below
         a.JumpRegister(20);
         a.Ret();
       }},
      {"call through a register with sp", [](ScriptAssembler& a) { a.CallRegister(8); }},
      {"call with a full stack", [](ScriptAssembler& a) {
         a.Move(30, 8);
         a.MoveImmediate(8, kStackBase + 4);
         a.Bytes({OP_CALL, 0, 0, 0, 0});
       }},
      {"return past the stack's end", [](ScriptAssembler& a) {
         a.MoveImmediate(8, kStackBase + 508);
         a.Ret();
       }},
      {"return below the stack", [](ScriptAssembler& a) {
         a.MoveImmediate(8, kStackBase - 8);
         a.Ret();
       }},
      {"return to another block", [](ScriptAssembler& a) {
         a.Push(11);
         a.Ret();
       }},
      {"return into an untranslated function", [&](ScriptAssembler& a) {
         a.MoveImmediate(20, code + 40);
         a.Push(20);
         a.Ret();
       }},
  };
  for (const Case& c : cases) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      c.body(a);
      a.Ret();
    });
    // An untranslated function at 40: add, return.
    program.code.resize(40, OP_NOP);
    const std::vector<uint8_t> tail = AssembleScript([](ScriptAssembler& a) {
      a.AddImmediate(24, 24, 9);
      a.Ret();
    });
    program.code.insert(program.code.end(), tail.begin(), tail.end());
    program.code.push_back(0x01);
    program.functions = {0, 40};
    JitRunnerChecks::ExpectSame(program, c.name);
  }
}

// A return whose function has return sites, to a target the callee wrote
// over its return address: both sites in this block (the first calls at
// once and takes no poll, the second is reached after the poll), offsets
// that are no site, and addresses in other blocks whose low half is a
// site's offset, among them blocks next to the code block's and one whose
// high half has its top bit set, which must not pass for the site.
TEST(JitDifferential, ReturnsFromAFunctionWithSitesToEveryKindOfTarget) {
  constexpr uint32_t kCode = ScriptTestMachine::kCodeId;
  constexpr uint32_t kOther = ScriptTestMachine::kSecondDataId;
  const auto at = [](uint32_t id, uint32_t offset) { return ScriptTestMachine::Address(id, offset); };
  struct Offsets {
    uint32_t unpolled, polled, last;  // the two sites and the caller's return, no site
  };
  const struct {
    const char* name;
    std::function<uint64_t(const Offsets&)> target;
  } cases[] = {
      {"the unpolled site", [&](const Offsets& o) { return at(kCode, o.unpolled); }},
      {"the polled site", [&](const Offsets& o) { return at(kCode, o.polled); }},
      {"no site in this block", [&](const Offsets& o) { return at(kCode, o.last); }},
      {"past the code", [&](const Offsets&) { return at(kCode, 0x7FFFFFF0); }},
      {"past 31 bits of offset", [&](const Offsets& o) { return at(kCode, 0x80000000u | o.unpolled); }},
      {"another block at the unpolled site", [&](const Offsets& o) { return at(kOther, o.unpolled); }},
      {"another block at the polled site", [&](const Offsets& o) { return at(kOther, o.polled); }},
      {"the block after the code's", [&](const Offsets& o) { return at(kCode + 1, o.unpolled); }},
      {"the block before the code's", [&](const Offsets& o) { return at(kCode - 1, o.polled); }},
      {"a high half with its top bit",
       [&](const Offsets& o) { return at(kCode | 0x80000000u, o.unpolled); }},
  };
  for (const auto& c : cases) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      const auto f = a.NewLabel();
      const auto replace = a.NewLabel();
      const auto unpolled = a.NewLabel();
      const auto polled = a.NewLabel();
      const auto last = a.NewLabel();
      a.MoveImmediate(21, 1);
      a.Call(f);
      a.Bind(unpolled);  // calls at once
      a.Call(f);
      a.Bind(polled);
      a.AddImmediate(24, 24, 3);
      a.Bind(last);
      a.Ret();
      a.Bind(f);  // the first call returns to the case's target, the other back
      a.AddImmediate(25, 25, 1);
      a.CJump(21, replace);
      a.Ret();
      a.Bind(replace);
      a.MoveImmediate(21, 0);
      a.Pop(20);
      a.MoveImmediate(20, c.target({a.OffsetOf(unpolled), a.OffsetOf(polled), a.OffsetOf(last)}));
      a.Push(20);
      a.Ret();
    });
    JitRunnerChecks::ExpectSame(program, c.name);
  }
}

}  // namespace

namespace {

// sp written by each kind of operation (inline, in memory, through a helper,
// loaded, popped), then pushed and popped at its new value and through a
// call and return within the function.
TEST(JitDifferential, StackOperationsAfterEveryKindOfWriteOfSp) {
  const std::vector<std::pair<const char*, std::function<void(ScriptAssembler&)>>> writes = {
      {"move", [](ScriptAssembler& a) { a.Move(REG_SP, 21); }},
      {"add immediate", [](ScriptAssembler& a) { a.AddImmediate(REG_SP, REG_SP, -16); }},
      {"add", [](ScriptAssembler& a) { a.Op2(OP_ADD, REG_SP, 22); }},
      {"negate twice", [](ScriptAssembler& a) {
         a.Op1(OP_NEG, REG_SP);
         a.Op1(OP_NEG, REG_SP);
       }},
      {"divide", [](ScriptAssembler& a) { a.Op2(OP_DIV, REG_SP, 23); }},
      {"load", [](ScriptAssembler& a) {
         a.Store(TYPE_64, At(10, 0), 21);
         a.Load(TYPE_64, REG_SP, At(10, 0));
       }},
      {"pop", [](ScriptAssembler& a) {
         a.Push(21);
         a.Pop(REG_SP);
       }},
  };
  for (const auto& [name, write] : writes) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      const auto leaf = a.NewLabel();
      a.Move(30, REG_SP);
      write(a);
      a.Push(16);
      a.Call(leaf);
      a.Pop(17);
      a.Move(18, REG_SP);
      a.Move(REG_SP, 30);
      a.Ret();
      a.Bind(leaf);
      a.Push(16);
      a.Pop(19);
      a.Ret();
    }, {{16, 0x55}, {21, kStackBase + 256}, {22, uint64_t{0} - 24}, {23, 1}});
    JitRunnerChecks::ExpectSame(program, name);
    const JitOutcome translated = JitRunner::Run(program, true);
    EXPECT_EQ(translated.regs[17], 0x55u) << name;
    EXPECT_EQ(translated.regs[19], 0x55u) << name;
  }
}

// sp read by each kind of instruction while its slot lags behind the host
// register (after pushes, and in a callee after the call): accesses based
// on sp (a callee's argument, as compiled calls read theirs), sp added to,
// moved, shifted, sign-extended, compared and pushed, and shifts,
// extensions, negations and products of other registers between the pushes
// and the read, which run with the slot behind. sp's high half may name
// another block than the stack: pushes go by its low half, an access based
// on it to that block; near the stack's bottom the second push or the call
// fails as the interpreter's does.
TEST(JitDifferential, ReadsOfSpWhileItsSlotLagsBehind) {
  const std::vector<std::pair<const char*, std::function<void(ScriptAssembler&)>>> readers = {
      {"load at sp", [](ScriptAssembler& a) { a.Load(TYPE_64, 20, At(REG_SP, 8)); }},
      {"load at sp with an index", [](ScriptAssembler& a) {
         a.MoveImmediate(21, 1);
         a.Load(TYPE_INT32, 20, AtIndex(REG_SP, 21, 2, 4));
       }},
      {"store at sp", [](ScriptAssembler& a) { a.Store(TYPE_64, At(REG_SP, 8), 16); }},
      {"add immediate to sp", [](ScriptAssembler& a) {
         a.AddImmediate(REG_SP, REG_SP, 8);
         a.Pop(20);
       }},
      {"add immediate from sp", [](ScriptAssembler& a) { a.AddImmediate(20, REG_SP, -8); }},
      {"move", [](ScriptAssembler& a) { a.Move(20, REG_SP); }},
      {"shift", [](ScriptAssembler& a) { a.ShiftImmediate(OP_SRL_IMM, 20, REG_SP, 3); }},
      {"sign extension", [](ScriptAssembler& a) { a.Op2(OP_SX_DQ, 20, REG_SP); }},
      {"compare", [](ScriptAssembler& a) {
         a.Move(20, 31);
         a.AddImmediate(20, 20, -16);
         a.Op2(OP_CMP_EQ, 20, REG_SP);
       }},
      {"push", [](ScriptAssembler& a) {
         a.Push(REG_SP);
         a.Pop(20);
       }},
      {"other registers, then a load at sp", [](ScriptAssembler& a) {
         a.ShiftImmediate(OP_SLL_IMM, 21, 16, 2);
         a.ShiftImmediate(OP_SRA_IMM, 22, 16, 1);
         a.Op2(OP_SX_WQ, 23, 16);
         a.Op2(OP_SRL, 22, 23);
         a.Op1(OP_NEG, 21);
         a.Op1(OP_NOT, 22);
         a.MulImmediate(23, 23, 3);
         a.Load(TYPE_64, 20, At(REG_SP, 0));
       }},
      {"a callee's argument", [](ScriptAssembler& a) {
         const auto callee = a.NewLabel();
         const auto after = a.NewLabel();
         a.Call(callee);
         a.AddImmediate(REG_SP, REG_SP, 8);  // the argument dropped
         a.Pop(21);
         a.Jump(after);
         a.Bind(callee);
         a.ShiftImmediate(OP_SRL_IMM, 22, 16, 1);
         a.Load(TYPE_64, 20, At(REG_SP, 8));
         a.Op2(OP_SX_DQ, 20, 20);
         a.Move(23, REG_SP);
         a.Ret();
         a.Bind(after);
       }},
  };
  const uint64_t highElsewhere = ScriptTestMachine::Address(ScriptTestMachine::kSecondDataId, 64);
  for (uint64_t sp : {kStackBase + 256, highElsewhere, kStackBase + 24, kStackBase + 8}) {
    for (const auto& [name, read] : readers) {
      JitProgram program = Program([&, read = read](ScriptAssembler& a) {
        a.Move(30, REG_SP);
        a.Move(REG_SP, 31);
        a.Push(16);
        a.Push(17);
        read(a);
        a.Move(REG_SP, 30);
        a.Ret();
      }, {{31, sp}, {16, 0x8000000055ull}, {17, 0xFFFFFFFF80000066ull}});
      JitRunnerChecks::ExpectSame(program, std::string(name) + ", sp " + std::to_string(sp));
    }
  }
  // The values themselves, translated.
  JitProgram program = Program([&](ScriptAssembler& a) {
    a.Move(30, REG_SP);
    a.Move(REG_SP, 31);
    a.Push(16);
    a.Push(17);
    a.ShiftImmediate(OP_SLL_IMM, 21, 16, 2);
    a.Load(TYPE_64, 20, At(REG_SP, 8));
    a.Move(22, REG_SP);
    a.Move(REG_SP, 30);
    a.Ret();
  }, {{31, highElsewhere}, {16, 0x55}, {17, 0x66}});
  const JitOutcome translated = JitRunner::Run(program, true);
  EXPECT_EQ(translated.regs[22], highElsewhere - 16);
  uint64_t word;  // the second block's bytes at 56, not the pushed 0x55
  std::memcpy(&word, translated.secondData.data() + 56, 8);
  EXPECT_EQ(translated.regs[20], word);
  EXPECT_NE(translated.regs[20], 0x55u);
}

// A recursion shaped as compiled calls are (WriteFibReadingItsArgumentAtSp).
// It runs to its end on a large stack and into the stack's end on small
// ones, where the push that finds no room fails as the interpreter's does.
TEST(JitDifferential, RecursionReadingItsArgumentsAtSp) {
  ScriptAssembler a;
  WriteFibReadingItsArgumentAtSp(a, 5);
  const std::vector<uint8_t> code = a.Finish();
  const uint64_t kFib[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610};
  for (uint32_t stack : {4096u, 256u, 128u}) {
    for (uint64_t n : {0, 1, 2, 5, 10, 15}) {
      JitProgram program;
      program.code = code;
      program.stackSize = stack;
      program.registers = {{1, n}, {3, 2}};
      const std::string name = "fib " + std::to_string(n) + ", stack " + std::to_string(stack);
      JitRunnerChecks::ExpectSame(program, name);
      const JitOutcome interpreted = JitRunner::Run(program, false);
      if (stack == 4096) {
        EXPECT_EQ(interpreted.regs[REG_ACC], kFib[n]) << name;
        EXPECT_TRUE(interpreted.errorText.empty()) << name;
      }
    }
  }
}

// Pushes, pops, calls and returns on small stacks with sp at and around
// both ends: each slot passes or fails as the interpreter's check has it
// (its offset from the block's base non-negative as a signed 32-bit number,
// its 8 bytes inside the block).
TEST(JitDifferential, StackSlotsAroundBothEndsOfSmallStacks) {
  const std::pair<const char*, std::function<void(ScriptAssembler&)>> forms[] = {
      {"push, pop", [](ScriptAssembler& a) {
         a.Push(16);
         a.Pop(17);
       }},
      {"pop", [](ScriptAssembler& a) { a.Pop(17); }},
      // A pop then a push puts the pushed value into the slot the pop read.
      {"pop, push of another register", [](ScriptAssembler& a) {
         a.Pop(17);
         a.Push(16);
         a.Pop(18);
       }},
      {"pop, push of sp", [](ScriptAssembler& a) {
         a.Pop(17);
         a.Push(REG_SP);
         a.Pop(18);
       }},
      {"pop of sp, push", [](ScriptAssembler& a) {
         a.Push(31);
         a.Pop(REG_SP);
         a.Push(16);
         a.Pop(18);
       }},
      // Ranges: each checks all its slots at once, a pushed sp is the new
      // one, and a pop of sp runs on the interpreter.
      {"push and pop of three", [](ScriptAssembler& a) {
         a.PushMany(16, 3);
         a.PopMany(40, 3);
       }},
      {"pop of two", [](ScriptAssembler& a) { a.PopMany(17, 2); }},
      {"push of sp in a range, pop", [](ScriptAssembler& a) {
         a.PushMany(7, 3);
         a.PopMany(40, 3);
       }},
      {"pop of a range over sp", [](ScriptAssembler& a) {
         a.PushMany(16, 2);
         a.PopMany(REG_SP - 1, 2);
       }},
      // sp moved down and up again; an odd move leaves it off a multiple
      // of 8, a large one out of the block, and the interpreter flags both.
      {"add.sp down, up", [](ScriptAssembler& a) {
         a.AddSP(-16);
         a.Push(16);
         a.AddSP(24);
       }},
      {"add.sp up", [](ScriptAssembler& a) { a.AddSP(8); }},
      {"add.sp off a multiple of 8", [](ScriptAssembler& a) { a.AddSP(-4); }},
      {"add.sp past the block", [](ScriptAssembler& a) { a.AddSP(-0x100000); }},
      {"call, return", [](ScriptAssembler& a) {
         const auto leaf = a.NewLabel();
         const auto after = a.NewLabel();
         a.Call(leaf);
         a.Jump(after);
         a.Bind(leaf);
         a.Pop(18);  // the return address, put back
         a.Push(18);
         a.Ret();
         a.Bind(after);
       }},
  };
  for (uint32_t size : {8u, 16u, 24u}) {
    for (int32_t offset : {-9, -8, -7, -1, 0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32}) {
      for (const auto& [name, body] : forms) {
        // The slot at the top holds the return to the host: kept aside.
        JitProgram program = Program([&, body = body](ScriptAssembler& a) {
          a.Load(TYPE_64, 29, At(12, 0));
          a.Move(30, REG_SP);
          a.Move(REG_SP, 31);
          body(a);
          a.Move(REG_SP, 30);
          a.Store(TYPE_64, At(12, 0), 29);
          a.Ret();
        }, {{31, kStackBase | static_cast<uint32_t>(offset)}, {16, 0x55}, {17, 0x66}, {18, 0x77},
            {7, 0x1234}, {12, kStackBase + size - 8}});
        program.stackSize = size;
        JitRunnerChecks::ExpectSame(program, std::string(name) + ", stack " +
                                                 std::to_string(size) + ", sp at " +
                                                 std::to_string(offset));
      }
    }
  }
}

// A compare followed by a branch on its result tests the compare's flags
// (or, in a loop under the SSE2 generator, the general register that still
// holds the result); a label between them is reached by a jump with other
// flags and that register holding the opposite result (a compare of
// another register), so the branch there must test its register. Outside a
// loop, then inside one.
TEST(JitDifferential, BranchesOnACompareResultReachedByAJump) {
  for (bool looped : {false, true}) {
    for (uint8_t opcode : {OP_CMP_LT, OP_CMP_NE, OP_CMP_EQ}) {
      JitProgram program = Program([opcode, looped](ScriptAssembler& a) {
        const auto top = a.NewLabel();
        const auto compare = a.NewLabel();
        const auto branch = a.NewLabel();
        const auto taken = a.NewLabel();
        a.MoveImmediate(29, looped ? 2 : 1);
        a.Bind(top);
        a.MoveImmediate(22, kMinusOne);
        a.Move(25, 20);
        a.Op2(opcode, 25, 21);  // 0: the zero flag set
        a.Jump(branch);
        a.Bind(compare);
        a.Move(22, 20);
        a.Op2(opcode, 22, 21);  // 0, falling into the branch
        a.Bind(branch);
        a.CJump(22, taken);
        a.AddImmediate(26, 26, 1);
        if (looped) {
          a.AddImmediate(29, 29, -1);
          a.CJump(29, top);
        }
        a.Ret();
        a.Bind(taken);
        a.AddImmediate(27, 27, 1);
        a.Jump(compare);
      }, {{20, opcode == OP_CMP_EQ ? 5u : 3u}, {21, 3}});
      const std::string name = std::string(nameMnemonic[opcode]) + (looped ? " in a loop" : "");
      JitRunnerChecks::ExpectSame(program, name);
      for (JitWay way : {JitWay::kGeneric, JitWay::kSse2}) {
        const JitOutcome translated = JitRunner::Run(program, way);
        EXPECT_EQ(translated.regs[27], looped ? 2u : 1u) << name;
        EXPECT_EQ(translated.regs[26], looped ? 2u : 1u) << name;
      }
    }
  }
}

// Recursion that runs out of stack in the middle: the fault of the push of
// the return address of a call within the function.
TEST(JitDifferential, RecursionThatRunsOutOfStack) {
  for (uint64_t sp : {kStackBase + 40, kStackBase + 64, kStackBase + 96}) {
    JitProgram program;
    program.code = ScriptFibProgram(12);
    program.code[25] = OP_RET;
    program.functions = {0, 25, 26};
    program.registers = {{REG_SP, sp}};
    JitRunnerChecks::ExpectSame(program, "sp " + std::to_string(sp));
    const JitOutcome translated = JitRunner::Run(program, true);
    EXPECT_NE(translated.flags & FLAG_STACK_EXTEND, 0u) << sp;
  }
}

// A recursion far deeper than its 4 KiB stack, with a frame of two slots,
// runs out in translated code at the same call or push as in the
// interpreter, with the same registers, stack and error.
TEST(JitDifferential, DeepRecursionRunsOutOfStackAtTheSameInstruction) {
  for (uint32_t stack : {4096u, 4104u, 4112u}) {
    JitProgram program = Program([](ScriptAssembler& a) {
      const auto down = a.NewLabel();
      const auto bottom = a.NewLabel();
      a.MoveImmediate(1, 100000);
      a.Call(down);
      a.Ret();
      a.Bind(down);
      a.Push(1);
      a.AddImmediate(1, 1, -1);
      a.Move(2, 1);
      a.Op2(OP_CMP_EQ, 2, REG_ZERO);
      a.CJump(2, bottom);
      a.Call(down);
      a.Pop(1);
      a.Op2(OP_ADD, REG_ACC, 1);
      a.Bind(bottom);
      a.Ret();
    });
    program.stackSize = stack;
    JitRunnerChecks::ExpectSame(program, "stack " + std::to_string(stack));
    for (JitWay way : {JitWay::kGeneric, JitWay::kSse2}) {
      const JitOutcome translated = JitRunner::Run(program, way);
      EXPECT_NE(translated.flags & FLAG_STACK_EXTEND, 0u) << stack;
    }
  }
}

// Translation marks each instruction start in the code block, and scripts
// must never see the marks: loads of every type from the code read the code
// as it was, and so do the interpreted instructions of a translated block.
TEST(JitDifferential, LoadsFromTheCodeBlockReadTheCodeAsItWas) {
  const uint64_t code = ScriptTestMachine::Address(ScriptTestMachine::kCodeId, 0);
  for (uint8_t type = 0; type < 8; ++type) {
    JitProgram program = Program([&](ScriptAssembler& a) {
      a.MoveImmediate(4, code);
      for (uint8_t r = 0; r < 10; ++r) {
        a.Load(type, 20 + r, At(4, 7 * r));
      }
      a.Ret();
    });
    const std::string name = "type " + std::to_string(type);
    JitRunnerChecks::ExpectSame(program, name);
    const JitOutcome translated = JitRunner::Run(program, JitWay::kGeneric);
    EXPECT_GT(translated.entries, 0u) << name;
    if (type == 0) {  // 8 bytes from the first instruction: its opcode, not a mark
      uint64_t first;
      std::memcpy(&first, program.code.data(), 8);
      EXPECT_EQ(translated.regs[20], first);
    }
  }
}

// A jump into the middle of an instruction: the bytes from there decode as a
// second instruction whose operand bytes reach into the next instruction
// start, where the translator left its mark. Its head lies in the end of a
// move's immediate; where it ends, the next move's immediate holds a return.
TEST(JitDifferential, ExecutionFromInsideAnInstructionDecodesTheCodeAsItWas) {
  constexpr uint64_t kProbe = 0x8877665544332211ull;
  const std::vector<uint8_t> move = AssembleScript([](ScriptAssembler& a) {
    a.MoveImmediate(7, kProbe);
  });
  ASSERT_GE(move.size(), 8u);
  const size_t immediateAt = move.size() - 8;
  ASSERT_EQ(std::memcmp(move.data() + immediateAt, &kProbe, 8), 0);
  const std::vector<uint8_t> inner = AssembleScript([](ScriptAssembler& a) {
    a.AddImmediate(20, 20, 0x01020304);
  });
  for (size_t head = 1; head < inner.size() && head <= 8; ++head) {
    uint64_t first = 0x4444444444444444ull;
    std::memcpy(reinterpret_cast<uint8_t*>(&first) + 8 - head, inner.data(), head);
    const size_t tail = inner.size() - head;  // bytes of the next move it reads
    uint64_t second = 0;
    if (tail >= immediateAt && tail < move.size()) {
      reinterpret_cast<uint8_t*>(&second)[tail - immediateAt] = OP_RET;
    }
    uint32_t payloadAt = 0;
    JitProgram program = Program([&](ScriptAssembler& a) {
      a.MoveImmediate(6, kProbe);  // becomes the address of the inner head
      a.JumpRegister(6);
      payloadAt = a.Here();
      a.MoveImmediate(5, first);
      a.MoveImmediate(7, second);
      a.Ret();
    });
    const uint64_t target = ScriptTestMachine::Address(
        ScriptTestMachine::kCodeId, static_cast<uint32_t>(payloadAt + move.size() - head));
    std::memcpy(program.code.data() + immediateAt, &target, 8);
    JitRunnerChecks::ExpectSame(program, "head " + std::to_string(head));
    if (head == inner.size() - 1) {  // only the immediate's top byte is the next opcode
      EXPECT_NE(JitRunner::Run(program, JitWay::kInterpreter).regs[20], 0u);
    }
  }
}

}  // namespace
