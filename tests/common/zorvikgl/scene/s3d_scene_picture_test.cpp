// The box scene drawn through the software buffered renderer: each box
// shows where the camera sees it, the shadow pass runs through the same
// renderer, and the picture is the same with no worker and with three; and
// the floor under a roof, darker where the roof's shadow falls only while
// the light casts shadows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "box_scene.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "shadow_scene.h"

namespace s3d_scene_picture_test {

using namespace ZorvikGL;
using ZorvikTest::kBoxSceneHeight;
using ZorvikTest::kBoxSceneWidth;

// The box scene in a host image through the software buffered renderer.
struct SoftwareBoxScene {
  ZorvikTest::SceneMapper started;  // the engine runs before the renderer is made
  S3DSoftwareBufferedRenderer renderer;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kBoxSceneWidth, kBoxSceneHeight, 0xFF000000);
  ZorvikTest::BoxScene boxes;

  explicit SoftwareBoxScene(unsigned workers) : boxes(&renderer, workers, target.get()) {}
  std::vector<uint32_t> Frame() {
    boxes.Draw();
    return paint_test::ReadPaintPixels(*target);
  }
};

TEST(ScenePictureTest, BoxesAppearWhereTheCameraSeesThemWithAnyWorkerCount) {
  std::vector<uint32_t> pictures[2];
  const unsigned workers[2] = {0, 3};
  for (int run = 0; run < 2; ++run) {
    SoftwareBoxScene software(workers[run]);
    pictures[run] = software.Frame();
    const ZorvikTest::BoxScene& boxes = software.boxes;
    EXPECT_EQ(boxes.sun.nRenderedSlices, 1u) << "the shadow pass ran";
    EXPECT_EQ(boxes.scene.GetShadowLights().size(), 1u);
    const std::vector<uint32_t>& p = pictures[run];
    // x = 32 + 32 · x / 40: the boxes' centres at 24, 32 and 40.
    EXPECT_EQ(ZorvikTest::Dominant(p[24 * kBoxSceneWidth + 24]), 2) << std::hex << p[24 * kBoxSceneWidth + 24];
    EXPECT_EQ(ZorvikTest::Dominant(p[24 * kBoxSceneWidth + 32]), 1) << std::hex << p[24 * kBoxSceneWidth + 32];
    EXPECT_EQ(ZorvikTest::Dominant(p[24 * kBoxSceneWidth + 40]), 0) << std::hex << p[24 * kBoxSceneWidth + 40];
    EXPECT_EQ(ZorvikTest::Dominant(p[4 * kBoxSceneWidth + 4]), -1) << "background";
    EXPECT_EQ(ZorvikTest::Dominant(p[24 * kBoxSceneWidth + 28]), -1) << "between the boxes";
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(ScenePictureTest, RepeatedFramesGiveTheSamePicture) {
  SoftwareBoxScene software(3);
  const std::vector<uint32_t> first = software.Frame();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(software.Frame(), first);
  }
}

TEST(ScenePictureTest, TheRoofShadowsTheLeftHalfOfTheFloorOnlyWhileTheLightCastsShadows) {
  struct Case {
    bool shadows;
    unsigned workers;
  } cases[] = {{true, 0}, {true, 3}, {false, 0}};
  std::vector<uint32_t> shadowed[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shadows << " " << c.workers);
    ZorvikTest::SceneMapper started;
    S3DSoftwareBufferedRenderer renderer;
    std::unique_ptr<ZGLMultiImage> target =
        paint_test::MakePaintImage(ZorvikTest::kShadowSceneWidth, ZorvikTest::kShadowSceneHeight, 0xFF000000);
    ZorvikTest::ShadowScene roofed(&renderer, c.workers, target.get());
    roofed.sun.SetCastingShadows(c.shadows);
    roofed.Draw();
    const std::vector<uint32_t> picture = paint_test::ReadPaintPixels(*target);
    EXPECT_EQ(roofed.sun.nRenderedSlices, c.shadows ? 1u : 0u);
    const double dark = ZorvikTest::ShadowedHalf(picture), lit = ZorvikTest::LitHalf(picture);
    EXPECT_GT(lit, 150.0) << "the floor is lit";
    if (c.shadows) {
      EXPECT_LT(dark, lit * 0.5) << dark << " against " << lit;
      shadowed[c.workers == 0 ? 0 : 1] = picture;
    } else {
      EXPECT_NEAR(dark, lit, 4.0);
    }
  }
  EXPECT_EQ(shadowed[0], shadowed[1]) << "the same with no worker and with three";
}

}  // namespace s3d_scene_picture_test
