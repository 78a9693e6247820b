// The script processor's instruction encoding: opcode bytes, memory-form mode
// bytes, value types, sub-operation codes and the register roles.
//
// An instruction is an opcode byte and 0 to 9 operand bytes; immediates and
// displacements are little-endian and signed 32-bit unless said otherwise.
// The interpreter, the decoder, the module builder and the translator all
// read and write code through these names.
#pragma once

#include <cstdint>

namespace QYSZorvik2Processor {

// Opcode bytes. 0x00-0x7F are object-mode opcodes (never executed); bytes of
// 0x80-0xFE without a name here are illegal.
enum Opcode : uint8_t {
  OP_LOAD = 0x80,             // M, d
  OP_LOAD_DISP = 0x81,        // M, d, disp32
  OP_LOAD_INDEX = 0x82,       // M, X, d
  OP_LOAD_INDEX_DISP = 0x83,  // M, X, d, disp32
  OP_STORE = 0x84,            // M, s
  OP_STORE_DISP = 0x85,       // M, s, disp32
  OP_STORE_INDEX = 0x86,      // M, X, s
  OP_STORE_INDEX_DISP = 0x87, // M, X, s, disp32
  OP_LOAD_FRAME = 0x88,       // F, d, disp32
  OP_LOAD_FRAME_INDEX = 0x89, // F, index, d, disp32
  OP_STORE_FRAME = 0x8A,      // F, s, disp32
  OP_STORE_FRAME_INDEX = 0x8B,// F, index, s, disp32
  OP_MOVE = 0x90,
  OP_CVT_F2I = 0x92,
  OP_CVT_I2F = 0x93,
  OP_SRL_IMM = 0x94,  // d, s, count8
  OP_SRA_IMM = 0x95,
  OP_SLL_IMM = 0x96,
  OP_MASKMOVE = 0x97,  // d, s, m
  OP_ADD_IMM = 0x98,   // d, s, imm32
  OP_MUL_IMM = 0x99,
  OP_ADD_SP = 0x9A,    // imm32
  OP_MOVE_IMM = 0x9B,  // d, imm64
  OP_NEG = 0x9C,
  OP_NOT = 0x9D,
  OP_FNEG = 0x9E,
  OP_ADD = 0xA0,
  OP_SUB = 0xA1,
  OP_MUL = 0xA2,
  OP_DIV = 0xA3,
  OP_MOD = 0xA4,
  OP_AND = 0xA5,
  OP_OR = 0xA6,
  OP_XOR = 0xA7,
  OP_SRL = 0xA8,
  OP_SRA = 0xA9,
  OP_SLL = 0xAA,
  OP_SX_DQ = 0xAB,
  OP_SX_WQ = 0xAC,
  OP_SX_BQ = 0xAD,
  OP_FADD = 0xB0,
  OP_FSUB = 0xB1,
  OP_FMUL = 0xB2,
  OP_FDIV = 0xB3,
  OP_MUL_DQ = 0xB8,
  OP_IMUL_DQ = 0xB9,
  OP_DIV_QD = 0xBA,
  OP_IDIV_QD = 0xBB,
  OP_MOD_QD = 0xBC,
  OP_IMOD_QD = 0xBD,
  OP_CMP_NE = 0xC0,
  OP_CMP_EQ = 0xC1,
  OP_CMP_LT = 0xC2,
  OP_CMP_LE = 0xC3,
  OP_CMP_GT = 0xC4,
  OP_CMP_GE = 0xC5,
  OP_CMP_C = 0xC6,
  OP_CMP_CZ = 0xC7,
  OP_FCMP_NE = 0xC8,
  OP_FCMP_EQ = 0xC9,
  OP_FCMP_LT = 0xCA,
  OP_FCMP_LE = 0xCB,
  OP_FCMP_GT = 0xCC,
  OP_FCMP_GE = 0xCD,
  OP_JUMP = 0xD0,          // rel32 from the instruction's end
  OP_JUMP_REG = 0xD1,      // r
  OP_CNJUMP = 0xD2,        // r, rel32: jump when bit 0 of r is clear
  OP_CJUMP = 0xD3,         // r, rel32: jump when bit 0 of r is set
  OP_CALL = 0xD4,          // absolute offset in the code block
  OP_CALL_REG = 0xD5,      // r
  OP_SYSCALL = 0xD6,       // index32
  OP_SYSCALL_REG = 0xD7,   // r
  OP_RET = 0xD8,
  OP_PUSH = 0xDC,          // r
  OP_POP = 0xDD,           // r
  OP_PUSH_N = 0xDE,        // first, count
  OP_POP_N = 0xDF,         // first, count
  OP_HINT = 0xE0,          // sub, r
  OP_MATH = 0xE1,          // sub, d, s
  OP_PACKED = 0xE2,        // sub, d, s
  OP_PACKED_SHIFT = 0xE3,  // sub, d, s, count8
  OP_FLOAT32 = 0xE4,       // sub, d, s
  OP_VECTOR = 0xE5,        // sub, d, s, m or imm8
  OP_BREAK = 0xFD,
  OP_NOP = 0xFE,
  OP_NATIVE_ENTRY = 0xFF,
};

// Value types: the low 3 bits of the memory-form mode bytes.
enum ValueType : uint8_t {
  TYPE_64 = 0,
  TYPE_INT32 = 1,
  TYPE_INT16 = 2,
  TYPE_INT8 = 3,
  TYPE_FLOAT = 4,  // a 32-bit float in memory, a double in the register
  TYPE_UINT32 = 5,
  TYPE_UINT16 = 6,
  TYPE_UINT8 = 7,
};

// Bytes of each value type in memory.
inline constexpr uint8_t kValueTypeSize[8] = {8, 4, 2, 1, 4, 4, 2, 1};

// Mode byte M of 0x80-0x87: bits 0-2 value type, bits 3-6 base register
// (0-15), bit 7 the high bit of the scale exponent. Index byte X of 0x82,
// 0x83, 0x86, 0x87: bits 0-6 index register (0-127), bit 7 the low bit of the
// scale exponent. Mode byte F of 0x88-0x8B: bits 0-2 value type, bits 5-7 the
// scale exponent of the index (0x89, 0x8B); the base is always bp.
constexpr uint8_t ModeType(uint8_t mode) { return mode & 7; }
constexpr uint8_t ModeBase(uint8_t mode) { return (mode >> 3) & 15; }
constexpr uint8_t IndexRegister(uint8_t index) { return index & 0x7F; }
constexpr uint8_t ScaleExponent(uint8_t mode, uint8_t index) {
  return static_cast<uint8_t>(((mode >> 7) << 1) | (index >> 7));
}
constexpr uint8_t FrameScaleExponent(uint8_t frameMode) { return frameMode >> 5; }

// Register roles.
enum Register : uint8_t {
  REG_ACC = 0,     // result of system calls and natives
  REG_SP = 8,      // stack pointer; the stack grows downward in 8-byte slots
  REG_BP = 9,      // frame base of the frame forms
  REG_TP = 10,
  REG_XP = 13,     // address of the current exception-handler record
  REG_YP = 14,
  REG_ZP = 15,
  REG_EXCEPTION_CODE = 144,  // 144-147: exception code, object, two words
  REG_ZERO = 240,  // 240-245, 249, 250: constants set by the context
  REG_ONE = 241,
  REG_FILL = 242,
  REG_FFFFFFFF = 243,
  REG_FFFF = 244,
  REG_FF = 245,
  REG_DOUBLE_ONE = 249,
  REG_PI = 250,
};

// Sub-operations of 0xE0 (hints; none has an effect in the interpreter).
enum HintOperation : uint8_t {
  HINT_MFENCE = 0x00,
  HINT_PREFETCH_TLB0 = 0x04,
  HINT_PREFETCH_TLB1 = 0x05,
  HINT_UNFETCH_TLB0 = 0x08,
  HINT_UNFETCH_TLB1 = 0x09,
};

// Sub-operations of 0xE1 (double functions).
enum MathOperation : uint8_t {
  MATH_FABS = 0x00,
  MATH_FLOG = 0x01,
  MATH_FPOW = 0x02,
  MATH_FSQRT = 0x03,
  MATH_FSIN = 0x04,
  MATH_FCOS = 0x05,
  MATH_FTAN = 0x06,
  MATH_FASIN = 0x07,
  MATH_FACOS = 0x08,
  MATH_FATAN = 0x09,
  MATH_FROUND = 0x0A,
  MATH_FFLOOR = 0x0B,
};

// Sub-operations of 0xE2 (packed integers in one register).
enum PackedOperation : uint8_t {
  PACKED_ADD_UB = 0x00,
  PACKED_ADD_SB = 0x01,
  PACKED_ADD_B = 0x02,
  PACKED_ADD_UW = 0x03,
  PACKED_ADD_SW = 0x04,
  PACKED_ADD_W = 0x05,
  PACKED_ADD_D = 0x06,
  PACKED_SUB_UB = 0x10,
  PACKED_SUB_SB = 0x11,
  PACKED_SUB_B = 0x12,
  PACKED_SUB_UW = 0x13,
  PACKED_SUB_SW = 0x14,
  PACKED_SUB_W = 0x15,
  PACKED_SUB_D = 0x16,
  PACKED_SRL_W = 0x20,
  PACKED_SRL_D = 0x21,
  PACKED_SRA_W = 0x28,
  PACKED_SRA_D = 0x29,
  PACKED_SLL_W = 0x30,
  PACKED_SLL_D = 0x31,
  PACKED_CMP_NE_SB = 0x40,  // + 0 bytes, + 1 words, + 2 doublewords
  PACKED_CMP_EQ_SB = 0x48,
  PACKED_CMP_LT_SB = 0x50,
  PACKED_CMP_LE_SB = 0x58,
  PACKED_CMP_GT_SB = 0x60,
  PACKED_CMP_GE_SB = 0x68,
  PACKED_MUL_LW = 0x80,
  PACKED_MUL_HSW = 0x81,
  PACKED_MUL_HUSW = 0x82,
  PACKED_MADD_WD = 0x83,
  PACKED_UNPACK_LBW = 0x90,
  PACKED_UNPACK_LWD = 0x91,
  PACKED_UNPACK_LDQ = 0x92,
  PACKED_CVT_SWB = 0xA0,
  PACKED_CVT_USWB = 0xA1,
  PACKED_CVT_SDW = 0xA2,
};

// Sub-operations of 0xE3 (packed shifts and the word shuffle by an immediate).
enum PackedShiftOperation : uint8_t {
  PSHIFT_SRL_W = 0x00,
  PSHIFT_SRL_D = 0x01,
  PSHIFT_SRA_W = 0x08,
  PSHIFT_SRA_D = 0x09,
  PSHIFT_SLL_W = 0x10,
  PSHIFT_SLL_D = 0x11,
  PSHIFT_SHUF_W = 0x20,
};

// Sub-operations of 0xE4 (32-bit float scalars in lane 0, and 4-lane vectors
// over the register pairs d, d + 1 and s, s + 1).
enum Float32Operation : uint8_t {
  F32_ADD = 0x00,
  F32_SUB = 0x01,
  F32_MUL = 0x02,
  F32_DIV = 0x03,
  F32_SQRT = 0x04,
  F32_RCP = 0x05,
  F32_RSQRT = 0x06,
  F32_ABS = 0x07,
  F32_MAX = 0x08,
  F32_MIN = 0x09,
  V32_ADD = 0x10,  // 0x10-0x19: the same per lane
  V32_MIN = 0x19,
  V32_CMP_NE = 0x20,
  V32_CMP_EQ = 0x21,
  V32_CMP_LT = 0x22,
  V32_CMP_LE = 0x23,
  V32_CMP_GT = 0x24,
  V32_CMP_GE = 0x25,
  V32_MOVE = 0x28,
  V32_AND = 0x29,
  V32_OR = 0x2A,
  V32_XOR = 0x2B,
  DCVT_F2I = 0x30,
  DCVT_I2F = 0x31,
  DCVT_D2F = 0x32,
  DCVT_F2D = 0x33,
  VCVT_F2W = 0x34,
  VCVT_W2F = 0x35,
  VCVT_F2I = 0x36,
  VCVT_I2F = 0x37,
};

// Sub-operations of 0xE5 (vector moves).
enum VectorOperation : uint8_t {
  VECTOR_MASKMOVE = 0x00,  // d, s, m
  VECTOR_SHUF_32 = 0x01,   // d, s, count8
};

}  // namespace QYSZorvik2Processor
