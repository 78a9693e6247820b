// The SSE2 generator's XMM register cache on its emitted code: each case
// runs cache operations on a fresh generator and compares the bytes written
// with what GNU as assembles for the expected instructions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/script_vm/qys_jit_code_buffer.h"
#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor_isa.h"
#include "support/gnu_as_bytes.h"

namespace {

using QYSZorvik2JIT::X86CodeBuffer;
using QYSZorvik2JIT::X86SSE2Assembler;
using Kind = X86SSE2Assembler::Kind;

// A generator on a buffer of its own; Mark starts the bytes a case checks.
class Sse2CacheBench {
 public:
  Sse2CacheBench() : m_buffer(0x10000, 64), m_second(0x10000, 64), sse2(&m_buffer, &m_second) {}
  void Mark() { m_mark = m_buffer.GetCurrentAddress(); }
  std::string Since() {
    return std::string(reinterpret_cast<const char*>(m_mark),
                       static_cast<size_t>(m_buffer.GetCurrentAddress() - m_mark));
  }
  // reg held alone (or as the pair from reg) in the next free XMM.
  int Hold(int reg, uint32_t kind, bool dirty) {
    const int x = sse2.AcquireVector(reg, kind, false);
    if (dirty) {
      sse2.MarkVectorDirty(x);
    }
    sse2.ReleaseVector(x, kind);
    return x;
  }

 private:
  X86CodeBuffer m_buffer;
  X86CodeBuffer m_second;
  const uint8_t* m_mark = nullptr;

