// A frame of 1,000 textured 64 × 64 sprites, each turned and placed by its
// own affine, into a 640 × 480 image on Mesa's software renderer (EGL
// surfaceless), drawn on the GL thread as a window's frame loop draws:
// through the OpenGL buffered renderer the window producer hands its
// painters (recorded, then replayed by Finish into its direct renderer),
// against the direct renderer drawing each image at once: what recording
// and replaying cost over drawing.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace {

using namespace ZorvikGL;

constexpr int kSprites = 1000;
constexpr int kSpriteSide = 64;
constexpr int kTargetWidth = 640;
constexpr int kTargetHeight = 480;

struct SpriteFrameBench : ZorvikBench::GLBenchFixture {
  SpriteFrameBench() {
    if (context == nullptr) {
      return;
    }
    // Mesa's per-frame allocations stay in the heap (see gl_mesh_frame.h).
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    MakeImage(sprite, kSpriteSide, kSpriteSide);
    ZGLImageBuffer* buffer = sprite.GetImageBuffer();
    for (int y = 0; y < kSpriteSide; ++y) {
      for (int x = 0; x < kSpriteSide; ++x) {
        const uint8_t v = ((x / 8 + y / 8) & 1) != 0 ? 0xFF : 0x40;
        const uint8_t texel[4] = {v, uint8_t(x * 4), uint8_t(y * 4), uint8_t(0xC0 + (x & 0x3F))};
        std::memcpy(buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, texel, 4);
      }
    }
    MakeImage(target, kTargetWidth, kTargetHeight);
    direct = std::make_unique<S3DOpenGLDirectlyRenderer>(context.get());
    buffered.reset(context->CreateBufferedRenderer());
    for (int i = 0; i < kSprites; ++i) {
      const float angle = float(i) * 0.37f;
      affines[i] = {std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), 0, 0};
    }
  }
  ~SpriteFrameBench() override {
    buffered.reset();
    direct.reset();
  }
  static void MakeImage(ZGLImage& image, int32_t width, int32_t height) {
    ZGLImageInfo info{};
    info.format = formatABGR;
    info.depth = 32;
    info.width = width;
    info.height = height;
    image.CreateBuffer(&info, 0, 1, 0);
  }
  static SpriteFrameBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<SpriteFrameBench>(state, "no EGL surfaceless context");
  }

  // The calls of one frame; every frame turns the sprites a little more.
  void Draw(S3DRenderContextInterface& renderer) {
    renderer.AttachTargetImage(&target, nullptr, nullptr);
    renderer.ResetTransformation();
    renderer.FillClearTarget(0xFF000000, 0);
    ZGLPaintParam param{};
    param.nFlags = paintSmoothStretch;
    for (int i = 0; i < kSprites; ++i) {
      param.pAffine = &affines[(i + frame) % kSprites];
      param.ptPaint = {(i * 37) % kTargetWidth, (i * 53) % kTargetHeight};
      param.nTransparency = uint32_t(i % 4) * 32;
      renderer.DrawImage(&param, &sprite, nullptr);
    }
    renderer.Finish();
    renderer.DetachTargetImage();
    g_gl.glFinish();
    ++frame;
  }

  ZGLImage sprite;
  ZGLImage target;
  std::unique_ptr<S3DOpenGLDirectlyRenderer> direct;
  std::unique_ptr<S3DOpenGLBufferedRenderer> buffered;
  ZGLAffine affines[kSprites];
  int frame = 0;
};

void BM_SpriteFrame_Direct(benchmark::State& state) {
  SpriteFrameBench* bench = SpriteFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  for (auto _ : state) {
    bench->Draw(*bench->direct);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_SpriteFrame_Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpriteFrame_Buffered(benchmark::State& state) {
  SpriteFrameBench* bench = SpriteFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  for (auto _ : state) {
    bench->Draw(*bench->buffered);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_SpriteFrame_Buffered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
