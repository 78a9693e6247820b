// The engine heap against glibc malloc on the same workloads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

#include "common/system/s_heap_memory.h"

namespace {

struct Glibc {
  static void* Allocate(size_t size) { return std::malloc(size); }
  static void* Reallocate(void* block, size_t size) { return std::realloc(block, size); }
  static void Free(void* block) { std::free(block); }
};

// A private instance: the benchmark build runs with the hooks as the program
// does, but the comparison should not depend on what else went through them.
SSystem::SHeapMemory* const g_pHeap = new SSystem::SHeapMemory;

struct Engine {
  static void* Allocate(size_t size) { return g_pHeap->Allocate(size); }
  static void* Reallocate(void* block, size_t size) { return g_pHeap->Reallocate(block, size); }
  static void Free(void* block) { g_pHeap->Free(block); }
};

constexpr size_t kSizeCount = 4096;  // a power of two: indices wrap by mask

// Sizes of typical small engine objects: mostly under 128 bytes, some up to 1 KiB.
std::vector<size_t> SmallSizes(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<size_t> sizes(kSizeCount);
  for (size_t& size : sizes) {
    const unsigned kind = random() % 8;
    size = kind < 6 ? 8 + random() % 120 : 128 + random() % 896;
  }
  return sizes;
}

// Live blocks in a ring of slots (a power of two): each step releases the
// block of one slot and allocates anew into it. Slots are taken in order (the
// oldest block goes first) or at random, which fills the free lists with holes
// of many sizes.
template <class Allocator>
void Churn(benchmark::State& state) {
  const size_t slots = static_cast<size_t>(state.range(0));
  const unsigned thread = static_cast<unsigned>(state.thread_index());
  const std::vector<size_t> sizes = SmallSizes(77u + thread);
  std::mt19937 random(5u + thread);
  std::vector<uint32_t> order(slots);
  for (size_t i = 0; i < slots; ++i) {
    order[i] = static_cast<uint32_t>(state.range(1) ? random() % slots : i);
  }
  std::vector<void*> ring(slots);
  for (size_t i = 0; i < slots; ++i) {
    ring[i] = Allocator::Allocate(sizes[i & (kSizeCount - 1)]);
  }
  size_t step = 0;
  for (auto _ : state) {
    const size_t slot = order[step & (slots - 1)];
    Allocator::Free(ring[slot]);
    auto* block = static_cast<char*>(Allocator::Allocate(sizes[step & (kSizeCount - 1)]));
    block[0] = 1;
    ring[slot] = block;
    ++step;
  }
  for (void* block : ring) {
    Allocator::Free(block);
  }
  state.SetItemsProcessed(state.iterations());
}

// A buffer grown by small steps past the normal/large boundary.
template <class Allocator>
void ReallocGrowth(benchmark::State& state) {
  const size_t limit = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* block = Allocator::Allocate(64);
    for (size_t size = 64; size <= limit; size += 256) {
      block = Allocator::Reallocate(block, size);
      static_cast<char*>(block)[size - 1] = 1;
    }
    Allocator::Free(block);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(limit / 256));
}

template <class Allocator>
void LargeBlocks(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    auto* block = static_cast<char*>(Allocator::Allocate(size));
    block[0] = 1;
    block[size - 1] = 1;
    benchmark::DoNotOptimize(block);
    Allocator::Free(block);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// One allocation and one release per iteration; live blocks, random order.
BENCHMARK_TEMPLATE(Churn, Engine)->ArgsProduct({{1024, 16384}, {0, 1}});
BENCHMARK_TEMPLATE(Churn, Glibc)->ArgsProduct({{1024, 16384}, {0, 1}});
BENCHMARK_TEMPLATE(Churn, Engine)->Args({1024, 1})->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(Churn, Glibc)->Args({1024, 1})->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(ReallocGrowth, Engine)->Arg(16 << 10)->Arg(128 << 10);
BENCHMARK_TEMPLATE(ReallocGrowth, Glibc)->Arg(16 << 10)->Arg(128 << 10);
BENCHMARK_TEMPLATE(LargeBlocks, Engine)->Arg(256 << 10)->Arg(4 << 20);
BENCHMARK_TEMPLATE(LargeBlocks, Glibc)->Arg(256 << 10)->Arg(4 << 20);
