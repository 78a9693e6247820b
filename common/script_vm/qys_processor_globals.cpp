// The processor's globals: counted start-up and shut-down, the system-call
// table's order, and the machine-wide stop.
#include <chrono>
#include <mutex>
#include <thread>

#include "common/script_vm/qys_binding_tables.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_signal_event.h"

namespace QYSZorvik2Processor {

uint32_t maskGlobalInterrupt = 0;
uint32_t countRuningContext = 0;
uint32_t countAssertLocked = 0;
SSystem::SSignalEvent* signalLeave = nullptr;
SSystem::SSignalEvent* signalUnlocked = nullptr;
SSystem::SCriticalSection* mutexGlobalAtomic = nullptr;
SSystem::SCriticalSection* mutexQuickLock = nullptr;
NATIVE_ARENA arenaNative = {nullptr, 0};
uint64_t generationBlocks = 1;
uint32_t countSysCall = 0;

namespace {

int g_countProcessorInitialize = 0;

// Guards countAssertLocked together with the stop bit, so that an unlock
// reaching 0 and a lock starting at the same time cannot leave the bit clear
// while a lock is held.
std::mutex g_assertLockState;

constexpr int kLeaveWaitMilliseconds = 10;

// Signed byte order; a name that is a prefix of another comes first.
int CompareSysCallNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const signed char x = static_cast<signed char>(*a);
    const signed char y = static_cast<signed char>(*b);
    if (x == 0 || y == 0) {
      return (x != 0) - (y != 0);
    }
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
}

void WaitForLeave() {
  if (signalLeave) {
    if (signalLeave->Wait(kLeaveWaitMilliseconds) == SSystem::WAIT_ACQUIRED) {
      signalLeave->ResetSignal();
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

uint32_t SortSysCallTable(SYSCALL_ENTRY* table) {
  uint32_t count = 0;
  while (table[count].name) {
    ++count;
  }
  // A selection sort: stable enough for equal names (the first found stays
  // first) and run once at start-up.
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t smallest = j;
    for (uint32_t i = j + 1; i < count; ++i) {
      if (CompareSysCallNames(table[i].name, table[smallest].name) < 0) {
        smallest = i;
      }
    }
    if (smallest != j) {
      const SYSCALL_ENTRY entry = table[j];
      table[j] = table[smallest];
      table[smallest] = entry;
    }
  }
  return count;
}

void Initialize() {
  if (__atomic_add_fetch(&g_countProcessorInitialize, 1, __ATOMIC_ACQ_REL) != 1) {
    return;
  }
  SSystem::Initialize();
  mutexGlobalAtomic = new SSystem::SCriticalSection;
  mutexQuickLock = new SSystem::SCriticalSection;
  signalLeave = new SSystem::SSignalEvent;
  signalLeave->Create(false);
  signalUnlocked = new SSystem::SSignalEvent;
  signalUnlocked->Create(false);
  countSysCall = SortSysCallTable(entrySysCall);
  QYSZorvik2::RegisterScriptHostBindings();
}

void Finalize() {
  if (__atomic_sub_fetch(&g_countProcessorInitialize, 1, __ATOMIC_ACQ_REL) != 0) {
    return;
  }
  QYSZorvik2::RemoveAllBindings();
  delete signalUnlocked;
  signalUnlocked = nullptr;
  delete signalLeave;
  signalLeave = nullptr;
  delete mutexQuickLock;
  mutexQuickLock = nullptr;
  delete mutexGlobalAtomic;
  mutexGlobalAtomic = nullptr;
  SSystem::Finalize();
}

// Every interpreter loop sees the bit before its next instruction, leaves
// the interpreter and parks in WaitGlobalUnlock; a context that is outside
// the interpreter (in a native, waiting) is not waited for.
void AssertLock() {
  {
    std::lock_guard<std::mutex> guard(g_assertLockState);
    if (signalUnlocked) {
      signalUnlocked->ResetSignal();
    }
    __atomic_or_fetch(&maskGlobalInterrupt, FLAG_GLOBAL_STOP, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&countAssertLocked, 1, __ATOMIC_SEQ_CST);
  }
  while (__atomic_load_n(&countRuningContext, __ATOMIC_SEQ_CST) != 0) {
    WaitForLeave();
  }
  // Only now: a context that entered before the stop may still have filled
  // its caches, and it must not carry the new value with the old blocks.
  __atomic_add_fetch(&generationBlocks, 1, __ATOMIC_SEQ_CST);
}

void AssertUnlock() {
  std::lock_guard<std::mutex> guard(g_assertLockState);
  if (countAssertLocked == 0) {
    return;  // an unlock without its lock
  }
  if (__atomic_sub_fetch(&countAssertLocked, 1, __ATOMIC_SEQ_CST) != 0) {
    return;
  }
  __atomic_and_fetch(&maskGlobalInterrupt, ~FLAG_GLOBAL_STOP, __ATOMIC_SEQ_CST);
  if (signalUnlocked) {
    signalUnlocked->SetSignal();
  }
}

}  // namespace QYSZorvik2Processor
