// QYSZorvik2JIT::X86SSE2Assembler: the XMM register cache, the shared
// constants and the operations that meet the generic generator's code.
#include "common/script_vm/qys_jit_x86_sse2_assembler.h"

#include <cstring>

#include "common/script_vm/qys_jit_code_buffer.h"
#include "common/script_vm/qys_jit_x86_encoder.h"
#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2JIT {

using namespace X86;

namespace {

bool IsPairKind(uint32_t kind) { return kind >= X86SSE2Assembler::KIND_INTEGER_PAIR; }

// Load and store of a value of each kind at a register slot: single kinds,
// then the pair forms (integer and double singles stored with a used high
// half go as their pair kind).
struct KindForms {
  uint32_t load, store;
};
constexpr KindForms kKindForms[5] = {
    {0xF30F7E, 0x660FD6},  // movq
    {0xF20F10, 0xF20F11},  // movsd
    {0x660F6F, 0x660F7F},  // movdqa
    {0x660F28, 0x660F29},  // movapd
    {0x000F28, 0x000F29},  // movaps
};
uint32_t PairKindOf(uint32_t kind) { return kind < 2 ? kind + 2 : kind; }
int OpcodeLength(uint32_t opcode) { return opcode > 0xFFFF ? 3 : 2; }

// The shared constants, four 32-bit words each, lowest first.
constexpr uint32_t kConstantWords[X86SSE2Assembler::CONSTANT_COUNT][4] = {
    {0, 0x80000000, 0, 0x80000000},                  // bit 63 of each lane
    {0xFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF},  // double magnitude
    {0x80000000, 0, 0x80000000, 0},                  // bit 31 of each lane
    {0x0F, 0, 0, 0},
    {0x1F, 0, 0, 0},
    {0x3F, 0, 0, 0},
    {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},  // float magnitude, lane 0
    {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},  // float magnitudes
    {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},  // 1.0f
    {0, 0x3FF00000, 0, 0x3FF00000},                  // 1.0
    {0x46FFFE00, 0x46FFFE00, 0x46FFFE00, 0x46FFFE00},  // 32767.0f
};

// Where constants point while the code buffer has failed (its code never
// runs).
alignas(16) const uint8_t kNoConstant[16] = {};

}  // namespace

X86SSE2Assembler::X86SSE2Assembler(CodeBuffer* main, CodeBuffer* second)
    : X86GenericAssembler(main, second) {
  for (uint32_t i = 0; i < 2 * kVectors; ++i) {
    slots[i].index = i;
  }
}

uint8_t* X86SSE2Assembler::EmitRegisterForm(uint32_t opcode, int opcodeLength, int reg, int rm,
                                            int64_t immediate, int immediateLength) {
  uint8_t* at = EncodeInstruction(opcode, opcodeLength, reg, false, rm, 0, kNoRegister, 0,
                                  immediate, immediateLength);
  return at;
}

void X86SSE2Assembler::EmitSlotForm(uint32_t opcode, int opcodeLength, int xmm, int r) {
  EncodeInstruction(opcode, opcodeLength, xmm, true, RBX, 8 * r, kNoRegister, 0, 0, 0);
}

void X86SSE2Assembler::EmitLoadKind(int xmm, int reg, uint32_t kind, bool pair) {
  const uint32_t opcode = kKindForms[pair ? PairKindOf(kind) : kind].load;
  EmitSlotForm(opcode, OpcodeLength(opcode), xmm, pair ? (reg & ~1) : reg);
}

void X86SSE2Assembler::EmitStoreKind(int xmm, int reg, uint32_t kind, bool pair) {
  const uint32_t opcode = kKindForms[pair ? PairKindOf(kind) : kind].store;
  EmitSlotForm(opcode, OpcodeLength(opcode), xmm, pair ? (reg & ~1) : reg);
}

