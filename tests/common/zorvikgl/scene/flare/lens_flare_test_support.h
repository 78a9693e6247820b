// Fixtures of the lens flare's tests: a document that also creates
// "lens_flare" items and keeps image assets the tests give it, a wall item
// whose collision geometry is a triangle list in its own space (a dynamic
// collision item, so it may move every frame), the sector of a ring and a
// square as such lists, and a paint context that records the images drawn.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "../composer/composer_document_support.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/s3d_lens_flare_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "support/null_render_context.h"

namespace LensFlareTest {

using namespace ComposerTest;
using ZorvikGL::S3DLensFlareSerializer;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::ZGLImageObject;

class FlareComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"lens_flare") {
      return vkl_cast<ItemSerializer>(S3DLensFlareSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  // Keeps image (owned from now on) as the image asset id.
  ZGLImageObject* AddImage(const char16_t* id, ZGLImageObject* image) {
    EXPECT_EQ(AddAssetObject(id, image, u"image", u"", u"", nullptr), 0);
    return image;
  }
};

// Triangles in the plane z of a space: pairs of (x, y) corners.
struct Triangles {
  std::vector<S3DVertexPosition> corners;
  std::vector<uint32_t> indices;

  void Quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3, double z) {
    const auto base = static_cast<uint32_t>(corners.size());
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}, std::pair{x2, y2}, std::pair{x3, y3}}) {
      corners.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1.0f});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
      indices.push_back(base + i);
    }
  }
  // The ring between radii inner and outer from angle from to angle to
  // (degrees), in steps of at most 10°.
  static Triangles Sector(double inner, double outer, double from, double to, double z) {
    Triangles t;
    const int steps = static_cast<int>(std::ceil((to - from) / 10.0));
    for (int i = 0; i < steps; ++i) {
      const double a = (from + (to - from) * i / steps) * M_PI / 180.0;
      const double b = (from + (to - from) * (i + 1) / steps) * M_PI / 180.0;
      t.Quad(inner * std::cos(a), inner * std::sin(a), outer * std::cos(a), outer * std::sin(a), outer * std::cos(b),
             outer * std::sin(b), inner * std::cos(b), inner * std::sin(b), z);
    }
    return t;
  }
  static Triangles Square(double half, double z) {
    Triangles t;
    t.Quad(-half, -half, half, -half, half, half, -half, half, z);
    return t;
  }
};

// Collision geometry only: draws nothing.
class WallItem : public S3DScene::Item {
 public:
  explicit WallItem(Triangles triangles) : m_triangles(std::move(triangles)) {
    m_nRenderClass = S3DScene::classDynamicItem1;
    m_flags = flagCollide;
  }
  void AddCollisionGeometry(S3DScene*, ZorvikGL::S3DRenderBufferInterface* collision) override {
    collision->AddIndexedTriangleList(nullptr, 0, static_cast<unsigned>(m_triangles.indices.size() / 3),
                                      static_cast<unsigned>(m_triangles.corners.size()), m_triangles.corners.data(),
                                      nullptr, nullptr, nullptr, m_triangles.indices.data());
  }

 private:
  Triangles m_triangles;
};

// One DrawImage call as the context got it.
struct DrawnImage {
  ZGLImageObject* image;
  uint32_t flags;
  uint32_t transparency;
  ZorvikGL::ZGLAffine affine;
};

class RecordingContext : public ZorvikTest::NullRenderContext {
 public:
  int DrawImage(const ZorvikGL::ZGLPaintParam* param, ZGLImageObject* image, const ZorvikGL::ZGLImageRect*) override {
    drawn.push_back({image, param->nFlags, param->nTransparency,
                     param->pAffine != nullptr ? *param->pAffine : ZorvikGL::kIdentityAffine});
    return 0;
  }
  std::vector<DrawnImage> drawn;
};

}  // namespace LensFlareTest
