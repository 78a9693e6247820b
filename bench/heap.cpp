// The engine heap against glibc's malloc and mimalloc on the same workloads.
//
// The engine runs through the memory hooks on the engine heap, as the program
// runs it. mimalloc is loaded privately (dlopen, RTLD_LOCAL), so that it does
// not replace malloc for the rest of the process; without it its cases are
// skipped.
//
// Two ways to run it:
// - Mixed: every case in one process, through scripts/bench_compare.sh heap
//   (the cases interleaved at random, medians of several runs, ratios to the
//   engine beside the load). The process starts a thread first, as the
//   program does, and the cases leave glibc's heap fragmented for each other.
// - Fresh: `bench_heap --fresh [rounds]` runs each case of the fresh table in
//   a process of its own, twice: as the process starts (one thread) and after
//   a thread was started and joined (glibc then leaves its single-thread
//   paths for good). In each process the engine and glibc take turns, the
//   engine first, for the given rounds (7 by default); the table shows the
//   medians of processor time and their ratio. A program starts with an
//   unfragmented heap, and every string builder, array and send buffer grows
//   as these cases do.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_heap_memory.h"
#include "common/system/vkl_object.h"

namespace {

struct Glibc {
  static bool Available() { return true; }
  static void* Allocate(size_t size) { return std::malloc(size); }
  static void* Reallocate(void* block, size_t size) { return std::realloc(block, size); }
  static void Free(void* block) { std::free(block); }
};

struct Engine {
  static bool Available() {
    static const bool ready = [] {
      SSystem::g_bEngineHeapHooks = true;
      SSystem::InitializeHeap();
      return SSystem::SHeapMemory::GetEngineHeap() != nullptr;
    }();
    return ready;
  }
  static void* Allocate(size_t size) { return vkl_heap_malloc(size); }
  static void* Reallocate(void* block, size_t size) { return vkl_heap_relloc(block, size); }
  static void Free(void* block) { vkl_heap_free(block); }
};

struct MimallocFunctions {
  void* (*malloc)(size_t) = nullptr;
  void* (*realloc)(void*, size_t) = nullptr;
  void (*free)(void*) = nullptr;
};

const MimallocFunctions& Mi() {
  static const MimallocFunctions functions = [] {
    MimallocFunctions found;
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      found.malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
      found.realloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, "mi_realloc"));
      found.free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    }
    return found;
  }();
  return functions;
}

struct Mimalloc {
  static bool Available() { return Mi().malloc && Mi().realloc && Mi().free; }
  static void* Allocate(size_t size) { return Mi().malloc(size); }
  static void* Reallocate(void* block, size_t size) { return Mi().realloc(block, size); }
  static void Free(void* block) { Mi().free(block); }
};

template <class Allocator>
bool Ready(benchmark::State& state) {
  if (!Allocator::Available()) {
    state.SkipWithError("allocator not available");
    return false;
  }
  return true;
}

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
  if (!Ready<Allocator>(state)) {
    return;
  }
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

// A buffer grown from 64 bytes to the limit by steps of 256 bytes, as a
// text or a send buffer grows, writing its last byte after each step.
template <class Allocator>
void ReallocSteps(benchmark::State& state) {
  if (!Ready<Allocator>(state)) {
    return;
  }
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

// A buffer grown from 16 bytes to the limit by half again at each step, as
// the engine's arrays grow, writing its last byte after each step.
template <class Allocator>
void ReallocGeometric(benchmark::State& state) {
  if (!Ready<Allocator>(state)) {
    return;
  }
  const size_t limit = static_cast<size_t>(state.range(0));
  int64_t steps = 0;
  for (auto _ : state) {
    void* block = Allocator::Allocate(16);
    for (size_t size = 16; size <= limit; size += size / 2) {
      block = Allocator::Reallocate(block, size);
      static_cast<char*>(block)[size - 1] = 1;
      ++steps;
    }
    Allocator::Free(block);
  }
  state.SetItemsProcessed(steps);
}

// A buffer grown from 16 bytes to limit by half again plus 16 bytes at each
// step, written at its new end after each step, and released: as a string
// builder, an array or a send buffer grows. The number of steps.
template <class Allocator>
int64_t GrowByHalfOnce(size_t limit) {
  size_t size = 16;
  auto* block = static_cast<char*>(Allocator::Allocate(size));
  block[size - 1] = 1;
  int64_t steps = 0;
  while (size < limit) {
    size = std::min(limit, size + size / 2 + 16);
    block = static_cast<char*>(Allocator::Reallocate(block, size));
    block[size - 1] = 1;
    ++steps;
  }
  benchmark::DoNotOptimize(block);
  Allocator::Free(block);
  return steps;
}

template <class Allocator>
void GrowByHalfPlus16(benchmark::State& state) {
  if (!Ready<Allocator>(state)) {
    return;
  }
  const size_t limit = static_cast<size_t>(state.range(0));
  int64_t steps = 0;
  for (auto _ : state) {
    steps += GrowByHalfOnce<Allocator>(limit);
  }
  state.SetItemsProcessed(steps);
}

// A large block allocated, its first and last bytes written, and released.
template <class Allocator>
void LargeBlockOnce(size_t size) {
  auto* block = static_cast<char*>(Allocator::Allocate(size));
  block[0] = 1;
  block[size - 1] = 1;
  benchmark::DoNotOptimize(block);
  Allocator::Free(block);
}

template <class Allocator>
void LargeBlocks(benchmark::State& state) {
  if (!Ready<Allocator>(state)) {
    return;
  }
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    LargeBlockOnce<Allocator>(size);
  }
  state.SetItemsProcessed(state.iterations());
}

