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

  // A static jump or call whose target was not decoded yet when it was
  // found; the target lies in the image (for a jump, in its function).
  struct TRANSFER {
    uint32_t at;
    uint32_t target;
    bool call;
  };

  // Where the decoding of one function stands.
  struct DECODE_CURSOR {
    uint32_t start;
    uint32_t at;
    uint32_t end;
  };

  bool CheckFunctions();
  // Function indices in code offset order.
  void SortByOffset(SSystem::SArray<uint32_t>& order) const;
  // Decodes and marks functions that overlap no other function.
  bool DecodeDisjoint(const SSystem::SArray<uint32_t>& functions);
  // Decodes one function whose marks must agree with those already made.
  bool DecodeOverlapping(uint32_t function);
  DECODE_CURSOR Cursor(uint32_t function) const;
  // Checks the instruction at the cursor (CheckInstruction within its
  // function).
  bool CheckAt(const DECODE_CURSOR& cursor);
  // Decodes, checks and marks one instruction of a disjoint function, and
  // moves on.
  bool Step(DECODE_CURSOR& cursor);
  // The checks of one instruction: 0xFF, push-n and pop-n, register pairs,
  // and the targets of static jumps and calls.
  bool CheckInstruction(uint32_t at);
  bool CheckJump(uint32_t at, int64_t target);
  bool CheckCall(uint32_t at, uint32_t target);
  // Marks an instruction of an overlapping function, refusing a byte that
  // another function marked otherwise.
  bool Mark(uint32_t at, uint8_t opcode, uint32_t length);
  bool CheckTransfers();
  bool CheckEntry(uint32_t offset, const char* chunk, uint64_t source, const char* rule);
  bool CheckEntries();
  bool CheckPositions(const POSITION_LIST& list, uint32_t width);
  bool IsInstructionStart(int64_t offset) const;

  const ExecutableModule& m_module;
  const uint8_t* m_code = nullptr;
  uint32_t m_length = 0;
  // Per image byte: its class in the decoded functions, and whether a
  // function starts there.
  SSystem::SArray<uint8_t> m_map;
  SSystem::SArray<TRANSFER> m_transfers;
  // The function being checked.
  int64_t m_functionStart = 0;
  int64_t m_functionEnd = 0;
  // The marks of each opcode's bytes (16 bytes each).
  const std::array<std::array<uint8_t, 16>, 256>* m_templates = nullptr;
};

}  // namespace QYSZorvik2