 public:
  X86SSE2Assembler sse2;
};

struct CacheCase {
  const char* name;
  std::function<void(Sse2CacheBench&)> setUp;  // before the mark
  std::function<void(Sse2CacheBench&)> act;    // its code is compared
  const char* expected;                        // AT&T text; empty for no code
  std::function<void(const X86SSE2Assembler&)> check;
};

const X86SSE2Assembler::VECTOR_SLOT& Sse2Low(const X86SSE2Assembler& a, int x) {
  return a.slots[2 * x];
}
const X86SSE2Assembler::VECTOR_SLOT& Sse2High(const X86SSE2Assembler& a, int x) {
  return a.slots[2 * x + 1];
}

// XMM0 and XMM1 hold registers 20 and 21, so the pair lands in XMM2.
void PairInXmm2(Sse2CacheBench& b, bool dirty) {
  b.Hold(20, X86SSE2Assembler::KIND_INTEGER, false);
  b.Hold(21, X86SSE2Assembler::KIND_INTEGER, false);
  ASSERT_EQ(b.Hold(4, X86SSE2Assembler::KIND_INTEGER_PAIR, dirty), 2);
}

// Registers 20 on, two more than a loop takes in, most used first.
std::vector<uint8_t> LoopRegisters() {
  std::vector<uint8_t> registers;
  for (uint32_t k = 0; k < X86SSE2Assembler::kLoopRegisters + 2; ++k) {
    registers.push_back(static_cast<uint8_t>(20 + k));
  }
  return registers;
}

// The loads of the registers a loop takes in, each into the next XMM.
const char* LoopLoads() {
  static const std::string loads = [] {
    std::string text;
    for (uint32_t k = 0; k < X86SSE2Assembler::kLoopRegisters; ++k) {
      text += (k ? "; movq " : "movq ") + std::to_string(8 * (20 + k)) + "(%rbx), %xmm" +
              std::to_string(k);
    }
    return text;
  }();
  return loads.c_str();
}

std::vector<CacheCase> Sse2CacheCases() {
  using A = X86SSE2Assembler;
  return {
      {"register 5 as an integer out of the dirty pair 4, 5",
       [](Sse2CacheBench& b) { PairInXmm2(b, true); },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.FindVector(5, A::KIND_INTEGER, true), 2); },
       "movq %xmm2, 32(%rbx); psrldq $8, %xmm2",
       [](const A& a) {
         EXPECT_EQ(Sse2Low(a, 2).reg, 5);
         EXPECT_TRUE(Sse2Low(a, 2).dirty);
         EXPECT_FALSE(Sse2High(a, 2).used);
         EXPECT_EQ(Sse2Low(a, 2).kind, A::KIND_INTEGER);
       }},
      {"register 4 as an integer out of the dirty pair 4, 5",
       [](Sse2CacheBench& b) { PairInXmm2(b, true); },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.FindVector(4, A::KIND_INTEGER, true), 2); },
       "movdqa %xmm2, 32(%rbx)",
       [](const A& a) {
         EXPECT_EQ(Sse2Low(a, 2).reg, 4);
         EXPECT_FALSE(Sse2High(a, 2).used);
       }},
      {"register 5 out of a clean pair stores nothing",
       [](Sse2CacheBench& b) { PairInXmm2(b, false); },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.FindVector(5, A::KIND_INTEGER, true), 2); },
       "psrldq $8, %xmm2", [](const A& a) { EXPECT_FALSE(Sse2Low(a, 2).dirty); }},
      {"the clean victim with the greatest age goes without a store",
       [](Sse2CacheBench& b) {
         for (int k = 0; k < A::kVectors; ++k) {
           b.Hold(30 + k, A::KIND_INTEGER, k != 3 && k != 5);
         }
         for (int k = 0; k < A::kVectors; ++k) {
           b.sse2.slots[2 * k].age = k == 3 ? 7 : k == 5 ? 9 : k == 6 ? 20 : 1;
         }
       },
       [](Sse2CacheBench& b) {
         EXPECT_EQ(b.sse2.ChooseVictim(), 5);
         EXPECT_EQ(b.sse2.AllocateVector(A::KIND_INTEGER), 5);
       },
       "", [](const A& a) { EXPECT_EQ(Sse2Low(a, 5).reg, -1); }},
      {"with no clean value the oldest dirty one is stored",
       [](Sse2CacheBench& b) {
         for (int k = 0; k < A::kVectors; ++k) {
           b.Hold(30 + k, A::KIND_INTEGER, true);
           b.sse2.slots[2 * k].age = k == 6 ? 20 : 1;
         }
       },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.AllocateVector(A::KIND_DOUBLE), 6); },
       "movq %xmm6, 288(%rbx)", nullptr},
      {"FlushRegisters twice stores once",
       [](Sse2CacheBench& b) {
         b.Hold(3, A::KIND_INTEGER, true);
         b.Hold(7, A::KIND_DOUBLE, true);
         b.Hold(9, A::KIND_INTEGER, false);
       },
       [](Sse2CacheBench& b) {
         b.sse2.FlushRegisters();
         b.sse2.FlushRegisters();
       },
       "movq %xmm0, 24(%rbx); movsd %xmm1, 56(%rbx)",
       [](const A& a) {
         EXPECT_TRUE(Sse2Low(a, 0).used);
         EXPECT_FALSE(Sse2Low(a, 0).dirty);
       }},
      {"BeginOutsideCall twice stores twice, EndOutsideCall reloads",
       [](Sse2CacheBench& b) {
         b.Hold(3, A::KIND_INTEGER, true);
         b.Hold(9, A::KIND_DOUBLE, false);
       },
       [](Sse2CacheBench& b) {
         b.sse2.BeginOutsideCall();
         b.sse2.BeginOutsideCall();
         b.sse2.EndOutsideCall();
       },
       "movq %xmm0, 24(%rbx); movq %xmm0, 24(%rbx); movq 24(%rbx), %xmm0; movsd 72(%rbx), %xmm1",
       [](const A& a) { EXPECT_TRUE(Sse2Low(a, 0).dirty); }},
      {"NoteRegisterWritten(4) with a dirty 5 beside it stores the pair first",
       [](Sse2CacheBench& b) {
         b.Hold(20, A::KIND_INTEGER, false);
         ASSERT_EQ(b.Hold(4, A::KIND_INTEGER_PAIR, false), 1);
         b.sse2.slots[3].dirty = 1;
       },
       [](Sse2CacheBench& b) { b.sse2.NoteRegisterWritten(4); }, "movdqa %xmm1, 32(%rbx)",
       [](const A& a) {
         EXPECT_FALSE(Sse2Low(a, 1).used);
         EXPECT_FALSE(Sse2High(a, 1).used);
       }},
      {"NoteRegisterWritten of a clean register drops it without a store",
       [](Sse2CacheBench& b) { b.Hold(12, A::KIND_DOUBLE, false); },
       [](Sse2CacheBench& b) { b.sse2.NoteRegisterWritten(12); }, "",
       [](const A& a) { EXPECT_FALSE(Sse2Low(a, 0).used); }},
      {"a dirty value moved into a pair and then evicted is stored",
       [](Sse2CacheBench& b) {
         b.Hold(6, A::KIND_INTEGER, false);
         b.Hold(7, A::KIND_INTEGER, true);
       },
       [](Sse2CacheBench& b) {
         const int x = b.sse2.AcquireVector(6, A::KIND_INTEGER_PAIR, true);
         EXPECT_EQ(x, 0);
         b.sse2.ReleaseVector(x, A::KIND_INTEGER_PAIR);
         // All the others are dirty, so the pair, clean in its low half,
         // is the victim.
         for (int k = 1; k < A::kVectors; ++k) {
           b.Hold(40 + k, A::KIND_INTEGER, true);
         }
         EXPECT_EQ(b.sse2.AllocateVector(A::KIND_INTEGER), 0);
       },
       "punpcklqdq %xmm1, %xmm0; movdqa %xmm0, 48(%rbx)",
       [](const A& a) { EXPECT_EQ(Sse2Low(a, 0).reg, -1); }},
      {"the victim is the least ranked, though a ranked value is the oldest and clean",
       [](Sse2CacheBench& b) {
         b.Hold(20, A::KIND_INTEGER, false);
         b.sse2.slots[0].rank = 6;
         for (int k = 1; k < A::kVectors; ++k) {
           b.Hold(40 + k, A::KIND_INTEGER, false);
         }
       },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.AllocateVector(A::KIND_INTEGER), 1); },
       "",
       [](const A& a) {
         EXPECT_EQ(Sse2Low(a, 0).reg, 20);
         EXPECT_EQ(Sse2Low(a, 0).rank, 6u);
         EXPECT_EQ(Sse2Low(a, 1).rank, 0u);
       }},
      {"a dirty unranked value is spilled before a clean ranked one",
       [](Sse2CacheBench& b) {
         b.Hold(20, A::KIND_INTEGER, false);
         b.sse2.slots[0].rank = 1;
         for (int k = 1; k < A::kVectors; ++k) {
           b.Hold(40 + k, A::KIND_INTEGER, true);
         }
       },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.AllocateVector(A::KIND_INTEGER), 1); },
       "movq %xmm1, 328(%rbx)",
       [](const A& a) { EXPECT_EQ(Sse2Low(a, 0).reg, 20); }},
      {"an innermost loop writing two registers more than the loop limit takes in the ones it "
       "uses most, ranked",
       nullptr,
       [](Sse2CacheBench& b) {
         const std::vector<uint8_t> registers = LoopRegisters();
         b.sse2.PrepareLoop(registers.data(), static_cast<uint32_t>(registers.size()), true);
       },
       LoopLoads(),
       [](const A& a) {
         const int taken = static_cast<int>(A::kLoopRegisters);
         for (int x = 0; x < taken; ++x) {
           EXPECT_EQ(Sse2Low(a, x).reg, 20 + x);
           EXPECT_TRUE(Sse2Low(a, x).dirty);
           EXPECT_EQ(Sse2Low(a, x).rank, static_cast<uint32_t>(taken - x));
         }
         EXPECT_FALSE(Sse2Low(a, taken).used);
       }},
      {"a loop around loops writing more registers than the loop limit takes in none",
       nullptr,
       [](Sse2CacheBench& b) {
         const std::vector<uint8_t> registers = LoopRegisters();
         b.sse2.PrepareLoop(registers.data(), static_cast<uint32_t>(registers.size()), false);
       },
       "",
       [](const A& a) { EXPECT_FALSE(Sse2Low(a, 0).used); }},
      {"the partner alone: the pair is assembled in its XMM",
       [](Sse2CacheBench& b) { b.Hold(11, A::KIND_DOUBLE, true); },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.AcquireVector(10, A::KIND_DOUBLE_PAIR, true), 0); },
       "pshufd $0x44, %xmm0, %xmm0; movlpd 80(%rbx), %xmm0",
       [](const A& a) {
         EXPECT_EQ(Sse2Low(a, 0).reg, 10);
         EXPECT_FALSE(Sse2Low(a, 0).dirty);
         EXPECT_EQ(Sse2High(a, 0).reg, 11);
         EXPECT_TRUE(Sse2High(a, 0).dirty);
       }},
      {"a single value asked as a pair loads its partner beside it",
       [](Sse2CacheBench& b) { b.Hold(12, A::KIND_INTEGER, false); },
       [](Sse2CacheBench& b) { EXPECT_EQ(b.sse2.AcquireVector(12, A::KIND_FLOAT_VECTOR, true), 0); },
       "movhps 104(%rbx), %xmm0", [](const A& a) { EXPECT_EQ(a.kindOfRegister[13], 4u); }},
      {"an uncached pair loads aligned; a label forgets it without a store",
       nullptr,
       [](Sse2CacheBench& b) {
         const int x = b.sse2.AcquireVector(14, A::KIND_DOUBLE_PAIR, true);
         b.sse2.MarkVectorDirty(x);
         b.sse2.ResetAtLabel();
         b.sse2.FlushRegisters();
       },
       "movapd 112(%rbx), %xmm0", [](const A& a) { EXPECT_FALSE(Sse2Low(a, 0).used); }},
      {"register forms",
       nullptr,
       [](Sse2CacheBench& b) {
         b.sse2.EmitRegisterForm(0x660F70, 3, 3, 5, 0xB1, 1);
         b.sse2.EmitRegisterForm(0x660FD4, 3, 7, 0);
       },
       "pshufd $0xb1, %xmm5, %xmm3; paddq %xmm0, %xmm7", nullptr},
  };
}

