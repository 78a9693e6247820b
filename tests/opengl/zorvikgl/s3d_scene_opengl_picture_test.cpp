// The box scene drawn through the OpenGL kind of render context on Mesa
// (EGL surfaceless), from a client thread while the device runs what it
// posts, against the same scene drawn by the software buffered renderer:
// the pictures agree, with the shadow pass run by both; and the floor under
// a roof, whose shadowed half is darker in both pictures by as much.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/shadow_scene.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"

namespace s3d_scene_opengl_picture_test {

using namespace ZorvikGL;
using ZorvikTest::kBoxSceneHeight;
using ZorvikTest::kBoxSceneWidth;

class SceneOpenGLPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (m_context == nullptr) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    // The shaded programs a device builds as it starts when its settings
    // ask for them; what the renderer can do (shadow maps among it)
    // follows the programs there are.
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramPhong);
  }
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

// Pixels of got more than tolerance from want, counted apart for those
// inside a uniform 3 x 3 block of want and those at an edge: the software
// rasteriser takes a row's pixels at whole coordinates, GL at their
// centres, so an edge may move by one pixel between them.
struct Apart {
  int inside = 0;
  int edge = 0;
};

Apart PixelsApartInside(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int tolerance) {
  Apart apart;
  for (int y = 0; y < kBoxSceneHeight; ++y) {
    for (int x = 0; x < kBoxSceneWidth; ++x) {
      const size_t at = size_t(y * kBoxSceneWidth + x);
      if (Near(got[at], want[at], tolerance)) {
        continue;
      }
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) {
          const int nx = std::clamp(x + dx, 0, kBoxSceneWidth - 1), ny = std::clamp(y + dy, 0, kBoxSceneHeight - 1);
          uniform = Near(want[size_t(ny * kBoxSceneWidth + nx)], want[at], tolerance);
        }
      }
      ++(uniform ? apart.inside : apart.edge);
      if (uniform) {
        ADD_FAILURE() << "inside at " << x << ", " << y << ": " << std::hex << got[at] << " for " << want[at];
      }
    }
  }
  return apart;
}

void MakeSceneTarget(ZGLImage& image) {
  ASSERT_EQ(image.CreateBuffer(kBoxSceneWidth, kBoxSceneHeight, formatARGB, 32), 0);
}

TEST_F(SceneOpenGLPictureTest, TheOpenGLKindDrawsTheBoxSceneAsTheSoftwareRenderer) {
  ZGLImage reference;
  MakeSceneTarget(reference);
  {
    S3DSoftwareBufferedRenderer software;
    ZorvikTest::BoxScene boxes(&software, 0, &reference);
    boxes.Draw();
    EXPECT_EQ(boxes.sun.nRenderedSlices, 1u) << "the software shadow pass ran";
  }
  const std::vector<uint32_t> want = ZorvikTest::ReadImageTexels(m_context.get(), &reference);
  ASSERT_EQ(want.size(), size_t(kBoxSceneWidth * kBoxSceneHeight));
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE(workers);
    ZGLImage picture;
    MakeSceneTarget(picture);
    S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
    ZorvikTest::BoxScene boxes(&facade, workers, &picture);
    m_context->RunAsClient([&] {
      boxes.Draw();
      EXPECT_EQ(facade.Flush(), 0);
    });
    EXPECT_EQ(boxes.sun.nRenderedSlices, 1u) << "the OpenGL shadow pass ran";
    const std::vector<uint32_t> got = ZorvikTest::ReadImageTexels(m_context.get(), &picture);
    ASSERT_EQ(got.size(), want.size());
    // Each box in its colour where the camera sees it, black around them.
    const int row = kBoxSceneHeight / 2;
    EXPECT_EQ(ZorvikTest::Dominant(got[row * kBoxSceneWidth + 24]), 2);
    EXPECT_EQ(ZorvikTest::Dominant(got[row * kBoxSceneWidth + 32]), 1);
    EXPECT_EQ(ZorvikTest::Dominant(got[row * kBoxSceneWidth + 40]), 0);
    EXPECT_EQ(ZorvikTest::Dominant(got[4 * kBoxSceneWidth + 4]), -1);
    const Apart apart = PixelsApartInside(got, want, 8);
    EXPECT_EQ(apart.inside, 0);
    // At most a row or column of each box's outline (each about 7 pixels a side).
    EXPECT_LE(apart.edge, 3 * 2 * 8);
  }
}