const uint8_t* X86SSE2Assembler::ConstantAddress(Constant constant) {
  if (!m_constants[constant]) {
    uint8_t* at = bufferMain->AllocateData(16, 16);
    if (!at) {
      return kNoConstant;  // the buffer failed; its code is never run
    }
    std::memcpy(at, kConstantWords[constant], 16);
    m_constants[constant] = at;
  }
  return m_constants[constant];
}

void X86SSE2Assembler::LoadConstant(int xmm, Constant constant) {
  Emit(EncodeRegisterInOpcode(0xB8, RAX, reinterpret_cast<intptr_t>(ConstantAddress(constant)), 8,
                              REX_W));
  EncodeInstruction(0x660F6F, 3, xmm, true, RAX, 0, kNoRegister, 0, 0, 0);  // movdqa
}

int X86SSE2Assembler::AllOnes() {
  const int t = AllocateVector(KIND_INTEGER_PAIR);
  EmitRegisterForm(0x660F76, 3, t, t);  // pcmpeqd t, t
  return t;
}

// ---- halves ----

int X86SSE2Assembler::HalfOf(int reg) const {
  for (int half = 0; half < 2 * kVectors; ++half) {
    if (slots[half].used && slots[half].reg == reg) {
      return half;
    }
  }
  return -1;
}

void X86SSE2Assembler::Take(int half) {
  for (VECTOR_SLOT& slot : slots) {
    ++slot.age;
  }
  slots[half].age = 0;
  ++slots[half].locks;
}

void X86SSE2Assembler::ClearHalf(int half) {
  VECTOR_SLOT& slot = slots[half];
  slot.used = 0;
  slot.dirty = 0;
  slot.reg = -1;
  slot.locks = 0;
  slot.kind = 0;
  slot.rank = 0;
}

// A half's register alone to its slot: the low 64 bits of the XMM, or the
// high ones.
void X86SSE2Assembler::StoreHalf(int half) {
  const int xmm = half / 2;
  const VECTOR_SLOT& slot = slots[half];
  const bool vector = slot.kind == KIND_FLOAT_VECTOR;
  if (half % 2 == 0) {
    // movq, movlpd or movlps
    const uint32_t opcode = slot.kind == KIND_INTEGER_PAIR ? 0x660FD6 : vector ? 0x0F13 : 0x660F13;
    EmitSlotForm(opcode, OpcodeLength(opcode), xmm, slot.reg);
  } else {
    EmitSlotForm(vector ? 0x0F17 : 0x660F17, vector ? 2 : 3, xmm, slot.reg);  // movhps / movhpd
  }
}

// ---- the cache operations ----

// The least ranked first; among equals a clean one (nothing to write
// back), then the oldest.
int X86SSE2Assembler::ChooseVictim() const {
  int best = -1;
  for (int x = 0; x < kVectors; ++x) {
    const VECTOR_SLOT& low = slots[2 * x];
    if (!low.used) {
      return x;
    }
    if (low.locks != 0) {
      continue;
    }
    if (best < 0) {
      best = x;
      continue;
    }
    const VECTOR_SLOT& chosen = slots[2 * best];
    if (low.rank != chosen.rank) {
      if (low.rank < chosen.rank) {
        best = x;
      }
    } else if (low.dirty != chosen.dirty) {
      if (!low.dirty) {
        best = x;
      }
    } else if (low.age > chosen.age) {
      best = x;
    }
  }
  return best;
}

int X86SSE2Assembler::AllocateVector(uint32_t kind) {
  int x = -1;
  for (int k = 0; k < kVectors && x < 0; ++k) {
    if (!slots[2 * k].used) {
      x = k;
    }
  }
  if (x < 0) {
    x = ChooseVictim();
    WriteBackVector(x, false);
  }
  VECTOR_SLOT& low = slots[2 * x];
  VECTOR_SLOT& high = slots[2 * x + 1];
  ClearHalf(2 * x);
  ClearHalf(2 * x + 1);
  low.used = 1;
  low.kind = kind;
  Take(2 * x);
  if (IsPairKind(kind)) {
    high.used = 1;
    high.kind = kind;
    Take(2 * x + 1);
  }
  return x;
}

