// The processor's instructions, one inline executor per opcode row. The
// interpreter loop inlines them into its dispatch; the opcode handlers of the
// context's table wrap them, so both run the same code.
//
// An executor runs the instruction at p = ptrCodeImage + ip, where ip is the low
// half of the instruction pointer held by the caller (the high half stays in
// the context). It advances ip or transfers control, and raises flag bits in
// the context for everything the loop must stop for. Instructions of a code
// block are read within the block and its guard bytes: every transfer checks
// its target against sizeCode and raises FLAG_FAR_JUMP when it leaves the
// block, so the loop stops before it reads there.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_semantics.h"
#include "common/script_vm/qys_processor_subops.h"

#define QYS_EXEC [[gnu::always_inline]] inline

namespace QYSZorvik2Processor::Execution {

using namespace Semantics;

constexpr uint64_t kHighHalf = 0xFFFFFFFF00000000ull;

// The low half of ip as the executors advance it, held zero-extended in a
// 64-bit word so that the loop indexes the code with it as it is. An advance
// starts inside the block and passes its end at most by one instruction, onto
// the guard bytes; every transfer stores a 32-bit target; the context keeps
// the low 32 bits.
using IpWord = uint64_t;

QYS_EXEC int32_t Imm32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}
QYS_EXEC uint64_t Imm64(const uint8_t* at) {
  uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}
QYS_EXEC uint64_t Read64(const uint8_t* at) { return Imm64(at); }
QYS_EXEC void Write64(uint8_t* at, uint64_t value) { std::memcpy(at, &value, 8); }
QYS_EXEC uint64_t WithLow(uint64_t value, uint32_t low) { return (value & kHighHalf) | low; }

// Whether bytes at the 32-bit offset lie in the block: the offset must not be
// negative as a signed value, and offset + bytes must not pass the end.
QYS_EXEC bool Fits(const MEMORY_BLOCK& block, uint32_t offset, uint32_t bytes) {
  return static_cast<int32_t>(offset) >= 0 && uint64_t{offset} + bytes <= block.sizeBlock;
}

// The VM address of a cache entry's first byte (idBlock << 32 | offsetBase).
QYS_EXEC uint64_t EntryStart(const MEMORY_BLOCK& entry) {
  uint64_t start;
  std::memcpy(&start, reinterpret_cast<const uint8_t*>(&entry) + offsetof(MEMORY_BLOCK, offsetBase), 8);
  return start;
}

// The offset of an 8-byte access at address in the cache entry its block id
// selects, when it fits there: address - the entry's first address, as a
// 64-bit difference, below the limit word. That one compare also tests the
// tag: the entry is chosen by the id's low two bits, so another id differs
// from the entry's by a multiple of 4 and leaves the difference at 3 << 32
// or more. An access that the 32-bit offset reaches only by wrapping below
// the block's base fails here and goes to the typed routine, which answers
// it as the block's rule says.
QYS_EXEC bool WordInEntry(const MEMORY_BLOCK& entry, uint64_t address, uint64_t& offset) {
  offset = address - EntryStart(entry);
  return offset < entry.limitWord;
}

// The limit word of a cache entry for a block of size bytes.
QYS_EXEC uint32_t WordLimit(uint32_t size) {
  return size < 8 ? 0 : (size - 7 < 0x80000000u ? size - 7 : 0x80000000u);
}

// ---- typed memory through the 4-entry caches ----

// The fast path of entryLoad[type]: a hit in cacheLoad with the bytes in the
// block reads them into value and answers true; everything else is left to
// the routine, which refills the entry or raises FLAG_MEMORY_READ and
// returns 0. A hit raises nothing.
QYS_EXEC bool LoadCached(const Context* c, uint64_t address, unsigned type, uint64_t& value) {
  const uint32_t low = static_cast<uint32_t>(address);
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  const MEMORY_BLOCK& entry = c->cacheLoad[high & 3];
  // The 64-bit type first: a constant size, no conversion, one compare.
  if (__builtin_expect(type == TYPE_64, 1)) {
    uint64_t offset;
    if (__builtin_expect(WordInEntry(entry, address, offset), 1)) {
      value = Read64(entry.ptrData + offset);
      return true;
    }
  } else if (entry.idBlock == high && Fits(entry, low - entry.offsetBase, kValueTypeSize[type])) {
    value = ReadValue(entry.ptrData + (low - entry.offsetBase), type);
    return true;
  }
  return false;
}

