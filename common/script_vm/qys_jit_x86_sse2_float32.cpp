// QYSZorvik2JIT::X86SSE2Assembler: the 32-bit float scalars and vectors
// (0xE4), the vector moves (0xE5), the conversions between doubles and
// integers and the moves into halves of cached pairs, each computing exactly
// what the interpreter's routine computes:
// - maxss/minss and maxps/minps give the first operand when it is greater
//   (smaller), else the second, so a NaN or an equal zero of either sign
//   gives the second, as the interpreter's (a > b ? a : b);
// - the reciprocal is a division of 1.0 (a float quotient rounded once is
//   the double quotient narrowed), the reciprocal root is taken in double
//   precision and narrowed as the interpreter does it, never with the
//   estimates rcpss/rsqrtss;
// - float-to-integer conversions round to nearest even and give
//   0x80000000 (0x8000000000000000 for 64 bits) for NaN and out of range;
//   to words, lanes above 32767 are clamped first (cvtps2dq would give the
//   indefinite value, which saturates to -32768).
// Pair operands must be even registers held in one XMM; odd ones call the
// routine.
#include <cstdint>

#include "common/script_vm/qys_jit_x86_encoder.h"
#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"

namespace QYSZorvik2JIT {

using namespace X86;
using namespace QYSZorvik2Processor;

namespace {

enum : uint32_t {
  F32X_MOVSS = 0xF30F10, F32X_MOVQ = 0xF30F7E, F32X_MOVAPS = 0x0F28, F32X_MOVAPD = 0x660F28,
  F32X_ANDPS = 0x0F54, F32X_ORPS = 0x0F56, F32X_XORPS = 0x0F57, F32X_CMPPS = 0x0FC2,
  F32X_DIVSS = 0xF30F5E, F32X_DIVPS = 0x0F5E, F32X_MINPS = 0x0F5D,
  F32X_CVTSS2SD = 0xF30F5A, F32X_CVTPS2PD = 0x0F5A, F32X_CVTPD2PS = 0x660F5A,
  F32X_CVTDQ2PS = 0x0F5B, F32X_CVTPS2DQ = 0x660F5B,
  F32X_SQRTPD = 0x660F51, F32X_DIVPD = 0x660F5E,
  F32X_MOVHLPS = 0x0F12, F32X_MOVLHPS = 0x0F16, F32X_SHUFPD = 0x660FC6, F32X_MOVSD = 0xF20F10,
  F32X_PUNPCKLWD = 0x660F61, F32X_PSRAD_IMM = 0x660F72, F32X_PACKSSDW = 0x660F6B,
  F32X_PSHUFD = 0x660F70, F32X_PXOR = 0x660FEF,
};

// The low byte of the arithmetic instructions of each float kind (add to
// min in the sub-operations' order; 0 where the sub-operation is no single
// instruction).
constexpr uint8_t kFloat32Arithmetic[10] = {0x58, 0x5C, 0x59, 0x5E, 0x51, 0, 0, 0, 0x5F, 0x5D};

int Float32OpcodeLength(uint32_t opcode) { return opcode > 0xFFFF ? 3 : 2; }

}  // namespace

// ---- scalars on lane 0 ----

// The XMM whose lane 0 is register r's low 32 bits: where r is cached in a
// low half, the XMM as it is (a pair stays whole, unless its other half is
// the other operand, which must be acquired alone); otherwise r alone.
int X86SSE2Assembler::LaneZeroOf(int r, int other, bool load) {
  const int half = HalfOf(r);
  if (half < 0 || half % 2 != 0 || (slots[half + 1].used && slots[half + 1].reg == other)) {
    return AcquireVector(r, KIND_INTEGER, load);
  }
  Take(half);
  if (slots[half + 1].used) {
    Take(half + 1);
  }
  return half / 2;
}

void X86SSE2Assembler::ReleaseLaneZero(int xmm) { ReleaseVector(xmm, KIND_INTEGER); }

void X86SSE2Assembler::ReciprocalRoot(int t, int xs, bool one) {
  const int u = AllocateVector(KIND_DOUBLE_PAIR);
  const int ones = AllocateVector(KIND_DOUBLE_PAIR);
  LoadConstant(ones, CONSTANT_ONE_DOUBLES);
  if (one) {  // cvtss2sd, sqrtsd, divsd, cvtsd2ss
    EmitRegisterForm(F32X_CVTSS2SD, 3, t, xs);
    EmitRegisterForm(0xF20F51, 3, t, t);
    EmitRegisterForm(0xF20F5E, 3, ones, t);
    EmitRegisterForm(0xF20F5A, 3, t, ones);
  } else {  // lanes 0 and 1, then 2 and 3, and the two halves joined
    EmitRegisterForm(F32X_MOVHLPS, 2, u, xs);
    EmitRegisterForm(F32X_CVTPS2PD, 2, t, xs);
    EmitRegisterForm(F32X_CVTPS2PD, 2, u, u);
    EmitRegisterForm(F32X_SQRTPD, 3, t, t);
    EmitRegisterForm(F32X_SQRTPD, 3, u, u);
    const int w = AllocateVector(KIND_DOUBLE_PAIR);
    EmitRegisterForm(F32X_MOVAPD, 3, w, ones);
    EmitRegisterForm(F32X_DIVPD, 3, w, t);
    EmitRegisterForm(F32X_DIVPD, 3, ones, u);
    EmitRegisterForm(F32X_CVTPD2PS, 3, t, w);
    EmitRegisterForm(F32X_CVTPD2PS, 3, ones, ones);
    EmitRegisterForm(F32X_MOVLHPS, 2, t, ones);
    ReleaseVector(w, KIND_DOUBLE_PAIR);
  }
  ReleaseVector(ones, KIND_DOUBLE_PAIR);
  ReleaseVector(u, KIND_DOUBLE_PAIR);
}

void X86SSE2Assembler::Float32Scalar(uint8_t sub, uint8_t d, uint8_t s) {
  const int xs = LaneZeroOf(s, d, true);
  const int xd = LaneZeroOf(d, s, true);  // the other lanes of d stay
  if (kFloat32Arithmetic[sub] != 0) {
    EmitRegisterForm(0xF30F00 | kFloat32Arithmetic[sub], 3, xd, xs);
  } else {
    const int t = AllocateVector(KIND_FLOAT_VECTOR);
    if (sub == F32_RSQRT) {
      ReciprocalRoot(t, xs, true);
    } else {
      LoadConstant(t, sub == F32_RCP ? CONSTANT_ONE_FLOATS : CONSTANT_ABS32);
      EmitRegisterForm(sub == F32_RCP ? F32X_DIVSS : F32X_ANDPS, sub == F32_RCP ? 3 : 2, t, xs);
    }
    EmitRegisterForm(F32X_MOVSS, 3, xd, t);
    ReleaseVector(t, KIND_FLOAT_VECTOR);
  }
  ReleaseLaneZero(xs);
  slots[2 * xd].dirty = 1;
  ReleaseLaneZero(xd);
}

// ---- vectors over register pairs ----

void X86SSE2Assembler::Float32Vector(uint8_t sub, uint8_t d, uint8_t s) {
  const uint32_t kind = KIND_FLOAT_VECTOR;
  const bool arithmetic = sub >= V32_ADD && sub <= V32_MIN;
  const uint8_t op = static_cast<uint8_t>(sub - V32_ADD);
  const bool fromSource = sub == V32_MOVE || (arithmetic && (op >= F32_SQRT && op <= F32_ABS));
  const int xs = AcquireVector(s, kind, true);
  const int xd = AcquireVector(d, kind, !fromSource);
  if (arithmetic && kFloat32Arithmetic[op] != 0) {
    EmitRegisterForm(kFloat32Arithmetic[op] | 0x0F00, 2, xd, xs);
  } else if (arithmetic) {
    const int t = AllocateVector(kind);
    if (op == F32_RSQRT) {
      ReciprocalRoot(t, xs, false);
    } else {
      LoadConstant(t, op == F32_RCP ? CONSTANT_ONE_FLOATS : CONSTANT_ABS32X4);
      EmitRegisterForm(op == F32_RCP ? F32X_DIVPS : F32X_ANDPS, 2, t, xs);
    }
    EmitRegisterForm(F32X_MOVAPS, 2, xd, t);
    ReleaseVector(t, kind);
  } else if (sub >= V32_CMP_NE && sub <= V32_CMP_GE) {
    // ne, eq, lt, le by their predicates; gt and ge are lt and le with the
    // operands exchanged, so that only ne holds for a NaN.
    static const uint8_t kPredicates[6] = {4, 0, 1, 2, 1, 2};
    const uint8_t predicate = kPredicates[sub - V32_CMP_NE];
    if (sub >= V32_CMP_GT) {
      const int t = AllocateVector(kind);
      EmitRegisterForm(F32X_MOVAPS, 2, t, xs);
      EmitRegisterForm(F32X_CMPPS, 2, t, xd, predicate, 1);
      EmitRegisterForm(F32X_MOVAPS, 2, xd, t);
      ReleaseVector(t, kind);
    } else {
      EmitRegisterForm(F32X_CMPPS, 2, xd, xs, predicate, 1);
    }
  } else if (sub == V32_MOVE) {
    if (xd != xs) {
      EmitRegisterForm(F32X_MOVAPS, 2, xd, xs);
    }
  } else {
    const uint32_t bitwise = sub == V32_AND ? F32X_ANDPS : sub == V32_OR ? F32X_ORPS : F32X_XORPS;
    EmitRegisterForm(bitwise, 2, xd, xs);
  }
  ReleaseVector(xs, kind);
  FinishWrite(xd, kind);
}

// The conversions. Those whose source is one register compute into a
// temporary first: the destination pair may hold the source.
void X86SSE2Assembler::Float32Convert(uint8_t sub, uint8_t d, uint8_t s) {
  if (sub == DCVT_D2F || sub == VCVT_F2I || sub == VCVT_I2F) {  // pair to pair
    const uint32_t from = sub == DCVT_D2F ? KIND_DOUBLE_PAIR : KIND_FLOAT_VECTOR;
    const uint32_t to = sub == VCVT_F2I ? KIND_INTEGER_PAIR : KIND_FLOAT_VECTOR;
    const int xs = AcquireVector(s, from, true);
    const int xd = AcquireVector(d, to, false);
    const uint32_t opcode =
        sub == DCVT_D2F ? F32X_CVTPD2PS : sub == VCVT_F2I ? F32X_CVTPS2DQ : F32X_CVTDQ2PS;
    EmitRegisterForm(opcode, Float32OpcodeLength(opcode), xd, xs);  // cvtpd2ps clears the high half
    ReleaseVector(xs, from);
    FinishWrite(xd, to);
    return;
  }
  const bool pairSource = sub == VCVT_F2W;
  const int xs = pairSource ? AcquireVector(s, KIND_FLOAT_VECTOR, true) : LaneZeroOf(s, -1, true);
  const int t = AllocateVector(KIND_FLOAT_VECTOR);
  uint32_t to = KIND_FLOAT_VECTOR;
  bool lowOnly = true;  // the high half of the destination pair becomes 0
  switch (sub) {
    case DCVT_F2I:
      EmitRegisterForm(F32X_CVTPS2DQ, 3, t, xs);
      to = KIND_INTEGER_PAIR;
      break;
    case DCVT_I2F:
      EmitRegisterForm(F32X_CVTDQ2PS, 2, t, xs);
      break;
    case DCVT_F2D:
      EmitRegisterForm(F32X_CVTPS2PD, 2, t, xs);
      to = KIND_DOUBLE_PAIR;
      lowOnly = false;
      break;
    case VCVT_W2F:  // each word into the high half of its doubleword, then down with its sign
      EmitRegisterForm(F32X_MOVQ, 3, t, xs);
      EmitRegisterForm(F32X_PUNPCKLWD, 3, t, t);
      EmitRegisterForm(F32X_PSRAD_IMM, 3, 4, t, 16, 1);
      EmitRegisterForm(F32X_CVTDQ2PS, 2, t, t);
      lowOnly = false;
      break;
    default:  // VCVT_F2W: NaN passes the clamp, becomes 0x80000000, then -32768
      LoadConstant(t, CONSTANT_WORD_MAX_FLOATS);
      EmitRegisterForm(F32X_MINPS, 2, t, xs);
      EmitRegisterForm(F32X_CVTPS2DQ, 3, t, t);
      EmitRegisterForm(F32X_PACKSSDW, 3, t, t);
      to = KIND_INTEGER_PAIR;
      break;
  }
  if (pairSource) {
    ReleaseVector(xs, KIND_FLOAT_VECTOR);
  } else {
    ReleaseLaneZero(xs);
  }
  const int xd = AcquireVector(d, to, false);
  if (lowOnly) {
    EmitRegisterForm(F32X_MOVQ, 3, xd, t);
  } else {
    EmitRegisterForm(F32X_MOVAPS, 2, xd, t);
  }
  ReleaseVector(t, KIND_FLOAT_VECTOR);
  FinishWrite(xd, to);
}

void X86SSE2Assembler::EmitFloat32Operation(uint8_t sub, uint8_t d, uint8_t s,
                                            const void* routine) {
  const uint32_t pairs = PairOperands(OP_FLOAT32, sub);
  const bool fits = IsCacheable(d) && IsCacheable(s) && !((pairs & PAIR_DEST) && (d & 1)) &&
                    !((pairs & PAIR_SOURCE) && (s & 1));
  if (!fits) {
    Zorvik2Assembler::EmitFloat32Operation(sub, d, s, routine);
  } else if (sub <= F32_MIN) {
    Float32Scalar(sub, d, s);
  } else if (sub >= DCVT_F2I) {
    Float32Convert(sub, d, s);
  } else {
    Float32Vector(sub, d, s);
  }
}

// ---- vector moves ----

// d ^= (d ^ s) AND mask: the bits of s where the mask is set (of single
// registers or of pairs, the mask's pair the even register's).
void X86SSE2Assembler::MaskMerge(uint8_t d, uint8_t s, uint8_t m, uint32_t kind) {
  const int xm = AcquireVector(m, kind, true);
  const int xs = AcquireVector(s, kind, true);
  const int xd = AcquireVector(d, kind, true);
  const int t = AllocateVector(KIND_FLOAT_VECTOR);
  EmitRegisterForm(F32X_MOVAPS, 2, t, xd);
  EmitRegisterForm(F32X_XORPS, 2, t, xs);
  EmitRegisterForm(F32X_ANDPS, 2, t, xm);
  EmitRegisterForm(F32X_XORPS, 2, xd, t);
  ReleaseVector(t, KIND_FLOAT_VECTOR);
  ReleaseVector(xs, kind);
  ReleaseVector(xm, kind);
  FinishWrite(xd, kind);
}

void X86SSE2Assembler::EmitMaskMove(uint8_t d, uint8_t s, uint8_t m) {
  if (StaysInGeneral(d, s) && HalfOf(m) < 0) {
    X86GenericAssembler::EmitMaskMove(d, s, m);
    return;
  }
  if (!IsCacheable(d) || !IsCacheable(s) || !IsCacheable(m)) {
    BeforeGeneric();
    X86GenericAssembler::EmitMaskMove(d, s, m);
    AfterGeneric(d);
    return;
  }
  MaskMerge(d, s, m, KIND_INTEGER);
}

// pshufd takes every lane from its source, so d may be s.
void X86SSE2Assembler::VectorShuffle(uint8_t d, uint8_t s, uint8_t count) {
  const int xs = AcquireVector(s, KIND_FLOAT_VECTOR, true);
  const int xd = AcquireVector(d, KIND_FLOAT_VECTOR, false);
  EmitRegisterForm(F32X_PSHUFD, 3, xd, xs, count, 1);
  ReleaseVector(xs, KIND_FLOAT_VECTOR);
  FinishWrite(xd, KIND_FLOAT_VECTOR);
}

bool X86SSE2Assembler::EmitVectorOperation(uint8_t sub, uint8_t d, uint8_t s, uint8_t byte,
                                           const void* routine) {
  const bool fits = IsCacheable(d) && IsCacheable(s) && !(d & 1) && !(s & 1) &&
                    (sub != VECTOR_MASKMOVE || IsCacheable(byte & 0xFE));
  if (!fits) {
    return Zorvik2Assembler::EmitVectorOperation(sub, d, s, byte, routine);
  }
  if (sub == VECTOR_MASKMOVE) {
    MaskMerge(d, s, byte & 0xFE, KIND_FLOAT_VECTOR);
  } else {
    VectorShuffle(d, s, byte);
  }
  return false;
}

// ---- conversions between doubles and integers ----

// cvtsd2si rounds as the interpreter's conversion does (nearest even) and
// gives 0x8000000000000000 for NaN and out of range.
void X86SSE2Assembler::DoubleToInteger(uint8_t d, uint8_t s) {
  const int xs = AcquireVector(s, KIND_DOUBLE, true);
  EncodeInstruction(0xF20F2D, 3, RAX, false, xs, 0, kNoRegister, 0, 0, 0, REX_W);
  ReleaseVector(xs, KIND_DOUBLE);
  const int xd = AcquireVector(d, KIND_INTEGER, false);
  MoveFromGeneral(xd, RAX);
  FinishWrite(xd, KIND_INTEGER);
}

void X86SSE2Assembler::EmitConvert(uint8_t opcode, uint8_t d, uint8_t s, const void* routine) {
  if (!IsCacheable(d) || !IsCacheable(s)) {
    Zorvik2Assembler::EmitConvert(opcode, d, s, routine);
    return;
  }
  if (opcode == OP_CVT_F2I) {
    DoubleToInteger(d, s);
    return;
  }
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  MoveToGeneral(RAX, xs);
  ReleaseVector(xs, KIND_INTEGER);
  const int xd = AcquireVector(d, KIND_DOUBLE, false);
  EmitRegisterForm(F32X_PXOR, 3, xd, xd);  // cvtsi2sd keeps the rest of xd: no wait on it
  EncodeInstruction(0xF20F2A, 3, xd, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);
  FinishWrite(xd, KIND_DOUBLE);
}

// ---- moves into halves of pairs ----

// movsd and movhlps bring a low or a high half into the low half, movlhps
// and shufpd (1 from the destination, 2 from the source) into the high
// half; from the register block, movlps and movhps. Bits move unchanged.
bool X86SSE2Assembler::TryMergeMove(uint8_t d, uint8_t s) {
  const int half = HalfOf(d);
  if (half < 0 || (slots[half].kind != KIND_DOUBLE_PAIR && slots[half].kind != KIND_FLOAT_VECTOR)) {
    return false;
  }
  const int xd = half / 2;
  const bool high = half % 2 != 0;
  const int from = HalfOf(s);
  if (from < 0) {
    EmitSlotForm(high ? 0x0F16 : 0x0F12, 2, xd, s);  // movhps / movlps
  } else if (!high) {
    if (from % 2 == 0) {
      EmitRegisterForm(F32X_MOVSD, 3, xd, from / 2);
    } else {
      EmitRegisterForm(F32X_MOVHLPS, 2, xd, from / 2);
    }
  } else if (from % 2 == 0) {
    EmitRegisterForm(F32X_MOVLHPS, 2, xd, from / 2);
  } else {
    EmitRegisterForm(F32X_SHUFPD, 3, xd, from / 2, 2, 1);
  }
  Take(2 * xd);
  Take(2 * xd + 1);
  ReleaseVector(xd, slots[half].kind);
  slots[half].dirty = 1;
  return true;
}

}  // namespace QYSZorvik2JIT
