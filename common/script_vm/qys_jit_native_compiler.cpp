#include "common/script_vm/qys_jit_native_compiler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "common/script_vm/qys_jit_assembler.h"
#include "common/script_vm/qys_jit_code_arena.h"
#include "common/script_vm/qys_jit_code_buffer.h"
#include "common/script_vm/qys_jit_interpret.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"

namespace QYSZorvik2JIT {

using namespace QYSZorvik2Processor;

struct NativeCompiler::LABEL {
  bool placed = false;
  Zorvik2Assembler::PlacedLabel native;
  std::vector<Zorvik2Assembler::LabelArrival> arrivals;  // jumps made before it was placed
  // Whether code may arrive with sp's slot behind its host register: a call
  // target, a return site, or a jump made before it was placed from code
  // whose slot lagged.
  bool spBehind = false;
};

struct NativeCompiler::STATE {
  std::map<uint32_t, LABEL> labels;
  std::vector<bool> starts;  // instruction starts of the function
  std::vector<uint32_t> returnSites;  // the instructions after calls
  std::vector<bool> inLoop;  // between a backward jump's target and the jump
  std::vector<uint32_t> loopEnd;  // at a backward jump's target: the end of the last such jump
  // At a division: the divisor its register likely holds, the value of the
  // last immediate move into it before (in the code's order) with no other
  // write between. Only a hint: the code compares before it relies on it.
  std::map<uint32_t, int32_t> divisors;
};

namespace {

// The return sites a return compares its target with before the entry
// table: a chain of compares that stays short.
constexpr uint32_t kMaxReturnSites = 4;

// The longest register range pushed or popped by native code (a move in
// and out per register).
constexpr uint32_t kMaxNativeRange = 32;

int32_t ReadImm32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

uint64_t ReadImm64(const uint8_t* at) {
  uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// Entries are 4 bytes apart at least, so each table word belongs to one.
constexpr uint32_t kEntrySpacing = 4;

// Whether the instruction at b runs with sp's slot behind the generator's
// host register: the stack operations, jumps and calls, an add to sp in
// place, and the moves, integer arithmetic, shifts, sign extensions and
// compares of registers other than sp, none of which reads the slot. Every
// other instruction gets the slot written first.
bool RunsWithSpSlotBehind(const uint8_t* b) {
  const uint8_t opcode = b[0];
  switch (opcode) {
    case OP_CALL:
    case OP_RET:
    case OP_JUMP:
    case OP_NOP:
    case OP_HINT:
      return true;
    case OP_PUSH:
    case OP_POP:
    case OP_CJUMP:
    case OP_CNJUMP:
    case OP_MOVE_IMM:
      return b[1] != REG_SP;
    case OP_ADD_IMM:
      if (b[1] == REG_SP && b[2] == REG_SP) {
        return true;  // made from the host register
      }
      break;
    default:
      break;
  }
  const bool registers = opcode == OP_MOVE || opcode == OP_ADD_IMM || opcode == OP_MUL_IMM ||
                         (opcode >= OP_SRL_IMM && opcode <= OP_SLL_IMM) ||
                         opcode == OP_NEG || opcode == OP_NOT ||
                         (opcode >= OP_ADD && opcode <= OP_MUL) ||
                         (opcode >= OP_AND && opcode <= OP_SX_BQ) ||
                         (opcode >= OP_CMP_NE && opcode <= OP_CMP_CZ);
  return registers && b[1] != REG_SP && b[2] != REG_SP;
}

}  // namespace

NativeCompiler::NativeCompiler() : m_pState(new STATE) {}

NativeCompiler::~NativeCompiler() { delete m_pState; }

void NativeCompiler::SetAssemblers(Zorvik2Assembler* main, Zorvik2Assembler* entry) {
  assemblerMain = main;
  assemblerEntry = entry;
}

void NativeCompiler::SetFunction(uint8_t* code, const uint8_t* pristine, uint8_t* entryTable,
                                 uint32_t offset, uint32_t size) {
  ptrCode = code;
  ptrPristine = pristine;
  ptrEntryTable = entryTable;
  offsetCode = offset;
  sizeCode = size;
  untranslatable = true;
}

void NativeCompiler::ClearLabels() {
  m_pState->labels.clear();
  m_pState->starts.assign(sizeCode, false);
  m_pState->returnSites.clear();
  m_pState->inLoop.assign(sizeCode, false);
  m_pState->loopEnd.assign(sizeCode, 0);
  m_pState->divisors.clear();
}

NativeCompiler::LABEL* NativeCompiler::FindLabel(uint32_t offset) const {
  auto found = m_pState->labels.find(offset);
  return found == m_pState->labels.end() ? nullptr : &found->second;
}

NativeCompiler::LABEL& NativeCompiler::AddLabel(uint32_t offset) { return m_pState->labels[offset]; }

bool NativeCompiler::IsInstructionStart(int64_t offset) const {
  return offset >= 0 && offset < sizeCode && m_pState->starts[static_cast<size_t>(offset)];
}

namespace {

bool IsDivision(uint8_t opcode) {
  return opcode == OP_DIV || opcode == OP_MOD || (opcode >= OP_DIV_QD && opcode <= OP_IMOD_QD);
}

// The immediate moves into each register seen so far, for the divisions'
// hints: a divisor worth multiplying by fits the instruction's compare (an
// immediate of 32 bits, sign-extended for the 64-bit forms) and is not 0.
class DivisorHints {
 public:
  void Note(const INSTRUCTION_INFO& info, const uint8_t* b) {
    if (info.regDest < 0 || info.regDest >= 256) {
      return;
    }
    known[info.regDest] = b[0] == OP_MOVE_IMM;
    if (b[0] == OP_MOVE_IMM) {
      value[info.regDest] = ReadImm64(b + 2);
    }
  }
  bool Expected(const uint8_t* b, int32_t* divisor) const {
    const uint8_t s = b[2];
    if (!known[s]) {
      return false;
    }
    const int64_t full = static_cast<int64_t>(value[s]);
    if (b[0] >= OP_DIV_QD) {
      *divisor = static_cast<int32_t>(static_cast<uint32_t>(value[s]));
    } else if (full >= INT32_MIN && full <= INT32_MAX) {
      *divisor = static_cast<int32_t>(full);
    } else {
      return false;
    }
    return *divisor != 0;
  }

