// The 32-bit float and vector operations, the conversions between doubles
// and integers and the moves into halves of cached pairs: the SSE2
// generator's code against the interpreter (and the generic generator) on
// the values where instructions and the interpreter's routines could part:
// NaNs of either sign and payload in either operand, zeros of both signs,
// denormals, values beyond every integer range, ties of rounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"
#include "support/qys_benchmark_programs.h"
#include "support/qys_script_assembler.h"
#include "qys_jit_fixture.h"

namespace {

using namespace ZorvikTest;
using namespace QYSZorvik2Processor;


// Float lanes: zeros, ones, denormals, the extremes, infinities, quiet and
// signalling NaNs of both signs with payloads, rounding ties, values just
// inside and beyond the word and doubleword ranges.
const uint32_t kFloatLanes[] = {
    0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x00000001, 0x807FFFFF, 0x00800000,
    0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7FC12345,
    0x7F800001, 0xFFA00005, 0x40200000, 0x40600000, 0xC0200000, 0x46FFFF00, 0x47000000,
    0xC7000080, 0xC7000100, 0x477FFF80, 0x4EFFFFFF, 0x4F000000, 0xCF000000, 0xCF000001,
    0x4F32D05E, 0x3EAAAAAB, 0x40800000, 0x3F000000,
};
constexpr size_t kLaneCount = std::size(kFloatLanes);

uint64_t LanePair(size_t low, size_t high) {
  return uint64_t{kFloatLanes[high % kLaneCount]} << 32 | kFloatLanes[low % kLaneCount];
}

JitProgram FloatProgram(const std::function<void(ScriptAssembler&)>& write, int variant) {
  JitProgram program;
  program.code = AssembleScript(write);
  for (int r = 0; r < 96; ++r) {
    program.registers.push_back(
        {static_cast<uint8_t>(16 + r), LanePair(r + variant, r * 7 + 3 * variant + 1)});
  }
  return program;
}

// Operand pairs: apart, the same register, odd registers (the routine's
// path), and single operands that overlap a destination pair.
struct Operands {
  uint8_t d, s;
};
const Operands kOperands[] = {
    {16, 40}, {18, 18}, {20, 42}, {22, 23}, {25, 44}, {26, 27}, {28, 29}, {31, 30},
    {32, 50}, {34, 16}, {36, 37}, {38, 60}, {40, 41}, {42, 38}, {44, 45}, {46, 76},
};

// Every defined sub-operation of 0xE4 and 0xE5 over the operand table, each
// result read back through the cache (as a single register and, for pairs,
// its high half), on four arrangements of the float lanes.
TEST(JitSse2Float32, EverySubOperationOnFloatEdgeLanes) {
  int tried = 0;
  for (uint8_t opcode : {OP_FLOAT32, OP_VECTOR}) {
    for (int sub = 0; sub < 256; ++sub) {
      const bool defined = opcode == OP_FLOAT32 ? entryFloat32[sub] != nullptr
                                                : entryVector[sub] != nullptr;
      if (!defined) {
        continue;
      }
      ++tried;
      for (int variant = 0; variant < 4; ++variant) {
        JitProgram program = FloatProgram(
            [&](ScriptAssembler& a) {
              int i = 0;
              for (const Operands& o : kOperands) {
                if (opcode == OP_FLOAT32) {
                  a.Float32(static_cast<uint8_t>(sub), o.d, o.s);
                } else {
                  const uint8_t third = static_cast<uint8_t>(0x1B + 37 * i + variant);
                  a.Vector(static_cast<uint8_t>(sub), o.d, o.s, third);
                }
                a.Op2(OP_XOR, static_cast<uint8_t>(120 + i), o.d);
                a.Op2(OP_ADD, static_cast<uint8_t>(140 + i), static_cast<uint8_t>(o.d + 1));
                ++i;
              }
              a.Ret();
            },
            variant);
        JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode) + " sub " +
                                                 std::to_string(sub) + " variant " +
                                                 std::to_string(variant));
        if (HasFailure()) {
          return;
        }
      }
    }
  }
  EXPECT_GT(tried, 35);
}

