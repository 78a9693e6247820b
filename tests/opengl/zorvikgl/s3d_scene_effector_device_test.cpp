// The scene's post-effectors drawn on Mesa (EGL surfaceless) through the
// OpenGL buffered renderer, against pictures computed here: a glow of a
// horizontal ramp (which a symmetric blur of weight total 1 and the
// stretches leave as it is away from the edges) added to or laid over the
// target, the depth of field covering only the out-of-focus half, the
// curtain's fill; and the cases that draw nothing, the composite's
// transparency and the work images growing and being reused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_curtain_effector.h"
#include "common/zorvikgl/scene/s3d_scene_depth_of_field_effector.h"
#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"
#include "common/zorvikgl/zgl_image.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace s3d_scene_effector_device_test {

using namespace ZorvikGL;

constexpr uint32_t kTarget = 0x202020;

// Logs the image draws and fills it is asked for; its rendering capacity
// can lose features.
class LoggingRenderer : public S3DOpenGLBufferedRenderer {
 public:
  struct Draw {
    uint32_t flags;
    uint32_t transparency;
    ZGLImageObject* image;
  };
  using S3DOpenGLBufferedRenderer::S3DOpenGLBufferedRenderer;
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* clip) override {
    draws.push_back({param->nFlags, param->nTransparency, image});
    return S3DOpenGLBufferedRenderer::DrawImage(param, image, clip);
  }
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override {
    fills.push_back(argb);
    return S3DOpenGLBufferedRenderer::FillRectangle(x, y, width, height, argb, z, flags);
  }
  int GetRenderingCapacity(RenderingCapacity* capacity) override {
    const int result = S3DOpenGLBufferedRenderer::GetRenderingCapacity(capacity);
    capacity->nFeatures &= featureMask;
    return result;
  }
  std::vector<Draw> draws;
  std::vector<uint32_t> fills;
  uint32_t featureMask = ~0u;
};

uint32_t Ramp(int x, int width) { return static_cast<uint32_t>(x * 255 / (width - 1)); }

// A ramp that does not depend on the frame's width: frames of several sizes
// agree where they overlap.
uint32_t SteadyRamp(int x, int) { return static_cast<uint32_t>(16 + 2 * x); }

uint32_t Grey(uint32_t level) { return level << 16 | level << 8 | level; }

