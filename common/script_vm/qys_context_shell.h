// QYSZorvik2Processor::ContextShell: the polymorphic shell over a processor
// context. Its run loop enters the interpreter and serves what stops it:
// system calls, far jumps, stack growth, the machine-wide stop, run-state
// changes and breaks; everything else ends the run and reaches the caller.
//
// All operations run on the thread that owns the context, except that other
// threads may change the run state (SetRunState) and raise flag bits.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_processor.h"
#include "common/system/vkl_object.h"

namespace QYSZorvik2Processor {

class ZORVIK_API ContextShell : public VKLObject, public Context {
  VKL_DECLARE_RUNTIME_CLASS(ContextShell, VKLObject)

 public:
  // textException, pVM and pOwner null; the context's Reset runs again when
  // the owner gives it its stack.
  ContextShell();
  ~ContextShell() override;

  // Run before every entry into the interpreter: clears the block caches,
  // loads the code block of ip and its native entry table, and the stack
  // block of sp, and notes the generation of the block tables they describe
  // (Run skips it after a native when nothing changed). An ip that names no code block, or an offset outside it,
  // leaves FLAG_FAR_JUMP raised so the interpreter returns at once. The
  // flag word is replaced, but a pending run-state change is kept. Run
  // calls it while the context counts as running (no table changes then).
  virtual void PrepareExecution();
  // Runs until the run state leaves 1 or a bit outside FLAGS_SERVED is
  // raised; returns the flags. In run state 3 it first counts a frame down
  // and returns 0 while frames remain.
  virtual uint32_t Run();
  // Runs and turns faults into script exceptions: a fault, an illegal
  // instruction or a failed service passes control to the handler at xp
  // with its text as the exception object, and the run goes on there. Null
  // when the run ended or stopped, else the text of an exception that found
  // no handler.
  virtual const char16_t* RunHandlingExceptions();
  // Passes control to the handler whose record xp addresses: r144 the
  // message code, r145 a new message object holding the text (0 for none),
  // r146 = r147 = 0, ip the record's handler address. Null when a handler
  // took it, else the text.
  virtual const char16_t* ThrowMessageException(const char16_t* text);
  // Releases the levels of SSystem::g_mutexGlobal and of mutexQuickLock
  // that this context's scripts took beyond the given counts (traced): a run
  // that ends still holding them would keep every other thread out for ever.
  virtual void ReleaseHeldLocks(uint32_t systemLevels, uint32_t quickLevels);
  // Sleeps in steps of 10 ms while the run state is 2; returns 0.
  virtual int WaitWhileSuspended();
  // 5 while frames are left to wait (always for a negative count); counts
  // one down; 0 when the wait is over.
  virtual int CountDownFrameWait();
  // Calls the script function at the address with the values as arguments
  // (values[0] lowest) and runs it to its return; null or the error text,
  // which the machine has already reported. The result is in acc, and sp is
  // back where it was when the function returned.
  virtual const char16_t* CallFunction(uint32_t low, uint32_t high, const uint64_t* values,
                                       int count);
  // The same through slot index of the virtual table of the object at the
  // address (its first 8 bytes address the table). An object or slot that
  // cannot be read is traced and runs nothing (null).
  virtual const char16_t* CallVirtualFunction(uint32_t low, uint32_t high, int index,
                                              const uint64_t* values, int count);
  // Push values (values[0] lowest), a byte block or a UTF-16 text onto the
  // script stack; null or the stack error text. slots receives the slots
  // used (0 on failure). A text of length -1 runs to its terminator; the
  // terminator is pushed with it.
  virtual const char16_t* PushArguments(const uint64_t* values, int count);
  virtual const char16_t* PushBytes(int& slots, const void* data, uint32_t length);
  virtual const char16_t* PushString(int& slots, const char16_t* text, int length);
  // Lowers sp by slots and hands out their host address, growing the stack
  // when they are outside it; null or "スタックオーバーフローが発生しました"
  // (out null, sp stays lowered). Nothing for slots < 1.
  virtual const char16_t* AllocateStack(void*& out, int slots);
  // Raises sp by slots; returns the bytes released.
  virtual uint32_t ReleaseStack(int slots);
  // Parks the context while the machine-wide stop holds (or until the run
  // state leaves 1); returns the flags without FLAG_GLOBAL_STOP, with the
  // context's pending bits added.
  virtual uint32_t WaitGlobalUnlock(uint32_t flags);
  // Calls native indexSysCall with the argument slots at sp, after counting
  // them into countArgumentSlots. Without a machine, or with sp outside the
  // stack block, it calls nothing and fails with a text or a read fault.
  virtual uint32_t HandleSystemCall(uint32_t flags);
  // A system call of translated code served in place, for procServeSystemCall
  // while Run runs: 0 to go on at the next instruction, else the code leaves.
  // It calls the native itself, as HandleSystemCall does.
  static uint32_t ServeSystemCallInPlace(Context* context, int32_t index);
  // Grows the stack for FLAG_STACK_EXTEND; FLAG_STACK_OVERFLOW when it
  // cannot. Supplied by the script thread.
  virtual uint32_t ExtendStack(uint32_t flags) = 0;
  // The return to kReturnToHost ends the run (state 0); an ip inside a code
  // block goes on; anything else fails with "命令ポインタが不正です".
  virtual uint32_t HandleFarJump(uint32_t flags);
  // The machine's OnBreak; without a machine, clears FLAG_BREAK.
  virtual uint32_t HandleBreak(uint32_t flags);
  // Serves FLAG_REQUEST, which another thread raises after leaving a
  // request for this context, so that only the thread running the context
  // touches its registers. Here it only clears the bit.
  virtual uint32_t ServeRequests(uint32_t flags);
  // The text of the first fault bit set (0x100, 0x200, 0x400, 0x800,
  // 0x1000, then textException for 0x10000) when any bit of FLAGS_FAULT is
  // set, else of the first of 0x1, 0x2, 0x4, 0x8; null when none applies.
  virtual const char16_t* GetExceptionText(uint32_t flags);