QYS_EXEC bool StoreCached(Context* c, uint64_t address, unsigned type, uint64_t value) {
  const uint32_t low = static_cast<uint32_t>(address);
  const uint32_t high = static_cast<uint32_t>(address >> 32);
  const MEMORY_BLOCK& entry = c->cacheStore[high & 3];
  if (__builtin_expect(type == TYPE_64, 1)) {
    uint64_t offset;
    if (__builtin_expect(WordInEntry(entry, address, offset), 1)) {
      Write64(entry.ptrData + offset, value);
      return true;
    }
  } else if (entry.idBlock == high && Fits(entry, low - entry.offsetBase, kValueTypeSize[type])) {
    WriteValue(entry.ptrData + (low - entry.offsetBase), type, value);
    return true;
  }
  return false;
}

// ---- memory, general forms (0x80-0x87) ----

// base + (index << exponent) + displacement in 64 bits.
template <bool Indexed, bool Displaced>
QYS_EXEC uint64_t GeneralAddress(const Context* c, const uint8_t* p) {
  const uint8_t mode = p[1];
  uint64_t address = c->regs[ModeBase(mode)];
  if (Indexed) {
    const uint8_t index = p[2];
    address += c->regs[IndexRegister(index)] << ScaleExponent(mode, index);
  }
  if (Displaced) {
    address += static_cast<uint64_t>(static_cast<int64_t>(Imm32(p + (Indexed ? 4 : 3))));
  }
  return address;
}

template <bool Indexed, bool Displaced>
constexpr uint32_t kGeneralLength = (Indexed ? 4 : 3) + (Displaced ? 4 : 0);

// The indexed form that compilers emit for arrays of 64-bit values: the
// 64-bit type and the index scaled by 8. Its opcode, mode, index and register
// bytes are read as one little-endian word, which the form test and the
// base's shift take apart; the index and register bytes are read on their
// own (one zero-extending load each instead of a copy and a shift). The
// access needs neither the general decoding of the mode and index bytes nor
// a test of the type.
constexpr uint32_t kScaled64Mask = 0x00808700u;  // mode: scale bit, type; index: scale bit
constexpr uint32_t kScaled64Form = 0x00808000u;

QYS_EXEC uint32_t OperandWord(const uint8_t* p) { return static_cast<uint32_t>(Imm32(p)); }
QYS_EXEC bool IsScaled64(uint32_t word) { return (word & kScaled64Mask) == kScaled64Form; }
QYS_EXEC uint8_t Scaled64Register(const uint8_t* p) { return p[3]; }

template <bool Displaced>
QYS_EXEC uint64_t Scaled64Address(const Context* c, const uint8_t* p, uint32_t word) {
  uint64_t address = c->regs[(word >> 11) & 15] + (c->regs[p[2] & 0x7F] << 3);
  if (Displaced) {
    address += static_cast<uint64_t>(static_cast<int64_t>(Imm32(p + 4)));
  }
  return address;
}

// The accesses that the caches did not serve, through the typed routines,
// out of line: the address stays whole until here.
[[gnu::noinline]] inline uint64_t LoadMissed(Context* c, uint64_t address, unsigned type) {
  return c->entryLoad[type](c, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32));
}
[[gnu::noinline]] inline void StoreMissed(Context* c, uint64_t address, unsigned type, uint64_t value) {
  c->entryStore[type](c, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), value);
}

// The access at address into target; true when the block caches served it.
// A failed load still writes the 0 it got.
QYS_EXEC bool LoadInto(Context* c, uint64_t address, unsigned type, uint64_t& target) {
  uint64_t value;
  if (LoadCached(c, address, type, value)) {
    target = value;
    return true;
  }
  target = LoadMissed(c, address, type);
  return false;
}