// The target and layer images of one frame: the target cleared to
// kTarget, layer 0 the target's own picture, layer 1 a ramp from black to
// white along x.
class EffectorDeviceTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    renderer = std::make_unique<LoggingRenderer>(m_context.get());
  }
  // The renderer and images go while the device is still there.
  void TearDown() override {
    if (renderer != nullptr) {
      renderer->DetachTargetImage();
    }
    renderer.reset();
    layers.clear();
    target.ReleaseBuffer();
    DeviceFixture::TearDown();
  }

  void MakeFrame(int width, int height, std::function<uint32_t(int, int)> ramp = Ramp) {
    w = width;
    h = height;
    ZGLImageInfo info{};
    info.format = formatABGR;
    info.depth = 32;
    info.width = width;
    info.height = height;
    ASSERT_EQ(target.CreateBuffer(&info, 0, 1, 0), 0);
    layers.clear();
    layers.push_back(std::make_unique<ZorvikTest::ShaderTestImage>(
        m_context.get(), width, height, [](int, int) { return 0xFF000000u | kTarget; }));
    layers.push_back(std::make_unique<ZorvikTest::ShaderTestImage>(
        m_context.get(), width, height, [width, ramp](int x, int) { return 0xFF000000u | Grey(ramp(x, width)); }));
    ASSERT_EQ(renderer->AttachTargetImage(&target, nullptr, nullptr), 0);
    renderer->FillClearTarget(0xFF000000u | kTarget, 0);
    renderer->draws.clear();
  }
  std::vector<ZGLImageObject*> Layers() {
    std::vector<ZGLImageObject*> out;
    for (auto& layer : layers) {
      out.push_back(&layer->image);
    }
    return out;
  }
  // What the target shows once the frame is drawn (0xRRGGBB).
  std::vector<uint32_t> Picture() {
    renderer->DetachTargetImage();
    return ZorvikTest::ReadImageTexels(m_context.get(), &target);
  }
  // The columns [from, to) of every row against expected(x, y), each
  // channel within tolerance; the count of pixels that are not.
  template <class Expected>
  int Mismatches(const std::vector<uint32_t>& picture, int from, int to, Expected expected, int tolerance = 4) {
    int bad = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = from; x < to; ++x) {
        const uint32_t got = picture[static_cast<size_t>(y) * w + x];
        const uint32_t want = expected(x, y);
        for (int shift : {0, 8, 16}) {
          if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) {
            if (bad++ < 4) {
              ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " for " << want;
            }
            break;
          }
        }
      }
    }
    return bad;
  }
  // A depth image of depthOf(x) on the device.
  template <class Depth>
  void MakeDepth(ZGLImage& image, Depth depthOf) {
    ASSERT_EQ(image.CreateBuffer(w, h, formatDepth, 32), 0);
    ZGLImageInfo info{};
    uint8_t* bits = image.LockBuffer(&info, lockWrite, nullptr);
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float value = depthOf(x);
        std::memcpy(bits + y * info.pitchLine + x * info.pitchPixel, &value, 4);
      }
    }
    image.UnlockBuffer(lockWrite);
    m_context->CommitDeviceImage(&image, 0);
  }

  std::unique_ptr<LoggingRenderer> renderer;
  std::vector<std::unique_ptr<ZorvikTest::ShaderTestImage>> layers;
  ZGLImage target;
  S3DScene scene;
  int w = 0;
  int h = 0;
};

TEST_F(EffectorDeviceTest, AGlowAddsTheBlurredLayerAtAQuarter) {
  MakeFrame(96, 16);
  S3DScene::EmissiveGlowEffector glow;
  const std::vector<ZGLImageObject*> frame = Layers();
  glow.ApplyLayer(&scene, renderer.get(), frame.data(), 2, nullptr);
  ASSERT_EQ(renderer->draws.size(), 1u);
  EXPECT_EQ(renderer->draws[0].flags, 0x80000010u);
  EXPECT_EQ(renderer->draws[0].transparency, 192u);
  EXPECT_EQ(renderer->draws[0].image, &glow.GetWork().GetImage(1));
  const std::vector<uint32_t> picture = Picture();
  ASSERT_EQ(picture.size(), size_t(96 * 16));
  // Taps reach 16 pixels to each side of a column at half size.
  EXPECT_EQ(Mismatches(picture, 20, 76, [](int x, int) {
              const uint32_t level = 0x20 + (Ramp(x, 96) * 64 + 128) / 256;
              return Grey(level);
            }),
            0);
}

TEST_F(EffectorDeviceTest, AFullGlowWithoutAdditionLaysTheBlurredLayerOver) {
  MakeFrame(96, 16);
  S3DScene::EmissiveGlowEffector glow;
  glow.m_fpIntensity = 1.0f;
  glow.m_bAdditive = false;
  const std::vector<ZGLImageObject*> frame = Layers();
  glow.ApplyLayer(&scene, renderer.get(), frame.data(), 2, nullptr);
  ASSERT_EQ(renderer->draws.size(), 1u);
  EXPECT_EQ(renderer->draws[0].flags, 0x10u);
  EXPECT_EQ(renderer->draws[0].transparency, 0u);
  EXPECT_EQ(Mismatches(Picture(), 20, 76, [](int x, int) { return Grey(Ramp(x, 96)); }), 0);
}

