// The latitude and longitude surfaces against a reference of their
// formulas (latlong_reference.py): the five shapes, the five-value alpha
// blend with its ties to even, atlas and texture coordinates, back faces,
// turns and moves, and the division limits.
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "generator_test_support.h"

namespace {

using ZorvikGL::S3DStandardMeshController;

void ApplyLatLong(S3DStandardMeshController& controller, const std::string& key, const std::vector<double>& v) {
  S3DStandardMeshController::Surface& s = controller.GetSurface();
  if (generator_test::ApplyPlacement(key, v, s.position, s.rotation, s.zoom, s.atlas, s.uvScale)) {
    return;
  }
  if (key == "shape") {
    s.shape = int32_t(v[0]);
  } else if (key == "back_face") {
    s.backFace = v[0] != 0;
  } else if (key == "radius") {
    s.radius = v[0];
  } else if (key == "div") {
    controller.SetDivisions(int32_t(v[0]), int32_t(v[1]));
  } else if (key == "start_lat") {
    s.startLatitude = v[0];
  } else if (key == "range_lat") {
    s.rangeLatitude = v[0];
  } else if (key == "start_lon") {
    s.startLongitude = v[0];
  } else if (key == "range_lon") {
    s.rangeLongitude = v[0];
  } else if (key == "uv_offset") {
    s.uvOffset[0] = v[0], s.uvOffset[1] = v[1];
  } else if (key == "color_mul") {
    s.colorMul = uint32_t(v[0]);
  } else if (key == "color_add") {
    s.colorAdd = uint32_t(v[0]);
  } else if (key == "alpha") {
    s.alphaMaster = v[0], s.alphaCenter = v[1], s.alphaTop = v[2];
    s.alphaBottom = v[3], s.alphaLeft = v[4], s.alphaRight = v[5];
  } else {
    ADD_FAILURE() << "unknown setting " << key;
  }
}

TEST(LatLongMeshGenerator, MatchesTheReference) {
  generator_test::ExpectReferenceCases<S3DStandardMeshController>("latlong_reference.py", 10, ApplyLatLong);
}

TEST(LatLongMeshGenerator, DefaultSphereHasCoincidentPoleRows) {
  S3DStandardMeshController controller;
  ZorvikGL::S3DRenderBuffer buffer;
  ASSERT_EQ(controller.Build(&buffer), 0);
  const std::vector<generator_test::Mesh> meshes = generator_test::Recorded(buffer);
  ASSERT_EQ(meshes.size(), 1u);
  ASSERT_EQ(meshes[0].vertices.size(), 17u * 17u);
  EXPECT_EQ(meshes[0].indices.size(), 1536u);
  for (int j = 0; j <= 16; ++j) {
    const generator_test::Vertex& first = meshes[0].vertices[j];
    const generator_test::Vertex& last = meshes[0].vertices[16 * 17 + j];
    EXPECT_NEAR(first.px, 0.0, 1e-6);
    EXPECT_NEAR(first.pz, 0.0, 1e-6);
    EXPECT_FLOAT_EQ(float(first.py), -1.0f);
    EXPECT_FLOAT_EQ(float(last.py), 1.0f);
    EXPECT_EQ(first.mul, 0xFFFFFFFFu);
    EXPECT_EQ(first.add, 0u);
  }
}

TEST(LatLongMeshGenerator, AlphaBlendRowsAndTies) {
  S3DStandardMeshController::Surface s;
  s.alphaTop = 0.0;
  EXPECT_EQ(S3DStandardMeshController::BlendAlpha(s, 0, 16, 3, 16), 0);
  EXPECT_EQ(S3DStandardMeshController::BlendAlpha(s, 4, 16, 3, 16), 128);  // 127.5, to even
  EXPECT_EQ(S3DStandardMeshController::BlendAlpha(s, 8, 16, 3, 16), 255);
  EXPECT_EQ(S3DStandardMeshController::BlendAlpha(s, 16, 16, 3, 16), 255);
  // An alpha that is not a number (a broken document) draws transparent
  // instead of converting it out of range.
  S3DStandardMeshController::Surface broken;
  broken.alphaMaster = std::nan("");
  EXPECT_EQ(S3DStandardMeshController::BlendAlpha(broken, 0, 2, 0, 2), 0);
}

TEST(LatLongMeshGenerator, DivisionsAndNames) {
  S3DStandardMeshController controller;
  controller.SetDivisions(-3, 0);
  EXPECT_EQ(controller.GetSurface().horzDivisions, 1);
  EXPECT_EQ(controller.GetSurface().vertDivisions, 1);
  controller.SetDivisions(INT32_MAX, SSystem::kMaxMeshGeneratorDivisions + 1);
  EXPECT_EQ(controller.GetSurface().horzDivisions, SSystem::kMaxMeshGeneratorDivisions);
  EXPECT_EQ(controller.GetSurface().vertDivisions, SSystem::kMaxMeshGeneratorDivisions);
  // 4097² vertices pass the generated-vertex cap: nothing is added.
  ZorvikGL::S3DRenderBuffer buffer;
  EXPECT_EQ(controller.Build(&buffer), 1);
  EXPECT_EQ(buffer.GetMeshCount(), 0u);
  // Divisions below 1 reached without the setter build nothing.
  controller.GetSurface().horzDivisions = 0;
  EXPECT_EQ(controller.Build(&buffer), 1);
  EXPECT_EQ(controller.Build(nullptr), 1);
  EXPECT_EQ(buffer.GetMeshCount(), 0u);

  EXPECT_TRUE(controller.SetShapeName(u"torus"));
  EXPECT_EQ(controller.GetSurface().shape, S3DStandardMeshController::shapeTorus);
  EXPECT_FALSE(controller.SetShapeName(u"Torus"));
  EXPECT_FALSE(controller.SetShapeName(u"tor"));
  EXPECT_FALSE(controller.SetShapeName(u"toruses"));
  EXPECT_EQ(controller.GetSurface().shape, S3DStandardMeshController::shapeTorus);
}

}  // namespace

