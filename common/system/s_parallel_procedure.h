// Work split over the calling thread and pooled stock threads.
#pragma once

#include "common/system/s_critical_section.h"
#include "common/system/s_signal_event.h"

namespace SSystem {

// A job in pieces. HasNext claims the next piece for a worker under the
// procedure's lock (so plain counters suffice); Process does it outside the
// lock. Engine-wide, at most logical processors - 1 extra workers run at any
// time, shared by all jobs: nested or concurrent jobs fall back to their
// calling threads instead of oversubscribing the machine.
class ZORVIK_API SParallelProcedure {
 public:
  static constexpr unsigned MAX_THREADS = 32;

  SParallelProcedure();
  virtual ~SParallelProcedure();
  SParallelProcedure(const SParallelProcedure&) = delete;
  SParallelProcedure& operator=(const SParallelProcedure&) = delete;

  // Claims the next piece for the worker identified by param (lock held).
  virtual bool HasNext(int param) = 0;
  // Does the claimed piece (lock not held).
  virtual void Process(int param) = 0;

  // Runs the job on the calling thread (as params[0]) and on up to
  // min(count, 32) - 1 stock threads (as params[1], ...), and returns when
  // every worker has finished. The job completes on the caller alone when no
  // worker can be had.
  void Execute(const int* params, unsigned count);

  // Extra workers free engine-wide now (logical processors - 1 once the first
  // job has run).
  static int GetFreeWorkerCount();

 protected:
  SCriticalSection m_lock;

 private:
  static void WorkerRoutine(void* job);
  // Starts workers for params[next..count) while the pool has some to give.
  void StartWorkers(const int* params, unsigned count, unsigned& next);
  void FinishWorker();
  // Returns once no worker runs, or after a short watch.
  void WatchWorkers() const;

  // Workers started and not finished: changed under m_lock, read by the
  // caller's watch without it.
  int m_nRunning = 0;
  SSignalEvent m_evDone;
};

}  // namespace SSystem
