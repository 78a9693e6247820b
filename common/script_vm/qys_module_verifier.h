// QYSZorvik2::ModuleVerifier: the gate that decides whether the bytes of a
// module file may run. Load runs it on everything read before the module can
// be attached; nothing is patched before it has accepted the module.
//
// Rules (each refusal traces one line naming the chunk, the offset and the
// rule):
// - every function range with code lies in the image and decodes into whole
//   instructions (none cut by the function's end); functions that overlap
//   agree on their instruction boundaries;
// - no instruction of a function is opcode 0xFF (only the JIT writes it);
// - push-n and pop-n stay within registers 0-255, and the pair operands of
//   0xE4 and 0xE5 are below 255;
// - the target of every static jump (0xD0, 0xD2, 0xD3) is the first byte of
//   an instruction of the same function, and of every static call (0xD4) the
//   first byte of an instruction of some function;
// - the initialisation and finalisation functions and the header's main and
//   static initialiser are function starts or 0xFFFFFFFF;
// - every relocation, class and native position lies wholly in the image
//   (4 bytes), every import position too (8 bytes), and inside a function
//   such a position covers only the value field of one instruction (the
//   displacement or immediate that ends loads, stores, add, mul, add.sp, the
//   64-bit move and the syscall index), so linking never changes what the
//   code does beyond those values.
// Object-mode and undefined opcodes stay allowed: they raise their flags
// when run. Code outside every function is not decoded; the processor
// checks whatever runs there as it runs.
#pragma once

#include <array>
#include <cstdint>

#include "common/script_vm/qys_executable_module.h"

namespace QYSZorvik2 {

// Traces the refusal of a module ("module refused: ..."); chunk is a chunk
// id of at most 8 characters (null or empty: the file itself). Returns
// false.
bool RefuseModule(const char* chunk, uint64_t offset, const char* rule);

class ModuleVerifier {
 public:
  explicit ModuleVerifier(const ExecutableModule& module) : m_module(module) {}
  ModuleVerifier(const ModuleVerifier&) = delete;
  ModuleVerifier& operator=(const ModuleVerifier&) = delete;

  // True when the module may be attached; false after tracing the first
  // rule broken.
  bool Verify();

 private:
  using POSITION_LIST = ExecutableModule::POSITION_LIST;

  // An instruction whose operands need a check (0xFF, push-n and pop-n,
  // register pairs, static jumps and calls): its offset and, until it is
  // checked, the range of its function; a checked jump or call keeps its
  // target there until every function is decoded.
  struct CHECK {
    uint32_t at;
    uint32_t value;
  };
  static_assert(sizeof(CHECK) == 8, "a check is stored as one word, at in its low half");

  // The code of a function: [start, end) of the image.
  struct RANGE {
    uint32_t start;
    uint32_t end;
  };

  // One lane of the decoding: a run of disjoint ranges, decoded in offset
  // order as one stream.
  struct LANE {
    uint32_t at;         // the next instruction
    uint32_t stop;       // from here on each step takes the careful path
    uint32_t end;        // the end of the current range
    uint32_t current;    // the current range
    uint32_t last;       // one past the lane's last range
    uint32_t fullUntil;  // instructions before it may be marked with a whole template
  };

  // What a careful step of a lane came to.
  enum class STEP { kGoOn, kFinished, kRefused };

  bool CheckFunctions();
  // The ranges of the functions with code, in offset order; refuses a
  // function outside the image.
  bool CollectRanges();
  void SortRanges();
  // Clears the map bytes outside the first disjoint ranges.
  void ClearGaps(uint32_t disjoint);
  // Decodes and marks the first disjoint ranges, which overlap nothing.
  bool DecodeDisjoint(uint32_t disjoint);
  // Runs count lanes (1 to kVerifierLanes) until one finishes: its index,
  // or -1 after a refusal.
  template <uint32_t count>
  int RunLanes(LANE* lanes);
  int RunSomeLanes(uint32_t count, LANE* lanes);
  // The careful step of a lane at or past its stop: the end of a range, a
  // cut instruction, or an instruction too near the lane's end for a whole
  // template.
  STEP StepCarefully(LANE& lane);
  void EnterFunction(LANE& lane) const;
  // The offset of the instruction that the range's end cuts.
  uint32_t LastInstruction(uint32_t range) const;
  // Decodes one range whose marks must agree with those already made.
  bool DecodeOverlapping(uint32_t range);
  bool Mark(uint32_t at, uint8_t opcode, uint32_t length);
  // Room for count more checks; checks the pending ones first.
  bool ReserveChecks(uint32_t count);
  bool AddCheck(uint32_t at, uint32_t range);
  // Checks the instructions found since the last call; jumps and calls stay
  // with their targets.
  bool CheckPending();
  // The targets of the static jumps and calls, once the map is complete.
  bool CheckTransfers() const;
  bool CheckEntry(uint32_t offset, const char* chunk, uint64_t source, const char* rule) const;
  bool CheckEntries() const;
  bool CheckPositions(const POSITION_LIST& list, uint32_t width) const;
  bool IsInstructionStart(uint32_t offset) const;

  const ExecutableModule& m_module;
  const uint8_t* m_code = nullptr;
  uint32_t m_length = 0;
  // Per image byte (and some slack after the image): its class in the
  // decoded functions, and whether a function starts there. Kept in the
  // reserved block of m_mapBlock.
  SSystem::SArray<uint8_t> m_mapBlock;
  uint8_t* m_map = nullptr;
  // Disjoint ranges first, in offset order, then the others.
  SSystem::SArray<RANGE> m_ranges;
  // Instructions to check: [0, m_transfers) are jumps and calls already
  // checked but for their targets, [m_transfers, m_checkCount) not checked
  // yet. Kept in the reserved block of m_checks.
  SSystem::SArray<CHECK> m_checks;
  uint32_t m_checkCount = 0;
  uint32_t m_transfers = 0;
  // The marks of each opcode's bytes (16 bytes each).
  const std::array<std::array<uint8_t, 16>, 256>* m_templates = nullptr;
};

}  // namespace QYSZorvik2
