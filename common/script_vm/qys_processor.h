// The script processor: the context of one script thread with its
// interpreter loop, the machine-wide stop and the processor's globals.
//
// VM addresses are 64 bits: the high half is the id of a memory block (the
// handle of the object that owns it; the top byte is its table), the low half
// an offset. The instruction pointer addresses code the same way. Nothing the
// processor runs ever reads or writes host memory outside the blocks it was
// given: every access is checked against a block description, and code is
// only run from code blocks (table 1) that carry kCodeGuardSize bytes of
// kCodeGuardOpcode after their end, so an instruction cut short by the end
// reads only guard bytes and the next dispatch stops with an illegal
// instruction. Every transfer that loads a new instruction pointer is
// checked against the block's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/zorvik_api.h"

class VKLObject;

namespace SSystem {
class SCriticalSection;
class SSignalEvent;
}  // namespace SSystem

namespace QYSZorvik2 {
class Object;
class StandardVM;
}  // namespace QYSZorvik2

namespace QYSZorvik2Processor {

class Context;

// Description of one memory block, filled by a machine's FindMemoryBlock. An
// access of n bytes at (low, high) with idBlock = high lies in the block when
// low - offsetBase, as a signed 32-bit value, is not negative and that value
// + n <= sizeBlock; its host address is then ptrData + (low - offsetBase).
//
// In the context's load and store caches, limitWord is the bound of an
// 8-byte access: its offset fits when it is below min(sizeBlock - 7, 2^31)
// (0 for a block of fewer than 8 bytes), one unsigned compare instead of
// the sign test and the sum. Elsewhere it means nothing.
//
// offsetBase lies just below idBlock, so the two read as one little-endian
// word are the VM address of the block's first byte (idBlock << 32 |
// offsetBase), from which an 8-byte access's whole address is one subtract.
struct MEMORY_BLOCK {
  uint32_t offsetBase;
  uint32_t idBlock;
  uint32_t sizeBlock;
  uint32_t limitWord;
  uint8_t* ptrData;
};
static_assert(sizeof(MEMORY_BLOCK) == 24, "three 32-bit words and a host pointer");
static_assert(offsetof(MEMORY_BLOCK, idBlock) == offsetof(MEMORY_BLOCK, offsetBase) + 4,
              "the block's first address reads as one word");

// Flag bits of Context::flagsInterrupt and of the flag words passed between
// the shell's operations. Bits of FLAGS_SERVED are served by the shell's run
// loop; the others end a run and reach the caller.
enum : uint32_t {
  FLAG_STACK_EXTEND = 0x1,          // stack slot outside the stack block
  FLAG_FAR_JUMP = 0x2,              // code block of ip changed or unknown
  FLAG_OBJECT_MODE = 0x4,           // object-mode opcode
  FLAG_SYSTEM_CALL = 0x8,           // system call requested
  FLAG_MEMORY_READ = 0x100,         // memory read fault
  FLAG_MEMORY_WRITE = 0x200,        // memory write fault
  FLAG_STACK_OVERFLOW = 0x400,      // raised by ExtendStack implementations
  FLAG_ILLEGAL = 0x800,             // illegal instruction
  FLAG_ZERO_DIVISION = 0x1000,      // integer division or remainder by 0
  FLAG_STACK_MISALIGNED = 0x2000,   // add.sp left sp off a multiple of 8
  FLAG_EXCEPTION_TEXT = 0x10000,    // textException is set
  FLAG_GLOBAL_STOP = 0x10000000,    // AssertLock (in maskGlobalInterrupt only)
  FLAG_RUN_STATE_CHANGED = 0x20000000,
  FLAG_BREAK = 0x40000000,          // opcode 0xFD
  FLAG_REQUEST = 0x80000000,        // another thread left a request (ServeRequests)
  FLAGS_SERVED = 0xF000000F,
  FLAGS_FAULT = 0x0FFFFFF0,
};

// Run states (Context::stateRunning).
enum : int32_t {
  STATE_ENDED = 0,
  STATE_RUNNING = 1,
  STATE_SUSPENDED = 2,
  STATE_WAITING_FRAMES = 3,
};

// Code blocks are the blocks of table 1 (module code images). Only they are
// run, and typed writes into them fault.
constexpr bool IsCodeBlockId(uint32_t id) { return id >> 24 == 1; }
// What every code block carries after its last byte.
constexpr uint32_t kCodeGuardSize = 16;
constexpr uint8_t kCodeGuardOpcode = 0xFC;  // undefined: raises FLAG_ILLEGAL

// The return address that ends a run (both halves all ones).
constexpr uint64_t kReturnToHost = ~uint64_t{0};

using OpcodeHandler = void (*)(Context* context);
using LoadRoutine = uint64_t (*)(Context* context, uint32_t low, uint32_t high);
using StoreRoutine = void (*)(Context* context, uint32_t low, uint32_t high, uint64_t value);

// A table of opcode handlers or typed routines that knows whether it still
// holds the initial entries, which the inline loop has compiled in: an entry
// reads one flag instead of comparing the whole table. Every change goes
// through Set, Fill or RestoreInitial, so the flag cannot go stale. The
// entries come first, so the translated code addresses entry i at 8i.
template <typename Routine, size_t kCount>
class RoutineTable {
 public:
  const Routine& operator[](size_t index) const { return entries[index]; }
  const Routine* begin() const { return entries; }
  const Routine* end() const { return entries + kCount; }
  bool IsInitial() const { return initial; }
  void Set(size_t index, Routine routine) {
    entries[index] = routine;
    initial = false;
  }
  void Fill(Routine routine) {
    for (Routine& entry : entries) {
      entry = routine;
    }
    initial = false;
  }
  // Copies the initial table back in.
  void RestoreInitial(const Routine (&table)[kCount]) {
    for (size_t i = 0; i < kCount; ++i) {
      entries[i] = table[i];
    }
    initial = true;
  }