// Each case's code against GNU as's bytes for its text, then its check.
void ExpectCasesAssembleAlike(const std::vector<CacheCase>& cases) {
  std::vector<std::string> texts;
  for (const CacheCase& c : cases) {
    texts.push_back(c.expected);
  }
  const std::vector<std::string> expected = ZorvikTest::AssembleWithGnuAs(texts);
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Sse2CacheBench bench;
    if (cases[i].setUp) {
      cases[i].setUp(bench);
    }
    bench.Mark();
    cases[i].act(bench);
    EXPECT_EQ(bench.Since(), expected[i]);
    if (cases[i].check) {
      cases[i].check(bench.sse2);
    }
  }
}

TEST(JitSse2Cache, EmittedCodeMatchesTheAssembler) { ExpectCasesAssembleAlike(Sse2CacheCases()); }

// A load into a cached destination and a store of a cached value through a
// cached base: no operand is written back on the way (each stays dirty in
// its XMM register), and the loaded value waits in the destination's.
TEST(JitSse2Cache, AccessesKeepTheirCachedOperands) {
  Sse2CacheBench bench;
  X86SSE2Assembler& a = bench.sse2;
  const int d = bench.Hold(20, X86SSE2Assembler::KIND_INTEGER, false);
  const int base = bench.Hold(21, X86SSE2Assembler::KIND_INTEGER, true);
  const int value = bench.Hold(22, X86SSE2Assembler::KIND_DOUBLE, true);
  a.EmitLoad(QYSZorvik2Processor::TYPE_FLOAT, 20, 21, -1, 0, 8);
  a.EmitStore(QYSZorvik2Processor::TYPE_64, 22, 21, 20, 3, 0);
  a.EmitLoadFrame(QYSZorvik2Processor::TYPE_INT16, 20, 22, 1, 16);
  for (int x : {d, base, value}) {
    EXPECT_TRUE(a.slots[2 * x].used) << x;
    EXPECT_TRUE(a.slots[2 * x].dirty) << x;
  }
  EXPECT_EQ(a.slots[2 * d].reg, 20);
  EXPECT_EQ(a.kindOfRegister[20], uint32_t{X86SSE2Assembler::KIND_INTEGER});
}

