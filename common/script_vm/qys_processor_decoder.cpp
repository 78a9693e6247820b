// The instruction decoder and the disassembly texts.
#include "common/script_vm/qys_processor_decoder.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2Processor {
namespace InstructionDecoder {
namespace {

// How an opcode's operands are laid out and disassembled.
enum Format : uint8_t {
  FORMAT_ILLEGAL,
  FORMAT_LOAD,         // 0x80-0x83
  FORMAT_STORE,        // 0x84-0x87
  FORMAT_LOAD_FRAME,   // 0x88, 0x89
  FORMAT_STORE_FRAME,  // 0x8A, 0x8B
  FORMAT_D_S,          // d, s
  FORMAT_D_S_COUNT,    // d, s, count8
  FORMAT_D_S_M,        // d, s, m
  FORMAT_D_S_IMM,      // d, s, imm32
  FORMAT_IMM,          // imm32 (add.sp)
  FORMAT_D_IMM64,      // d, imm64
  FORMAT_R_INPLACE,    // r (neg, not, fneg)
  FORMAT_BINARY,       // d, s (0xA0-0xCD)
  FORMAT_REL,          // rel32
  FORMAT_R,            // r
  FORMAT_R_REL,        // r, rel32
  FORMAT_TARGET,       // imm32 target or index
  FORMAT_NONE,
  FORMAT_R_COUNT,      // first, count
  FORMAT_HINT,         // sub, r
  FORMAT_SUB_D_S,      // sub, d, s
  FORMAT_SUB_D_S_COUNT,  // sub, d, s, count8
};

// Decode, nameMnemonic and lengthInstruction all take their facts from these rows, so a new opcode
// is described in one place. mnemonic is null for illegal bytes and for opcodes whose name depends
// on a sub-operation byte.
struct OpcodeInfo {
  Format format;
  uint8_t kind;
  uint8_t length;
  const char* mnemonic;
};

// Runs at compile time. The lengths include the opcode byte: 0x81 is opcode, mode, register and a
// 4-byte displacement, 7 in all, and 0x83 adds an index byte to make 8. A length must agree with
// the bytes that the format's case in Decode reads.
constexpr std::array<OpcodeInfo, 256> MakeOpcodeInfo() {
  std::array<OpcodeInfo, 256> table{};
  // The filler comes first, so a byte with no row below, such as 0x00-0x7F, 0x91, 0xFD or 0xFF,
  // stays illegal with length 1. The length is never 0, so a walk over the code always moves
  // forward.
  for (OpcodeInfo& info : table) {
    info = {FORMAT_ILLEGAL, KIND_ILLEGAL, 1, nullptr};
  }
  // The casts are required: brace initialization rejects narrowing a run-time unsigned or a 32-bit
  // enumerator to uint8_t.
  auto set = [&table](unsigned op, Format format, InstructionKind kind, unsigned length,
                      const char* mnemonic) {
    table[op] = {format, static_cast<uint8_t>(kind), static_cast<uint8_t>(length), mnemonic};
  };
  set(0x80, FORMAT_LOAD, KIND_LOAD, 3, "load");
  set(0x81, FORMAT_LOAD, KIND_LOAD, 7, "load");
  set(0x82, FORMAT_LOAD, KIND_LOAD, 4, "load");
  set(0x83, FORMAT_LOAD, KIND_LOAD, 8, "load");
  set(0x84, FORMAT_STORE, KIND_STORE, 3, "store");
  set(0x85, FORMAT_STORE, KIND_STORE, 7, "store");
  set(0x86, FORMAT_STORE, KIND_STORE, 4, "store");
  set(0x87, FORMAT_STORE, KIND_STORE, 8, "store");
  set(0x88, FORMAT_LOAD_FRAME, KIND_LOAD, 7, "load");
  set(0x89, FORMAT_LOAD_FRAME, KIND_LOAD, 8, "load");
  set(0x8A, FORMAT_STORE_FRAME, KIND_STORE, 7, "store");
  set(0x8B, FORMAT_STORE_FRAME, KIND_STORE, 8, "store");
  set(0x90, FORMAT_D_S, KIND_MOVE, 3, "move");
  set(0x92, FORMAT_D_S, KIND_CONVERSION, 3, "cvt.f2i");
  set(0x93, FORMAT_D_S, KIND_CONVERSION, 3, "cvt.i2f");
  set(0x94, FORMAT_D_S_COUNT, KIND_IMMEDIATE, 4, "srl");
  set(0x95, FORMAT_D_S_COUNT, KIND_IMMEDIATE, 4, "sra");
  set(0x96, FORMAT_D_S_COUNT, KIND_IMMEDIATE, 4, "sll");
  set(0x97, FORMAT_D_S_M, KIND_MASKED_MOVE, 4, "maskmove");
  set(0x98, FORMAT_D_S_IMM, KIND_IMMEDIATE, 7, "add");
  set(0x99, FORMAT_D_S_IMM, KIND_IMMEDIATE, 7, "mul");
  set(0x9A, FORMAT_IMM, KIND_OTHER, 5, "add.sp");
  set(0x9B, FORMAT_D_IMM64, KIND_MOVE_IMMEDIATE, 10, "move");
  set(0x9C, FORMAT_R_INPLACE, KIND_UNARY, 2, "neg");
  set(0x9D, FORMAT_R_INPLACE, KIND_UNARY, 2, "not");
  set(0x9E, FORMAT_R_INPLACE, KIND_UNARY, 2, "fneg");
  // Position gives the opcode: entry 3, "div", becomes 0xA3. Reordering the names would mislabel
  // instructions without a compile error.
  const char* const binary[] = {"add", "sub", "mul", "div", "mod", "and", "or", "xor",
                                "srl", "sra", "sll"};
  for (unsigned i = 0; i < 11; ++i) {
    set(0xA0 + i, FORMAT_BINARY, KIND_BINARY, 3, binary[i]);
  }
  set(0xAB, FORMAT_D_S, KIND_CONVERSION, 3, "mov.sx.dq");
  set(0xAC, FORMAT_D_S, KIND_CONVERSION, 3, "mov.sx.wq");
  set(0xAD, FORMAT_D_S, KIND_CONVERSION, 3, "mov.sx.bq");
  // These fill 0xB0-0xB3; 0xB4-0xB7 get no row and stay illegal.
  const char* const floating[] = {"fadd", "fsub", "fmul", "fdiv"};
  for (unsigned i = 0; i < 4; ++i) {
    set(0xB0 + i, FORMAT_BINARY, KIND_BINARY, 3, floating[i]);
  }
  // These fill 0xB8-0xBD in this order, so "idiv.qd" is 0xBB.
  const char* const wide[] = {"mul.dq", "imul.dq", "div.qd", "idiv.qd", "mod.qd", "imod.qd"};
  for (unsigned i = 0; i < 6; ++i) {
    set(0xB8 + i, FORMAT_BINARY, KIND_BINARY, 3, wide[i]);
  }
  // The integer compares take 0xC0-0xC7 and the floating ones start at entry 8, so "fcmp.ne" is
  // 0xC8. The loop bound below has to match the number of names.
  const char* const compares[] = {"cmp.ne",  "cmp.eq",  "cmp.lt",  "cmp.le",  "cmp.gt",
                                  "cmp.ge",  "cmp.c",   "cmp.cz",  "fcmp.ne", "fcmp.eq",
                                  "fcmp.lt", "fcmp.le", "fcmp.gt", "fcmp.ge"};
  for (unsigned i = 0; i < 14; ++i) {
    set(0xC0 + i, FORMAT_BINARY, KIND_BINARY, 3, compares[i]);
  }
  set(0xD0, FORMAT_REL, KIND_CONTROL, 5, "jump");
  set(0xD1, FORMAT_R, KIND_CONTROL, 2, "jump");
  set(0xD2, FORMAT_R_REL, KIND_CONTROL, 6, "cnjump");
  set(0xD3, FORMAT_R_REL, KIND_CONTROL, 6, "cjump");
  set(0xD4, FORMAT_TARGET, KIND_CONTROL, 5, "call");
  set(0xD5, FORMAT_R, KIND_CONTROL, 2, "call");
  set(0xD6, FORMAT_TARGET, KIND_CONTROL, 5, "syscall");
  set(0xD7, FORMAT_R, KIND_CONTROL, 2, "syscall");
  set(0xD8, FORMAT_NONE, KIND_CONTROL, 1, "ret");
  set(0xDC, FORMAT_R, KIND_OTHER, 2, "push");
  set(0xDD, FORMAT_R, KIND_OTHER, 2, "pop");
  set(0xDE, FORMAT_R_COUNT, KIND_OTHER, 3, "push");
  set(0xDF, FORMAT_R_COUNT, KIND_OTHER, 3, "pop");
  set(0xE0, FORMAT_HINT, KIND_OTHER, 3, nullptr);
  set(0xE1, FORMAT_SUB_D_S, KIND_OTHER, 4, nullptr);
  set(0xE2, FORMAT_SUB_D_S, KIND_OTHER, 4, nullptr);
  set(0xE3, FORMAT_SUB_D_S_COUNT, KIND_OTHER, 5, nullptr);
  set(0xE4, FORMAT_SUB_D_S, KIND_OTHER, 4, nullptr);
  set(0xE5, FORMAT_SUB_D_S_COUNT, KIND_OTHER, 5, nullptr);
  set(0xFE, FORMAT_NONE, KIND_OTHER, 1, "nop");
  return table;
}

constexpr std::array<OpcodeInfo, 256> kOpcodeInfo = MakeOpcodeInfo();

// The codes have gaps, so the names are kept as code and name pairs to be searched, not as arrays
// indexed by the code.
struct SubOperationName {
  uint8_t code;
  const char* name;
};

constexpr SubOperationName kHintNames[] = {
    {0x00, "mfence"}, {0x04, "prefetch.tlb0"}, {0x05, "prefetch.tlb1"},
    {0x08, "unfetch.tlb0"}, {0x09, "unfetch.tlb1"},
};
constexpr SubOperationName kMathNames[] = {
    {0x00, "fabs"}, {0x01, "flog"},  {0x02, "fpow"},  {0x03, "fsqrt"},
    {0x04, "fsin"}, {0x05, "fcos"},  {0x06, "ftan"},  {0x07, "fasin"},
    {0x08, "facos"}, {0x09, "fatan"}, {0x0A, "fround"}, {0x0B, "ffloor"},
};
constexpr SubOperationName kPackedNames[] = {
    {0x00, "padd.ub"},    {0x01, "padd.sb"},    {0x02, "padd.b"},     {0x03, "padd.uw"},
    {0x04, "padd.sw"},    {0x05, "padd.w"},     {0x06, "padd.d"},     {0x10, "psub.ub"},
    {0x11, "psub.sb"},    {0x12, "psub.b"},     {0x13, "psub.uw"},    {0x14, "psub.sw"},
    {0x15, "psub.w"},     {0x16, "psub.d"},     {0x20, "psrl.w"},     {0x21, "psrl.d"},
    {0x28, "psra.w"},     {0x29, "psra.d"},     {0x30, "psll.w"},     {0x31, "psll.d"},
    {0x40, "pcmp.ne.sb"}, {0x41, "pcmp.ne.sw"}, {0x42, "pcmp.ne.sd"}, {0x48, "pcmp.eq.sb"},
    {0x49, "pcmp.eq.sw"}, {0x4A, "pcmp.eq.sd"}, {0x50, "pcmp.lt.sb"}, {0x51, "pcmp.lt.sw"},
    {0x52, "pcmp.lt.sd"}, {0x58, "pcmp.le.sb"}, {0x59, "pcmp.le.sw"}, {0x5A, "pcmp.le.sd"},
    {0x60, "pcmp.gt.sb"}, {0x61, "pcmp.gt.sw"}, {0x62, "pcmp.gt.sd"}, {0x68, "pcmp.ge.sb"},
    {0x69, "pcmp.ge.sw"}, {0x6A, "pcmp.ge.sd"}, {0x80, "pmul.lw"},    {0x81, "pmul.hsw"},
    {0x82, "pmul.husw"},  {0x83, "pmadd.wd"},   {0x90, "punpack.lbw"}, {0x91, "punpack.lwd"},
    {0x92, "punpack.ldq"}, {0xA0, "pcvt.swb"},  {0xA1, "pcvt.uswb"},  {0xA2, "pcvt.sdw"},
};
// These codes are separate from those of kPackedNames although names recur: "psrl.w" is 0x00 here
// and 0x20 there. The operation here takes its last operand from a byte in the instruction.
constexpr SubOperationName kPackedShiftNames[] = {
    {0x00, "psrl.w"}, {0x01, "psrl.d"}, {0x08, "psra.w"}, {0x09, "psra.d"},
    {0x10, "psll.w"}, {0x11, "psll.d"}, {0x20, "pshuf.w"},
};
constexpr SubOperationName kFloat32Names[] = {
    {0x00, "fadd.32"},    {0x01, "fsub.32"},    {0x02, "fmul.32"},    {0x03, "fdiv.32"},
    {0x04, "fsqrt.32"},   {0x05, "frcp.32"},    {0x06, "frsqrt.32"},  {0x07, "fabs.32"},
    {0x08, "fmax.32"},    {0x09, "fmin.32"},    {0x10, "vadd.32"},    {0x11, "vsub.32"},
    {0x12, "vmul.32"},    {0x13, "vdiv.32"},    {0x14, "vsqrt.32"},   {0x15, "vrcp.32"},
    {0x16, "vrsqrt.32"},  {0x17, "vabs.32"},    {0x18, "vmax.32"},    {0x19, "vmin.32"},
    {0x20, "vcmp.ne.32"}, {0x21, "vcmp.eq.32"}, {0x22, "vcmp.lt.32"}, {0x23, "vcmp.le.32"},
    {0x24, "vcmp.gt.32"}, {0x25, "vcmp.ge.32"}, {0x28, "vmove"},      {0x29, "vand"},
    {0x2A, "vor"},        {0x2B, "vxor"},       {0x30, "dcvt.f2i"},   {0x31, "dcvt.i2f"},
    {0x32, "dcvt.d2f"},   {0x33, "dcvt.f2d"},   {0x34, "vcvt.f2w"},   {0x35, "vcvt.w2f"},
    {0x36, "vcvt.f2i"},   {0x37, "vcvt.i2f"},
};
constexpr SubOperationName kVectorNames[] = {{0x00, "vmaskmove"}, {0x01, "vshuf.32"}};

template <size_t N>
const char* FindName(const SubOperationName (&names)[N], uint8_t code) {
  for (const SubOperationName& entry : names) {
    if (entry.code == code) {
      return entry.name;
    }
  }
  return nullptr;
}

// Indexed by the type that ModeType takes from the mode byte, so the order is part of the
// encoding: type 3 turns "load" into "load.int8".
constexpr const char* kTypeNames[8] = {"64",    "int32",  "int16",  "int8",
                                       "float", "uint32", "uint16", "uint8"};

// Appends to a fixed field, always zero-terminated, never past its end.
class FieldText {
 public:
  // The field is written only by Append, from its start.
  FieldText(char* field, size_t capacity) : m_field(field), m_capacity(capacity) {}
  // One byte is always kept for the terminator, so a 32-byte field holds 31 characters and the
  // rest is dropped. The terminator is written even when nothing fits, so the capacity must be at
  // least 1.
  void Append(const char* text) {
    while (*text && m_length + 1 < m_capacity) {
      m_field[m_length++] = *text++;
    }
    m_field[m_length] = 0;
  }
  // The attribute counts the implicit this as argument 1, which makes the format number 2. The
  // result passes through a 64-byte buffer and then Append, so a piece is cut at 63 characters
  // before the field's own limit applies.
  __attribute__((format(printf, 2, 3))) void Format(const char* format, ...) {
    char buffer[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    Append(buffer);
  }

 private:
  char* m_field;
  size_t m_capacity;
  // Characters written so far, without the terminator; stays below m_capacity.
  size_t m_length = 0;
};

// Registers with a fixed value are shown as that value after "#", so a reader sees "#ff" and not a
// register number. A number without a special name prints as "r12".
void AppendRegister(FieldText& text, unsigned r) {
  switch (r) {
    case REG_ACC: text.Append("acc"); return;
    case REG_SP: text.Append("sp"); return;
    case REG_BP: text.Append("bp"); return;
    case REG_TP: text.Append("tp"); return;
    case REG_XP: text.Append("xp"); return;
    case REG_YP: text.Append("yp"); return;
    case REG_ZP: text.Append("zp"); return;
    case REG_ZERO: text.Append("#zero"); return;
    case REG_ONE: text.Append("#one"); return;
    case REG_FILL: text.Append("#fill"); return;
    case REG_FFFFFFFF: text.Append("#ffffffff"); return;
    case REG_FFFF: text.Append("#ffff"); return;
    case REG_FF: text.Append("#ff"); return;
    case REG_DOUBLE_ONE: text.Append("#1.0"); return;
    case REG_PI: text.Append("#pi"); return;
    default: text.Format("r%d", static_cast<int>(r));
  }
}

// Immediates follow single bytes and may lie at any address, so they are copied out instead of
// read through an int32_t pointer.
int32_t ReadImm32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// A signed displacement or relative target: "+8" or "-8".
void AppendSigned(FieldText& text, int32_t value) {
  // "%d" supplies the minus sign itself; zero prints as "+0".
  text.Format(value < 0 ? "%d" : "+%d", value);
}

// "[base", "+index*scale" when indexed, the displacement when present, "]".
void AppendMemory(FieldText& text, unsigned base, int index, unsigned scale, bool hasDisp,
                  int32_t disp) {
  text.Append("[");
  AppendRegister(text, base);
  if (index >= 0) {
    text.Append("+");
    AppendRegister(text, static_cast<unsigned>(index));
    text.Format("*%d", static_cast<int>(static_cast<int8_t>(scale)));
  }
  // Depends on the encoding and not on the value: a form that carries a displacement of 0 prints
  // "[r3+0]", one without the field prints "[r3]".
  if (hasDisp) {
    AppendSigned(text, disp);
  }
  text.Append("]");
}

// A memory operand of a general or frame form, with its register fields.
struct MemoryOperand {
  unsigned type;
  unsigned base;
  // The index register, or -1 when the form has none; scale has a meaning only when this is not
  // negative.
  int index;
  unsigned scale;
  bool hasDisp;
  int32_t disp;
  unsigned value;  // the d or s register
};

// Expects one of the opcodes 0x80-0x8B. The bytes are opcode, mode, the index byte if indexed, the
// value register, then the displacement if present; an index byte therefore moves the later fields
// up by one.
MemoryOperand DecodeMemory(uint8_t op, const uint8_t* p) {
  MemoryOperand m{};
  // The braces above set index to 0, which is a real register number, so the absence of an index
  // has to be marked explicitly.
  m.index = -1;
  m.hasDisp = true;
  // The frame forms must be split off first because their low opcode bits mean something else: bit
  // 0 of 0x89 says indexed, while bit 0 of 0x81 says displaced. Their base is always bp and their
  // displacement is always present.
  if (op >= OP_LOAD_FRAME) {
    const bool indexed = op == OP_LOAD_FRAME_INDEX || op == OP_STORE_FRAME_INDEX;
    m.type = ModeType(p[1]);
    m.base = REG_BP;
    if (indexed) {
      // The frame forms use the whole byte as the register number. The general forms below pass
      // theirs through IndexRegister, because that byte also takes part in the scale.
      m.index = p[2];
      m.scale = 1u << FrameScaleExponent(p[1]);
    }
    m.value = p[indexed ? 3 : 2];
    m.disp = ReadImm32(p + (indexed ? 4 : 3));
    return m;
  }
  // In the general forms bit 1 means an index and bit 0 a displacement: 0x82 has only the index,
  // 0x83 has both.
  const bool indexed = (op & 2) != 0;
  m.hasDisp = (op & 1) != 0;
  m.type = ModeType(p[1]);
  m.base = ModeBase(p[1]);
  if (indexed) {
    m.index = IndexRegister(p[2]);
    m.scale = 1u << ScaleExponent(p[1], p[2]);
  }
  m.value = p[indexed ? 3 : 2];
  // The displacement is read only when the form has one. For 0x82, 4 bytes long, p + 4 would
  // already be the next instruction.
  m.disp = m.hasDisp ? ReadImm32(p + (indexed ? 4 : 3)) : 0;
  return m;
}

// mnemonic and operands are either both null or both set, so only operands is tested. For a load,
// the value register goes to regDest and regIndex stays -1 without an index. For a store, where
// the value register goes depends on the index: "store.64 [r3],r7" reports regBase 3, regIndex 7
// and regSource -1, while an indexed store reports r7 in regSource.
void DecodeMemoryForm(INSTRUCTION_INFO& info, uint8_t op, const uint8_t* p, bool store,
                      FieldText* mnemonic, FieldText* operands) {
  const MemoryOperand m = DecodeMemory(op, p);
  info.regBase = static_cast<int32_t>(m.base);
  if (!store) {
    info.regIndex = m.index;
    info.regDest = static_cast<int32_t>(m.value);
  } else if (m.index >= 0) {
    info.regIndex = m.index;
    info.regSource = static_cast<int32_t>(m.value);
  } else {
    info.regIndex = static_cast<int32_t>(m.value);  // the source of an unindexed store
  }
  if (!operands) {
    return;
  }
  // Decode has already written "load" or "store"; the type is added to it, as in "store.int16".
  mnemonic->Append(".");
  mnemonic->Append(kTypeNames[m.type]);
  // The destination is printed first in both directions: "r1,[bp+8]" for a load, "[bp+8],r1" for a
  // store.
  if (!store) {
    AppendRegister(*operands, m.value);
    operands->Append(",");
  }
  AppendMemory(*operands, m.base, m.index, m.scale, m.hasDisp, m.disp);
  if (store) {
    operands->Append(",");
    AppendRegister(*operands, m.value);
  }
}

// Accepts null operands, so the cases in Decode can call it whether or not texts were asked for.
void AppendRegisters(FieldText* operands, unsigned first, unsigned second) {
  if (!operands) {
    return;
  }
  AppendRegister(*operands, first);
  operands->Append(",");
  AppendRegister(*operands, second);
}

// Handles the opcodes whose second byte selects the operation. Only OP_FLOAT32 and OP_VECTOR
// report registers; for the others the register fields keep the -1 that Decode gave them.
void DecodeExtended(INSTRUCTION_INFO& info, uint8_t op, const uint8_t* p, FieldText* mnemonic,
                    FieldText* operands) {
  const uint8_t sub = p[1];
  if (op == OP_FLOAT32 || op == OP_VECTOR) {
    info.regBase = p[3];
    info.regDest = p[2];
    if (op == OP_VECTOR) {
      // Set for each vector sub-operation, although the text shows p[4] as a register only for
      // VECTOR_MASKMOVE and as a number otherwise.
      info.regIndex = p[4];
    }
  }
  if (!operands) {
    return;
  }
  // An unknown sub-operation changes only the text. Kind and length come from the opcode's row, so
  // a walk can continue behind the instruction.
  const char* name = SubOperationMnemonic(op, sub);
  mnemonic->Append(name ? name : "???");
  if (op == OP_HINT) {
    AppendRegister(*operands, p[2]);
    return;
  }
  AppendRegisters(operands, p[2], p[3]);
  if (op == OP_PACKED_SHIFT || op == OP_VECTOR) {
    operands->Append(",");
    if (op == OP_VECTOR && sub == VECTOR_MASKMOVE) {
      AppendRegister(*operands, p[4]);
    } else {
      operands->Format("%d", static_cast<int>(static_cast<int8_t>(p[4])));
    }
  }
}

// info.flags is input as well as output, so the caller must set it before the call. The steps are:
// reset the results, prepare the texts if asked, leave early on an illegal byte, describe the
// operands by format, and last mark push and pop.
void Decode(INSTRUCTION_INFO& info, uint8_t op, const uint8_t* p) {
  const OpcodeInfo& entry = kOpcodeInfo[op];
  // Lets one INSTRUCTION_INFO serve for a whole walk: marks left by the previous instruction do
  // not carry over.
  info.flags &= ~(DECODED_PUSH | DECODED_POP);
  info.length = 1;
  info.kind = KIND_OTHER;
  // Register 0 exists, so "not used" has to be -1.
  info.regBase = info.regIndex = info.regSource = info.regDest = -1;
  FieldText* mnemonic = nullptr;
  FieldText* operands = nullptr;
  // Creating these writes nothing. Without DECODE_TEXTS the two pointers stay null and the
  // caller's text fields keep their old content.
  FieldText mnemonicText(info.textMnemonic, sizeof(info.textMnemonic));
  FieldText operandText(info.textOperands, sizeof(info.textOperands));
  if (info.flags & DECODE_TEXTS) {
    // Clears what an earlier instruction left. It also ends the operand text of instructions that
    // append nothing to it, such as "ret".
    std::memset(info.textMnemonic, 0, sizeof(info.textMnemonic));
    std::memset(info.textOperands, 0, sizeof(info.textOperands));
    info.reserved = 0;
    if (entry.mnemonic) {
      mnemonicText.Append(entry.mnemonic);
    }
    // The request is used up by one call; a caller that wants texts for a series of instructions
    // sets DECODE_TEXTS again before each.
    info.flags &= ~DECODE_TEXTS;
    mnemonic = &mnemonicText;
    operands = &operandText;
  }
  if (entry.format == FORMAT_ILLEGAL) {
    info.kind = KIND_ILLEGAL;
    if (mnemonic) {
      mnemonic->Append("???");
    }
    return;
  }
  info.kind = entry.kind;
  info.length = entry.length;
  // Most cases return. FORMAT_R and FORMAT_R_COUNT break instead, because the push and pop forms
  // are among them and are marked after the switch.
  switch (entry.format) {
    case FORMAT_LOAD:
    case FORMAT_LOAD_FRAME:
      DecodeMemoryForm(info, op, p, false, mnemonic, operands);
      return;
    case FORMAT_STORE:
    case FORMAT_STORE_FRAME:
      DecodeMemoryForm(info, op, p, true, mnemonic, operands);
      return;
    // The destination comes first in the encoding, and the source is reported as regBase, not as
    // regSource.
    case FORMAT_D_S:
      info.regBase = p[2];
      info.regDest = p[1];
      AppendRegisters(operands, p[1], p[2]);
      return;
    case FORMAT_D_S_COUNT:
      info.regBase = p[2];
      info.regDest = p[1];
      AppendRegisters(operands, p[1], p[2]);
      if (operands) {
        operands->Format(",%d", static_cast<int>(static_cast<int8_t>(p[3])));
      }
      return;
    case FORMAT_D_S_M:
      info.regBase = p[2];
      info.regIndex = p[3];
      info.regDest = p[1];
      AppendRegisters(operands, p[1], p[2]);
      if (operands) {
        operands->Append(",");
        AppendRegister(*operands, p[3]);
      }
      return;
    case FORMAT_D_S_IMM:
      info.regBase = p[2];
      info.regDest = p[1];
      AppendRegisters(operands, p[1], p[2]);
      if (operands) {
        operands->Format(",%d", ReadImm32(p + 3));
      }
      return;
    // Prints the raw immediate without working out where it leads. A "jump" at offset 256 with the
    // text "11" goes to 256 + 5 + 11 = 272, since the executor counts from the end of the
    // instruction.
    case FORMAT_IMM:
    case FORMAT_REL:
    case FORMAT_TARGET:
      if (operands) {
        operands->Format("%d", ReadImm32(p + 1));
      }
      return;
    case FORMAT_D_IMM64:
      info.regDest = p[1];
      if (operands) {
        AppendRegister(*operands, p[1]);
        // The immediate is stored low half first, so the half at p + 6 is printed before the one
        // at p + 2. Zero padding keeps the digits in place: the value 1 prints as
        // 0x0000000000000001.
        operands->Format(",0x%08X%08X", static_cast<unsigned>(ReadImm32(p + 6)),
                         static_cast<unsigned>(ReadImm32(p + 2)));
      }
      return;
    case FORMAT_R_INPLACE:
      info.regBase = info.regDest = p[1];
      if (operands) {
        AppendRegister(*operands, p[1]);
      }
      return;
    case FORMAT_BINARY:
      // The first register is both an operand and the result: "sub r1,r2" computes r1 - r2 into r1
      // and reports regBase 1, regDest 1 and regIndex 2.
      info.regBase = info.regDest = p[1];
      info.regIndex = p[2];
      AppendRegisters(operands, p[1], p[2]);
      return;
    case FORMAT_R:
      // Shared by the register forms of jump, call and syscall and by single push and pop. regBase
      // is set for all of them; pop also writes its register, so "pop r5" reports 5 in regDest
      // too.
      info.regBase = p[1];
      if (op == OP_POP) {
        info.regDest = p[1];
      }
      if (operands) {
        AppendRegister(*operands, p[1]);
      }
      break;
    case FORMAT_R_REL:
      info.regBase = p[1];
      if (operands) {
        AppendRegister(*operands, p[1]);
        operands->Append(",");
        AppendSigned(*operands, ReadImm32(p + 2));
      }
      return;
    case FORMAT_R_COUNT:
      // Only the first register of the range is reported. "push r10,3" covers r10 to r12, and a
      // caller that needs the count has to read p[2] of the instruction.
      if (op == OP_PUSH_N) {
        info.regBase = p[1];
      } else {
        info.regDest = p[1];
      }
      if (operands) {
        AppendRegister(*operands, p[1]);
        operands->Format(",%u", static_cast<unsigned>(p[2]));
      }
      break;
    case FORMAT_NONE:
      return;
    case FORMAT_HINT:
    case FORMAT_SUB_D_S:
    case FORMAT_SUB_D_S_COUNT:
      DecodeExtended(info, op, p, mnemonic, operands);
      return;
    case FORMAT_ILLEGAL:
      return;
  }
  // jump, call and syscall through a register arrive here as well, so the opcode is tested and not
  // the format; they get neither mark.
  if (op == OP_PUSH || op == OP_PUSH_N) {
    info.flags |= DECODED_PUSH;
  } else if (op == OP_POP || op == OP_POP_N) {
    info.flags |= DECODED_POP;
  }
}

// Gives each opcode byte a function of its own with the plain DecoderRoutine signature. The opcode
// comes from the template argument and not from instruction[0], so the caller must pick the table
// entry by the instruction's first byte.
template <uint8_t Op>
void DecodeOpcode(INSTRUCTION_INFO& info, const uint8_t* instruction) {
  Decode(info, Op, instruction);
}

// The sequence expands in ascending order, which puts DecodeOpcode<n> at index n.
template <size_t... Op>
constexpr std::array<DecoderRoutine, 256> MakeDecoders(std::index_sequence<Op...>) {
  return {{&DecodeOpcode<static_cast<uint8_t>(Op)>...}};
}

constexpr std::array<DecoderRoutine, 256> kDecoders = MakeDecoders(std::make_index_sequence<256>());

}  // namespace
}  // namespace InstructionDecoder

// entryDecoder is a plain array, which cannot be initialized from a std::array, so the macros
// spell out its elements: 8 in a row, 8 rows in a ROW64, and four of those make 256.
#define QYS_DECODER_ROW(i)                                                             \
  InstructionDecoder::kDecoders[i], InstructionDecoder::kDecoders[i + 1],              \
      InstructionDecoder::kDecoders[i + 2], InstructionDecoder::kDecoders[i + 3],      \
      InstructionDecoder::kDecoders[i + 4], InstructionDecoder::kDecoders[i + 5],      \
      InstructionDecoder::kDecoders[i + 6], InstructionDecoder::kDecoders[i + 7]
#define QYS_DECODER_ROW64(i) \
  QYS_DECODER_ROW(i), QYS_DECODER_ROW(i + 8), QYS_DECODER_ROW(i + 16), QYS_DECODER_ROW(i + 24), \
      QYS_DECODER_ROW(i + 32), QYS_DECODER_ROW(i + 40), QYS_DECODER_ROW(i + 48), QYS_DECODER_ROW(i + 56)
// The declaration in the header gives this const array external linkage; a const object at
// namespace scope would otherwise be local to its source file.
const DecoderRoutine entryDecoder[256] = {QYS_DECODER_ROW64(0), QYS_DECODER_ROW64(64),
                                          QYS_DECODER_ROW64(128), QYS_DECODER_ROW64(192)};
#undef QYS_DECODER_ROW64
#undef QYS_DECODER_ROW

#define QYS_MNEMONIC_ROW(i)                                                              \
  InstructionDecoder::kOpcodeInfo[i].mnemonic, InstructionDecoder::kOpcodeInfo[i + 1].mnemonic, \
      InstructionDecoder::kOpcodeInfo[i + 2].mnemonic,                                   \
      InstructionDecoder::kOpcodeInfo[i + 3].mnemonic,                                   \
      InstructionDecoder::kOpcodeInfo[i + 4].mnemonic,                                   \
      InstructionDecoder::kOpcodeInfo[i + 5].mnemonic,                                   \
      InstructionDecoder::kOpcodeInfo[i + 6].mnemonic,                                   \
      InstructionDecoder::kOpcodeInfo[i + 7].mnemonic
#define QYS_MNEMONIC_ROW64(i)                                                          \
  QYS_MNEMONIC_ROW(i), QYS_MNEMONIC_ROW(i + 8), QYS_MNEMONIC_ROW(i + 16),              \
      QYS_MNEMONIC_ROW(i + 24), QYS_MNEMONIC_ROW(i + 32), QYS_MNEMONIC_ROW(i + 40),    \
      QYS_MNEMONIC_ROW(i + 48), QYS_MNEMONIC_ROW(i + 56)
// Holds the same pointers as kOpcodeInfo, nulls included, so a caller has to test an entry before
// printing it.
const char* const nameMnemonic[256] = {QYS_MNEMONIC_ROW64(0), QYS_MNEMONIC_ROW64(64),
                                       QYS_MNEMONIC_ROW64(128), QYS_MNEMONIC_ROW64(192)};
#undef QYS_MNEMONIC_ROW64
#undef QYS_MNEMONIC_ROW

namespace InstructionDecoder {
namespace {

// Copies the length column into a compact byte table, so that finding the next instruction costs
// one lookup and no decoder call.
constexpr std::array<uint8_t, 256> MakeLengths() {
  std::array<uint8_t, 256> lengths{};
  for (size_t op = 0; op < 256; ++op) {
    lengths[op] = kOpcodeInfo[op].length;
  }
  return lengths;
}

}  // namespace
}  // namespace InstructionDecoder

// Agrees with the length that Decode reports, since both are read from kOpcodeInfo.
const std::array<uint8_t, 256> lengthInstruction = InstructionDecoder::MakeLengths();

// A code has a meaning only together with its opcode: 0x00 is "fabs" under OP_MATH and "padd.ub"
// under OP_PACKED. Null is returned both for an unnamed code and for an opcode without
// sub-operations, so the result alone does not tell the two apart.
const char* SubOperationMnemonic(uint8_t opcode, uint8_t subOperation) {
  using namespace InstructionDecoder;
  switch (opcode) {
    case OP_HINT: return FindName(kHintNames, subOperation);
    case OP_MATH: return FindName(kMathNames, subOperation);
    case OP_PACKED: return FindName(kPackedNames, subOperation);
    case OP_PACKED_SHIFT: return FindName(kPackedShiftNames, subOperation);
    case OP_FLOAT32: return FindName(kFloat32Names, subOperation);
    case OP_VECTOR: return FindName(kVectorNames, subOperation);
    default: return nullptr;
  }
}

}  // namespace QYSZorvik2Processor