QYS_EXEC bool StoreFrom(Context* c, uint64_t address, unsigned type, uint64_t value) {
  if (StoreCached(c, address, type, value)) {
    return true;
  }
  StoreMissed(c, address, type, value);
  return false;
}

// A failed load steps over the instruction. True when the block caches
// served the access, which raises nothing.
template <bool Indexed, bool Displaced>
QYS_EXEC bool Load(Context* c, IpWord& ip, const uint8_t* p) {
  ip += kGeneralLength<Indexed, Displaced>;
  if constexpr (Indexed) {
    const uint32_t word = OperandWord(p);
    if (__builtin_expect(IsScaled64(word), 1)) {
      return LoadInto(c, Scaled64Address<Displaced>(c, p, word), TYPE_64, c->regs[Scaled64Register(p)]);
    }
  }
  return LoadInto(c, GeneralAddress<Indexed, Displaced>(c, p), ModeType(p[1]), c->regs[p[Indexed ? 3 : 2]]);
}

template <bool Indexed, bool Displaced>
QYS_EXEC bool Store(Context* c, IpWord& ip, const uint8_t* p) {
  ip += kGeneralLength<Indexed, Displaced>;
  if constexpr (Indexed) {
    const uint32_t word = OperandWord(p);
    if (__builtin_expect(IsScaled64(word), 1)) {
      return StoreFrom(c, Scaled64Address<Displaced>(c, p, word), TYPE_64, c->regs[Scaled64Register(p)]);
    }
  }
  return StoreFrom(c, GeneralAddress<Indexed, Displaced>(c, p), ModeType(p[1]), c->regs[p[Indexed ? 3 : 2]]);
}

// ---- memory, frame forms (0x88-0x8B) ----

// The 32-bit offset into the stack block: bp's low half - the block's base
// + displacement (+ the index register's low half << exponent).
template <bool Indexed>
QYS_EXEC uint32_t FrameOffset(const Context* c, const uint8_t* p) {
  uint32_t offset = static_cast<uint32_t>(c->regs[REG_BP]) - c->blockStack.offsetBase +
                    static_cast<uint32_t>(Imm32(p + (Indexed ? 4 : 3)));
  if (Indexed) {
    offset += static_cast<uint32_t>(c->regs[p[2]]) << FrameScaleExponent(p[1]);
  }
  return offset;
}

// A failed frame access changes nothing: ip stays on the instruction. True
// when the access was made (it raised nothing).
template <bool Indexed>
QYS_EXEC bool LoadFrame(Context* c, IpWord& ip, const uint8_t* p) {
  const uint32_t offset = FrameOffset<Indexed>(c, p);
  const unsigned type = ModeType(p[1]);
  if (!Fits(c->blockStack, offset, kValueTypeSize[type])) {
    c->RaiseFlags(FLAG_MEMORY_READ);
    return false;
  }
  c->regs[p[Indexed ? 3 : 2]] = ReadValue(c->blockStack.ptrData + offset, type);
  ip += Indexed ? 8 : 7;
  return true;
}

template <bool Indexed>
QYS_EXEC bool StoreFrame(Context* c, IpWord& ip, const uint8_t* p) {
  const uint32_t offset = FrameOffset<Indexed>(c, p);
  const unsigned type = ModeType(p[1]);
  if (!Fits(c->blockStack, offset, kValueTypeSize[type])) {
    c->RaiseFlags(FLAG_MEMORY_WRITE);
    return false;
  }
  WriteValue(c->blockStack.ptrData + offset, type, c->regs[p[Indexed ? 3 : 2]]);
  ip += Indexed ? 8 : 7;
  return true;
}

// ---- moves, conversions and arithmetic ----