// The result of a template waits, dirty, in the XMM register that holds d.
void ExpectDirtyResult(const X86SSE2Assembler& a, int d) {
  for (const X86SSE2Assembler::VECTOR_SLOT& slot : a.slots) {
    if (slot.used && slot.reg == d) {
      EXPECT_TRUE(slot.dirty);
      return;
    }
  }
  ADD_FAILURE() << "register " << d << " is not cached";
}

// The packed templates on registers 20 (XMM0, dirty) and 21 (XMM1): one
// instruction where the lanes match, the exchanged operands of a less-than
// compare, the inverted compares, the narrowing of d beside s, and the
// immediate forms with their count reduced to the lane width.
TEST(JitSse2Cache, PackedTemplatesEmitTheirInstructions) {
  using namespace QYSZorvik2Processor;
  using A = X86SSE2Assembler;
  auto holdOperands = [](Sse2CacheBench& b) {
    b.Hold(20, A::KIND_INTEGER, true);
    b.Hold(21, A::KIND_INTEGER, false);
  };
  auto packed = [&](uint8_t sub, uint8_t d, uint8_t s, const char* expected) {
    return CacheCase{expected, holdOperands,
                     [=](Sse2CacheBench& b) { b.sse2.EmitPackedOperation(sub, d, s, nullptr); },
                     expected, [=](const A& a) { ExpectDirtyResult(a, d); }};
  };
  auto shiftImm = [&](uint8_t sub, uint8_t d, uint8_t s, uint8_t count, const char* expected) {
    return CacheCase{
        expected, holdOperands,
        [=](Sse2CacheBench& b) { b.sse2.EmitPackedShiftImm(sub, d, s, count, nullptr); },
        expected, [=](const A& a) { ExpectDirtyResult(a, d); }};
  };
  ExpectCasesAssembleAlike({
      packed(PACKED_ADD_UB, 20, 21, "paddusb %xmm1, %xmm0"),
      packed(PACKED_SUB_SW, 20, 21, "psubsw %xmm1, %xmm0"),
      packed(PACKED_MADD_WD, 20, 21, "pmaddwd %xmm1, %xmm0"),
      packed(PACKED_UNPACK_LBW, 20, 21, "punpcklbw %xmm1, %xmm0"),
      packed(PACKED_CMP_EQ_SB + 2, 20, 21, "pcmpeqd %xmm1, %xmm0"),
      packed(PACKED_CMP_GT_SB + 1, 20, 21, "pcmpgtw %xmm1, %xmm0"),
      packed(PACKED_CMP_LT_SB, 20, 21,
             "movdqa %xmm1, %xmm2; pcmpgtb %xmm0, %xmm2; movdqa %xmm2, %xmm0"),
      packed(PACKED_CMP_NE_SB + 1, 20, 21,
             "pcmpeqw %xmm1, %xmm0; pcmpeqd %xmm2, %xmm2; pxor %xmm2, %xmm0"),
      packed(PACKED_CMP_LE_SB, 20, 20,
             "pcmpgtb %xmm0, %xmm0; pcmpeqd %xmm2, %xmm2; pxor %xmm2, %xmm0"),
      packed(PACKED_CVT_SWB, 20, 21, "punpcklqdq %xmm1, %xmm0; packsswb %xmm0, %xmm0"),
      packed(PACKED_CVT_USWB, 20, 20, "punpcklqdq %xmm0, %xmm0; packuswb %xmm0, %xmm0"),
      shiftImm(PSHIFT_SRA_W, 22, 21, 17, "movq %xmm1, %xmm2; psraw $1, %xmm2"),
      shiftImm(PSHIFT_SRL_D, 20, 20, 31, "psrld $31, %xmm0"),
      shiftImm(PSHIFT_SLL_D, 22, 21, 32, "movq %xmm1, %xmm2"),
      shiftImm(PSHIFT_SHUF_W, 22, 21, 0x1B, "pshuflw $0x1b, %xmm1, %xmm2"),
  });
}

}  // namespace
