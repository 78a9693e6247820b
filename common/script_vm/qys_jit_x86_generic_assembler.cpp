#include "common/script_vm/qys_jit_x86_generic_assembler.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/script_vm/qys_jit_code_buffer.h"
#include "common/script_vm/qys_jit_constant_divisor.h"
#include "common/script_vm/qys_jit_interpret.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2JIT {

using namespace X86;
using QYSZorvik2Processor::Context;
using QYSZorvik2Processor::MEMORY_BLOCK;

namespace {

// Context fields that translated code addresses off rbx.
constexpr uint32_t kOffsetIp = offsetof(Context, ip);
constexpr uint32_t kOffsetFlags = offsetof(Context, flagsInterrupt);
constexpr uint32_t kOffsetStack = offsetof(Context, blockStack);
constexpr uint32_t kOffsetCacheLoad = offsetof(Context, cacheLoad);
constexpr uint32_t kOffsetCacheStore = offsetof(Context, cacheStore);
constexpr uint32_t kOffsetLoadRoutines = offsetof(Context, entryLoad);
constexpr uint32_t kOffsetStoreRoutines = offsetof(Context, entryStore);
constexpr uint32_t kBlockId = offsetof(MEMORY_BLOCK, idBlock);
constexpr uint32_t kBlockBase = offsetof(MEMORY_BLOCK, offsetBase);
constexpr uint32_t kBlockSize = offsetof(MEMORY_BLOCK, sizeBlock);
constexpr uint32_t kBlockData = offsetof(MEMORY_BLOCK, ptrData);
static_assert(sizeof(MEMORY_BLOCK) == 24, "cache entries are addressed as 3 * 8 bytes");

// What an entry routine does before its jump (the pushes of the callee-saved
// registers, the native frame, mov rbx, rdi; r12d = sp's offset; both block
// caches emptied and the stack's limit taken): translated code that goes on
// in another entry routine of the same run jumps past it, keeping its caches.
constexpr uint32_t kEntryPrologueLength = 98;
// The native frame below the saved registers: the store cache's limit and
// data, and the stack limit (24 bytes, which keep calls 16-byte aligned).
constexpr int32_t kFrameSize = 24;
constexpr int32_t kFrameStoreLimit = 0;
constexpr int32_t kFrameStoreData = 8;
// The stack limit: the highest offset from the stack block's base at which
// an 8-byte slot passes the interpreter's check (the offset below 2^31 as a
// signed 32-bit number, and its 8 bytes within the block), as a signed
// 64-bit number: min(size, 2^31 + 7) - 8, negative when no slot fits. A
// stack slot's offset, zero-extended, then needs one signed compare.
constexpr int32_t kFrameStackLimit = 16;
constexpr uint32_t kStackSlotReach = 0x80000007;

constexpr int32_t Slot(uint8_t r) { return 8 * r; }
constexpr int32_t SlotSp() { return Slot(QYSZorvik2Processor::REG_SP); }
// The host register that holds sp's low half less the stack block's base
// (see the header).
constexpr int kSpLow = R12;
// The host address of the stack block's data, and ip's high half << 32
// (this code block's part of a return address), loaded with sp's mirror.
constexpr int kStackData = R10;
constexpr int kIpHigh = R11;
// The XMM register of the generic templates: XMM0-XMM13 may hold cached VM
// registers of the SSE2 generator.
constexpr int kScratchXmm = 15;

// A block cache: the VM address of the block's first byte (id << 32 |
// base), the number of bytes from there that an access may reach (the
// block's size, held below 2^31 and to the end of the block's 32-bit
// offsets, as the interpreter's offset check goes), and the host address of
// that first byte. The load cache lives in r13-r15; the store cache's start
// in rbp, its limit in the native frame and its data in r9, which calls out
// may change: the frame keeps its copy, and r9 is reloaded from there with
// sp's mirror after every call out. Empty: start ~0, limit 0 (so r9 is
// never read before a refill writes it).
struct BlockCache {
  int start;
  int limit;  // a register, or kNoRegister for the frame slot
  int data;   // likewise
};
constexpr BlockCache kLoadCache = {R13, R14, R15};
constexpr int kStoreData = R9;
constexpr BlockCache kStoreCache = {RBP, kNoRegister, kStoreData};

// Condition codes of jcc and setcc.
enum : uint8_t {
  CC_B = 0x2, CC_AE = 0x3, CC_E = 0x4, CC_NE = 0x5, CC_BE = 0x6, CC_A = 0x7, CC_S = 0x8,
  CC_L = 0xC, CC_GE = 0xD, CC_LE = 0xE, CC_G = 0xF, CC_ALWAYS = 0xFF,
};

}  // namespace

uint8_t* Zorvik2Assembler::CurrentAddress() const { return bufferMain->GetCurrentAddress(); }

// ---- encoding into the output ----

void X86GenericAssembler::Emit(const Encoded& encoded) { Write(encoded.bytes, encoded.length); }

void X86GenericAssembler::Write(const uint8_t* bytes, uint32_t count) {
  m_raxSlot = -1;
  m_flagsSlot = -1;
  bufferMain->Write(bytes, count);
}

uint8_t* X86GenericAssembler::EncodeInstruction(uint32_t opcode, int opcodeLength, int reg,
                                                bool isMemory, int base, int32_t displacement,
                                                int index, int scale, int64_t immediate,
                                                int immediateLength, uint32_t rex) {
  const Encoded encoded = X86::EncodeInstruction(opcode, opcodeLength, reg, isMemory, base,
                                                 displacement, index, scale, immediate,
                                                 immediateLength, rex);
  uint8_t* at = bufferMain->GetCurrentAddress();
  Emit(encoded);
  return at + encoded.immediateAt;
}

void X86GenericAssembler::EncodeRegisterSlotAddress(int reg, uint32_t n) {
  Emit(X86::EncodeRegisterSlotAddress(reg, n));
}

void X86GenericAssembler::EmitMultiplyConstant(int reg, uint32_t factor) {
  Encoded out[2];
  const uint32_t count = X86::EncodeMultiplyConstant(reg, factor, out);
  for (uint32_t i = 0; i < count; ++i) {
    Emit(out[i]);
  }
}

