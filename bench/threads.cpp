// Threads: stock-thread start against std::thread, parallel speed-up against
// OpenMP, and the post-to-run latency of a procedure queue.
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_parallel_procedure.h"
#include "common/system/s_procedure_queue.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_thread.h"

#if defined(ZORVIK_BENCH_OPENMP)
#include <omp.h>
#endif

namespace {

// Initializes the engine from a global object, before main and so before any benchmark here uses a
// thread. The start and queue benchmarks then time one round trip each: reset an event, hand over
// the work, wait for the signal. The sum benchmarks instead split one fixed calculation into equal
// chunks that threads take as they become free, in the engine's way and in OpenMP's.
struct Engine {
  Engine() { SSystem::Initialize(); }
};
const Engine g_engine;

void SetEvent(void* event) { static_cast<SSystem::SSignalEvent*>(event)->SetSignal(); }

// From the request to the work running, on a warm pool.
void BM_StockThreadStart(benchmark::State& state) {
  SSystem::SSignalEvent ran;
  ran.Create(false);
  for (auto _ : state) {
    // Reset before the start, so that the previous round's signal cannot end this wait.
    ran.ResetSignal();
    SSystem::SThread::BeginStockThread(&SetEvent, &ran);
    ran.Wait(SSystem::WAIT_INFINITE);
  }
}
BENCHMARK(BM_StockThreadStart)->UseRealTime();

void BM_StdThreadStartAndJoin(benchmark::State& state) {
  SSystem::SSignalEvent ran;
  ran.Create(false);
  for (auto _ : state) {
    ran.ResetSignal();
    std::thread thread(&SetEvent, &ran);
    ran.Wait(SSystem::WAIT_INFINITE);
    // A std::thread must be joined before it is destroyed, or the program terminates; the thread's
    // end is thus timed too.
    thread.join();
  }
}
BENCHMARK(BM_StdThreadStartAndJoin)->UseRealTime();

class Nothing : public SSystem::SProcedure {
 public:
  void Run() override {}
};

void BM_DedicatedSThreadBeginAndWait(benchmark::State& state) {
  Nothing nothing;
  for (auto _ : state) {
    SSystem::SThread thread;
    thread.Begin(&nothing);
    thread.Wait(SSystem::WAIT_INFINITE);
  }
}
BENCHMARK(BM_DedicatedSThreadBeginAndWait)->UseRealTime();

constexpr int kElements = 1 << 22;
// 2^22 elements make 256 chunks of 16,384. kElements must stay a multiple of kChunk, as Process
// does not cut a last chunk short.
constexpr int kChunk = 1 << 14;

double Work(int first, int last) {
  double sum = 0;
  for (int i = first; i < last; ++i) {
    sum += std::sqrt(static_cast<double>(i));
  }
  return sum;
}

class ChunkedSum : public SSystem::SParallelProcedure {
 public:
  bool HasNext(int param) override {
    if (m_next >= kElements) {
      return false;
    }
    // param is the caller's own slot, which Process reads next: slot 0 may claim 0 and slot 1 then
    // 16384. m_next changes without a lock here, so claims must not overlap.
    m_claimed[param] = m_next;
    m_next += kChunk;
    return true;
  }
  void Process(int param) override {
    // The chunk is summed before the lock is taken, so threads wait for one another only during
    // the addition.
    const double part = Work(m_claimed[param], m_claimed[param] + kChunk);
    m_lock.Lock();
    m_sum += part;
    m_lock.Unlock();
  }
  double Sum() const { return m_sum; }

 private:
  int m_next = 0;
  int m_claimed[MAX_THREADS] = {};
  double m_sum = 0;
};

// Real time: the workers' time is the point. Threads beyond the processor
// count fall back to the caller by design.
void BM_ParallelProcedureSum(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  std::vector<int> params(threads);
  for (unsigned i = 0; i < threads; ++i) {
    params[i] = static_cast<int>(i);
  }
  for (auto _ : state) {
    // A job is good for one run, since m_next stays at the end; hence a new one each time.
    ChunkedSum job;
    job.Execute(params.data(), threads);
    benchmark::DoNotOptimize(job.Sum());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ParallelProcedureSum)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

#if defined(ZORVIK_BENCH_OPENMP)
void BM_OpenMPSum(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The reduction gives each thread its own sum and adds them at the end, so no lock is needed.
    // Chunks are handed out one by one, as in ChunkedSum.
    double sum = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) reduction(+ : sum)
    for (int chunk = 0; chunk < kElements / kChunk; ++chunk) {
      sum += Work(chunk * kChunk, chunk * kChunk + kChunk);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_OpenMPSum)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
#endif

// From Post to the completion event on a queue with one idle runner.
void BM_QueuePostToRun(benchmark::State& state) {
  SSystem::SProcedureQueue queue;
  // Started before the loop, so creating the runner is not timed.
  queue.BeginThread();
  Nothing nothing;
  SSystem::SSignalEvent done;
  done.Create(false);
  for (auto _ : state) {
    done.ResetSignal();
    queue.Post(&nothing, &done);
    done.Wait(SSystem::WAIT_INFINITE);
  }
  // nothing and done are destroyed before queue, so the queue is reset while both still exist.
  queue.Reset();
}
BENCHMARK(BM_QueuePostToRun)->UseRealTime();

}  // namespace
