// The image core's pixel operations on 1920x1080 frames, as the streaming
// server runs them at video rates, next to libyuv's counterparts: copy,
// halving (box filter), RGB24 to ARGB and back, blending and premultiplying.
// Each engine operation also runs at every kernel level this processor has.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <random>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace {

using namespace ZorvikGL;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Builds a frame and fills its whole buffer, row padding included, with pseudo-random bytes. The
// seed comes only from format and depth, so every run sees the same pixels, and two frames of
// equal format, depth and size start out identical. The caller owns the result.
ZGLImageBuffer* NewFrame(uint32_t format, uint32_t depth, int width = kWidth, int height = kHeight) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  ZGLImageBuffer* frame = zglCreateImageBuffer(&info, 0);
  std::mt19937 rng(static_cast<unsigned>(format ^ depth));
  for (int64_t i = 0; i < int64_t{frame->pitchLine} * height; ++i) {
    frame->pPixels[i] = static_cast<uint8_t>(rng());
  }
  return frame;
}

// A frame with premultiplied pixels: alpha at the edges and in between.
void MakePremultiplied(ZGLImageBuffer* frame) {
  // Rows are found through pitchLine, since a row may take more bytes than width × 4.
  for (int y = 0; y < frame->height; ++y) {
    uint8_t* p = frame->pPixels + int64_t{y} * frame->pitchLine;
    for (int x = 0; x < frame->width; ++x, p += 4) {
      // Alpha has to be settled before the colours, which are scaled by it. Of every three pixels
      // one becomes opaque, one clear, and the third keeps its random alpha.
      p[3] = x % 3 == 0 ? 255 : (x % 3 == 1 ? 0 : p[3]);
      for (int c = 0; c < 3; ++c) {
        // Alpha 255 keeps a colour (c × 256 >> 8) and alpha 0 clears it. With alpha 128 a colour
        // of 200 gives 200 × 129 = 25800, >> 8 = 100. The result never exceeds alpha, as
        // premultiplied pixels require.
        p[c] = static_cast<uint8_t>(p[c] * (p[3] + 1) >> 8);
      }
    }
  }
}

// Owns both frames of a benchmark and releases them when it returns. By convention here a is the
// destination and b the source.
struct Frames {
  ZGLImageBuffer* a;
  ZGLImageBuffer* b;
  ~Frames() {
    zglReleaseImageBuffer(a);
    zglReleaseImageBuffer(b);
  }
};

// Called after the timing loop, when the iteration count is final.
void SetBytes(benchmark::State& state, int64_t bytesPerRun) {
  state.SetBytesProcessed(state.iterations() * bytesPerRun);
}

// Needs a registered argument, so only benchmarks set up through Levels may call it. A level that
// does not take effect marks the run as skipped, and the timing loop that follows then runs no
// iterations.
void ChooseLevel(benchmark::State& state) {
  const auto wanted = static_cast<PixelKernelLevel>(state.range(0));
  if (SetPixelKernelLevel(wanted) != wanted) {
    state.SkipWithError("kernel level not available on this processor");
  }
}

// 1920 × 1080 × 4 = 8,294,400 bytes. Every benchmark reports this amount, even where one side is
// RGB24 or half size, so the rates all compare as pixels per second.
constexpr int64_t kFrameBytes = int64_t{kWidth} * kHeight * 4;

void BM_EngineCopy(benchmark::State& state) {
  ChooseLevel(state);
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zglCopyImageBuffer(f.a, f.b, 0, 0, nullptr));
  }
  SetBytes(state, kFrameBytes);
}

void BM_LibyuvCopy(benchmark::State& state) {
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    // libyuv takes the source first, the engine's calls the destination.
    libyuv::ARGBCopy(f.b->pPixels, f.b->pitchLine, f.a->pPixels, f.a->pitchLine, kWidth, kHeight);
  }
  SetBytes(state, kFrameBytes);
}

void BM_EngineHalve(benchmark::State& state) {
  ChooseLevel(state);
  // The destination is 960x540, exactly half the source each way.
  Frames f{NewFrame(formatARGB, 32, kWidth / 2, kHeight / 2), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zglEnlargeHalfImageBuffer(f.a, f.b));
  }
  SetBytes(state, kFrameBytes);
}