void X86GenericAssembler::LoadSlot(int reg, uint8_t r) {
  if (reg == RAX && m_raxSlot == r) {
    return;
  }
  if (r == QYSZorvik2Processor::REG_SP && m_spSlotBehind) {
    CatchUpSpSlot(reg);  // which leaves sp's value in reg
    return;
  }
  if (m_raxSlot == r) {
    EncodeInstruction(0x8B, 1, reg, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov reg, rax
    return;
  }
  EncodeInstruction(0x8B, 1, reg, true, RBX, Slot(r), kNoRegister, 0, 0, 0, REX_W);
  if (reg == RAX) {
    m_raxSlot = r;
  }
}

void X86GenericAssembler::StoreSlot(uint8_t r, int reg) {
  EncodeInstruction(0x89, 1, reg, true, RBX, Slot(r), kNoRegister, 0, 0, 0, REX_W);
  if (r == QYSZorvik2Processor::REG_SP) {
    EncodeInstruction(0x89, 1, reg, false, kSpLow, 0, kNoRegister, 0, 0, 0);  // mov r12d, reg
    SpLessStackBase();
    m_spSlotBehind = m_spSlotBehind && m_swapped;
  }
  if (reg == RAX) {
    m_raxSlot = r;
  }
}

void X86GenericAssembler::ReloadSp() {
  LoadContext32(kSpLow, SlotSp());
  SpLessStackBase();
  LoadContext64(kStackData, kOffsetStack + kBlockData);
  LoadContext32(kIpHigh, kOffsetIp + 4);
  EncodeInstruction(0xC1, 1, 4, false, kIpHigh, 0, kNoRegister, 0, 32, 1, REX_W);  // shl r11, 32
  EncodeInstruction(0x8B, 1, kStoreData, true, RSP, kFrameStoreData, kNoRegister, 0, 0, 0,
                    REX_W);  // mov r9, [rsp + 8]
}

void X86GenericAssembler::SlotWritten(uint8_t r) {
  if (r == QYSZorvik2Processor::REG_SP) {
    ReloadSp();
  }
}

void X86GenericAssembler::SpLessStackBase() {
  EncodeInstruction(0x2B, 1, kSpLow, true, RBX, kOffsetStack + kBlockBase, kNoRegister, 0, 0, 0);
}

void X86GenericAssembler::StoreSpLow(int scratch) {
  EncodeInstruction(0x8B, 1, scratch, false, kSpLow, 0, kNoRegister, 0, 0, 0);  // mov, r12d
  EncodeInstruction(0x03, 1, scratch, true, RBX, kOffsetStack + kBlockBase, kNoRegister, 0, 0, 0);
  EncodeInstruction(0x89, 1, scratch, true, RBX, SlotSp(), kNoRegister, 0, 0, 0);
}

// The whole slot is written (its high half read back from it), so a later
// read of all of it waits on no store of its low half alone; scratch keeps
// the value. r12d holds the low half meanwhile.
void X86GenericAssembler::CatchUpSpSlot(int scratch) {
  if (!m_spSlotBehind) {
    return;
  }
  EncodeInstruction(0x03, 1, kSpLow, true, RBX, kOffsetStack + kBlockBase, kNoRegister, 0, 0,
                    0);  // add r12d, base
  EncodeInstruction(0x8B, 1, scratch, true, RBX, SlotSp() + 4, kNoRegister, 0, 0, 0);
  EncodeInstruction(0xC1, 1, 4, false, scratch, 0, kNoRegister, 0, 32, 1, REX_W);  // shl, 32
  EncodeInstruction(0x0B, 1, scratch, false, kSpLow, 0, kNoRegister, 0, 0, 0, REX_W);  // or, r12
  EncodeInstruction(0x89, 1, scratch, true, RBX, SlotSp(), kNoRegister, 0, 0, 0, REX_W);
  SpLessStackBase();
  m_spSlotBehind = m_swapped;
  if (scratch == RAX) {
    m_raxSlot = QYSZorvik2Processor::REG_SP;
  }
}

void X86GenericAssembler::StackOffsetBelowSp(uint32_t bytes) {
  if (bytes == 0) {
    EncodeInstruction(0x8B, 1, RAX, false, kSpLow, 0, kNoRegister, 0, 0, 0);  // mov eax, r12d
  } else {
    EncodeInstruction(0x8D, 1, RAX, true, kSpLow, -static_cast<int32_t>(bytes), kNoRegister, 0, 0,
                      0);  // lea eax, [r12 - bytes]
  }
}

void X86GenericAssembler::LoadContext32(int reg, uint32_t offset) {
  EncodeInstruction(0x8B, 1, reg, true, RBX, static_cast<int32_t>(offset), kNoRegister, 0, 0, 0);
}

void X86GenericAssembler::LoadContext64(int reg, uint32_t offset) {
  EncodeInstruction(0x8B, 1, reg, true, RBX, static_cast<int32_t>(offset), kNoRegister, 0, 0, 0,
                    REX_W);
}

void X86GenericAssembler::MoveImmediate64(int reg, uint64_t value) {
  Emit(EncodeRegisterInOpcode(0xB8, reg, static_cast<int64_t>(value), 8, REX_W));
}

Fixup X86GenericAssembler::JumpIf(uint8_t condition) {
  uint8_t bytes[6];
  uint32_t length;
  if (condition == CC_ALWAYS) {
    bytes[0] = 0xE9;
    length = 5;
  } else {
    bytes[0] = 0x0F;
    bytes[1] = static_cast<uint8_t>(0x80 | condition);
    length = 6;
  }
  std::memset(bytes + length - 4, 0, 4);
  uint8_t* at = bufferMain->GetCurrentAddress();
  Write(bytes, length);
  return at + length - 4;
}

void X86GenericAssembler::PatchRelative(Fixup fixup, const uint8_t* target) {
  const int32_t displacement = static_cast<int32_t>(target - (fixup + 4));
  std::memcpy(fixup, &displacement, 4);
}

void X86GenericAssembler::CallAbsolute(const void* routine) {
  CatchUpSpSlot();
  MoveImmediate64(RAX, reinterpret_cast<uintptr_t>(routine));
  EncodeInstruction(0xFF, 1, 2, false, RAX, 0, kNoRegister, 0, 0, 0);
}

Fixup X86GenericAssembler::JumpIfFlags() {
  // mov eax, [the mask's 64-bit address]; or eax, [rbx + flags]
  uint8_t load[9] = {0xA1};
  const uint64_t mask = reinterpret_cast<uintptr_t>(&QYSZorvik2Processor::maskGlobalInterrupt);
  std::memcpy(load + 1, &mask, 8);
  Write(load, sizeof(load));
  EncodeInstruction(0x0B, 1, RAX, true, RBX, kOffsetFlags, kNoRegister, 0, 0, 0);
  return JumpIf(CC_NE);
}

// ---- entries, exits and jumps ----

uint8_t* X86GenericAssembler::EmitEntry(const uint8_t* tag, const uint8_t* target) {
  // One write, so the tag and its routine never fall into two chunks.
  static_assert(SlotSp() < 128, "sp's slot is reached with an 8-bit displacement");
  static_assert(kOffsetStack + kBlockBase >= 128, "the stack's base takes a 32-bit displacement");
  const Encoded prologue[] = {
      EncodeRegisterInOpcode(0x50, RBX, 0, 0), EncodeRegisterInOpcode(0x50, R12, 0, 0),
      EncodeRegisterInOpcode(0x50, R13, 0, 0), EncodeRegisterInOpcode(0x50, R14, 0, 0),
      EncodeRegisterInOpcode(0x50, R15, 0, 0), EncodeRegisterInOpcode(0x50, RBP, 0, 0),
      X86::EncodeInstruction(0x83, 1, 5, false, RSP, 0, kNoRegister, 0, kFrameSize, 1, REX_W),
      X86::EncodeInstruction(0x89, 1, RDI, false, RBX, 0, kNoRegister, 0, 0, 0, REX_W),
      X86::EncodeInstruction(0x8B, 1, kSpLow, true, RBX, SlotSp(), kNoRegister, 0, 0, 0),
      X86::EncodeInstruction(0x2B, 1, kSpLow, true, RBX, kOffsetStack + kBlockBase, kNoRegister,
                             0, 0, 0),
      X86::EncodeInstruction(0x8B, 1, kStackData, true, RBX, kOffsetStack + kBlockData,
                             kNoRegister, 0, 0, 0, REX_W),
      X86::EncodeInstruction(0x8B, 1, kIpHigh, true, RBX, kOffsetIp + 4, kNoRegister, 0, 0, 0),
      X86::EncodeInstruction(0xC1, 1, 4, false, kIpHigh, 0, kNoRegister, 0, 32, 1, REX_W),
  };
  uint8_t bytes[8 + kEntryPrologueLength + 5];
  const uint64_t tagValue = reinterpret_cast<uintptr_t>(tag);
  std::memcpy(bytes, &tagValue, 8);
  uint32_t length = 8;
  auto append = [&](const Encoded& encoded) {
    std::memcpy(bytes + length, encoded.bytes, encoded.length);
    length += encoded.length;
  };
  for (const Encoded& encoded : prologue) {
    append(encoded);
  }
  Encoded empty[kRunCacheInstructions];
  const uint32_t emptyCount = EncodeFreshRunCaches(empty);
  for (uint32_t i = 0; i < emptyCount; ++i) {
    append(empty[i]);
  }
  if (length != 8 + kEntryPrologueLength) {
    std::abort();  // the prologue's length is a constant of the code
  }
  bytes[length] = 0xE9;  // jmp target
  uint8_t* at = bufferMain->GetCurrentAddress();
  const int32_t displacement = static_cast<int32_t>(target - (at + sizeof(bytes)));
  std::memcpy(bytes + length + 1, &displacement, 4);
  Write(bytes, sizeof(bytes));
  return at + 8;
}

uint32_t X86GenericAssembler::EncodeFreshRunCaches(Encoded out[kRunCacheInstructions]) {
  out[0] = X86::EncodeInstruction(0xC7, 1, 0, false, kLoadCache.start, 0, kNoRegister, 0, -1, 4,
                                  REX_W);  // mov r13, -1
  out[1] = X86::EncodeInstruction(0x31, 1, kLoadCache.limit, false, kLoadCache.limit, 0,
                                  kNoRegister, 0, 0, 0);  // xor r14d, r14d
  out[2] = X86::EncodeInstruction(0xC7, 1, 0, false, kStoreCache.start, 0, kNoRegister, 0, -1, 4,
                                  REX_W);  // mov rbp, -1
  out[3] = X86::EncodeInstruction(0xC7, 1, 0, true, RSP, kFrameStoreLimit, kNoRegister, 0, 0, 4,
                                  REX_W);  // mov qword [rsp], 0
  // The stack limit: rax = min(size, reach) - 8.
  out[4] = X86::EncodeInstruction(0x8B, 1, RAX, true, RBX, kOffsetStack + kBlockSize, kNoRegister,
                                  0, 0, 0);  // mov eax, size
  out[5] = EncodeRegisterInOpcode(0xB8, RCX, kStackSlotReach, 4);  // mov ecx, reach
  out[6] = X86::EncodeInstruction(0x3B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);
  out[7] = X86::EncodeInstruction(0x0F47, 2, RAX, false, RCX, 0, kNoRegister, 0, 0, 0,
                                  REX_W);  // cmova rax, rcx
  out[8] = X86::EncodeInstruction(0x83, 1, 5, false, RAX, 0, kNoRegister, 0, 8, 1, REX_W);
  out[9] = X86::EncodeInstruction(0x89, 1, RAX, true, RSP, kFrameStackLimit, kNoRegister, 0, 0, 0,
                                  REX_W);  // mov [rsp + limit], rax
  return kRunCacheInstructions;
}

void X86GenericAssembler::FreshRunCaches() {
  Encoded empty[kRunCacheInstructions];
  const uint32_t count = EncodeFreshRunCaches(empty);
  for (uint32_t i = 0; i < count; ++i) {
    Emit(empty[i]);
  }
}

// Every exit writes sp's slot from r12d, which holds it wherever code
// leaves, whether or not the slot lags there.
void X86GenericAssembler::EmitExit(int64_t ip) {
  StoreSpLow();
  if (ip >= 0) {
    EncodeInstruction(0xC7, 1, 0, true, RBX, kOffsetIp, kNoRegister, 0, ip, 4);
  }
  // add rsp, frame; pop rbp; pop r15; pop r14; pop r13; pop r12; pop rbx; ret
  const uint8_t bytes[] = {0x48, 0x83, 0xC4, static_cast<uint8_t>(kFrameSize), 0x5D, 0x41, 0x5F,
                           0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B, 0xC3};
  Write(bytes, sizeof(bytes));
}

void X86GenericAssembler::EmitRaiseFlags(uint32_t mask) {
  EncodeInstruction(0xF081, 2, 1, true, RBX, kOffsetFlags, kNoRegister, 0, mask, 4);
}

Fixup X86GenericAssembler::EmitInterruptPoll() { return JumpIfFlags(); }

Fixup X86GenericAssembler::EmitJump() { return JumpIf(CC_ALWAYS); }

Fixup X86GenericAssembler::EmitBranchOnBit0(uint8_t r, bool ifSet) {
  if (m_flagsSlot == r) {
    return JumpIf(ifSet ? CC_NE : CC_E);
  }
  EncodeInstruction(0xF6, 1, 0, true, RBX, Slot(r), kNoRegister, 0, 1, 1);  // test byte, 1
  return JumpIf(ifSet ? CC_NE : CC_E);
}

Fixups X86GenericAssembler::EmitInterpret(const uint8_t* pristine, uint32_t own, uint32_t next,
                                          bool transfer) {
  EncodeInstruction(0xC7, 1, 0, true, RBX, kOffsetIp, kNoRegister, 0, own, 4);
  EncodeInstruction(0x89, 1, RBX, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdi, rbx
  MoveImmediate64(RSI, reinterpret_cast<uintptr_t>(pristine));
  CallAbsolute(reinterpret_cast<const void*>(&InterpretInstruction));
  ReloadSp();
  FreshRunCaches();  // the executor may run anything, calls out included
  Fixups out;
  if (transfer) {
    out.Add(JumpIf(CC_ALWAYS));
    return out;
  }
  out.Add(JumpIfFlags());
  EncodeInstruction(0x81, 1, 7, true, RBX, kOffsetIp, kNoRegister, 0, next, 4);  // cmp dword
  out.Add(JumpIf(CC_NE));
  return out;
}

void X86GenericAssembler::EmitInterpretAndExit(const uint8_t* pristine, uint32_t own) {
  StoreSpLow();
  m_spSlotBehind = false;
  const Fixups out = EmitInterpret(pristine, own, 0, true);
  PatchRelative(out, CurrentAddress());
  EmitExit(-1);
}

// The registers and sp's slot are current for the call, which may run
// anything (a script again included); afterwards sp, the stack and the run
// caches are read anew.
Fixups X86GenericAssembler::EmitSystemCall(int32_t index, uint32_t next) {
  EncodeInstruction(0xC7, 1, 0, true, RBX, kOffsetIp, kNoRegister, 0, next, 4);
  EncodeInstruction(0x89, 1, RBX, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdi, rbx
  Emit(EncodeRegisterInOpcode(0xB8, RSI, static_cast<uint32_t>(index), 4));      // mov esi, index
  CallAbsolute(reinterpret_cast<const void*>(&SystemCallInPlace));
  EncodeInstruction(0x89, 1, RAX, false, RDX, 0, kNoRegister, 0, 0, 0);  // mov edx, eax
  ReloadSp();
  FreshRunCaches();
  EncodeInstruction(0x85, 1, RDX, false, RDX, 0, kNoRegister, 0, 0, 0);  // test edx, edx
  Fixups out;
  out.Add(JumpIf(CC_NE));
  return out;
}

// ---- register operations ----

void X86GenericAssembler::EmitMove(uint8_t d, uint8_t s) {
  if (d == s) {
    return;
  }
  LoadSlot(RAX, s);
  StoreSlot(d, RAX);
}

void X86GenericAssembler::EmitMoveThenBinary(uint8_t opcode, uint8_t d, uint8_t s, uint8_t t) {
  using namespace QYSZorvik2Processor;
  const bool fromRax = (opcode >= OP_CMP_NE && opcode <= OP_CMP_CZ) ||
                       (opcode >= OP_ADD && opcode <= OP_MUL) ||
                       (opcode >= OP_AND && opcode <= OP_XOR);
  if (!fromRax) {
    Zorvik2Assembler::EmitMoveThenBinary(opcode, d, s, t);
    return;
  }
  LoadSlot(RAX, s);
  m_raxSlot = d;  // rax holds what the move would have left in d
  X86GenericAssembler::EmitBinary(opcode, d, t);
}

void X86GenericAssembler::EmitMoveImm64(uint8_t d, uint64_t value) {
  MoveImmediate64(RAX, value);
  StoreSlot(d, RAX);
}

// A register added to in place is added to in its slot (sp's slot stays
// with r12d through StoreSlot). sp added to in place is made from r12d and
// its slot's high half, which no move of r12d changes, and r12d moves by
// the value: the sum's low half less the base is r12d + value modulo 2^32.
void X86GenericAssembler::EmitAddImm(uint8_t d, uint8_t s, int32_t value) {
  if (d == s && d == QYSZorvik2Processor::REG_SP && m_spSlotBehind && !m_swapped) {
    StackOffsetBelowSp(0);  // mov eax, r12d
    EncodeInstruction(0x03, 1, RAX, true, RBX, kOffsetStack + kBlockBase, kNoRegister, 0, 0, 0);
    EncodeInstruction(0x8B, 1, RCX, true, RBX, SlotSp() + 4, kNoRegister, 0, 0, 0);
    EncodeInstruction(0xC1, 1, 4, false, RCX, 0, kNoRegister, 0, 32, 1, REX_W);  // shl rcx, 32
    EncodeInstruction(0x0B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // or rax, rcx
    EncodeInstruction(0x81, 1, 0, false, RAX, 0, kNoRegister, 0, value, 4, REX_W);
    EncodeInstruction(0x89, 1, RAX, true, RBX, SlotSp(), kNoRegister, 0, 0, 0, REX_W);
    EncodeInstruction(0x81, 1, 0, false, kSpLow, 0, kNoRegister, 0, value, 4);  // add r12d
    m_spSlotBehind = false;
    m_raxSlot = QYSZorvik2Processor::REG_SP;
    return;
  }
  if (d == s && d != QYSZorvik2Processor::REG_SP) {
    EncodeInstruction(0x81, 1, 0, true, RBX, Slot(d), kNoRegister, 0, value, 4, REX_W);
    return;
  }
  LoadSlot(RAX, s);
  EncodeInstruction(0x81, 1, 0, false, RAX, 0, kNoRegister, 0, value, 4, REX_W);
  StoreSlot(d, RAX);
}

void X86GenericAssembler::EmitMulImm(uint8_t d, uint8_t s, int32_t value) {
  EncodeInstruction(0x69, 1, RAX, true, RBX, Slot(s), kNoRegister, 0, value, 4, REX_W);
  StoreSlot(d, RAX);
}

// Counts of 64 and more give 0, or the sign for sra, as in the interpreter.
void X86GenericAssembler::EmitShiftImm(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count) {
  const bool arithmetic = opcode == QYSZorvik2Processor::OP_SRA_IMM;
  if (count >= 64 && !arithmetic) {
    X86GenericAssembler::EmitMoveImm64(d, 0);  // this generator's, also under a derived one
    return;
  }
  LoadSlot(RAX, s);
  if (count != 0) {
    const int extension = opcode == QYSZorvik2Processor::OP_SRL_IMM ? 5 : arithmetic ? 7 : 4;
    EncodeInstruction(0xC1, 1, extension, false, RAX, 0, kNoRegister, 0, count >= 64 ? 63 : count,
                      1, REX_W);
  }
  StoreSlot(d, RAX);
}

void X86GenericAssembler::EmitBinary(uint8_t opcode, uint8_t d, uint8_t s) {
  using namespace QYSZorvik2Processor;
  static const uint8_t kConditions[8] = {CC_NE, CC_E, CC_L, CC_LE, CC_G, CC_GE, CC_B, CC_BE};
  if (opcode >= OP_CMP_NE && opcode <= OP_CMP_CZ) {
    LoadSlot(RAX, d);
    EncodeInstruction(0x3B, 1, RAX, true, RBX, Slot(s), kNoRegister, 0, 0, 0, REX_W);
    EncodeInstruction(0x0F90 | kConditions[opcode - OP_CMP_NE], 2, 0, false, RCX, 0, kNoRegister,
                      0, 0, 0);                                                // setcc cl
    EncodeInstruction(0x0FB6, 2, RCX, false, RCX, 0, kNoRegister, 0, 0, 0);    // movzx ecx, cl
    EncodeInstruction(0xF7, 1, 3, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // neg rcx
    StoreSlot(d, RCX);
    m_flagsSlot = d;  // the store leaves neg's zero flag
    return;
  }
  if (opcode >= OP_FADD && opcode <= OP_FDIV) {
    // The scalar double operation of the interpreter's own code (addsd,
    // subsd, mulsd, divsd; d the first operand).
    static const uint32_t kOperations[4] = {0xF20F58, 0xF20F5C, 0xF20F59, 0xF20F5E};
    EncodeInstruction(0xF30F7E, 3, kScratchXmm, true, RBX, Slot(d), kNoRegister, 0, 0, 0);  // movq
    EncodeInstruction(kOperations[opcode - OP_FADD], 3, kScratchXmm, true, RBX, Slot(s), kNoRegister, 0, 0,
                      0);
    EncodeInstruction(0x660FD6, 3, kScratchXmm, true, RBX, Slot(d), kNoRegister, 0, 0, 0);  // movq
    SlotWritten(d);
    return;
  }
  if (opcode >= OP_SRL && opcode <= OP_SLL) {
    LoadSlot(RCX, s);
    LoadSlot(RAX, d);
    const int extension = opcode == OP_SRL ? 5 : opcode == OP_SRA ? 7 : 4;
    EncodeInstruction(0xD3, 1, extension, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // by cl
    StoreSlot(d, RAX);
    return;
  }
  uint32_t operation = 0;
  int length = 1;
  switch (opcode) {
    case OP_ADD: operation = 0x03; break;
    case OP_SUB: operation = 0x2B; break;
    case OP_AND: operation = 0x23; break;
    case OP_OR: operation = 0x0B; break;
    case OP_XOR: operation = 0x33; break;
    default: operation = 0x0FAF; length = 2; break;  // OP_MUL: imul
  }
  LoadSlot(RAX, d);
  EncodeInstruction(operation, length, RAX, true, RBX, Slot(s), kNoRegister, 0, 0, 0, REX_W);
  StoreSlot(d, RAX);
}

void X86GenericAssembler::EmitUnary(uint8_t opcode, uint8_t d, uint8_t s) {
  using namespace QYSZorvik2Processor;
  switch (opcode) {
    case OP_NEG:
    case OP_NOT:
      EncodeInstruction(0xF7, 1, opcode == OP_NEG ? 3 : 2, true, RBX, Slot(d), kNoRegister, 0, 0,
                        0, REX_W);
      SlotWritten(d);
      return;
    case OP_FNEG:  // btc qword [slot], 63
      EncodeInstruction(0x0FBA, 2, 7, true, RBX, Slot(d), kNoRegister, 0, 63, 1, REX_W);
      SlotWritten(d);
      return;
    case OP_SX_DQ:
      EncodeInstruction(0x63, 1, RAX, true, RBX, Slot(s), kNoRegister, 0, 0, 0, REX_W);
      break;
    case OP_SX_WQ:
      EncodeInstruction(0x0FBF, 2, RAX, true, RBX, Slot(s), kNoRegister, 0, 0, 0, REX_W);
      break;
    case OP_SX_BQ:
      EncodeInstruction(0x0FBE, 2, RAX, true, RBX, Slot(s), kNoRegister, 0, 0, 0, REX_W);
      break;
    default: {  // OP_MUL_DQ, OP_IMUL_DQ: 32 x 32 bits to 64
      const bool sign = opcode == OP_IMUL_DQ;
      EncodeInstruction(sign ? 0x63 : 0x8B, 1, RAX, true, RBX, Slot(d), kNoRegister, 0, 0, 0,
                        sign ? uint32_t{REX_W} : 0u);
      EncodeInstruction(sign ? 0x63 : 0x8B, 1, RCX, true, RBX, Slot(s), kNoRegister, 0, 0, 0,
                        sign ? uint32_t{REX_W} : 0u);
      EncodeInstruction(0x0FAF, 2, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);
      break;
    }
  }
  StoreSlot(d, RAX);
}

// ---- helper routines ----

void X86GenericAssembler::EmitHelper(const void* routine, HelperForm form, uint8_t d, uint8_t s,
                                     int32_t immediate) {
  const bool context = form == HELPER_CONTEXT_RRI;
  if (context) {
    EncodeInstruction(0x89, 1, RBX, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdi, rbx
  }
  EncodeRegisterSlotAddress(context ? RSI : RDI, d);
  EncodeRegisterSlotAddress(context ? RDX : RSI, s);
  if (form != HELPER_RR) {
    Emit(EncodeRegisterInOpcode(0xB8, context ? RCX : RDX, immediate, 4));  // mov r32, imm
  }
  CallAbsolute(routine);
  ReloadSp();  // a routine may write any register of a pair or the context
  if (context) {
    FreshRunCaches();  // only routines without the context stay inside their registers
  }
}

Fixup X86GenericAssembler::EmitZeroCheck(uint8_t r, bool lowHalf) {
  EncodeInstruction(0x83, 1, 7, true, RBX, Slot(r), kNoRegister, 0, 0, 1,
                    lowHalf ? 0u : uint32_t{REX_W});  // cmp [slot], 0
  return JumpIf(CC_E);
}

// Both paths meet with sp's mirror as it was and rax unknown: the helper's
// path leaves no register's value there.
Fixups X86GenericAssembler::EmitDivideExpecting(uint8_t opcode, uint8_t d, uint8_t s,
                                                int32_t divisor, bool lowHalf,
                                                const void* routine) {
  using namespace QYSZorvik2Processor;
  const bool remainder = opcode == OP_MOD || opcode == OP_MOD_QD || opcode == OP_IMOD_QD;
  LoadSlot(RCX, s);
  LoadSlot(RAX, d);
  const Fixup other = DivideByConstant(opcode, divisor);
  StoreSlot(d, remainder ? RDX : RAX);
  SwapBuffers();
  PatchRelative(other, CurrentAddress());
  Fixups zero;
  zero.Add(JumpIfRcxZero(lowHalf));
  X86GenericAssembler::EmitHelper(routine, HELPER_RR, d, s, 0);
  const Fixup back = JumpIf(CC_ALWAYS);
  SwapBuffers();
  PatchRelative(back, CurrentAddress());
  m_raxSlot = -1;
  m_flagsSlot = -1;
  return zero;
}

Fixup X86GenericAssembler::JumpIfRcxZero(bool lowHalf) {
  EncodeInstruction(0x85, 1, RCX, false, RCX, 0, kNoRegister, 0, 0, 0,
                    lowHalf ? 0u : uint32_t{REX_W});  // test rcx, rcx
  return JumpIf(CC_E);
}

Fixup X86GenericAssembler::DivideByConstant(uint8_t opcode, int32_t divisor) {
  const bool narrow = opcode >= QYSZorvik2Processor::OP_DIV_QD;
  EncodeInstruction(0x81, 1, 7, false, RCX, 0, kNoRegister, 0, divisor, 4,
                    narrow ? 0u : uint32_t{REX_W});  // cmp rcx (ecx), divisor
  const Fixup other = JumpIf(CC_NE);
  DivideByKnownConstant(opcode, divisor, false);
  return other;
}

void X86GenericAssembler::DivideByKnownConstant(uint8_t opcode, int32_t divisor,
                                                bool dividendInRcx) {
  using namespace QYSZorvik2Processor;
  const bool remainder = opcode == OP_MOD || opcode == OP_MOD_QD || opcode == OP_IMOD_QD;
  const ConstantDivisor plan = opcode == OP_DIV_QD || opcode == OP_MOD_QD
                                   ? ConstantDivisor::Unsigned(static_cast<uint32_t>(divisor))
                                   : ConstantDivisor::Signed(divisor);
  auto shift = [this](int extension, int reg, uint32_t count) {  // shr 5, sar 7
    if (count != 0) {
      EncodeInstruction(0xC1, 1, extension, false, reg, 0, kNoRegister, 0, count, 1, REX_W);
    }
  };
  auto registers = [this](uint32_t opcode, int reg, int rm) {
    EncodeInstruction(opcode, opcode > 0xFF ? 2 : 1, reg, false, rm, 0, kNoRegister, 0, 0, 0,
                      REX_W);
  };
  if (dividendInRcx && plan.form != ConstantDivisor::FORM_MULTIPLY) {
    registers(0x8B, RAX, RCX);  // the forms below read n from rax
  }
  switch (plan.form) {
    case ConstantDivisor::FORM_IDENTITY:
    case ConstantDivisor::FORM_NEGATE:
      if (remainder) {
        registers(0x31, RDX, RDX);  // xor rdx, rdx
      } else if (plan.form == ConstantDivisor::FORM_NEGATE) {
        EncodeInstruction(0xF7, 1, 3, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // neg rax
      }
      return;
    case ConstantDivisor::FORM_POWER:
      if (!plan.isSigned) {
        if (remainder) {
          registers(0x8B, RDX, RAX);  // mov rdx, rax
          EncodeInstruction(0x81, 1, 4, false, RDX, 0, kNoRegister, 0,
                            static_cast<int32_t>((uint64_t{1} << plan.shift) - 1), 4, REX_W);
        } else {
          shift(5, RAX, plan.shift);
        }
        return;
      }
      // rcx = n + (|d| - 1 when n is negative), which the shift truncates.
      registers(0x8B, RCX, RAX);
      shift(7, RCX, 63);
      shift(5, RCX, 64 - plan.shift);
      registers(0x03, RCX, RAX);  // add rcx, rax
      if (remainder) {
        EncodeInstruction(0x81, 1, 4, false, RCX, 0, kNoRegister, 0,
                          static_cast<int32_t>(0 - (uint64_t{1} << plan.shift)), 4, REX_W);
        registers(0x8B, RDX, RAX);
        registers(0x2B, RDX, RCX);  // rdx = n - (n + bias) rounded to |d|
        return;
      }
      registers(0x8B, RAX, RCX);
      shift(7, RAX, plan.shift);
      break;
    case ConstantDivisor::FORM_MULTIPLY:
      if (!dividendInRcx) {
        registers(0x8B, RCX, RAX);  // rcx = n
      }
      MoveImmediate64(RAX, plan.multiplier);
      EncodeInstruction(0xF7, 1, plan.isSigned ? 5 : 4, false, RCX, 0, kNoRegister, 0, 0, 0,
                        REX_W);  // imul / mul rcx: rdx = the high half
      if (plan.isSigned) {
        registers(0x03, RDX, RCX);  // add rdx, rcx
        shift(7, RDX, plan.shift);
        registers(0x8B, RAX, RCX);
        shift(5, RAX, 63);
        registers(0x03, RAX, RDX);  // + 1 for a negative n
      } else {
        registers(0x8B, RAX, RCX);
        registers(0x2B, RAX, RDX);  // sub rax, rdx
        shift(5, RAX, 1);
        registers(0x03, RAX, RDX);
        shift(5, RAX, plan.shift);
      }
      break;
  }
  if (plan.negative) {
    EncodeInstruction(0xF7, 1, 3, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // neg rax
  }
  if (remainder) {
    // rdx = n - q * d (rcx holds n on these paths).
    if (plan.isSigned && plan.divisor != INT32_MIN) {
      // rdx = n + q * -d in one lea after the multiply.
      EncodeInstruction(0x69, 1, RAX, false, RAX, 0, kNoRegister, 0, -plan.divisor, 4, REX_W);
      EncodeInstruction(0x8D, 1, RDX, true, RCX, 0, RAX, 0, 0, 0, REX_W);  // lea rdx, [rcx + rax]
      return;
    }
    if (plan.isSigned) {
      EncodeInstruction(0x69, 1, RDX, false, RAX, 0, kNoRegister, 0, plan.divisor, 4, REX_W);
    } else {
      Emit(EncodeRegisterInOpcode(0xB8, RDX, plan.divisor, 4));  // mov edx, d
      registers(0x0FAF, RDX, RAX);                             // imul rdx, rax
    }
    registers(0x2B, RCX, RDX);
    registers(0x8B, RDX, RCX);
  }
}

void X86GenericAssembler::EmitMaskMove(uint8_t d, uint8_t s, uint8_t m) {
  LoadSlot(RAX, d);
  LoadSlot(RCX, m);
  LoadSlot(RDX, s);
  EncodeInstruction(0x23, 1, RDX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // and rdx, rcx
  EncodeInstruction(0xF7, 1, 2, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);     // not rcx
  EncodeInstruction(0x23, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // and rax, rcx
  EncodeInstruction(0x0B, 1, RAX, false, RDX, 0, kNoRegister, 0, 0, 0, REX_W);  // or rax, rdx
  StoreSlot(d, RAX);
}

// ---- memory ----

void X86GenericAssembler::ReadTyped(uint8_t type, int base, int index) {
  struct Form {
    uint32_t opcode;
    int length;
    uint32_t rex;
  };
  static const Form kForms[8] = {
      {0x8B, 1, REX_W},   {0x63, 1, REX_W}, {0x0FBF, 2, REX_W}, {0x0FBE, 2, REX_W},
      {0xF30F5A, 3, 0},   {0x8B, 1, 0},     {0x0FB7, 2, 0},     {0x0FB6, 2, 0},
  };
  const Form& form = kForms[type & 7];
  // The float form widens into the scratch XMM (cvtss2sd) and moves the
  // bits to rcx.
  EncodeInstruction(form.opcode, form.length, type == 4 ? kScratchXmm : RCX, true, base, 0, index,
                    0, 0, 0, form.rex);
  if (type == 4) {
    EncodeInstruction(0x660F7E, 3, kScratchXmm, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);
  }
}

void X86GenericAssembler::WriteTyped(uint8_t type, int base, int index, int source) {
  switch (type & 7) {
    case 0:
      EncodeInstruction(0x89, 1, source, true, base, 0, index, 0, 0, 0, REX_W);
      return;
    case 1:
    case 5:
      EncodeInstruction(0x89, 1, source, true, base, 0, index, 0, 0, 0);
      return;
    case 2:
    case 6:
      EncodeInstruction(0x6689, 2, source, true, base, 0, index, 0, 0, 0);
      return;
    case 4:  // narrowed through the scratch XMM with the host's rounding, as the interpreter
      EncodeInstruction(0x660F6E, 3, kScratchXmm, false, source, 0, kNoRegister, 0, 0, 0, REX_W);
      EncodeInstruction(0xF20F5A, 3, kScratchXmm, false, kScratchXmm, 0, kNoRegister, 0, 0, 0);
      EncodeInstruction(0xF30F11, 3, kScratchXmm, true, base, 0, index, 0, 0, 0);  // movss
      return;
    default:
      EncodeInstruction(0x88, 1, source, true, base, 0, index, 0, 0, 0);
      return;
  }
}

void X86GenericAssembler::ReadInto(uint8_t type, int base, int index, uint8_t r) {
  ReadTyped(type, base, index);
  StoreSlot(r, RCX);
}

void X86GenericAssembler::WriteFrom(uint8_t type, int base, int index, uint8_t r) {
  LoadSlot(RCX, r);
  WriteTyped(type, base, index);
}

// rsi = the VM address, the base loaded into rsi itself and the index and
// displacement added by one lea (a scale exponent is 0 to 3, lea's own
// scales). A plain sum whose base is current in its slot is the index plus
// that slot, with no second register.
void X86GenericAssembler::GeneralAddress(uint8_t base, int index, uint8_t scale,
                                         int32_t displacement) {
  if (index >= 0 && scale == 0 && displacement == 0 && SlotCurrent(base)) {
    LoadOperand(RSI, static_cast<uint8_t>(index));
    EncodeInstruction(0x03, 1, RSI, true, RBX, Slot(base), kNoRegister, 0, 0, 0,
                      REX_W);  // add rsi, [slot]
    return;
  }
  LoadOperand(RSI, base);
  if (index >= 0) {
    LoadOperand(RCX, static_cast<uint8_t>(index));
    EncodeInstruction(0x8D, 1, RSI, true, RSI, displacement, RCX, scale, 0, 0, REX_W);
  } else if (displacement != 0) {
    EncodeInstruction(0x8D, 1, RSI, true, RSI, displacement, kNoRegister, 0, 0, 0, REX_W);
  }
}

// With the VM address in rsi: rsi = its offset from the cache's start; jumps
// away unless the bytes at it lie within the cache's limit, with rsi still
// that offset (the miss takes the address back as rsi + start). rsi at or
// past the start and a start of 2^32 or more (block id 0 never exists) keep
// rsi + bytes from wrapping. A single byte lies within when its offset is
// below the limit.
Fixups X86GenericAssembler::CheckBlockCache(bool store, uint32_t bytes) {
  const BlockCache& cache = store ? kStoreCache : kLoadCache;
  Fixups miss;
  EncodeInstruction(0x2B, 1, RSI, false, cache.start, 0, kNoRegister, 0, 0, 0, REX_W);
  miss.Add(JumpIf(CC_B));                                                       // sub rsi, start
  int end = RSI;  // a single byte's offset, or the end of the bytes in rdi
  if (bytes != 1) {
    EncodeInstruction(0x8D, 1, RDI, true, RSI, static_cast<int32_t>(bytes), kNoRegister, 0, 0,
                      0, REX_W);  // lea rdi, [rsi + n]
    end = RDI;
  }
  if (cache.limit == kNoRegister) {
    EncodeInstruction(0x3B, 1, end, true, RSP, kFrameStoreLimit, kNoRegister, 0, 0, 0, REX_W);
  } else {
    EncodeInstruction(0x3B, 1, end, false, cache.limit, 0, kNoRegister, 0, 0, 0, REX_W);
  }
  miss.Add(JumpIf(end == RSI ? CC_AE : CC_A));  // cmp end, limit
  return miss;
}

// The cache takes the block of the context's entry at [rbx + entry + 8rcx]
// (rcx = 3 * the entry's index).
void X86GenericAssembler::FillBlockCache(bool store, int32_t entry) {
  const BlockCache& cache = store ? kStoreCache : kLoadCache;
  EncodeInstruction(0x8B, 1, RDX, true, RBX, entry + kBlockId, RCX, 3, 0, 0);  // mov edx, id
  EncodeInstruction(0xC1, 1, 4, false, RDX, 0, kNoRegister, 0, 32, 1, REX_W);  // shl rdx, 32
  EncodeInstruction(0x8B, 1, RDI, true, RBX, entry + kBlockBase, RCX, 3, 0, 0);  // mov edi, base
  EncodeInstruction(0x0B, 1, RDX, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // or rdx, rdi
  EncodeInstruction(0x8B, 1, cache.start, false, RDX, 0, kNoRegister, 0, 0, 0, REX_W);
  // limit = min(size, 2^32 - base, 2^31)
  EncodeInstruction(0xF7, 1, 2, false, RDI, 0, kNoRegister, 0, 0, 0);          // not edi
  EncodeInstruction(0xFF, 1, 0, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);   // inc rdi
  EncodeInstruction(0x8B, 1, R8, true, RBX, entry + kBlockSize, RCX, 3, 0, 0);  // mov r8d, size
  EncodeInstruction(0x3B, 1, R8, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);   // cmp r8, rdi
  EncodeInstruction(0x0F47, 2, R8, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // cmova r8, rdi
  Emit(EncodeRegisterInOpcode(0xB8, RDI, 0x80000000, 4));                       // mov edi, 2^31
  EncodeInstruction(0x3B, 1, R8, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);   // cmp r8, rdi
  EncodeInstruction(0x0F47, 2, R8, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // cmova r8, rdi
  EncodeInstruction(0x8B, 1, RDX, true, RBX, entry + kBlockData, RCX, 3, 0, 0, REX_W);
  if (cache.limit == kNoRegister) {
    EncodeInstruction(0x89, 1, R8, true, RSP, kFrameStoreLimit, kNoRegister, 0, 0, 0, REX_W);
  } else {
    EncodeInstruction(0x8B, 1, cache.limit, false, R8, 0, kNoRegister, 0, 0, 0, REX_W);
  }
  if (store) {
    EncodeInstruction(0x89, 1, RDX, true, RSP, kFrameStoreData, kNoRegister, 0, 0, 0, REX_W);
  }
  EncodeInstruction(0x8B, 1, cache.data, false, RDX, 0, kNoRegister, 0, 0, 0, REX_W);
}

// rax = the VM address. The access goes through the direction's block cache
// when the bytes lie in its block. Otherwise, when the context's entry of
// the block (high & 3) names it, the cache takes that block and the check
// is made again; when that fails too, the context's typed routine does the
// access, which refills the entry or raises the fault. Every access checks
// its own bytes, so a fault stays at its own instruction. The miss's code
// lies in the second buffer, so the hit goes straight on.
Fixups X86GenericAssembler::EmitCachedAccess(bool store, uint8_t type, uint8_t r, uint8_t base,
                                             int index, uint8_t scale, int32_t displacement) {
  const BlockCache& cache = store ? kStoreCache : kLoadCache;
  const uint32_t bytes = QYSZorvik2Processor::kValueTypeSize[type & 7];
  const int32_t entry = static_cast<int32_t>(store ? kOffsetCacheStore : kOffsetCacheLoad);
  GeneralAddress(base, index, scale, displacement);
  const Fixups miss = CheckBlockCache(store, bytes);
  uint8_t* access = CurrentAddress();
  if (store) {
    WriteFrom(type, cache.data, RSI, r);
  } else {
    ReadInto(type, cache.data, RSI, r);
  }
  const uint8_t* done = CurrentAddress();
  SwapBuffers();
  PatchRelative(miss, CurrentAddress());
  Fixups slow;
  EncodeInstruction(0x8D, 1, RAX, true, RSI, 0, cache.start, 0, 0, 0, REX_W);  // rax = address
  EncodeInstruction(0x8B, 1, RDX, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdx, rax
  EncodeInstruction(0xC1, 1, 5, false, RDX, 0, kNoRegister, 0, 32, 1, REX_W);   // shr rdx, 32
  EncodeInstruction(0x8B, 1, RCX, false, RDX, 0, kNoRegister, 0, 0, 0);         // mov ecx, edx
  EncodeInstruction(0x83, 1, 4, false, RCX, 0, kNoRegister, 0, 3, 1);           // and ecx, 3
  EncodeInstruction(0x8D, 1, RCX, true, RCX, 0, RCX, 1, 0, 0, REX_W);  // lea rcx, [rcx + rcx*2]
  EncodeInstruction(0x3B, 1, RDX, true, RBX, entry + kBlockId, RCX, 3, 0, 0);  // cmp edx, id
  slow.Add(JumpIf(CC_NE));
  FillBlockCache(store, entry);
  EncodeInstruction(0x8B, 1, RSI, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rsi, rax
  slow.Add(CheckBlockCache(store, bytes));
  BeforeAccessAgain();
  PatchRelative(JumpIf(CC_ALWAYS), access);
  PatchRelative(slow, CurrentAddress());
  // routine(context, low, high[, value])
  EncodeInstruction(0x89, 1, RBX, false, RDI, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdi, rbx
  EncodeInstruction(0x8B, 1, RSI, false, RAX, 0, kNoRegister, 0, 0, 0);         // mov esi, eax
  EncodeInstruction(0x8B, 1, RDX, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rdx, rax
  EncodeInstruction(0xC1, 1, 5, false, RDX, 0, kNoRegister, 0, 32, 1, REX_W);   // shr rdx, 32
  if (store) {
    LoadOperand(RCX, r);
  }
  const uint32_t routines = store ? kOffsetStoreRoutines : kOffsetLoadRoutines;
  BeginOutsideCall();
  CatchUpSpSlot();
  EncodeInstruction(0xFF, 1, 2, true, RBX, static_cast<int32_t>(routines + 8 * (type & 7)),
                    kNoRegister, 0, 0, 0);  // call [rbx + routine]
  EndOutsideCall();
  ReloadSp();
  if (!store) {
    StoreResult(r, RAX);
  }
  Fixups fault;
  fault.Add(JumpIfFlags());
  PatchRelative(JumpIf(CC_ALWAYS), done);
  SwapBuffers();
  return fault;
}

Fixups X86GenericAssembler::EmitLoad(uint8_t type, uint8_t d, uint8_t base, int index,
                                     uint8_t scale, int32_t displacement) {
  return EmitCachedAccess(false, type, d, base, index, scale, displacement);
}

Fixups X86GenericAssembler::EmitStore(uint8_t type, uint8_t s, uint8_t base, int index,
                                      uint8_t scale, int32_t displacement) {
  return EmitCachedAccess(true, type, s, base, index, scale, displacement);
}

Fixups X86GenericAssembler::CheckStackSlots(uint32_t bytes) {
  Fixups fail;
  EncodeInstruction(0x85, 1, RAX, false, RAX, 0, kNoRegister, 0, 0, 0);  // test eax, eax
  fail.Add(JumpIf(CC_S));
  EncodeInstruction(0x8D, 1, RDX, true, RAX, static_cast<int32_t>(bytes), kNoRegister, 0, 0, 0,
                    REX_W);                                                // lea rdx, [rax + n]
  LoadContext32(RCX, kOffsetStack + kBlockSize);
  EncodeInstruction(0x3B, 1, RDX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // cmp rdx, rcx
  fail.Add(JumpIf(CC_A));
  return fail;
}

Fixups X86GenericAssembler::CheckStackWord() {
  Fixups fail;
  EncodeInstruction(0x3B, 1, RAX, true, RSP, kFrameStackLimit, kNoRegister, 0, 0, 0,
                    REX_W);  // cmp rax, [rsp + limit]
  fail.Add(JumpIf(CC_G));
  return fail;
}

// The interpreter's frame offset: bp's low half - the stack block's base +
// displacement (+ the index's low half << scale), in 32 bits. bp's block id
// is not consulted, as in the interpreter.
void X86GenericAssembler::FrameOffset(int index, uint8_t scale, int32_t displacement) {
  LoadOperand(RAX, QYSZorvik2Processor::REG_BP);  // only the low halves count from here
  EncodeInstruction(0x2B, 1, RAX, true, RBX, kOffsetStack + kBlockBase, kNoRegister, 0, 0, 0);
  if (displacement != 0) {
    EncodeInstruction(0x81, 1, 0, false, RAX, 0, kNoRegister, 0, displacement, 4);
  }
  if (index >= 0) {
    LoadOperand(RCX, static_cast<uint8_t>(index));
    if (scale != 0) {
      EncodeInstruction(0xC1, 1, 4, false, RCX, 0, kNoRegister, 0, scale, 1);
    }
    EncodeInstruction(0x03, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0);
  }
}

Fixups X86GenericAssembler::EmitLoadFrame(uint8_t type, uint8_t d, int index, uint8_t scale,
                                          int32_t displacement) {
  FrameOffset(index, scale, displacement);
  const Fixups fail = CheckStackSlots(QYSZorvik2Processor::kValueTypeSize[type & 7]);
  ReadInto(type, kStackData, RAX, d);
  return fail;
}

Fixups X86GenericAssembler::EmitStoreFrame(uint8_t type, uint8_t s, int index, uint8_t scale,
                                           int32_t displacement) {
  FrameOffset(index, scale, displacement);
  const Fixups fail = CheckStackSlots(QYSZorvik2Processor::kValueTypeSize[type & 7]);
  WriteFrom(type, kStackData, RAX, s);
  return fail;
}

// The slot below sp must lie in the stack block; sp is lowered before r is
// read, so a pushed sp is the new one.
Fixups X86GenericAssembler::EmitPush(uint8_t r) { return PushValue(r); }

Fixups X86GenericAssembler::PushValue(int r, uint32_t next) {
  StackOffsetBelowSp(8);
  const Fixups fail = CheckStackWord();
  EncodeInstruction(0x83, 1, 5, false, kSpLow, 0, kNoRegister, 0, 8, 1);  // sub r12d, 8
  SpMoved();
  if (r >= 0) {
    LoadSlot(RCX, static_cast<uint8_t>(r));
  } else if (next < 0x80000000u) {
    // ip's high half << 32 | next
    EncodeInstruction(0x8D, 1, RCX, true, kIpHigh, static_cast<int32_t>(next), kNoRegister, 0, 0,
                      0, REX_W);  // lea rcx, [r11 + next]
  } else {
    Emit(EncodeRegisterInOpcode(0xB8, RCX, next, 4));  // mov ecx, next
    EncodeInstruction(0x0B, 1, RCX, false, kIpHigh, 0, kNoRegister, 0, 0, 0, REX_W);  // or rcx, r11
  }
  WriteTyped(0, kStackData, RAX);
  return fail;
}

Fixups X86GenericAssembler::EmitPushReturnAddress(uint32_t next) { return PushValue(-1, next); }

void X86GenericAssembler::EmitTransferWithin(uint32_t target) {
  Emit(EncodeRegisterInOpcode(0xB8, RCX, target, 4));  // mov ecx, target
  ContinueAtEcx(false);
}

void X86GenericAssembler::EmitTransferToRegister(uint8_t r) {
  LoadSlot(RCX, r);
  TransferToRcx();
}

// The slot at sp must lie in the stack block; sp's low half grows by 8. The
// address less this code block's half (r11) is the target's offset in the
// block, with a high half of 0 exactly when the target lies in it, so the
// first unpolled sites compare all 64 bits of it and nothing else is read;
// past them, a target in another code block leaves from the second buffer.
Fixups X86GenericAssembler::EmitReturn(const uint32_t* sites, uint32_t count, uint32_t unpolled,
                                       Fixup* jumps) {
  StackOffsetBelowSp(0);
  const Fixups fail = CheckStackWord();
  EncodeInstruction(0x8B, 1, RCX, true, kStackData, 0, RAX, 0, 0, 0, REX_W);  // the address
  EncodeInstruction(0x83, 1, 0, false, kSpLow, 0, kNoRegister, 0, 8, 1);      // add r12d, 8
  SpMoved();
  EncodeInstruction(0x2B, 1, RCX, false, kIpHigh, 0, kNoRegister, 0, 0, 0, REX_W);  // sub rcx, r11
  for (uint32_t i = 0; i < unpolled; ++i) {
    CompareOffsetWithSite(sites[i]);
    jumps[i] = JumpIf(CC_E);
  }
  EncodeInstruction(0x8B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rax, rcx
  EncodeInstruction(0xC1, 1, 5, false, RAX, 0, kNoRegister, 0, 32, 1, REX_W);   // shr rax, 32
  const Fixup far = JumpIf(CC_NE);
  SwapBuffers();
  PatchRelative(far, CurrentAddress());
  EncodeInstruction(0x03, 1, RCX, false, kIpHigh, 0, kNoRegister, 0, 0, 0, REX_W);  // add rcx, r11
  LeaveForFarTarget();
  SwapBuffers();
  ContinueAtEcx(false, sites + unpolled, count - unpolled, jumps + unpolled, 0);
  return fail;
}

// cmp rcx, site in 64 bits: a site past 31 bits (which an immediate would
// sign-extend) goes through eax.
void X86GenericAssembler::CompareOffsetWithSite(uint32_t site) {
  if (site < 0x80000000u) {
    EncodeInstruction(0x81, 1, 7, false, RCX, 0, kNoRegister, 0, static_cast<int32_t>(site), 4,
                      REX_W);
    return;
  }
  Emit(EncodeRegisterInOpcode(0xB8, RAX, site, 4));                              // mov eax, site
  EncodeInstruction(0x3B, 1, RCX, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W);  // cmp rcx, rax
}

void X86GenericAssembler::LeaveForFarTarget() {
  EncodeInstruction(0x89, 1, RCX, true, RBX, kOffsetIp, kNoRegister, 0, 0, 0, REX_W);
  EmitRaiseFlags(QYSZorvik2Processor::FLAG_FAR_JUMP);
  EmitExit(-1);
}

// Another code block: ip takes all of the target and the far jump flag
// goes up for the interpreter's loop, which changes blocks.
void X86GenericAssembler::TransferToRcx() {
  EncodeInstruction(0x8B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0, REX_W);  // mov rax, rcx
  EncodeInstruction(0xC1, 1, 5, false, RAX, 0, kNoRegister, 0, 32, 1, REX_W);   // shr rax, 32
  EncodeInstruction(0x3B, 1, RAX, true, RBX, kOffsetIp + 4, kNoRegister, 0, 0, 0);
  const Fixup same = JumpIf(CC_E);
  LeaveForFarTarget();
  PatchRelative(same, CurrentAddress());
  ContinueAtEcx(true);
}

// The checks of the 0xFF handler: the table word lies in the code block,
// the byte there is an entry, the word names a routine of the arena and
// that routine's tag is this very code byte. The routine is entered after
// its prologue (this code already holds the context, the saved registers
// and sp's low half). The given return sites, labels of this function, are
// tried first, after the poll; their code sets ip itself wherever it leaves,
// so ip's low half is stored only on the way to the entry table or out.
void X86GenericAssembler::ContinueAtEcx(bool widen, const uint32_t* sites, uint32_t count,
                                        Fixup* jumps, uint32_t unpolled) {
  using QYSZorvik2Processor::arenaNative;
  for (uint32_t i = 0; i < unpolled; ++i) {
    EncodeInstruction(0x81, 1, 7, false, RCX, 0, kNoRegister, 0, sites[i], 4);  // cmp ecx, site
    jumps[i] = JumpIf(CC_E);
  }
  const Fixup raised = JumpIfFlags();
  for (uint32_t i = unpolled; i < count; ++i) {
    EncodeInstruction(0x81, 1, 7, false, RCX, 0, kNoRegister, 0, sites[i], 4);  // cmp ecx, site
    jumps[i] = JumpIf(CC_E);
  }
  if (widen) {
    EncodeInstruction(0x8B, 1, RCX, false, RCX, 0, kNoRegister, 0, 0, 0);  // mov ecx, ecx
  }
  EncodeInstruction(0x89, 1, RCX, true, RBX, kOffsetIp, kNoRegister, 0, 0, 0);  // ip low
  Fixups leave;
  EncodeInstruction(0x8D, 1, RAX, true, RCX, 4, kNoRegister, 0, 0, 0, REX_W);  // lea rax, [rcx+4]
  LoadContext32(RDX, offsetof(Context, sizeCode));
  EncodeInstruction(0x3B, 1, RAX, false, RDX, 0, kNoRegister, 0, 0, 0, REX_W);  // cmp rax, rdx
  leave.Add(JumpIf(CC_A));
  LoadContext64(RDX, offsetof(Context, ptrCode));
  EncodeInstruction(0x80, 1, 7, true, RDX, 0, RCX, 0, QYSZorvik2Processor::OP_NATIVE_ENTRY, 1);
  leave.Add(JumpIf(CC_NE));  // cmp byte [rdx + rcx], 0xFF
  LoadContext64(RSI, offsetof(Context, ptrNativeEntry));
  EncodeInstruction(0x85, 1, RSI, false, RSI, 0, kNoRegister, 0, 0, 0, REX_W);  // test rsi, rsi
  leave.Add(JumpIf(CC_E));
  EncodeInstruction(0x8B, 1, RAX, true, RSI, 0, RCX, 0, 0, 0);  // mov eax, [rsi + rcx]
  EncodeInstruction(0x83, 1, 7, false, RAX, 0, kNoRegister, 0,
                    QYSZorvik2Processor::kNativeEntryTagSize, 1);  // cmp eax, tag size
  leave.Add(JumpIf(CC_B));
  MoveImmediate64(RDI, reinterpret_cast<uintptr_t>(&arenaNative));
  EncodeInstruction(0x3B, 1, RAX, true, RDI, offsetof(QYSZorvik2Processor::NATIVE_ARENA, sizeUsed),
                    kNoRegister, 0, 0, 0);  // cmp eax, sizeUsed
  leave.Add(JumpIf(CC_AE));
  EncodeInstruction(0x03, 1, RAX, true, RDI, offsetof(QYSZorvik2Processor::NATIVE_ARENA, base),
                    kNoRegister, 0, 0, 0, REX_W);  // add rax, base: the routine
  EncodeInstruction(0x8D, 1, RDX, true, RDX, 0, RCX, 0, 0, 0, REX_W);  // lea rdx, [rdx + rcx]
  EncodeInstruction(0x3B, 1, RDX, true, RAX,
                    -static_cast<int32_t>(QYSZorvik2Processor::kNativeEntryTagSize), kNoRegister,
                    0, 0, 0, REX_W);  // cmp rdx, [rax - 8]: the tag
  leave.Add(JumpIf(CC_NE));
  EncodeInstruction(0x83, 1, 0, false, RAX, 0, kNoRegister, 0, kEntryPrologueLength, 1, REX_W);
  if (m_spSlotBehind) {
    StoreSpLow(RDX);  // the routine's code may take the slot as current
  }
  EncodeInstruction(0xFF, 1, 4, false, RAX, 0, kNoRegister, 0, 0, 0);  // jmp rax
  PatchRelative(raised, CurrentAddress());
  EncodeInstruction(0x89, 1, RCX, true, RBX, kOffsetIp, kNoRegister, 0, 0, 0);  // ip low
  PatchRelative(leave, CurrentAddress());
  EmitExit(-1);
}

// The slot at sp must lie in the stack block; sp's low half grows by 8 after
// the read (on the popped value when r is sp).
Fixups X86GenericAssembler::EmitPop(uint8_t r) {
  StackOffsetBelowSp(0);
  const Fixups fail = CheckStackWord();
  ReadTyped(0, kStackData, RAX);
  StoreSlot(r, RCX);
  EncodeInstruction(0x83, 1, 0, false, kSpLow, 0, kNoRegister, 0, 8, 1);  // add r12d, 8
  if (r == QYSZorvik2Processor::REG_SP) {
    StoreSpLow();  // the popped value's high half stays in the slot
  } else {
    SpMoved();
  }
  return fail;
}

// r12d += value, with the 8-bit immediate form where it fits.
void X86GenericAssembler::AddToSpLow(int32_t value) {
  if (value >= -128 && value <= 127) {
    EncodeInstruction(0x83, 1, 0, false, kSpLow, 0, kNoRegister, 0, value, 1);
  } else {
    EncodeInstruction(0x81, 1, 0, false, kSpLow, 0, kNoRegister, 0, value, 4);
  }
}

// All count slots below sp must lie in the stack block, as the
// interpreter's reservation checks them; sp is lowered before the
// registers are read, so a pushed sp is the new one.
Fixups X86GenericAssembler::EmitPushRange(uint8_t first, uint32_t count) {
  const uint32_t bytes = 8 * count;
  StackOffsetBelowSp(bytes);
  const Fixups fail = CheckStackSlots(bytes);
  AddToSpLow(-static_cast<int32_t>(bytes));
  SpMoved();
  for (uint32_t i = 0; i < count; ++i) {
    LoadSlot(RCX, static_cast<uint8_t>(first + i));
    EncodeInstruction(0x89, 1, RCX, true, kStackData, static_cast<int32_t>(8 * i), RAX, 0, 0, 0,
                      REX_W);  // mov [r10 + rax + 8i], rcx
  }
  return fail;
}

// All count slots from sp must lie in the stack block; the range leaves sp
// out, so sp grows by the slots read.
Fixups X86GenericAssembler::EmitPopRange(uint8_t first, uint32_t count) {
  const uint32_t bytes = 8 * count;
  StackOffsetBelowSp(0);
  const Fixups fail = CheckStackSlots(bytes);
  for (uint32_t i = 0; i < count; ++i) {
    EncodeInstruction(0x8B, 1, RCX, true, kStackData, static_cast<int32_t>(8 * i), RAX, 0, 0, 0,
                      REX_W);  // mov rcx, [r10 + rax + 8i]
    StoreSlot(static_cast<uint8_t>(first + i), RCX);
  }
  AddToSpLow(static_cast<int32_t>(bytes));
  SpMoved();
  return fail;
}

// The new offset from the stack block's base must be a multiple of 8 and
// not past the block's end (32-bit, as the interpreter compares it); any
// other is left to the interpreter, which raises the stack flags.
Fixups X86GenericAssembler::EmitAddSp(int32_t value) {
  Fixups fail;
  EncodeInstruction(0x8D, 1, RAX, true, kSpLow, value, kNoRegister, 0, 0, 0);  // lea eax, [r12+v]
  EncodeInstruction(0xF6, 1, 0, false, RAX, 0, kNoRegister, 0, 7, 1);  // test al, 7
  fail.Add(JumpIf(CC_NE));
  LoadContext32(RCX, kOffsetStack + kBlockSize);
  EncodeInstruction(0x3B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0);  // cmp eax, ecx
  fail.Add(JumpIf(CC_A));
  EncodeInstruction(0x89, 1, RAX, false, kSpLow, 0, kNoRegister, 0, 0, 0);  // mov r12d, eax
  SpMoved();
  return fail;
}

// The slot at sp must lie in the stack block; r takes it and s's value
// (r's new one when s is r) goes back into it, sp as it was.
Fixups X86GenericAssembler::EmitPopThenPush(uint8_t r, uint8_t s) {
  StackOffsetBelowSp(0);
  const Fixups fail = CheckStackWord();
  ReadTyped(0, kStackData, RAX);
  StoreSlot(r, RCX);
  LoadSlot(RCX, s);
  WriteTyped(0, kStackData, RAX);
  return fail;
}

}  // namespace QYSZorvik2JIT