TEST_F(EffectorDeviceTest, TheGlowSpreadsABrightColumnSymmetricallyKeepingItsWeight) {
  MakeFrame(96, 8, [](int x, int) { return x == 47 || x == 48 ? 255u : 0u; });
  S3DScene::EmissiveGlowEffector glow;
  glow.m_fpIntensity = 1.0f;
  glow.m_bAdditive = false;
  glow.m_fpBlurDeviation = 3.0f;
  const std::vector<ZGLImageObject*> frame = Layers();
  glow.ApplyLayer(&scene, renderer.get(), frame.data(), 2, nullptr);
  const std::vector<uint32_t> picture = Picture();
  const uint32_t* row = &picture[4 * 96];
  auto level = [row](int x) { return int(row[x] & 0xFF); };
  // Two columns of 255 hold 510 along the row; the glow spreads them out,
  // centred where they were.
  int total = 0;
  for (int x = 0; x < 96; ++x) {
    total += level(x);
  }
  EXPECT_NEAR(total, 510, 40);
  EXPECT_LT(level(47), 200);
  EXPECT_GT(level(47 - 4), 8);
  for (int d = 1; d < 14; ++d) {
    EXPECT_LE(level(47 - d), level(47 - d + 1) + 2) << d;
    EXPECT_NEAR(level(47 - d), level(48 + d), 6) << d;
  }
  EXPECT_LE(level(10), 2);
}

TEST_F(EffectorDeviceTest, GlowsThatCannotRunDrawNothing) {
  struct Case {
    const char* name;
    float intensity;
    int32_t layer;
    unsigned count;
    uint32_t featureMask;
  } cases[] = {
      {"intensity 0", 0.0f, 1, 2, ~0u},
      {"intensity below 0.001", 0.0005f, 1, 2, ~0u},
      {"an extra layer without several targets", 0.25f, 1, 2, ~0x200u},
      {"a layer the scene did not render", 0.25f, 1, 1, ~0u},
      {"a negative layer", 0.25f, -1, 2, ~0u},
  };
  MakeFrame(32, 8);
  const std::vector<ZGLImageObject*> frame = Layers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S3DScene::EmissiveGlowEffector glow;
    glow.m_fpIntensity = c.intensity;
    glow.m_nSourceLayer = c.layer;
    renderer->featureMask = c.featureMask;
    glow.ApplyLayer(&scene, renderer.get(), frame.data(), c.count, nullptr);
    EXPECT_TRUE(renderer->draws.empty());
    // Not even the blur passes ran.
    EXPECT_EQ(glow.GetWork().GetImage(0).GetSize().w, 0);
  }
  renderer->featureMask = ~0x200u;
  S3DScene::EmissiveGlowEffector main;
  main.m_nSourceLayer = 0;
  main.ApplyLayer(&scene, renderer.get(), frame.data(), 1, nullptr);
  EXPECT_EQ(renderer->draws.size(), 1u) << "the main image needs no extra targets";
  EXPECT_EQ(Mismatches(Picture(), 0, 32, [](int, int) { return Grey(0x20 + (0x20 * 64 + 128) / 256); }), 0);
}

TEST_F(EffectorDeviceTest, WorkImagesGrowWithTheFrameAndAreReusedForSmallerOnes) {
  S3DScene::EmissiveGlowEffector glow;
  struct Frame {
    int width, height;
    ZGLSize first, second;
  } frames[] = {
      {96, 16, {48, 16}, {48, 8}},
      {64, 32, {48, 32}, {48, 16}},
      {64, 16, {48, 32}, {48, 16}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.width);
    // The vertical pass reads a reused image past the frame's rows (what an
    // earlier frame left there): the steady ramp makes that the same.
    MakeFrame(f.width, f.height, SteadyRamp);
    const std::vector<ZGLImageObject*> frame = Layers();
    glow.ApplyLayer(&scene, renderer.get(), frame.data(), 2, nullptr);
    EXPECT_EQ(glow.GetWork().GetImage(0).GetSize().w, f.first.w);
    EXPECT_EQ(glow.GetWork().GetImage(0).GetSize().h, f.first.h);
    EXPECT_EQ(glow.GetWork().GetImage(1).GetSize().w, f.second.w);
    EXPECT_EQ(glow.GetWork().GetImage(1).GetSize().h, f.second.h);
    // A reused, larger work image is drawn only as far as the frame needs.
    EXPECT_EQ(Mismatches(Picture(), 20, f.width - 20, [](int x, int) {
                return Grey(0x20 + (SteadyRamp(x, 0) * 64 + 128) / 256);
              }),
              0);
  }
}

