// Instruction pairs that the interpreter loop runs without a dispatch
// between them. A simple compiler writes three-address code as a move and
// an operation on the moved register ("t = a; t += b"), every loop test as
// a comparison into a register and a conditional jump on it, and array code
// as an index summed and an element accessed at it. The loop reaches the
// usual second instruction of such pairs by a direct branch, which costs
// far less than a dispatch through the table; an operation after a move
// takes the moved value from the move's source, and a conditional jump
// after a comparison takes the result from a host register, instead of
// reading either back right after its store.
//
// A pair is run only when the second instruction's opcode byte in the code
// (which carries the entry marks) is the plain opcode, so translated code
// keeps its entries; and both are run exactly as they would be one after
// the other: the first one's result is stored before the second reads, an
// operand that aliases the result reads that result, and a jump that lands
// on the second instruction runs it on its own. No first instruction of a
// pair raises a flag when it goes on to the second (a load only after the
// block caches served it), so no flag check is passed over.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_processor_exec.h"

namespace QYSZorvik2Processor::Execution {

// Whether a d = f(d, s) row follows a move as its second instruction, and
// its operation f then.
template <uint8_t kOpcode>
constexpr bool kPairsAfterMove = false;
template <uint8_t kOpcode>
constexpr uint64_t (*kPairedBinary)(uint64_t, uint64_t) = nullptr;

#define QYS_PAIRED_BINARY(opcode, function)                                  \
  template <>                                                                \
  constexpr bool kPairsAfterMove<opcode> = true;                             \
  template <>                                                                \
  constexpr uint64_t (*kPairedBinary<opcode>)(uint64_t, uint64_t) = function;
#define QYS_PAIRED_BINARY_ROWS(X)                                                          \
  X(0xA0, Add) X(0xA1, Sub) X(0xA2, Mul) X(0xA5, And) X(0xA6, Or) X(0xA7, Xor)            \
  X(0xA8, SrlBy) X(0xA9, SraBy) X(0xAA, SllBy)                                            \
  X(0xB0, FloatAdd) X(0xB1, FloatSub) X(0xB2, FloatMul) X(0xB3, FloatDiv)                 \
  X(0xC0, CmpNe) X(0xC1, CmpEq) X(0xC2, CmpLt) X(0xC3, CmpLe) X(0xC4, CmpGt)              \
  X(0xC5, CmpGe) X(0xC6, CmpC) X(0xC7, CmpCz)                                             \
  X(0xC8, FloatNotEqual) X(0xC9, FloatEqual) X(0xCA, FloatLess) X(0xCB, FloatLessEqual)   \
  X(0xCC, FloatGreater) X(0xCD, FloatGreaterEqual)
QYS_PAIRED_BINARY_ROWS(QYS_PAIRED_BINARY)
#undef QYS_PAIRED_BINARY
#undef QYS_PAIRED_BINARY_ROWS

// The comparison rows (0xC0-0xCD), whose result a conditional jump may test.
constexpr bool IsComparison(uint8_t opcode) { return opcode >= 0xC0 && opcode <= 0xCD; }

// The conditional jumps: cnjump (0xD2) jumps when bit 0 is clear, cjump
// (0xD3) when it is set.
constexpr bool IsConditionalJump(uint8_t opcode) { return (opcode & 0xFE) == 0xD2; }
constexpr bool JumpsWhenSet(uint8_t opcode) { return (opcode & 1) != 0; }

// The move d, s (0x90, three bytes) right before the instruction at p: its
// d, and the value that it moved, read from s (which holds it still: s is
// d or was not written).
QYS_EXEC uint8_t MovedRegister(const uint8_t* p) { return p[-2]; }
QYS_EXEC uint64_t MovedValue(const Context* c, const uint8_t* p) { return c->regs[p[-1]]; }

// The move's second instruction d = f(d, s) on the moved register d:
// d = f(the moved value, s), with s read after the move's store.
template <uint8_t kOpcode>
QYS_EXEC uint64_t RunAfterMove(Context* c, IpWord& ip, const uint8_t* p) {
  const uint64_t result = kPairedBinary<kOpcode>(MovedValue(c, p), c->regs[p[2]]);
  c->regs[p[1]] = result;
  ip += 3;
  return result;
}

// The comparison d = f(d, s) on its own, as Binary runs it, giving the result.
template <uint8_t kOpcode>
QYS_EXEC uint64_t RunComparison(Context* c, IpWord& ip, const uint8_t* p) {
  uint64_t& d = c->regs[p[1]];
  const uint64_t result = kPairedBinary<kOpcode>(d, c->regs[p[2]]);
  d = result;
  ip += 3;
  return result;
}

// Whether the instruction at ip is a plain conditional jump on register r.
QYS_EXEC bool JumpTestsRegister(const uint8_t* code, const uint8_t* image, IpWord ip, uint8_t r) {
  return IsConditionalJump(code[ip]) && image[ip + 1] == r;
}

// The conditional jump at ip, on a register whose value is value; true when
// it went on with the next instruction, as Branch answers.
QYS_EXEC bool BranchOnValue(Context* c, IpWord& ip, const uint8_t* code, const uint8_t* image,
                            uint64_t value) {
  if (((value & 1) != 0) == JumpsWhenSet(code[ip])) {
    JumpWithin(c, ip, ip + 6 + static_cast<uint32_t>(Imm32(image + ip + 2)));
    return false;
  }
  ip += 6;
  return true;
}

}  // namespace QYSZorvik2Processor::Execution

// The usual successors of register instructions in compiled code, which the
// loop reaches by a direct branch instead of a dispatch: X(opcode, from, to,
// label) for each pair, label##to being the label to go to; after a move
// (0x90), the one for an operation on the moved register (the other
// operations reach theirs through kAfterMove). Every row costs the
// instructions that it does not pair a compare, so there are few: a
// comparison or a sum on a moved register; an index summed and a 64-bit
// element loaded or stored at it; an element loaded and summed or
// multiplied; a row offset from a product and a column added to it; a
// product accumulated; a counter stepped and moved into the register of its
// test.
#define QYS_SUCCESSOR_ROWS(X, opcode)                                                  \
  X(opcode, 0x90, 0xC2, after_move_) X(opcode, 0x90, 0xA0, after_move_)                \
  X(opcode, 0xA0, 0x82, op_) X(opcode, 0xA0, 0x86, op_)                                \
  X(opcode, 0x82, 0xA0, op_) X(opcode, 0x82, 0xB2, op_)                                \
  X(opcode, 0x99, 0xA0, op_) X(opcode, 0xB2, 0xB0, op_) X(opcode, 0xB0, 0x98, op_)    \
  X(opcode, 0x98, 0x90, op_)
