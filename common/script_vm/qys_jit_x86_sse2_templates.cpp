// QYSZorvik2JIT::X86SSE2Assembler: the instruction templates on the XMM
// register cache. Each computes exactly what the interpreter computes for
// its opcode; an operation without a template here (or on sp, which r12d
// mirrors) is the generic generator's, with the register block made current
// before it and the registers it writes forgotten after.
#include <cstdint>

#include "common/script_vm/qys_jit_x86_encoder.h"
#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2JIT {

using namespace X86;
using namespace QYSZorvik2Processor;

namespace {

// SSE2 instructions of the templates.
enum : uint32_t {
  SSE_MOVQ = 0xF30F7E, SSE_MOVSD = 0xF20F10, SSE_MOVDQA = 0x660F6F, SSE_PADDQ = 0x660FD4,
  SSE_PSUBQ = 0x660FFB, SSE_PAND = 0x660FDB, SSE_POR = 0x660FEB, SSE_PXOR = 0x660FEF,
  SSE_PCMPEQD = 0x660F76, SSE_PSHUFD = 0x660F70, SSE_PMULUDQ = 0x660FF4, SSE_XORPD = 0x660F57,
  SSE_SHIFT_IMM = 0x660F73,  // /2 psrlq, /6 psllq
  SSE_PSRLQ = 0x660FD3, SSE_PSLLQ = 0x660FF3, SSE_MOVQ_FROM_GPR = 0x660F6E,
  SSE_CMPSD = 0xF20FC2, SSE_SHIFT_DWORDS_IMM = 0x660F72,  // /4 psrad
  SSE_PUNPCKLDQ = 0x660F62,
};
constexpr int kPsrlqExtension = 2;
constexpr int kPsllqExtension = 6;
constexpr int kPsradExtension = 4;

}  // namespace

bool X86SSE2Assembler::IsCacheable(uint8_t r) const { return r != REG_SP; }

bool X86SSE2Assembler::StaysInGeneral(int d, int s) const {
  return !m_inLoop && HalfOf(d) < 0 && (s < 0 || HalfOf(s) < 0);
}

int X86SSE2Assembler::CopyInto(uint8_t d, uint8_t s, uint32_t kind, int* source) {
  const int xs = AcquireVector(s, kind, true);
  int xd = xs;
  if (d != s) {
    xd = AcquireVector(d, kind, false);
    EmitRegisterForm(kind == KIND_DOUBLE ? SSE_MOVSD : SSE_MOVQ, 3, xd, xs);
  }
  if (source) {
    *source = xs;
  } else if (d != s) {
    ReleaseVector(xs, kind);
  }
  return xd;
}

void X86SSE2Assembler::FinishWrite(int xd, uint32_t kind) {
  MarkVectorDirty(xd);
  ReleaseVector(xd, kind);
}

// ---- moves and immediates ----

void X86SSE2Assembler::EmitMove(uint8_t d, uint8_t s) {
  if (d == s) {
    return;
  }
  if (StaysInGeneral(d, s)) {
    X86GenericAssembler::EmitMove(d, s);
    return;
  }
  if (!IsCacheable(d) || !IsCacheable(s)) {
    BeforeGeneric();
    X86GenericAssembler::EmitMove(d, s);
    AfterGeneric(d);
    return;
  }
  if (TryMergeMove(d, s)) {
    return;
  }
  const uint32_t kind = kindOfRegister[s] == KIND_DOUBLE ? KIND_DOUBLE : KIND_INTEGER;
  FinishWrite(CopyInto(d, s, kind), kind);
}

void X86SSE2Assembler::EmitMoveImm64(uint8_t d, uint64_t value) {
  if (StaysInGeneral(d, -1)) {
    X86GenericAssembler::EmitMoveImm64(d, value);
    return;
  }
  if (!IsCacheable(d)) {
    BeforeGeneric();
    X86GenericAssembler::EmitMoveImm64(d, value);
    AfterGeneric(d);
    return;
  }
  const int xd = AcquireVector(d, KIND_INTEGER, false);
  Emit(EncodeRegisterInOpcode(0xB8, RAX, static_cast<int64_t>(value), 8, REX_W));
  MoveFromGeneral(xd, RAX);
  FinishWrite(xd, KIND_INTEGER);
}