// Two NaNs of other payloads meet in each order: the first operand's,
// quieted, comes out of every way, scalar and vector.
TEST(JitSse2Float32, ArithmeticOnTwoNaNsGivesTheFirst) {
  const uint32_t nans[] = {0x7FC00000, 0xFFC00000, 0x7F800001, 0xFFC12345};
  const uint8_t subs[] = {F32_ADD, F32_SUB, F32_MUL, F32_DIV,
                          V32_ADD, V32_ADD + 1, V32_ADD + 2, V32_ADD + 3};
  for (uint8_t sub : subs) {
    JitProgram program;
    program.code = AssembleScript([&](ScriptAssembler& a) {
      for (uint8_t i = 0; i < 16; ++i) {
        a.Float32(sub, static_cast<uint8_t>(16 + 2 * i), static_cast<uint8_t>(64 + 2 * i));
      }
      a.Ret();
    });
    for (uint8_t i = 0; i < 16; ++i) {
      const uint64_t first = uint64_t{nans[i / 4]} * 0x100000001ull;
      const uint64_t second = uint64_t{nans[i % 4]} * 0x100000001ull;
      for (uint8_t half = 0; half < 2; ++half) {
        program.registers.push_back({static_cast<uint8_t>(16 + 2 * i + half), first});
        program.registers.push_back({static_cast<uint8_t>(64 + 2 * i + half), second});
      }
    }
    JitRunnerChecks::ExpectSame(program, "sub " + std::to_string(sub));
    const JitOutcome interpreted = JitRunner::Run(program, JitWay::kInterpreter);
    for (uint8_t i = 0; i < 16; ++i) {
      EXPECT_EQ(static_cast<uint32_t>(interpreted.regs[16 + 2 * i]), nans[i / 4] | 0x00400000u)
          << "sub " << int{sub} << " pair " << int{i};
    }
  }
}

// Random lanes through the arithmetic, the roots, the reciprocals and the
// conversions: the reciprocals must be exact quotients, never estimates.
TEST(JitSse2Float32, RandomLanesThroughArithmeticAndConversions) {
  std::mt19937_64 random(0x5EED);
  const uint8_t subs[] = {F32_DIV, F32_SQRT, F32_RCP, F32_RSQRT, V32_ADD + 3, V32_ADD + 4,
                          V32_ADD + 5, V32_ADD + 6, DCVT_F2I, DCVT_D2F, VCVT_F2W, VCVT_F2I,
                          VCVT_I2F, DCVT_I2F};
  for (uint8_t sub : subs) {
    for (int round = 0; round < 4; ++round) {
      JitProgram program;
      program.code = AssembleScript([&](ScriptAssembler& a) {
        for (uint8_t i = 0; i < 24; ++i) {
          a.Float32(sub, static_cast<uint8_t>(16 + 2 * i), static_cast<uint8_t>(80 + 2 * i));
        }
        a.Ret();
      });
      for (int r = 16; r < 176; ++r) {
        // Mostly ordinary magnitudes (exponents near 1), some of any exponent.
        uint64_t bits = random();
        if (r % 3 != 0) {
          bits = (bits & 0x807FFFFF807FFFFFull) | 0x3C0000003C000000ull |
                 (random() & 0x0780000007800000ull);
        }
        program.registers.push_back({static_cast<uint8_t>(r), bits});
      }
      JitRunnerChecks::ExpectSame(program, "sub " + std::to_string(sub));
    }
  }
}

// cvt.f2i, fround and cvt.i2f: ties to even, out of range and NaN to
// 0x8000000000000000, integers beyond 2^53 rounded to nearest even; into
// another register and in place.
TEST(JitSse2Float32, ConversionsBetweenDoublesAndIntegers) {
  const uint64_t values[] = {
      ScriptDoubleBits(0.5),     ScriptDoubleBits(1.5),     ScriptDoubleBits(2.5),
      ScriptDoubleBits(-0.5),    ScriptDoubleBits(-1.5),    ScriptDoubleBits(-2.5),
      ScriptDoubleBits(-0.0),    ScriptDoubleBits(9.2233720368547e18),
      ScriptDoubleBits(-9.2233720368547748e18),             ScriptDoubleBits(9.3e18),
      ScriptDoubleBits(-9.3e18), 0x7FF8000000000000ull,     0xFFF0000000000000ull,
      0x7FF0000000000001ull,     0x0000000000000001ull,     0x0020000000000001ull,
      0x8000000000000000ull,     0x7FFFFFFFFFFFFFFFull,     0xFFFFFFFFFFFFFFFFull,
      0x001FFFFFFFFFFFFFull,     0xFFE0000000000001ull,     ScriptDoubleBits(4503599627370497.5),
  };

  for (uint8_t opcode : {OP_CVT_F2I, OP_CVT_I2F, OP_MATH}) {
    JitProgram program;
    program.code = AssembleScript([&](ScriptAssembler& a) {
      for (uint8_t i = 0; i < std::size(values); ++i) {
        const uint8_t d = static_cast<uint8_t>(100 + i);
        const uint8_t s = i % 3 == 0 ? d : static_cast<uint8_t>(16 + i);
        if (opcode == OP_MATH) {
          a.Math(MATH_FROUND, d, s);
        } else {
          a.Op2(opcode, d, s);
        }
        a.Op2(OP_XOR, static_cast<uint8_t>(140 + i), d);
      }
      a.Ret();
    });
    for (uint8_t i = 0; i < std::size(values); ++i) {
      program.registers.push_back({static_cast<uint8_t>(16 + i), values[i]});
      program.registers.push_back({static_cast<uint8_t>(100 + i), values[i]});
    }
    JitRunnerChecks::ExpectSame(program, "opcode " + std::to_string(opcode));
  }
}

