// QYSZorvik2JIT::X86SSE2Assembler: the packed-integer templates. Each
// sub-operation of 0xE2 (d op= s) and 0xE3 (d = s shifted or shuffled) is
// one SSE2 instruction, or a few, on the low 64 bits of the XMM registers
// that cache d and s; a single value's high half is never in use, so what
// the instructions leave there is free. The lanes, saturation, shift counts
// and narrowing are the interpreter's.
#include <cstdint>

#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2JIT {

using namespace QYSZorvik2Processor;

namespace {

struct PackedSse2Form {
  uint8_t sub;
  uint32_t opcode;
};

// d op= s in one instruction with the same lanes.
constexpr PackedSse2Form kPackedSse2Direct[] = {
    {PACKED_ADD_UB, 0x660FDC},     {PACKED_ADD_SB, 0x660FEC},     {PACKED_ADD_B, 0x660FFC},
    {PACKED_ADD_UW, 0x660FDD},     {PACKED_ADD_SW, 0x660FED},     {PACKED_ADD_W, 0x660FFD},
    {PACKED_ADD_D, 0x660FFE},      {PACKED_SUB_UB, 0x660FD8},     {PACKED_SUB_SB, 0x660FE8},
    {PACKED_SUB_B, 0x660FF8},      {PACKED_SUB_UW, 0x660FD9},     {PACKED_SUB_SW, 0x660FE9},
    {PACKED_SUB_W, 0x660FF9},      {PACKED_SUB_D, 0x660FFA},      {PACKED_MUL_LW, 0x660FD5},
    {PACKED_MUL_HSW, 0x660FE5},    {PACKED_MUL_HUSW, 0x660FE4},   {PACKED_MADD_WD, 0x660FF5},
    // The low lanes of d and s interleaved fill exactly the low 64 bits.
    {PACKED_UNPACK_LBW, 0x660F60}, {PACKED_UNPACK_LWD, 0x660F61}, {PACKED_UNPACK_LDQ, 0x660F62},
};

// Shifts of every lane of d by the count in s.
constexpr PackedSse2Form kPackedSse2ShiftByRegister[] = {
    {PACKED_SRL_W, 0x660FD1}, {PACKED_SRL_D, 0x660FD2}, {PACKED_SRA_W, 0x660FE1},
    {PACKED_SRA_D, 0x660FE2}, {PACKED_SLL_W, 0x660FF1}, {PACKED_SLL_D, 0x660FF2},
};

// The lanes of d, then those of s, narrowed with saturation.
constexpr PackedSse2Form kPackedSse2Narrow[] = {
    {PACKED_CVT_SWB, 0x660F63}, {PACKED_CVT_USWB, 0x660F67}, {PACKED_CVT_SDW, 0x660F6B}};

uint32_t FindPackedSse2Form(const PackedSse2Form* forms, int count, uint8_t sub) {
  for (int i = 0; i < count; ++i) {
    if (forms[i].sub == sub) {
      return forms[i].opcode;
    }
  }
  return 0;
}

template <int N>
uint32_t FindPackedSse2Form(const PackedSse2Form (&forms)[N], uint8_t sub) {
  return FindPackedSse2Form(forms, N, sub);
}

constexpr uint32_t kPackedMovdqa = 0x660F6F;
constexpr uint32_t kPackedPand = 0x660FDB;
constexpr uint32_t kPackedPxor = 0x660FEF;
constexpr uint32_t kPackedPunpcklqdq = 0x660F6C;
constexpr uint32_t kPackedPshuflw = 0xF20F70;

}  // namespace

