// The screen capture's per-frame path on a 1920x1080 image: the bitmap
// surface (bottom-up, blue first, as the capture writes it) brought back
// into the image's upright buffer through SyncBufferInterface(256), next to
// libyuv's ARGBCopy with a negative height (the same flipping copy). The
// whole frame adds what the capture does around it: finding the surface
// again through FromImageObject and locking the upright pixels.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <random>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "linux/zorvikgl/zgl_image_win32_dibitmap.h"

namespace {

using namespace ZorvikGL;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kFrameBytes = int64_t{kWidth} * kHeight * 4;

// An image with its surface, the surface filled with noise.
struct CaptureImage {
  ZGLImage image;
  ZGLImageWin32DIBitmap* surface = nullptr;

  CaptureImage() {
    image.CreateBuffer(kWidth, kHeight, formatRGB, 32);
    surface = ZGLImageWin32DIBitmap::FromImageObject(&image);
    std::mt19937 rng(7);
    for (int64_t i = 0; i < kFrameBytes; ++i) {
      surface->m_pBits[i] = static_cast<uint8_t>(rng());
    }
  }
};

void BM_EngineSync(benchmark::State& state) {
  CaptureImage capture;
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture.image.SyncBufferInterface(interfaceKindDIBitmap));
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_LibyuvFlipCopy(benchmark::State& state) {
  CaptureImage capture;
  ZGLImageBuffer* buffer = capture.image.GetImageBuffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(libyuv::ARGBCopy(capture.surface->m_pBits, capture.surface->m_nStride, buffer->pPixels,
                                              buffer->pitchLine, kWidth, -kHeight));
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_EngineCaptureFrame(benchmark::State& state) {
  CaptureImage capture;
  for (auto _ : state) {
    ZGLImageWin32DIBitmap* surface = ZGLImageWin32DIBitmap::FromImageObject(&capture.image);
    benchmark::DoNotOptimize(surface->m_pBits);
    capture.image.SyncBufferInterface(interfaceKindDIBitmap);
    ZGLImageInfo info{};
    benchmark::DoNotOptimize(capture.image.LockBuffer(&info, lockRead, nullptr));
    capture.image.UnlockBuffer(lockRead);
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

}  // namespace

BENCHMARK(BM_EngineSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvFlipCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCaptureFrame)->Unit(benchmark::kMicrosecond);