void X86SSE2Assembler::EmitAddImm(uint8_t d, uint8_t s, int32_t value) {
  if (StaysInGeneral(d, s)) {
    X86GenericAssembler::EmitAddImm(d, s, value);
    return;
  }
  if (!IsCacheable(d) || !IsCacheable(s)) {
    BeforeGeneric();
    X86GenericAssembler::EmitAddImm(d, s, value);
    AfterGeneric(d);
    return;
  }
  const int held = InGeneral(s);
  if (held >= 0 && value != 0) {  // on from the general register, back into d's XMM
    if (d == s) {
      bufferMain->TakeBack(m_generalWritten);  // the move of the value this one replaces
    }
    EncodeInstruction(0x81, 1, 0, false, held, 0, kNoRegister, 0, value, 4, REX_W);  // add
    const int xd = AcquireVector(d, KIND_INTEGER, false);
    const uint8_t* written = CurrentAddress();
    MoveFromGeneral(xd, held);
    FinishWrite(xd, KIND_INTEGER);
    NoteInGeneral(d, held, written);
    return;
  }
  const int xd = CopyInto(d, s, KIND_INTEGER);
  if (value == 1 || value == -1) {  // all ones subtracted or added: no general register
    const int t = AllOnes();
    EmitRegisterForm(value == 1 ? SSE_PSUBQ : SSE_PADDQ, 3, xd, t);
    ReleaseVector(t, KIND_INTEGER_PAIR);
  } else if (value != 0) {  // the sign-extended immediate into a temporary, off the value's path
    const int t = AllocateVector(KIND_INTEGER);
    Emit(EncodeRegisterInOpcode(0xB8, RAX, value, 8, REX_W));
    MoveFromGeneral(t, RAX);
    EmitRegisterForm(SSE_PADDQ, 3, xd, t);
    ReleaseVector(t, KIND_INTEGER);
  }
  FinishWrite(xd, KIND_INTEGER);
}

// 0 and 1 need no multiply, -1 is a negation; other factors multiply in
// rax, the source read from its XMM register or its slot, so the cache
// stays as it is around them.
void X86SSE2Assembler::EmitMulImm(uint8_t d, uint8_t s, int32_t value) {
  if (StaysInGeneral(d, s)) {
    X86GenericAssembler::EmitMulImm(d, s, value);
    return;
  }
  if (!IsCacheable(d) || !IsCacheable(s)) {
    BeforeGeneric();
    X86GenericAssembler::EmitMulImm(d, s, value);
    AfterGeneric(d);
    return;
  }
  if (value != 0 && value != 1 && value != -1) {
    MultiplyInGeneral(d, s, value);
    return;
  }
  if (value == 0) {
    const int xd = AcquireVector(d, KIND_INTEGER, false);
    EmitRegisterForm(SSE_PXOR, 3, xd, xd);
    FinishWrite(xd, KIND_INTEGER);
    return;
  }
  const int xd = CopyInto(d, s, KIND_INTEGER);
  if (value == -1) {
    const int t = AllOnes();
    EmitRegisterForm(SSE_PXOR, 3, xd, t);
    EmitRegisterForm(SSE_PSUBQ, 3, xd, t);
    ReleaseVector(t, KIND_INTEGER_PAIR);
  }
  FinishWrite(xd, KIND_INTEGER);
}

void X86SSE2Assembler::MultiplyInGeneral(uint8_t d, uint8_t s, int32_t value) {
  if (HalfOf(s) >= 0 && LowVectorOf(s) < 0) {
    FlushRegister(s);  // a high half: its slot made current
  }
  LoadOperand(RAX, s);
  EncodeInstruction(0x69, 1, RAX, false, RAX, 0, kNoRegister, 0, value, 4, REX_W);  // imul
  const int xd = AcquireVector(d, KIND_INTEGER, false);
  MoveFromGeneral(xd, RAX);
  FinishWrite(xd, KIND_INTEGER);
}

// ---- shifts ----

// xd = xd >> count, the vacated bits filled with the sign: the sign bit,
// shifted down by the count and negated, covers them. count is an XMM, or
// -1 - the immediate count.
void X86SSE2Assembler::ArithmeticShiftRight(int xd, int count) {
  const int t = AllocateVector(KIND_INTEGER_PAIR);
  LoadConstant(t, CONSTANT_SIGN64);
  EmitRegisterForm(SSE_PAND, 3, t, xd);
  const int u = AllocateVector(KIND_INTEGER_PAIR);
  EmitRegisterForm(SSE_PXOR, 3, u, u);
  for (int x : {t, xd}) {
    if (count >= 0) {
      EmitRegisterForm(SSE_PSRLQ, 3, x, count);
    } else {
      EmitRegisterForm(SSE_SHIFT_IMM, 3, kPsrlqExtension, x, -1 - count, 1);
    }
  }
  EmitRegisterForm(SSE_PSUBQ, 3, u, t);
  EmitRegisterForm(SSE_POR, 3, xd, u);
  ReleaseVector(u, KIND_INTEGER_PAIR);
  ReleaseVector(t, KIND_INTEGER_PAIR);
}

