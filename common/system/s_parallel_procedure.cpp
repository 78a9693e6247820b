// Work split over the calling thread and pooled stock threads.
#include "common/system/s_parallel_procedure.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>

#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"

namespace SSystem {
namespace {

// The processor count of the pool (0 until the first job) and the extra
// workers free now. The count is set once under g_csmutexGlobal; the free
// workers change with atomic operations.
unsigned g_poolProcessors = 0;
int g_freeWorkers = 0;

struct WorkerJob {
  SParallelProcedure* procedure;
  int param;
};

void PreparePool() {
  if (__atomic_load_n(&g_poolProcessors, __ATOMIC_ACQUIRE) != 0) {
    return;
  }
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (g_poolProcessors == 0) {
    const unsigned processors = GetLogicalProcessorCount();
    if (processors > 1) {
      __atomic_store_n(&g_freeWorkers, static_cast<int>(processors - 1), __ATOMIC_RELEASE);
    }
    __atomic_store_n(&g_poolProcessors, processors, __ATOMIC_RELEASE);
  }
}

bool TakeFreeWorker() {
  if (__atomic_sub_fetch(&g_freeWorkers, 1, __ATOMIC_ACQ_REL) >= 0) {
    return true;
  }
  __atomic_add_fetch(&g_freeWorkers, 1, __ATOMIC_ACQ_REL);
  return false;
}

void GiveWorkerBack() { __atomic_add_fetch(&g_freeWorkers, 1, __ATOMIC_ACQ_REL); }

// How long the caller, its own pieces done, watches for its workers to
// finish before it sleeps on the done event. A worker is then most often
// inside its last piece; sleeping would add the wake of the caller's
// processor to every job, which on a host's idle virtual processor costs
// tens of microseconds. Only a caller with a job running spins, never an
// idle pool thread.
constexpr std::chrono::microseconds kJoinWatch{30};

}  // namespace

SParallelProcedure::SParallelProcedure() { m_evDone.Create(false); }

SParallelProcedure::~SParallelProcedure() = default;

int SParallelProcedure::GetFreeWorkerCount() {
  return __atomic_load_n(&g_freeWorkers, __ATOMIC_ACQUIRE);
}

void SParallelProcedure::FinishWorker() {
  // Lock held. Execute's final reset takes the lock, so the caller cannot
  // return (and free the procedure) before the worker has let go of it.
  if (__atomic_sub_fetch(&m_nRunning, 1, __ATOMIC_RELEASE) == 0) {
    m_evDone.SetSignal();
  }
}

void SParallelProcedure::WorkerRoutine(void* raw) {
  const WorkerJob job = *static_cast<WorkerJob*>(raw);
  delete static_cast<WorkerJob*>(raw);
  SParallelProcedure* procedure = job.procedure;
  procedure->m_lock.Lock();
  while (procedure->HasNext(job.param)) {
    procedure->m_lock.Unlock();
    procedure->Process(job.param);
    procedure->m_lock.Lock();
  }
  // Given back before the job is seen as finished, so the pool is whole again
  // once Execute returns. The thread is marked first: a job that takes this
  // worker before the thread is idle again waits for it rather than start a
  // thread of its own, so the pool never holds more threads than workers.
  SThread::MarkStockJobEnding();
  GiveWorkerBack();
  procedure->FinishWorker();
  procedure->m_lock.Unlock();
}

void SParallelProcedure::StartWorkers(const int* params, unsigned count, unsigned& next) {
  while (next < count) {
    if (!TakeFreeWorker()) {
      return;
    }
    m_lock.Lock();
    __atomic_add_fetch(&m_nRunning, 1, __ATOMIC_RELAXED);
    m_evDone.ResetSignal();
    m_lock.Unlock();
    auto* job = new WorkerJob{this, params[next]};
    // Null also while a worker's thread is on its way back: the caller's next
    // piece gives it time, and StartWorkers is tried again after it.
    if (SThread::BeginReturningStockThread(&WorkerRoutine, job) == nullptr) {
      delete job;
      GiveWorkerBack();
      m_lock.Lock();
      FinishWorker();
      m_lock.Unlock();
      return;
    }
    ++next;
  }
}

void SParallelProcedure::Execute(const int* params, unsigned count) {
  if (params == nullptr || count == 0) {
    return;
  }
  PreparePool();
  const unsigned threads = std::min(count, MAX_THREADS);
  m_evDone.SetSignal();
  unsigned next = 1;
  StartWorkers(params, threads, next);
  m_lock.Lock();
  while (HasNext(params[0])) {
    m_lock.Unlock();
    Process(params[0]);
    StartWorkers(params, threads, next);
    m_lock.Lock();
  }
  m_lock.Unlock();
  WatchWorkers();
  m_evDone.Wait(WAIT_INFINITE);
  m_lock.Lock();
  m_evDone.ResetSignal();
  m_lock.Unlock();
}

void SParallelProcedure::WatchWorkers() const {
  if (__atomic_load_n(&m_nRunning, __ATOMIC_ACQUIRE) == 0) {
    return;
  }
  const auto end = std::chrono::steady_clock::now() + kJoinWatch;
  do {
    for (int i = 0; i < 64; ++i) {
      if (__atomic_load_n(&m_nRunning, __ATOMIC_ACQUIRE) == 0) {
        return;
      }
      _mm_pause();
    }
  } while (std::chrono::steady_clock::now() < end);
}

}  // namespace SSystem
