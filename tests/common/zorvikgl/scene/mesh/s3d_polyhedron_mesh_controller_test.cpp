// The polyhedron generator against a reference of its formulas
// (polyhedron_reference.py) for the flat polygons and the regular solids,
// with both texture projections, the three bevels, swelling rings, back
// faces and the build matrix; and the refined and truncated spheres by
// their properties (faces on the unit sphere, facing out).
#include "common/zorvikgl/scene/s3d_polyhedron_mesh_controller.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/system/s_limits.h"
#include "generator_test_support.h"

namespace {

using ZorvikGL::S3DPolyhedronMeshController;
using generator_test::Mesh;
using generator_test::Vertex;

void ApplyPolyhedron(S3DPolyhedronMeshController& controller, const std::string& key, const std::vector<double>& v) {
  S3DPolyhedronMeshController::Solid& s = controller.GetSolid();
  if (generator_test::ApplyPlacement(key, v, s.position, s.rotation, s.zoom, s.atlas, s.uvScale)) {
    return;
  }
  if (key == "shape_type") {
    s.shape = int32_t(v[0]);
  } else if (key == "uv_projection") {
    s.projection = int32_t(v[0]);
  } else if (key == "back_face") {
    s.backFace = v[0] != 0;
  } else if (key == "bevel_type") {
    s.bevel = int32_t(v[0]);
  } else if (key == "bevel_size") {
    s.bevelSize = v[0];
  } else if (key == "bevel_depth") {
    s.bevelDepth = v[0];
  } else if (key == "swelling") {
    s.swelling = v[0];
  } else if (key == "swell_div") {
    s.swellDivisions = int32_t(v[0]);
  } else {
    ADD_FAILURE() << "unknown setting " << key;
  }
}

std::vector<Mesh> Built(S3DPolyhedronMeshController& controller) {
  ZorvikGL::S3DRenderBuffer buffer;
  EXPECT_EQ(controller.Build(&buffer), 0);
  return generator_test::Recorded(buffer);
}

// (b − a) × (c − a) of triangle t of mesh.
std::array<double, 3> Winding(const Mesh& mesh, size_t t) {
  const Vertex& a = mesh.vertices[mesh.indices[3 * t]];
  const Vertex& b = mesh.vertices[mesh.indices[3 * t + 1]];
  const Vertex& c = mesh.vertices[mesh.indices[3 * t + 2]];
  const double u[3] = {b.px - a.px, b.py - a.py, b.pz - a.pz}, v[3] = {c.px - a.px, c.py - a.py, c.pz - a.pz};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

TEST(PolyhedronGenerator, MatchesTheReference) {
  generator_test::ExpectReferenceCases<S3DPolyhedronMeshController>("polyhedron_reference.py", 20, ApplyPolyhedron);
}

TEST(PolyhedronGenerator, DefaultCubeIsSixFans) {
  S3DPolyhedronMeshController controller;
  const std::vector<Mesh> faces = Built(controller);
  ASSERT_EQ(faces.size(), 6u);
  for (const Mesh& face : faces) {
    ASSERT_EQ(face.vertices.size(), 5u);
    EXPECT_EQ(face.indices.size(), 12u);
    for (const Vertex& v : face.vertices) {
      EXPECT_EQ(std::max({std::fabs(v.px), std::fabs(v.py), std::fabs(v.pz)}), 1.0);
      EXPECT_TRUE(v.u >= 0.0 && v.u <= 1.0 && v.v >= 0.0 && v.v <= 1.0);
    }
  }
}

// Every solid, refined and truncated sphere faces out: each face's centre
// normal points away from the origin, the triangles wind towards it, and
// back faces reverse both.
TEST(PolyhedronGenerator, SolidsFaceOutAndBackFacesReverse) {
  for (int32_t shape = S3DPolyhedronMeshController::shapeTetrahedron;
       shape < S3DPolyhedronMeshController::shapeCount; ++shape) {
    for (bool back : {false, true}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << (back ? " back" : ""));
      S3DPolyhedronMeshController controller;
      controller.GetSolid().shape = shape;
      controller.GetSolid().backFace = back;
      controller.GetSolid().swelling = 0.1;
      controller.GetSolid().swellDivisions = 2;
      const std::vector<Mesh> faces = Built(controller);
      ASSERT_FALSE(faces.empty());
      for (const Mesh& face : faces) {
        const Vertex& centre = face.vertices.back();
        const double outward = centre.nx * centre.px + centre.ny * centre.py + centre.nz * centre.pz;
        EXPECT_GT(back ? -outward : outward, 0.0);
        for (size_t t = 0; t < face.indices.size() / 3; ++t) {
          const auto w = Winding(face, t);
          const double along = w[0] * centre.px + w[1] * centre.py + w[2] * centre.pz;
          EXPECT_GT(back ? -along : along, 0.0) << "triangle " << t;
        }
      }
    }
  }
}

TEST(PolyhedronGenerator, RefinedAndTruncatedSpheres) {
  struct Expected {
    int32_t shape;
    size_t faces;
  };
  // 80 triangles; 12 pentagons and 20 hexagons; 42 cells round the vertices
  // of the refined sphere and 80 on its triangles.
  for (const Expected& e : {Expected{S3DPolyhedronMeshController::shapeIcosahedronX4, 80},
                            Expected{S3DPolyhedronMeshController::shapeTruncatedIcosahedron, 32},
                            Expected{S3DPolyhedronMeshController::shapeTruncatedIcosahedronX4, 122}}) {
    SCOPED_TRACE(e.shape);
    S3DPolyhedronMeshController controller;
    controller.GetSolid().shape = e.shape;
    const std::vector<Mesh> faces = Built(controller);
    EXPECT_EQ(faces.size(), e.faces);
    // The refined sphere's corners lie on the unit sphere; the truncated
    // cells' corners cut its edges, inside it; every centre normal is a
    // unit vector.
    for (const Mesh& face : faces) {
      for (size_t i = 0; i + 1 < face.vertices.size(); ++i) {
        const Vertex& v = face.vertices[i];
        const double r = std::sqrt(v.px * v.px + v.py * v.py + v.pz * v.pz);
        if (e.shape == S3DPolyhedronMeshController::shapeIcosahedronX4) {
          EXPECT_NEAR(r, 1.0, 1e-5);
        } else {
          EXPECT_TRUE(r > 0.8 && r < 1.0) << r;
        }
      }
      const Vertex& c = face.vertices.back();
      EXPECT_NEAR(std::sqrt(c.nx * c.nx + c.ny * c.ny + c.nz * c.nz), 1.0, 1e-5);
    }
    // The cached sphere is reused: a second build gives the same faces.
    const std::vector<Mesh> again = Built(controller);
    generator_test::ExpectSameMeshes(faces, again, 0.0);
  }
  // Switching between refinement counts rebuilds the sphere.
  S3DPolyhedronMeshController controller;
  controller.GetSolid().shape = S3DPolyhedronMeshController::shapeTruncatedIcosahedronX4;
  EXPECT_EQ(Built(controller).size(), 122u);
  controller.GetSolid().shape = S3DPolyhedronMeshController::shapeTruncatedIcosahedron;
  EXPECT_EQ(Built(controller).size(), 32u);
  controller.GetSolid().shape = S3DPolyhedronMeshController::shapeIcosahedronX4;
  EXPECT_EQ(Built(controller).size(), 80u);
}

TEST(PolyhedronGenerator, SwellRingsAndNames) {
  S3DPolyhedronMeshController controller;
  controller.GetSolid().shape = S3DPolyhedronMeshController::shapeSquare;
  controller.GetSolid().swellDivisions = INT32_MAX;
  const std::vector<Mesh> faces = Built(controller);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].vertices.size(), 4u * SSystem::kMaxPolyhedronSwellDivisions + 1);
  EXPECT_EQ(controller.Build(nullptr), 1);

  int32_t value = 0;
  EXPECT_TRUE(S3DPolyhedronMeshController::SelectName(S3DPolyhedronMeshController::kShapeNames,
                                                      S3DPolyhedronMeshController::shapeCount, u"squeare", value));
  EXPECT_EQ(value, S3DPolyhedronMeshController::shapeSquare);
  EXPECT_FALSE(S3DPolyhedronMeshController::SelectName(S3DPolyhedronMeshController::kShapeNames,
                                                       S3DPolyhedronMeshController::shapeCount, u"square", value));
  EXPECT_FALSE(S3DPolyhedronMeshController::SelectName(S3DPolyhedronMeshController::kBevelNames, 4, nullptr, value));
  EXPECT_TRUE(S3DPolyhedronMeshController::SelectName(S3DPolyhedronMeshController::kBevelNames, 4, u"cut_off", value));
  EXPECT_EQ(value, S3DPolyhedronMeshController::bevelCutOff);
  // An unknown shape number builds nothing.
  controller.GetSolid().shape = 99;
  EXPECT_TRUE(Built(controller).empty());
}

}  // namespace
