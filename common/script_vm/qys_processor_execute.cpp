// The interpreter loop.
#include <type_traits>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_exec.h"
#include "common/script_vm/qys_processor_pairs.h"

namespace QYSZorvik2Processor {
namespace {

// Whether the context still holds the initial handler and typed-routine
// tables, which the inline loop has compiled in.
bool HasInitialTables(const Context* c) {
  return c->entryOpcode.IsInitial() && c->entryLoad.IsInitial() && c->entryStore.IsInitial();
}

uint32_t PendingFlags(const Context* c) {
  return __atomic_load_n(&c->flagsInterrupt, __ATOMIC_RELAXED) |
         __atomic_load_n(&maskGlobalInterrupt, __ATOMIC_RELAXED);
}

// A context whose tables were replaced: one call per instruction through its
// own table.
uint32_t RunThroughTable(Context* c) {
  for (;;) {
    const uint32_t flags = PendingFlags(c);
    if (flags != 0) {
      return flags;
    }
    c->entryOpcode[c->ptrCode[c->IpLow()]](c);
  }
}

// Whether the instruction can raise a flag bit itself: memory and stack
// accesses, divisions, control transfers, system calls, the extended rows
// (an undefined sub-operation is illegal), the break and native entries. The
// others (moves, conversions, integer and double arithmetic, comparisons,
// hints, nop) only compute registers.
constexpr bool MayRaiseFlags(uint8_t opcode) {
  switch (opcode) {
    case 0x90: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: case 0x98:
    case 0x99: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0xA0: case 0xA1: case 0xA2:
    case 0xA5: case 0xA6: case 0xA7: case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC:
    case 0xAD: case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB8: case 0xB9: case 0xC0:
    case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC6: case 0xC7: case 0xC8:
    case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xE0: case 0xFE:
      return false;
    default:
      return true;
  }
}

// Runs the executor; true when the instruction cannot have raised a flag
// bit: a register instruction, or an executor that answers so (a memory
// access the caches or the stack block served, a jump not taken).
template <uint8_t kOpcode, auto Exec>
[[gnu::always_inline]] inline bool RunQuiet(Context* c, Execution::IpWord& ip, const uint8_t* p) {
  if constexpr (std::is_same_v<decltype(Exec(c, ip, p)), bool>) {
    return __builtin_expect(Exec(c, ip, p), 1);
  } else {
    Exec(c, ip, p);
    return !MayRaiseFlags(kOpcode);
  }
}

// The dispatch loop: every executor inlined, the low half of ip kept in a
// register, and a threaded dispatch at the end of each instruction, so each
// opcode has its own indirect branch; the usual pairs of compiled code go
// from the first instruction to the second by a direct branch instead
// (qys_processor_pairs.h). The opcode comes from the code (an
// entry mark leads into translated code), the operands from its unmarked
// image. The two flag words are read after every instruction that can raise
// a bit itself, so the loop stops right after the instruction that raised
// it; the instructions that only compute registers go straight on, and so
// do general loads and stores that the block caches served (only a miss can
// fault), frame accesses inside the stack block and conditional jumps not
// taken. Every loop of code passes a control transfer, which reads them,
// so a bit that another thread raises (an interrupt, the machine-wide stop)
// is seen within a few instructions of straight code, before any call, jump
// or stack operation and any access that misses the caches. Reading on meanwhile is safe: the
// machine's blocks change only once every loop has left.
uint32_t RunInline(Context* c) {
  using namespace Execution;
  // Two tables of the same layout: kDispatch leads to each opcode's
  // instruction, kAfterMove to what runs when the instruction follows a
  // move, which for the rows that pair with a move first tests whether it
  // operates on the moved register.
#define QYS_OBJ16(OBJ) OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ, OBJ
#define QYS_DISPATCH_TABLE(L, OBJ, ILL)                                                          \
  {                                                                                              \
    QYS_OBJ16(OBJ), QYS_OBJ16(OBJ), QYS_OBJ16(OBJ), QYS_OBJ16(OBJ),                              \
    QYS_OBJ16(OBJ), QYS_OBJ16(OBJ), QYS_OBJ16(OBJ), QYS_OBJ16(OBJ),                              \
    L(0x80), L(0x81), L(0x82), L(0x83), L(0x84), L(0x85), L(0x86), L(0x87),                      \
    L(0x88), L(0x89), L(0x8A), L(0x8B), ILL, ILL, ILL, ILL,                                      \
    L(0x90), ILL, L(0x92), L(0x93), L(0x94), L(0x95), L(0x96), L(0x97),                          \
    L(0x98), L(0x99), L(0x9A), L(0x9B), L(0x9C), L(0x9D), L(0x9E), ILL,                          \
    L(0xA0), L(0xA1), L(0xA2), L(0xA3), L(0xA4), L(0xA5), L(0xA6), L(0xA7),                      \
    L(0xA8), L(0xA9), L(0xAA), L(0xAB), L(0xAC), L(0xAD), ILL, ILL,                              \
    L(0xB0), L(0xB1), L(0xB2), L(0xB3), ILL, ILL, ILL, ILL,                                      \
    L(0xB8), L(0xB9), L(0xBA), L(0xBB), L(0xBC), L(0xBD), ILL, ILL,                              \
    L(0xC0), L(0xC1), L(0xC2), L(0xC3), L(0xC4), L(0xC5), L(0xC6), L(0xC7),                      \
    L(0xC8), L(0xC9), L(0xCA), L(0xCB), L(0xCC), L(0xCD), ILL, ILL,                              \
    L(0xD0), L(0xD1), L(0xD2), L(0xD3), L(0xD4), L(0xD5), L(0xD6), L(0xD7),                      \
    L(0xD8), ILL, ILL, ILL, L(0xDC), L(0xDD), L(0xDE), L(0xDF),                                  \
    L(0xE0), L(0xE1), L(0xE2), L(0xE3), L(0xE4), L(0xE5), ILL, ILL,                              \
    ILL, ILL, ILL, ILL, ILL, ILL, ILL, ILL,                                                      \
    ILL, ILL, ILL, ILL, ILL, ILL, ILL, ILL,                                                      \
    ILL, ILL, ILL, ILL, ILL, L(0xFD), L(0xFE), L(0xFF),                                          \
  }
#define QYS_INSTRUCTION(opcode) &&op_##opcode
#define QYS_AFTER_MOVE(opcode) &&after_move_##opcode
  static const void* const kDispatch[256] = QYS_DISPATCH_TABLE(QYS_INSTRUCTION, &&object_mode, &&illegal);
  static const void* const kAfterMove[256] = QYS_DISPATCH_TABLE(QYS_AFTER_MOVE, &&object_mode, &&illegal);
#undef QYS_AFTER_MOVE
#undef QYS_INSTRUCTION
#undef QYS_DISPATCH_TABLE
#undef QYS_OBJ16
  const uint8_t* const code = c->ptrCode;
  const uint8_t* const image = c->ptrCodeImage;
  Execution::IpWord ip = c->IpLow();
  const uint8_t* p;
  uint32_t flags;

#define QYS_NEXT()                                  \
  do {                                              \
    flags = PendingFlags(c);                        \
    if (__builtin_expect(flags != 0, 0)) goto leave; \
    p = image + ip;                                 \
    goto* kDispatch[code[ip]];                      \
  } while (0)

#define QYS_NEXT_UNCHECKED() \
  do {                        \
    p = image + ip;           \
    goto* kDispatch[code[ip]]; \
  } while (0)

// After a comparison into register r: a conditional jump on r right after
// it runs on the result without a dispatch.
#define QYS_BRANCH_ON(result, r)                                   \
  if (JumpTestsRegister(code, image, ip, r) &&                     \
      !BranchOnValue(c, ip, code, image, result)) {                \
    QYS_NEXT();                                                    \
  }

// After a register instruction: its usual successors are reached by a
// direct branch, the others through the table.
#define QYS_TRY_SUCCESSOR(opcode, from, to, label) \
  if constexpr (opcode == from) {                  \
    if (code[ip] == to) {                          \
      p = image + ip;                              \
      goto label##to;                              \
    }                                              \
  }
#define QYS_FOLLOW(opcode)                                  \
  QYS_SUCCESSOR_ROWS(QYS_TRY_SUCCESSOR, opcode)             \
  QYS_NEXT_UNCHECKED();

  QYS_NEXT();
#define QYS_CASE(opcode, exec)                                       \
  after_move_##opcode:                                               \
  if constexpr (kPairsAfterMove<opcode>) {                           \
    if (p[1] == MovedRegister(p)) {                                  \
      const uint64_t result = RunAfterMove<opcode>(c, ip, p);        \
      if constexpr (IsComparison(opcode)) {                          \
        QYS_BRANCH_ON(result, MovedRegister(p))                      \
      }                                                              \
      QYS_FOLLOW(opcode)                                             \
    }                                                                \
  }                                                                  \
  op_##opcode:                                                       \
  if constexpr (opcode == 0x90) {                                    \
    Unary<Identity>(c, ip, p);                                       \
    QYS_SUCCESSOR_ROWS(QYS_TRY_SUCCESSOR, opcode)                    \
    p = image + ip;                                                  \
    goto* kAfterMove[code[ip]];                                      \
  } else if constexpr (IsComparison(opcode)) {                       \
    const uint8_t compared = p[1];                                   \
    const uint64_t result = RunComparison<opcode>(c, ip, p);         \
    QYS_BRANCH_ON(result, compared)                                  \
    QYS_NEXT_UNCHECKED();                                            \
  } else if (RunQuiet<opcode, exec>(c, ip, p)) {                     \
    QYS_FOLLOW(opcode)                                               \
  }                                                                  \
  QYS_NEXT();
  QYS_OPCODE_ROWS(QYS_CASE)
#undef QYS_CASE
#undef QYS_FOLLOW
#undef QYS_TRY_SUCCESSOR
#undef QYS_BRANCH_ON
#undef QYS_NEXT_UNCHECKED
object_mode:
  ObjectMode(c, ip, p);
  QYS_NEXT();
illegal:
  IllegalOpcode(c, ip, p);
  QYS_NEXT();
#undef QYS_NEXT

leave:
  c->ip = WithLow(c->ip, ip);
  return flags;
}

}  // namespace

uint32_t Context::ExecuteCore() {
  __atomic_add_fetch(&countRuningContext, 1, __ATOMIC_SEQ_CST);
  const uint32_t flags = ExecuteCounted();
  __atomic_sub_fetch(&countRuningContext, 1, __ATOMIC_SEQ_CST);
  return flags;
}

uint32_t Context::ExecuteCounted() {
  // A context entered without a code block (or beyond its end) leaves at once
  // with a far jump, before anything is read.
  if (!ptrCode || IpLow() >= sizeCode) {
    RaiseFlags(FLAG_FAR_JUMP);
  }
  return HasInitialTables(this) ? RunInline(this) : RunThroughTable(this);
}

}  // namespace QYSZorvik2Processor