int X86SSE2Assembler::FindVector(int reg, uint32_t kind, bool load) {
  const bool pair = IsPairKind(kind);
  const int wanted = pair ? (reg & ~1) : reg;
  int half = HalfOf(wanted);
  int x = -1;
  if (!pair) {
    if (half < 0) {
      return -1;
    }
    x = half / 2;
    VECTOR_SLOT& low = slots[2 * x];
    VECTOR_SLOT& high = slots[2 * x + 1];
    if (IsPairKind(low.kind)) {
      const uint32_t was = low.kind;
      if (half % 2 == 1) {
        // reg is the odd register: the even one goes back, the high half down.
        if (low.dirty) {
          StoreHalf(2 * x);
        }
        if (load) {
          if (was == KIND_INTEGER_PAIR) {
            EmitRegisterForm(0x660F73, 3, 3, x, 8, 1);  // psrldq x, 8
          } else if (was == KIND_DOUBLE_PAIR) {
            EmitRegisterForm(0x660FC6, 3, x, x, 1, 1);  // shufpd x, x, 1
          } else {
            EmitRegisterForm(0x0F12, 2, x, x);  // movhlps x, x
          }
        }
        low.reg = high.reg;
        low.dirty = high.dirty;
      } else if (high.dirty) {
        // reg is the even register: the odd one goes back.
        if (was == KIND_INTEGER_PAIR) {
          EmitStoreKind(x, low.reg, KIND_INTEGER_PAIR, true);  // movdqa
        } else {
          StoreHalf(2 * x + 1);
        }
      }
      ClearHalf(2 * x + 1);
    }
    low.kind = kind;
  } else {
    const int partner = wanted | 1;
    const int other = HalfOf(partner);
    if (half >= 0 && IsPairKind(slots[half].kind)) {
      x = half / 2;  // the pair is cached: only the kind changes
    } else if (half >= 0) {
      // wanted alone: the partner comes into the high half.
      x = half / 2;
      VECTOR_SLOT& high = slots[2 * x + 1];
      if (other >= 0) {
        const int y = other / 2;
        if (kind == KIND_INTEGER_PAIR) {
          EmitRegisterForm(0x660F6C, 3, x, y);  // punpcklqdq x, y
        } else if (kind == KIND_DOUBLE_PAIR) {
          EmitRegisterForm(0x660F14, 3, x, y);  // unpcklpd x, y
        } else {
          EmitRegisterForm(0x0F16, 2, x, y);  // movlhps x, y
        }
        high.dirty = slots[other].dirty;
        ClearHalf(2 * y);
        ClearHalf(2 * y + 1);
      } else {
        if (load) {
          // movhps (floats) or movhpd (the same 64 bits for the others)
          EmitSlotForm(kind == KIND_FLOAT_VECTOR ? 0x0F16 : 0x660F16,
                       kind == KIND_FLOAT_VECTOR ? 2 : 3, x, partner);
        }
        high.dirty = 0;
      }
      high.used = 1;
      high.reg = partner;
    } else if (other >= 0) {
      // The partner alone: the pair is assembled in its XMM, partner high.
      x = other / 2;
      VECTOR_SLOT& low = slots[2 * x];
      VECTOR_SLOT& high = slots[2 * x + 1];
      if (kind == KIND_FLOAT_VECTOR) {
        EmitRegisterForm(0x0F16, 2, x, x);  // movlhps x, x
      } else {
        EmitRegisterForm(0x660F70, 3, x, x, 0x44, 1);  // pshufd x, x, 0x44: low into high
      }
      if (load) {
        EmitSlotForm(kind == KIND_FLOAT_VECTOR ? 0x0F12 : 0x660F12,
                     kind == KIND_FLOAT_VECTOR ? 2 : 3, x, wanted);  // movlps / movlpd
      }
      high = low;
      high.index = 2 * x + 1;
      low.reg = wanted;
      low.dirty = 0;
      low.locks = 0;
    } else {
      return -1;
    }
    slots[2 * x + 1].kind = kind;
    slots[2 * x].kind = kind;
    kindOfRegister[wanted | 1] = kind;
    Take(2 * x + 1);
  }
  kindOfRegister[wanted] = kind;
  Take(2 * x);
  return x;
}

