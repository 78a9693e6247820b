// QYSZorvik2Processor::ContextShell: the run loop and the services of the
// flag bits that it serves itself.
#include "common/script_vm/qys_context_shell.h"

#include <chrono>
#include <thread>

#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_retirement_stamps.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_signal_event.h"

namespace QYSZorvik2Processor {

const char16_t* const kTextMemoryRead = u"メモリ読み込み例外が発生しました";
const char16_t* const kTextMemoryWrite = u"メモリ書き出し例外が発生しました";
const char16_t* const kTextStackOverflow = u"スタックオーバーフロー例外が発生しました";
const char16_t* const kTextIllegalInstruction = u"不正な命令が実行されました";
const char16_t* const kTextZeroDivision = u"ゼロ除算例外が発生しました";
const char16_t* const kTextStackExtend = u"処理されないスタック拡張例外が発生しました";
const char16_t* const kTextFarJump = u"処理されない far jump 例外が発生しました";
const char16_t* const kTextObjectMode = u"object mode 例外が発生しました";
const char16_t* const kTextSystemCall = u"処理されないシステムコール例外が発生しました";
const char16_t* const kTextNoMachine = u"仮想マシンが見つかりません";
const char16_t* const kTextInvalidInstructionPointer = u"命令ポインタが不正です";

VKL_IMPLEMENT_RUNTIME_CLASS(ContextShell, "QYSZorvik2Processor::ContextShell", VKLObject)

namespace {

constexpr int kWaitStepMilliseconds = 10;
constexpr int kFramesLeft = 5;

void SleepStep() { std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMilliseconds)); }

// Empties a 4-entry cache: id 0 and size 0 match only addresses of block 0,
// which never exists, and those fault.
void ClearCache(MEMORY_BLOCK (&cache)[4]) {
  for (MEMORY_BLOCK& entry : cache) {
    entry.idBlock = 0;
    entry.sizeBlock = 0;
    entry.limitWord = 0;
  }
}

}  // namespace

ContextShell::ContextShell() : Context(0) {
  ListShell(this);
  ListInsideWord(&depthInside);
}

ContextShell::~ContextShell() {
  UnlistInsideWord(&depthInside);
  UnlistShell(this);
}

bool ContextShell::FindCodeBlock(MEMORY_BLOCK& code, const uint8_t*& nativeEntry,
                                 const uint8_t*& image) {
  if (!pVM) {
    return LookUpCodeBlock(code, nativeEntry, image, procLookupBlockDirect);
  }
  SSystem::SCriticalSection::Scope guard(pVM->machine_lock);
  return LookUpCodeBlock(code, nativeEntry, image, procLookupBlockDirect);
}

bool ContextShell::LookUpCodeBlock(MEMORY_BLOCK& code, const uint8_t*& nativeEntry,
                                   const uint8_t*& image, LookupRoutine lookup) {
  nativeEntry = nullptr;
  image = nullptr;
  const uint32_t high = IpHigh();
  if (!IsCodeBlockId(high) || !lookup(this, code, IpLow(), high)) {
    return false;
  }
  image = code.ptrData;
  if (pVM) {
    QYSZorvik2::Object* object = pVM->GetObject(high);
    nativeEntry = object ? static_cast<const uint8_t*>(object->GetSubBuffer(0)) : nullptr;
    // The lookup describes a translated block by its unmarked image; the
    // dispatch reads the marked bytes, where the entries are.
    MEMORY_BLOCK marked{};
    if (nativeEntry && object->GetMemoryBlock(marked) && marked.ptrData) {
      code.ptrData = marked.ptrData;
    }
  }
  // Code offsets are offsets from the block's first byte: code blocks have
  // base 0.
  return code.ptrData && code.offsetBase == 0 && IpLow() < code.sizeBlock;
}

