// The instruction decoder: length and kind of all 256 opcodes, register
// fields, the disassembly texts, and that it reads only the instruction's
// own bytes.
#include "common/script_vm/qys_processor_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"
#include "support/qys_script_assembler.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::AssembleScript;
using ZorvikTest::AtIndex;

// Feeds single instructions to the decoder and compares the record it fills with tables written by
// hand. Decode picks the routine by the first byte, so the code must not be empty, and returns the
// record by value. It first fills the record with 0x5A, which makes a field that the routine
// leaves unset show up as a wrong value. The flags are the exception, being input as well as
// output: DECODE_TEXTS in them asks for the texts. The tests cover lengths, kinds, texts, register
// fields, flags and the names of sub-operations.
INSTRUCTION_INFO Decode(const std::vector<uint8_t>& code, bool texts = true) {
  INSTRUCTION_INFO info;
  std::memset(&info, 0x5A, sizeof(info));
  info.flags = texts ? uint32_t{DECODE_TEXTS} : 0u;
  entryDecoder[code[0]](info, code.data());
  return info;
}

// The length counts the whole instruction with its opcode byte: the 10 of 0x9B is the opcode, a
// register and an 8-byte immediate.
struct LengthKind {
  uint32_t length;
  uint32_t kind;
};

// The opcode table, written out row by row; every other byte is illegal.
std::map<int, LengthKind> ExpectedOpcodes() {
  std::map<int, LengthKind> table = {
      {0x80, {3, 0}},  {0x81, {7, 0}},  {0x82, {4, 0}},  {0x83, {8, 0}},  {0x84, {3, 1}},
      {0x85, {7, 1}},  {0x86, {4, 1}},  {0x87, {8, 1}},  {0x88, {7, 0}},  {0x89, {8, 0}},
      {0x8A, {7, 1}},  {0x8B, {8, 1}},  {0x90, {3, 3}},  {0x92, {3, 4}},  {0x93, {3, 4}},
      {0x94, {4, 5}},  {0x95, {4, 5}},  {0x96, {4, 5}},  {0x97, {4, 6}},  {0x98, {7, 5}},
      {0x99, {7, 5}},  {0x9A, {5, 10}}, {0x9B, {10, 2}}, {0x9C, {2, 8}},  {0x9D, {2, 8}},
      {0x9E, {2, 8}},  {0xD0, {5, 9}},  {0xD1, {2, 9}},  {0xD2, {6, 9}},  {0xD3, {6, 9}},
      {0xD4, {5, 9}},  {0xD5, {2, 9}},  {0xD6, {5, 9}},  {0xD7, {2, 9}},  {0xD8, {1, 9}},
      {0xDC, {2, 10}}, {0xDD, {2, 10}}, {0xDE, {3, 10}}, {0xDF, {3, 10}}, {0xE0, {3, 10}},
      {0xE1, {4, 10}}, {0xE2, {4, 10}}, {0xE3, {5, 10}}, {0xE4, {4, 10}}, {0xE5, {5, 10}},
      {0xFE, {1, 10}},
  };
  // Runs of opcodes that share one row. The gaps between them, such as 0xAE, 0xAF and 0xB4 to
  // 0xB7, stay out of the map on purpose, because a missing key is what marks an opcode as
  // illegal.
  for (int op = 0xA0; op <= 0xAA; ++op) table[op] = {3, 7};
  // As long as their neighbors but of kind 4, the kind of 0x92 and 0x93.
  for (int op = 0xAB; op <= 0xAD; ++op) table[op] = {3, 4};
  for (int op = 0xB0; op <= 0xB3; ++op) table[op] = {3, 7};
  for (int op = 0xB8; op <= 0xBD; ++op) table[op] = {3, 7};
  for (int op = 0xC0; op <= 0xCD; ++op) table[op] = {3, 7};
  return table;
}