 private:
  Routine entries[kCount];
  bool initial = false;
};
// Fills out for the block of the address; nonzero on success. On failure
// out.sizeBlock is 0.
using LookupRoutine = int (*)(Context* context, MEMORY_BLOCK& out, uint32_t low, uint32_t high);
// A system call or bound native: args addresses the argument slots at the
// script stack top (Context::countArgumentSlots of them lie in the stack
// block). Null on success, else a UTF-16 error text.
using SysCallFunction = const char16_t* (*)(Context* context, uint64_t* args);

// Translated code. The words of a native entry table are byte offsets into
// the translator's code arena; the kNativeEntryTagSize bytes in front of each
// entry routine hold the host address of the code byte that it stands for, so
// the 0xFF handler runs only routines that the translator wrote for that very
// instruction. The translator publishes its arena here (base once, sizeUsed
// growing; both read atomically). An entry routine is called like an opcode
// handler and returns with ip and the flags updated.
struct NATIVE_ARENA {
  const uint8_t* base;
  uint32_t sizeUsed;
};
constexpr uint32_t kNativeEntryTagSize = 8;
using NativeEntryRoutine = void (*)(Context* context);

// The processor state of one script thread. No virtual operations; the
// translated code addresses its fields by offset (regs first, so register n
// is at 8n), and the context is 16-byte aligned so register pairs are too.
//
// One thread runs a context at a time; other threads only raise bits of
// flagsInterrupt (atomic OR) and call SetRunState.
class ZORVIK_API Context {
 public:
  // Reset(stackPointer); textException, countFrameWait, pVM and pOwner null.
  explicit Context(uint64_t stackPointer);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Every register 0, then sp and the constant registers; ip 0x01000000:0;
  // flags, system-call index and run state 0; code pointers null; both
  // lookups the defaults; all block caches empty; the handler and typed
  // routine tables copied from the initial ones. textException,
  // countFrameWait, pVM and pOwner are left as they are.
  void Reset(uint64_t stackPointer);

  // Interprets from ip until a bit of flagsInterrupt or maskGlobalInterrupt
  // is raised; returns the OR of both words. The context counts as running
  // (countRuningContext) meanwhile.
  uint32_t ExecuteCore();
  // ExecuteCore for a caller that already counts the context as running.
  uint32_t ExecuteCounted();
  // Host address of size bytes at the VM address, through the direct lookup;
  // null when they do not lie wholly in one block.
  void* TranslateAddress(uint32_t low, uint32_t high, uint32_t size);
  // Swaps the run state under SSystem::g_csmutexGlobal and raises
  // FLAG_RUN_STATE_CHANGED; returns the previous state.
  int32_t SetRunState(int32_t state);
  // The same for a caller that holds SSystem::g_csmutexGlobal already.
  int32_t SetRunStateLocked(int32_t state);
  // The swap alone, without the flag, for the thread that runs the context
  // while no interpreter loop of it is inside (its code waits in a native,
  // or nothing runs it): no loop has to be stopped to see the state, and
  // the next entry or the return from the native reads it. A change another
  // thread makes meanwhile still raises the flag.
  int32_t SwapRunStateOutside(int32_t state) {
    return __atomic_exchange_n(&stateRunning, state, __ATOMIC_SEQ_CST);
  }
  // Null frees the text and clears FLAG_EXCEPTION_TEXT; otherwise keeps a
  // copy of the zero-terminated text and raises the bit.
  void SetExceptionText(const char16_t* text);

