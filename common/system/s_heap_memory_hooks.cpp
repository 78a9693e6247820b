// The engine heap behind the memory hooks: its creation and end, the switch
// that puts a sanitizer-build process on it, the hook functions, and the
// low-memory callbacks.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/system/s_critical_section.h"
#include "common/system/s_heap_memory_internal.h"

namespace SSystem {
namespace {

std::atomic<SHeapMemory*> g_pHeap{nullptr};
std::atomic<SHeapMemory*> g_pRetiredHeap{nullptr};

}  // namespace

bool g_bHeapForProcess = false;

SHeapMemory* SHeapMemory::GetEngineHeap() { return g_pHeap.load(std::memory_order_acquire); }

SHeapMemory* SHeapMemory::GetRetiredHeap() {
  return g_pRetiredHeap.load(std::memory_order_acquire);
}

#ifdef ZORVIK_STD_ALLOCATOR
bool g_bEngineHeapHooks = false;
#else
bool g_bEngineHeapHooks = true;
#endif

namespace {

// The heap object comes from the standard allocator: it must not live in
// itself, and it outlives the hooks that point at it.
void DestroyHeapObject(SHeapMemory* heap) {
  heap->~SHeapMemory();
  std::free(heap);
}

// Creates the engine heap and points the hooks at it; the caller holds
// g_csmutexGlobal, or runs before any other thread exists.
void CreateEngineHeap() {
  void* memory = std::malloc(sizeof(SHeapMemory));
  if (!memory) {
    FatalError("cannot create the engine heap");
  }
  g_pHeap.store(new (memory) SHeapMemory, std::memory_order_release);
  vkl_stub_malloc = vkl_heap_malloc;
  vkl_stub_relloc = vkl_heap_relloc;
  vkl_stub_free = vkl_heap_free;
}

// The process's heap is never retired: every Finalize and the exit check it
// instead, so that a fault shows where a test ends rather than never.
void CheckHeapForProcess() {
  SHeapMemory* heap = g_pHeap.load(std::memory_order_acquire);
  heap->FlushThreadCache();
  if (heap->Validate() != 0) {
    std::fputs("fatal: engine heap is damaged\n", stderr);
    FatalError("engine heap is damaged");
  }
}

// ZORVIK_ENGINE_HEAP at start-up chooses the allocator for the whole process,
// in every build: "1" runs it on the engine heap from its start to its exit,
// with misuse fatal as in every checked build (so that the whole test suite
// can run on it in the sanitizer build, whose hooks otherwise stay on the
// standard allocator); "0" keeps it on the standard allocator until a caller
// turns the engine heap on (g_bEngineHeapHooks), as the sanitizer build
// starts. Anything else leaves the build's own choice. Blocks from before
// this point stay with the standard allocator, by ownership. It runs before
// the static initialisers of the engine (which create the heap on their
// first class registration in a build that uses it).
[[gnu::constructor(101)]] void StartHeapForProcess() {
  const char* value = std::getenv("ZORVIK_ENGINE_HEAP");
  if (value != nullptr && std::strcmp(value, "0") == 0) {
    g_bEngineHeapHooks = false;
    return;
  }
  if (value == nullptr || std::strcmp(value, "1") != 0) {
    return;
  }
  g_bEngineHeapHooks = true;
  g_bHeapForProcess = true;
  CreateEngineHeap();
  // Fatal whatever the build's own setting (the ThreadSanitizer build has none).
  g_pHeap.load(std::memory_order_relaxed)->SetMisuseFatal(true);
  std::atexit(CheckHeapForProcess);
}

}  // namespace

void InitializeHeap() {
  if (!g_bEngineHeapHooks || g_pHeap.load(std::memory_order_acquire)) {
    return;
  }
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  if (g_pHeap.load(std::memory_order_acquire)) {
    return;
  }
  CreateEngineHeap();
}

void FinalizeHeap() {
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  if (g_bHeapForProcess) {
    CheckHeapForProcess();
    return;
  }
  SHeapMemory* heap = g_pHeap.exchange(nullptr, std::memory_order_acq_rel);
  if (!heap) {
    return;
  }
  const size_t used = heap->Retire();
  SHeapMemory* retired = g_pRetiredHeap.load(std::memory_order_acquire);
  if (used == 0) {
    DestroyHeapObject(heap);
  } else {
    Trace("SSystem::FinalizeHeap: %zu blocks still in use; their pages are kept\n", used);
    if (retired) {
      retired->TakeOverPages(*heap);
      DestroyHeapObject(heap);
    } else {
      retired = heap;
      g_pRetiredHeap.store(heap, std::memory_order_release);
    }
  }
  if (retired) {
    vkl_stub_malloc = vkl_heap_malloc;
    vkl_stub_relloc = vkl_heap_relloc;
    vkl_stub_free = vkl_heap_free;
  } else {
    vkl_stub_malloc = std::malloc;
    vkl_stub_relloc = std::realloc;
    vkl_stub_free = std::free;
  }
}

namespace {

struct LowMemoryRecord {
  LowMemoryRecord* pNext;
  LowMemoryCallback callback;
  void* user;
};

// Guarded by g_csmutexGlobal.
LowMemoryRecord* g_pLowMemoryCallbacks = nullptr;

thread_local bool t_bInLowMemoryCallbacks = false;

}  // namespace

int AddLowMemoryCallback(LowMemoryCallback callback, void* user) {
  if (!callback) {
    return 1;
  }
  auto* record = new (std::nothrow) LowMemoryRecord{nullptr, callback, user};
  if (!record) {
    return 1;
  }
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  LowMemoryRecord** tail = &g_pLowMemoryCallbacks;
  while (*tail) {
    tail = &(*tail)->pNext;
  }
  *tail = record;
  return 0;
}

int RemoveLowMemoryCallback(LowMemoryCallback callback, void* user) {
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  for (LowMemoryRecord** link = &g_pLowMemoryCallbacks; *link; link = &(*link)->pNext) {
    LowMemoryRecord* record = *link;
    if (record->callback == callback && record->user == user) {
      *link = record->pNext;
      delete record;
      return 0;
    }
  }
  return 1;
}

void CallLowMemoryCallbacks() {
  // A callback whose own allocation is refused must not start the round again.
  if (t_bInLowMemoryCallbacks) {
    return;
  }
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  t_bInLowMemoryCallbacks = true;
  if (SHeapMemory* heap = SHeapMemory::GetEngineHeap()) {
    heap->ReleaseCachedPages();
  }
  for (LowMemoryRecord* record = g_pLowMemoryCallbacks; record; record = record->pNext) {
    record->callback(record->user, 0);
  }
  t_bInLowMemoryCallbacks = false;
}

void ReleaseLowMemoryCallbacks() {
  SCriticalSection::Scope guard(*g_csmutexGlobal);
  while (LowMemoryRecord* record = g_pLowMemoryCallbacks) {
    g_pLowMemoryCallbacks = record->pNext;
    delete record;
  }
}

}  // namespace SSystem