void X86SSE2Assembler::EmitPackedOperation(uint8_t sub, uint8_t d, uint8_t s,
                                           const void* routine) {
  const bool compare = sub >= PACKED_CMP_NE_SB && sub < PACKED_CMP_GE_SB + 8 && (sub & 7) < 3;
  uint32_t opcode = FindPackedSse2Form(kPackedSse2Direct, sub);
  const uint32_t shift = FindPackedSse2Form(kPackedSse2ShiftByRegister, sub);
  const uint32_t narrow = FindPackedSse2Form(kPackedSse2Narrow, sub);
  if ((!opcode && !shift && !narrow && !compare) || !IsCacheable(d) || !IsCacheable(s)) {
    EmitHelper(routine, HELPER_RR, d, s, 0);
    return;
  }
  const int xd = AcquireVector(d, KIND_INTEGER, true);
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  if (compare) {
    EmitPackedCompare(sub, xd, xs);
  } else if (shift) {
    // Words shift by the count's low 4 bits, doublewords by its low 5.
    const int t = AllocateVector(KIND_INTEGER_PAIR);
    const bool words = (sub & 1) == 0;
    LoadConstant(t, words ? CONSTANT_MASK15 : CONSTANT_MASK31);
    EmitRegisterForm(kPackedPand, 3, t, xs);
    EmitRegisterForm(shift, 3, xd, t);
    ReleaseVector(t, KIND_INTEGER_PAIR);
  } else if (narrow) {
    // d beside s in one register, both narrowed into its low 64 bits.
    EmitRegisterForm(kPackedPunpcklqdq, 3, xd, xs);
    EmitRegisterForm(narrow, 3, xd, xd);
  } else {
    EmitRegisterForm(opcode, 3, xd, xs);
  }
  ReleaseVector(xs, KIND_INTEGER);
  FinishWrite(xd, KIND_INTEGER);
}

// Each lane all ones when the signed relation holds: equality and greater
// than are instructions of their own; less than is greater than on the
// exchanged operands; ne, le and ge are eq, gt and lt inverted.
void X86SSE2Assembler::EmitPackedCompare(uint8_t sub, int xd, int xs) {
  const uint32_t lanes = sub & 7u;  // 0 bytes, 1 words, 2 doublewords
  const uint8_t relation = static_cast<uint8_t>(sub & ~7u);
  const uint32_t equal = 0x660F74 + lanes;
  const uint32_t greater = 0x660F64 + lanes;
  switch (relation) {
    case PACKED_CMP_NE_SB:
    case PACKED_CMP_EQ_SB:
      EmitRegisterForm(equal, 3, xd, xs);
      break;
    case PACKED_CMP_GT_SB:
    case PACKED_CMP_LE_SB:
      EmitRegisterForm(greater, 3, xd, xs);
      break;
    default: {  // lt, ge: s > d
      const int t = AllocateVector(KIND_INTEGER_PAIR);
      EmitRegisterForm(kPackedMovdqa, 3, t, xs);
      EmitRegisterForm(greater, 3, t, xd);
      EmitRegisterForm(kPackedMovdqa, 3, xd, t);
      ReleaseVector(t, KIND_INTEGER_PAIR);
      break;
    }
  }
  if (relation == PACKED_CMP_NE_SB || relation == PACKED_CMP_LE_SB ||
      relation == PACKED_CMP_GE_SB) {
    const int ones = AllOnes();
    EmitRegisterForm(kPackedPxor, 3, xd, ones);
    ReleaseVector(ones, KIND_INTEGER_PAIR);
  }
}

// Word shifts by count & 15 and doubleword shifts by count & 31, as the
// interpreter reduces the count (the instructions would give 0 or the sign
// for counts of the lane width and more); a count reduced to 0 copies.
void X86SSE2Assembler::EmitPackedShiftImm(uint8_t sub, uint8_t d, uint8_t s, uint8_t count,
                                          const void* routine) {
  const bool shuffle = sub == PSHIFT_SHUF_W;
  const bool known = shuffle || sub == PSHIFT_SRL_W || sub == PSHIFT_SRL_D ||
                     sub == PSHIFT_SRA_W || sub == PSHIFT_SRA_D || sub == PSHIFT_SLL_W ||
                     sub == PSHIFT_SLL_D;
  if (!known || !IsCacheable(d) || !IsCacheable(s)) {
    EmitHelper(routine, HELPER_RRI, d, s, count);
    return;
  }
  if (shuffle) {
    const int xs = AcquireVector(s, KIND_INTEGER, true);
    const int xd = d == s ? xs : AcquireVector(d, KIND_INTEGER, false);
    EmitRegisterForm(kPackedPshuflw, 3, xd, xs, count, 1);
    if (d != s) {
      ReleaseVector(xs, KIND_INTEGER);
    }
    FinishWrite(xd, KIND_INTEGER);
    return;
  }
  const bool words = (sub & 1) == 0;
  const int bits = count & (words ? 15 : 31);
  const int extension = sub >= PSHIFT_SLL_W ? 6 : sub >= PSHIFT_SRA_W ? 4 : 2;
  const int xd = CopyInto(d, s, KIND_INTEGER);
  if (bits != 0) {
    EmitRegisterForm(words ? 0x660F71 : 0x660F72, 3, extension, xd, bits, 1);
  }
  FinishWrite(xd, KIND_INTEGER);
}

}  // namespace QYSZorvik2JIT