// d = f(s): 0x90, 0x92, 0x93, 0xAB-0xAD.
template <uint64_t (*F)(uint64_t)>
QYS_EXEC void Unary(Context* c, IpWord& ip, const uint8_t* p) {
  c->regs[p[1]] = F(c->regs[p[2]]);
  ip += 3;
}
QYS_EXEC uint64_t Identity(uint64_t value) { return value; }
QYS_EXEC uint64_t ToInteger(uint64_t value) { return ConvertToInteger(AsDouble(value)); }

// d = f(d, s): 0xA0-0xCD.
template <uint64_t (*F)(uint64_t, uint64_t)>
QYS_EXEC void Binary(Context* c, IpWord& ip, const uint8_t* p) {
  uint64_t& d = c->regs[p[1]];
  d = F(d, c->regs[p[2]]);
  ip += 3;
}
QYS_EXEC uint64_t Add(uint64_t a, uint64_t b) { return a + b; }
QYS_EXEC uint64_t Sub(uint64_t a, uint64_t b) { return a - b; }
QYS_EXEC uint64_t Mul(uint64_t a, uint64_t b) { return a * b; }
QYS_EXEC uint64_t And(uint64_t a, uint64_t b) { return a & b; }
QYS_EXEC uint64_t Or(uint64_t a, uint64_t b) { return a | b; }
QYS_EXEC uint64_t Xor(uint64_t a, uint64_t b) { return a ^ b; }
QYS_EXEC uint64_t SrlBy(uint64_t a, uint64_t b) { return a >> (b & 63); }
QYS_EXEC uint64_t SraBy(uint64_t a, uint64_t b) { return ShiftRightArith(a, b & 63); }
QYS_EXEC uint64_t SllBy(uint64_t a, uint64_t b) { return a << (b & 63); }
QYS_EXEC uint64_t CmpNe(uint64_t a, uint64_t b) { return Truth(a != b); }
QYS_EXEC uint64_t CmpEq(uint64_t a, uint64_t b) { return Truth(a == b); }
QYS_EXEC uint64_t CmpLt(uint64_t a, uint64_t b) {
  return Truth(static_cast<int64_t>(a) < static_cast<int64_t>(b));
}
QYS_EXEC uint64_t CmpLe(uint64_t a, uint64_t b) {
  return Truth(static_cast<int64_t>(a) <= static_cast<int64_t>(b));
}
QYS_EXEC uint64_t CmpGt(uint64_t a, uint64_t b) {
  return Truth(static_cast<int64_t>(a) > static_cast<int64_t>(b));
}
QYS_EXEC uint64_t CmpGe(uint64_t a, uint64_t b) {
  return Truth(static_cast<int64_t>(a) >= static_cast<int64_t>(b));
}
QYS_EXEC uint64_t CmpC(uint64_t a, uint64_t b) { return Truth(a < b); }
QYS_EXEC uint64_t CmpCz(uint64_t a, uint64_t b) { return Truth(a <= b); }

// Division and remainder: a zero divisor raises FLAG_ZERO_DIVISION after ip
// has advanced and leaves d unchanged. QD forms divide by s's low half.
template <uint64_t (*F)(uint64_t, uint64_t), bool DivisorLowHalf>
QYS_EXEC void Divide(Context* c, IpWord& ip, const uint8_t* p) {
  ip += 3;
  const uint64_t divisor = c->regs[p[2]];
  if ((DivisorLowHalf ? static_cast<uint32_t>(divisor) : divisor) == 0) {
    c->RaiseFlags(FLAG_ZERO_DIVISION);
    return;
  }
  uint64_t& d = c->regs[p[1]];
  d = F(d, divisor);
}

// d = s shifted by the unsigned 8-bit count (0x94-0x96).
template <uint64_t (*F)(uint64_t, unsigned)>
QYS_EXEC void ShiftImmediate(Context* c, IpWord& ip, const uint8_t* p) {
  c->regs[p[1]] = F(c->regs[p[2]], p[3]);
  ip += 4;
}

QYS_EXEC void MaskMove(Context* c, IpWord& ip, const uint8_t* p) {
  uint64_t& d = c->regs[p[1]];
  const uint64_t mask = c->regs[p[3]];
  d = (d & ~mask) | (c->regs[p[2]] & mask);
  ip += 4;
}

