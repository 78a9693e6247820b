// The test assembler's encodings.
#include "support/qys_script_assembler.h"

#include <cstdlib>
#include <cstring>

namespace ZorvikTest {
namespace {

// Encodes script instructions by appending their bytes to m_code, one method per instruction form.
// Jumps and calls to labels leave a zero operand and a fixup, so code can refer to a label before
// it is bound. Finish resolves the fixups in a copy of the code once the labels have their
// offsets. An unbound label or a memory operand out of range ends the process through Misuse
// instead of giving wrong code.
[[noreturn]] void Misuse() { std::abort(); }

}  // namespace

// A label is an index into m_labels, and -1 marks it as not bound yet.
ScriptAssembler::Label ScriptAssembler::NewLabel() {
  m_labels.push_back(-1);
  return static_cast<Label>(m_labels.size() - 1);
}

// Binding a label again replaces its offset for earlier references too, since they are resolved
// only in Finish.
void ScriptAssembler::Bind(Label label) { m_labels.at(label) = Here(); }

uint32_t ScriptAssembler::OffsetOf(Label label) const {
  if (m_labels.at(label) < 0) {
    Misuse();
  }
  return static_cast<uint32_t>(m_labels.at(label));
}

void ScriptAssembler::Bytes(std::initializer_list<uint8_t> values) {
  m_code.insert(m_code.end(), values.begin(), values.end());
}

// Copies the value in the host's byte order, which is little-endian on x86.
void ScriptAssembler::Imm32(int32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  m_code.insert(m_code.end(), bytes, bytes + 4);
}

void ScriptAssembler::Imm64(uint64_t value) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  m_code.insert(m_code.end(), bytes, bytes + 8);
}

// The low two opcode bits tell which optional parts follow: 2 for an index byte, 1 for a
// displacement. The scale exponent is split, its high bit in bit 7 of the mode byte and its low
// bit in bit 7 of the index byte. A load with type 2, base 5, index 9 and exponent 3 but no
// displacement starts 82 AA 89, then the register.
void ScriptAssembler::Memory(uint8_t opcode, uint8_t type, const ScriptMemory& memory,
                             uint8_t reg) {
  if (memory.base > 15 || memory.index > 127 || memory.scaleExponent > 3 || type > 7) {
    Misuse();
  }
  // A negative index means that there is none.
  const bool indexed = memory.index >= 0;
  opcode |= (indexed ? 2 : 0) | (memory.hasDisplacement ? 1 : 0);
  const uint8_t mode =
      static_cast<uint8_t>(type | memory.base << 3 | (memory.scaleExponent >> 1) << 7);
  Byte(opcode);
  Byte(mode);
  if (indexed) {
    Byte(static_cast<uint8_t>(memory.index | (memory.scaleExponent & 1) << 7));
  }
  Byte(reg);
  if (memory.hasDisplacement) {
    Imm32(memory.displacement);
  }
}

void ScriptAssembler::Load(uint8_t type, uint8_t d, const ScriptMemory& memory) {
  Memory(0x80, type, memory, d);
}

void ScriptAssembler::Store(uint8_t type, const ScriptMemory& memory, uint8_t s) {
  Memory(0x84, type, memory, s);
}

void ScriptAssembler::LoadFrame(uint8_t type, uint8_t d, int32_t displacement) {
  Bytes({0x88, type, d});
  Imm32(displacement);
}

// Type and scale share a byte, the scale from bit 5 up: type 3 with exponent 2 gives 0x43. The
// ranges are not checked here, so a type above 31 would run into the scale bits.
void ScriptAssembler::LoadFrameIndexed(uint8_t type, uint8_t d, uint8_t index,
                                       uint8_t scaleExponent, int32_t displacement) {
  Bytes({0x89, static_cast<uint8_t>(type | scaleExponent << 5), index, d});
  Imm32(displacement);
}

// The source register is encoded before the displacement, although it is the last parameter.
void ScriptAssembler::StoreFrame(uint8_t type, int32_t displacement, uint8_t s) {
  Bytes({0x8A, type, s});
  Imm32(displacement);
}

void ScriptAssembler::StoreFrameIndexed(uint8_t type, uint8_t index, uint8_t scaleExponent,
                                        int32_t displacement, uint8_t s) {
  Bytes({0x8B, static_cast<uint8_t>(type | scaleExponent << 5), index, s});
  Imm32(displacement);
}

void ScriptAssembler::Op2(uint8_t opcode, uint8_t d, uint8_t s) { Bytes({opcode, d, s}); }