// Counts of 64 and more give 0, or the sign for sra, as in the interpreter.
void X86SSE2Assembler::EmitShiftImm(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count) {
  if (StaysInGeneral(d, s)) {
    X86GenericAssembler::EmitShiftImm(opcode, d, s, count);
    return;
  }
  if (!IsCacheable(d) || !IsCacheable(s)) {
    BeforeGeneric();
    X86GenericAssembler::EmitShiftImm(opcode, d, s, count);
    AfterGeneric(d);
    return;
  }
  const bool arithmetic = opcode == OP_SRA_IMM;
  if (count >= 64 && !arithmetic) {
    const int xd = AcquireVector(d, KIND_INTEGER, false);
    EmitRegisterForm(SSE_PXOR, 3, xd, xd);
    FinishWrite(xd, KIND_INTEGER);
    return;
  }
  const int xd = CopyInto(d, s, KIND_INTEGER);
  const int bits = count >= 64 ? 63 : count;
  if (bits != 0) {
    if (arithmetic) {
      ArithmeticShiftRight(xd, -1 - bits);
    } else {
      EmitRegisterForm(SSE_SHIFT_IMM, 3, opcode == OP_SRL_IMM ? kPsrlqExtension : kPsllqExtension,
                       xd, bits, 1);
    }
  }
  FinishWrite(xd, KIND_INTEGER);
}

// The count register's low 6 bits, as the interpreter's shifts take it.
bool X86SSE2Assembler::TryShiftByRegister(uint8_t opcode, uint8_t d, uint8_t s) {
  const int xd = AcquireVector(d, KIND_INTEGER, true);
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  const int t = AllocateVector(KIND_INTEGER_PAIR);
  LoadConstant(t, CONSTANT_MASK63);
  EmitRegisterForm(SSE_PAND, 3, t, xs);
  ReleaseVector(xs, KIND_INTEGER);
  if (opcode == OP_SRA) {
    ArithmeticShiftRight(xd, t);
  } else {
    EmitRegisterForm(opcode == OP_SRL ? SSE_PSRLQ : SSE_PSLLQ, 3, xd, t);
  }
  ReleaseVector(t, KIND_INTEGER_PAIR);
  FinishWrite(xd, KIND_INTEGER);
  return true;
}

// ---- two-register operations ----

// All ones when both 64 bits are equal: the equal doublewords, ANDed with
// themselves exchanged within each lane.
bool X86SSE2Assembler::TryCompareEqual(bool equal, uint8_t d, uint8_t s) {
  if (d == s) {
    const int xd = AcquireVector(d, KIND_INTEGER, false);
    EmitRegisterForm(equal ? SSE_PCMPEQD : SSE_PXOR, 3, xd, xd);
    FinishWrite(xd, KIND_INTEGER);
    return true;
  }
  const int xd = AcquireVector(d, KIND_INTEGER, true);
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  EmitRegisterForm(SSE_PCMPEQD, 3, xd, xs);
  ReleaseVector(xs, KIND_INTEGER);
  const int t = AllocateVector(KIND_INTEGER_PAIR);
  EmitRegisterForm(SSE_PSHUFD, 3, t, xd, 0xB1, 1);
  EmitRegisterForm(SSE_PAND, 3, xd, t);
  if (!equal) {
    EmitRegisterForm(SSE_PCMPEQD, 3, t, t);
    EmitRegisterForm(SSE_PXOR, 3, xd, t);
  }
  ReleaseVector(t, KIND_INTEGER_PAIR);
  FinishWrite(xd, KIND_INTEGER);
  return true;
}

// xd = xd * xs modulo 2^64: low(a) low(b) + ((high(a) low(b) + low(a)
// high(b)) << 32), from pmuludq's 32 x 32-bit products.
void X86SSE2Assembler::EmitMultiply64(int xd, int xs) {
  const int t = AllocateVector(KIND_INTEGER_PAIR);
  const int u = AllocateVector(KIND_INTEGER_PAIR);
  const int v = AllocateVector(KIND_INTEGER_PAIR);
  EmitRegisterForm(SSE_MOVDQA, 3, t, xd);
  EmitRegisterForm(SSE_PMULUDQ, 3, t, xs);  // low(a) low(b)
  EmitRegisterForm(SSE_MOVDQA, 3, u, xd);
  EmitRegisterForm(SSE_SHIFT_IMM, 3, kPsrlqExtension, u, 32, 1);
  EmitRegisterForm(SSE_PMULUDQ, 3, u, xs);  // high(a) low(b)
  EmitRegisterForm(SSE_MOVDQA, 3, v, xs);
  EmitRegisterForm(SSE_SHIFT_IMM, 3, kPsrlqExtension, v, 32, 1);
  EmitRegisterForm(SSE_PMULUDQ, 3, v, xd);  // low(a) high(b)
  EmitRegisterForm(SSE_PADDQ, 3, u, v);
  EmitRegisterForm(SSE_SHIFT_IMM, 3, kPsllqExtension, u, 32, 1);
  EmitRegisterForm(SSE_PADDQ, 3, t, u);
  EmitRegisterForm(SSE_MOVDQA, 3, xd, t);
  ReleaseVector(v, KIND_INTEGER_PAIR);
  ReleaseVector(u, KIND_INTEGER_PAIR);
  ReleaseVector(t, KIND_INTEGER_PAIR);
}