int X86SSE2Assembler::AcquireVector(int reg, uint32_t kind, bool load) {
  const int found = FindVector(reg, kind, load);
  if (found >= 0) {
    return found;
  }
  const bool pair = IsPairKind(kind);
  const int wanted = pair ? (reg & ~1) : reg;
  const int x = AllocateVector(kind);
  slots[2 * x].reg = wanted;
  kindOfRegister[wanted] = kind;
  if (pair) {
    slots[2 * x + 1].reg = wanted | 1;
    kindOfRegister[wanted | 1] = kind;
  }
  if (load) {
    EmitLoadKind(x, wanted, kind, pair);
  }
  return x;
}

void X86SSE2Assembler::ReleaseVector(int vector, uint32_t kind) {
  VECTOR_SLOT& low = slots[2 * vector];
  VECTOR_SLOT& high = slots[2 * vector + 1];
  if (low.reg < 0) {
    DropVector(vector);
    return;
  }
  if (low.locks > 0) {
    --low.locks;
  }
  if ((IsPairKind(kind) || high.used) && high.locks > 0) {
    --high.locks;
  }
}

void X86SSE2Assembler::MarkVectorDirty(int vector) {
  slots[2 * vector].dirty = 1;
  if (slots[2 * vector + 1].used) {
    slots[2 * vector + 1].dirty = 1;
  }
}

void X86SSE2Assembler::WriteBackVector(int vector, bool keepDirty) {
  VECTOR_SLOT& low = slots[2 * vector];
  VECTOR_SLOT& high = slots[2 * vector + 1];
  if (!low.used || low.reg < 0) {
    return;
  }
  if (low.dirty || (high.used && high.dirty)) {
    EmitStoreKind(vector, low.reg, low.kind, high.used);
  }
  if (!keepDirty) {
    low.dirty = 0;
    high.dirty = 0;
  }
}

void X86SSE2Assembler::ReloadVector(int vector) {
  const VECTOR_SLOT& low = slots[2 * vector];
  if (low.used && low.reg >= 0) {
    EmitLoadKind(vector, low.reg, low.kind, slots[2 * vector + 1].used);
  }
}

void X86SSE2Assembler::DropVector(int vector) {
  ClearHalf(2 * vector);
  ClearHalf(2 * vector + 1);
}

void X86SSE2Assembler::FlushRegisters() {
  for (int x = 0; x < kVectors; ++x) {
    WriteBackVector(x, false);
  }
}

void X86SSE2Assembler::BeginOutsideCall() {
  for (int x = 0; x < kVectors; ++x) {
    WriteBackVector(x, true);
  }
}

void X86SSE2Assembler::FlushRegister(uint8_t reg) {
  const int half = HalfOf(reg);
  if (half >= 0) {
    WriteBackVector(half / 2, false);
  }
}

void X86SSE2Assembler::EndOutsideCall() {
  for (int x = 0; x < kVectors; ++x) {
    ReloadVector(x);
  }
}

void X86SSE2Assembler::ResetAtLabel() {
  for (int half = 0; half < 2 * kVectors; ++half) {
    ClearHalf(half);
  }
  m_compareInRdx = -1;
  m_generalReg = -1;
  X86GenericAssembler::ResetAtLabel();
}