// A video frame's buffer: 8 MiB allocated, every 4 KiB page of it written,
// and released, once per frame. Each page is written at another of its 64
// cache lines, as a fill would reach them: the same line of every page would
// crowd a few cache sets wherever the pages lie side by side in memory (huge
// pages), which says nothing about the allocator.
constexpr size_t kFrameBytes = size_t{8} << 20;

template <class Allocator>
void FrameOnce() {
  auto* frame = static_cast<char*>(Allocator::Allocate(kFrameBytes));
  for (size_t page = 0; page < kFrameBytes / 4096; ++page) {
    frame[page * 4096 + page % 64 * 64] = static_cast<char>(page);
  }
  benchmark::DoNotOptimize(frame);
  Allocator::Free(frame);
}

template <class Allocator>
void FrameCycle(benchmark::State& state) {
  if (!Ready<Allocator>(state)) {
    return;
  }
  for (auto _ : state) {
    FrameOnce<Allocator>();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

// A document tree as a reader builds it: 100 000 elements under 2 000
// groups, each element a node, its name and text, four attribute records with
// their keys and values, a table of attribute pointers, and the group's table
// of children grown by realloc as elements arrive (about 2 M blocks). Sizes
// are 16 to 200 bytes, mostly short.
constexpr size_t kTreeGroups = 2000;
constexpr size_t kTreeElementsPerGroup = 50;

size_t TreeBlockSize(std::mt19937& random) {
  const unsigned kind = random() % 4;
  return kind < 3 ? 16 + random() % 48 : 64 + random() % 137;
}

// An array of pointers grown as the engine's arrays grow; its buffer lives in
// blocks[slot], so that a move by realloc is followed.
struct TreeArray {
  size_t slot;
  unsigned length = 0;
  unsigned capacity = 0;
};

template <class Allocator>
void TreeAppend(TreeArray& array, std::vector<void*>& blocks) {
  if (array.length == array.capacity) {
    const unsigned grown = SSystem::ArrayGrowthCapacity(array.capacity, array.length + 1);
    void*& buffer = blocks[array.slot];
    buffer = buffer ? Allocator::Reallocate(buffer, grown * sizeof(void*))
                    : Allocator::Allocate(grown * sizeof(void*));
    array.capacity = grown;
  }
  static_cast<void**>(blocks[array.slot])[array.length++] = nullptr;
}

template <class Allocator>
void* TreeBlock(std::vector<void*>& blocks, size_t size) {
  auto* block = static_cast<char*>(Allocator::Allocate(size));
  block[0] = 1;
  blocks.push_back(block);
  return block;
}

template <class Allocator>
void BuildTree(std::vector<void*>& blocks) {
  std::mt19937 random(11);
  blocks.clear();
  TreeArray root{blocks.size()};
  blocks.push_back(nullptr);
  for (size_t group = 0; group < kTreeGroups; ++group) {
    TreeBlock<Allocator>(blocks, 120);
    TreeAppend<Allocator>(root, blocks);
    TreeArray children{blocks.size()};
    blocks.push_back(nullptr);
    for (size_t element = 0; element < kTreeElementsPerGroup; ++element) {
      TreeBlock<Allocator>(blocks, 120);
      TreeBlock<Allocator>(blocks, TreeBlockSize(random));
      TreeArray attributes{blocks.size()};
      blocks.push_back(nullptr);
      for (int attribute = 0; attribute < 4; ++attribute) {
        TreeBlock<Allocator>(blocks, 64);
        TreeBlock<Allocator>(blocks, TreeBlockSize(random));
        TreeBlock<Allocator>(blocks, TreeBlockSize(random));
        TreeBlock<Allocator>(blocks, TreeBlockSize(random));
        TreeAppend<Allocator>(attributes, blocks);
      }
      TreeBlock<Allocator>(blocks, 120);
      TreeBlock<Allocator>(blocks, TreeBlockSize(random));
      TreeBlock<Allocator>(blocks, TreeBlockSize(random));
      TreeAppend<Allocator>(children, blocks);
    }
  }
}

// Builds the tree and frees it all: in allocation order (0), in reverse (1)
// or at random (2). The counters split the time between the two halves.
template <class Allocator>
void TreeBuildFree(benchmark::State& state) {
  if (!Ready<Allocator>(state)) {
    return;
  }
  const int order = static_cast<int>(state.range(0));
  std::vector<void*> blocks;
  blocks.reserve(kTreeGroups * kTreeElementsPerGroup * 24);
  std::vector<uint32_t> permutation;
  double buildSeconds = 0;
  double freeSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    BuildTree<Allocator>(blocks);
    const auto built = std::chrono::steady_clock::now();
    if (order == 2 && permutation.size() != blocks.size()) {
      state.PauseTiming();
      permutation.resize(blocks.size());
      std::iota(permutation.begin(), permutation.end(), 0u);
      std::shuffle(permutation.begin(), permutation.end(), std::mt19937(3));
      state.ResumeTiming();
    }
    const auto freeing = std::chrono::steady_clock::now();
    if (order == 0) {
      for (void* block : blocks) {
        Allocator::Free(block);
      }
    } else if (order == 1) {
      std::for_each(blocks.rbegin(), blocks.rend(), [](void* block) { Allocator::Free(block); });
    } else {
      for (uint32_t index : permutation) {
        Allocator::Free(blocks[index]);
      }
    }
    const auto freed = std::chrono::steady_clock::now();
    buildSeconds += std::chrono::duration<double>(built - start).count();
    freeSeconds += std::chrono::duration<double>(freed - freeing).count();
  }
  state.counters["build_ms"] = benchmark::Counter(buildSeconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["free_ms"] = benchmark::Counter(freeSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

// Every case for each allocator, in the same order.
#define ZORVIK_HEAP_CASES(Allocator)                                                              \
  BENCHMARK_TEMPLATE(Churn, Allocator)->ArgsProduct({{1024, 16384}, {0, 1}});                     \
  BENCHMARK_TEMPLATE(Churn, Allocator)->Args({1024, 1})->Threads(8)->UseRealTime();               \
  BENCHMARK_TEMPLATE(ReallocSteps, Allocator)->Arg(16 << 10)->Arg(128 << 10)->Arg(4 << 20);       \
  BENCHMARK_TEMPLATE(ReallocGeometric, Allocator)->Arg(128 << 10)->Arg(4 << 20);                  \
  BENCHMARK_TEMPLATE(GrowByHalfPlus16, Allocator)->Arg(16 << 10)->Arg(128 << 10)->Arg(4 << 20);   \
  BENCHMARK_TEMPLATE(LargeBlocks, Allocator)->RangeMultiplier(2)->Range(256 << 10, 8 << 20);      \
  BENCHMARK_TEMPLATE(FrameCycle, Allocator)->Unit(benchmark::kMicrosecond);                       \
  BENCHMARK_TEMPLATE(TreeBuildFree, Allocator)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

ZORVIK_HEAP_CASES(Engine)
ZORVIK_HEAP_CASES(Glibc)
ZORVIK_HEAP_CASES(Mimalloc)

#undef ZORVIK_HEAP_CASES

// The fresh table: each case with the repetitions that make one timed sample.
struct FreshCase {
  const char* name;
  const char* what;
  void (*engine)();
  void (*glibc)();
};

template <class Allocator, size_t kLimit, int kTimes>
void FreshGrowth() {
  for (int i = 0; i < kTimes; ++i) {
    GrowByHalfOnce<Allocator>(kLimit);
  }
}

template <class Allocator, size_t kSize, int kTimes>
void FreshLarge() {
  for (int i = 0; i < kTimes; ++i) {
    LargeBlockOnce<Allocator>(kSize);
  }
}

template <class Allocator, int kTimes>
void FreshFrames() {
  for (int i = 0; i < kTimes; ++i) {
    FrameOnce<Allocator>();
  }
}

#define ZORVIK_FRESH_CASE(name, what, function, ...) \
  {name, what, function<Engine, __VA_ARGS__>, function<Glibc, __VA_ARGS__>}

const FreshCase kFreshCases[] = {
    ZORVIK_FRESH_CASE("grow-16k", "growth by half + 16 B to 16 KiB, 2000 times", FreshGrowth,
                      16 << 10, 2000),
    ZORVIK_FRESH_CASE("grow-128k", "growth by half + 16 B to 128 KiB, 300 times", FreshGrowth,
                      128 << 10, 300),
    ZORVIK_FRESH_CASE("grow-4m", "growth by half + 16 B to 4 MiB, 20 times", FreshGrowth, 4 << 20,
                      20),
    ZORVIK_FRESH_CASE("large-256k", "256 KiB allocated, ends written, released, 20000 times",
                      FreshLarge, 256 << 10, 20000),
    ZORVIK_FRESH_CASE("large-4m", "4 MiB allocated, ends written, released, 20000 times",
                      FreshLarge, 4 << 20, 20000),
    ZORVIK_FRESH_CASE("frame-8m", "8 MiB frame, every page written, 100 times", FreshFrames, 100),
};

#undef ZORVIK_FRESH_CASE

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double TimeOf(void (*run)()) {
  const double start = ThreadSeconds();
  run();
  return ThreadSeconds() - start;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// In the child: one case, the engine and glibc taking turns; prints the two
// medians in seconds.
int RunFreshCase(const char* name, bool threaded, int rounds) {
  const FreshCase* found = std::find_if(std::begin(kFreshCases), std::end(kFreshCases),
                                        [name](const FreshCase& c) { return std::strcmp(c.name, name) == 0; });
  if (found == std::end(kFreshCases) || rounds < 1 || !Engine::Available()) {
    return 2;
  }
  if (threaded) {
    std::thread([] {}).join();
  }
  std::vector<double> engine;
  std::vector<double> glibc;
  for (int round = 0; round < rounds; ++round) {
    engine.push_back(TimeOf(found->engine));
    glibc.push_back(TimeOf(found->glibc));
  }
  std::printf("%.9f %.9f\n", Median(engine), Median(glibc));
  return 0;
}

// Runs every case of the fresh table in processes of its own and prints the
// table.
int RunFreshTable(const char* self, int rounds) {
  std::printf("fresh processes, %d rounds each (engine first), medians of processor time;"
              " load average before: ", rounds);
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg");
  std::printf("\n| case | process | engine ms | glibc ms | engine / glibc |\n|---|---|---|---|---|\n");
  for (const FreshCase& c : kFreshCases) {
    for (const bool threaded : {false, true}) {
      const std::string command = std::string(self) + " --fresh-case " + c.name + " " +
                                  (threaded ? "1 " : "0 ") + std::to_string(rounds);
      FILE* child = popen(command.c_str(), "r");
      double engine = 0;
      double glibc = 0;
      const bool read = child && std::fscanf(child, "%lf %lf", &engine, &glibc) == 2;
      if (child) {
        pclose(child);
      }
      const char* state = threaded ? "after a thread" : "one thread";
      if (!read) {
        std::printf("| %s | %s | failed | | |\n", c.what, state);
        continue;
      }
      std::printf("| %s | %s | %.3f | %.3f | %.2f |\n", c.what, state, engine * 1e3, glibc * 1e3,
                  engine / glibc);
      std::fflush(stdout);
    }
  }
  std::printf("\nload average after: ");
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--fresh-case") == 0) {
    return RunFreshCase(argv[2], std::strcmp(argv[3], "1") == 0, std::atoi(argv[4]));
  }
  if (argc >= 2 && std::strcmp(argv[1], "--fresh") == 0) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
      return 2;
    }
    return RunFreshTable(self, argc > 2 ? std::atoi(argv[2]) : 7);
  }
  // The program is multi-threaded: a thread is started and joined before any
  // case, so that glibc's single-thread paths do not come and go with the
  // order in which the cases run.
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