 private:
  bool known[256] = {};
  uint64_t value[256] = {};
};

}  // namespace

// The image is decoded, not the copy: an instruction patched to 0xFF by an
// earlier translation decodes as illegal, so no function is translated twice.
uint64_t NativeCompiler::ScanLabels() {
  ClearLabels();
  untranslatable = false;
  std::vector<uint32_t> targets;
  std::vector<uint32_t> called;
  std::vector<int32_t> loopEdges(uint64_t{sizeCode} + 1, 0);  // +1 at a loop's start, -1 past its end
  DivisorHints hints;
  for (uint32_t p = 0; p < sizeCode;) {
    INSTRUCTION_INFO info{};
    entryDecoder[ptrCode[p]](info, ptrCode + p);
    if (info.kind == KIND_ILLEGAL || info.length > sizeCode - p ||
        std::memcmp(ptrCode + p, ptrPristine + p, info.length) != 0) {
      untranslatable = true;
      return 0;
    }
    m_pState->starts[p] = true;
    const uint8_t opcode = ptrCode[p];
    int32_t divisor = 0;
    if (IsDivision(opcode) && hints.Expected(ptrCode + p, &divisor)) {
      m_pState->divisors[p] = divisor;
    }
    hints.Note(info, ptrCode + p);
    const uint32_t next = p + info.length;
    if (opcode == OP_JUMP || opcode == OP_CNJUMP || opcode == OP_CJUMP) {
      const uint32_t target =
          next + static_cast<uint32_t>(ReadImm32(ptrCode + p + (opcode == OP_JUMP ? 1 : 2)));
      targets.push_back(target);
      if (target <= p) {
        ++loopEdges[target];
        --loopEdges[p + 1];
        m_pState->loopEnd[target] = std::max(m_pState->loopEnd[target], next);
      }
    } else if (opcode == OP_CALL) {
      // A call into this function goes straight on at its target's code.
      const uint32_t callee = static_cast<uint32_t>(ReadImm32(ptrCode + p + 1));
      if (callee >= offsetCode) {
        targets.push_back(callee - offsetCode);
        called.push_back(callee - offsetCode);
      }
    }
    if (opcode >= OP_JUMP && opcode <= OP_RET && opcode != OP_CNJUMP && opcode != OP_CJUMP) {
      targets.push_back(next);
    }
    if ((opcode == OP_CALL || opcode == OP_CALL_REG) &&
        m_pState->returnSites.size() < kMaxReturnSites) {
      m_pState->returnSites.push_back(next);
    }
    p = next;
  }
  int32_t depth = 0;
  for (uint32_t p = 0; p < sizeCode; ++p) {
    depth += loopEdges[p];
    m_pState->inLoop[p] = depth > 0;
  }
  // Only instruction starts become labels; jumps elsewhere leave through the
  // interpreter.
  for (uint32_t target : targets) {
    if (IsInstructionStart(target)) {
      AddLabel(target);
    }
  }
  for (uint32_t target : called) {
    if (LABEL* label = IsInstructionStart(target) ? FindLabel(target) : nullptr) {
      label->spBehind = true;
    }
  }
  for (uint32_t site : m_pState->returnSites) {
    if (LABEL* label = IsInstructionStart(site) ? FindLabel(site) : nullptr) {
      label->spBehind = true;
    }
  }
  return 1;
}

void NativeCompiler::ExitTo(const Fixups& fixups, uint32_t flags, int64_t ip) {
  if (fixups.count == 0) {
    return;
  }
  assemblerMain->PatchRelative(fixups, assemblerEntry->CurrentAddress());
  if (flags != 0) {
    assemblerEntry->EmitRaiseFlags(flags);
  }
  assemblerEntry->EmitExit(ip);
}

void NativeCompiler::MakeEntry(uint32_t p, const uint8_t* native) {
  const uint8_t* routine = assemblerEntry->EmitEntry(ptrCode + p, native);
  const uint32_t word = assemblerEntry->Output().Arena().OffsetOf(routine);
  std::memcpy(ptrEntryTable + p, &word, 4);
  ptrCode[p] = OP_NATIVE_ENTRY;
  ++m_nEntries;
}

void NativeCompiler::JumpToLabel(LABEL& label, Fixup jump, int held) {
  label.spBehind = label.spBehind || assemblerMain->SpSlotBehind();
  if (label.placed) {
    assemblerMain->JumpToPlacedLabel(label.native, {jump, held});
  } else {
    label.arrivals.push_back({jump, held});
  }
}

bool NativeCompiler::TranslateJump(uint32_t p, uint32_t length, uint32_t target,
                                   bool conditional) {
  const uint8_t* b = ptrPristine + p;
  const uint32_t own = offsetCode + p;
  LABEL* label = IsInstructionStart(target) ? FindLabel(target) : nullptr;
  if (!label) {
    // A target inside no instruction of the function: the interpreter jumps.
    Fixups out = assemblerMain->EmitInterpret(b, own, own + length, !conditional);
    ExitTo(out, 0, -1);
    return !conditional;
  }
  if (label->placed && !label->spBehind) {
    assemblerMain->CatchUpSpSlot();  // its code takes the slot as current
  }
  if (target <= p) {
    Fixups poll;
    poll.Add(assemblerMain->EmitInterruptPoll());
    ExitTo(poll, 0, own);
  }
  const Fixup jump = conditional ? assemblerMain->EmitBranchOnBit0(b[1], b[0] == OP_CJUMP)
                                 : assemblerMain->EmitJump();
  JumpToLabel(*label, jump, assemblerMain->CaptureHeld());
  return false;
}

// A call whose target is a label of this function polls, as the transfer
// through the entry table would, and jumps to the label's code: the image
// only changes under the machine-wide stop, which no translated code
// outlives. Other targets go through the entry table.
void NativeCompiler::TranslateCall(uint32_t target) {
  LABEL* label = target >= offsetCode && IsInstructionStart(target - offsetCode)
                     ? FindLabel(target - offsetCode)
                     : nullptr;
  if (!label) {
    assemblerMain->EmitTransferWithin(target);
    return;
  }
  if (label->placed && !label->spBehind) {
    assemblerMain->CatchUpSpSlot();
  }
  Fixups poll;
  poll.Add(assemblerMain->EmitInterruptPoll());
  ExitTo(poll, 0, target);
  const Fixup jump = assemblerMain->EmitJump();
  JumpToLabel(*label, jump, assemblerMain->CaptureHeld());
}

// Whether the code from site on calls before it can jump, return or end:
// the call polls the flags, so a return to the site needs no poll of its
// own. Every run of code without a poll then ends at a call, a loop's back
// edge, a return to a site that polls or an exit: a script that returns
// into code that returns again (a push of the site and a return, round
// and round) still meets a poll each round.
bool NativeCompiler::CallsBeforeAnyTransfer(uint32_t site) const {
  for (uint32_t q = site; q < sizeCode;) {
    const uint8_t opcode = ptrPristine[q];
    if (opcode == OP_CALL || opcode == OP_CALL_REG) {
      return true;
    }
    if ((opcode >= OP_JUMP && opcode <= OP_RET) || opcode == OP_BREAK) {
      return false;
    }
    INSTRUCTION_INFO info{};
    entryDecoder[opcode](info, ptrPristine + q);
    if (info.kind == KIND_ILLEGAL || info.length == 0) {
      return false;
    }
    q += info.length;
  }
  return false;
}

// Returns to the instruction after a call of this function jump to its
// label's code, at once when that code calls before anything else can
// transfer, else once the flags are polled; others go through the entry
// table.
void NativeCompiler::TranslateReturn(uint32_t own) {
  uint32_t sites[kMaxReturnSites] = {};
  LABEL* labels[kMaxReturnSites];
  uint32_t count = 0;
  uint32_t unpolled = 0;
  for (int polled = 0; polled < 2; ++polled) {
    for (uint32_t site : m_pState->returnSites) {
      LABEL* label = IsInstructionStart(site) ? FindLabel(site) : nullptr;
      const bool needsNoPoll = CallsBeforeAnyTransfer(site) || PopsUntilReturn(site);
      if (label && needsNoPoll == (polled == 0)) {
        sites[count] = offsetCode + site;
        labels[count++] = label;
      }
    }
    unpolled = polled == 0 ? count : unpolled;
  }
  Fixup jumps[kMaxReturnSites] = {};
  ExitTo(assemblerMain->EmitReturn(sites, count, unpolled, jumps), FLAG_MEMORY_READ, own);
  for (uint32_t i = 0; i < count; ++i) {
    JumpToLabel(*labels[i], jumps[i], 0);  // the return's code holds nothing
  }
}

// Whether the code from site on reaches a return through instructions that
// neither transfer nor lower sp (pops, moves, integer arithmetic and compares
// of registers other than sp): a return to it needs no poll of its own. Each
// return raises sp by 8 and nothing between two such returns lowers it, and
// every return checks its slot against the stack block, so a run of them
// meets a poll within the block's size / 8 returns.
bool NativeCompiler::PopsUntilReturn(uint32_t site) const {
  for (uint32_t q = site; q < sizeCode;) {
    const uint8_t* b = ptrPristine + q;
    const uint8_t opcode = b[0];
    const uint32_t length = lengthInstruction[opcode];
    if (uint64_t{q} + length > sizeCode) {
      return false;
    }
    if (opcode == OP_RET) {
      return true;
    }
    const bool transfers = opcode == OP_PUSH || opcode == OP_CALL || opcode == OP_JUMP ||
                           opcode == OP_CJUMP || opcode == OP_CNJUMP;
    const bool movesSp = opcode == OP_ADD_IMM && b[1] == REG_SP;  // by any amount, modulo 2^32
    if (transfers || movesSp || !RunsWithSpSlotBehind(b)) {
      return false;
    }
    q += length;
  }
  return false;
}

// A loop that calls, returns, jumps through a register or makes a system
// call leaves through code that keeps nothing: nothing is offered for it.
void NativeCompiler::PrepareLoop(uint32_t start) {
  uint32_t writes[256] = {};
  uint32_t uses[256] = {};
  bool innermost = true;
  auto use = [&uses](int32_t r) {
    if (r >= 0 && r < 256) {
      ++uses[r];
    }
  };
  for (uint32_t q = start; q < m_pState->loopEnd[start];) {
    const uint8_t opcode = ptrPristine[q];
    if (opcode >= OP_JUMP_REG && opcode <= OP_RET && opcode != OP_CNJUMP && opcode != OP_CJUMP) {
      return;
    }

    innermost = innermost && (q == start || m_pState->loopEnd[q] == 0);
    INSTRUCTION_INFO info{};
    entryDecoder[opcode](info, ptrPristine + q);
    if (info.regDest >= 0 && info.regDest < 256) {
      ++writes[info.regDest];
    }
    use(info.regDest);
    use(info.regSource);
    use(info.regBase);
    use(info.regIndex);
    q += info.length;
  }
  uint8_t registers[256];
  uint32_t count = 0;
  for (uint32_t r = 0; r < 256; ++r) {
    if (writes[r] != 0) {
      registers[count++] = static_cast<uint8_t>(r);
    }
  }
  std::stable_sort(registers, registers + count,
                   [&uses](uint8_t a, uint8_t b) { return uses[a] > uses[b]; });
  assemblerMain->PrepareLoop(registers, count, innermost);
}

// The extended opcodes call their sub-operation's routine directly; an
// undefined sub-operation or a pair operand of register 255 is left to the
// interpreter's executor, which refuses it as illegal.
bool NativeCompiler::TranslateExtended(const uint8_t* b) {
  Zorvik2Assembler& out = *assemblerMain;
  const uint8_t opcode = b[0];
  const uint8_t sub = b[1];
  const uint32_t pairs = PairOperands(opcode, sub);
  if (((pairs & PAIR_DEST) && b[2] == 255) || ((pairs & PAIR_SOURCE) && b[3] == 255)) {
    return false;
  }
  const void* routine = nullptr;
  switch (opcode) {
    case OP_MATH: routine = reinterpret_cast<const void*>(entryMath[sub]); break;
    case OP_PACKED: routine = reinterpret_cast<const void*>(entryPacked[sub]); break;
    case OP_FLOAT32: routine = reinterpret_cast<const void*>(entryFloat32[sub]); break;
    case OP_PACKED_SHIFT: routine = reinterpret_cast<const void*>(entryPackedShift[sub]); break;
    default: routine = reinterpret_cast<const void*>(entryVector[sub]); break;
  }
  if (!routine) {
    return false;
  }
  if (opcode == OP_MATH) {
    out.EmitMathFunction(sub, b[2], b[3], routine);
    return true;
  }
  if (opcode == OP_PACKED) {
    out.EmitPackedOperation(sub, b[2], b[3], routine);
    return true;
  }
  if (opcode == OP_PACKED_SHIFT) {
    out.EmitPackedShiftImm(sub, b[2], b[3], b[4], routine);
    return true;
  }
  if (opcode == OP_FLOAT32) {
    out.EmitFloat32Operation(sub, b[2], b[3], routine);
    return true;
  }
  if (out.EmitVectorOperation(sub, b[2], b[3], b[4], routine)) {
    // The routine has the context and may raise a flag: the interpreter's
    // loop would stop after the instruction.
    Fixups raised;
    raised.Add(out.EmitInterruptPoll());
    ExitTo(raised, 0, offsetCode + (b - ptrPristine) + lengthInstruction[opcode]);
  }
  return true;
}

// A range of registers pushed or popped natively: one that passes
// register 255 (illegal), is empty, pops sp or is long enough that the
// executor's loop is as good stays with the interpreter.
bool NativeCompiler::TranslateRange(const uint8_t* b, uint32_t own) {
  const uint8_t first = b[1];
  const uint32_t count = b[2];
  if (count == 0 || count > kMaxNativeRange || first + count > 256) {
    return false;
  }
  if (b[0] == OP_PUSH_N) {
    ExitTo(assemblerMain->EmitPushRange(first, count), FLAG_STACK_EXTEND, own);
    return true;
  }
  if (first <= REG_SP && first + count > REG_SP) {
    return false;
  }
  ExitTo(assemblerMain->EmitPopRange(first, count), FLAG_MEMORY_READ, own);
  return true;
}

bool NativeCompiler::TranslateInstruction(uint32_t p, uint32_t length) {
  const uint8_t* b = ptrPristine + p;
  const uint8_t opcode = b[0];
  const uint32_t own = offsetCode + p;
  const uint32_t next = own + length;
  Zorvik2Assembler& out = *assemblerMain;
  switch (opcode) {
    case OP_LOAD:
    case OP_LOAD_DISP:
    case OP_LOAD_INDEX:
    case OP_LOAD_INDEX_DISP:
    case OP_STORE:
    case OP_STORE_DISP:
    case OP_STORE_INDEX:
    case OP_STORE_INDEX_DISP: {
      const bool indexed = opcode & 2;
      const bool displaced = opcode & 1;
      const uint8_t mode = b[1];
      const int index = indexed ? IndexRegister(b[2]) : -1;
      const uint8_t scale = indexed ? ScaleExponent(mode, b[2]) : 0;
      const uint8_t r = b[indexed ? 3 : 2];
      const int32_t displacement = displaced ? ReadImm32(b + (indexed ? 4 : 3)) : 0;
      const Fixups fault = opcode < OP_STORE
                               ? out.EmitLoad(ModeType(mode), r, ModeBase(mode), index, scale,
                                              displacement)
                               : out.EmitStore(ModeType(mode), r, ModeBase(mode), index, scale,
                                               displacement);
      ExitTo(fault, 0, next);  // the typed routine raised the fault
      return false;
    }
    case OP_LOAD_FRAME:
    case OP_LOAD_FRAME_INDEX:
    case OP_STORE_FRAME:
    case OP_STORE_FRAME_INDEX: {
      const bool indexed = opcode & 1;
      const uint8_t mode = b[1];
      const int index = indexed ? b[2] : -1;
      const uint8_t r = b[indexed ? 3 : 2];
      const int32_t displacement = ReadImm32(b + (indexed ? 4 : 3));
      const bool load = opcode < OP_STORE_FRAME;
      const Fixups fault =
          load ? out.EmitLoadFrame(ModeType(mode), r, index, FrameScaleExponent(mode), displacement)
               : out.EmitStoreFrame(ModeType(mode), r, index, FrameScaleExponent(mode),
                                    displacement);
      ExitTo(fault, load ? FLAG_MEMORY_READ : FLAG_MEMORY_WRITE, own);
      return false;
    }
    case OP_MOVE:
      out.EmitMove(b[1], b[2]);
      return false;
    case OP_SRL_IMM:
    case OP_SRA_IMM:
    case OP_SLL_IMM:
      out.EmitShiftImm(opcode, b[1], b[2], b[3]);
      return false;
    case OP_ADD_IMM:
      out.EmitAddImm(b[1], b[2], ReadImm32(b + 3));
      return false;
    case OP_MUL_IMM:
      out.EmitMulImm(b[1], b[2], ReadImm32(b + 3));
      return false;
    case OP_MOVE_IMM:
      out.EmitMoveImm64(b[1], ReadImm64(b + 2));
      return false;
    case OP_NEG:
    case OP_NOT:
    case OP_FNEG:
      out.EmitUnary(opcode, b[1], b[1]);
      return false;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_SRL:
    case OP_SRA:
    case OP_SLL:
    case OP_CMP_NE:
    case OP_CMP_EQ:
    case OP_CMP_LT:
    case OP_CMP_LE:
    case OP_CMP_GT:
    case OP_CMP_GE:
    case OP_CMP_C:
    case OP_CMP_CZ:
    case OP_FADD:
    case OP_FSUB:
    case OP_FMUL:
    case OP_FDIV:
      out.EmitBinary(opcode, b[1], b[2]);
      return false;
    case OP_SX_DQ:
    case OP_SX_WQ:
    case OP_SX_BQ:
    case OP_MUL_DQ:
    case OP_IMUL_DQ:
      out.EmitUnary(opcode, b[1], b[2]);
      return false;
    case OP_JUMP:
      return TranslateJump(p, length, p + length + static_cast<uint32_t>(ReadImm32(b + 1)), false);
    case OP_CNJUMP:
    case OP_CJUMP:
      return TranslateJump(p, length, p + length + static_cast<uint32_t>(ReadImm32(b + 2)), true);
    case OP_JUMP_REG:
      out.EmitTransferToRegister(b[1]);
      return true;
    case OP_CALL:
      ExitTo(out.EmitPushReturnAddress(next), FLAG_STACK_EXTEND, own);
      TranslateCall(static_cast<uint32_t>(ReadImm32(b + 1)));
      return true;
    case OP_CALL_REG:
      ExitTo(out.EmitPushReturnAddress(next), FLAG_STACK_EXTEND, own);
      out.EmitTransferToRegister(b[1]);
      return true;
    case OP_RET:
      TranslateReturn(own);
      return true;
    case OP_SYSCALL:
      // The call polls the flags itself: the code goes on only when none
      // was raised.
      ExitTo(out.EmitSystemCall(ReadImm32(b + 1), next), 0, -1);
      return false;
    case OP_SYSCALL_REG:
      ExitTo(out.EmitInterpret(b, own, next, true), 0, -1);
      return true;
    case OP_PUSH: {
      ExitTo(out.EmitPush(b[1]), FLAG_STACK_EXTEND, own);
      return false;
    }
    case OP_POP:
      ExitTo(out.EmitPop(b[1]), FLAG_MEMORY_READ, own);
      return false;
    case OP_PUSH_N:
    case OP_POP_N:
      if (!TranslateRange(b, own)) {
        ExitTo(out.EmitInterpret(b, own, next, false), 0, -1);
      }
      return false;
    case OP_ADD_SP: {
      // A move of sp that the interpreter flags is made by its executor,
      // which moves and flags in one step, and the code leaves after it: an
      // exit at the instruction would enter its own entry again.
      const Fixups slow = out.EmitAddSp(ReadImm32(b + 1));
      if (slow.count != 0) {
        assemblerMain->PatchRelative(slow, assemblerEntry->CurrentAddress());
        assemblerEntry->EmitInterpretAndExit(b, own);
      }
      return false;
    }
    case OP_HINT:
    case OP_NOP:
      return false;
    case OP_MASKMOVE:
      out.EmitMaskMove(b[1], b[2], b[3]);
      return false;
    case OP_CVT_F2I:
    case OP_CVT_I2F:
      out.EmitConvert(opcode, b[1], b[2], reinterpret_cast<const void*>(HelperOf(opcode)));
      return false;
    case OP_DIV:
    case OP_MOD:
    case OP_DIV_QD:
    case OP_IDIV_QD:
    case OP_MOD_QD:
    case OP_IMOD_QD: {
      // As the interpreter: a zero divisor is reported after the instruction.
      // An expected divisor is not 0, so its compare comes first and the
      // zero check lies on the path of other values.
      const bool lowHalf = opcode >= OP_DIV_QD;
      const void* routine = reinterpret_cast<const void*>(HelperOf(opcode));
      const auto expected = m_pState->divisors.find(p);
      Fixups zero;
      if (expected != m_pState->divisors.end()) {
        zero.Add(out.EmitDivideExpecting(opcode, b[1], b[2], expected->second, lowHalf, routine));
      } else {
        zero.Add(out.EmitZeroCheck(b[2], lowHalf));
        out.EmitDivide(opcode, b[1], b[2], routine);
      }
      ExitTo(zero, FLAG_ZERO_DIVISION, next);
      return false;
    }
    case OP_MATH:
    case OP_PACKED:
    case OP_PACKED_SHIFT:
    case OP_FLOAT32:
    case OP_VECTOR:
      if (TranslateExtended(b)) {
        return false;
      }
      ExitTo(out.EmitInterpret(b, own, next, false), 0, -1);
      return false;
    default:
      if (HelperRoutine helper = HelperOf(opcode)) {
        out.EmitHelper(reinterpret_cast<const void*>(helper), Zorvik2Assembler::HELPER_RR, b[1],
                       b[2], 0);
        return false;
      }
      // Conversions, floating-point, division, the extended opcodes and
      // break: the interpreter's executor.
      ExitTo(out.EmitInterpret(b, own, next, false), 0, -1);
      return false;
  }
}

namespace {

// Operand bytes of a memory access: register, displacement (frame forms
// always carry one) and whether byte 2 is an index.
struct PairAccess {
  uint8_t r;
  int32_t displacement;
  bool indexed;
};

PairAccess DecodePairAccess(const uint8_t* b) {
  const uint8_t opcode = b[0];
  const bool frame = opcode >= OP_LOAD_FRAME;
  const bool indexed = frame ? (opcode & 1) : (opcode & 2);
  const bool displaced = frame || (opcode & 1);
  const uint32_t at = indexed ? 3 : 2;
  return {b[at], displaced ? ReadImm32(b + at + 1) : 0, indexed};
}

// Two accesses of 64-bit words at register r, r + 1, 8 bytes apart, on the
// same base (and index).
bool AccessesPair(const uint8_t* a, const uint8_t* b) {
  if (ModeType(a[1]) != 0 || a[1] != b[1]) {
    return false;
  }
  const PairAccess first = DecodePairAccess(a);
  const PairAccess second = DecodePairAccess(b);
  if (first.indexed != second.indexed || (first.indexed && a[2] != b[2])) {
    return false;
  }
  return first.r % 2 == 0 && second.r == first.r + 1 &&
         int64_t{second.displacement} == int64_t{first.displacement} + 8;
}

// d and s even in a, and b's are a's + 1.
bool RegistersPair(const uint8_t* a, const uint8_t* b, uint32_t d, uint32_t s) {
  return a[d] % 2 == 0 && a[s] % 2 == 0 && b[d] == a[d] + 1 && b[s] == a[s] + 1;
}

bool PackedPair(const uint8_t* a, const uint8_t* b) {
  const uint8_t sub = a[1];
  if (sub != b[1] || sub >= 136 || (sub >= 56 && sub <= 63) || (sub >= 112 && sub <= 127)) {
    return false;
  }
  if (sub >= 32 && sub <= 55) {  // shifts by the count in s
    return a[2] % 2 == 0 && b[2] == a[2] + 1 && a[3] == b[3];
  }
  return RegistersPair(a, b, 2, 3);
}

bool SameOperationPairs(const uint8_t* a, const uint8_t* b) {
  const uint8_t opcode = a[0];
  switch (opcode) {
    case OP_LOAD_DISP:
    case OP_STORE_DISP:
    case OP_LOAD_FRAME:
    case OP_STORE_FRAME:
    case OP_LOAD_INDEX_DISP:
    case OP_STORE_INDEX_DISP:
    case OP_LOAD_FRAME_INDEX:
    case OP_STORE_FRAME_INDEX:
      return AccessesPair(a, b);
    case OP_SRL_IMM:
    case OP_SRA_IMM:
    case OP_SLL_IMM:
      return RegistersPair(a, b, 1, 2) && a[3] == b[3];
    case OP_ADD_IMM:
    case OP_MUL_IMM:
      return RegistersPair(a, b, 1, 2) && std::memcmp(a + 3, b + 3, 4) == 0;
    case OP_MASKMOVE:
      return RegistersPair(a, b, 1, 2) && a[3] % 2 == 0 && b[3] == a[3] + 1;
    case OP_SRL:
    case OP_SRA:
    case OP_SLL:
      return a[1] % 2 == 0 && b[1] == a[1] + 1 && a[2] == b[2];
    case OP_PACKED:
      return PackedPair(a, b);
    case OP_PACKED_SHIFT:
      return a[1] == b[1] && RegistersPair(a, b, 2, 3) && a[4] == b[4];
    default:
      break;
  }
  const bool twoRegisters = opcode == OP_MOVE || (opcode >= OP_ADD && opcode <= OP_MUL) ||
                            (opcode >= OP_AND && opcode <= OP_XOR) ||
                            (opcode >= OP_FADD && opcode <= OP_FDIV) ||
                            (opcode >= OP_CMP_NE && opcode <= OP_FCMP_GE);
  return twoRegisters && RegistersPair(a, b, 1, 2);
}

}  // namespace

bool NativeCompiler::CanPairWithNext(const INSTRUCTION_INFO& info, const uint8_t* a) {
  const uint8_t* b = a + info.length;
  if (a[0] == b[0]) {
    return SameOperationPairs(a, b);
  }
  // A word without displacement, then the next word 8 bytes on.
  const bool plainThenDisplaced = (a[0] == OP_LOAD || a[0] == OP_STORE ||
                                   a[0] == OP_LOAD_INDEX || a[0] == OP_STORE_INDEX) &&
                                  b[0] == a[0] + 1;
  if (plainThenDisplaced) {
    return AccessesPair(a, b);
  }
  // A zero-extended 32-bit load and the move of "#zero" into the next
  // register.
  const bool load = (a[0] >= OP_LOAD && a[0] <= OP_LOAD_INDEX_DISP) || a[0] == OP_LOAD_FRAME ||
                    a[0] == OP_LOAD_FRAME_INDEX;
  if (!load || ModeType(a[1]) != TYPE_UINT32 || b[0] != OP_MOVE) {
    return false;
  }
  const uint8_t d = DecodePairAccess(a).r;
  return d % 2 == 0 && b[1] == d + 1 && b[2] == REG_ZERO;
}

uint32_t NativeCompiler::TranslateFused(uint32_t p, uint32_t length) {
  const uint8_t* b = ptrPristine + p;
  const uint32_t q = p + length;
  if ((b[0] != OP_MOVE && b[0] != OP_POP) || q >= sizeCode || FindLabel(q)) {
    return 0;
  }
  const uint8_t* c = b + length;
  const uint8_t opcode = c[0];
  if (uint64_t{q} + lengthInstruction[opcode] > sizeCode) {
    return 0;
  }
  if (b[0] == OP_POP) {
    if (opcode != OP_PUSH || b[1] == REG_SP) {
      return 0;
    }
    ExitTo(assemblerMain->EmitPopThenPush(b[1], c[1]), FLAG_MEMORY_READ, offsetCode + p);
    return length + lengthInstruction[opcode];
  }
  const bool binary = (opcode >= OP_CMP_NE && opcode <= OP_CMP_CZ) ||
                      (opcode >= OP_ADD && opcode <= OP_MUL) || (opcode >= OP_AND && opcode <= OP_XOR);
  const uint8_t d = b[1];
  if (c[1] != d || c[2] == d || b[2] == d || d == REG_SP) {
    return 0;
  }
  const auto expected = m_pState->divisors.find(q);
  if (expected != m_pState->divisors.end()) {
    // As the division alone: a zero divisor is reported after it.
    const void* routine = reinterpret_cast<const void*>(HelperOf(opcode));
    ExitTo(assemblerMain->EmitMoveThenDivideExpecting(opcode, d, b[2], c[2], expected->second,
                                                      opcode >= OP_DIV_QD, routine),
           FLAG_ZERO_DIVISION, offsetCode + q + lengthInstruction[opcode]);
    return length + lengthInstruction[opcode];
  }
  if (!binary) {
    return 0;
  }
  assemblerMain->EmitMoveThenBinary(opcode, d, b[2], c[2]);
  return length + lengthInstruction[opcode];
}

void NativeCompiler::Translate() {
  m_nEntries = 0;
  m_nPairs = 0;
  if (untranslatable || sizeCode == 0) {
    return;
  }
  bool needEntry = true;
  bool blockEnd = true;
  int64_t lastEntry = -1;
  assemblerMain->BeginFunction();
  assemblerMain->SetSpSlotBehind(false);
  for (uint32_t p = 0; p < sizeCode;) {
    LABEL* label = FindLabel(p);
    const uint8_t* native = nullptr;
    if (label) {
      if (!blockEnd && m_pState->loopEnd[p] != 0) {
        PrepareLoop(p);
      }
      const bool spBehind = label->spBehind || (!blockEnd && assemblerMain->SpSlotBehind());
      label->native = assemblerMain->PlaceLabel(label->arrivals.data(),
                                                static_cast<uint32_t>(label->arrivals.size()),
                                                !blockEnd);
      assemblerMain->SetSpSlotBehind(spBehind);
      label->spBehind = spBehind;
      label->placed = true;
      label->arrivals.clear();
      native = label->native.entry;
      needEntry = true;
    } else {
      if (needEntry) {
        assemblerMain->FlushRegisters();
        assemblerMain->ResetAtLabel();  // an entry arrives here
      }
      if (blockEnd) {
        assemblerMain->SetSpSlotBehind(false);  // only entries arrive
      }
      native = assemblerMain->CurrentAddress();
    }
    INSTRUCTION_INFO info{};
    entryDecoder[ptrPristine[p]](info, ptrPristine + p);
    assemblerMain->NoteLoop(m_pState->inLoop[p]);
    // A fused second instruction is judged with the first.
    const uint32_t after = p + info.length;
    // Only a move or a pop fuses with the instruction after it.
    const bool fuses = ptrPristine[p] == OP_MOVE || ptrPristine[p] == OP_POP;
    const bool nextFits = fuses && after < sizeCode &&
                          uint64_t{after} + lengthInstruction[ptrPristine[after]] <= sizeCode;
    if (!RunsWithSpSlotBehind(ptrPristine + p) ||
        (nextFits && !RunsWithSpSlotBehind(ptrPristine + after))) {
      assemblerMain->CatchUpSpSlot();
    }
    uint32_t length = TranslateFused(p, info.length);
    blockEnd = false;
    if (length == 0) {
      blockEnd = TranslateInstruction(p, info.length);
      length = info.length;
    }
    // A pair is emitted as its two operations; its second half never
    // becomes an entry.
    if (length == info.length && !blockEnd && uint64_t{p} + 2 * info.length <= sizeCode &&
        !FindLabel(p + info.length) && CanPairWithNext(info, ptrPristine + p)) {
      INSTRUCTION_INFO second{};
      entryDecoder[ptrPristine[p + length]](second, ptrPristine + p + length);
      if (!RunsWithSpSlotBehind(ptrPristine + p + length)) {
        assemblerMain->CatchUpSpSlot();
      }
      blockEnd = TranslateInstruction(p + length, second.length);
      length += second.length;
      ++m_nPairs;
    }
    if (needEntry) {
      const bool tooClose = lastEntry >= 0 && p - lastEntry < kEntrySpacing;
      if (!tooClose && uint64_t{p} + kEntrySpacing <= sizeCode) {
        MakeEntry(p, native);
        lastEntry = p;
        needEntry = false;
      }
    }
    p += length;
    if (blockEnd) {
      needEntry = true;
    }
  }
  // A function whose last instruction goes on to the next leaves for the
  // interpreter there, as native code of its own ends here.
  if (!blockEnd) {
    assemblerMain->EmitExit(offsetCode + sizeCode);
  }
}

}  // namespace QYSZorvik2JIT