  uint32_t IpLow() const { return static_cast<uint32_t>(ip); }
  uint32_t IpHigh() const { return static_cast<uint32_t>(ip >> 32); }
  // Atomic flag changes; any thread.
  void RaiseFlags(uint32_t bits) { __atomic_or_fetch(&flagsInterrupt, bits, __ATOMIC_SEQ_CST); }
  void ClearFlags(uint32_t bits) { __atomic_and_fetch(&flagsInterrupt, ~bits, __ATOMIC_SEQ_CST); }
  uint32_t LoadFlags() const { return __atomic_load_n(&flagsInterrupt, __ATOMIC_SEQ_CST); }
  int32_t LoadRunState() const { return __atomic_load_n(&stateRunning, __ATOMIC_SEQ_CST); }

  alignas(16) uint64_t regs[256];  // at offset 0: register n is at 8n
  RoutineTable<OpcodeHandler, 256> entryOpcode;
  RoutineTable<LoadRoutine, 8> entryLoad;
  RoutineTable<StoreRoutine, 8> entryStore;
  MEMORY_BLOCK blockStack;     // the block that held sp at the last entry
  MEMORY_BLOCK cacheLoad[4];   // entry i serves block ids whose low 2 bits are i
  MEMORY_BLOCK cacheStore[4];
  uint32_t maskBlockCache;     // bit i: cacheBlock[i] is valid
  MEMORY_BLOCK cacheBlock[32]; // entry (id ^ (id >> 21)) & 31
  uint64_t ip;                 // low half: code offset; high half: code block id
  uint32_t flagsInterrupt;
  int32_t indexSysCall;
  // Argument slots of the current system call: the 8-byte slots between sp
  // and the end of the stack block. System calls and natives read no more.
  uint32_t countArgumentSlots;
  int32_t stateRunning;
  char16_t* textException;     // owned, from the memory hooks
  int64_t countFrameWait;
  const uint8_t* ptrCode;      // bytes of the current code block
  uint32_t sizeCode;           // its length; kCodeGuardSize guard bytes follow
  const uint8_t* ptrNativeEntry;  // its native entry table (sizeCode bytes), or null
  // The block's bytes as the interpreter decodes them: ptrCode itself, or for
  // a translated block its copy without entry marks (dispatch reads ptrCode,
  // operands this copy, so an instruction run from inside another decodes
  // as without translation).
  const uint8_t* ptrCodeImage;
  LookupRoutine procLookupBlock;        // cached lookup: typed routines, blockStack
  LookupRoutine procLookupBlockDirect;  // under the machine lock: TranslateAddress, shell
  QYSZorvik2::StandardVM* pVM;
  QYSZorvik2::Object* pOwner;  // the thread object; the processor does not use it
  // What the last PrepareExecution found: the id of ip's code block (0 for
  // none) and generationBlocks then. The block caches, blockStack and the
  // code pointers describe the machine's blocks as they were at that
  // generation; Reset makes them unknown (0).
  uint32_t idCodeBlock = 0;
  uint64_t generationCaches = 0;
  // Levels of SSystem::g_mutexGlobal ("SSystem::LockSystem") and of
  // mutexQuickLock that this context's scripts took and still hold; a run
  // that ends releases those it took (ContextShell::ReleaseHeldLocks).
  uint32_t countSystemLocks = 0;
  uint32_t countQuickLocks = 0;
  // Set by the run loop that serves this context's system calls while it
  // runs: translated code hands a system call to it in place, as the loop
  // would serve it after the interpreter returned, and leaves when the
  // answer is not 0. Flags the call gave that the context does not hold
  // wait in flagsServed for the loop. Reset leaves both.
  uint32_t (*procServeSystemCall)(Context* context, int32_t index) = nullptr;
  uint32_t flagsServed = 0;
};

// The default lookups. Cached: cacheBlock first, then the machine's
// FindMemoryBlock without its lock. Direct: FindMemoryBlock under the machine
// lock. Both fail without a machine.
ZORVIK_API int LookupBlockCached(Context* context, MEMORY_BLOCK& out, uint32_t low, uint32_t high);
// The entry of cacheBlock that serves block id high.
inline uint32_t BlockCacheIndex(uint32_t high) { return (high ^ (high >> 21)) & 31; }
ZORVIK_API int LookupBlockDirect(Context* context, MEMORY_BLOCK& out, uint32_t low, uint32_t high);

// The tables that every context starts from.
ZORVIK_API extern const OpcodeHandler initialOpcodeTable[256];
ZORVIK_API extern const LoadRoutine initialLoadTable[8];
ZORVIK_API extern const StoreRoutine initialStoreTable[8];

// Machine-wide globals, shared by every context of every machine.
ZORVIK_API extern uint32_t maskGlobalInterrupt;   // FLAG_GLOBAL_STOP while stopped
ZORVIK_API extern uint32_t countRuningContext;    // counted contexts inside the interpreter
ZORVIK_API extern uint32_t countAssertLocked;     // nesting depth of AssertLock
ZORVIK_API extern SSystem::SSignalEvent* signalLeave;     // a context left for the stop
ZORVIK_API extern SSystem::SSignalEvent* signalUnlocked;  // the last AssertUnlock
ZORVIK_API extern SSystem::SCriticalSection* mutexGlobalAtomic;
ZORVIK_API extern SSystem::SCriticalSection* mutexQuickLock;
ZORVIK_API extern NATIVE_ARENA arenaNative;
// Grows by one at every AssertLock once no context is inside the interpreter:
// the machines' block descriptions change only under the stop, so a context
// whose caches were filled at the current value may keep them (it starts at
// 1; a context's 0 matches nothing).
ZORVIK_API extern uint64_t generationBlocks;
inline uint64_t LoadGenerationBlocks() {
  return __atomic_load_n(&generationBlocks, __ATOMIC_SEQ_CST);
}

// One named system call. The table ends with an entry whose name is null.
struct SYSCALL_ENTRY {
  const char* name;
  SysCallFunction function;
};
ZORVIK_API extern SYSCALL_ENTRY entrySysCall[];
// Entries before the terminator, counted by Initialize.
ZORVIK_API extern uint32_t countSysCall;

// Counted start-up and shut-down of the processor: the first Initialize
// starts the engine (SSystem::Initialize), creates the locks and events and
// sorts entrySysCall by name; the last Finalize deletes them and shuts the
// engine down.
ZORVIK_API void Initialize();
ZORVIK_API void Finalize();
// Sorts the entries before the terminator by name in signed byte order (a
// prefix before its extensions; equal names keep their order); returns their
// count.
ZORVIK_API uint32_t SortSysCallTable(SYSCALL_ENTRY* table);

// The machine-wide stop: AssertLock returns once no context of the process is
// inside the interpreter, and none enters until the matching AssertUnlock.
// Pairs nest; any thread may hold one. Must be called outside the interpreter
// (from a system call, a native or the host).
ZORVIK_API void AssertLock();
ZORVIK_API void AssertUnlock();

// Inside words: the cheap form of the running count, for the entries that
// happen around every native (the shell's run loop). A context says it is
// inside the interpreter by a plain store to a word of its own, listed
// here, which only the thread running the context writes (a depth: 0
// outside). The store needs no barrier of its own because AssertLock, after
// raising the stop, makes every thread of the process execute one
// (ZPlatform::ProcessBarrier) before it reads the words: a context whose
// store the barrier did not make visible has not read the stop bit yet, and
// reads it raised. True when the library loaded and the kernel gave that
// barrier; else (and under ThreadSanitizer, which does not model it) every
// entry takes the locked count.
ZORVIK_API extern bool useInsideWords;
ZORVIK_API void ListInsideWord(const uint32_t* word);
ZORVIK_API void UnlistInsideWord(const uint32_t* word);
// Contexts inside the interpreter now: countRuningContext plus the listed
// words that are not 0.
ZORVIK_API uint32_t CountContextsInside();
// Orders the caller against the contexts' plain entries: every store a
// context made before such an entry's first load (its inside word, a
// native's stamp) is visible to the caller's loads after this call, and the
// caller's stores before it are visible to that context's loads after the
// call returns. Nothing is needed with the locked count or with one thread
// in the process.
ZORVIK_API void OrderPlainEntries();

}  // namespace QYSZorvik2Processor