// The roofed floor drawn through the OpenGL kind on a client thread, one
// frame after another: the picture, and how many slices the last frame's
// shadow pass rendered.
std::vector<uint32_t> RoofedOpenGLPicture(ZorvikTest::TestGLContext* context, int frames, unsigned* slices) {
  ZGLImage picture;
  MakeSceneTarget(picture);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
  ZorvikTest::ShadowScene roofed(&facade, 0, &picture);
  context->RunAsClient([&] {
    for (int frame = 0; frame < frames; ++frame) {
      roofed.Draw();
    }
    EXPECT_EQ(facade.Finish(), 0);
  });
  *slices = roofed.sun.nRenderedSlices;
  return ZorvikTest::ReadImageTexels(context, &picture);
}

TEST_F(SceneOpenGLPictureTest, TheRoofsShadowDarkensTheSameHalfOfTheFloorInBothPictures) {
  ZGLImage reference;
  MakeSceneTarget(reference);
  {
    S3DSoftwareBufferedRenderer software;
    ZorvikTest::ShadowScene roofed(&software, 0, &reference);
    roofed.Draw();
  }
  const std::vector<uint32_t> want = ZorvikTest::ReadImageTexels(m_context.get(), &reference);
  // Two frames: the second draws over what the first left.
  unsigned slices = 0;
  const std::vector<uint32_t> got = RoofedOpenGLPicture(m_context.get(), 2, &slices);
  EXPECT_EQ(slices, 1u) << "the OpenGL shadow pass ran";
  ASSERT_EQ(got.size(), want.size());
  const double softwareDark = ZorvikTest::ShadowedHalf(want), softwareLit = ZorvikTest::LitHalf(want);
  const double glDark = ZorvikTest::ShadowedHalf(got), glLit = ZorvikTest::LitHalf(got);
  EXPECT_LT(softwareDark, softwareLit * 0.5) << softwareDark << " against " << softwareLit;
  EXPECT_LT(glDark, glLit * 0.5) << glDark << " against " << glLit;
  // The lighting of the two agrees within 8 steps of 255 in each half.
  EXPECT_NEAR(glLit, softwareLit, 8.0);
  EXPECT_NEAR(glDark, softwareDark, 8.0);
}

// A device whose lit programs no draw has built yet: the renderer builds
// them for the scene's question of what it can do, so the scene's first
// frame already has its shadow pass, and its shadow.
class SceneFirstFrameTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (m_context != nullptr) {
      g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    }
  }
};

TEST_F(SceneFirstFrameTest, TheFirstFrameWithAShadowLightHasItsShadow) {
  ASSERT_EQ(m_context->GetDefaultShader(S3DOpenGLDirectlyRenderer::kProgramPhong), nullptr);
  unsigned slices = 0;
  const std::vector<uint32_t> got = RoofedOpenGLPicture(m_context.get(), 1, &slices);
  EXPECT_EQ(slices, 1u) << "the shadow pass ran in the first frame";
  ASSERT_EQ(got.size(), size_t(kBoxSceneWidth * kBoxSceneHeight));
  const double dark = ZorvikTest::ShadowedHalf(got), lit = ZorvikTest::LitHalf(got);
  EXPECT_LT(dark, lit * 0.5) << dark << " against " << lit;
}

// A scene that finds no shadow filter (its maps stay the raw depth images).
class SceneWithoutFilter : public S3DScene {
 protected:
  S3DCustomShader* FindShadowFilter(S3DRenderContextInterface*) override { return nullptr; }
};

// A scene that counts its filter look-ups (each the scene's own).
class SceneCountingFilterLookups : public S3DScene {
 public:
  int lookups = 0;

 protected:
  S3DCustomShader* FindShadowFilter(S3DRenderContextInterface* context) override {
    ++lookups;
    return S3DScene::FindShadowFilter(context);
  }
};