  // Retirement (qys_retirement.h): 0 outside natives, else the epoch at
  // the native's entry plus 1; and the links of the list of every shell.
  uint64_t stampNative = 0;
  ContextShell* pPrevShell = nullptr;
  ContextShell* pNextShell = nullptr;
  // How deep the context is inside the interpreter when useInsideWords:
  // only the thread running the context writes it; listed for AssertLock.
  uint32_t depthInside = 0;
  // A save asked the context to park (run state 2): a run that starts
  // meanwhile keeps the state and parks at once instead of running.
  bool holdForSave = false;

  // The entry of slot index in the virtual table of the object at the
  // address (its first 8 bytes hold the table's address); false, traced,
  // when the object or the slot cannot be read.
  bool FindVirtualEntry(uint32_t low, uint32_t high, int index, uint64_t& entry);

 protected:
  // Finds the code block of ip (a block of table 1 with base 0 that holds
  // ip's offset) and, with a machine, its native entry table, under the
  // machine lock; false when there is none. code.ptrData is the bytes that
  // the dispatch reads, image those that instructions decode (the unmarked
  // copy of a translated block).
  bool FindCodeBlock(MEMORY_BLOCK& code, const uint8_t*& nativeEntry, const uint8_t*& image);

 private:
  // The code and stack blocks a run found and the generation it found them
  // at (what KeepsCaches compares), kept across a nested call.
  struct RunBlocks {
    MEMORY_BLOCK stack;
    const uint8_t* code;
    const uint8_t* nativeEntry;
    const uint8_t* image;
    uint64_t generation;
    uint32_t sizeCode;
    uint32_t idCode;
  };
  RunBlocks SaveRunBlocks() const;
  void RestoreRunBlocks(const RunBlocks& blocks);
  // A block PrepareExecution looked up through the machine's cached lookup,
  // as the lookup found it and at which generation: no table changes while
  // the generation stays (every change of a block, a stack's growth among
  // them, moves it on), so the same id is described the same way until
  // then. A run entered again and again (each call of a compiled function
  // nested in its caller) describes its blocks from these instead of asking
  // the machine each time.
  struct KeptBlock {
    uint64_t generation = 0;  // 0: none
    QYSZorvik2::StandardVM* machine = nullptr;
    MEMORY_BLOCK found{};  // what the lookup answered (and put in cacheBlock)
    MEMORY_BLOCK code{};   // a code block as the dispatch reads it
    const uint8_t* nativeEntry = nullptr;
    const uint8_t* image = nullptr;
  };
  // Whether kept describes block high now; when it does, cacheBlock holds
  // it as the lookup would have left it.
  bool UsesKeptBlock(const KeptBlock& kept, uint32_t high);
  // Whether ip's block is kept at the generation that holds now and holds
  // ip's offset.
  bool KeepsTargetBlock() const;
  // After a far jump KeepsTargetBlock answered for: when the generation
  // still holds inside, with sp in the same block, the code pointers take
  // the kept block and every other cache stays (what PrepareExecution would
  // find); false, nothing changed, otherwise.
  bool SwitchesToKeptBlock();
  bool farJumpKept = false;  // HandleFarJump found ip's block kept
  void KeepBlock(KeptBlock& kept, uint32_t high);
  // PrepareExecution's lookups of ip's code block and of sp's block.
  bool DescribeCodeBlock(MEMORY_BLOCK& code, const uint8_t*& nativeEntry, const uint8_t*& image);
  bool DescribeStackBlock();
  KeptBlock keptCode[2];  // by the id's low bit: a caller's and its callee's
  KeptBlock keptStack;
  // FindCodeBlock through the lookup given, without a lock of its own.
  bool LookUpCodeBlock(MEMORY_BLOCK& code, const uint8_t*& nativeEntry, const uint8_t*& image,
                       LookupRoutine lookup);
  // Those declared inline are defined in the shell's own source, the only
  // one that calls them.
  // Whether the caches, blockStack and the code pointers still describe the
  // blocks of ip and sp: filled at the current generationBlocks, for the
  // same code block and stack block.
  inline bool KeepsCaches() const;
  // The context's entry into the interpreter and its leave, by its inside
  // word or the locked count (useInsideWords); they nest.
  inline void CountInside();
  inline void CountOutside();
  // PrepareExecution and ExecuteCounted while counted as running, unless the
  // machine-wide stop is raised; the flags. Right after a native that
  // returned without raising anything, the caches are kept when they still
  // hold.
  uint32_t EnterInterpreter(bool afterNative);
  // Clears FLAG_SYSTEM_CALL when it is up.
  inline void ClearSystemCallFlag();
  // The flags after a native, without FLAG_RUN_STATE_CHANGED when it is the
  // only one raised and the context still runs.
  inline uint32_t TakeRunStateChange(uint32_t flags);
  // Calls native indexSysCall on the slots at sp, counted into
  // countArgumentSlots, inside a native's stamp; 0, or the flags of the
  // failure (the exception text set, or the read fault of an sp outside the
  // stack block).
  inline uint32_t CallNative();
};

// The texts of the flag bits, as GetExceptionText returns them.
ZORVIK_API extern const char16_t* const kTextMemoryRead;
ZORVIK_API extern const char16_t* const kTextMemoryWrite;
ZORVIK_API extern const char16_t* const kTextStackOverflow;
ZORVIK_API extern const char16_t* const kTextIllegalInstruction;
ZORVIK_API extern const char16_t* const kTextZeroDivision;
ZORVIK_API extern const char16_t* const kTextStackExtend;
ZORVIK_API extern const char16_t* const kTextFarJump;
ZORVIK_API extern const char16_t* const kTextObjectMode;
ZORVIK_API extern const char16_t* const kTextSystemCall;
// The failures of the shell's own services.
ZORVIK_API extern const char16_t* const kTextNoMachine;
ZORVIK_API extern const char16_t* const kTextInvalidInstructionPointer;
// Host arguments did not fit the stack; a thrown exception found no handler.
ZORVIK_API extern const char16_t* const kTextStackAllocation;
ZORVIK_API extern const char16_t* const kTextUnhandledThrow;
// The exception code the processor throws (r144): its message object holds
// a zero-terminated UTF-16 text.
constexpr uint64_t kMessageExceptionCode = 0xFFFFFFFF80000000ull;

}  // namespace QYSZorvik2Processor
