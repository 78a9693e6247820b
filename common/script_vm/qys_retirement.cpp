// Retirement of script memory: the epoch, the shells' stamps and the list
// of retired items.
#include "common/script_vm/qys_retirement.h"

#include <mutex>
#include <vector>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_retirement_stamps.h"

namespace QYSZorvik2Processor {

// The epoch grows by one at each retirement.
uint64_t g_retireEpoch = 0;
uint32_t g_countRetired = 0;

namespace {

struct RetiredItem {
  uint64_t epoch;
  void* item;
  void (*release)(void*);
};

std::mutex& ShellListLock() {
  static std::mutex lock;
  return lock;
}
ContextShell* g_firstShell = nullptr;

std::mutex& RetiredLock() {
  static std::mutex lock;
  return lock;
}
std::vector<RetiredItem>& RetiredItems() {
  static std::vector<RetiredItem>* items = new std::vector<RetiredItem>;
  return *items;
}

uint64_t LoadStamp(const ContextShell* shell) {
  return __atomic_load_n(&shell->stampNative, __ATOMIC_SEQ_CST);
}

void EnterNative(ContextShell* shell) {
  __atomic_store_n(&shell->stampNative, __atomic_load_n(&g_retireEpoch, __ATOMIC_SEQ_CST) + 1,
                   __ATOMIC_SEQ_CST);
}

void LeaveNative(ContextShell* shell) { LeaveNativeCall(shell->stampNative); }

// The smallest stamp of a shell inside a native, or UINT64_MAX.
uint64_t OldestNativeStamp() {
  std::lock_guard<std::mutex> guard(ShellListLock());
  uint64_t oldest = UINT64_MAX;
  for (const ContextShell* shell = g_firstShell; shell != nullptr; shell = shell->pNextShell) {
    const uint64_t stamp = LoadStamp(shell);
    if (stamp != 0 && stamp < oldest) {
      oldest = stamp;
    }
  }
  return oldest;
}

void DeleteObject(void* object) { delete static_cast<VKLObject*>(object); }

}  // namespace

NativeCallScope::NativeCallScope(ContextShell* shell) : m_pShell(shell) { EnterNative(shell); }

NativeCallScope::~NativeCallScope() { LeaveNative(m_pShell); }

void RenewNativeEntry(ContextShell* shell) {
  if (shell == nullptr || LoadStamp(shell) == 0) {
    return;
  }
  EnterNative(shell);
  if (__atomic_load_n(&g_countRetired, __ATOMIC_SEQ_CST) != 0) {
    ReleaseRetired();
  }
}

void ListShell(ContextShell* shell) {
  std::lock_guard<std::mutex> guard(ShellListLock());
  shell->pPrevShell = nullptr;
  shell->pNextShell = g_firstShell;
  if (g_firstShell != nullptr) {
    g_firstShell->pPrevShell = shell;
  }
  g_firstShell = shell;
}

void UnlistShell(ContextShell* shell) {
  {
    std::lock_guard<std::mutex> guard(ShellListLock());
    if (shell->pPrevShell != nullptr) {
      shell->pPrevShell->pNextShell = shell->pNextShell;
    } else if (g_firstShell == shell) {
      g_firstShell = shell->pNextShell;
    }
    if (shell->pNextShell != nullptr) {
      shell->pNextShell->pPrevShell = shell->pPrevShell;
    }
    shell->pPrevShell = shell->pNextShell = nullptr;
  }
  // A shell that goes while inside a native holds nothing any more.
  if (__atomic_load_n(&g_countRetired, __ATOMIC_SEQ_CST) != 0) {
    ReleaseRetired();
  }
}

// A native whose entry preceded the retirement has a stamp of at most the
// new epoch: it read the epoch before the increment. Whatever a native
// translates after the retirement cannot be the item, which no table names
// any longer. A native entered without a barrier of its own (inside words,
// EnterNativeBeforeBarrier) is ordered by the process barrier here, after
// the item left the tables and before any stamp is read: its stamp is
// visible by then, or its reads come after the barrier and miss the item.
void RetireMemory(void* block, void (*release)(void*)) {
  if (block == nullptr) {
    return;
  }
  OrderPlainEntries();
  {
    std::lock_guard<std::mutex> guard(RetiredLock());
    const uint64_t epoch = __atomic_add_fetch(&g_retireEpoch, 1, __ATOMIC_SEQ_CST);
    RetiredItems().push_back({epoch, block, release});
    __atomic_add_fetch(&g_countRetired, 1, __ATOMIC_SEQ_CST);
  }
  ReleaseRetired();
}

void RetireObject(VKLObject* object) { RetireMemory(object, DeleteObject); }

void ReleaseRetired() {
  std::vector<RetiredItem> released;
  {
    std::lock_guard<std::mutex> guard(RetiredLock());
    std::vector<RetiredItem>& items = RetiredItems();
    if (items.empty()) {
      return;
    }
    const uint64_t oldest = OldestNativeStamp();
    size_t kept = 0;
    for (const RetiredItem& item : items) {
      if (item.epoch < oldest) {
        released.push_back(item);
      } else {
        items[kept++] = item;
      }
    }
    items.resize(kept);
    __atomic_store_n(&g_countRetired, static_cast<uint32_t>(kept), __ATOMIC_SEQ_CST);
  }
  // Released outside the lock: a destructor may retire again.
  for (const RetiredItem& item : released) {
    item.release(item.item);
  }
}

uint32_t CountRetired() { return __atomic_load_n(&g_countRetired, __ATOMIC_SEQ_CST); }

}  // namespace QYSZorvik2Processor
