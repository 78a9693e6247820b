// The processor's globals: counted start-up and shut-down, the system-call
// table's order, and the machine-wide stop.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/script_vm/qys_binding_tables.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_signal_event.h"
#include "linux/platform/pf_process_barrier.h"
#include "linux/platform/pf_single_threaded.h"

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

bool ChooseInsideWords() {
#if defined(__SANITIZE_THREAD__)
  return false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return false;
#else
  return ZPlatform::RegisterProcessBarrier();
#endif
#else
  return ZPlatform::RegisterProcessBarrier();
#endif
}

// The listed inside words, guarded by their own lock (a shell is listed
// before it can run and unlisted once it no longer can).
std::mutex& InsideWordsLock() {
  static std::mutex lock;
  return lock;
}
std::vector<const uint32_t*>& InsideWords() {
  static std::vector<const uint32_t*>* words = new std::vector<const uint32_t*>;
  return *words;
}

}  // namespace

// Chosen once, when the library loads and before any context can run: an
// entry and its leave must take the same form.
bool useInsideWords = ChooseInsideWords();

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

void ListInsideWord(const uint32_t* word) {
  std::lock_guard<std::mutex> guard(InsideWordsLock());
  InsideWords().push_back(word);
}

void UnlistInsideWord(const uint32_t* word) {
  std::lock_guard<std::mutex> guard(InsideWordsLock());
  std::vector<const uint32_t*>& words = InsideWords();
  words.erase(std::remove(words.begin(), words.end(), word), words.end());
}

uint32_t CountContextsInside() {
  uint32_t count = __atomic_load_n(&countRuningContext, __ATOMIC_SEQ_CST);
  if (!useInsideWords) {
    return count;
  }
  std::lock_guard<std::mutex> guard(InsideWordsLock());
  for (const uint32_t* word : InsideWords()) {
    count += __atomic_load_n(word, __ATOMIC_ACQUIRE) != 0 ? 1 : 0;
  }
  return count;
}

// With one thread there is no other thread to order against (and the
// caller's own entries come before its later loads in program order).
void OrderPlainEntries() {
  if (useInsideWords && !ZPlatform::IsSingleThreaded()) {
    ZPlatform::ProcessBarrier();
  }
}

// Every interpreter loop sees the bit before its next instruction, leaves
// the interpreter and parks in WaitGlobalUnlock; a context that is outside
// the interpreter (in a native, waiting) is not waited for.
//
// The entering side stores its inside word (or takes the locked count),
// then reads the stop bit; this side raises the bit, then reads the words.
// With the locked count both sides' read-modify-writes order their store
// before their load. With inside words the entering side has no barrier,
// and the process barrier stands in for it: each other thread executes a
// full barrier at some point B of its run after the bit was raised. A
// context whose store came before B has it visible when the words are read
// below, so it is waited for; one whose store came after B also reads the
// bit after B, finds it raised and leaves without running an instruction.
// Either way no context runs code while the stop holds. A word read as 0 was
// written by a release store at the context's leave, so what the context
// did inside comes before what the holder of the stop does next.
void AssertLock() {
  {
    std::lock_guard<std::mutex> guard(g_assertLockState);
    if (signalUnlocked) {
      signalUnlocked->ResetSignal();
    }
    __atomic_or_fetch(&maskGlobalInterrupt, FLAG_GLOBAL_STOP, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&countAssertLocked, 1, __ATOMIC_SEQ_CST);
  }
  OrderPlainEntries();
  while (CountContextsInside() != 0) {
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