// Single moves into either half of a cached float vector or double pair:
// from a register not cached, from a low or high half elsewhere, from the
// pair's own other half; then the pair is used whole and its halves one by
// one. And maskmove with every register the same as another.
TEST(JitSse2Float32, MovesIntoHalvesOfCachedPairsAndMaskMoves) {
  for (int variant = 0; variant < 4; ++variant) {
    JitProgram program = FloatProgram(
        [&](ScriptAssembler& a) {
          a.Float32(V32_ADD, 20, 40);     // 20, 21 a float vector
          a.Float32(DCVT_F2D, 24, 43);    // 24, 25 a double pair
          a.Float32(V32_ADD + 2, 30, 30);  // 30, 31 another vector
          a.Move(21, 50);                  // high half from the register block
          a.Move(24, 51);                  // low half from the register block
          a.Move(20, 31);                  // low from a high half elsewhere
          a.Move(25, 30);                  // high from a low half elsewhere
          a.Move(21, 20);                  // high from its own low half
          a.Move(24, 25);                  // low from its own high half
          a.Move(31, 21);                  // high from a high half
          a.Move(30, 24);                  // low from a low half
          a.Float32(V32_ADD + 2, 20, 30);
          a.Op2(OP_FADD, 24, 25);          // the double pair split
          a.Op2(OP_ADD, 60, 21);
          a.Move(25, 24);
          a.MaskMove(70, 71, 72);
          a.MaskMove(73, 74, 73);
          a.MaskMove(75, 75, 76);
          a.MaskMove(77, 78, 78);
          a.MaskMove(21, 30, 31);           // halves of cached vectors
          a.Vector(VECTOR_MASKMOVE, 32, 34, 21);  // the mask pair 20, 21
          a.Vector(VECTOR_MASKMOVE, 36, 36, 37);
          a.Vector(VECTOR_SHUF_32, 30, 30, 0x1B);
          a.Vector(VECTOR_SHUF_32, 38, 20, 0x4E);
          a.Ret();
        },
        variant);
    JitRunnerChecks::ExpectSame(program, "variant " + std::to_string(variant));
  }
}

// A loop whose body keeps float vectors and scalars in XMM registers round
// after round, with merges and conversions on the way.
TEST(JitSse2Float32, VectorsKeptAcrossALoop) {
  JitProgram program;
  program.code = AssembleScript([&](ScriptAssembler& a) {
    const ScriptAssembler::Label top = a.NewLabel();
    a.MoveImmediate(100, 40);
    a.Bind(top);
    a.Float32(V32_ADD + 2, 20, 22);   // 20, 21 *= 22, 23
    a.Float32(V32_ADD, 20, 24);       // += 24, 25
    a.Float32(F32_MAX, 26, 21);
    a.Float32(F32_ADD + 5, 27, 20);   // frcp
    a.Move(23, 27);
    a.Float32(VCVT_F2I, 30, 20);
    a.Float32(DCVT_F2D, 32, 30);
    a.Op2(OP_CVT_F2I, 34, 32);
    a.Op2(OP_CVT_I2F, 35, 34);
    a.AddImmediate(100, 100, -1);
    a.MoveImmediate(101, 0);
    a.Op2(OP_CMP_NE, 101, 100);       // all ones while the count is not 0
    a.CJump(101, top);
    a.Ret();
  });
  program.registers = {{20, 0x3F8000003F800000ull}, {21, 0x3F8000003F800000ull},
                       {22, 0x3F8CCCCD3F866666ull}, {23, 0x3F8147AE3F800000ull},
                       {24, 0xBF0000003E800000ull}, {25, 0x3F0000003D800000ull},
                       {26, 0x7FC0000042C80000ull}};
  JitRunnerChecks::ExpectSame(program, "loop");
}

}  // namespace
