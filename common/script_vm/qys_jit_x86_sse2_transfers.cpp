// QYSZorvik2JIT::X86SSE2Assembler: loads and stores on cached registers.
// The generic generator's block-cache and stack checks stay as they are;
// the base, the index and the value stored come out of the XMM registers
// that hold them, and a loaded value goes straight into its destination's
// XMM register when the destination is cached there alone, so an access
// writes back no cached value on its own path. Its exits go through a stub
// that writes back every dirty value on the way, and a miss writes them
// around the typed routine and reloads the cache after it: a failed general
// load leaves its 0 in the destination, a failed frame load leaves the
// destination as it was, as the interpreter does.
#include <cstdint>

#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2JIT {

using namespace X86;
using namespace QYSZorvik2Processor;

namespace {

// Typed forms between memory and an XMM register.
constexpr uint32_t kTransferMovqLoad = 0xF30F7E;
constexpr uint32_t kTransferMovqStore = 0x660FD6;
constexpr uint32_t kTransferMovdLoad = 0x660F6E;
constexpr uint32_t kTransferMovdStore = 0x660F7E;
constexpr uint32_t kTransferCvtss2sd = 0xF30F5A;

}  // namespace

int X86SSE2Assembler::LowVectorOf(uint8_t r) const {
  const int half = HalfOf(r);
  return half >= 0 && half % 2 == 0 ? half / 2 : -1;
}

int X86SSE2Assembler::AloneVectorOf(uint8_t r) const {
  const int x = LowVectorOf(r);
  return x >= 0 && !slots[2 * x + 1].used ? x : -1;
}

void X86SSE2Assembler::LoadOperand(int reg, uint8_t r) {
  const int x = LowVectorOf(r);
  if (x < 0) {
    X86GenericAssembler::LoadOperand(reg, r);
    return;
  }
  MoveToGeneral(reg, x);
}

void X86SSE2Assembler::StoreResult(uint8_t r, int reg) {
  const int x = AloneVectorOf(r);
  if (x < 0) {
    X86GenericAssembler::StoreResult(r, reg);
    return;
  }
  MoveFromGeneral(x, reg);
  MarkVectorDirty(x);
}

// 64-bit words and zero-extended doublewords load with movq and movd, a
// float widens with cvtss2sd (the interpreter's conversion), the others
// extend through rcx.
void X86SSE2Assembler::ReadInto(uint8_t type, int base, int index, uint8_t r) {
  const int x = AloneVectorOf(r);
  if (x < 0) {
    X86GenericAssembler::ReadInto(type, base, index, r);
    return;
  }
  uint32_t kind = KIND_INTEGER;
  switch (type & 7) {
    case TYPE_64:
      EncodeInstruction(kTransferMovqLoad, 3, x, true, base, 0, index, 0, 0, 0);
      kind = kindOfRegister[r] == KIND_DOUBLE ? KIND_DOUBLE : KIND_INTEGER;
      break;
    case TYPE_UINT32:
      EncodeInstruction(kTransferMovdLoad, 3, x, true, base, 0, index, 0, 0, 0);
      break;
    case TYPE_FLOAT:
      EncodeInstruction(kTransferCvtss2sd, 3, x, true, base, 0, index, 0, 0, 0);
      kind = KIND_DOUBLE;
      break;
    default:
      ReadTyped(type, base, index);
      MoveFromGeneral(x, RCX);
      break;
  }
  slots[2 * x].kind = kind;
  kindOfRegister[r] = kind;
  MarkVectorDirty(x);
}

void X86SSE2Assembler::WriteFrom(uint8_t type, int base, int index, uint8_t r) {
  if (m_storeFromGeneral >= 0) {
    WriteTyped(type, base, index, m_storeFromGeneral);
    return;
  }
  const int x = LowVectorOf(r);
  if (x < 0) {
    X86GenericAssembler::WriteFrom(type, base, index, r);
    return;
  }
  switch (type & 7) {
    case TYPE_64:
      EncodeInstruction(kTransferMovqStore, 3, x, true, base, 0, index, 0, 0, 0);
      return;
    case TYPE_INT32:
    case TYPE_UINT32:
      EncodeInstruction(kTransferMovdStore, 3, x, true, base, 0, index, 0, 0, 0);
      return;
    default:  // narrowed through rcx, a float with the host's rounding
      MoveToGeneral(RCX, x);
      WriteTyped(type, base, index);
      return;
  }
}

// Operands cached in a high half are read from the register block; a
// destination not cached alone is written there and forgotten after.
bool X86SSE2Assembler::PrepareAccess(int base, int index, uint8_t r, bool load) {
  for (int operand : {base, index, load ? -1 : int{r}}) {
    if (operand >= 0 && HalfOf(operand) >= 0 && LowVectorOf(static_cast<uint8_t>(operand)) < 0) {
      FlushRegister(static_cast<uint8_t>(operand));
    }
  }
  if (!load || AloneVectorOf(r) >= 0) {
    return true;
  }
  FlushRegister(r);  // a failed frame load leaves it as it was
  return false;
}

Fixups X86SSE2Assembler::EmitLoad(uint8_t type, uint8_t d, uint8_t base, int index, uint8_t scale,
                                  int32_t displacement) {
  const bool direct = PrepareAccess(base, index, d, true);
  const Fixups exits = WritingBackOnExit(
      X86GenericAssembler::EmitLoad(type, d, base, index, scale, displacement));
  if (!direct) {
    NoteRegisterWritten(d);
  }
  return exits;
}

// A value the instruction before left in rax or rdx is stored from there:
// the address and the check leave both alone, and a refill of the block
// cache takes it back from its XMM register on its way to the store.
Fixups X86SSE2Assembler::EmitStore(uint8_t type, uint8_t s, uint8_t base, int index,
                                   uint8_t scale, int32_t displacement) {
  const int held = InGeneral(s);
  PrepareAccess(base, index, s, false);
  if ((held == RAX || held == RDX) && LowVectorOf(s) >= 0) {
    m_storeFromGeneral = held;
    m_storeValue = s;
  }
  const Fixups exits = WritingBackOnExit(
      X86GenericAssembler::EmitStore(type, s, base, index, scale, displacement));
  m_storeFromGeneral = -1;
  return exits;
}

void X86SSE2Assembler::BeforeAccessAgain() {
  if (m_storeFromGeneral >= 0) {
    MoveToGeneral(m_storeFromGeneral, LowVectorOf(m_storeValue));
  }
}

bool X86SSE2Assembler::SlotCurrent(uint8_t r) const {
  const int half = HalfOf(r);
  return half < 0 || !slots[half].dirty;
}

Fixups X86SSE2Assembler::EmitLoadFrame(uint8_t type, uint8_t d, int index, uint8_t scale,
                                       int32_t displacement) {
  const bool direct = PrepareAccess(REG_BP, index, d, true);
  const Fixups exits = WritingBackOnExit(
      X86GenericAssembler::EmitLoadFrame(type, d, index, scale, displacement));
  if (!direct) {
    NoteRegisterWritten(d);
  }
  return exits;
}

Fixups X86SSE2Assembler::EmitStoreFrame(uint8_t type, uint8_t s, int index, uint8_t scale,
                                        int32_t displacement) {
  PrepareAccess(REG_BP, index, s, false);
  return WritingBackOnExit(
      X86GenericAssembler::EmitStoreFrame(type, s, index, scale, displacement));
}

}  // namespace QYSZorvik2JIT