TEST(InstructionDecoder, LengthAndKindOfEveryOpcode) {
  const std::map<int, LengthKind> expected = ExpectedOpcodes();
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(op);
    // Longer than the longest instruction, 10 bytes, so operands can be read whatever the opcode
    // turns out to be.
    std::vector<uint8_t> code(16, 0);
    code[0] = static_cast<uint8_t>(op);
    const INSTRUCTION_INFO info = Decode(code, false);
    const auto found = expected.find(op);
    // An illegal byte has length 1, so the decoder still reports a length that moves a reader
    // forward.
    const LengthKind want = found == expected.end() ? LengthKind{1, KIND_ILLEGAL} : found->second;
    EXPECT_EQ(info.length, want.length);
    EXPECT_EQ(info.kind, want.kind);
    // The opcodes 0xE0 to 0xE5 are legal but have no name of their own in this table: their second
    // byte selects the operation, and the mnemonic depends on it.
    EXPECT_EQ(nameMnemonic[op] != nullptr,
              found != expected.end() && (op < 0xE0 || op > 0xE5));
  }
}

// Each opcode decoded from a heap block exactly as long as the instruction,
// with texts: the sanitizers see any byte read past it.
TEST(InstructionDecoder, ReadsOnlyTheInstructionsBytes) {
  for (int op = 0; op < 256; ++op) {
    // The two extremes for operand bytes: 0xFF gives register 255 and negative offsets, and as a
    // second byte it also tries another sub-operation than 0.
    for (uint8_t fill : {0x00, 0xFF}) {
      std::vector<uint8_t> probe(16, fill);
      probe[0] = static_cast<uint8_t>(op);
      // The first pass only learns the length from a roomy buffer; the second decodes a copy cut
      // to that length.
      const uint32_t length = Decode(probe, false).length;
      std::vector<uint8_t> exact(probe.begin(), probe.begin() + length);
      const INSTRUCTION_INFO info = Decode(exact, true);
      EXPECT_EQ(info.length, length);
      // The record was filled with nonzero bytes, so a text without its terminator would run on
      // and fail here.
      EXPECT_LT(std::strlen(info.textMnemonic), sizeof(info.textMnemonic));
      EXPECT_LT(std::strlen(info.textOperands), sizeof(info.textOperands));
    }
  }
}

// The operands are compared as one string, with commas and no spaces; an instruction without
// operands gives an empty one.
struct TextCase {
  std::vector<uint8_t> code;
  const char* mnemonic;
  const char* operands;
};

