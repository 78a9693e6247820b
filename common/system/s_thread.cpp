// Threads that run procedures, the stock-thread pool and the per-thread slots.
#include "common/system/s_thread.h"

#include <chrono>
#include <cstring>

#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string_sorted_map.h"
#include "linux/platform/pf_sync.h"
#include "linux/platform/pf_thread.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SThread, "SSystem::SThread", SSynchronism)

uint32_t g_tlsThread = ZPlatform::kNoThreadSlot;
uint32_t g_tlsStorage = ZPlatform::kNoThreadSlot;

SThread::StockThreadProcedure* SThread::m_pStockThread = nullptr;
int SThread::m_countStockedThread = 0;
int SThread::m_countRunningStockThread = 0;

// The body of one stock thread: waits to be woken with work, runs it, and
// parks itself on the idle list again. m_countRunningStockThread counts the
// stock threads that are neither parked nor ended.
class SThread::StockThreadProcedure : public SProcedure {
 public:
  StockThreadProcedure() : m_pThread(new SThread) { m_evWake.Create(false); }
  ~StockThreadProcedure() override { delete m_pThread; }
  void Run() override;
  void OnEnd() override;

  StockThreadProcedure* m_pNext = nullptr;
  SThread* m_pThread;
  SSignalEvent m_evWake;
  void (*m_pfnWork)(void*) = nullptr;
  void* m_pData = nullptr;
  bool m_bEnding = false;  // its job called MarkStockJobEnding; its own thread only
  // Under g_csmutexGlobal:
  unsigned m_generation = 0;  // the pool generation of its last job
  bool m_bFinished = false;   // Run has returned
  bool m_bOrphaned = false;   // its deleter stopped waiting: it deletes itself
  bool m_bRetired = false;    // it left the pool after a quiet time: it deletes itself
};

namespace {

using StockProcedure = SThread::StockThreadProcedure;

constexpr int64_t kStockThreadEndBound = 10000;

int64_t g_stockIdleEnd = 20000;  // atomic

// Stock threads whose job has marked itself ending and that are not idle yet:
// raised by the thread without a lock, lowered under g_csmutexGlobal as the
// thread parks or leaves the pool.
int g_endingStockJobs = 0;

// Moves on when shut-down gives up on busy stock threads, so that they end
// instead of parking when they finish. Under g_csmutexGlobal.
unsigned g_poolGeneration = 0;

// Set whenever a stock thread parks or leaves the pool; never destroyed, since
// threads may still signal it while the process exits.
ZPlatform::WaitableObject* PoolChangedEvent() {
  static ZPlatform::WaitableObject* event = ZPlatform::CreateEventObject(false);
  return event;
}

uint32_t LoadSlot(const uint32_t& slot) { return __atomic_load_n(&slot, __ATOMIC_RELAXED); }

void DeleteStorageMap(void* map) { delete static_cast<SStringSortedMap*>(map); }

struct ThreadStart {
  SThread* thread;
  SProcedure* procedure;
  char name[32];  // enough for the platform to cut at a character boundary
};

// Deletes a stock procedure whose thread has been told to end, once it has
// ended. When the thread does not end within the bound it is not freed under
// its feet: it deletes itself when it ends. Returns whether it was deleted.
bool DeleteEndedStockProcedure(StockProcedure* procedure) {
  if (procedure->m_pThread->Wait(kStockThreadEndBound) != WAIT_ACQUIRED) {
    g_csmutexGlobal->Lock();
    if (!procedure->m_bFinished) {
      procedure->m_bOrphaned = true;
      g_csmutexGlobal->Unlock();
      Trace("StockThread did not end within %d ms; it deletes itself when it ends\n",
            static_cast<int>(kStockThreadEndBound));
      return false;
    }
    g_csmutexGlobal->Unlock();
    // Past its last use of the procedure: it ends at once.
    procedure->m_pThread->Wait(WAIT_INFINITE);
  }
  delete procedure;
  return true;
}

// Takes the first idle stock procedure off the pool (g_csmutexGlobal held).
StockProcedure* PopIdle() {
  StockProcedure* procedure = SThread::m_pStockThread;
  if (procedure != nullptr) {
    SThread::m_pStockThread = procedure->m_pNext;
    procedure->m_pNext = nullptr;
    --SThread::m_countStockedThread;
  }
  return procedure;
}

// Takes procedure off the idle list when it is there (g_csmutexGlobal held).
bool UnlinkIdle(StockProcedure* procedure) {
  for (StockProcedure** at = &SThread::m_pStockThread; *at != nullptr; at = &(*at)->m_pNext) {
    if (*at == procedure) {
      *at = procedure->m_pNext;
      procedure->m_pNext = nullptr;
      --SThread::m_countStockedThread;
      return true;
    }
  }
  return false;
}

// Runs on another stock thread for one that retired itself.
void RetireStockThread(void* data) {
  if (DeleteEndedStockProcedure(static_cast<StockProcedure*>(data))) {
    Trace("delete StockThread\n");
  }
}

}  // namespace

