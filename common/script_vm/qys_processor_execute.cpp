// The interpreter loop.
#include <type_traits>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_exec.h"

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
// opcode has its own indirect branch. The opcode comes from the code (an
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
  static const void* const kDispatch[256] = {
#define QYS_OBJ &&object_mode
#define QYS_ILL &&illegal
#define QYS_OBJ16 QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, \
                  QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ, QYS_OBJ
      QYS_OBJ16, QYS_OBJ16, QYS_OBJ16, QYS_OBJ16, QYS_OBJ16, QYS_OBJ16, QYS_OBJ16, QYS_OBJ16,
      // 0x80
      &&op_0x80, &&op_0x81, &&op_0x82, &&op_0x83, &&op_0x84, &&op_0x85, &&op_0x86, &&op_0x87,
      &&op_0x88, &&op_0x89, &&op_0x8A, &&op_0x8B, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL,
      // 0x90
      &&op_0x90, QYS_ILL, &&op_0x92, &&op_0x93, &&op_0x94, &&op_0x95, &&op_0x96, &&op_0x97,
      &&op_0x98, &&op_0x99, &&op_0x9A, &&op_0x9B, &&op_0x9C, &&op_0x9D, &&op_0x9E, QYS_ILL,
      // 0xA0
      &&op_0xA0, &&op_0xA1, &&op_0xA2, &&op_0xA3, &&op_0xA4, &&op_0xA5, &&op_0xA6, &&op_0xA7,
      &&op_0xA8, &&op_0xA9, &&op_0xAA, &&op_0xAB, &&op_0xAC, &&op_0xAD, QYS_ILL, QYS_ILL,
      // 0xB0
      &&op_0xB0, &&op_0xB1, &&op_0xB2, &&op_0xB3, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL,
      &&op_0xB8, &&op_0xB9, &&op_0xBA, &&op_0xBB, &&op_0xBC, &&op_0xBD, QYS_ILL, QYS_ILL,
      // 0xC0
      &&op_0xC0, &&op_0xC1, &&op_0xC2, &&op_0xC3, &&op_0xC4, &&op_0xC5, &&op_0xC6, &&op_0xC7,
      &&op_0xC8, &&op_0xC9, &&op_0xCA, &&op_0xCB, &&op_0xCC, &&op_0xCD, QYS_ILL, QYS_ILL,
      // 0xD0
      &&op_0xD0, &&op_0xD1, &&op_0xD2, &&op_0xD3, &&op_0xD4, &&op_0xD5, &&op_0xD6, &&op_0xD7,
      &&op_0xD8, QYS_ILL, QYS_ILL, QYS_ILL, &&op_0xDC, &&op_0xDD, &&op_0xDE, &&op_0xDF,
      // 0xE0
      &&op_0xE0, &&op_0xE1, &&op_0xE2, &&op_0xE3, &&op_0xE4, &&op_0xE5, QYS_ILL, QYS_ILL,
      QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL,
      // 0xF0
      QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL,
      QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, QYS_ILL, &&op_0xFD, &&op_0xFE, &&op_0xFF,
#undef QYS_OBJ16
#undef QYS_ILL
#undef QYS_OBJ
  };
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

  QYS_NEXT();
#define QYS_CASE(opcode, exec)             \
  op_##opcode:                             \
  if (RunQuiet<opcode, exec>(c, ip, p)) {  \
    QYS_NEXT_UNCHECKED();                  \
  }                                        \
  QYS_NEXT();
  QYS_OPCODE_ROWS(QYS_CASE)
#undef QYS_CASE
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
