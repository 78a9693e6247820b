// A scene item the picture tests draw: a cube around its position in one
// unshaded colour.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikTest {

// Rebuilds its geometry on each draw from a colour and half edge fixed at construction, centred on
// the origin, and adds no transformation of its own, so placement is left to the context.
class SceneBoxItem : public ZorvikGL::S3DScene::Item {
 public:
  SceneBoxItem(uint32_t rgb, float halfSize) : m_rgb(rgb), m_fpHalf(halfSize) {
    m_nRenderClass = ZorvikGL::S3DScene::classStaticItem1;
  }
  int Render(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderContextInterface* context, int, int) override {
    std::vector<ZorvikGL::S3DVertexPosition> corners;
    for (int i = 0; i < 8; ++i) {
      // Bits 0, 1 and 2 of the index pick the sign of x, y and z: corner 5 is (+, −, +).
      corners.push_back({(i & 1) != 0 ? m_fpHalf : -m_fpHalf, (i & 2) != 0 ? m_fpHalf : -m_fpHalf,
                         (i & 4) != 0 ? m_fpHalf : -m_fpHalf, 1});
    }
    // Two triangles per side, wound alike: (b − a) × (c − a) points into the cube, as 0, 1, 3 on
    // the −z side gives +z.
    static constexpr uint32_t kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                               {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    std::vector<uint32_t> indices(&kFaces[0][0], &kFaces[0][0] + 36);
    // One equal pair per corner, so the colour cannot vary across a face.
    std::vector<ZorvikGL::S3DVertexColorPair> colors(8, ZorvikGL::S3DVertexColorPair{0, m_rgb});
    return context->AddIndexedTriangleList(&m_material, 2, 12, 8, corners.data(), nullptr, nullptr, colors.data(),
                                           indices.data());
  }

 private:
  uint32_t m_rgb;
  float m_fpHalf;
  ZorvikGL::S3DMaterial m_material;
};

}  // namespace ZorvikTest
