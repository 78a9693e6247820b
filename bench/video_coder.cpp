// The server's video frame coder on a fully changed 1920x1080 frame (every
// block coded intra, as at a full refresh or a full-screen change), on one
// thread and on as many as the engine gives, beside libjpeg-turbo coding the
// same picture (4:2:0, quality 85, its fastest DCT). Two pictures: a
// desktop-like one (plain areas, windows of text-like strokes, a photo-like
// area) and noise.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_media_streaming_server.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace {

using Instance = ZorvikGL::ZGLMediaStreamingServer::Instance;

constexpr int kBenchWidth = 1920;
constexpr int kBenchHeight = 1080;

ZorvikGL::ZGLImageBuffer* NewBenchPicture() {
  const ZorvikGL::ZGLImageInfo info = ZorvikGL::ZGLScreenCapture::GetPictureInfo(kBenchWidth, kBenchHeight);
  return zglCreateImageBuffer(&info, 0);
}

void PutPixel(ZorvikGL::ZGLImageBuffer* picture, int x, int y, uint32_t rgb) {
  const uint32_t value = 0xFF000000u | rgb;
  std::memcpy(picture->pPixels + y * picture->pitchLine + x * 4, &value, 4);
}

// Plain background, three windows of dark strokes on white, a photo-like
// area of smooth colour with grain.
void PaintDesktop(ZorvikGL::ZGLImageBuffer* picture) {
  std::mt19937 random(1);
  for (int y = 0; y < kBenchHeight; ++y) {
    for (int x = 0; x < kBenchWidth; ++x) {
      PutPixel(picture, x, y, 0x305070 + static_cast<uint32_t>(y / 40));
    }
  }
  const int windows[3][4] = {{100, 80, 800, 600}, {700, 300, 900, 650}, {1300, 100, 500, 400}};
  for (const auto& w : windows) {
    for (int y = w[1]; y < w[1] + w[3]; ++y) {
      for (int x = w[0]; x < w[0] + w[2]; ++x) {
        // Rows of "glyphs": 7 x 12 cells with a few dark strokes.
        const int cx = (x - w[0]) % 8, cy = (y - w[1]) % 16, cell = ((x - w[0]) / 8) * 31 + ((y - w[1]) / 16) * 17;
        const bool stroke = cy < 12 && cx < 7 && ((cell >> (cx % 5)) & 1) != 0 && ((cy + cell) % 5 < 2 || cx == cell % 7);
        PutPixel(picture, x, y, y - w[1] < 24 ? 0xDDE3EA : stroke ? 0x202020 : 0xFFFFFF);
      }
    }
  }
  for (int y = 700; y < 1050; ++y) {
    for (int x = 1200; x < 1850; ++x) {
      const uint32_t r = static_cast<uint32_t>(128 + 100 * std::sin(x / 60.0) + random() % 12) & 0xFF;
      const uint32_t g = static_cast<uint32_t>(120 + 90 * std::cos(y / 45.0) + random() % 12) & 0xFF;
      const uint32_t b = static_cast<uint32_t>((x + y) / 12 + random() % 12) & 0xFF;
      PutPixel(picture, x, y, r << 16 | g << 8 | b);
    }
  }
}

void PaintNoise(ZorvikGL::ZGLImageBuffer* picture) {
  std::mt19937 random(2);
  for (int y = 0; y < kBenchHeight; ++y) {
    for (int x = 0; x < kBenchWidth; ++x) {
      PutPixel(picture, x, y, random() & 0xFFFFFF);
    }
  }
}

// A client of a server that is not open: its datagrams queue, and each full
// frame empties the queue.
struct BenchClient {
  BenchClient() {
    SSystem::Initialize();
    client = new Instance(&server);
    client->m_nRefreshInterval = 0;
  }
  ~BenchClient() {
    client->Release();
    SSystem::Finalize();
  }
  ZorvikGL::ZGLMediaStreamingServer server;
  Instance* client;
};

void BM_FullFrame(benchmark::State& state, void (*paint)(ZorvikGL::ZGLImageBuffer*)) {
  BenchClient bench;
  ZorvikGL::ZGLImageBuffer* picture = NewBenchPicture();
  paint(picture);
  bench.client->m_nCoderThreads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    SSystem::SCriticalSection::Scope scope(bench.client->m_lockVideo);
    bench.client->CodeVideoFrame(picture);
  }
  state.counters["bytes"] = bench.client->m_nLastFrameBytes;
  state.counters["Mpx/s"] = benchmark::Counter(double{kBenchWidth} * kBenchHeight / 1e6 * state.iterations(),
                                               benchmark::Counter::kIsRate);
  zglReleaseImageBuffer(picture);
}

void BM_TurboJPEG(benchmark::State& state, void (*paint)(ZorvikGL::ZGLImageBuffer*)) {
  ZorvikGL::ZGLImageBuffer* picture = NewBenchPicture();
  paint(picture);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  for (auto _ : state) {
    tjCompress2(handle, picture->pPixels, kBenchWidth, picture->pitchLine, kBenchHeight, TJPF_BGRX, &jpeg, &size,
                TJSAMP_420, 85, TJFLAG_FASTDCT);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["Mpx/s"] = benchmark::Counter(double{kBenchWidth} * kBenchHeight / 1e6 * state.iterations(),
                                               benchmark::Counter::kIsRate);
  tjFree(jpeg);
  tjDestroy(handle);
  zglReleaseImageBuffer(picture);
}

BENCHMARK_CAPTURE(BM_FullFrame, desktop, PaintDesktop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TurboJPEG, desktop, PaintDesktop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullFrame, noise, PaintNoise)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TurboJPEG, noise, PaintNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
