// x86-64 instruction encoding for the script translator's code generators:
// an opcode with a ModRM operand (a register, or memory as base + index <<
// scale + displacement, or an absolute 32-bit address), the REX prefix it
// needs, and the immediate. Only the byte sequences are made here; the
// generators write them into their code buffers.
#pragma once

#include <cstdint>

namespace QYSZorvik2JIT::X86 {

// Register numbers, as the ModRM, SIB and REX fields take them.
enum Register : int {
  RAX = 0, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15,
};
constexpr int kNoRegister = -1;

// REX bits that the operands do not imply: W for 64-bit operand size, and
// REX_BYTE to reach SPL, BPL, SIL and DIL in byte forms.
enum : uint32_t { REX_W = 0x08, REX_BYTE = 0x40 };

// The longest instruction: 15 bytes.
constexpr uint32_t kMaxInstruction = 15;

struct Encoded {
  uint8_t bytes[16];
  uint32_t length;
  uint32_t immediateAt;  // where the immediate begins (the length without one)
};

// opcode holds opcodeLength bytes, the first in the most significant place;
// leading operand-size, repeat and lock prefixes (0x66, 0xF2, 0xF3, 0xF0) go
// in front of the REX prefix. reg is the ModRM reg field (a register or an
// opcode extension). A register operand is base; a memory operand is [base +
// (index << scale) + displacement] with kNoRegister for no base or no index
// (no base and no index: the absolute address displacement, never relative
// to rip). The immediate takes immediateLength (0, 1, 2, 4 or 8) bytes.
Encoded EncodeInstruction(uint32_t opcode, int opcodeLength, int reg, bool isMemory, int base,
                          int32_t displacement, int index, int scale, int64_t immediate,
                          int immediateLength, uint32_t rex = 0);

// An opcode whose low 3 bits name the register (push, pop, mov reg, imm),
// with REX.B for registers 8 to 15.
Encoded EncodeRegisterInOpcode(uint8_t opcode, int reg, int64_t immediate, int immediateLength,
                               uint32_t rex = 0);

// lea reg, [base + displacement] in 64 bits.
Encoded EncodeLea(int reg, int base, int32_t displacement);

// lea reg, [rbx + 8n]: the address of VM register n in the context, which
// translated code keeps in rbx.
Encoded EncodeRegisterSlotAddress(int reg, uint32_t n);

// reg *= factor in 64 bits, in one or two instructions: shl by the factor's
// power of two, after lea [reg + reg * 2, 4 or 8] when the odd rest is 3, 5
// or 9; imul reg, reg, factor for any other rest (factor below 2^31; an
// 8-bit immediate when it fits).
// Returns their count.
uint32_t EncodeMultiplyConstant(int reg, uint32_t factor, Encoded out[2]);

}  // namespace QYSZorvik2JIT::X86