void X86SSE2Assembler::NoteRegisterWritten(uint8_t reg) {
  const int half = HalfOf(reg);
  if (half < 0) {
    return;
  }
  const int x = half / 2;
  const VECTOR_SLOT& other = slots[half ^ 1];
  if (other.used && other.dirty) {
    WriteBackVector(x, false);
  }
  DropVector(x);
}

void X86SSE2Assembler::OnHelperCalled() {
  for (int half = 0; half < 2 * kVectors; ++half) {
    ClearHalf(half);
  }
}

// ---- labels ----

X86SSE2Assembler::HELD X86SSE2Assembler::HeldNow() const {
  HELD held;
  for (int x = 0; x < kVectors; ++x) {
    const VECTOR_SLOT& low = slots[2 * x];
    const VECTOR_SLOT& high = slots[2 * x + 1];
    if (!low.used || low.reg < 0) {
      continue;
    }
    HELD_VECTOR& vector = held.vectors[x];
    vector.low = static_cast<int16_t>(low.reg);
    vector.kind = static_cast<uint8_t>(low.kind);
    vector.dirtyLow = low.dirty;
    if (high.used) {
      vector.high = static_cast<int16_t>(high.reg);
      vector.dirtyHigh = high.dirty;
    }
  }
  return held;
}

const X86SSE2Assembler::HELD& X86SSE2Assembler::HeldOf(int held) const {
  static const HELD nothing;
  return held > 0 ? m_held[static_cast<size_t>(held - 1)] : nothing;
}

int X86SSE2Assembler::CaptureHeld() {
  const HELD now = HeldNow();
  bool any = false;
  for (const HELD_VECTOR& vector : now.vectors) {
    any = any || vector.low >= 0;
  }
  if (!any) {
    return 0;
  }
  m_held.push_back(now);
  return static_cast<int>(m_held.size());
}

void X86SSE2Assembler::BeginFunction() { m_held.clear(); }

void X86SSE2Assembler::PrepareLoop(const uint8_t* registers, uint32_t count, bool innermost) {
  uint32_t cacheable = 0;
  for (uint32_t i = 0; i < count; ++i) {
    cacheable += IsCacheable(registers[i]) ? 1 : 0;
  }
  if (!innermost && cacheable > kLoopRegisters) {
    return;
  }
  uint32_t taken = 0;
  for (uint32_t i = 0; i < count && taken < kLoopRegisters; ++i) {
    const uint8_t r = registers[i];
    if (!IsCacheable(r) || IsPairKind(kindOfRegister[r])) {
      continue;
    }
    if (HalfOf(r) >= 0 && AloneVectorOf(r) < 0) {
      continue;  // in a pair: the loop keeps its shape
    }
    const uint32_t kind = kindOfRegister[r] == KIND_DOUBLE ? KIND_DOUBLE : KIND_INTEGER;
    const int x = AcquireVector(r, kind, true);
    MarkVectorDirty(x);
    slots[2 * x].rank = kLoopRegisters - taken;
    ReleaseVector(x, kind);
    ++taken;
  }
}

// Every dirty value goes back unless the label holds it dirty in the same
// register; then the register block is current for every value the label
// holds elsewhere or not at all.
bool X86SSE2Assembler::Reconcile(const HELD& from, const HELD& to, bool emit) {
  bool needed = false;
  for (int x = 0; x < kVectors; ++x) {
    const HELD_VECTOR& was = from.vectors[x];
    const HELD_VECTOR& will = to.vectors[x];
    const bool kept = was.low >= 0 && will.Holds(was) && will.dirtyLow >= was.dirtyLow &&
                      will.dirtyHigh >= was.dirtyHigh;
    if (was.low >= 0 && (was.dirtyLow || was.dirtyHigh) && !kept) {
      needed = true;
      if (emit) {
        EmitStoreKind(x, was.low, was.kind, was.high >= 0);
      }
    }
  }
  for (int x = 0; x < kVectors; ++x) {
    const HELD_VECTOR& was = from.vectors[x];
    const HELD_VECTOR& will = to.vectors[x];
    if (will.low >= 0 && !(was.low >= 0 && will.Holds(was))) {
      needed = true;
      if (emit) {
        EmitLoadKind(x, will.low, will.kind, will.high >= 0);
      }
    }
  }
  return needed;
}