TEST(InstructionDecoder, DisassemblyTexts) {
  // The first case is spelled out in bytes: its last four, F8 FF FF FF, are the little-endian
  // offset -8. One-byte immediates print as signed numbers, so a shift of 200 reads -56, and an
  // index shift of 7, a scale of 128, reads *-128. The count of push and pop is unsigned and stays
  // 255. An offset given as 0 is printed, as in [bp+0], but At without an offset gives just [r2].
  // Conditional jumps show a plus sign, plain jumps and calls do not.
  const TextCase cases[] = {
      {{0x83, 0x8B, 0x85, 2, 0xF8, 0xFF, 0xFF, 0xFF}, "load.int8", "r2,[r1+r5*8-8]"},
      {AssembleScript([](auto& a) { a.Load(TYPE_64, 0, At(8, 16)); }), "load.64", "acc,[sp+16]"},
      {AssembleScript([](auto& a) { a.Load(TYPE_UINT16, 246, At(15)); }), "load.uint16", "r246,[zp]"},
      {AssembleScript([](auto& a) { a.Load(TYPE_FLOAT, 11, AtIndex(14, 13, 0)); }), "load.float",
       "r11,[yp+xp*1]"},
      {AssembleScript([](auto& a) { a.Store(TYPE_INT32, At(9, 0), 246); }), "store.int32", "[bp+0],r246"},
      {AssembleScript([](auto& a) { a.Store(TYPE_UINT8, AtIndex(10, 127, 2, -4), 240); }), "store.uint8",
       "[tp+r127*4-4],#zero"},
      {AssembleScript([](auto& a) { a.Store(TYPE_64, At(2), 3); }), "store.64", "[r2],r3"},
      {AssembleScript([](auto& a) { a.LoadFrame(TYPE_INT16, 5, -8); }), "load.int16", "r5,[bp-8]"},
      {AssembleScript([](auto& a) { a.LoadFrameIndexed(TYPE_64, 1, 200, 3, 16); }), "load.64",
       "r1,[bp+r200*8+16]"},
      {AssembleScript([](auto& a) { a.StoreFrame(TYPE_UINT32, 24, 242); }), "store.uint32", "[bp+24],#fill"},
      {AssembleScript([](auto& a) { a.StoreFrameIndexed(TYPE_64, 11, 7, -4, 0); }), "store.64",
       "[bp+r11*-128-4],acc"},
      {{OP_MOVE, 241, 243}, "move", "#one,#ffffffff"},
      {AssembleScript([](auto& a) { a.MoveImmediate(3, 0x0123456789ABCDEF); }), "move",
       "r3,0x0123456789ABCDEF"},
      {{OP_CVT_F2I, 249, 250}, "cvt.f2i", "#1.0,#pi"},
      {{OP_SRA_IMM, 244, 245, 200}, "sra", "#ffff,#ff,-56"},
      {{OP_MASKMOVE, 1, 2, 3}, "maskmove", "r1,r2,r3"},
      {AssembleScript([](auto& a) { a.AddImmediate(1, 2, -5); }), "add", "r1,r2,-5"},
      {AssembleScript([](auto& a) { a.MulImmediate(1, 2, 7); }), "mul", "r1,r2,7"},
      {AssembleScript([](auto& a) { a.AddSP(-32); }), "add.sp", "-32"},
      {{OP_FNEG, 9}, "fneg", "bp"},
      {{OP_IMOD_QD, 1, 2}, "imod.qd", "r1,r2"},
      {{OP_FCMP_GE, 1, 2}, "fcmp.ge", "r1,r2"},
      {{OP_SX_BQ, 1, 2}, "mov.sx.bq", "r1,r2"},
      {{OP_JUMP, 5, 0, 0, 0}, "jump", "5"},
      {{OP_JUMP_REG, 13}, "jump", "xp"},
      {{OP_CNJUMP, 1, 0xF6, 0xFF, 0xFF, 0xFF}, "cnjump", "r1,-10"},
      {{OP_CJUMP, 1, 5, 0, 0, 0}, "cjump", "r1,+5"},
      {{OP_CALL, 0x10, 0, 0, 0}, "call", "16"},
      {{OP_CALL_REG, 4}, "call", "r4"},
      {{OP_SYSCALL, 3, 0, 0, 0}, "syscall", "3"},
      {{OP_SYSCALL_REG, 4}, "syscall", "r4"},
      {{OP_RET}, "ret", ""},
      {{OP_PUSH, 8}, "push", "sp"},
      {{OP_POP, 9}, "pop", "bp"},
      {{OP_PUSH_N, 240, 255}, "push", "#zero,255"},
      {{OP_POP_N, 1, 3}, "pop", "r1,3"},
      {{OP_HINT, HINT_PREFETCH_TLB1, 7}, "prefetch.tlb1", "r7"},
      {{OP_HINT, 0x01, 7}, "???", "r7"},
      {{OP_MATH, MATH_FFLOOR, 1, 2}, "ffloor", "r1,r2"},
      {{OP_PACKED, PACKED_ADD_UB, 1, 2}, "padd.ub", "r1,r2"},
      {{OP_PACKED, 0x07, 1, 2}, "???", "r1,r2"},
      {{OP_PACKED_SHIFT, PSHIFT_SHUF_W, 1, 2, 0xFF}, "pshuf.w", "r1,r2,-1"},
      {{OP_FLOAT32, VCVT_I2F, 2, 4}, "vcvt.i2f", "r2,r4"},
      {{OP_VECTOR, VECTOR_MASKMOVE, 1, 2, 13}, "vmaskmove", "r1,r2,xp"},
      {{OP_VECTOR, VECTOR_SHUF_32, 1, 2, 0x1B}, "vshuf.32", "r1,r2,27"},
      {{OP_NOP}, "nop", ""},
      {{OP_BREAK}, "???", ""},
      {{OP_NATIVE_ENTRY}, "???", ""},
      {{0x00}, "???", ""},
      {{0x91}, "???", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.mnemonic);
    const INSTRUCTION_INFO info = Decode(c.code);
    EXPECT_STREQ(info.textMnemonic, c.mnemonic);
    EXPECT_STREQ(info.textOperands, c.operands);
    // The decoder clears the request bit once it has served it. Only that bit is tested, as push
    // and pop set flags of their own.
    EXPECT_EQ(info.flags & DECODE_TEXTS, 0u);
    // Must be written as 0 by the routine, since the record arrives filled with 0x5A.
    EXPECT_EQ(info.reserved, 0u);
  }
}

