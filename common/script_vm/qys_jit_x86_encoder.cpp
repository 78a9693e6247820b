#include "common/script_vm/qys_jit_x86_encoder.h"

namespace QYSZorvik2JIT::X86 {
namespace {

bool IsLegacyPrefix(uint8_t byte) {
  return byte == 0x66 || byte == 0xF2 || byte == 0xF3 || byte == 0xF0;
}

class ByteWriter {
 public:
  explicit ByteWriter(Encoded& out) : m_out(out) { m_out.length = 0; }
  void Byte(uint32_t value) { m_out.bytes[m_out.length++] = static_cast<uint8_t>(value); }
  void Little(int64_t value, int count) {
    for (int i = 0; i < count; ++i) {
      Byte(static_cast<uint64_t>(value) >> (8 * i));
    }
  }

 private:
  Encoded& m_out;
};

// Writes the opcode's prefixes, the REX byte when needed, and the rest of
// the opcode.
void WriteOpcode(ByteWriter& writer, uint32_t opcode, int opcodeLength, uint32_t rex) {
  int at = opcodeLength - 1;
  while (at > 0 && IsLegacyPrefix(static_cast<uint8_t>(opcode >> (8 * at)))) {
    writer.Byte(opcode >> (8 * at));
    --at;
  }
  if (rex) {
    writer.Byte(0x40 | (rex & 0x0F));
  }
  for (; at >= 0; --at) {
    writer.Byte(opcode >> (8 * at));
  }
}

uint32_t RexOf(int reg, int index, int base) {
  uint32_t rex = 0;
  if (reg >= 8) {
    rex |= 0x04;
  }
  if (index >= 8) {
    rex |= 0x02;
  }
  if (base >= 8) {
    rex |= 0x01;
  }
  return rex;
}

int DisplacementBytes(int base, int32_t displacement) {
  if (displacement == 0 && (base & 7) != RBP) {
    return 0;
  }
  return displacement >= -128 && displacement <= 127 ? 1 : 4;
}

void WriteMemoryOperand(ByteWriter& writer, int reg, int base, int32_t displacement, int index,
                        int scale) {
  const uint32_t field = (reg & 7) << 3;
  if (base == kNoRegister) {
    // mod 00 with r/m 100 and a SIB without base: an absolute disp32 (r/m 101
    // alone would be relative to rip).
    writer.Byte(field | 4);
    writer.Byte(index == kNoRegister ? 0x25 : (scale << 6) | ((index & 7) << 3) | 5);
    writer.Little(displacement, 4);
    return;
  }
  const int bytes = DisplacementBytes(base, displacement);
  const uint32_t mod = bytes == 0 ? 0x00 : bytes == 1 ? 0x40 : 0x80;
  if (index != kNoRegister) {
    writer.Byte(mod | field | 4);
    writer.Byte((scale << 6) | ((index & 7) << 3) | (base & 7));
  } else if ((base & 7) == RSP) {
    writer.Byte(mod | field | 4);
    writer.Byte(0x24);
  } else {
    writer.Byte(mod | field | (base & 7));
  }
  writer.Little(displacement, bytes);
}

}  // namespace

Encoded EncodeInstruction(uint32_t opcode, int opcodeLength, int reg, bool isMemory, int base,
                          int32_t displacement, int index, int scale, int64_t immediate,
                          int immediateLength, uint32_t rex) {
  Encoded out;
  ByteWriter writer(out);
  WriteOpcode(writer, opcode, opcodeLength,
              rex | RexOf(reg, isMemory ? index : kNoRegister, base));
  if (isMemory) {
    WriteMemoryOperand(writer, reg, base, displacement, index, scale);
  } else {
    writer.Byte(0xC0 | ((reg & 7) << 3) | (base & 7));
  }
  out.immediateAt = out.length;
  writer.Little(immediate, immediateLength);
  return out;
}

Encoded EncodeRegisterInOpcode(uint8_t opcode, int reg, int64_t immediate, int immediateLength,
                               uint32_t rex) {
  Encoded out;
  ByteWriter writer(out);
  WriteOpcode(writer, opcode | (reg & 7), 1, rex | RexOf(kNoRegister, kNoRegister, reg));
  out.immediateAt = out.length;
  writer.Little(immediate, immediateLength);
  return out;
}

Encoded EncodeLea(int reg, int base, int32_t displacement) {
  return EncodeInstruction(0x8D, 1, reg, true, base, displacement, kNoRegister, 0, 0, 0, REX_W);
}

Encoded EncodeRegisterSlotAddress(int reg, uint32_t n) {
  return EncodeLea(reg, RBX, static_cast<int32_t>(8 * n));
}

uint32_t EncodeMultiplyConstant(int reg, uint32_t factor, Encoded out[2]) {
  if (factor == 0) {
    out[0] = EncodeInstruction(0x31, 1, reg, false, reg, 0, kNoRegister, 0, 0, 0);  // xor
    return 1;
  }
  uint32_t shift = 0;
  uint32_t rest = factor;
  while ((rest & 1) == 0) {
    rest >>= 1;
    ++shift;
  }
  uint32_t count = 0;
  if (rest == 3 || rest == 5 || rest == 9) {
    const int scale = rest == 3 ? 1 : rest == 5 ? 2 : 3;
    out[count++] = EncodeInstruction(0x8D, 1, reg, true, reg, 0, reg, scale, 0, 0, REX_W);
  } else if (rest != 1) {
    const bool small = factor <= 127;
    out[0] = EncodeInstruction(small ? 0x6B : 0x69, 1, reg, false, reg, 0, kNoRegister, 0, factor,
                               small ? 1 : 4, REX_W);
    return 1;
  }
  if (shift != 0 || count == 0) {
    out[count++] = EncodeInstruction(0xC1, 1, 4, false, reg, 0, kNoRegister, 0, shift, 1, REX_W);
  }
  return count;
}

}  // namespace QYSZorvik2JIT::X86
