// A lit, textured square every renderer can draw: a camera turned a
// quarter round y and moved, a vector light and an ambient one, a square of
// 16 × 16 world units seen face on, its texture mapping one texel to one
// pixel of a 32 × 32 target, where every sampler takes the same texel. The
// software renderer's picture of it is the reference the OpenGL renderers'
// pictures are held against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikTest {

constexpr int kLitSceneSide = 32;

// A checker of warm colours, one texel a pixel of the mesh.
inline uint32_t LitSceneTexel(int x, int y) {
  return ((x / 2 + y / 2) % 2) != 0 ? 0xFFE0A060u : 0xFF6080C0u;
}

// The scene both renderers are given: a camera turned a quarter round y
// and moved, a vector light and an ambient one, and a square of 16 × 16
// world units seen face on at 32 units, which the screen of distance 32
// draws 16 × 16 pixels large from pixel (8, 8).
struct LitSceneCalls {
  ZorvikGL::S3DMaterial material;
  std::vector<ZorvikGL::S3DVertexPosition> positions;
  std::vector<ZorvikGL::S3DVertexPosition> normals;
  std::vector<ZorvikGL::S2DVector> coordinates;
  std::vector<uint32_t> indices;

  explicit LitSceneCalls(ZorvikGL::ZGLImageObject* texture) {
    material.front.flagsShading =
        ZorvikGL::shadingMethodGouraud | ZorvikGL::shadingTextureMapping | ZorvikGL::shadingSingleSidePlane;
    material.front.colorBase = {0xFFFFFF, 0};
    material.front.nDiffusion = 256;
    material.frontTextures[0].pImage = texture;
    material.frontTextures[0].flagsTexture = ZorvikGL::textureMain;
    // World: the camera looks along world -x from x = 40; the square
    // stands at x = 8, its face towards +x.
    const float x = 8;
    const float corners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};  // (z, y) as seen: right, down
    for (int i = 0; i < 4; ++i) {
      positions.push_back({x, corners[i][1], -corners[i][0], 1});
      normals.push_back({1, 0, 0, 0});
      coordinates.push_back({corners[i][0] + 8, corners[i][1] + 8});
    }
    // Counter-clockwise as seen (y down): 0, 3, 2 and 0, 2, 1.
    indices = {0, 3, 2, 0, 2, 1};
  }

  void Setup(ZorvikGL::S3DRenderContextInterface& r, uint32_t shading, bool fog) const {
    const float screen[3] = {kLitSceneSide / 2.0f, kLitSceneSide / 2.0f, 32.0f};
    r.SetProjectionScreen(screen, 1.0, 1.0);
    r.SetZClipRange(1.0, 1000.0);
    // View axes in world terms: x → -z world, y → y, z (forward) → -x.
    ZorvikGL::S3DMatrix camera{0, 0, -1, 0, 1, 0, -1, 0, 0};
    // A world point w is seen at C·w − c: the eye at x = 40.
    r.SetCamera(camera, {0, 0, -40});
    const ZorvikGL::S3DLightEntry lights[2] = {
        {ZorvikGL::lightTypeVector, 0xFFFFFF, 0.8f, 0, {}, {-0.6f, 0.8f, 0, 0}, 0, 0, {}},
        {ZorvikGL::lightTypeAmbient, 0x303030, 1.0f, 0, {}, {}, 0, 0, {}},
    };
    r.SetLightEntries(lights, 2);
    r.SetShadingFlag(shading);
    // The square at depth 32 lies 0.4 of the way into the fog.
    r.SetFog(0x4060A0, 20.0, 50.0);
    r.EnableFog(fog);
  }
};

// What a script draws: the target cleared, the square in Gouraud shading,
// finished and let go.
inline void DrawLitScene(ZorvikGL::S3DRenderContextInterface& context, ZorvikGL::ZGLImageObject& target,
                         const LitSceneCalls& scene, uint32_t clear) {
  ASSERT_EQ(context.AttachTargetImage(&target, nullptr, nullptr), 0);
  EXPECT_EQ(context.FillClearTarget(clear, 0), 0);
  scene.Setup(context, uint32_t(ZorvikGL::shadingMethodGouraud | ZorvikGL::shadingTextureSmoothing), false);
  ASSERT_EQ(context.Begin3DRenderer(0), 0);
  ZorvikGL::S3DMaterial material = scene.material;
  EXPECT_EQ(context.AddIndexedTriangleList(&material, 0, 2, 4, scene.positions.data(), scene.normals.data(),
                                           scene.coordinates.data(), nullptr, scene.indices.data()),
            0);
  context.End3DRenderer(0);
  EXPECT_EQ(context.Finish(), 0);
  context.DetachTargetImage();
}

}  // namespace ZorvikTest
