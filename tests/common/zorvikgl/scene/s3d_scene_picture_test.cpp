// A scene of coloured boxes lit by a shadow-casting directional light,
// drawn through the software buffered renderer: each box shows where the
// camera sees it, the shadow pass runs through the same renderer, and the
// picture is the same with no worker and with three.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "scene_box_item.h"
#include "scene_test_support.h"

namespace s3d_scene_picture_test {

using namespace ZorvikGL;

constexpr int kWidth = 64, kHeight = 48;

// A cube of half size 2 around its position in one colour.
class BoxItem : public ZorvikTest::SceneBoxItem {
 public:
  explicit BoxItem(uint32_t rgb) : SceneBoxItem(rgb, 2.0f) {}
};

struct BoxScene {
  ZorvikTest::SceneMapper mapper;
  S3DScene scene;
  S3DSoftwareBufferedRenderer renderer;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kWidth, kHeight, 0xFF000000);
  S3DScene::Camera camera;
  S3DScene::Light sun;
  BoxItem red{0xFF0000}, green{0x00FF00}, blue{0x0000FF};

  explicit BoxScene(unsigned workers) {
    scene.SetWorkerLimit(workers);
    scene.SetRenderContexts(&renderer, nullptr, nullptr);
    scene.SetRenderTarget(target.get(), nullptr, nullptr, nullptr, nullptr);
    S3DScene::ScreenParameter screen;
    screen.fpCenterX = kWidth / 2;
    screen.fpCenterY = kHeight / 2;
    screen.fpScreenZ = 32;
    screen.fpNear = 1;
    screen.fpFar = 1000;
    scene.SetScreenParameter(&screen);
    scene.m_flagClearWithBackground = true;
    scene.m_rgbBackground = 0xFF000000;
    sun.SetKind(lightTypeVector);
    sun.SetCastingShadows(true);
    sun.m_entry.rgbColor = 0xFFFFFF;
    sun.m_entry.fpBrightness = 1.0f;
    sun.m_entry.vecDirection[1] = 1.0f;
    sun.nWidth = sun.nHeight = 64;
    red.m_transform.vPosition = {-10, 0, 40};
    green.m_transform.vPosition = {0, 0, 40};
    blue.m_transform.vPosition = {10, 0, 40};
    for (S3DScene::Item* item : std::initializer_list<S3DScene::Item*>{&camera, &sun, &red, &green, &blue}) {
      scene.GetRootSpace().AddItem(item);
    }
  }
  ~BoxScene() { scene.GetRootSpace().DetachAllItems(); }

  std::vector<uint32_t> Frame() {
    scene.UpdateScene(16);
    EXPECT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
    EXPECT_EQ(scene.Render(nullptr, -1), 0);
    scene.EndFrame();
    return paint_test::ReadPaintPixels(*target);
  }
};

// The strongest channel of a pixel: 0 blue, 1 green, 2 red, −1 black.
int Dominant(uint32_t pixel) {
  const int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
  if (r < 0x30 && g < 0x30 && b < 0x30) {
    return -1;
  }
  return r >= g && r >= b ? 2 : g >= b ? 1 : 0;
}

TEST(ScenePictureTest, BoxesAppearWhereTheCameraSeesThemWithAnyWorkerCount) {
  std::vector<uint32_t> pictures[2];
  const unsigned workers[2] = {0, 3};
  for (int run = 0; run < 2; ++run) {
    BoxScene boxes(workers[run]);
    pictures[run] = boxes.Frame();
    EXPECT_EQ(boxes.sun.nRenderedSlices, 1u) << "the shadow pass ran";
    EXPECT_EQ(boxes.scene.GetShadowLights().size(), 1u);
    const std::vector<uint32_t>& p = pictures[run];
    // x = 32 + 32 · x / 40: the boxes' centres at 24, 32 and 40.
    EXPECT_EQ(Dominant(p[24 * kWidth + 24]), 2) << std::hex << p[24 * kWidth + 24];
    EXPECT_EQ(Dominant(p[24 * kWidth + 32]), 1) << std::hex << p[24 * kWidth + 32];
    EXPECT_EQ(Dominant(p[24 * kWidth + 40]), 0) << std::hex << p[24 * kWidth + 40];
    EXPECT_EQ(Dominant(p[4 * kWidth + 4]), -1) << "background";
    EXPECT_EQ(Dominant(p[24 * kWidth + 28]), -1) << "between the boxes";
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(ScenePictureTest, RepeatedFramesGiveTheSamePicture) {
  BoxScene boxes(3);
  const std::vector<uint32_t> first = boxes.Frame();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(boxes.Frame(), first);
  }
}

}  // namespace s3d_scene_picture_test
