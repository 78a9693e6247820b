// QYSZorvik2JIT::NativeCompiler: translates one script function at a time
// into x86-64 code that stands in for the interpreter over runs of its
// instructions.
//
// Entries: the first byte of an entry instruction in the code image becomes
// 0xFF and the native entry table holds, at the same offset, the arena
// offset of the entry routine, which the 0xFF handler runs. Native code
// leaves for the interpreter loop at system calls, faults, interrupt
// requests and transfers to code without an entry, with ip and the flags
// set. Jumps inside the function stay native; backward ones poll for
// interrupts, so no translated loop runs unobserved. Calls to a label of the
// function and returns to the instruction after one of its calls poll and
// jump to that code; other calls, returns and indirect jumps go on through
// the entry table when their target is an entry.
//
// Translation reads an unpatched copy of the function, so the image may be
// patched while it goes on, and the instructions that have no inline
// template run through the interpreter's own executor on that copy.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
struct INSTRUCTION_INFO;
}

namespace QYSZorvik2JIT {

class Zorvik2Assembler;
struct Fixups;

class ZORVIK_API NativeCompiler {
 public:
  NativeCompiler();
  virtual ~NativeCompiler();
  NativeCompiler(const NativeCompiler&) = delete;
  NativeCompiler& operator=(const NativeCompiler&) = delete;

  // main receives the translated instructions, entry the entry routines and
  // the exits.
  virtual void SetAssemblers(Zorvik2Assembler* main, Zorvik2Assembler* entry);
  // code and pristine address the function's first byte in the code image
  // and in its unpatched copy, entryTable the same offset of the native
  // entry table; offsetCode is the function's offset in its code block.
  virtual void SetFunction(uint8_t* code, const uint8_t* pristine, uint8_t* entryTable,
                           uint32_t offsetCode, uint32_t sizeCode);
  // First pass: the labels. Low byte 1 when the function can be translated,
  // 0 when it holds an illegal instruction, an entry already made, or an
  // instruction that runs past its end.
  virtual uint64_t ScanLabels();
  // Second pass; nothing after a failed first pass.
  virtual void Translate();
  // Whether the instruction at instruction (decoded as info) and the one
  // after it are one operation on two adjacent registers: the same
  // operation on an even register and the next (64-bit memory words 8 bytes
  // apart, moves, arithmetic, shifts by one count, packed operations), or a
  // 32-bit zero-extending load followed by the move of "#zero" into the next
  // register. A generator with paired operations emits them as one; this
  // one emits the two, and the successor never becomes an entry.
  virtual bool CanPairWithNext(const QYSZorvik2Processor::INSTRUCTION_INFO& info,
                               const uint8_t* instruction);

  // Entries and pairs the last Translate made.
  uint32_t CountEntries() const { return m_nEntries; }
  uint32_t CountPairs() const { return m_nPairs; }

 private:
  struct LABEL;
  struct STATE;

  bool IsInstructionStart(int64_t offset) const;
  LABEL* FindLabel(uint32_t offset) const;
  LABEL& AddLabel(uint32_t offset);
  void ClearLabels();
  // The exit that fixups lead to: raise flags (when any), ip (−1: as set).
  void ExitTo(const Fixups& fixups, uint32_t flags, int64_t ip);
  // Emits one instruction at p; true when it ends a block.
  bool TranslateInstruction(uint32_t p, uint32_t length);
  // Two instructions at p with no label between as one: a move and the
  // two-register operation after it on the moved register, or a pop (not of
  // sp) and a push; the length of both, or 0.
  uint32_t TranslateFused(uint32_t p, uint32_t length);
  bool TranslateExtended(const uint8_t* b);
  bool TranslateRange(const uint8_t* b, uint32_t own);
  // A jump's fix-up toward label, with what the generator held at it.
  void JumpToLabel(LABEL& label, uint8_t* jump, int held);
  bool TranslateJump(uint32_t p, uint32_t length, uint32_t target, bool conditional);
  // The transfer of a call to target (its offset in the code block).
  void TranslateCall(uint32_t target);
  // A return from the instruction at own (its offset in the code block).
  void TranslateReturn(uint32_t own);
  bool CallsBeforeAnyTransfer(uint32_t site) const;
  bool PopsUntilReturn(uint32_t site) const;
  // Before the label of a loop from start that the code before it reaches:
  // the registers the loop's instructions write, most written first,
  // offered to the generator.
  void PrepareLoop(uint32_t start);
  void MakeEntry(uint32_t p, const uint8_t* native);

  Zorvik2Assembler* assemblerMain = nullptr;
  Zorvik2Assembler* assemblerEntry = nullptr;
  uint8_t* ptrCode = nullptr;
  const uint8_t* ptrPristine = nullptr;
  uint8_t* ptrEntryTable = nullptr;
  uint32_t offsetCode = 0;
  uint32_t sizeCode = 0;
  bool untranslatable = true;
  uint32_t m_nEntries = 0;
  uint32_t m_nPairs = 0;
  STATE* m_pState;  // labels and instruction starts
};

}  // namespace QYSZorvik2JIT
