// A "lens_flare" item of a document written here, drawn on Mesa (EGL
// surfaceless) through the OpenGL buffered renderer: its images land at
// the screen points the item computes (within a pixel) and as bright as
// its transparency says, and a wall of collision geometry sliding between
// the camera and the source dims the flare step by step until nothing is
// drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/flare/lens_flare_test_support.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_lens_flare_picture_test {

using namespace ZorvikGL;
using namespace LensFlareTest;

constexpr int kWidth = 320, kHeight = 240;
constexpr int kSpot = 5;

// A kSpot × kSpot opaque white image.
ZGLImage* SpotImage() {
  auto* image = new ZGLImage;
  EXPECT_EQ(image->CreateBuffer(kSpot, kSpot, formatARGB, 32, 0, 1, 0), 0);
  ZGLImageInfo info{};
  uint8_t* bits = image->LockBuffer(&info, lockWrite, nullptr);
  EXPECT_NE(bits, nullptr);
  for (int y = 0; bits != nullptr && y < kSpot; ++y) {
    for (int x = 0; x < kSpot; ++x) {
      const uint32_t white = 0xFFFFFFFFu;
      std::memcpy(bits + int64_t{y} * info.pitchLine + int64_t{x} * info.pitchPixel, &white, 4);
    }
  }
  image->UnlockBuffer(lockWrite);
  return image;
}

// The lit pixels near a point: their count, the centre of their pixel
// squares and the brightest green value.
struct Blob {
  int count = 0;
  double x = 0.0, y = 0.0;
  int peak = 0;
};

Blob BlobNear(const std::vector<uint32_t>& picture, double cx, double cy) {
  Blob blob;
  for (int y = static_cast<int>(cy) - 8; y <= static_cast<int>(cy) + 8; ++y) {
    for (int x = static_cast<int>(cx) - 8; x <= static_cast<int>(cx) + 8; ++x) {
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
        continue;
      }
      const int green = (picture[static_cast<size_t>(y) * kWidth + x] >> 8) & 0xFF;
      if (green > 8) {
        ++blob.count;
        blob.x += x + 0.5;
        blob.y += y + 0.5;
        blob.peak = std::max(blob.peak, green);
      }
    }
  }
  if (blob.count > 0) {
    blob.x /= blob.count;
    blob.y /= blob.count;
  }
  return blob;
}

class LensFlarePictureTest : public ZorvikTest::DeviceFixture {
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
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
    m_document = std::make_unique<FlareComposer>();
    m_document->AddImage(u"spot", SpotImage());
    // A spot on the source and one mirrored beyond the centre; a disc of
    // radius 3 round the source at (30, −20, 100).
    m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
        "<lens_flare id='f'><position value='30 -20 100'/><flare_count value='2'/>"
        "<flare_fade_radius value='3'/><flare_image1 value='spot'/><flare_position1 value='0'/>"
        "<flare_image2 value='spot'/><flare_position2 value='2'/></lens_flare>")));
    ASSERT_NE(m_composition, nullptr);
    m_flare = vkl_cast<S3DLensFlareSerializer>(m_composition->FindItem(u"f"));
    ASSERT_NE(m_flare, nullptr);
    m_flare->ResolveAllReferences(m_composition.get());
  }
  void ReleaseBeforeFinalize() override {
    m_composition.reset();
    m_document.reset();
  }

  // One frame with the wall at x (none when null); the view the flare saw.
  std::vector<uint32_t> Picture(const double* wallX, S3DLensFlareSerializer::View& view, bool& drawn) {
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kWidth, kHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      S3DOpenGLBufferedRenderer renderer(m_context.get());
      S3DScene::Camera camera;
      WallItem wall(Triangles::Square(4, 0));
      S3DScene scene;
      ZorvikTest::SetUpSmallScene(scene, &renderer, 0, &target);
      S3DScene::ScreenParameter screen;
      screen.fpCenterX = kWidth / 2;
      screen.fpCenterY = kHeight / 2;
      screen.fpScreenZ = 160;
      screen.fpNear = 1;
      screen.fpFar = 1000;
      scene.SetScreenParameter(&screen);
      scene.GetRootSpace().AddItem(&camera);
      if (wallX != nullptr) {
        // Halfway to the source, where the disc is 1.5 units wide.
        wall.m_transform.vPosition = {*wallX, -10, 50};
        scene.GetRootSpace().AddItem(&wall);
      }
      EXPECT_EQ(scene.GetRootSpace().AddChildSpace(m_composition.get()), 0);
      ZorvikTest::DrawOneFrame(scene);
      // The end of the frame forgot its camera.
      scene.SetViewCamera(&camera);
      drawn = m_flare->Locate(&scene, view);
      scene.GetRootSpace().RemoveChildSpace(m_composition.get());
      scene.GetRootSpace().DetachAllItems();
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  std::unique_ptr<FlareComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
  S3DLensFlareSerializer* m_flare = nullptr;
};

TEST_F(LensFlarePictureTest, ImagesLandAtTheirScreenPointsAndAWallFadesThemOut) {
  S3DLensFlareSerializer::View view;
  bool drawn = false;
  const std::vector<uint32_t> open = Picture(nullptr, view, drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(view.transparency, 0);
  for (float position : {0.0f, 2.0f}) {
    SCOPED_TRACE(position);
    double point[2];
    S3DLensFlareSerializer::FlarePoint(view, position, point);
    const Blob blob = BlobNear(open, point[0], point[1]);
    EXPECT_EQ(blob.count, kSpot * kSpot);
    EXPECT_NEAR(blob.x, point[0], 1.0);
    EXPECT_NEAR(blob.y, point[1], 1.0);
    EXPECT_GE(blob.peak, 250);
  }
  double source[2];
  S3DLensFlareSerializer::FlarePoint(view, 0.0f, source);
  EXPECT_NEAR(source[0], kWidth / 2 + 30 * 1.6, 1e-3) << "160 / 100 pixels a unit at depth 100";
  EXPECT_NEAR(source[1], kHeight / 2 - 20 * 1.6, 1e-3);

  // The wall slides from the left over the line of view: each step hides
  // at least as much, the spot dims as its transparency says, and once the
  // whole disc is hidden nothing is drawn.
  int lastTransparency = 0;
  bool dimmed = false;
  for (double x = 8; x <= 13.01; x += 0.5) {
    SCOPED_TRACE(x);
    const std::vector<uint32_t> picture = Picture(&x, view, drawn);
    EXPECT_GE(view.transparency, lastTransparency);
    lastTransparency = view.transparency;
    double point[2];
    S3DLensFlareSerializer::FlarePoint(view, 0.0f, point);
    const Blob blob = BlobNear(picture, point[0], point[1]);
    if (!drawn) {
      EXPECT_EQ(blob.count, 0);
      continue;
    }
    const double expected = 255.0 * (256 - view.transparency) / 256.0;
    EXPECT_NEAR(blob.peak, expected, 3.0) << "transparency " << view.transparency;
    dimmed = dimmed || (view.transparency > 16 && view.transparency < 240);
  }
  EXPECT_TRUE(dimmed) << "some step is part hidden";
  EXPECT_FALSE(drawn) << "the last step hides the whole disc";
  EXPECT_GE(lastTransparency, 256);
}

}  // namespace s3d_lens_flare_picture_test