// d = s op sign-extended imm32 (0x98, 0x99).
template <uint64_t (*F)(uint64_t, uint64_t)>
QYS_EXEC void Immediate(Context* c, IpWord& ip, const uint8_t* p) {
  c->regs[p[1]] = F(c->regs[p[2]], static_cast<uint64_t>(static_cast<int64_t>(Imm32(p + 3))));
  ip += 7;
}

QYS_EXEC void MoveImmediate(Context* c, IpWord& ip, const uint8_t* p) {
  c->regs[p[1]] = Imm64(p + 2);
  ip += 10;
}

// r = f(r): 0x9C-0x9E.
template <uint64_t (*F)(uint64_t)>
QYS_EXEC void InPlace(Context* c, IpWord& ip, const uint8_t* p) {
  uint64_t& r = c->regs[p[1]];
  r = F(r);
  ip += 2;
}
QYS_EXEC uint64_t Negate(uint64_t value) { return 0 - value; }
QYS_EXEC uint64_t Complement(uint64_t value) { return ~value; }
QYS_EXEC uint64_t FloatNegate(uint64_t value) { return value ^ kIntegerIndefinite; }

// ---- control transfers ----

// To an offset in the current code block.
QYS_EXEC void JumpWithin(Context* c, IpWord& ip, uint32_t target) {
  ip = target;
  if (__builtin_expect(target >= c->sizeCode, 0)) {
    c->RaiseFlags(FLAG_FAR_JUMP);
  }
}

// To a 64-bit address; another code block is a far jump that the shell
// serves.
QYS_EXEC void JumpTo(Context* c, IpWord& ip, uint64_t target) {
  ip = static_cast<uint32_t>(target);
  if (static_cast<uint32_t>(target >> 32) != c->IpHigh()) {
    c->ip = target;
    c->RaiseFlags(FLAG_FAR_JUMP);
    return;
  }
  JumpWithin(c, ip, ip);
}

QYS_EXEC void Jump(Context* c, IpWord& ip, const uint8_t* p) {
  JumpWithin(c, ip, ip + 5 + static_cast<uint32_t>(Imm32(p + 1)));
}
QYS_EXEC void JumpRegister(Context* c, IpWord& ip, const uint8_t* p) {
  JumpTo(c, ip, c->regs[p[1]]);
}
// cnjump jumps when bit 0 of r is clear, cjump when it is set. True when it
// went on with the next instruction (which raises nothing).
template <bool WhenSet>
QYS_EXEC bool Branch(Context* c, IpWord& ip, const uint8_t* p) {
  if (((c->regs[p[1]] & 1) != 0) == WhenSet) {
    JumpWithin(c, ip, ip + 6 + static_cast<uint32_t>(Imm32(p + 2)));
    return false;
  }
  ip += 6;
  return true;
}

// Lowers sp's low half by bytes and returns the host address of the slots
// below the old sp; null, with FLAG_STACK_EXTEND raised and nothing changed,
// when they are not all in the stack block.
QYS_EXEC uint8_t* ReserveSlots(Context* c, uint32_t bytes) {
  const MEMORY_BLOCK& stack = c->blockStack;
  const uint32_t sp = static_cast<uint32_t>(c->regs[REG_SP]);
  const uint32_t offset = sp - stack.offsetBase - bytes;
  if (!Fits(stack, offset, bytes)) {
    c->RaiseFlags(FLAG_STACK_EXTEND);
    return nullptr;
  }
  c->regs[REG_SP] = WithLow(c->regs[REG_SP], sp - bytes);
  return stack.ptrData + offset;
}

// Host address of the slots from sp; null, with FLAG_MEMORY_READ raised, when
// they are not all in the stack block.
QYS_EXEC const uint8_t* SlotsAtSP(Context* c, uint32_t bytes) {
  const MEMORY_BLOCK& stack = c->blockStack;
  const uint32_t offset = static_cast<uint32_t>(c->regs[REG_SP]) - stack.offsetBase;
  if (!Fits(stack, offset, bytes)) {
    c->RaiseFlags(FLAG_MEMORY_READ);
    return nullptr;
  }
  return stack.ptrData + offset;
}

