// QYSZorvik2Processor::ContextShell: calls into scripts, the script stack
// seen from the host, and script exceptions.
#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"

namespace QYSZorvik2Processor {

const char16_t* const kTextStackAllocation = u"スタックオーバーフローが発生しました";
const char16_t* const kTextUnhandledThrow = u"処理されない例外がスローされました";

namespace {

// The most slots one push may take: the whole of the largest stack.
constexpr int kShellMaxPushSlots = 0x1000000 / 8;

uint32_t ShellLow(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t ShellHigh(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

size_t ShellTextUnits(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return length;
}

// Copies size bytes at a VM address under the machine lock, so no other
// thread can take the block away between the lookup and the copy.
bool ReadShellMemory(ContextShell* shell, uint64_t address, void* out, uint32_t size) {
  auto read = [&] {
    const void* host = shell->TranslateAddress(ShellLow(address), ShellHigh(address), size);
    if (host == nullptr) {
      return false;
    }
    std::memcpy(out, host, size);
    return true;
  };
  if (shell->pVM == nullptr) {
    return read();
  }
  SSystem::SCriticalSection::Scope guard(shell->pVM->machine_lock);
  return read();
}

bool ReadShellWord(ContextShell* shell, uint64_t address, uint64_t& value) {
  return ReadShellMemory(shell, address, &value, 8);
}

}  // namespace

// A handler whose address names no code runs no instruction and would take
// its own exception again for ever: that exception ends the run as one
// without handler. (A handler that runs and faults runs instructions, like
// any loop; a stop ends it.)
const char16_t* ContextShell::RunHandlingExceptions() {
  bool inHandler = false;
  uint64_t handler = 0;
  for (;;) {
    const uint32_t flags = Run();
    if (const char16_t* text = GetExceptionText(flags)) {
      if (inHandler && ip == handler) {
        return text;
      }
      if (const char16_t* unhandled = ThrowMessageException(text)) {
        return unhandled;
      }
      inHandler = true;
      handler = ip;
    } else {
      inHandler = false;
      if (flags & FLAGS_SERVED) {
        return nullptr;
      }
      if (LoadRunState() == STATE_SUSPENDED && WaitWhileSuspended() == STATE_SUSPENDED) {
        return nullptr;
      }
    }
    if (LoadRunState() != STATE_RUNNING) {
      return nullptr;
    }
  }
}

const char16_t* ContextShell::ThrowMessageException(const char16_t* text) {
  // The handler record: the handler's address, then 8 bytes of the
  // compiled code's own.
  uint64_t record[2];
  if (!ReadShellMemory(this, regs[REG_XP], record, sizeof(record))) {
    return text;
  }
  const uint64_t handler = record[0];
  uint64_t message = 0;
  if (text != nullptr && pVM != nullptr) {
    const size_t bytes = (ShellTextUnits(text) + 1) * sizeof(char16_t);
    auto* object = new QYSZorvik2::BufferObject;
    if (bytes <= SSystem::kMaxScriptBufferBytes &&
        object->Allocate(static_cast<uint32_t>(bytes), 0) == 0 && object->data != nullptr) {
      std::memcpy(object->data, text, bytes);
      AssertLock();
      message = pVM->RegisterObject(object, QYSZorvik2::StandardVM::KIND_PRIVATE);
      AssertUnlock();
    }
    if (message == 0) {
      delete object;
    }
  }
  regs[REG_EXCEPTION_CODE] = kMessageExceptionCode;
  regs[REG_EXCEPTION_CODE + 1] = message;
  regs[REG_EXCEPTION_CODE + 2] = 0;
  regs[REG_EXCEPTION_CODE + 3] = 0;
  const uint32_t oldHigh = IpHigh();
  ip = handler;
  if (IpHigh() != oldHigh) {
    RaiseFlags(FLAG_FAR_JUMP);
  }
  return nullptr;
}

ContextShell::RunBlocks ContextShell::SaveRunBlocks() const {
  return {blockStack, ptrCode, ptrNativeEntry, ptrCodeImage, generationCaches, sizeCode, idCodeBlock};
}

void ContextShell::RestoreRunBlocks(const RunBlocks& blocks) {
  blockStack = blocks.stack;
  ptrCode = blocks.code;
  ptrNativeEntry = blocks.nativeEntry;
  ptrCodeImage = blocks.image;
  generationCaches = blocks.generation;
  sizeCode = blocks.sizeCode;
  idCodeBlock = blocks.idCode;
}

// A call that fails leaves sp where it was before it: the thread that made
// it (the machine's main thread above all) is used again.
const char16_t* ContextShell::CallFunction(uint32_t low, uint32_t high, const uint64_t* values,
                                           int count) {
  const uint64_t spBefore = regs[REG_SP];
  // The values, and below them the return to the host: one allocation for
  // what two pushes would leave.
  void* slots = nullptr;
  if (count < 0) {
    count = 0;
  }
  if (const char16_t* error = AllocateStack(slots, count + 1)) {
    regs[REG_SP] = spBefore;
    return error;
  }
  const uint64_t end = kReturnToHost;
  std::memcpy(slots, &end, 8);
  if (count > 0) {
    std::memcpy(static_cast<uint8_t*>(slots) + 8, values, 8 * static_cast<size_t>(count));
  }
  ip = uint64_t{high} << 32 | low;
  const uint32_t systemLevels = countSystemLocks;
  const uint32_t quickLevels = countQuickLocks;
  // A call made by a native of running code (a nested run) gives that code
  // its code and stack blocks back, with the generation they were found at:
  // when no table changed meanwhile, the code goes on in place after the
  // native instead of preparing again.
  const RunBlocks outer = SaveRunBlocks();
  const char16_t* failure = RunHandlingExceptions();
  RestoreRunBlocks(outer);
  if (const char16_t* error = failure) {
    ReleaseHeldLocks(systemLevels, quickLevels);
    if (pVM != nullptr) {
      pVM->ReportException(this, error);
    }
    regs[REG_SP] = spBefore;
    return error;
  }
  if (LoadRunState() == STATE_ENDED) {
    ReleaseHeldLocks(systemLevels, quickLevels);
    ReleaseStack(count);
  }
  return nullptr;
}

void ContextShell::ReleaseHeldLocks(uint32_t systemLevels, uint32_t quickLevels) {
  if (countSystemLocks > systemLevels) {
    SSystem::Trace("script run ended holding %u level(s) of the system lock: released\n",
                   countSystemLocks - systemLevels);
    while (countSystemLocks > systemLevels) {
      --countSystemLocks;
      if (SSystem::g_mutexGlobal == nullptr || SSystem::g_mutexGlobal->Release() != 0) {
        countSystemLocks = systemLevels;
      }
    }
  }
  if (countQuickLocks > quickLevels) {
    SSystem::Trace("script run ended holding %u level(s) of the quick lock: released\n",
                   countQuickLocks - quickLevels);
    while (countQuickLocks > quickLevels) {
      --countQuickLocks;
      if (mutexQuickLock == nullptr || mutexQuickLock->Unlock() != 0) {
        countQuickLocks = quickLevels;
      }
    }
  }
}

bool ContextShell::FindVirtualEntry(uint32_t low, uint32_t high, int index, uint64_t& entry) {
  const uint64_t object = uint64_t{high} << 32 | low;
  uint64_t table;
  if (!ReadShellWord(this, object, table)) {
    SSystem::Trace("invalid object %08X:%08X to call virtual #%d\n", high, low, index);
    return false;
  }
  if (!ReadShellWord(this, table + static_cast<uint64_t>(static_cast<int64_t>(index)) * 8, entry)) {
    SSystem::Trace("invalid index %08X:%08X to call virtual #%d\n", high, low, index);
    return false;
  }
  return true;
}

const char16_t* ContextShell::CallVirtualFunction(uint32_t low, uint32_t high, int index,
                                                  const uint64_t* values, int count) {
  uint64_t entry;
  if (!FindVirtualEntry(low, high, index, entry)) {
    return nullptr;
  }
  return CallFunction(ShellLow(entry), ShellHigh(entry), values, count);
}

const char16_t* ContextShell::AllocateStack(void*& out, int slots) {
  if (slots < 1) {
    return nullptr;
  }
  out = nullptr;
  if (slots > kShellMaxPushSlots) {
    return kTextStackAllocation;
  }
  const uint32_t bytes = 8 * static_cast<uint32_t>(slots);
  const uint64_t sp = regs[REG_SP];
  regs[REG_SP] = (sp & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(ShellLow(sp) - bytes);
  auto translate = [&] {
    return TranslateAddress(ShellLow(regs[REG_SP]), ShellHigh(regs[REG_SP]), bytes);
  };
  out = translate();
  if (out != nullptr) {
    return nullptr;
  }
  if (ExtendStack(FLAG_STACK_EXTEND) & FLAG_STACK_OVERFLOW) {
    return kTextStackAllocation;
  }
  out = translate();
  return out != nullptr ? nullptr : kTextStackAllocation;
}

uint32_t ContextShell::ReleaseStack(int slots) {
  const uint32_t bytes = 8 * static_cast<uint32_t>(slots);
  const uint64_t sp = regs[REG_SP];
  regs[REG_SP] = (sp & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(ShellLow(sp) + bytes);
  return bytes;
}

const char16_t* ContextShell::PushArguments(const uint64_t* values, int count) {
  void* slots = nullptr;
  if (const char16_t* error = AllocateStack(slots, count)) {
    return error;
  }
  if (count > 0) {
    std::memcpy(slots, values, 8 * static_cast<size_t>(count));
  }
  return nullptr;
}

const char16_t* ContextShell::PushBytes(int& slots, const void* data, uint32_t length) {
  slots = 0;
  const uint64_t count = (uint64_t{length} + 7) >> 3;
  if (count > static_cast<uint64_t>(kShellMaxPushSlots)) {
    return kTextStackAllocation;
  }
  void* host = nullptr;
  if (const char16_t* error = AllocateStack(host, static_cast<int>(count))) {
    return error;
  }
  if (count > 0) {
    std::memset(host, 0, 8 * count);
    std::memcpy(host, data, length);
  }
  slots = static_cast<int>(count);
  return nullptr;
}

const char16_t* ContextShell::PushString(int& slots, const char16_t* text, int length) {
  const size_t units =
      length >= 0 ? static_cast<size_t>(length) : (text != nullptr ? ShellTextUnits(text) : 0);
  if (units == 0) {
    static const char16_t kEmpty[1] = {0};
    return PushBytes(slots, kEmpty, sizeof(kEmpty));
  }
  slots = 0;
  if (units >= static_cast<size_t>(kShellMaxPushSlots) * 4) {
    return kTextStackAllocation;
  }
  // The units and a terminator, zero-padded to whole slots.
  const size_t count = ((units + 1) * sizeof(char16_t) + 7) / 8;
  void* host = nullptr;
  if (const char16_t* error = AllocateStack(host, static_cast<int>(count))) {
    return error;
  }
  std::memset(host, 0, 8 * count);
  std::memcpy(host, text, units * sizeof(char16_t));
  slots = static_cast<int>(count);
  return nullptr;
}

}  // namespace QYSZorvik2Processor