namespace {

// The extents the defaults give: the plane spans −0.5 … 0.5 with its first
// row at z = +0.5; the torus is the outer half of a tube of radius 1 around
// a circle of radius 1, from y = −1 through the equator of radius 2 to
// y = 1.
TEST(LatLongMeshGenerator, DefaultPlaneAndTorusExtents) {
  S3DStandardMeshController controller;
  controller.GetSurface().shape = S3DStandardMeshController::shapePlane;
  ZorvikGL::S3DRenderBuffer plane;
  ASSERT_EQ(controller.Build(&plane), 0);
  const generator_test::Mesh p = generator_test::Recorded(plane).at(0);
  double low = 1e9, high = -1e9;
  for (const generator_test::Vertex& v : p.vertices) {
    low = std::min({low, v.px, v.pz});
    high = std::max({high, v.px, v.pz});
    EXPECT_EQ(v.py, 0.0);
  }
  EXPECT_FLOAT_EQ(float(low), -0.5f);
  EXPECT_FLOAT_EQ(float(high), 0.5f);
  for (int j = 0; j <= 16; ++j) {
    EXPECT_FLOAT_EQ(float(p.vertices[j].pz), 0.5f);
  }

  controller.GetSurface().shape = S3DStandardMeshController::shapeTorus;
  ZorvikGL::S3DRenderBuffer torus;
  ASSERT_EQ(controller.Build(&torus), 0);
  const generator_test::Mesh t = generator_test::Recorded(torus).at(0);
  auto ring = [&](int row) {
    const generator_test::Vertex& v = t.vertices[size_t(row) * 17 + 5];
    return std::pair{std::sqrt(v.px * v.px + v.pz * v.pz), v.py};
  };
  EXPECT_NEAR(ring(0).first, 1.0, 1e-6);
  EXPECT_NEAR(ring(0).second, -1.0, 1e-6);
  EXPECT_NEAR(ring(8).first, 2.0, 1e-6);
  EXPECT_NEAR(ring(8).second, 0.0, 1e-6);
  EXPECT_NEAR(ring(16).first, 1.0, 1e-6);
  EXPECT_NEAR(ring(16).second, 1.0, 1e-6);
}

}  // namespace
