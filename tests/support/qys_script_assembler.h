// A test-only assembler for the script processor's instruction encoding, so
// that tests, fuzzers and benchmarks write code as the processor reads it.
// Never installed, never part of libzorvik.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace ZorvikTest {

// A memory operand of the general forms: base (0-15) + index (0-127) <<
// scaleExponent (0-3) + displacement.
struct ScriptMemory {
  uint8_t base = 0;
  int index = -1;  // -1: none
  uint8_t scaleExponent = 0;
  bool hasDisplacement = false;
  int32_t displacement = 0;
};
inline ScriptMemory At(uint8_t base) { return {base, -1, 0, false, 0}; }
inline ScriptMemory At(uint8_t base, int32_t displacement) {
  return {base, -1, 0, true, displacement};
}
inline ScriptMemory AtIndex(uint8_t base, uint8_t index, uint8_t scaleExponent) {
  return {base, index, scaleExponent, false, 0};
}
inline ScriptMemory AtIndex(uint8_t base, uint8_t index, uint8_t scaleExponent,
                            int32_t displacement) {
  return {base, index, scaleExponent, true, displacement};
}

class ScriptAssembler {
 public:
  using Label = int;

  Label NewLabel();
  // The label names the next instruction.
  void Bind(Label label);
  // Offset of the next instruction.
  uint32_t Here() const { return static_cast<uint32_t>(m_code.size()); }

  // Raw bytes, for damaged or hand-made encodings.
  void Byte(uint8_t value) { m_code.push_back(value); }
  void Bytes(std::initializer_list<uint8_t> values);
  void Imm32(int32_t value);
  void Imm64(uint64_t value);

  // 0x80-0x87: the shortest form for the operand.
  void Load(uint8_t type, uint8_t d, const ScriptMemory& memory);
  void Store(uint8_t type, const ScriptMemory& memory, uint8_t s);
  // 0x88-0x8B: bp + displacement (+ index << exponent, 0-7).
  void LoadFrame(uint8_t type, uint8_t d, int32_t displacement);
  void LoadFrameIndexed(uint8_t type, uint8_t d, uint8_t index, uint8_t scaleExponent,
                        int32_t displacement);
  void StoreFrame(uint8_t type, int32_t displacement, uint8_t s);
  void StoreFrameIndexed(uint8_t type, uint8_t index, uint8_t scaleExponent, int32_t displacement,
                         uint8_t s);

  // Any d, s instruction: 0x90, 0x92, 0x93, 0xA0-0xAD, 0xB0-0xB3, 0xB8-0xBD,
  // 0xC0-0xCD.
  void Op2(uint8_t opcode, uint8_t d, uint8_t s);
  void Move(uint8_t d, uint8_t s) { Op2(0x90, d, s); }
  // 0x94-0x96.
  void ShiftImmediate(uint8_t opcode, uint8_t d, uint8_t s, uint8_t count);
  void MaskMove(uint8_t d, uint8_t s, uint8_t m);
  void AddImmediate(uint8_t d, uint8_t s, int32_t value);
  void MulImmediate(uint8_t d, uint8_t s, int32_t value);
  void AddSP(int32_t value);
  void MoveImmediate(uint8_t d, uint64_t value);
  // 0x9C-0x9E.
  void Op1(uint8_t opcode, uint8_t r);

  void Jump(Label target);
  void JumpRegister(uint8_t r);
  void CnJump(uint8_t r, Label target);  // when bit 0 of r is clear
  void CJump(uint8_t r, Label target);   // when bit 0 of r is set
  void Call(Label target);
  void CallRegister(uint8_t r);
  void SystemCall(int32_t index);
  void SystemCallRegister(uint8_t r);
  void Ret();
  void Push(uint8_t r);
  void Pop(uint8_t r);
  void PushMany(uint8_t first, uint8_t count);
  void PopMany(uint8_t first, uint8_t count);

  // 0xE0-0xE5 with their sub-operation byte.
  void Hint(uint8_t sub, uint8_t r);
  void Math(uint8_t sub, uint8_t d, uint8_t s);
  void Packed(uint8_t sub, uint8_t d, uint8_t s);
  void PackedShift(uint8_t sub, uint8_t d, uint8_t s, uint8_t count);
  void Float32(uint8_t sub, uint8_t d, uint8_t s);
  void Vector(uint8_t sub, uint8_t d, uint8_t s, uint8_t third);

  void Break() { Byte(0xFD); }
  void Nop() { Byte(0xFE); }

  // The code with every label reference resolved (every label used must be
  // bound).
  std::vector<uint8_t> Finish() const;
  // Offset of a bound label.
  uint32_t OffsetOf(Label label) const;

 private:
  struct Fixup {
    uint32_t at;       // offset of the 32-bit field
    uint32_t end;      // end of the instruction (relative fields count from it)
    Label label;
    bool relative;
  };
  void Reference(Label label, uint32_t end, bool relative);
  void Memory(uint8_t opcode, uint8_t type, const ScriptMemory& memory, uint8_t reg);

  std::vector<uint8_t> m_code;
  std::vector<int64_t> m_labels;  // offset, or -1 while unbound
  std::vector<Fixup> m_fixups;
};

// The code that write assembles.
inline std::vector<uint8_t> AssembleScript(const std::function<void(ScriptAssembler&)>& write) {
  ScriptAssembler assembler;
  write(assembler);
  return assembler.Finish();
}

}  // namespace ZorvikTest
