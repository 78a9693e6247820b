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

  // A static jump or call found while decoding.
  struct TRANSFER {
    uint32_t at;
    uint32_t function;  // index into the module's functions
    int64_t target;
    bool call;
  };

  bool CheckFunctions();
  bool CheckFunction(uint32_t function);
  bool CheckInstruction(uint32_t at, uint32_t function);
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
};

}  // namespace QYSZorvik2