using SSystem::SHeapMemory;

// Ownership decides: the engine heap, then the heap kept after the last
// Finalize, then the standard allocator (blocks from before the heap existed).
// Apart from the common case, so that it saves no registers; the engine heap
// goes on from where the common case stopped.
void SHeapMemory::FreeOutsideTheThreadCache(SHeapMemory* heap, void* block) {
  if (!block || (heap && heap->FreeUnnoted(block) == 0)) {
    return;
  }
  SHeapMemory* retired = SHeapMemory::GetRetiredHeap();
  if (retired && retired->Free(block) == 0) {
    return;
  }
  std::free(block);
}

void* SHeapMemory::ReallocateOutsideTheQuickCase(void* block, size_t size) {
  if (!block) {
    return vkl_heap_malloc(size);
  }
  SHeapMemory* retired = SHeapMemory::GetRetiredHeap();
  if (retired && retired->Contains(block)) {
    // A retired heap hands out nothing new: the block moves out of it.
    const size_t length = retired->GetBlockSize(block);
    if (length == 0) {
      return retired->Reallocate(block, size);
    }
    void* moved = vkl_heap_malloc(size);
    if (!moved) {
      return nullptr;
    }
    std::memcpy(moved, block, std::min(length, size));
    retired->Free(block);
    return moved;
  }
  return std::realloc(block, size);
}

extern "C" {

void* vkl_heap_malloc(size_t size) {
  SHeapMemory* heap = SHeapMemory::GetEngineHeap();
  return heap ? heap->AllocateInline(size) : std::malloc(size);
}

void vkl_heap_free(void* block) {
  // Containers and strings release their null buffers as often as real ones
  // (a read tree's empty arrays and strings, each twice): no call for those.
  if (!block) {
    return;
  }
  SHeapMemory* heap = SHeapMemory::GetEngineHeap();
  if (heap && heap->FreeIntoRecentCache(block)) {
    return;
  }
  SHeapMemory::FreeOutsideTheThreadCache(heap, block);
}

void* vkl_heap_relloc(void* block, size_t size) {
  SHeapMemory* heap = SHeapMemory::GetEngineHeap();
  if (block && heap) {
    if (heap->HoldsAlready(block, size)) {
      return block;
    }
    void* result = nullptr;
    if (heap->ReallocateSlowly(block, size, result) == 0) {
      return result;
    }
  }
  return SHeapMemory::ReallocateOutsideTheQuickCase(block, size);
}

}  // extern "C"
