// The scene sprite on an OpenGL device without a window (Mesa, EGL
// surfaceless): a stereo view's layer shown by the display selector is
// composed on the device of the view's buffer once it has one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"
#include "opengl/zorvikgl/device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace {

using namespace ZorvikGL;

using SceneSpriteDeviceTest = ZorvikTest::DeviceFixture;

constexpr int kComposedSide = 16;

uint32_t EyeLayerColour(int eye) { return eye == 0 ? 0xFF30A050u : 0xFFA03050u; }

// The second eye's picture is 8 × 8 of the 16 × 16 layer images: drawn
// first without a device (composed by the buffer's software kind), then on
// the device the buffer took, whose contexts compose it there.
TEST_F(SceneSpriteDeviceTest, AStereoLayerIsComposedOnTheDeviceTheBufferTakes) {
  S3DSceneSprite scene;
  scene.m_maskLayers = 0x7;
  scene.m_nDisplaySelector = 2;
  ASSERT_EQ(scene.CreateStereoBuffer({kComposedSide, kComposedSide}, {8, 8}, formatARGB, 32, 0, false, 2), 0);
  ZGLSpriteMultiView::SecondaryBuffer* buffer = scene.FindViewBuffer(nullptr);
  ASSERT_NE(buffer, nullptr);
  auto* internal = vkl_cast<S3DSceneSprite::InternalBuffer>(buffer->attachment);
  ASSERT_NE(internal, nullptr);
  for (int eye = 0; eye < 2; ++eye) {
    paint_test::WritePaintPixels(*internal->GetLayer(eye, 2),
                                 std::vector<uint32_t>(size_t(kComposedSide) * kComposedSide, EyeLayerColour(eye)));
  }
  const ZGLPaintParam param{};
  {
    S3DSoftwareBufferedRenderer renderer;
    std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kComposedSide, kComposedSide, 0);
    renderer.AttachTargetImage(target.get(), nullptr, nullptr);
    scene.DrawSpriteImage(&renderer, &param, buffer->GetLeftImage());
    renderer.Finish();
    renderer.DetachTargetImage();
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 7, 7) & 0xFFFFFF, EyeLayerColour(1) & 0xFFFFFF);
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 8, 8) & 0xFFFFFF, 0u);
  }
  EXPECT_NE(vkl_cast<S3DSoftwareBufferedRenderer>(internal->GetComposer(1)), nullptr);

  ASSERT_EQ(scene.ConfigureBufferContext(m_context.get()), 0);
  ASSERT_EQ(buffer->GetRenderDevice(), static_cast<S3DRenderDevice*>(m_context.get()));
  // The layer images live on the device: filled there.
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  for (int eye = 0; eye < 2; ++eye) {
    ASSERT_EQ(renderer.AttachTargetImage(internal->GetLayer(eye, 2), nullptr, nullptr), 0);
    EXPECT_EQ(renderer.FillClearTarget(EyeLayerColour(eye), clearTargetColor), 0);
    renderer.Finish();
    renderer.DetachTargetImage();
  }
  // Drawn through a recording context of the device, as a window's is, and
  // through one that draws straight away (the composers have drawn on the
  // same device in between).
  ZGLImage target;
  ASSERT_EQ(target.CreateBuffer(kComposedSide, kComposedSide, formatABGR, 32), 0);
  std::unique_ptr<S3DRenderContextInterface> contexts[] = {
      std::unique_ptr<S3DRenderContextInterface>(m_context->CreateBufferedRenderer()),
      std::make_unique<S3DOpenGLDirectlyRenderer>(m_context.get())};
  for (std::unique_ptr<S3DRenderContextInterface>& drawing : contexts) {
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->AttachTargetImage(&target, nullptr, nullptr), 0);
    EXPECT_EQ(drawing->FillClearTarget(0xFF000000, clearTargetColor), 0);
    scene.DrawSpriteImage(drawing.get(), &param, buffer->GetLeftImage());
    drawing->Finish();
    const std::vector<uint32_t> pixels = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    drawing->DetachTargetImage();
    for (int eye = 0; eye < 2; ++eye) {
      EXPECT_NE(vkl_cast<S3DOpenGLBufferedRenderer>(internal->GetComposer(eye)), nullptr) << "made anew for the device";
    }
    ASSERT_EQ(pixels.size(), size_t(kComposedSide) * kComposedSide);
    int wrong = 0;
    for (int y = 0; y < kComposedSide; ++y) {
      for (int x = 0; x < kComposedSide; ++x) {
        const uint32_t expected = x < 8 && y < 8 ? EyeLayerColour(1) & 0xFFFFFF : 0u;
        wrong += (pixels[size_t(y) * kComposedSide + x] & 0xFFFFFF) != expected ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << std::hex << pixels[0] << " " << pixels[size_t(9) * kComposedSide + 9];
  }
  m_context->ReleaseDeviceImage(&target);
}

}  // namespace