void SThread::StockThreadProcedure::Run() {
  const int idleLimit = 2 * static_cast<int>(GetLogicalProcessorCount()) + 8;
  for (;;) {
    const int64_t quiet = GetStockThreadIdleEnd();
    const int waited = m_evWake.Wait(quiet > 0 ? quiet : WAIT_INFINITE);
    if (waited == WAIT_TIMEOUT) {
      g_csmutexGlobal->Lock();
      // Not on the list: it was taken, and its work is set already.
      if (!UnlinkIdle(this)) {
        g_csmutexGlobal->Unlock();
        continue;
      }
      // Counted busy until OnEnd has deleted it, so that shut-down waits.
      m_bRetired = true;
      __atomic_add_fetch(&m_countRunningStockThread, 1, __ATOMIC_ACQ_REL);
      g_csmutexGlobal->Unlock();
      return;
    }
    if (waited != WAIT_ACQUIRED) {
      return;
    }
    void (*work)(void*) = m_pfnWork;
    void* data = m_pData;
    if (work == nullptr) {
      return;
    }
    m_evWake.ResetSignal();
    work(data);
    m_pfnWork = nullptr;
    m_pData = nullptr;

    g_csmutexGlobal->Lock();
    // Dropped under the lock that links the thread back or, when it retires,
    // while the pool holds idle threads to the limit.
    if (m_bEnding) {
      m_bEnding = false;
      __atomic_sub_fetch(&g_endingStockJobs, 1, __ATOMIC_ACQ_REL);
    }
    if (m_generation != g_poolGeneration) {
      // Shut-down gave up on this thread: end, and stay allocated, since the
      // engine's memory may be gone by now.
      __atomic_sub_fetch(&m_countRunningStockThread, 1, __ATOMIC_ACQ_REL);
      g_csmutexGlobal->Unlock();
      ZPlatform::SetEventObject(PoolChangedEvent());
      return;
    }
    if (m_countStockedThread >= idleLimit) {
      g_csmutexGlobal->Unlock();
      if (BeginStockThread(&RetireStockThread, this) != nullptr) {
        __atomic_sub_fetch(&m_countRunningStockThread, 1, __ATOMIC_ACQ_REL);
        ZPlatform::SetEventObject(PoolChangedEvent());
        return;
      }
      g_csmutexGlobal->Lock();
    }
    m_pNext = m_pStockThread;
    m_pStockThread = this;
    ++m_countStockedThread;
    __atomic_sub_fetch(&m_countRunningStockThread, 1, __ATOMIC_ACQ_REL);
    ZPlatform::SetEventObject(PoolChangedEvent());
    g_csmutexGlobal->Unlock();
  }
}

void SThread::StockThreadProcedure::OnEnd() {
  g_csmutexGlobal->Lock();
  m_bFinished = true;
  const bool orphaned = m_bOrphaned;
  const bool retired = m_bRetired;
  g_csmutexGlobal->Unlock();
  // Nothing after OnEnd touches the procedure or its SThread.
  if (orphaned || retired) {
    delete this;
  }
  if (retired) {
    Trace("StockThread ended after a quiet time\n");
    __atomic_sub_fetch(&m_countRunningStockThread, 1, __ATOMIC_ACQ_REL);
    ZPlatform::SetEventObject(PoolChangedEvent());
  }
}

