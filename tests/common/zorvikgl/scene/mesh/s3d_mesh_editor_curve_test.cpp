// The curved interpolation of two mesh vertices against
// s3d_mesh_editor_curve_reference.py, and what it carries over from the
// straight one.
#include <gtest/gtest.h>

#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "mesh_editor_test_support.h"

namespace {

using Patch = ZorvikGL::S3DMeshEditor::Patch;
using Vec = Patch::Vector3;

// The null weight pointer and zero count leave position and normal as the inputs that vary between
// cases.
Patch::VertexData CurveEnd(const Vec& position, const Vec& normal) {
  return {position, normal, {0, 0}, {0xFFFFFFFFu, 0}, nullptr, 0};
}

TEST(MeshEditorCurveTest, PointsFollowTheReferenceCurve) {
  // Each case packs fifteen numbers: position and normal of the first end in 0 to 5, those of the
  // second in 6 to 11, and the expected point in 12 to 14.
  const std::vector<mesh_editor_test::CurveCase> cases = mesh_editor_test::CurveReference();
  for (const mesh_editor_test::CurveCase& c : cases) {
    const double* v = c.v;
    Patch::VertexData a = CurveEnd({float(v[0]), float(v[1]), float(v[2])}, {float(v[3]), float(v[4]), float(v[5])});
    const Patch::VertexData b =
        CurveEnd({float(v[6]), float(v[7]), float(v[8])}, {float(v[9]), float(v[10]), float(v[11])});
    // The result replaces the first argument, so that end is built afresh for each case while the
    // second stays const.
    Patch::CurveVertex(a, b, float(c.t));
    EXPECT_NEAR(a.position.x, v[12], 2e-6) << c.name;
    EXPECT_NEAR(a.position.y, v[13], 2e-6) << c.name;
    EXPECT_NEAR(a.position.z, v[14], 2e-6) << c.name;
  }
  // An empty reference list would skip the loop and pass, so the count is checked as well.
  EXPECT_EQ(cases.size(), 9u);
}

TEST(MeshEditorCurveTest, OtherAttributesAndTheEndsAreThoseOfTheStraightInterpolation) {
  // Both interpolations write weights through the pointer, so each gets its own array with equal
  // starting values.
  float wa[2] = {0.0f, 1.0f}, wb[2] = {1.0f, 0.0f}, wl[2] = {0.0f, 1.0f};
  Patch::VertexData a{{0, 0, 0}, {0, 1, 0}, {0, 0}, {0xFF000000u, 0}, wa, 2};
  const Patch::VertexData b{{2, 0, 0}, {1, 0, 0}, {1, 2}, {0xFFFFFFFFu, 0x00101010u}, wb, 2};
  Patch::VertexData straight{{0, 0, 0}, {0, 1, 0}, {0, 0}, {0xFF000000u, 0}, wl, 2};
  Patch::CurveVertex(a, b, 0.25f);
  Patch::LerpVertex(straight, b, 0.25f);
  EXPECT_EQ(a.uv.u, straight.uv.u);
  EXPECT_EQ(a.uv.v, straight.uv.v);
  EXPECT_EQ(a.colors.rgbMul, straight.colors.rgbMul);
  EXPECT_EQ(a.colors.rgbAdd, straight.colors.rgbAdd);
  EXPECT_EQ(a.normal.x, straight.normal.x);
  EXPECT_EQ(a.normal.y, straight.normal.y);
  EXPECT_EQ(wa[0], wl[0]);
  EXPECT_EQ(wa[1], wl[1]);
  // At t = 0 and 1 the curve must meet x = 0 and x = 2, although the end normals differ.
  for (float t : {0.0f, 1.0f}) {
    Patch::VertexData end{{0, 0, 0}, {0, 1, 0}, {0, 0}, {0, 0}, nullptr, 0};
    Patch::CurveVertex(end, b, t);
    EXPECT_NEAR(end.position.x, t * 2.0f, 1e-6f);
    EXPECT_NEAR(end.position.y, 0.0f, 1e-6f);
  }
}

}  // namespace
