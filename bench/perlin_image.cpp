// The tileable noise image: a 1024 x 1024 image of six octaves made by the
// "perlin_image" procedure's generator (noise, shaping and the mapping
// through four colours into 32-bit words) next to stb_perlin's
// stb_perlin_noise3_seed computing the same octaves (frequencies 1/64 to
// 1/2, weights 1/2 to 1/64, wrapping with the periods the image's size
// gives) and writing each pixel's mean as a grey word.
#include <benchmark/benchmark.h>

#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_perlin_proc.h"
#include "common/zorvikgl/zgl_image.h"

namespace {

constexpr int kSide = 1024;

// The procedure's generator into a 1024 x 1024 image made once.
struct Engine {
  Engine() {
    SSystem::Initialize();
    image = std::make_unique<ZorvikGL::ZGLImage>();
    image->CreateBuffer(kSide, kSide, ZorvikGL::formatARGB, 32, ZorvikGL::bufferSampleTiling, 1, 33);
  }
  ~Engine() {
    image.reset();
    SSystem::Finalize();
  }
  void Run() { ZorvikGL::S3DRsrcImagePerlinProc::Generate(image.get(), gradient); }
  std::unique_ptr<ZorvikGL::ZGLImage> image;
  ZorvikGL::S3DRsrcImagePerlinProc::Gradient gradient;
};

// stb_perlin's noise for the same octaves, the mean written as a grey word.
struct Stb {
  void Run() {
    for (int y = 0; y < kSide; ++y) {
      uint32_t* line = words.data() + size_t(y) * kSide;
      for (int x = 0; x < kSide; ++x) {
        float sum = 0.0f, total = 0.0f, amplitude = 0.5f, frequency = 1.0f / 64.0f;
        for (int divisor = 64; divisor >= 2; divisor /= 2) {
          const int period = std::max(1, kSide / divisor);
          const float n = stb_perlin_noise3_seed((x + 0.5f) * frequency, (y + 0.5f) * frequency, 0.5f * frequency,
                                                 period, period, 1, 1);
          total += amplitude;
          sum += (n * 0.5f + 0.5f) * amplitude;
          amplitude *= 0.5f;
          frequency *= 2.0f;
        }
        const auto grey = static_cast<uint32_t>(std::clamp(sum / total, 0.0f, 1.0f) * 255.0f);
        line[x] = 0xFF000000u | grey * 0x010101u;
      }
    }
  }
  std::vector<uint32_t> words = std::vector<uint32_t>(size_t{kSide} * kSide);
};

template <class Subject>
void BM_TilingNoise1024(benchmark::State& state) {
  Subject subject;
  for (auto _ : state) {
    subject.Run();
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(double(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(BM_TilingNoise1024, Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TilingNoise1024, Stb)->Unit(benchmark::kMillisecond);

}  // namespace