void SThread::SetStockThreadIdleEnd(int64_t milliseconds) {
  __atomic_store_n(&g_stockIdleEnd, milliseconds, __ATOMIC_RELAXED);
}

int64_t SThread::GetStockThreadIdleEnd() { return __atomic_load_n(&g_stockIdleEnd, __ATOMIC_RELAXED); }

SThread::~SThread() {
  if (IsRunning() && GetCurrentThread() != this) {
    Trace("SThread deleted while its thread runs; the thread goes on\n");
  }
}

void SThread::ThreadRoutine(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  if (start.name[0] != '\0') {
    ZPlatform::SetCurrentThreadName(start.name);
  }
  ZPlatform::SetThreadSlot(LoadSlot(g_tlsThread), start.thread);
  ZPlatform::SetThreadSlot(LoadSlot(g_tlsStorage), nullptr);
  start.procedure->OnBegin();
  start.procedure->Run();
  start.procedure->OnEnd();
  const uint32_t storage = LoadSlot(g_tlsStorage);
  auto* map = static_cast<SStringSortedMap*>(ZPlatform::GetThreadSlot(storage));
  ZPlatform::SetThreadSlot(storage, nullptr);
  delete map;
}

int SThread::Begin(SProcedure* procedure) {
  if (m_pProcedure != nullptr || procedure == nullptr) {
    return 1;
  }
  auto* start = new ThreadStart{this, procedure, {}};
  if (!m_strName.IsEmpty()) {
    std::strncpy(start->name, m_strName.GetMultiByte(), sizeof(start->name) - 1);
  }
  ZPlatform::WaitableObject* handle = ZPlatform::StartThreadObject(&ThreadRoutine, start, m_nStackBytes);
  if (handle == nullptr) {
    delete start;
    return 1;
  }
  SSynchronism::Close();
  m_pProcedure = procedure;
  m_hObject = handle;
  m_idThread = 0;
  return 0;
}

bool SThread::IsRunning() { return m_hObject != nullptr && !IsSignaled(); }

bool SThread::IsSignaled() { return WaitHandle(0) == WAIT_ACQUIRED; }

void SThread::Close() {
  m_pProcedure = nullptr;
  m_idThread = 0;
  SSynchronism::Close();
}

uint32_t SThread::GetThreadId() {
  if (m_idThread == 0 && m_hObject != nullptr) {
    m_idThread = ZPlatform::ThreadObjectId(m_hObject);
  }
  return m_idThread;
}

SThread* SThread::BeginStockThread(void (*fn)(void*), void* data) {
  g_csmutexGlobal->Lock();
  StockThreadProcedure* procedure = PopIdle();
  if (procedure == nullptr) {
    if (fn == nullptr) {
      g_csmutexGlobal->Unlock();
      return nullptr;  // no idle thread to end
    }
    Trace("new StockThread\n");
    procedure = new StockThreadProcedure;
    if (procedure->m_pThread->Begin(procedure) != 0) {
      g_csmutexGlobal->Unlock();
      delete procedure;
      return nullptr;
    }
  }
  procedure->m_generation = g_poolGeneration;
  if (fn != nullptr) {
    __atomic_add_fetch(&m_countRunningStockThread, 1, __ATOMIC_ACQ_REL);
  }
  procedure->m_pfnWork = fn;
  procedure->m_pData = data;
  // Read before the hand-over: once woken, the thread may finish the job and
  // retire, and another stock thread delete the procedure, before we go on.
  SThread* thread = procedure->m_pThread;
  procedure->m_evWake.SetSignal();
  g_csmutexGlobal->Unlock();
  if (fn != nullptr) {
    return thread;
  }
  DeleteEndedStockProcedure(procedure);
  return nullptr;
}

SThread* SThread::BeginReturningStockThread(void (*fn)(void*), void* data) {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (m_pStockThread == nullptr && __atomic_load_n(&g_endingStockJobs, __ATOMIC_ACQUIRE) > 0) {
    return nullptr;
  }
  return BeginStockThread(fn, data);
}