// Run calls it while the context counts as running: the machine's tables
// change only while no context does, so its lookups take no machine lock.
void ContextShell::PrepareExecution() {
  ClearCache(cacheLoad);
  ClearCache(cacheStore);
  maskBlockCache = 0;
  generationCaches = LoadGenerationBlocks();
  idCodeBlock = 0;
  ptrCode = nullptr;
  sizeCode = 0;
  ptrNativeEntry = nullptr;
  ptrCodeImage = nullptr;
  MEMORY_BLOCK code{};
  const uint8_t* nativeEntry;
  const uint8_t* image;
  const bool found = DescribeCodeBlock(code, nativeEntry, image);
  if (found) {
    idCodeBlock = IpHigh();
    ptrCode = code.ptrData;
    sizeCode = code.sizeBlock;
    ptrNativeEntry = nativeEntry;
    ptrCodeImage = image;
  }
  // The flag word becomes FLAG_FAR_JUMP when there is no code to run, else 0,
  // but a run-state change or a request raised by another thread since the
  // last check must survive, or the running loop would never see it. A word
  // that holds only those already (the usual case) is left alone.
  constexpr uint32_t kKept = FLAG_RUN_STATE_CHANGED | FLAG_REQUEST;
  const uint32_t wanted = found ? 0u : uint32_t{FLAG_FAR_JUMP};
  uint32_t old = LoadFlags();
  while ((old & ~kKept) != wanted &&
         !__atomic_compare_exchange_n(&flagsInterrupt, &old, wanted | (old & kKept), false,
                                      __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
  const uint64_t sp = regs[REG_SP];
  if (!DescribeStackBlock()) {
    blockStack.sizeBlock = 0;
  }
  blockStack.idBlock = static_cast<uint32_t>(sp >> 32);
  // The stack is never a code block: stack writes would rewrite code.
  if (IsCodeBlockId(blockStack.idBlock)) {
    blockStack.sizeBlock = 0;
  }
}

bool ContextShell::UsesKeptBlock(const KeptBlock& kept, uint32_t high) {
  if (kept.generation != generationCaches || kept.machine != pVM || pVM == nullptr || kept.found.idBlock != high ||
      procLookupBlock != &LookupBlockCached) {
    return false;
  }
  const uint32_t index = BlockCacheIndex(high);
  cacheBlock[index] = kept.found;
  maskBlockCache |= 1u << index;
  return true;
}

void ContextShell::KeepBlock(KeptBlock& kept, uint32_t high) {
  const uint32_t index = BlockCacheIndex(high);
  kept.generation = 0;
  if (pVM != nullptr && procLookupBlock == &LookupBlockCached && (maskBlockCache & (1u << index)) != 0 &&
      cacheBlock[index].idBlock == high) {
    kept.generation = generationCaches;
    kept.machine = pVM;
    kept.found = cacheBlock[index];
  }
}

bool ContextShell::DescribeCodeBlock(MEMORY_BLOCK& code, const uint8_t*& nativeEntry, const uint8_t*& image) {
  const uint32_t high = IpHigh();
  KeptBlock& kept = keptCode[high & 1];
  if (IsCodeBlockId(high) && UsesKeptBlock(kept, high)) {
    code = kept.code;
    nativeEntry = kept.nativeEntry;
    image = kept.image;
    return true;
  }
  if (!LookUpCodeBlock(code, nativeEntry, image, pVM ? procLookupBlock : procLookupBlockDirect)) {
    return false;
  }
  KeepBlock(kept, high);
  kept.code = code;
  kept.nativeEntry = nativeEntry;
  kept.image = image;
  return true;
}

bool ContextShell::DescribeStackBlock() {
  const uint64_t sp = regs[REG_SP];
  const auto high = static_cast<uint32_t>(sp >> 32);
  if (UsesKeptBlock(keptStack, high)) {
    blockStack = keptStack.found;
    return true;
  }
  if (!procLookupBlock(this, blockStack, static_cast<uint32_t>(sp), high)) {
    return false;
  }
  KeepBlock(keptStack, high);
  return true;
}

// Counted as running, with no stop raised: no table change has begun since
// the generation was read, so caches of that generation still hold.
inline bool ContextShell::KeepsCaches() const {
  return generationCaches == LoadGenerationBlocks() && ptrCode != nullptr &&
         IpHigh() == idCodeBlock &&
         static_cast<uint32_t>(regs[REG_SP] >> 32) == blockStack.idBlock;
}

// The context counts as inside the interpreter from here: by its own word
// (only this thread writes it, so the depth needs no locked add), or by the
// locked count. The compiler keeps the word's store before the loads that
// follow; the processor may still let those loads pass it, which AssertLock's
// process barrier answers for (see there).
[[gnu::always_inline]] inline void ContextShell::CountInside() {
  if (useInsideWords) {
    __atomic_store_n(&depthInside, depthInside + 1, __ATOMIC_RELAXED);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    return;
  }
  __atomic_add_fetch(&countRuningContext, 1, __ATOMIC_SEQ_CST);
}

// A release store: whatever the context did inside comes before the 0 (or
// the lower depth) that a stop reads.
[[gnu::always_inline]] inline void ContextShell::CountOutside() {
  if (useInsideWords) {
    __atomic_store_n(&depthInside, depthInside - 1, __ATOMIC_RELEASE);
    return;
  }
  __atomic_sub_fetch(&countRuningContext, 1, __ATOMIC_SEQ_CST);
}

// Inside before the stop bit is read: a table change raises the bit and
// then waits until no context is inside, so it never meets the lookups of
// PrepareExecution.
uint32_t ContextShell::EnterInterpreter(bool afterNative) {
  CountInside();
  uint32_t flags = __atomic_load_n(&maskGlobalInterrupt, __ATOMIC_SEQ_CST);
  if (!(flags & FLAG_GLOBAL_STOP)) {
    const bool kept = farJumpKept;
    farJumpKept = false;
    if ((!afterNative || !KeepsCaches()) && !(kept && SwitchesToKeptBlock())) {
      PrepareExecution();
    }
    flags = ExecuteCounted();
  }
  CountOutside();
  flags |= flagsServed;
  flagsServed = 0;
  return flags;
}

// A native that ran code of this context nested gave it its run state back
// (which raises FLAG_RUN_STATE_CHANGED): with nothing else raised and the
// state still running, the bit is served here, as the run loop serves it
// (cleared before the state is read, so a change made meanwhile raises it
// again), and the code goes on after the call.
[[gnu::always_inline]] inline uint32_t ContextShell::TakeRunStateChange(uint32_t flags) {
  if (flags != FLAG_RUN_STATE_CHANGED) {
    return flags;
  }
  ClearFlags(FLAG_RUN_STATE_CHANGED);
  return LoadRunState() == STATE_RUNNING ? 0 : uint32_t{FLAG_RUN_STATE_CHANGED};
}

// Translated code stores the low half of ip alone right before it hands a
// system call over: reading the halves as they were written lets the store
// forward, where one 8-byte read of it would wait until the store reached
// the cache. Atomic reads, so the compiler keeps them apart.
namespace {
uint32_t LoadIpHalf(const Context* context, int half) {
  using Half = uint32_t __attribute__((may_alias));
  return __atomic_load_n(reinterpret_cast<const Half*>(&context->ip) + half, __ATOMIC_RELAXED);
}
}  // namespace

// What Run does with a system call the interpreter returned for: the call
// runs outside the running count, and the code goes on in place only when
// it raised nothing, left ip after the instruction, no stop began and the
// caches still hold (else the loop prepares again, as after a flag).
uint32_t ContextShell::ServeSystemCallInPlace(Context* context, int32_t index) {
  auto* shell = static_cast<ContextShell*>(context);
  const uint32_t nextLow = LoadIpHalf(shell, 0);
  const uint32_t nextHigh = LoadIpHalf(shell, 1);
  shell->indexSysCall = index;
  // The native's stamp is stored before the context leaves: the locked
  // decrement orders it before every read the native makes, and with inside
  // words the retirer's process barrier does (RetireMemory). It needs no
  // barrier of its own.
  EnterNativeBeforeBarrier(shell->stampNative);
  shell->CountOutside();
  shell->ClearSystemCallFlag();
  const uint32_t failure = shell->CallNative();
  LeaveNativeCall(shell->stampNative);
  const uint32_t flags = failure != 0 ? failure : shell->TakeRunStateChange(shell->LoadFlags());
  shell->CountInside();
  const bool stop = (__atomic_load_n(&maskGlobalInterrupt, __ATOMIC_SEQ_CST) & FLAG_GLOBAL_STOP) != 0;
  if (flags == 0 && !stop && shell->IpLow() == nextLow && shell->IpHigh() == nextHigh && shell->KeepsCaches()) {
    return 0;
  }
  shell->flagsServed |= flags;
  shell->RaiseFlags(FLAG_RUN_STATE_CHANGED);
  return 1;
}

uint32_t ContextShell::Run() {
  if (LoadRunState() == STATE_WAITING_FRAMES && CountDownFrameWait() == kFramesLeft) {
    return 0;
  }
  // A state that is running already (a call nested in the context's own
  // native) is left as it is: swapping it for itself would change nothing.
  int32_t state = LoadRunState();
  while (state != STATE_RUNNING && !(state == STATE_SUSPENDED && __atomic_load_n(&holdForSave, __ATOMIC_SEQ_CST)) &&
         !__atomic_compare_exchange_n(&stateRunning, &state, STATE_RUNNING, false,
                                      __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
  if (LoadRunState() == STATE_SUSPENDED) {
    return 0;
  }
  // The loop serves the system calls of translated code in place while it
  // runs (a nested run serves its own and gives the outer one back).
  struct ServingInPlace {
    explicit ServingInPlace(Context* context)
        : context(context), previous(context->procServeSystemCall) {
      context->procServeSystemCall = &ContextShell::ServeSystemCallInPlace;
    }
    ~ServingInPlace() { context->procServeSystemCall = previous; }
    Context* context;
    uint32_t (*previous)(Context*, int32_t);
  } serving(this);
  bool afterNative = false;
  for (;;) {
    uint32_t flags = EnterInterpreter(afterNative);
    afterNative = false;
    if (flags & FLAGS_SERVED) {
      if (flags & FLAG_GLOBAL_STOP) {
        flags = WaitGlobalUnlock(flags);
        if (flags == 0) {
          continue;
        }
      }
      if (flags & FLAG_SYSTEM_CALL) {
        flags = HandleSystemCall(flags);
        if (flags == 0) {
          afterNative = true;
          continue;
        }
      }
      if (flags & FLAG_STACK_EXTEND) {
        flags = ExtendStack(flags);
      }
      if (flags & FLAG_FAR_JUMP) {
        flags = HandleFarJump(flags);
      }
      if (flags & FLAG_RUN_STATE_CHANGED) {
        ClearFlags(FLAG_RUN_STATE_CHANGED);
        flags &= ~FLAG_RUN_STATE_CHANGED;
      }
      if (flags & FLAG_REQUEST) {
        flags = ServeRequests(flags);
      }
      if (flags & FLAG_BREAK) {
        flags = HandleBreak(flags);
      }
      if (LoadRunState() != STATE_RUNNING) {
        return flags;
      }
    }
    if (flags != 0) {
      return flags;
    }
  }
}

int ContextShell::WaitWhileSuspended() {
  while (LoadRunState() == STATE_SUSPENDED) {
    SleepStep();
  }
  return 0;
}

int ContextShell::CountDownFrameWait() {
  if (countFrameWait < 0) {
    return kFramesLeft;
  }
  if (countFrameWait > 0) {
    --countFrameWait;
  }
  return countFrameWait > 0 ? kFramesLeft : 0;
}

uint32_t ContextShell::WaitGlobalUnlock(uint32_t flags) {
  if (signalLeave) {
    signalLeave->SetSignal();
  }
  if (pVM) {
    pVM->WaitForContext(this, signalUnlocked, QYSZorvik2::StandardVM::WAIT_WITHOUT_END);
  } else {
    while (LoadRunState() == STATE_RUNNING &&
           (__atomic_load_n(&maskGlobalInterrupt, __ATOMIC_SEQ_CST) & FLAG_GLOBAL_STOP)) {
      if (signalUnlocked) {
        signalUnlocked->Wait(kWaitStepMilliseconds);
      } else {
        SleepStep();
      }
    }
  }
  return (flags | LoadFlags()) & ~FLAG_GLOBAL_STOP;
}

// Only the context's own code raises the bit, and a call served in place
// never does: the locked clear is left out where it would change nothing.
inline void ContextShell::ClearSystemCallFlag() {
  if ((LoadFlags() & FLAG_SYSTEM_CALL) != 0) {
    ClearFlags(FLAG_SYSTEM_CALL);
  }
}

uint32_t ContextShell::HandleSystemCall(uint32_t flags) {
  ClearSystemCallFlag();
  flags &= ~FLAG_SYSTEM_CALL;
  uint32_t failure;
  {
    NativeCallScope native(this);
    failure = CallNative();
  }
  return flags | (failure != 0 ? failure : TakeRunStateChange(LoadFlags()));
}

// Natives read their arguments through a host pointer: they get the slots
// between sp and the end of the stack block, counted, and nothing when sp is
// not an aligned position inside that block.
[[gnu::always_inline]] inline uint32_t ContextShell::CallNative() {
  countArgumentSlots = 0;
  if (!pVM) {
    SetExceptionText(kTextNoMachine);
    return FLAG_EXCEPTION_TEXT;
  }
  const uint64_t sp = regs[REG_SP];
  const uint32_t offset = static_cast<uint32_t>(sp) - blockStack.offsetBase;
  if (static_cast<uint32_t>(sp >> 32) != blockStack.idBlock || !blockStack.ptrData ||
      static_cast<int32_t>(offset) < 0 || offset > blockStack.sizeBlock || (offset & 7) != 0) {
    return FLAG_MEMORY_READ;
  }
  countArgumentSlots = (blockStack.sizeBlock - offset) / 8;
  uint64_t* arguments = reinterpret_cast<uint64_t*>(blockStack.ptrData + offset);
  const char16_t* error = pVM->CallNativeByIndex(this, static_cast<uint32_t>(indexSysCall), arguments);
  if (error) {
    SetExceptionText(error);
    return FLAG_EXCEPTION_TEXT;
  }
  return 0;
}

// A jump into a block a run of this context described at the generation
// that still holds (a compiled method's code and its caller's, in turn)
// needs no look-up under the machine lock to be known good: the next
// PrepareExecution describes it again inside, where a table change that
// began meanwhile makes it look the block up, and a block it no longer
// finds comes back here with a far jump, when the kept one is stale.
bool ContextShell::KeepsTargetBlock() const {
  const uint32_t high = IpHigh();
  const KeptBlock& kept = keptCode[high & 1];
  return IsCodeBlockId(high) && pVM != nullptr && kept.machine == pVM && kept.generation != 0 &&
         kept.generation == LoadGenerationBlocks() && kept.found.idBlock == high && kept.code.ptrData != nullptr &&
         kept.code.offsetBase == 0 && IpLow() < kept.code.sizeBlock;
}

bool ContextShell::SwitchesToKeptBlock() {
  const uint32_t high = IpHigh();
  const KeptBlock& kept = keptCode[high & 1];
  if (generationCaches != LoadGenerationBlocks() || ptrCode == nullptr ||
      static_cast<uint32_t>(regs[REG_SP] >> 32) != blockStack.idBlock || !KeepsTargetBlock() ||
      kept.generation != generationCaches || !UsesKeptBlock(kept, high)) {
    return false;
  }
  idCodeBlock = high;
  ptrCode = kept.code.ptrData;
  sizeCode = kept.code.sizeBlock;
  ptrNativeEntry = kept.nativeEntry;
  ptrCodeImage = kept.image;
  return true;
}

uint32_t ContextShell::HandleFarJump(uint32_t flags) {
  ClearFlags(FLAG_FAR_JUMP);
  flags &= ~FLAG_FAR_JUMP;
  if (ip == kReturnToHost) {
    __atomic_store_n(&stateRunning, STATE_ENDED, __ATOMIC_SEQ_CST);
    return flags;
  }
  if (KeepsTargetBlock()) {
    farJumpKept = true;
    return flags;
  }
  MEMORY_BLOCK code{};
  const uint8_t* nativeEntry;
  const uint8_t* image;
  if (FindCodeBlock(code, nativeEntry, image)) {
    return flags;
  }
  SetExceptionText(kTextInvalidInstructionPointer);
  return flags | FLAG_EXCEPTION_TEXT;
}

uint32_t ContextShell::HandleBreak(uint32_t flags) {
  if (pVM) {
    return pVM->OnBreak(this, flags);
  }
  ClearFlags(FLAG_BREAK);
  return flags & ~FLAG_BREAK;
}

uint32_t ContextShell::ServeRequests(uint32_t flags) {
  ClearFlags(FLAG_REQUEST);
  return flags & ~FLAG_REQUEST;
}

const char16_t* ContextShell::GetExceptionText(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char16_t* const* text;
  } kFaults[] = {
      {FLAG_MEMORY_READ, &kTextMemoryRead},     {FLAG_MEMORY_WRITE, &kTextMemoryWrite},
      {FLAG_STACK_OVERFLOW, &kTextStackOverflow}, {FLAG_ILLEGAL, &kTextIllegalInstruction},
      {FLAG_ZERO_DIVISION, &kTextZeroDivision},  {FLAG_EXCEPTION_TEXT, nullptr},
  };
  static const struct {
    uint32_t bit;
    const char16_t* const* text;
  } kServed[] = {
      {FLAG_STACK_EXTEND, &kTextStackExtend},
      {FLAG_FAR_JUMP, &kTextFarJump},
      {FLAG_OBJECT_MODE, &kTextObjectMode},
      {FLAG_SYSTEM_CALL, &kTextSystemCall},
  };
  if (flags & FLAGS_FAULT) {
    for (const auto& fault : kFaults) {
      if (flags & fault.bit) {
        return fault.text ? *fault.text : textException;
      }
    }
    return nullptr;
  }
  for (const auto& served : kServed) {
    if (flags & served.bit) {
      return *served.text;
    }
  }
  return nullptr;
}

}  // namespace QYSZorvik2Processor