TEST(InstructionDecoder, RegisterNames) {
  // Numbers with a special name are mixed with plain ones close by: 245 is #ff, but 246 is r246.
  const std::pair<uint8_t, const char*> names[] = {
      {0, "acc"},     {8, "sp"},          {9, "bp"},     {10, "tp"},   {13, "xp"},
      {14, "yp"},     {15, "zp"},         {240, "#zero"}, {241, "#one"}, {242, "#fill"},
      {243, "#ffffffff"}, {244, "#ffff"}, {245, "#ff"},  {249, "#1.0"}, {250, "#pi"},
      {246, "r246"},  {11, "r11"},        {1, "r1"},     {255, "r255"}, {144, "r144"},
  };
  for (const auto& [number, name] : names) {
    // The instruction has a single register operand, so the whole operand text is the name. The
    // text lies inside the temporary record, which lives until the comparison is done.
    EXPECT_STREQ(Decode({OP_NEG, number}).textOperands, name);
  }
}

struct RegisterCase {
  std::vector<uint8_t> code;
  // Signed, because -1 stands for a field that the instruction does not use.
  int base, index, source, dest;
};

// The fields say where a register is reported, which is not always what their names suggest: the
// source of a plain move is in base, and regSource is filled only by stores with an indexed
// address.
TEST(InstructionDecoder, RegisterFields) {
  // A store without an index reports its value register as index; with an index, that slot is
  // taken and the value moves to source. Frame accesses report 9, the bp register, as base though
  // the assembler call does not name it. A compare overwrites its first operand, so 1 is both base
  // and dest. In the vector shuffle, index holds the immediate 27 and not a register, and the math
  // operation reports no registers at all.
  const RegisterCase cases[] = {
      {AssembleScript([](auto& a) { a.Load(TYPE_64, 3, At(1, 8)); }), 1, -1, -1, 3},
      {AssembleScript([](auto& a) { a.Load(TYPE_64, 3, AtIndex(1, 5, 2)); }), 1, 5, -1, 3},
      {AssembleScript([](auto& a) { a.Store(TYPE_64, At(1, 8), 3); }), 1, 3, -1, -1},
      {AssembleScript([](auto& a) { a.Store(TYPE_64, AtIndex(1, 5, 2, 8), 3); }), 1, 5, 3, -1},
      {AssembleScript([](auto& a) { a.LoadFrame(TYPE_64, 3, 8); }), 9, -1, -1, 3},
      {AssembleScript([](auto& a) { a.LoadFrameIndexed(TYPE_64, 3, 200, 1, 8); }), 9, 200, -1, 3},
      {AssembleScript([](auto& a) { a.StoreFrame(TYPE_64, 8, 3); }), 9, 3, -1, -1},
      {AssembleScript([](auto& a) { a.StoreFrameIndexed(TYPE_64, 200, 1, 8, 3); }), 9, 200, 3, -1},
      {{OP_MOVE, 1, 2}, 2, -1, -1, 1},
      {{OP_SRL_IMM, 1, 2, 3}, 2, -1, -1, 1},
      {AssembleScript([](auto& a) { a.AddImmediate(1, 2, 3); }), 2, -1, -1, 1},
      {{OP_MASKMOVE, 1, 2, 3}, 2, 3, -1, 1},
      {AssembleScript([](auto& a) { a.MoveImmediate(4, 1); }), -1, -1, -1, 4},
      {{OP_NOT, 6}, 6, -1, -1, 6},
      {{OP_CMP_CZ, 1, 2}, 1, 2, -1, 1},
      {{OP_JUMP_REG, 7}, 7, -1, -1, -1},
      {{OP_CJUMP, 7, 0, 0, 0, 0}, 7, -1, -1, -1},
      {{OP_PUSH, 7}, 7, -1, -1, -1},
      {{OP_POP, 7}, 7, -1, -1, 7},
      {{OP_PUSH_N, 7, 2}, 7, -1, -1, -1},
      {{OP_POP_N, 7, 2}, -1, -1, -1, 7},
      {{OP_FLOAT32, V32_ADD, 2, 4}, 4, -1, -1, 2},
      {{OP_VECTOR, VECTOR_SHUF_32, 2, 4, 27}, 4, 27, -1, 2},
      {{OP_MATH, MATH_FABS, 2, 4}, -1, -1, -1, -1},
      {{OP_JUMP, 0, 0, 0, 0}, -1, -1, -1, -1},
      {{OP_RET}, -1, -1, -1, -1},
  };
  for (const RegisterCase& c : cases) {
    SCOPED_TRACE(c.code[0]);
    // Decoded without texts, so the register fields must be filled whether or not texts are
    // wanted.
    const INSTRUCTION_INFO info = Decode(c.code, false);
    EXPECT_EQ(info.regBase, c.base);
    EXPECT_EQ(info.regIndex, c.index);
    EXPECT_EQ(info.regSource, c.source);
    EXPECT_EQ(info.regDest, c.dest);
  }
}