// sp's low half += bytes (on sp's present value).
QYS_EXEC void ReleaseSlots(Context* c, uint32_t bytes) {
  const uint64_t sp = c->regs[REG_SP];
  c->regs[REG_SP] = WithLow(sp, static_cast<uint32_t>(sp) + bytes);
}

// The return address: the next instruction of this code block.
QYS_EXEC bool PushReturnAddress(Context* c, uint32_t next) {
  uint8_t* slot = ReserveSlots(c, 8);
  if (!slot) {
    return false;
  }
  Write64(slot, (c->ip & kHighHalf) | next);
  return true;
}

QYS_EXEC void Call(Context* c, IpWord& ip, const uint8_t* p) {
  if (PushReturnAddress(c, ip + 5)) {
    JumpWithin(c, ip, static_cast<uint32_t>(Imm32(p + 1)));
  }
}
QYS_EXEC void CallRegister(Context* c, IpWord& ip, const uint8_t* p) {
  if (PushReturnAddress(c, ip + 2)) {
    JumpTo(c, ip, c->regs[p[1]]);
  }
}

QYS_EXEC void Return(Context* c, IpWord& ip, const uint8_t*) {
  const uint8_t* slot = SlotsAtSP(c, 8);
  if (!slot) {
    return;
  }
  const uint64_t target = Read64(slot);
  ReleaseSlots(c, 8);
  JumpTo(c, ip, target);
}

QYS_EXEC void SystemCall(Context* c, IpWord& ip, const uint8_t* p) {
  c->indexSysCall = Imm32(p + 1);
  ip += 5;
  c->RaiseFlags(FLAG_SYSTEM_CALL);
}
QYS_EXEC void SystemCallRegister(Context* c, IpWord& ip, const uint8_t* p) {
  c->indexSysCall = static_cast<int32_t>(c->regs[p[1]]);
  ip += 2;
  c->RaiseFlags(FLAG_SYSTEM_CALL);
}

// ---- stack ----

// count registers from first into ascending slots below sp (sp is lowered
// first, so a pushed sp is the new one).
QYS_EXEC bool PushRegisters(Context* c, unsigned first, unsigned count) {
  uint8_t* slots = ReserveSlots(c, 8 * count);
  if (!slots) {
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    Write64(slots + 8 * i, c->regs[first + i]);
  }
  return true;
}

// count registers from first out of ascending slots from sp, then sp +=
// 8 * count (on sp's value after the reads).
QYS_EXEC bool PopRegisters(Context* c, unsigned first, unsigned count) {
  const uint8_t* slots = SlotsAtSP(c, 8 * count);
  if (!slots) {
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    c->regs[first + i] = Read64(slots + 8 * i);
  }
  ReleaseSlots(c, 8 * count);
  return true;
}

QYS_EXEC void Push(Context* c, IpWord& ip, const uint8_t* p) {
  if (PushRegisters(c, p[1], 1)) {
    ip += 2;
  }
}

QYS_EXEC void Pop(Context* c, IpWord& ip, const uint8_t* p) {
  if (PopRegisters(c, p[1], 1)) {
    ip += 2;
  }
}

// A register range that passes register 255 is an illegal instruction.
QYS_EXEC bool RangeFits(Context* c, const uint8_t* p) {
  if (unsigned{p[1]} + p[2] > 256) {
    c->RaiseFlags(FLAG_ILLEGAL);
    return false;
  }
  return true;
}

QYS_EXEC void PushMany(Context* c, IpWord& ip, const uint8_t* p) {
  if (RangeFits(c, p) && PushRegisters(c, p[1], p[2])) {
    ip += 3;
  }
}

QYS_EXEC void PopMany(Context* c, IpWord& ip, const uint8_t* p) {
  if (RangeFits(c, p) && PopRegisters(c, p[1], p[2])) {
    ip += 3;
  }
}