const uint8_t* X86SSE2Assembler::EmitReconcileStub(const HELD& from, const HELD& to,
                                                   const uint8_t* target) {
  SwapBuffers();
  const uint8_t* stub = CurrentAddress();
  Reconcile(from, to, true);
  PatchRelative(X86GenericAssembler::EmitJump(), target);
  SwapBuffers();
  return stub;
}

Zorvik2Assembler::PlacedLabel X86SSE2Assembler::PlaceLabel(const LabelArrival* arrivals,
                                                           uint32_t count, bool fallsThrough) {
  X86GenericAssembler::ResetAtLabel();
  m_compareInRdx = -1;
  m_generalReg = -1;
  if (!fallsThrough) {
    OnHelperCalled();  // nothing arrives with the code before
  }
  for (VECTOR_SLOT& slot : slots) {
    slot.locks = 0;
  }
  PlacedLabel placed;
  placed.code = CurrentAddress();
  placed.held = CaptureHeld();
  for (uint32_t i = 0; i < count; ++i) {
    JumpToPlacedLabel(placed, arrivals[i]);
  }
  const HELD& held = HeldOf(placed.held);
  placed.entry = placed.held == 0 ? placed.code : EmitReconcileStub(HELD(), held, placed.code);
  return placed;
}

void X86SSE2Assembler::JumpToPlacedLabel(const PlacedLabel& label, const LabelArrival& arrival) {
  const HELD& from = HeldOf(arrival.held);
  const HELD& to = HeldOf(label.held);
  PatchRelative(arrival.jump, Reconcile(from, to, false) ? EmitReconcileStub(from, to, label.code)
                                                         : label.code);
}

// ---- the generic generator's operations around the cache ----

void X86SSE2Assembler::EmitExit(int64_t ip) {
  BeforeGeneric();
  X86GenericAssembler::EmitExit(ip);
}

Fixup X86SSE2Assembler::EmitInterruptPoll() {
  const bool compareKept = CurrentAddress() == m_compareEnd;
  Fixups poll;
  poll.Add(X86GenericAssembler::EmitInterruptPoll());
  const Fixup out = WritingBackOnExit(poll).at[0];
  if (compareKept) {
    m_compareEnd = CurrentAddress();  // the poll changes eax alone
  }
  return out;
}

// Jumps lead to labels, which take the cache as it stands.
Fixup X86SSE2Assembler::EmitJump() { return X86GenericAssembler::EmitJump(); }

Fixup X86SSE2Assembler::EmitBranchOnBit0(uint8_t r, bool ifSet) {
  if (m_compareInRdx == r && CurrentAddress() == m_compareEnd) {
    EmitRegisterForm(0x85, 1, RDX, RDX);  // test edx, edx: 0 or all ones
    return JumpIf(ifSet ? 0x5 : 0x4);
  }
  const int half = HalfOf(r);
  if (half < 0 || half % 2 != 0) {
    FlushRegister(r);
    return X86GenericAssembler::EmitBranchOnBit0(r, ifSet);
  }
  EmitRegisterForm(0x660F7E, 3, half / 2, RAX);  // movd eax, xmm
  EmitRegisterForm(0xF6, 1, 0, RAX, 1, 1);       // test al, 1
  return JumpIf(ifSet ? 0x5 : 0x4);              // jne / je
}

Fixups X86SSE2Assembler::EmitInterpret(const uint8_t* pristine, uint32_t own, uint32_t next,
                                       bool transfer) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitInterpret(pristine, own, next, transfer);
  OnHelperCalled();
  return out;
}

