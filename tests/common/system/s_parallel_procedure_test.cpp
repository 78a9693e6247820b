// Parallel procedures: exact results, the engine-wide worker cap, and the
// fall-back to the calling thread.
#include "common/system/s_parallel_procedure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "linux/platform/pf_sync.h"
#include "linux/platform/pf_thread.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using SSystem::SParallelProcedure;

class ParallelTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
  static int Processors() { return static_cast<int>(SSystem::GetLogicalProcessorCount()); }
};

// Sums 1..n in pieces of 64 numbers, each worker into its own slot.
class Summer : public SParallelProcedure {
 public:
  explicit Summer(int64_t n) : m_n(n) {}
  bool HasNext(int param) override {
    if (m_next > m_n) {
      return false;
    }
    m_claimed[param] = m_next;
    m_next += 64;
    return true;
  }
  void Process(int param) override {
    const int64_t first = m_claimed[param];
    const int64_t last = std::min(first + 63, m_n);
    for (int64_t i = first; i <= last; ++i) {
      m_partial[param] += i;
    }
    threads[param] = ZPlatform::CurrentThreadId();
  }
  int64_t Total() const {
    int64_t total = 0;
    for (int64_t partial : m_partial) {
      total += partial;
    }
    return total;
  }
  uint32_t threads[SParallelProcedure::MAX_THREADS] = {};

 private:
  int64_t m_n;
  int64_t m_next = 1;
  int64_t m_claimed[SParallelProcedure::MAX_THREADS] = {};
  int64_t m_partial[SParallelProcedure::MAX_THREADS] = {};
};

std::vector<int> Params(unsigned count) {
  std::vector<int> params(count);
  for (unsigned i = 0; i < count; ++i) {
    params[i] = static_cast<int>(i);
  }
  return params;
}

TEST_F(ParallelTest, SumIsExactForAnyThreadCount) {
  const int64_t n = 1000003;
  for (unsigned count : {1u, 2u, 4u, 8u, 32u, 40u}) {
    Summer summer(n);
    const std::vector<int> params = Params(std::min(count, 32u));
    summer.Execute(params.data(), count > 32 ? 32 : count);
    EXPECT_EQ(summer.Total(), n * (n + 1) / 2) << count;
    EXPECT_EQ(SParallelProcedure::GetFreeWorkerCount(), std::max(Processors() - 1, 0));
  }
}

TEST_F(ParallelTest, CountOneRunsEverythingOnTheCaller) {
  Summer summer(100000);
  const int params[] = {0};
  summer.Execute(params, 1);
  EXPECT_EQ(summer.threads[0], ZPlatform::CurrentThreadId());
  EXPECT_EQ(summer.Total(), int64_t{100000} * 100001 / 2);
}

// Pieces that take a while and count how many non-caller workers are inside
// Process at once, across every procedure.
class Crowd : public SParallelProcedure {
 public:
  Crowd(int pieces, std::atomic<int>* active, std::atomic<int>* peak, std::atomic<int>* workerPieces)
      : m_left(pieces), m_active(active), m_peak(peak), m_workerPieces(workerPieces) {}
  bool HasNext(int) override { return m_left-- > 0; }
  void Process(int param) override {
    ++done;
    if (param == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      return;  // a caller's own share
    }
    const int now = ++*m_active;
    int seen = m_peak->load();
    while (now > seen && !m_peak->compare_exchange_weak(seen, now)) {
    }
    ++*m_workerPieces;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    --*m_active;
  }
  std::atomic<int> done{0};

 private:
  int m_left;
  std::atomic<int>* m_active;
  std::atomic<int>* m_peak;
  std::atomic<int>* m_workerPieces;
};

// Four callers run jobs of 32 threads each at the same time: the extra
// workers inside Process never outnumber logical processors - 1.
TEST_F(ParallelTest, ConcurrentJobsNeverExceedTheEngineWideWorkerCap) {
  std::atomic<int> active{0}, peak{0}, workerPieces{0};
  const std::vector<int> params = Params(32);
  std::vector<Crowd*> crowds;
  for (int i = 0; i < 4; ++i) {
    crowds.push_back(new Crowd(300, &active, &peak, &workerPieces));
  }
  std::vector<std::thread> callers;
  for (Crowd* crowd : crowds) {
    callers.emplace_back([&, crowd] { crowd->Execute(params.data(), 32); });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  for (Crowd* crowd : crowds) {
    EXPECT_EQ(crowd->done.load(), 300);
    delete crowd;
  }
  EXPECT_LE(peak.load(), std::max(Processors() - 1, 0));
  RecordProperty("peak_workers", peak.load());
  EXPECT_EQ(active.load(), 0);
  EXPECT_EQ(SParallelProcedure::GetFreeWorkerCount(), std::max(Processors() - 1, 0));
  if (Processors() == 1) {
    EXPECT_EQ(workerPieces.load(), 0);  // one processor: no worker ever starts
  }
}

// With more than one processor, a worker does take part: the caller's first
// piece waits until some worker has done one.
TEST_F(ParallelTest, WorkersShareTheJobWhenProcessorsAllow) {
  if (Processors() < 2) {
    GTEST_SKIP() << "one processor: the caller does everything";
  }
  class Waiting : public SParallelProcedure {
   public:
    bool HasNext(int) override { return m_left-- > 0; }
    void Process(int param) override {
      if (param != 0) {
        ++workerPieces;
        return;
      }
      ZorvikTest::WaitUntil([this] { return workerPieces.load() > 0; });
    }
    std::atomic<int> workerPieces{0};

   private:
    int m_left = 1000;
  } job;
  const std::vector<int> params = Params(2);
  job.Execute(params.data(), 2);
  EXPECT_GT(job.workerPieces.load(), 0);
}

TEST_F(ParallelTest, JobCompletesOnTheCallerWhenNoThreadCanBeStarted) {
  ZPlatform::SetThreadCreationRefused(true);
  SSystem::Finalize();  // no idle stock threads left to reuse
  SSystem::Initialize();
  Summer summer(50000);
  const std::vector<int> params = Params(8);
  summer.Execute(params.data(), 8);
  ZPlatform::SetThreadCreationRefused(false);
  EXPECT_EQ(summer.Total(), int64_t{50000} * 50001 / 2);
  EXPECT_EQ(SParallelProcedure::GetFreeWorkerCount(), std::max(Processors() - 1, 0));
}

// Jobs run back to back, from one caller and from several at once, start no
// more stock threads than there are extra workers: a job begun just after a
// worker has finished finds that worker's thread, even while it is still on
// its way back to the pool, instead of starting one of its own.
TEST_F(ParallelTest, BackToBackJobsStartNoMoreThreadsThanWorkers) {
  if (Processors() < 2) {
    GTEST_SKIP() << "one processor: no worker starts";
  }
  ZorvikTest::TraceCapture trace;
  const std::vector<int> params = Params(32);
  auto runJobs = [&params](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      Summer summer(3000 + round);
      summer.Execute(params.data(), 32);
      EXPECT_EQ(summer.Total(), int64_t{3000 + round} * (3001 + round) / 2);
    }
  };
  runJobs(600);
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back(runJobs, 200);
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  EXPECT_EQ(SParallelProcedure::GetFreeWorkerCount(), Processors() - 1);
  int created = 0;
  for (const std::string& text : trace.Texts()) {
    created += text == "new StockThread\n";
  }
  RecordProperty("threads_started", created);
  EXPECT_GE(created, 1);
  EXPECT_LE(created, Processors() - 1);
}

}  // namespace