TEST_F(EffectorDeviceTest, TheDepthOfFieldCoversOnlyWhatIsOutOfFocus) {
  MakeFrame(96, 16);
  // Layer 0 is the ramp here; the left half lies in focus (depth 0.5 gives
  // the focus depth with the scene's perspective terms of 0), the right
  // half far out of it.
  std::vector<ZGLImageObject*> frame = Layers();
  std::swap(frame[0], frame[1]);
  S3DScene::DepthOfFieldEffector blur;
  blur.ApplyLayer(&scene, renderer.get(), frame.data(), 2, nullptr);
  EXPECT_TRUE(renderer->draws.empty()) << "no depth image";
  ZGLImage depth;
  MakeDepth(depth, [](int x) { return x < 48 ? 0.5f : 1.0f; });
  blur.ApplyLayer(&scene, renderer.get(), frame.data(), 2, &depth);
  ASSERT_EQ(renderer->draws.size(), 1u);
  EXPECT_EQ(renderer->draws[0].image, &blur.GetWork().GetImage(1));
  EXPECT_EQ(renderer->GetCustomShader(), nullptr) << "the context's own shader is back";
  const std::vector<uint32_t> picture = Picture();
  EXPECT_EQ(Mismatches(picture, 0, 48, [](int, int) { return kTarget; }), 0);
  // The blur reaches 8 pixels to each side at full size.
  EXPECT_EQ(Mismatches(picture, 56, 88, [](int x, int) { return Grey(Ramp(x, 96)); }), 0);
}

TEST_F(EffectorDeviceTest, TheCurtainFillsItsFadedColourAfterTheGlow) {
  struct Case {
    const char* name;
    uint32_t curtain;
    int32_t strength;
    uint32_t second;
    uint32_t fill;
    uint32_t shown;
  } cases[] = {
      {"strength 0, no second colour", 0xFF0000FF, 0, 0, 0, kTarget},
      {"full strength", 0xFF0000FF, 256, 0, 0xFF0000FF, 0x0000FF},
      {"past full strength", 0xFF0000FF, 999, 0, 0xFF0000FF, 0x0000FF},
      {"an opaque second colour in front", 0xFF0000FF, 256, 0xFF00FF00, 0xFF00FF00, 0x00FF00},
      {"the second colour alone", 0xFF0000FF, 0, 0xFFFF0000, 0xFFFF0000, 0xFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFrame(32, 8);
    renderer->fills.clear();
    S3DScene::CurtainEffector curtain;
    curtain.m_fpIntensity = 0.0f;
    curtain.m_argbCurtain = c.curtain;
    curtain.m_nStrength = c.strength;
    curtain.m_argbSecond = c.second;
    const std::vector<ZGLImageObject*> frame = Layers();
    curtain.ApplyLayer(&scene, renderer.get(), frame.data(), 2, nullptr);
    EXPECT_EQ(curtain.GetFillColor(), c.fill);
    EXPECT_EQ(renderer->fills.size(), c.fill != 0 ? 1u : 0u);
    const uint32_t shown = c.shown;
    EXPECT_EQ(Mismatches(Picture(), 0, 32, [shown](int, int) { return shown; }, 1), 0);
  }
}

}  // namespace s3d_scene_effector_device_test