void X86SSE2Assembler::EmitHelper(const void* routine, HelperForm form, uint8_t d, uint8_t s,
                                  int32_t immediate) {
  BeforeGeneric();
  X86GenericAssembler::EmitHelper(routine, form, d, s, immediate);
  OnHelperCalled();
}

Fixup X86SSE2Assembler::EmitZeroCheck(uint8_t r, bool lowHalf) {
  Fixups zero;
  const int half = HalfOf(r);
  if (half >= 0 && half % 2 == 0) {
    MoveToGeneral(RAX, half / 2);
    EncodeInstruction(0x85, 1, RAX, false, RAX, 0, kNoRegister, 0, 0, 0,
                      lowHalf ? 0u : uint32_t{REX_W});  // test rax, rax
    zero.Add(JumpIf(0x4));                              // je
  } else {
    FlushRegister(r);
    zero.Add(X86GenericAssembler::EmitZeroCheck(r, lowHalf));
  }
  return WritingBackOnExit(zero).at[0];
}

// Exits of an operation that runs with dirty values cached: the exits go
// through a stub in the second buffer that writes them back (keeping them
// dirty for the path that goes on) and then takes the operation's exits.
Fixups X86SSE2Assembler::WritingBackOnExit(const Fixups& exits) {
  bool dirty = false;
  for (const VECTOR_SLOT& slot : slots) {
    dirty = dirty || (slot.used && slot.dirty && slot.reg >= 0);
  }
  if (exits.count == 0 || !dirty) {
    return exits;
  }
  SwapBuffers();
  PatchRelative(exits, CurrentAddress());
  BeginOutsideCall();
  Fixups out;
  out.Add(X86GenericAssembler::EmitJump());
  SwapBuffers();
  return out;
}

Fixups X86SSE2Assembler::EmitPush(uint8_t r) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitPush(r);
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

Fixups X86SSE2Assembler::EmitPop(uint8_t r) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitPop(r);
  AfterGeneric(r);
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

Fixups X86SSE2Assembler::EmitPopThenPush(uint8_t r, uint8_t s) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitPopThenPush(r, s);
  AfterGeneric(r);
  return out;
}

// The registers are read from the register block and written there, the
// cache current around them, as a single push and pop.
Fixups X86SSE2Assembler::EmitPushRange(uint8_t first, uint32_t count) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitPushRange(first, count);
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

Fixups X86SSE2Assembler::EmitPopRange(uint8_t first, uint32_t count) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitPopRange(first, count);
  for (uint32_t i = 0; i < count; ++i) {
    AfterGeneric(first + static_cast<int>(i));
  }
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

// Only sp's mirror changes: the cache stays, and the way to the
// interpreter writes its dirty values back.
Fixups X86SSE2Assembler::EmitAddSp(int32_t value) {
  const Fixups out = WritingBackOnExit(X86GenericAssembler::EmitAddSp(value));
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

Fixups X86SSE2Assembler::EmitSystemCall(int32_t index, uint32_t next) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitSystemCall(index, next);
  OnHelperCalled();
  return out;
}

Fixups X86SSE2Assembler::EmitPushReturnAddress(uint32_t next) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitPushReturnAddress(next);
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

void X86SSE2Assembler::EmitTransferWithin(uint32_t target) {
  BeforeGeneric();
  X86GenericAssembler::EmitTransferWithin(target);
}

void X86SSE2Assembler::EmitTransferToRegister(uint8_t r) {
  BeforeGeneric();
  X86GenericAssembler::EmitTransferToRegister(r);
}

Fixups X86SSE2Assembler::EmitReturn(const uint32_t* sites, uint32_t count, uint32_t unpolled,
                                    Fixup* jumps) {
  BeforeGeneric();
  const Fixups out = X86GenericAssembler::EmitReturn(sites, count, unpolled, jumps);
  AfterGeneric(QYSZorvik2Processor::REG_SP);
  return out;
}

}  // namespace QYSZorvik2JIT
