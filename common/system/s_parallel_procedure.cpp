// Work split over the calling thread and pooled stock threads.
#include "common/system/s_parallel_procedure.h"

#include <algorithm>

#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"

namespace SSystem {
namespace {

// The processor count of the pool (0 until the first job) and the extra
// workers free now. The count is set once under g_csmutexGlobal; the free
// workers change with atomic operations.
unsigned g_poolProcessors = 0;
int g_freeWorkers = 0;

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

}  // namespace

SParallelProcedure::SParallelProcedure() { m_evDone.Create(false); }

SParallelProcedure::~SParallelProcedure() = default;

int SParallelProcedure::GetFreeWorkerCount() {
  return __atomic_load_n(&g_freeWorkers, __ATOMIC_ACQUIRE);
}

void SParallelProcedure::FinishWorker() {
  // Lock held. Execute's final reset takes the lock, so the caller cannot
  // return (and free the procedure) before the worker has let go of it.
  if (--m_nRunning == 0) {
    m_evDone.SetSignal();
  }
}

void SParallelProcedure::WorkerRoutine(void* raw) {
  const WorkerJob job = *static_cast<WorkerJob*>(raw);
  SParallelProcedure* procedure = job.procedure;
  procedure->m_lock.Lock();
  while (procedure->HasNext(job.param)) {
    procedure->m_lock.Unlock();
    procedure->Process(job.param);
    procedure->m_lock.Lock();
  }
  procedure->m_lock.Unlock();
  // The thread offered, then the worker given back, before the job is seen
  // as finished: once Execute returns the pool is whole again, and the next
  // job finds this thread instead of starting one.
  SThread::OfferCurrentStockThread();
  GiveWorkerBack();
  procedure->m_lock.Lock();
  procedure->FinishWorker();
  procedure->m_lock.Unlock();
}

void SParallelProcedure::StartWorkers(const int* params, unsigned count, unsigned& next, WorkerJob* jobs) {
  while (next < count) {
    if (!TakeFreeWorker()) {
      return;
    }
    m_lock.Lock();
    ++m_nRunning;
    m_evDone.ResetSignal();
    m_lock.Unlock();
    jobs[next] = WorkerJob{this, params[next]};
    if (SThread::BeginStockThread(&WorkerRoutine, &jobs[next]) == nullptr) {
      DropWorker();
      return;
    }
    ++next;
  }
}

void SParallelProcedure::DropWorker() {
  GiveWorkerBack();
  m_lock.Lock();
  FinishWorker();
  m_lock.Unlock();
}

void SParallelProcedure::WithdrawWaitingWorkers(WorkerJob* jobs, unsigned started) {
  for (unsigned i = 1; i < started; ++i) {
    if (SThread::WithdrawStockJob(&WorkerRoutine, &jobs[i])) {
      DropWorker();
    }
  }
}

void SParallelProcedure::Execute(const int* params, unsigned count) {
  if (params == nullptr || count == 0) {
    return;
  }
  PreparePool();
  const unsigned threads = std::min(count, MAX_THREADS);
  m_evDone.SetSignal();
  // A worker that takes its job reads it before it can finish, and Execute
  // waits for it; one that has not is withdrawn before Execute returns.
  WorkerJob jobs[MAX_THREADS];
  unsigned next = 1;
  StartWorkers(params, threads, next, jobs);
  m_lock.Lock();
  while (HasNext(params[0])) {
    m_lock.Unlock();
    Process(params[0]);
    StartWorkers(params, threads, next, jobs);
    m_lock.Lock();
  }
  m_lock.Unlock();
  // Every piece is taken: a worker not yet awake would only find that out,
  // and on a busy machine its wake-up can take longer than the job.
  WithdrawWaitingWorkers(jobs, next);
  m_evDone.Wait(WAIT_INFINITE);
  m_lock.Lock();
  m_evDone.ResetSignal();
  m_lock.Unlock();
}

}  // namespace SSystem