// sp's low half += imm32, done in any case; then FLAG_STACK_EXTEND when sp
// left the stack block and FLAG_STACK_MISALIGNED when it is off a multiple
// of 8.
QYS_EXEC void AddSP(Context* c, IpWord& ip, const uint8_t* p) {
  const uint32_t sp = static_cast<uint32_t>(c->regs[REG_SP]) + static_cast<uint32_t>(Imm32(p + 1));
  c->regs[REG_SP] = WithLow(c->regs[REG_SP], sp);
  ip += 5;
  const uint32_t offset = sp - c->blockStack.offsetBase;
  uint32_t raised = 0;
  if (offset > c->blockStack.sizeBlock) {
    raised |= FLAG_STACK_EXTEND;
  }
  if (offset & 7) {
    raised |= FLAG_STACK_MISALIGNED;
  }
  if (raised) {
    c->RaiseFlags(raised);
  }
}

// ---- extended opcodes ----

QYS_EXEC void Illegal(Context* c) { c->RaiseFlags(FLAG_ILLEGAL); }

// A pair operand of register 255 would run past the register file.
QYS_EXEC bool PairsFit(const uint8_t* p) {
  const uint32_t pairs = PairOperands(p[0], p[1]);
  return !((pairs & PAIR_DEST) && p[2] == 255) && !((pairs & PAIR_SOURCE) && p[3] == 255);
}

QYS_EXEC void PackedShift(Context* c, IpWord& ip, const uint8_t* p) {
  const SubOperationRRI routine = entryPackedShift[p[1]];
  if (!routine) {
    Illegal(c);
    return;
  }
  routine(&c->regs[p[2]], &c->regs[p[3]], p[4]);
  ip += 5;
}

// d, s sub-operations (0xE1, 0xE2, 0xE4); Pairs checks the pair operands.
template <const std::array<SubOperationRR, 256>* Table, bool Pairs>
QYS_EXEC void TwoRegisters(Context* c, IpWord& ip, const uint8_t* p) {
  const SubOperationRR routine = (*Table)[p[1]];
  if (!routine || (Pairs && !PairsFit(p))) {
    Illegal(c);
    return;
  }
  routine(&c->regs[p[2]], &c->regs[p[3]]);
  ip += 4;
}

QYS_EXEC void Vector(Context* c, IpWord& ip, const uint8_t* p) {
  const SubOperationContextRRI routine = entryVector[p[1]];
  if (!routine || !PairsFit(p)) {
    Illegal(c);
    return;
  }
  routine(c, &c->regs[p[2]], &c->regs[p[3]], p[4]);
  ip += 5;
}

// Opcode 0xFF: runs the translated routine recorded for this instruction
// (out of line: it calls into translated code). Returns the new low half of
// ip.
uint32_t NativeEntry(Context* c, uint32_t ip);
QYS_EXEC void RunNativeEntry(Context* c, IpWord& ip, const uint8_t*) { ip = NativeEntry(c, ip); }

QYS_EXEC void Hint(Context*, IpWord& ip, const uint8_t*) { ip += 3; }
QYS_EXEC void Nop(Context*, IpWord& ip, const uint8_t*) { ip += 1; }
// The break, object-mode and illegal rows leave ip on the instruction.
QYS_EXEC void Break(Context* c, IpWord&, const uint8_t*) { c->RaiseFlags(FLAG_BREAK); }
QYS_EXEC void ObjectMode(Context* c, IpWord&, const uint8_t*) { c->RaiseFlags(FLAG_OBJECT_MODE); }
QYS_EXEC void IllegalOpcode(Context* c, IpWord&, const uint8_t*) { Illegal(c); }

}  // namespace QYSZorvik2Processor::Execution