// The decoder is called directly, because the Decode helper would refill the record each time.
// Here one record passes through three instructions, so flags left by the one before must be
// replaced and not added to: after the push, the pop must give DECODED_POP alone, and the move 0.
TEST(InstructionDecoder, PushAndPopFlagsAndUntouchedTexts) {
  INSTRUCTION_INFO info;
  std::memset(&info, 0x5A, sizeof(info));
  info.flags = 0;
  const uint8_t push[] = {OP_PUSH_N, 1, 2};
  entryDecoder[OP_PUSH_N](info, push);
  EXPECT_EQ(info.flags, DECODED_PUSH);
  // Without DECODE_TEXTS the text fields are left as they were.
  EXPECT_EQ(static_cast<uint8_t>(info.textMnemonic[0]), 0x5A);
  const uint8_t pop[] = {OP_POP, 1};
  entryDecoder[OP_POP](info, pop);
  EXPECT_EQ(info.flags, DECODED_POP);
  const uint8_t move[] = {OP_MOVE, 1, 2};
  entryDecoder[OP_MOVE](info, move);
  EXPECT_EQ(info.flags, 0u);
}

// A sub-operation has a name exactly when the processor has a routine for it.
TEST(InstructionDecoder, SubOperationNamesMatchTheRoutines) {
  // All 256 values are tried, so a routine added without a name fails as surely as a name without
  // a routine, and the trace gives its number.
  for (int sub = 0; sub < 256; ++sub) {
    SCOPED_TRACE(sub);
    const auto named = [sub](uint8_t op) { return SubOperationMnemonic(op, sub) != nullptr; };
    EXPECT_EQ(named(OP_MATH), entryMath[sub] != nullptr);
    EXPECT_EQ(named(OP_PACKED), entryPacked[sub] != nullptr);
    EXPECT_EQ(named(OP_PACKED_SHIFT), entryPackedShift[sub] != nullptr);
    EXPECT_EQ(named(OP_FLOAT32), entryFloat32[sub] != nullptr);
    EXPECT_EQ(named(OP_VECTOR), entryVector[sub] != nullptr);
  }
  // An opcode that has no sub-operations gives null, even for a number that other opcodes might
  // use.
  EXPECT_EQ(SubOperationMnemonic(OP_MOVE, 0), nullptr);
}

}  // namespace
