// A scene of a lit floor seen from above at 45 degrees, and a roof over the
// floor's left half (out of the camera's view), under a directional light
// straight down that casts shadows: the roof shadows the left half of the
// floor. Drawn into a 64 x 48 target through whichever render context the
// test gives (as the box scene); and the mean brightness of the floor's two halves.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/scene_test_support.h"

namespace ZorvikTest {

constexpr int kShadowSceneWidth = kBoxSceneWidth, kShadowSceneHeight = kBoxSceneHeight;

// A horizontal plate at height y over x0..x1 and z0..z1 in cells × cells
// squares, facing up (toward −y), in the material's additive colour, which
// both renderers light alike (ambient share 1/4, full diffusion).
class SceneLitPlateItem : public ZorvikGL::S3DScene::Item {
 public:
  SceneLitPlateItem(uint32_t rgb, float y, float x0, float x1, float z0, float z1, unsigned cells) {
    m_nRenderClass = ZorvikGL::S3DScene::classStaticItem1;
    m_material.front.flagsShading = ZorvikGL::shadingMethodGouraud;
    m_material.front.nAmbient = 64;
    m_material.front.nDiffusion = 256;
    m_material.front.colorBase = {0, rgb};
    const unsigned side = cells + 1;
    for (unsigned j = 0; j < side; ++j) {
      for (unsigned i = 0; i < side; ++i) {
        m_positions.push_back({x0 + (x1 - x0) * float(i) / float(cells), y, z0 + (z1 - z0) * float(j) / float(cells), 1});
        m_normals.push_back({0, -1, 0, 0});
      }
    }
    for (unsigned j = 0; j < cells; ++j) {
      for (unsigned i = 0; i < cells; ++i) {
        const uint32_t a = j * side + i, b = a + 1, c = a + side, d = c + 1;
        m_indices.insert(m_indices.end(), {a, b, c, b, d, c});
      }
    }
  }
  // Lit per pixel (where the renderer can) or per vertex.
  void SetShading(uint64_t method) { m_material.front.flagsShading = method; }
  int Render(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderContextInterface* context, int, int) override {
    return context->AddIndexedTriangleList(&m_material, 2, unsigned(m_indices.size() / 3), unsigned(m_positions.size()),
                                           m_positions.data(), m_normals.data(), nullptr, nullptr, m_indices.data());
  }

 private:
  ZorvikGL::S3DMaterial m_material;
  std::vector<ZorvikGL::S3DVertexPosition> m_positions;
  std::vector<ZorvikGL::S3DVertexPosition> m_normals;
  std::vector<uint32_t> m_indices;
};

// SceneType: the scene class (one that finds its shadow filter its own way).
template <class SceneType>
struct ShadowSceneOf {
  SceneType scene;
  ZorvikGL::S3DScene::Camera camera;
  ZorvikGL::S3DScene::Light sun;
  SceneLitPlateItem floor{0xC0C0C0, 10.0f, -20.0f, 20.0f, 20.0f, 60.0f, 16};
  SceneLitPlateItem roof{0x808080, -30.0f, -60.0f, 0.0f, -20.0f, 100.0f, 4};

  ShadowSceneOf(ZorvikGL::S3DRenderContextInterface* renderer, unsigned workers, ZorvikGL::ZGLImageObject* image) {
    SetUpSmallScene(scene, renderer, workers, image);
    camera.m_transform.vPosition = {0, -20, 10};
    camera.m_vTarget = {0, 10, 40};
    // A 64-texel map of one unit a texel, 60 units up from the camera's
    // target: the roof 20 units from the light, the floor 60.
    SetUpSun(sun);
    sun.fpPixelDensity = 1.0f;
    sun.flagsMode = ZorvikGL::S3DSceneShadowMapSettings::modeSet;
    sun.fpDistance = 60.0f;
    for (ZorvikGL::S3DScene::Item* item : std::initializer_list<ZorvikGL::S3DScene::Item*>{&camera, &sun, &floor, &roof}) {
      scene.GetRootSpace().AddItem(item);
    }
  }
  ~ShadowSceneOf() { scene.GetRootSpace().DetachAllItems(); }

  void Draw() { DrawOneFrame(scene); }
};
using ShadowScene = ShadowSceneOf<ZorvikGL::S3DScene>;

// A long floor (z 20 … 160) under a roof over the left half of its far
// part only (z 100 … 160, out of the camera's view): the roof's shadow
// falls beyond the first cascade of the light (64 units around the
// camera's target), into the second (three units a texel around z 70,
// from as high above the floor as the first).
struct CascadeScene {
  ZorvikGL::S3DScene scene;
  ZorvikGL::S3DScene::Camera camera;
  ZorvikGL::S3DScene::Light sun;
  SceneLitPlateItem floor{0xC0C0C0, 10.0f, -40.0f, 40.0f, 20.0f, 160.0f, 32};
  SceneLitPlateItem roof{0x808080, -30.0f, -80.0f, 0.0f, 100.0f, 170.0f, 4};

  CascadeScene(ZorvikGL::S3DRenderContextInterface* renderer, ZorvikGL::ZGLImageObject* image) {
    SetUpSmallScene(scene, renderer, 0, image);
    camera.m_transform.vPosition = {0, -20, 10};
    camera.m_vTarget = {0, 10, 40};
    SetUpSun(sun);
    sun.fpPixelDensity = 1.0f;
    sun.flagsMode = ZorvikGL::S3DSceneShadowMapSettings::modeSet;
    sun.fpDistance = 60.0f;
    sun.nCascadeCount = 1;
    sun.fpCascadeRatio = 3.0f;
    sun.fpCascadeLength = 1.0f;
    sun.fpCascadeLengthOffset = 0.0f;
    sun.fpCascadeDistance = 30.0f;
    for (ZorvikGL::S3DScene::Item* item : std::initializer_list<ZorvikGL::S3DScene::Item*>{&camera, &sun, &floor, &roof}) {
      scene.GetRootSpace().AddItem(item);
    }
  }
  ~CascadeScene() { scene.GetRootSpace().DetachAllItems(); }

  void Draw() { DrawOneFrame(scene); }
};

// The mean of the three colour channels over columns x0..x1 of rows
// y0..y1 (the floor's left half: columns 20..27, the right: 37..44, rows
// 20..28).
inline double MeanBrightness(const std::vector<uint32_t>& picture, int x0, int x1, int y0, int y1) {
  double sum = 0;
  int count = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const uint32_t p = picture[size_t(y * kShadowSceneWidth + x)];
      sum += double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF);
      count += 3;
    }
  }
  return count > 0 ? sum / count : 0.0;
}
// Rows whose left part (columns 23 … 28) is under half as bright as their
// right part (36 … 41), the right part lit (above 100).
inline std::vector<int> RowsShadedOnTheLeft(const std::vector<uint32_t>& picture) {
  std::vector<int> rows;
  for (int y = 0; y < kShadowSceneHeight; ++y) {
    const double left = MeanBrightness(picture, 23, 28, y, y), right = MeanBrightness(picture, 36, 41, y, y);
    if (right > 100.0 && left < right * 0.5) {
      rows.push_back(y);
    }
  }
  return rows;
}
inline double ShadowedHalf(const std::vector<uint32_t>& picture) { return MeanBrightness(picture, 20, 27, 20, 28); }
inline double LitHalf(const std::vector<uint32_t>& picture) { return MeanBrightness(picture, 37, 44, 20, 28); }

}  // namespace ZorvikTest