// The roofed floor drawn by the OpenGL kind (two frames: the second starts
// with the shaded programs in place), lit per vertex or per pixel.
template <class SceneType>
std::vector<uint32_t> DrawRoofedFloor(ZorvikTest::TestGLContext* context, uint64_t shading, bool* filtered) {
  ZGLImage picture;
  MakeSceneTarget(picture);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
  ZorvikTest::ShadowSceneOf<SceneType> roofed(&facade, 0, &picture);
  roofed.floor.SetShading(shading);
  context->RunAsClient([&] {
    roofed.Draw();
    roofed.Draw();
    EXPECT_EQ(facade.Flush(), 0);
  });
  EXPECT_EQ(roofed.sun.nRenderedSlices, 1u);
  *filtered = roofed.scene.GetShadowFilter() != nullptr;
  return ZorvikTest::ReadImageTexels(context, &picture);
}

// Pixels of row y between columns x0 and x1 whose brightness lies more than
// margin inside the range from dark to lit.
int IntermediatePixels(const std::vector<uint32_t>& picture, int y, int x0, int x1, double dark, double lit,
                       double margin) {
  int count = 0;
  for (int x = x0; x <= x1; ++x) {
    const double b = ZorvikTest::MeanBrightness(picture, x, x, y, y);
    count += b > dark + margin && b < lit - margin ? 1 : 0;
  }
  return count;
}

TEST_F(SceneOpenGLPictureTest, TheFilteredAndTheRawMapsShadeTheFloorAsTheSoftwareRendererAndTheFilteredEdgeIsSofter) {
  if (!m_context->GetCapabilities().computeShader) {
    GTEST_SKIP() << "no compute shaders";
  }
  ZGLImage reference;
  MakeSceneTarget(reference);
  {
    S3DSoftwareBufferedRenderer software;
    ZorvikTest::ShadowScene roofed(&software, 0, &reference);
    roofed.Draw();
  }
  const std::vector<uint32_t> want = ZorvikTest::ReadImageTexels(m_context.get(), &reference);
  const double softwareDark = ZorvikTest::ShadowedHalf(want), softwareLit = ZorvikTest::LitHalf(want);
  struct Case {
    const char* name;
    std::vector<uint32_t> (*draw)(ZorvikTest::TestGLContext*, uint64_t, bool*);
    bool filtered;
  };
  const Case cases[] = {
      {"filtered", DrawRoofedFloor<S3DScene>, true},
      {"raw", DrawRoofedFloor<SceneWithoutFilter>, false},
  };
  std::vector<int> softness;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool filtered = !c.filtered;
    const std::vector<uint32_t> got = c.draw(m_context.get(), shadingMethodGouraud, &filtered);
    EXPECT_EQ(filtered, c.filtered);
    ASSERT_EQ(got.size(), want.size());
    const double dark = ZorvikTest::ShadowedHalf(got), lit = ZorvikTest::LitHalf(got);
    EXPECT_LT(dark, lit * 0.5) << dark << " against " << lit;
    // The lighting agrees with the software renderer's within 8 steps of 255 in each half.
    EXPECT_NEAR(lit, softwareLit, 8.0);
    EXPECT_NEAR(dark, softwareDark, 8.0);
    // Lit per pixel, the edge under the roof's rim (about column 32) steps
    // from dark to lit where the map is raw, and passes through
    // intermediate shades where it was filtered.
    const std::vector<uint32_t> pixels = c.draw(m_context.get(), shadingMethodPhong, &filtered);
    const double pixelDark = ZorvikTest::ShadowedHalf(pixels), pixelLit = ZorvikTest::LitHalf(pixels);
    EXPECT_LT(pixelDark, pixelLit * 0.5);
    int intermediate = 0;
    for (int y = 20; y <= 28; ++y) {
      intermediate += IntermediatePixels(pixels, y, 24, 40, pixelDark, pixelLit, 16.0);
    }
    softness.push_back(intermediate);
  }
  ASSERT_EQ(softness.size(), 2u);
  EXPECT_GT(softness[0], softness[1]) << "filtered " << softness[0] << ", raw " << softness[1];
  EXPECT_GE(softness[0], 9) << "at least one pixel between dark and lit on each row";
}

