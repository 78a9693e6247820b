// The glow item ("glow_effector") over a 1280 × 720 picture on Mesa's
// software renderer (EGL surfaceless): its effector applied as the scene's
// post stage applies it (the two blur passes at reduced size on its own
// work context, then the glow laid over the target), waited for with
// glFinish; against ImageMagick's Gaussian blur of the same picture with
// the same deviation (MagickCore's GaussianBlurImage, what its command line
// runs for "-gaussian-blur 0x12"), in this process. Making the context, the
// images and the shaders is outside the timing.
#include <benchmark/benchmark.h>

#include <magick/MagickCore.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_glow_effect_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace {

using namespace ZorvikGL;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kDeviation = 12.0;

// A picture with edges to blur: bright bars on a dark ground, a diagonal
// ramp across them (0xAARRGGBB).
std::vector<uint32_t> Picture() {
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t bar = (x / 40 + y / 60) % 3 == 0 ? 0xE0u : 0x20u;
      const uint32_t ramp = uint32_t((x + y) * 255 / (kWidth + kHeight));
      pixels[size_t(y) * kWidth + x] = 0xFF000000u | bar << 16 | ramp << 8 | (255 - bar);
    }
  }
  return pixels;
}

struct GlowBench : ZorvikBench::GLBenchFixture {
  GlowBench() {
    if (context == nullptr) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      if (!context->BuildDefaultShader(index)) {
        Fail();
        return;
      }
    }
    const std::vector<uint32_t> pixels = Picture();
    ZGLImageInfo info{};
    if (source.CreateBuffer(kWidth, kHeight, formatARGB, 32) != 0 ||
        target.CreateBuffer(kWidth, kHeight, formatABGR, 32) != 0) {
      Fail();
      return;
    }
    uint8_t* bits = source.LockBuffer(&info, lockWrite, nullptr);
    for (int y = 0; bits != nullptr && y < kHeight; ++y) {
      std::copy_n(&pixels[size_t(y) * kWidth], kWidth, reinterpret_cast<uint32_t*>(bits + y * info.pitchLine));
    }
    source.UnlockBuffer(lockWrite);
    context->CommitDeviceImage(&source, 0);
    renderer.reset(context->CreateBufferedRenderer());
    glow = std::make_unique<S3DGlowEffectSerializer>();
    glow->SetCommandParameter(S3DGlowEffectSerializer::rowGlowSource, u"composed");
    glow->SetScalarParameter(S3DGlowEffectSerializer::rowGlowGauss, kDeviation);
  }
  ~GlowBench() override {
    glow.reset();
    if (renderer != nullptr) {
      renderer->DetachTargetImage();
    }
    renderer.reset();
    source.ReleaseBuffer();
    target.ReleaseBuffer();
  }
  static GlowBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<GlowBench>(state, "no EGL surfaceless context");
  }

  void Frame() {
    renderer->AttachTargetImage(&target, nullptr, nullptr);
    ZGLImageObject* layers[1] = {&source};
    glow->ApplyLayer(&scene, renderer.get(), layers, 1, nullptr);
    renderer->Finish();
    renderer->DetachTargetImage();
    g_gl.glFinish();
  }

  S3DScene scene;
  ZGLImage source;
  ZGLImage target;
  std::unique_ptr<S3DOpenGLBufferedRenderer> renderer;
  std::unique_ptr<S3DGlowEffectSerializer> glow;
};

void BM_Glow_Engine(benchmark::State& state) {
  GlowBench* bench = GlowBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  // The glow must show over the picture, or the case is refused.
  bench->Frame();
  const std::vector<uint32_t> drawn = ZorvikTest::ReadImageTexels(bench->context.get(), &bench->target);
  if (drawn.empty() || drawn[size_t(kHeight / 2) * kWidth + kWidth / 2] == 0) {
    state.SkipWithError("the glow drew nothing");
    return;
  }
  for (auto _ : state) {
    bench->Frame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Glow_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Glow_ImageMagick(benchmark::State& state) {
  MagickCoreGenesis(nullptr, MagickFalse);
  ExceptionInfo* exception = AcquireExceptionInfo();
  const std::vector<uint32_t> pixels = Picture();
  Image* image = ConstituteImage(kWidth, kHeight, "BGRA", CharPixel, pixels.data(), exception);
  if (image == nullptr) {
    state.SkipWithError("ImageMagick made no image");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    Image* blurred = GaussianBlurImage(image, 0.0, kDeviation, exception);
    if (blurred == nullptr) {
      state.SkipWithError("ImageMagick did not blur");
      break;
    }
    DestroyImage(blurred);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  DestroyImage(image);
  DestroyExceptionInfo(exception);
}
BENCHMARK(BM_Glow_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
