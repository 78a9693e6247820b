// The x86-64 encoder against GNU as: each instruction of the table is
// assembled by as from its text and by the encoder from its operands, and the
// bytes must be the same.
#include "common/script_vm/qys_jit_x86_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gnu_as_bytes.h"

namespace {

using namespace QYSZorvik2JIT::X86;

// One row of the comparison. The text may hold several instructions separated by a semicolon, and
// the encoded list then holds as many entries; they are compared as one byte string, so their
// order must follow the text.
struct EncodingCase {
  const char* text;  // AT&T syntax, as GNU as reads it
  std::vector<Encoded> encoded;
};

// Shorthand that lets a row leave out trailing operands. The length counts the opcode bytes,
// including a prefix packed in front: 0xF20F10 has 3. The reg argument is a register number or,
// for opcodes such as 0x81 and 0xC1, the opcode extension. With memory false, base names the
// register operand itself. Scale is the power of two, so the 8 in (%r9,%r10,8) is passed as 3.
// Registers from r8 up need no rex argument; it is for REX_W and REX_BYTE.
Encoded Op(uint32_t opcode, int length, int reg, bool memory, int base, int32_t displacement,
           int index = kNoRegister, int scale = 0, int64_t immediate = 0, int immediateLength = 0,
           uint32_t rex = 0) {
  return EncodeInstruction(opcode, length, reg, memory, base, displacement, index, scale,
                           immediate, immediateLength, rex);
}

// Returns the whole sequence that multiplies reg by factor in place. Factor 48 takes two
// instructions: leaq makes 3 times the value, and the shift by 4 multiplies that by 16. Factors
// 16, 9, 7 and 1000 take one each.
std::vector<Encoded> Multiply(int reg, uint32_t factor) {
  Encoded out[2];
  // The count limits the copy to the entries that were filled in; a one-instruction factor would
  // otherwise bring along a default entry.
  const uint32_t count = EncodeMultiplyConstant(reg, factor, out);
  return std::vector<Encoded>(out, out + count);
}

// A row must pick the same form as the assembler, since one instruction can have several valid
// encodings: movq between registers is written with 0x89, though 0x8B could express it too. Slot
// addresses are 8 bytes apart from rbx, so slot 15 gives 120, the last that fits a signed byte,
// and slot 16 gives 128, which needs four bytes. The %sil row passes REX_BYTE because register
// number 6 without a REX prefix means %dh.
std::vector<EncodingCase> Cases() {
  return {
      // Displacements: 128 needs 32 bits, -128 fits in 8.
      {"movl 128(%rbx), %eax", {Op(0x8B, 1, RAX, true, RBX, 128)}},
      {"movl -128(%rbx), %eax", {Op(0x8B, 1, RAX, true, RBX, -128)}},
      {"movl 127(%rbx), %eax", {Op(0x8B, 1, RAX, true, RBX, 127)}},
      {"movl -129(%rbx), %eax", {Op(0x8B, 1, RAX, true, RBX, -129)}},
      {"movl (%rbx), %eax", {Op(0x8B, 1, RAX, true, RBX, 0)}},
      // A base of rbp or r13 always carries a displacement; rsp and r12 a SIB.
      {"movl (%rbp), %eax", {Op(0x8B, 1, RAX, true, RBP, 0)}},
      {"movl (%r13), %ecx", {Op(0x8B, 1, RCX, true, R13, 0)}},
      {"movl (%rsp), %eax", {Op(0x8B, 1, RAX, true, RSP, 0)}},
      {"movl 8(%rsp), %edx", {Op(0x8B, 1, RDX, true, RSP, 8)}},
      {"movl 4096(%r12), %esi", {Op(0x8B, 1, RSI, true, R12, 4096)}},
      // 64-bit operands, high registers, index and scale.
      {"movq 2040(%rbx), %rax", {Op(0x8B, 1, RAX, true, RBX, 2040, kNoRegister, 0, 0, 0, REX_W)}},
      {"movq 16(%r9,%r10,8), %r8", {Op(0x8B, 1, R8, true, R9, 16, R10, 3, 0, 0, REX_W)}},
      {"movq (%rsi,%rcx,1), %rdx", {Op(0x8B, 1, RDX, true, RSI, 0, RCX, 0, 0, 0, REX_W)}},
      {"movq (%rbp,%r12,2), %r15", {Op(0x8B, 1, R15, true, RBP, 0, R12, 1, 0, 0, REX_W)}},
      {"movq %rax, %r15", {Op(0x89, 1, RAX, false, R15, 0, kNoRegister, 0, 0, 0, REX_W)}},
      {"movq %r11, (%rdi)", {Op(0x89, 1, R11, true, RDI, 0, kNoRegister, 0, 0, 0, REX_W)}},
      // Absolute addresses, never relative to rip.
      {"movl 0x12345678, %eax", {Op(0x8B, 1, RAX, true, kNoRegister, 0x12345678)}},
      {"movl 0x10(,%rcx,4), %eax", {Op(0x8B, 1, RAX, true, kNoRegister, 0x10, RCX, 2)}},
      // Immediates and opcode extensions.
      {"lock orl $0x100, 2200(%rbx)",
       {Op(0xF081, 2, 1, true, RBX, 2200, kNoRegister, 0, 0x100, 4)}},
      {"addq $8, %rax", {Op(0x83, 1, 0, false, RAX, 0, kNoRegister, 0, 8, 1, REX_W)}},
      {"addl $-1, 4(%r14)", {Op(0x83, 1, 0, true, R14, 4, kNoRegister, 0, -1, 1)}},
      {"cmpq $0x7fffffff, %r9", {Op(0x81, 1, 7, false, R9, 0, kNoRegister, 0, 0x7fffffff, 4, REX_W)}},
      {"testl $1, %ecx", {Op(0xF7, 1, 0, false, RCX, 0, kNoRegister, 0, 1, 4)}},
      {"movw $0x1234, 6(%rdi)", {Op(0x66C7, 2, 0, true, RDI, 6, kNoRegister, 0, 0x1234, 2)}},
      {"sarq $63, %rdx", {Op(0xC1, 1, 7, false, RDX, 0, kNoRegister, 0, 63, 1, REX_W)}},
      {"shldq %cl, %rax, %rdx", {Op(0x0FA5, 2, RAX, false, RDX, 0, kNoRegister, 0, 0, 0, REX_W)}},
      // Two-byte opcodes, byte and word loads, byte registers that need REX.
      {"movzbl (%rsi,%rcx,1), %eax", {Op(0x0FB6, 2, RAX, true, RSI, 0, RCX, 0)}},
      {"movswq -2(%r8), %rax", {Op(0x0FBF, 2, RAX, true, R8, -2, kNoRegister, 0, 0, 0, REX_W)}},
      {"movslq 12(%rbx), %rax", {Op(0x63, 1, RAX, true, RBX, 12, kNoRegister, 0, 0, 0, REX_W)}},
      {"movb %sil, (%rdi)", {Op(0x88, 1, RSI, true, RDI, 0, kNoRegister, 0, 0, 0, REX_BYTE)}},
      {"movb %al, (%rdi)", {Op(0x88, 1, RAX, true, RDI, 0)}},
      {"movw %ax, 2(%rdi)", {Op(0x6689, 2, RAX, true, RDI, 2)}},
      // SSE2: the mandatory prefix before REX.
      {"movsd 8(%rbx), %xmm0", {Op(0xF20F10, 3, 0, true, RBX, 8)}},
      {"movsd 8(%r13), %xmm9", {Op(0xF20F10, 3, 9, true, R13, 8)}},
      {"cvtsi2sdq %rax, %xmm1", {Op(0xF20F2A, 3, 1, false, RAX, 0, kNoRegister, 0, 0, 0, REX_W)}},
      {"cvtss2sd (%rsi), %xmm0", {Op(0xF30F5A, 3, 0, true, RSI, 0)}},
      // Control transfers through registers and memory.
      {"jmp *%rax", {Op(0xFF, 1, 4, false, RAX, 0)}},
      {"call *16(%rbx)", {Op(0xFF, 1, 2, true, RBX, 16)}},
      {"call *%r11", {Op(0xFF, 1, 2, false, R11, 0)}},
      // Opcodes that name their register.
      {"push %r12", {EncodeRegisterInOpcode(0x50, R12, 0, 0)}},
      {"pop %rbx", {EncodeRegisterInOpcode(0x58, RBX, 0, 0)}},
      {"movabsq $0x1122334455667788, %r10",
       {EncodeRegisterInOpcode(0xB8, R10, 0x1122334455667788, 8, REX_W)}},
      {"movl $0xdeadbeef, %r9d", {EncodeRegisterInOpcode(0xB8, R9, 0xdeadbeef, 4)}},
      // Register slots and constant factors.
      {"leaq (%rbx), %rdi", {EncodeRegisterSlotAddress(RDI, 0)}},
      {"leaq 120(%rbx), %rsi", {EncodeRegisterSlotAddress(RSI, 15)}},
      {"leaq 128(%rbx), %rdx", {EncodeRegisterSlotAddress(RDX, 16)}},
      {"leaq 2040(%rbx), %r8", {EncodeRegisterSlotAddress(R8, 255)}},
      {"shlq $4, %rax", Multiply(RAX, 16)},
      {"leaq (%rcx,%rcx,2), %rcx; shlq $4, %rcx", Multiply(RCX, 48)},
      {"leaq (%r13,%r13,8), %r13", Multiply(R13, 9)},
      {"imulq $7, %rdx, %rdx", Multiply(RDX, 7)},
      {"imulq $1000, %r9, %r9", Multiply(R9, 1000)},
  };
}

TEST(JitX86Encoder, BytesMatchTheAssembler) {
  const std::vector<EncodingCase> cases = Cases();
  std::vector<std::string> texts;
  for (const EncodingCase& c : cases) {
    texts.push_back(c.text);
  }
  const std::vector<std::string> theirs = ZorvikTest::AssembleWithGnuAs(texts);
  // Results are paired with rows by index, so a differing count has to stop the test before
  // theirs[i] is read.
  ASSERT_EQ(theirs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string ours;
    for (const Encoded& encoded : cases[i].encoded) {
      // The length is passed explicitly because encodings contain zero bytes, at which a plain C
      // string would end.
      ours.append(reinterpret_cast<const char*>(encoded.bytes), encoded.length);
    }
    EXPECT_EQ(ours, theirs[i]) << cases[i].text;
  }
}

TEST(JitX86Encoder, ImmediateFollowsTheOperand) {
  const Encoded store = EncodeInstruction(0xC7, 1, 0, true, RBX, 200, kNoRegister, 0, -5, 4, REX_W);
  // The displacement 200 does not fit a signed byte, so it takes four bytes ahead of the
  // immediate: REX, opcode, ModRM and displacement put immediateAt at 7 and the length at 11.
  ASSERT_EQ(store.length, store.immediateAt + 4);
  // The immediate is little-endian: -5 is stored as FB FF FF FF, which fixes its first and last
  // bytes.
  EXPECT_EQ(store.bytes[store.immediateAt], 0xFB);
  EXPECT_EQ(store.bytes[store.length - 1], 0xFF);
  // Without an immediate, immediateAt is the end of the instruction, not zero or a special marker.
  const Encoded none = EncodeInstruction(0x8B, 1, RAX, false, RCX, 0, kNoRegister, 0, 0, 0);
  EXPECT_EQ(none.length, none.immediateAt);
}

}  // namespace
