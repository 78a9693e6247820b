// The shading-off filter's processor path (two half-size reductions, the
// 8-tap blur at a quarter of the size, the result stretched back over the
// image) on one 1024 × 1024 RGBA image at the full effect, against OpenCV
// doing the same pipeline: two area reductions to a half, a Gaussian of the
// same weights at a quarter of the size, a bilinear stretch back. Parameter
// 256 at the default scale blurs the quarter image by deviation 8 of
// zglGaussianBlur's weights, a Gaussian of sigma sqrt(8) / 2 quarter pixels
// whose weights end at 4 taps either side. Both sides use the processors
// the process may run on (taskset picks one or all); wall time. Before each
// case, untimed and the same for both, the round trip of one cache line
// between the first two of those processors is measured and reported
// ("pair_ns"): the host may place them on one die or on two, which moves
// both sides' two-processor times by half again, so rounds are compared at
// like round trips.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"

namespace {

using namespace ZorvikGL;

constexpr int kSide = 1024;
constexpr int kFullEffect = 256;
const double kQuarterSigma = std::sqrt(8.0) / 2.0;
constexpr int kQuarterHalfWidth = 4;

// Soft rings with alpha: no flat areas for either side to skip.
std::vector<uint8_t> Rings() {
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double r = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
      uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
      p[0] = uint8_t(127.5 + 127.5 * std::sin(r * 0.2));
      p[1] = uint8_t(x * 255 / kSide);
      p[2] = uint8_t(y * 255 / kSide);
      p[3] = uint8_t(160 + 95 * std::cos(r * 0.05));
    }
  }
  return rgba;
}

bool PinTo(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
}

// Nanoseconds for one cache line to go from the first processor the process
// may use to the second and back; 0 with one processor.
double PairRoundTripNs() {
  cpu_set_t allowed;
  if (pthread_getaffinity_np(pthread_self(), sizeof(allowed), &allowed) != 0) {
    return 0.0;
  }
  int cpus[2] = {-1, -1};
  for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      cpus[found++] = cpu;
    }
  }
  if (cpus[1] < 0) {
    return 0.0;
  }
  constexpr int kTrips = 20000;
  alignas(64) std::atomic<int> turn{0};
  std::thread echo([&] {
    PinTo(cpus[1]);
    for (int i = 0; i < kTrips; ++i) {
      while (turn.load(std::memory_order_acquire) != 1) {
      }
      turn.store(0, std::memory_order_release);
    }
  });
  PinTo(cpus[0]);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i) {
    turn.store(1, std::memory_order_release);
    while (turn.load(std::memory_order_acquire) != 0) {
    }
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  echo.join();
  pthread_setaffinity_np(pthread_self(), sizeof(allowed), &allowed);
  return ns / kTrips;
}

void StartEngine() {
  static const bool started = (SSystem::Initialize(), true);
  (void)started;
}

void BM_EngineBlur(benchmark::State& state) {
  StartEngine();
  const std::vector<uint8_t> rings = Rings();
  ZGLMultiImage image;
  if (image.CreateBuffer(kSide, kSide, formatARGB, 32) != 0) {
    state.SkipWithError("no image");
    return;
  }
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockWrite, nullptr);
  for (int y = 0; y < kSide; ++y) {
    std::memcpy(pixels + int64_t(y) * info.pitchLine, &rings[size_t(y) * kSide * 4], size_t(kSide) * 4);
  }
  image.UnlockBuffer(lockWrite);
  ZGLSpriteFilterShadingOff filter;
  filter.SetFilterParameter(kFullEffect, 0);
  ZGLPaintBuffer painter;
  state.counters["pair_ns"] = PairRoundTripNs();
  for (auto _ : state) {
    filter.ApplySoftwareBlur(&painter, &image);
    benchmark::ClobberMemory();
  }
}

void BM_OpenCVBlur(benchmark::State& state) {
  std::vector<uint8_t> rings = Rings();
  const cv::Mat image(kSide, kSide, CV_8UC4, rings.data());
  cv::Mat half, quarter, blurred, stretched;
  state.counters["pair_ns"] = PairRoundTripNs();
  for (auto _ : state) {
    cv::resize(image, half, cv::Size(kSide / 2, kSide / 2), 0.0, 0.0, cv::INTER_AREA);
    cv::resize(half, quarter, cv::Size(kSide / 4, kSide / 4), 0.0, 0.0, cv::INTER_AREA);
    cv::GaussianBlur(quarter, blurred, cv::Size(2 * kQuarterHalfWidth + 1, 2 * kQuarterHalfWidth + 1), kQuarterSigma,
                     kQuarterSigma, cv::BORDER_REPLICATE);
    cv::resize(blurred, stretched, cv::Size(kSide, kSide), 0.0, 0.0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(stretched.data);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_EngineBlur)->Name("ShadingOffBlur1024<Engine>")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVBlur)->Name("ShadingOffBlur1024<OpenCV>")->Unit(benchmark::kMillisecond)->UseRealTime();