// Every opcode with an instruction, and its executor. Bytes 0x00-0x7F run
// ObjectMode and the other bytes IllegalOpcode.
#define QYS_OPCODE_ROWS(X)                                                         \
  X(0x80, (Load<false, false>)) X(0x81, (Load<false, true>))                        \
  X(0x82, (Load<true, false>)) X(0x83, (Load<true, true>))                          \
  X(0x84, (Store<false, false>)) X(0x85, (Store<false, true>))                      \
  X(0x86, (Store<true, false>)) X(0x87, (Store<true, true>))                        \
  X(0x88, LoadFrame<false>) X(0x89, LoadFrame<true>)                                \
  X(0x8A, StoreFrame<false>) X(0x8B, StoreFrame<true>)                              \
  X(0x90, Unary<Identity>) X(0x92, Unary<ToInteger>) X(0x93, Unary<ConvertToDouble>) \
  X(0x94, ShiftImmediate<ShiftRightLogical>) X(0x95, ShiftImmediate<ShiftRightArith>) \
  X(0x96, ShiftImmediate<ShiftLeft>) X(0x97, MaskMove)                              \
  X(0x98, Immediate<Add>) X(0x99, Immediate<Mul>) X(0x9A, AddSP)                    \
  X(0x9B, MoveImmediate) X(0x9C, InPlace<Negate>) X(0x9D, InPlace<Complement>)      \
  X(0x9E, InPlace<FloatNegate>)                                                     \
  X(0xA0, Binary<Add>) X(0xA1, Binary<Sub>) X(0xA2, Binary<Mul>)                    \
  X(0xA3, (Divide<DivideSigned, false>)) X(0xA4, (Divide<RemainderSigned, false>))  \
  X(0xA5, Binary<And>) X(0xA6, Binary<Or>) X(0xA7, Binary<Xor>)                     \
  X(0xA8, Binary<SrlBy>) X(0xA9, Binary<SraBy>) X(0xAA, Binary<SllBy>)              \
  X(0xAB, Unary<SignExtend32>) X(0xAC, Unary<SignExtend16>) X(0xAD, Unary<SignExtend8>) \
  X(0xB0, Binary<FloatAdd>) X(0xB1, Binary<FloatSub>) X(0xB2, Binary<FloatMul>)     \
  X(0xB3, Binary<FloatDiv>) X(0xB8, Binary<MultiplyDQ>) X(0xB9, Binary<MultiplySignedDQ>) \
  X(0xBA, (Divide<DivideQD, true>)) X(0xBB, (Divide<DivideSignedQD, true>))         \
  X(0xBC, (Divide<RemainderQD, true>)) X(0xBD, (Divide<RemainderSignedQD, true>))   \
  X(0xC0, Binary<CmpNe>) X(0xC1, Binary<CmpEq>) X(0xC2, Binary<CmpLt>)              \
  X(0xC3, Binary<CmpLe>) X(0xC4, Binary<CmpGt>) X(0xC5, Binary<CmpGe>)              \
  X(0xC6, Binary<CmpC>) X(0xC7, Binary<CmpCz>)                                      \
  X(0xC8, Binary<FloatNotEqual>) X(0xC9, Binary<FloatEqual>) X(0xCA, Binary<FloatLess>) \
  X(0xCB, Binary<FloatLessEqual>) X(0xCC, Binary<FloatGreater>)                     \
  X(0xCD, Binary<FloatGreaterEqual>)                                                \
  X(0xD0, Jump) X(0xD1, JumpRegister) X(0xD2, Branch<false>) X(0xD3, Branch<true>)  \
  X(0xD4, Call) X(0xD5, CallRegister) X(0xD6, SystemCall) X(0xD7, SystemCallRegister) \
  X(0xD8, Return) X(0xDC, Push) X(0xDD, Pop) X(0xDE, PushMany) X(0xDF, PopMany)     \
  X(0xE0, Hint) X(0xE1, (TwoRegisters<&entryMath, false>))                          \
  X(0xE2, (TwoRegisters<&entryPacked, false>)) X(0xE3, PackedShift)                 \
  X(0xE4, (TwoRegisters<&entryFloat32, true>))                                      \
  X(0xE5, Vector) X(0xFD, Break) X(0xFE, Nop) X(0xFF, RunNativeEntry)
