// Appending to the engine array against std::vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/system/s_array.h"

static void BM_SArrayAdd(benchmark::State& state) {
  for (auto _ : state) {
    SSystem::SArray<int> array;
    for (int i = 0; i < state.range(0); ++i) {
      array.Add(i);
    }
    benchmark::DoNotOptimize(array.GetData());
  }
}
BENCHMARK(BM_SArrayAdd)->Arg(64)->Arg(4096);

static void BM_VectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int> array;
    for (int i = 0; i < state.range(0); ++i) {
      array.push_back(i);
    }
    benchmark::DoNotOptimize(array.data());
  }
}
BENCHMARK(BM_VectorPushBack)->Arg(64)->Arg(4096);