// cmp.lt, le, gt, ge (signed), cmp.c (below) and cmp.cz (below or equal):
// all ones or 0. The operands go to general registers for one cmp and
// setcc: on x86-64 that is shorter than building a signed 64-bit mask from
// doubleword compares.
bool X86SSE2Assembler::TryCompareOrder(uint8_t opcode, uint8_t d, uint8_t s) {
  CompareOrder(opcode, d, d, s);
  return true;
}

void X86SSE2Assembler::CompareOrder(uint8_t opcode, uint8_t d, uint8_t first, uint8_t s) {
  static const uint8_t kConditions[6] = {0xC, 0xE, 0xF, 0xD, 0x2, 0x6};  // l le g ge b be
  const uint8_t condition = kConditions[opcode - OP_CMP_LT];
  const int xa = AcquireVector(first, KIND_INTEGER, true);
  MoveToGeneral(RAX, xa);
  if (LowVectorOf(s) >= 0 || s == first) {
    const int xs = AcquireVector(s, KIND_INTEGER, true);
    MoveToGeneral(RCX, xs);
    ReleaseVector(xs, KIND_INTEGER);
    EncodeInstruction(0x3B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // cmp rax, rcx
  } else {
    // s held nowhere (or in a high half, written back): compared in its slot
    FlushRegister(s);
    EncodeInstruction(0x3B, 1, RAX, true, RBX, 8 * s, kNoRegister, 0, 0, 0, REX_W);
  }
  EncodeInstruction(0x0F90 | condition, 2, 0, false, RDX, 0, kNoRegister, 0, 0, 0);  // setcc dl
  EncodeInstruction(0x0FB6, 2, RDX, false, RDX, 0, kNoRegister, 0, 0, 0);  // movzx edx, dl
  EncodeInstruction(0xF7, 1, 3, false, RDX, 0, kNoRegister, 0, 0, 0, REX_W);  // neg rdx
  int xd = xa;
  if (first != d) {
    ReleaseVector(xa, KIND_INTEGER);
    xd = AcquireVector(d, KIND_INTEGER, false);
  }
  MoveFromGeneral(xd, RDX);
  FinishWrite(xd, KIND_INTEGER);
  m_compareInRdx = d;
  m_compareEnd = CurrentAddress();
}

void X86SSE2Assembler::MoveToGeneral(int gpr, int xmm) {
  EncodeInstruction(0x660F7E, 3, xmm, false, gpr, 0, kNoRegister, 0, 0, 0, REX_W);  // movq
}

void X86SSE2Assembler::MoveFromGeneral(int xmm, int gpr) {
  EncodeInstruction(SSE_MOVQ_FROM_GPR, 3, xmm, false, gpr, 0, kNoRegister, 0, 0, 0, REX_W);
}

// fcmp.ne, eq, lt, le by cmpsd's predicates 4, 0, 1, 2 (ne holds for NaN,
// the others do not); gt and ge are lt and le on the exchanged operands.
bool X86SSE2Assembler::TryCompareDouble(uint8_t opcode, uint8_t d, uint8_t s) {
  static const uint8_t kPredicates[6] = {4, 0, 1, 2, 1, 2};
  const uint8_t predicate = kPredicates[opcode - OP_FCMP_NE];
  const bool exchanged = opcode == OP_FCMP_GT || opcode == OP_FCMP_GE;
  const int xd = AcquireVector(d, KIND_DOUBLE, true);
  const int xs = AcquireVector(s, KIND_DOUBLE, true);
  if (exchanged) {
    const int t = AllocateVector(KIND_DOUBLE);
    EmitRegisterForm(SSE_MOVQ, 3, t, xs);
    EmitRegisterForm(SSE_CMPSD, 3, t, xd, predicate, 1);
    EmitRegisterForm(SSE_MOVQ, 3, xd, t);
    ReleaseVector(t, KIND_DOUBLE);
  } else {
    EmitRegisterForm(SSE_CMPSD, 3, xd, xs, predicate, 1);
  }
  ReleaseVector(xs, KIND_DOUBLE);
  slots[2 * xd].kind = KIND_INTEGER;
  kindOfRegister[d] = KIND_INTEGER;
  FinishWrite(xd, KIND_INTEGER);
  return true;
}

bool X86SSE2Assembler::TryBinary(uint8_t opcode, uint8_t d, uint8_t s) {
  if (opcode == OP_CMP_EQ || opcode == OP_CMP_NE) {
    return TryCompareEqual(opcode == OP_CMP_EQ, d, s);
  }
  if (opcode >= OP_CMP_LT && opcode <= OP_CMP_CZ) {
    return TryCompareOrder(opcode, d, s);
  }
  if (opcode >= OP_FCMP_NE && opcode <= OP_FCMP_GE) {
    return TryCompareDouble(opcode, d, s);
  }
  if (opcode >= OP_SRL && opcode <= OP_SLL) {
    return TryShiftByRegister(opcode, d, s);
  }
  uint32_t instruction = 0;
  uint32_t kind = KIND_INTEGER;
  switch (opcode) {
    case OP_ADD: instruction = SSE_PADDQ; break;
    case OP_SUB: instruction = SSE_PSUBQ; break;
    case OP_AND: instruction = SSE_PAND; break;
    case OP_OR: instruction = SSE_POR; break;
    case OP_XOR: instruction = SSE_PXOR; break;
    case OP_MUL: break;
    case OP_FADD: instruction = 0xF20F58; kind = KIND_DOUBLE; break;  // addsd
    case OP_FSUB: instruction = 0xF20F5C; kind = KIND_DOUBLE; break;  // subsd
    case OP_FMUL: instruction = 0xF20F59; kind = KIND_DOUBLE; break;  // mulsd
    case OP_FDIV: instruction = 0xF20F5E; kind = KIND_DOUBLE; break;  // divsd
    default: return false;
  }
  const int xd = AcquireVector(d, kind, true);
  const int xs = AcquireVector(s, kind, true);
  if (opcode == OP_MUL) {
    EmitMultiply64(xd, xs);
  } else {
    EmitRegisterForm(instruction, 3, xd, xs);
  }
  ReleaseVector(xs, kind);
  FinishWrite(xd, kind);
  return true;
}

void X86SSE2Assembler::EmitBinary(uint8_t opcode, uint8_t d, uint8_t s) {
  const bool integer = opcode < OP_FADD || opcode >= OP_CMP_NE;
  if (integer && StaysInGeneral(d, s)) {
    X86GenericAssembler::EmitBinary(opcode, d, s);
    return;
  }
  if (IsCacheable(d) && IsCacheable(s) && TryBinary(opcode, d, s)) {
    return;
  }
  BeforeGeneric();
  X86GenericAssembler::EmitBinary(opcode, d, s);
  AfterGeneric(d);
}

void X86SSE2Assembler::EmitMoveThenBinary(uint8_t opcode, uint8_t d, uint8_t s, uint8_t t) {
  if (StaysInGeneral(d, s) && StaysInGeneral(d, t)) {
    X86GenericAssembler::EmitMoveThenBinary(opcode, d, s, t);
    return;
  }
  const bool ordered = opcode >= OP_CMP_LT && opcode <= OP_CMP_CZ;
  if (!ordered || !IsCacheable(d) || !IsCacheable(s) || !IsCacheable(t)) {
    Zorvik2Assembler::EmitMoveThenBinary(opcode, d, s, t);
    return;
  }
  CompareOrder(opcode, d, s, t);
}

// The low 32 bits sign-extended without leaving the vector unit (a counter
// of a loop cut to int each round would otherwise cross to a general
// register and back on its chain): the sign spread over a copy's dwords,
// interleaved above the value, the high half cleared.
void X86SSE2Assembler::SignExtendLowDword(uint8_t d, uint8_t s) {
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  const int xd = d == s ? xs : AcquireVector(d, KIND_INTEGER, false);
  const int t = AllocateVector(KIND_INTEGER_PAIR);
  EmitRegisterForm(SSE_PSHUFD, 3, t, xs, 0x00, 1);
  EmitRegisterForm(SSE_SHIFT_DWORDS_IMM, 3, kPsradExtension, t, 31, 1);
  if (xd != xs) {
    EmitRegisterForm(SSE_MOVQ, 3, xd, xs);
    ReleaseVector(xs, KIND_INTEGER);
  }
  EmitRegisterForm(SSE_PUNPCKLDQ, 3, xd, t);
  ReleaseVector(t, KIND_INTEGER_PAIR);
  EmitRegisterForm(SSE_MOVQ, 3, xd, xd);
  FinishWrite(xd, KIND_INTEGER);
}

void X86SSE2Assembler::SignExtend(uint8_t opcode, uint8_t d, uint8_t s) {
  if (opcode == OP_SX_DQ) {
    SignExtendLowDword(d, s);
    return;
  }
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  MoveToGeneral(RAX, xs);
  // movsx rax, ax / al
  EncodeInstruction(opcode == OP_SX_WQ ? 0x0FBF : 0x0FBE, 2, RAX, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);
  const int xd = d == s ? xs : AcquireVector(d, KIND_INTEGER, false);
  MoveFromGeneral(xd, RAX);
  if (d != s) {
    ReleaseVector(xs, KIND_INTEGER);
  }
  FinishWrite(xd, KIND_INTEGER);
}

void X86SSE2Assembler::SignedMultiplyLowHalves(uint8_t d, uint8_t s) {
  const int xd = AcquireVector(d, KIND_INTEGER, true);
  const int xs = AcquireVector(s, KIND_INTEGER, true);
  MoveToGeneral(RAX, xd);
  MoveToGeneral(RCX, xs);
  ReleaseVector(xs, KIND_INTEGER);
  EncodeInstruction(0x63, 1, RAX, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // movsxd rax, eax
  EncodeInstruction(0x63, 1, RCX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // movsxd rcx, ecx
  EncodeInstruction(0x0FAF, 2, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // imul rax, rcx
  MoveFromGeneral(xd, RAX);
  FinishWrite(xd, KIND_INTEGER);
}

// ---- divisions ----

// rax / rcx by idiv or div; the remainder opcodes take rdx. Operands that
// both fit in 32 bits unsigned divide by div ecx, which is several times
// faster than the 64-bit forms on many processors and gives the same
// quotient and remainder (both are non-negative). The signed forms meet a
// divisor of -1 apart, where idiv would fault on INT64_MIN: the quotient is
// the negation and the remainder 0, as the interpreter's routines give. The
// zero check came before.
void X86SSE2Assembler::EmitDivide(uint8_t opcode, uint8_t d, uint8_t s, const void* routine) {
  DivideInline(opcode, d, s, routine, nullptr, false);
}

Fixups X86SSE2Assembler::EmitDivideExpecting(uint8_t opcode, uint8_t d, uint8_t s,
                                             int32_t divisor, bool lowHalf, const void* routine) {
  return DivideInline(opcode, d, s, routine, &divisor, lowHalf);
}

// With an expected divisor the zero check and the general code lie in the
// second buffer, which comes back with its result where the multiply leaves
// it; a zero divisor leaves with the values the cache held before the
// instruction written back.
Fixups X86SSE2Assembler::DivideInline(uint8_t opcode, uint8_t d, uint8_t s, const void* routine,
                                      const int32_t* expected, bool lowHalf) {
  Fixups zero;
  if (!IsCacheable(d) || !IsCacheable(s)) {
    if (expected) {
      zero.Add(EmitZeroCheck(s, lowHalf));
    }
    EmitHelper(routine, HELPER_RR, d, s, 0);
    return zero;
  }
  if (expected) {
    return DivideExpected(opcode, d, d, s, *expected, lowHalf);
  }
  const bool remainder = opcode == OP_MOD || opcode == OP_MOD_QD || opcode == OP_IMOD_QD;
  if (HalfOf(s) < 0) {  // a divisor the cache does not hold is read from its slot
    X86GenericAssembler::LoadOperand(RCX, s);
  } else {
    const int xs = AcquireVector(s, KIND_INTEGER, true);
    MoveToGeneral(RCX, xs);
    ReleaseVector(xs, KIND_INTEGER);
  }
  const int xd = AcquireVector(d, KIND_INTEGER, true);
  MoveToGeneral(RAX, xd);
  GeneralDivide(opcode);
  MoveFromGeneral(xd, remainder ? RDX : RAX);
  FinishWrite(xd, KIND_INTEGER);
  return zero;
}

// The dividend goes straight into rcx, where the multiply reads it, and the
// divisor is compared where it lies (its slot, when the cache does not hold
// it), so the line the expected divisor takes loads neither into rax first.
// The other values' path takes them into rax and rcx for the general divide
// and comes back with the result where the multiply leaves it, which the
// next instruction may read there.
Fixups X86SSE2Assembler::EmitMoveThenDivideExpecting(uint8_t opcode, uint8_t d, uint8_t m,
                                                     uint8_t s, int32_t divisor, bool lowHalf,
                                                     const void* routine) {
  if (!IsCacheable(d) || !IsCacheable(m) || !IsCacheable(s) || StaysInGeneral(d, m)) {
    return Zorvik2Assembler::EmitMoveThenDivideExpecting(opcode, d, m, s, divisor, lowHalf,
                                                         routine);
  }
  return DivideExpected(opcode, d, m, s, divisor, lowHalf);
}

Fixups X86SSE2Assembler::DivideExpected(uint8_t opcode, uint8_t d, uint8_t m, uint8_t s,
                                        int32_t divisor, bool lowHalf) {
  const bool remainder = opcode == OP_MOD || opcode == OP_MOD_QD || opcode == OP_IMOD_QD;
  const uint32_t rex = lowHalf ? 0u : uint32_t{REX_W};
  const int xm = m == d ? -1 : AcquireVector(m, KIND_INTEGER, true);
  const int xd = AcquireVector(d, KIND_INTEGER, m == d);
  MoveToGeneral(RCX, xm < 0 ? xd : xm);
  if (xm >= 0) {
    ReleaseVector(xm, KIND_INTEGER);
  }
  const int xs = HalfOf(s) < 0 ? -1 : AcquireVector(s, KIND_INTEGER, true);
  if (xs < 0) {
    EncodeInstruction(0x81, 1, 7, true, RBX, 8 * s, kNoRegister, 0, divisor, 4,
                      rex);  // cmp [slot], divisor
  } else {
    MoveToGeneral(RAX, xs);
    EncodeInstruction(0x81, 1, 7, false, RAX, 0, kNoRegister, 0, divisor, 4,
                      rex);  // cmp rax, divisor
  }
  const Fixup other = JumpIf(0x5);  // jne
  DivideByKnownConstant(opcode, divisor, true);
  SwapBuffers();
  PatchRelative(other, CurrentAddress());
  EncodeInstruction(0x8B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rax, rcx
  if (xm >= 0) {
    MoveFromGeneral(xd, RCX);  // the move's write, for this path's zero divisor
  }
  if (xs < 0) {
    X86GenericAssembler::LoadOperand(RCX, s);
  } else {
    MoveToGeneral(RCX, xs);
  }
  Fixups found;
  found.Add(JumpIfRcxZero(lowHalf));
  GeneralDivide(opcode);
  const Fixup back = JumpIf(0xFF);
  SwapBuffers();
  PatchRelative(back, CurrentAddress());
  if (xs >= 0) {
    ReleaseVector(xs, KIND_INTEGER);
  }
  if (xm >= 0) {
    MarkVectorDirty(xd);  // what the zero divisor's path writes back
  }
  const Fixups zero = WritingBackOnExit(found);
  const int result = remainder ? RDX : RAX;
  const uint8_t* written = CurrentAddress();
  MoveFromGeneral(xd, result);
  FinishWrite(xd, KIND_INTEGER);
  NoteInGeneral(d, result, written);
  return zero;
}

// rax / rcx (as opcode reads them) into rax, the remainder into rdx.
void X86SSE2Assembler::GeneralDivide(uint8_t opcode) {
  const bool remainder = opcode == OP_MOD || opcode == OP_MOD_QD || opcode == OP_IMOD_QD;
  const bool isSigned = opcode == OP_DIV || opcode == OP_MOD || opcode == OP_IDIV_QD ||
                        opcode == OP_IMOD_QD;
  if (opcode == OP_IDIV_QD || opcode == OP_IMOD_QD) {
    EncodeInstruction(0x63, 1, RCX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // movsxd rcx, ecx
  } else if (!isSigned) {
    EncodeInstruction(0x89, 1, RCX, false, RCX, 0, kNoRegister, 0, 0, 0);  // mov ecx, ecx
  }
  EncodeInstruction(0x8B, 1, RDX, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdx, rax
  EncodeInstruction(0x0B, 1, RDX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // or rdx, rcx
  EncodeInstruction(0xC1, 1, 5, false, RDX, 0, kNoRegister, 0, 32, 1, REX_W);   // shr rdx, 32
  const Fixup wide = JumpIf(0x5);                                                // jne
  EncodeInstruction(0xF7, 1, 6, false, RCX, 0, kNoRegister, 0, 0, 0);           // div ecx (edx 0)
  const Fixup narrowDone = JumpIf(0xFF);
  PatchRelative(wide, CurrentAddress());
  Fixup minusOne = nullptr;
  if (isSigned) {
    EncodeInstruction(0x83, 1, 7, false, RCX, 0, kNoRegister, 0, -1, 1, REX_W);  // cmp rcx, -1
    minusOne = JumpIf(0x4);                                                        // je
    const uint8_t cqo[] = {0x48, 0x99};
    Write(cqo, 2);
  } else {
    EncodeInstruction(0x31, 1, RDX, false, RDX, 0, kNoRegister, 0, 0, 0);  // xor edx, edx
  }
  EncodeInstruction(0xF7, 1, isSigned ? 7 : 6, false, RCX, 0, kNoRegister, 0, 0, 0,
                    REX_W);  // idiv / div rcx
  if (minusOne) {
    const Fixup done = JumpIf(0xFF);
    PatchRelative(minusOne, CurrentAddress());
    if (remainder) {
      EncodeInstruction(0x31, 1, RDX, false, RDX, 0, kNoRegister, 0, 0, 0);  // xor edx, edx
    } else {
      EncodeInstruction(0xF7, 1, 3, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // neg rax
    }
    PatchRelative(done, CurrentAddress());
  }
  PatchRelative(narrowDone, CurrentAddress());
}

// fabs clears bit 63 (and with constant 1), fsqrt is sqrtsd, fround is
// cvt.f2i's conversion, as the interpreter's routines compute them; the
// others call their routine.
void X86SSE2Assembler::EmitMathFunction(uint8_t sub, uint8_t d, uint8_t s, const void* routine) {
  if (sub == MATH_FROUND && IsCacheable(d) && IsCacheable(s)) {
    DoubleToInteger(d, s);
    return;
  }
  if ((sub != MATH_FABS && sub != MATH_FSQRT) || !IsCacheable(d) || !IsCacheable(s)) {
    X86GenericAssembler::EmitMathFunction(sub, d, s, routine);
    return;
  }
  const int xs = AcquireVector(s, KIND_DOUBLE, true);
  const int xd = d == s ? xs : AcquireVector(d, KIND_DOUBLE, false);
  if (sub == MATH_FSQRT) {
    EmitRegisterForm(0xF20F51, 3, xd, xs);  // sqrtsd
  } else {
    if (d != s) {
      EmitRegisterForm(SSE_MOVQ, 3, xd, xs);
    }
    const int t = AllocateVector(KIND_INTEGER_PAIR);
    LoadConstant(t, CONSTANT_ABS64);
    EmitRegisterForm(0x660F54, 3, xd, t);  // andpd
    ReleaseVector(t, KIND_INTEGER_PAIR);
  }
  if (d != s) {
    ReleaseVector(xs, KIND_DOUBLE);
  }
  FinishWrite(xd, KIND_DOUBLE);
}

void X86SSE2Assembler::EmitUnary(uint8_t opcode, uint8_t d, uint8_t s) {
  if (opcode != OP_FNEG && StaysInGeneral(d, s)) {
    X86GenericAssembler::EmitUnary(opcode, d, s);
    return;
  }
  if (!IsCacheable(d) || !IsCacheable(s)) {
    BeforeGeneric();
    X86GenericAssembler::EmitUnary(opcode, d, s);
    AfterGeneric(d);
    return;
  }
  if (opcode >= OP_SX_DQ && opcode <= OP_SX_BQ) {
    SignExtend(opcode, d, s);
    return;
  }
  if (opcode == OP_IMUL_DQ) {
    SignedMultiplyLowHalves(d, s);
    return;
  }
  if (opcode == OP_MUL_DQ) {  // the low halves' unsigned 64-bit product
    const int xd = AcquireVector(d, KIND_INTEGER, true);
    const int xs = AcquireVector(s, KIND_INTEGER, true);
    EmitRegisterForm(SSE_PMULUDQ, 3, xd, xs);
    ReleaseVector(xs, KIND_INTEGER);
    FinishWrite(xd, KIND_INTEGER);
    return;
  }
  const uint32_t kind = opcode == OP_FNEG ? KIND_DOUBLE : KIND_INTEGER;
  const int xr = AcquireVector(d, kind, true);
  int t;
  if (opcode == OP_FNEG) {  // bit 63 flipped
    t = AllocateVector(KIND_INTEGER_PAIR);
    LoadConstant(t, CONSTANT_SIGN64);
    EmitRegisterForm(SSE_XORPD, 3, xr, t);
  } else {  // not: x ^ ~0; neg: (x ^ ~0) - ~0
    t = AllOnes();
    EmitRegisterForm(SSE_PXOR, 3, xr, t);
    if (opcode == OP_NEG) {
      EmitRegisterForm(SSE_PSUBQ, 3, xr, t);
    }
  }
  ReleaseVector(t, KIND_INTEGER_PAIR);
  FinishWrite(xr, kind);
}

}  // namespace QYSZorvik2JIT