void BM_LibyuvHalve(benchmark::State& state) {
  Frames f{NewFrame(formatARGB, 32, kWidth / 2, kHeight / 2), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    // At an exact half the box filter averages each 2x2 block of source pixels.
    libyuv::ARGBScale(f.b->pPixels, f.b->pitchLine, kWidth, kHeight, f.a->pPixels, f.a->pitchLine, kWidth / 2,
                      kHeight / 2, libyuv::kFilterBox);
  }
  SetBytes(state, kFrameBytes);
}

void BM_EngineRGB24ToARGB(benchmark::State& state) {
  ChooseLevel(state);
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatRGB, 24)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zglConvertImageBuffer(f.a, f.b, 0, 0, nullptr));
  }
  SetBytes(state, kFrameBytes);
}

void BM_LibyuvRGB24ToARGB(benchmark::State& state) {
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatRGB, 24)};
  for (auto _ : state) {
    libyuv::RGB24ToARGB(f.b->pPixels, f.b->pitchLine, f.a->pPixels, f.a->pitchLine, kWidth, kHeight);
  }
  SetBytes(state, kFrameBytes);
}

void BM_EngineARGBToRGB24(benchmark::State& state) {
  ChooseLevel(state);
  Frames f{NewFrame(formatRGB, 24), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zglConvertImageBuffer(f.a, f.b, 0, 0, nullptr));
  }
  SetBytes(state, kFrameBytes);
}

void BM_LibyuvARGBToRGB24(benchmark::State& state) {
  Frames f{NewFrame(formatRGB, 24), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    libyuv::ARGBToRGB24(f.b->pPixels, f.b->pitchLine, f.a->pPixels, f.a->pitchLine, kWidth, kHeight);
  }
  SetBytes(state, kFrameBytes);
}

// Source over destination into the destination; libyuv writes a third frame.
void BM_EngineBlend(benchmark::State& state) {
  ChooseLevel(state);
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatARGB, 32)};
  MakePremultiplied(f.b);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zglBlendImageBuffer(f.a, f.b, 0, 0, nullptr));
  }
  SetBytes(state, kFrameBytes);
}

void BM_LibyuvBlend(benchmark::State& state) {
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatARGB, 32)};
  MakePremultiplied(f.b);
  for (auto _ : state) {
    // b is the foreground, while a is both background and destination, so each iteration blends
    // onto the previous one's result.
    libyuv::ARGBBlend(f.b->pPixels, f.b->pitchLine, f.a->pPixels, f.a->pitchLine, f.a->pPixels, f.a->pitchLine,
                      kWidth, kHeight);
  }
  SetBytes(state, kFrameBytes);
}

void BM_EnginePremultiply(benchmark::State& state) {
  ChooseLevel(state);
  // Only the source carries the flag, so the conversion has to multiply the colours by alpha.
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatARGB | formatFlagNoProductOfAlpha, 32)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(zglConvertImageBuffer(f.a, f.b, 0, 0, nullptr));
  }
  SetBytes(state, kFrameBytes);
}

void BM_LibyuvPremultiply(benchmark::State& state) {
  // No flag is needed here: ARGBAttenuate multiplies whatever bytes it is given.
  Frames f{NewFrame(formatARGB, 32), NewFrame(formatARGB, 32)};
  for (auto _ : state) {
    libyuv::ARGBAttenuate(f.b->pPixels, f.b->pitchLine, f.a->pPixels, f.a->pitchLine, kWidth, kHeight);
  }
  SetBytes(state, kFrameBytes);
}

// Registers one run per kernel level, the argument that ChooseLevel reads back.
void Levels(benchmark::internal::Benchmark* b) {
  b->ArgName("level")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}

// The libyuv benchmarks take no level, as libyuv picks its own routines for the processor at run
// time.
BENCHMARK(BM_EngineCopy)->Apply(Levels);
BENCHMARK(BM_LibyuvCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineHalve)->Apply(Levels);
BENCHMARK(BM_LibyuvHalve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRGB24ToARGB)->Apply(Levels);
BENCHMARK(BM_LibyuvRGB24ToARGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineARGBToRGB24)->Apply(Levels);
BENCHMARK(BM_LibyuvARGBToRGB24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineBlend)->Apply(Levels);
BENCHMARK(BM_LibyuvBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePremultiply)->Apply(Levels);
BENCHMARK(BM_LibyuvPremultiply)->Unit(benchmark::kMicrosecond);

}  // namespace
