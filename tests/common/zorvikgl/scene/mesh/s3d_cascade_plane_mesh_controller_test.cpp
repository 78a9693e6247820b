// The cascaded plane against a reference of its formulas
// (cascade_plane_reference.py): grid, rings and their stitches, texture
// coordinates over the whole plane, and the division and ring limits.
#include "common/zorvikgl/scene/s3d_cascade_plane_mesh_controller.h"

#include <gtest/gtest.h>

#include "common/system/s_limits.h"
#include "generator_test_support.h"

namespace {

using ZorvikGL::S3DCascadePlaneMeshController;

TEST(CascadePlaneGenerator, MatchesTheReference) {
  generator_test::ExpectReferenceCases<S3DCascadePlaneMeshController>(
      "cascade_plane_reference.py", 8,
      [](S3DCascadePlaneMeshController& controller, const std::string& key, const std::vector<double>& v) {
        S3DCascadePlaneMeshController::Plane& plane = controller.GetPlane();
        if (key == "unit_scale") {
          plane.unitScale = v[0];
        } else if (key == "division") {
          plane.division = int32_t(v[0]);
        } else if (key == "cascade") {
          plane.cascade = int32_t(v[0]);
        } else {
          ADD_FAILURE() << "unknown setting " << key;
        }
      });
}

TEST(CascadePlaneGenerator, DefaultPlaneFillsTheTextureSquare) {
  S3DCascadePlaneMeshController controller;
  ZorvikGL::S3DRenderBuffer buffer;
  ASSERT_EQ(controller.Build(&buffer), 0);
  const std::vector<generator_test::Mesh> meshes = generator_test::Recorded(buffer);
  ASSERT_EQ(meshes.size(), 1u);
  ASSERT_EQ(meshes[0].vertices.size(), 89u);
  EXPECT_EQ(meshes[0].indices.size(), 480u);
  // The outermost ring (the last 16 vertices) has half size 16 and lies on
  // the border of the unit square.
  for (size_t v = 73; v < 89; ++v) {
    const generator_test::Vertex& x = meshes[0].vertices[v];
    EXPECT_EQ(std::max(std::fabs(x.px), std::fabs(x.pz)), 16.0);
    EXPECT_TRUE(x.u == 0.0 || x.u == 1.0 || x.v == 0.0 || x.v == 1.0) << v;
    EXPECT_EQ(x.ny, -1.0);
  }
  // Every triangle of the plane faces −y: (b − a) × (c − a) points down,
  // rings and stitches included, and none is degenerate.
  for (size_t t = 0; t < meshes[0].indices.size(); t += 3) {
    const auto& a = meshes[0].vertices[meshes[0].indices[t]];
    const auto& b = meshes[0].vertices[meshes[0].indices[t + 1]];
    const auto& c = meshes[0].vertices[meshes[0].indices[t + 2]];
    const double cross = (b.pz - a.pz) * (c.px - a.px) - (b.px - a.px) * (c.pz - a.pz);
    EXPECT_LT(cross, 0.0) << "triangle " << t / 3;
  }
}

TEST(CascadePlaneGenerator, Limits) {
  EXPECT_EQ(S3DCascadePlaneMeshController::EffectiveDivision(INT32_MAX), SSystem::kMaxMeshGeneratorDivisions);
  EXPECT_EQ(S3DCascadePlaneMeshController::EffectiveCascade(-5), 0);
  EXPECT_EQ(S3DCascadePlaneMeshController::EffectiveCascade(INT32_MAX), SSystem::kMaxCascadePlaneRings);
  S3DCascadePlaneMeshController controller;
  EXPECT_EQ(controller.Build(nullptr), 1);
  controller.GetPlane().cascade = INT32_MAX;
  ZorvikGL::S3DRenderBuffer buffer;
  ASSERT_EQ(controller.Build(&buffer), 0);
  const std::vector<generator_test::Mesh> meshes = generator_test::Recorded(buffer);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].vertices.size(), 25u + 16u * uint32_t(SSystem::kMaxCascadePlaneRings));
  for (const generator_test::Vertex& v : meshes[0].vertices) {
    ASSERT_TRUE(std::isfinite(v.px) && std::isfinite(v.u));
  }
}

}  // namespace
