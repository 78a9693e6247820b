// The depth drawer without a device: made by class name, it draws nothing
// without an image and the image plainly (no program) where no device
// gives the depth program, whatever depth its source has. On a device
// (Mesa, EGL surfaceless) the picture it draws carries its source view's
// depth into the target's depth buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikglx/render/zglx3d_sprite_depth_drawer.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "scene_sprite_test_support.h"

namespace {

using namespace ZorvikGL;
using scene_sprite_test::SceneSpriteFixture;

class DrawLog : public S3DRenderParameterContext {
 public:
  int DrawImage(const ZGLPaintParam*, ZGLImageObject* image, const ZGLImageRect*) override {
    images.push_back(image);
    return 0;
  }
  int AttachCustomShader(S3DCustomShader* shader) override {
    shaders.push_back(shader);
    return S3DRenderParameterContext::AttachCustomShader(shader);
  }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  std::vector<ZGLImageObject*> images;
  std::vector<S3DCustomShader*> shaders;
};

TEST(SpriteDepthDrawerTest, WithoutADeviceTheImageIsDrawnPlainly) {
  SceneSpriteFixture f;
  std::unique_ptr<VKLObject> made(ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteDepthDrawer"))());
  auto* drawer = vkl_cast<ZGLSpriteDepthDrawer>(made.get());
  ASSERT_NE(drawer, nullptr);
  std::unique_ptr<ZGLMultiImage> image = paint_test::MakePaintImage(8, 8, 0xFFFFFFFF);
  const ZGLPaintParam param{};
  DrawLog context;
  drawer->Draw(&context, &param, nullptr);
  EXPECT_TRUE(context.images.empty()) << "nothing without an image";
  // A source whose view has a depth image: still no program to write it.
  ASSERT_EQ(f.scene->CreateBuffer(16, 16, formatARGB, 32, 0, true, false, 2), 0);
  ASSERT_NE(f.scene->GetBuffer()->GetDepthImage(), nullptr);
  for (ZGLSprite* source : {static_cast<ZGLSprite*>(nullptr), static_cast<ZGLSprite*>(f.scene.get())}) {
    drawer->SetSourceSprite(source);
    context.images.clear();
    drawer->Draw(&context, &param, image.get());
    ASSERT_EQ(context.images.size(), 1u);
    EXPECT_EQ(context.images[0], image.get());
    EXPECT_TRUE(context.shaders.empty());
    EXPECT_EQ(drawer->GetShader(), nullptr);
  }
  std::unique_ptr<ZGLObject> copy(drawer->Duplicate());
  EXPECT_EQ(vkl_cast<ZGLSpriteDepthDrawer>(copy.get())->GetSourceSprite(), static_cast<ZGLSprite*>(f.scene.get()));
}

}  // namespace

namespace {

constexpr int kDepthSide = 16;

// A kDepthSide square depth image of depthOf(x, y), on the device.
template <class Depth>
void FillDepth(ZorvikTest::TestGLContext& device, ZGLImageObject& image, Depth depthOf) {
  ZGLImageInfo info{};
  uint8_t* bits = image.LockBuffer(&info, lockWrite, nullptr);
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < kDepthSide; ++y) {
    for (int x = 0; x < kDepthSide; ++x) {
      const float value = depthOf(x, y);
      std::memcpy(bits + y * info.pitchLine + x * info.pitchPixel, &value, 4);
    }
  }
  image.UnlockBuffer(lockWrite);
  ASSERT_EQ(device.CommitDeviceImage(&image, 0), 0);
}

// The depth texels of an image on the device, its first row first.
std::vector<float> ReadDepth(ZorvikTest::TestGLContext& device, ZGLImageObject& image) {
  ZGLOpenGLTextureBinding binding{};
  std::vector<float> depths(size_t(kDepthSide) * kDepthSide, -1.0f);
  if (!g_openGLDeviceHooks.pfnGetImageTexture(&device, &image, &binding)) {
    return depths;
  }
  g_gl.glBindTexture(GL_TEXTURE_2D, binding.name);
  g_gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  g_gl.glBindTexture(GL_TEXTURE_2D, 0);
  return depths;
}

using DepthDrawerDeviceTest = ZorvikTest::DeviceFixture;

// Drawn with the depth drawer, a picture carries the depth of its source's
// view, texel for texel where it lies: with a depth test it hides behind
// nearer geometry already in the target and writes its own depth where it
// shows. The target's depth is 0.5 on the left and 1 on the right; the
// view's depth 0.25 in the top rows and 0.75 below.
TEST_F(DepthDrawerDeviceTest, APictureDrawnWithTheViewsDepthIsHiddenByNearerGeometry) {
  const auto viewDepth = [](int, int y) { return y < kDepthSide / 2 ? 0.25f : 0.75f; };
  const auto targetDepth = [](int x, int) { return x < kDepthSide / 2 ? 0.5f : 1.0f; };
  ZGLSpriteMultiView source;
  ASSERT_EQ(source.CreateBuffer(kDepthSide, kDepthSide, formatARGB, 32, 0, true, false, 2), 0);
  ZGLImageObject* sourceDepth = source.GetBuffer()->GetDepthImage();
  ASSERT_NE(sourceDepth, nullptr);
  FillDepth(*m_context, *sourceDepth, viewDepth);
  ZGLImage target, zBuffer;
  ASSERT_EQ(target.CreateBuffer(kDepthSide, kDepthSide, formatABGR, 32), 0);
  ASSERT_EQ(zBuffer.CreateBuffer(kDepthSide, kDepthSide, formatDepth, 32), 0);
  FillDepth(*m_context, zBuffer, targetDepth);
  std::unique_ptr<ZGLMultiImage> picture = paint_test::MakePaintImage(kDepthSide, kDepthSide, 0xFFE0E020);

  ZGLSpriteDepthDrawer drawer;
  drawer.SetSourceSprite(&source);
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  ASSERT_EQ(renderer.AttachTargetImage(&target, &zBuffer, nullptr), 0);
  EXPECT_EQ(renderer.FillClearTarget(0xFF000000, clearTargetColor), 0);
  ZGLPaintParam param{};
  param.nFlags = paintWithZOrder;
  drawer.Draw(&renderer, &param, picture.get());
  EXPECT_NE(drawer.GetShader(), nullptr) << "the device's program";
  EXPECT_EQ(renderer.GetCustomShader(), nullptr) << "the context's own program is back";
  renderer.Finish();
  const std::vector<uint32_t> colours = ZorvikTest::ReadImageTexels(m_context.get(), &target);
  const std::vector<float> depths = ReadDepth(*m_context, zBuffer);
  renderer.DetachTargetImage();
  ASSERT_EQ(colours.size(), size_t(kDepthSide) * kDepthSide);
  int wrong = 0;
  for (int y = 0; y < kDepthSide; ++y) {
    for (int x = 0; x < kDepthSide; ++x) {
      const bool shows = viewDepth(x, y) <= targetDepth(x, y);
      const size_t i = size_t(y) * kDepthSide + x;
      const uint32_t expectedColour = shows ? 0xE0E020u : 0u;
      const float expectedDepth = shows ? viewDepth(x, y) : targetDepth(x, y);
      if ((colours[i] & 0xFFFFFF) != expectedColour || std::abs(depths[i] - expectedDepth) > 1e-5f) {
        if (wrong++ < 4) {
          ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << colours[i] << std::dec << " depth "
                        << depths[i];
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  m_context->ReleaseDeviceImage(&target);
  m_context->ReleaseDeviceImage(&zBuffer);
  m_context->ReleaseDeviceImage(sourceDepth);
  m_context->ReleaseDeviceImage(picture.get());
}

}  // namespace
