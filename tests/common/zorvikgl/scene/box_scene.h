// A scene of three coloured boxes side by side, lit by a shadow-casting
// directional light and seen by a camera, drawn into a 64 x 48 target
// through whichever render context the test gives; and the strongest
// channel of a pixel, to tell the boxes apart.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/scene_box_item.h"
#include "common/zorvikgl/scene/scene_test_support.h"

namespace ZorvikTest {

using ZorvikGL::S3DRenderContextInterface;
using ZorvikGL::S3DScene;

constexpr int kBoxSceneWidth = 64, kBoxSceneHeight = 48;

// A scene drawn into image (kBoxSceneWidth x kBoxSceneHeight) through
// renderer with that many workers: centred screen at distance 32, z from
// 1 to 1000, cleared to black.
inline void SetUpSmallScene(S3DScene& scene, S3DRenderContextInterface* renderer, unsigned workers,
                            ZorvikGL::ZGLImageObject* image) {
  scene.SetWorkerLimit(workers);
  scene.SetRenderContexts(renderer, nullptr, nullptr);
  scene.SetRenderTarget(image, nullptr, nullptr, nullptr, nullptr);
  S3DScene::ScreenParameter screen;
  screen.fpCenterX = kBoxSceneWidth / 2;
  screen.fpCenterY = kBoxSceneHeight / 2;
  screen.fpScreenZ = 32;
  screen.fpNear = 1;
  screen.fpFar = 1000;
  scene.SetScreenParameter(&screen);
  scene.m_flagClearWithBackground = true;
  scene.m_rgbBackground = 0xFF000000;
}

// A white directional light straight down (+y) that casts shadows into a
// 64-texel map.
inline void SetUpSun(S3DScene::Light& sun) {
  sun.SetKind(ZorvikGL::lightTypeVector);
  sun.SetCastingShadows(true);
  sun.m_entry.rgbColor = 0xFFFFFF;
  sun.m_entry.fpBrightness = 1.0f;
  sun.m_entry.vecDirection[1] = 1.0f;
  sun.nWidth = sun.nHeight = 64;
}

// One frame drawn.
inline void DrawOneFrame(S3DScene& scene) {
  scene.UpdateScene(16);
  EXPECT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  EXPECT_EQ(scene.Render(nullptr, -1), 0);
  scene.EndFrame();
}

struct BoxScene {
  ZorvikTest::SceneMapper mapper;
  S3DScene scene;
  S3DScene::Camera camera;
  S3DScene::Light sun;
  // Cubes of half size 2.
  SceneBoxItem red{0xFF0000, 2.0f}, green{0x00FF00, 2.0f}, blue{0x0000FF, 2.0f};

  // Drawn into image, of kBoxSceneWidth x kBoxSceneHeight.
  BoxScene(S3DRenderContextInterface* renderer, unsigned workers, ZorvikGL::ZGLImageObject* image) {
    SetUpSmallScene(scene, renderer, workers, image);
    SetUpSun(sun);
    red.m_transform.vPosition = {-10, 0, 40};
    green.m_transform.vPosition = {0, 0, 40};
    blue.m_transform.vPosition = {10, 0, 40};
    for (S3DScene::Item* item : std::initializer_list<S3DScene::Item*>{&camera, &sun, &red, &green, &blue}) {
      scene.GetRootSpace().AddItem(item);
    }
  }
  ~BoxScene() { scene.GetRootSpace().DetachAllItems(); }

  void Draw() { DrawOneFrame(scene); }
};

// The strongest channel of a pixel: 0 blue, 1 green, 2 red, −1 black.
inline int Dominant(uint32_t pixel) {
  const int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
  if (r < 0x30 && g < 0x30 && b < 0x30) {
    return -1;
  }
  return r >= g && r >= b ? 2 : g >= b ? 1 : 0;
}

}  // namespace ZorvikTest