TEST_F(SceneOpenGLPictureTest, TheSecondCascadeShadesTheFarFloorFromItsOwnLayer) {
  ZGLImage reference;
  MakeSceneTarget(reference);
  {
    S3DSoftwareBufferedRenderer software;
    ZorvikTest::CascadeScene far(&software, &reference);
    far.Draw();
    EXPECT_EQ(far.sun.nRenderedSlices, 2u);
  }
  const std::vector<uint32_t> want = ZorvikTest::ReadImageTexels(m_context.get(), &reference);
  ZGLImage picture;
  MakeSceneTarget(picture);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
  ZorvikTest::CascadeScene far(&facade, &picture);
  m_context->RunAsClient([&] {
    far.Draw();
    far.Draw();
    EXPECT_EQ(facade.Flush(), 0);
  });
  EXPECT_EQ(far.sun.nRenderedSlices, 2u) << "both cascades rendered";
  const std::vector<uint32_t> got = ZorvikTest::ReadImageTexels(m_context.get(), &picture);
  ASSERT_EQ(got.size(), want.size());
  // The far rows are shaded on the left in both pictures (only the second
  // cascade's layer holds the roof), the near rows nowhere.
  const std::vector<int> softwareRows = ZorvikTest::RowsShadedOnTheLeft(want);
  const std::vector<int> glRows = ZorvikTest::RowsShadedOnTheLeft(got);
  EXPECT_GE(softwareRows.size(), 3u);
  EXPECT_GE(glRows.size(), 3u);
  for (int row : glRows) {
    EXPECT_LT(row, kBoxSceneHeight / 2) << "a shaded row in the near half";
  }
  int shared = 0;
  for (int row : glRows) {
    shared += std::count(softwareRows.begin(), softwareRows.end(), row) != 0 ? 1 : 0;
  }
  EXPECT_GE(shared, int(std::min(glRows.size(), softwareRows.size())) - 2) << "the same rows, give or take an edge row";
}

TEST_F(SceneOpenGLPictureTest, RenderModeKeepsTheDeviceFilterOrLooksItUpAgain) {
  if (!m_context->GetCapabilities().computeShader) {
    GTEST_SKIP() << "no compute shaders";
  }
  ZGLImage picture;
  MakeSceneTarget(picture);
  S3DRenderContext facade(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
  ZorvikTest::ShadowSceneOf<SceneCountingFilterLookups> roofed(&facade, 0, &picture);
  struct Step {
    int mode;
    int lookups;
  } steps[] = {{0, 1}, {0, 1}, {2, 2}, {2, 2}, {0, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    m_context->RunAsClient([&] {
      roofed.scene.SetRenderMode(step.mode);
      EXPECT_EQ(roofed.scene.PrepareFrame(nullptr, 0, nullptr), 0);
      roofed.scene.EndFrame();
    });
    EXPECT_EQ(roofed.scene.lookups, step.lookups);
    EXPECT_FALSE(roofed.scene.IsShadowFilterUnavailable());
    EXPECT_EQ(roofed.scene.GetShadowFilter(), m_context->GetCustomShaderAs(u"SHADOWMAP_FILTER_5X5"));
    EXPECT_NE(roofed.scene.GetShadowFilter(), nullptr);
  }
  // A device without compute programs has no filter: the mode's next
  // look-up finds it missing and the maps stay raw.
  m_context->ChangeCapabilities().computeShader = false;
  m_context->RunAsClient([&] {
    roofed.scene.SetRenderMode(1);
    EXPECT_EQ(roofed.scene.PrepareFrame(nullptr, 0, nullptr), 0);
    roofed.scene.EndFrame();
  });
  m_context->ChangeCapabilities().computeShader = true;
  EXPECT_EQ(roofed.scene.lookups, 4);
  EXPECT_TRUE(roofed.scene.IsShadowFilterUnavailable());
  EXPECT_EQ(roofed.scene.GetShadowFilter(), nullptr);
  EXPECT_EQ(roofed.sun.nRenderedSlices, 1u);
}

}  // namespace s3d_scene_opengl_picture_test