void SThread::MarkStockJobEnding() {
  SThread* thread = GetCurrentThread();
  auto* procedure = thread != nullptr ? dynamic_cast<StockThreadProcedure*>(thread->GetProcedure()) : nullptr;
  if (procedure == nullptr || procedure->m_bEnding) {
    return;
  }
  procedure->m_bEnding = true;
  __atomic_add_fetch(&g_endingStockJobs, 1, __ATOMIC_ACQ_REL);
}

void SThread::StopStockThreads() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    g_csmutexGlobal->Lock();
    // Reset under the lock before looking, so a thread that parks after the
    // look still wakes the wait below.
    ZPlatform::ResetEventObject(PoolChangedEvent());
    if (StockThreadProcedure* procedure = PopIdle()) {
      procedure->m_pfnWork = nullptr;
      procedure->m_pData = nullptr;
      procedure->m_evWake.SetSignal();
      g_csmutexGlobal->Unlock();
      DeleteEndedStockProcedure(procedure);
      continue;
    }
    const int busy = __atomic_load_n(&m_countRunningStockThread, __ATOMIC_ACQUIRE);
    if (busy == 0) {
      g_csmutexGlobal->Unlock();
      return;
    }
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    if (elapsed >= kStockThreadEndBound) {
      ++g_poolGeneration;
      g_csmutexGlobal->Unlock();
      Trace("%d stock threads still busy after %d ms; they end on their own and are not freed\n",
            busy, static_cast<int>(kStockThreadEndBound));
      return;
    }
    g_csmutexGlobal->Unlock();
    ZPlatform::WaitForObject(PoolChangedEvent(), kStockThreadEndBound - elapsed);
  }
}

SThread* SThread::GetCurrentThread() {
  return static_cast<SThread*>(ZPlatform::GetThreadSlot(LoadSlot(g_tlsThread)));
}

SObject* SThread::SetLocalStorageAs(const char16_t* name, SObject* value) {
  const uint32_t slot = LoadSlot(g_tlsStorage);
  if (slot == ZPlatform::kNoThreadSlot) {
    Trace("SThread::SetLocalStorageAs before Initialize\n");
    return nullptr;
  }
  auto* map = static_cast<SStringSortedMap*>(ZPlatform::GetThreadSlot(slot));
  if (map == nullptr) {
    map = new SStringSortedMap;
    ZPlatform::SetThreadSlot(slot, map);
  }
  if (void** existing = map->GetAt(name)) {
    auto* previous = static_cast<SObject*>(*existing);
    *existing = value;
    return previous;
  }
  map->SetAt(name, value);
  return nullptr;
}

SObject* SThread::GetLocalStorage(const char16_t* name) {
  auto* map = static_cast<SStringSortedMap*>(ZPlatform::GetThreadSlot(LoadSlot(g_tlsStorage)));
  if (map == nullptr) {
    return nullptr;
  }
  void** value = map->GetAt(name);
  return value != nullptr ? static_cast<SObject*>(*value) : nullptr;
}

void SThread::AllocateSlots() {
  __atomic_store_n(&g_tlsThread, ZPlatform::AllocateThreadSlot(nullptr), __ATOMIC_RELAXED);
  __atomic_store_n(&g_tlsStorage, ZPlatform::AllocateThreadSlot(&DeleteStorageMap),
                   __ATOMIC_RELAXED);
}

void SThread::FreeSlots() {
  const uint32_t storage = LoadSlot(g_tlsStorage);
  DeleteStorageMap(ZPlatform::GetThreadSlot(storage));
  ZPlatform::SetThreadSlot(storage, nullptr);
  ZPlatform::FreeThreadSlot(storage);
  ZPlatform::FreeThreadSlot(LoadSlot(g_tlsThread));
  __atomic_store_n(&g_tlsThread, ZPlatform::kNoThreadSlot, __ATOMIC_RELAXED);
  __atomic_store_n(&g_tlsStorage, ZPlatform::kNoThreadSlot, __ATOMIC_RELAXED);
}

}  // namespace SSystem