void ScriptAssembler::ShiftImmediate(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count) {
  Bytes({opcode, d, s, count});
}

void ScriptAssembler::MaskMove(uint8_t d, uint8_t s, uint8_t m) { Bytes({0x97, d, s, m}); }

void ScriptAssembler::AddImmediate(uint8_t d, uint8_t s, int32_t value) {
  Bytes({0x98, d, s});
  Imm32(value);
}

void ScriptAssembler::MulImmediate(uint8_t d, uint8_t s, int32_t value) {
  Bytes({0x99, d, s});
  Imm32(value);
}

void ScriptAssembler::AddSP(int32_t value) {
  Byte(0x9A);
  Imm32(value);
}

void ScriptAssembler::MoveImmediate(uint8_t d, uint64_t value) {
  Bytes({0x9B, d});
  Imm64(value);
}

void ScriptAssembler::Op1(uint8_t opcode, uint8_t r) { Bytes({opcode, r}); }

void ScriptAssembler::Reference(Label label, uint32_t end, bool relative) {
  // The fixup must be recorded before the placeholder is appended, because Here() has to be the
  // operand's own offset.
  m_fixups.push_back({Here(), end, label, relative});
  Imm32(0);
}

void ScriptAssembler::Jump(Label target) {
  Byte(0xD0);
  // The opcode is already out, so Here() + 4 is the end of the instruction, from which the
  // distance counts. A jump at 10 has its operand at 11 and ends at 15; to reach 30 it stores 15.
  Reference(target, Here() + 4, true);
}

void ScriptAssembler::JumpRegister(uint8_t r) { Bytes({0xD1, r}); }

void ScriptAssembler::CnJump(uint8_t r, Label target) {
  Bytes({0xD2, r});
  Reference(target, Here() + 4, true);
}

void ScriptAssembler::CJump(uint8_t r, Label target) {
  Bytes({0xD3, r});
  Reference(target, Here() + 4, true);
}

void ScriptAssembler::Call(Label target) {
  Byte(0xD4);
  // Calls store the target's offset from the start of the code, wherever the call stands, so the
  // end plays no part in the value.
  Reference(target, Here() + 4, false);
}

void ScriptAssembler::CallRegister(uint8_t r) { Bytes({0xD5, r}); }

void ScriptAssembler::SystemCall(int32_t index) {
  Byte(0xD6);
  Imm32(index);
}

void ScriptAssembler::SystemCallRegister(uint8_t r) { Bytes({0xD7, r}); }

void ScriptAssembler::Ret() { Byte(0xD8); }

void ScriptAssembler::Push(uint8_t r) { Bytes({0xDC, r}); }

void ScriptAssembler::Pop(uint8_t r) { Bytes({0xDD, r}); }

void ScriptAssembler::PushMany(uint8_t first, uint8_t count) { Bytes({0xDE, first, count}); }

void ScriptAssembler::PopMany(uint8_t first, uint8_t count) { Bytes({0xDF, first, count}); }

// Here and in the encoders below, sub follows the opcode directly, ahead of the registers.
void ScriptAssembler::Hint(uint8_t sub, uint8_t r) { Bytes({0xE0, sub, r}); }

void ScriptAssembler::Math(uint8_t sub, uint8_t d, uint8_t s) { Bytes({0xE1, sub, d, s}); }

void ScriptAssembler::Packed(uint8_t sub, uint8_t d, uint8_t s) { Bytes({0xE2, sub, d, s}); }

void ScriptAssembler::PackedShift(uint8_t sub, uint8_t d, uint8_t s, uint8_t count) {
  Bytes({0xE3, sub, d, s, count});
}

void ScriptAssembler::Float32(uint8_t sub, uint8_t d, uint8_t s) { Bytes({0xE4, sub, d, s}); }

void ScriptAssembler::Vector(uint8_t sub, uint8_t d, uint8_t s, uint8_t third) {
  Bytes({0xE5, sub, d, s, third});
}

// Patches a copy and leaves m_code and the fixups as they are, so more code can be added and
// Finish called again.
std::vector<uint8_t> ScriptAssembler::Finish() const {
  std::vector<uint8_t> code = m_code;
  for (const Fixup& fixup : m_fixups) {
    const int64_t target = m_labels.at(fixup.label);
    if (target < 0) {
      Misuse();
    }
    // Backward jumps come out negative: target 4 with an instruction end of 20 stores -16.
    const int32_t value = static_cast<int32_t>(fixup.relative ? target - fixup.end : target);
    std::memcpy(&code[fixup.at], &value, 4);
  }
  return code;
}

}  // namespace ZorvikTest
