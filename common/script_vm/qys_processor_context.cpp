// The processor context: reset, address translation, run state, exception
// text and the two default block lookups.
#include <cstddef>
#include <cstring>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"

namespace QYSZorvik2Processor {

// Translated code addresses register n at 8n from the context and stores
// register pairs aligned.
static_assert(offsetof(Context, regs) == 0, "registers first");
// The registers sit at offset 0, so register n is at context + 8n, and a pair that starts at an
// even n is 16-byte aligned only if the context itself is. The size being a multiple of 16 keeps
// that true for each element of an array of contexts.
static_assert(alignof(Context) == 16 && sizeof(Context) % 16 == 0, "16-byte aligned context");

namespace {

// The constant registers and their values.
struct ConstantRegister {
  uint8_t number;
  uint64_t value;
};
// Reset writes these after it zeroes the register file, so a register added here gets its value on
// each reset. The last two values are the bit patterns of the doubles 1.0 and pi.
constexpr ConstantRegister kConstantRegisters[] = {
    {REG_ONE, 1},
    {REG_FILL, ~uint64_t{0}},
    {REG_FFFFFFFF, 0xFFFFFFFF},
    {REG_FFFF, 0xFFFF},
    {REG_FF, 0xFF},
    {REG_DOUBLE_ONE, 0x3FF0000000000000ull},
    {REG_PI, 0x400921FB54442D18ull},
};

// Reset puts this in the high half of ip, so a fresh context starts at 0x0100000000000000: block
// 0x01000000, offset 0.
constexpr uint32_t kInitialCodeBlock = 0x01000000;

}  // namespace

// These four members are set here because Reset does not assign them; they keep their values when
// a context is reset later. textException must be null before the first SetExceptionText, which
// frees the old pointer.
Context::Context(uint64_t stackPointer)
    : textException(nullptr), countFrameWait(0), pVM(nullptr), pOwner(nullptr) {
  Reset(stackPointer);
}

Context::~Context() { SetExceptionText(nullptr); }

// The order matters: the memset clears the whole register file, so sp and the constant registers
// have to be written after it.
void Context::Reset(uint64_t stackPointer) {
  std::memset(regs, 0, sizeof(regs));
  regs[REG_SP] = stackPointer;
  for (const ConstantRegister& constant : kConstantRegisters) {
    regs[constant.number] = constant.value;
  }
  ip = uint64_t{kInitialCodeBlock} << 32;
  flagsInterrupt = 0;
  indexSysCall = 0;
  countArgumentSlots = 0;
  stateRunning = STATE_ENDED;
  ptrCode = nullptr;
  sizeCode = 0;
  ptrNativeEntry = nullptr;
  ptrCodeImage = nullptr;
  procLookupBlock = LookupBlockCached;
  procLookupBlockDirect = LookupBlockDirect;
  blockStack = MEMORY_BLOCK{};
  for (MEMORY_BLOCK& entry : cacheLoad) {
    entry = MEMORY_BLOCK{};
  }
  for (MEMORY_BLOCK& entry : cacheStore) {
    entry = MEMORY_BLOCK{};
  }
  // Clearing the mask is what invalidates cacheBlock. A zeroed entry alone would look like a hit
  // for block id 0.
  maskBlockCache = 0;
  for (MEMORY_BLOCK& entry : cacheBlock) {
    entry = MEMORY_BLOCK{};
  }
  idCodeBlock = 0;
  generationCaches = 0;
  entryOpcode.RestoreInitial(initialOpcodeTable);
  entryLoad.RestoreInitial(initialLoadTable);
  entryStore.RestoreInitial(initialStoreTable);
}

// It goes through the direct lookup, so translating an address leaves the context's block caches
// as they were. With offsetBase 0x1000 and sizeBlock 0x100, low 0x10F8 with size 8 gives offset
// 0xF8 and ends exactly at 0x100, which passes; size 9 returns null.
void* Context::TranslateAddress(uint32_t low, uint32_t high, uint32_t size) {
  MEMORY_BLOCK block{};
  if (!procLookupBlockDirect(this, block, low, high) || !block.ptrData) {
    return nullptr;
  }
  const uint32_t offset = low - block.offsetBase;
  // An address below the block's base wraps to a large offset, negative as a signed value: 0x0FFF
  // - 0x1000 is 0xFFFFFFFF. The sum is taken in 64 bits so that a large size cannot wrap past the
  // test.
  if (static_cast<int32_t>(offset) < 0 || uint64_t{offset} + size > block.sizeBlock) {
    return nullptr;
  }
  return block.ptrData + offset;
}

int32_t Context::SetRunState(int32_t state) {
  SSystem::SCriticalSection::Scope guard(*SSystem::g_csmutexGlobal);
  return SetRunStateLocked(state);
}

// Takes no lock itself; SetRunState is the entry that does. The new state is stored before the
// flag is raised, so whoever reacts to the flag looks for a state that is already there. The flag
// is raised even when the state stays the same.
int32_t Context::SetRunStateLocked(int32_t state) {
  const int32_t previous = __atomic_exchange_n(&stateRunning, state, __ATOMIC_SEQ_CST);
  RaiseFlags(FLAG_RUN_STATE_CHANGED);
  return previous;
}

// The copy is made before the old text goes, so a context's own text may be
// passed in again.
void Context::SetExceptionText(const char16_t* text) {
  char16_t* copy = nullptr;
  if (text) {
    size_t length = 0;
    while (text[length] != 0) {
      ++length;
    }
    // The terminator is counted in: two characters take 6 bytes. An empty text still gets a copy
    // and raises the flag, while null removes both.
    const size_t bytes = (length + 1) * sizeof(char16_t);
    copy = static_cast<char16_t*>(SSystem::AllocateMemory(bytes));
    std::memcpy(copy, text, bytes);
  }
  vkl_stub_free(textException);
  textException = copy;
  if (copy) {
    RaiseFlags(FLAG_EXCEPTION_TEXT);
  } else {
    ClearFlags(FLAG_EXCEPTION_TEXT);
  }
}

int LookupBlockCached(Context* context, MEMORY_BLOCK& out, uint32_t, uint32_t high) {
  QYSZorvik2::StandardVM* machine = context->pVM;
  if (!machine) {
    out.sizeBlock = 0;
    return 0;
  }
  const uint32_t index = BlockCacheIndex(high);
  const uint32_t bit = 1u << index;
  MEMORY_BLOCK& cached = context->cacheBlock[index];
  // The mask bit shows that the slot was filled successfully, and the id comparison tells apart
  // the blocks that share a slot.
  if ((context->maskBlockCache & bit) && cached.idBlock == high) {
    out = cached;
    return 1;
  }
  // The machine may have filled part of the entry before it failed, so a
  // failure leaves the entry invalid, never half-described.
  if (!machine->FindMemoryBlock(cached, high)) {
    context->maskBlockCache &= ~bit;
    out.sizeBlock = 0;
    return 0;
  }
  context->maskBlockCache |= bit;
  out = cached;
  return 1;
}

// Searches the machine on each call, under machine_lock, and writes only to out. On failure
// sizeBlock is 0, so a caller's bounds test rejects a nonempty access.
int LookupBlockDirect(Context* context, MEMORY_BLOCK& out, uint32_t, uint32_t high) {
  QYSZorvik2::StandardVM* machine = context->pVM;
  if (!machine) {
    out.sizeBlock = 0;
    return 0;
  }
  SSystem::SCriticalSection::Scope guard(machine->machine_lock);
  if (!machine->FindMemoryBlock(out, high)) {
    out.sizeBlock = 0;
    return 0;
  }
  return 1;
}

}  // namespace QYSZorvik2Processor
