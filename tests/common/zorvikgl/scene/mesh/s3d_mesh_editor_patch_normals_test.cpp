// Patch normals, corner tables and the three imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace {

using ZorvikGL::S3DMeshBufferData;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DVertexPosition;
using Patch = S3DMeshEditor::Patch;
using Vec = Patch::Vector3;

// A grid patch with the given positions, line after line.
std::unique_ptr<Patch> Grid(uint32_t columns, uint32_t lines, const std::vector<Vec>& positions,
                            uint32_t flags = 0) {
  auto patch = std::make_unique<Patch>(nullptr);
  patch->InsertVertices(0, columns * lines);
  patch->InsertFaces(0, columns * lines);
  patch->SetGridSize(columns, lines);
  patch->SetFlags(flags);
  for (uint32_t i = 0; i < positions.size(); ++i) {
    patch->Positions()[i] = positions[i];
  }
  return patch;
}

void ExpectVec(const Vec& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-6f) << what;
  EXPECT_NEAR(v.y, y, 1e-6f) << what;
  EXPECT_NEAR(v.z, z, 1e-6f) << what;
}

TEST(MeshEditorPatchNormalsTest, FlatQuadGivesTheFaceNormalAtEveryCornerWhateverItsValue) {
  // (l, c) at (c, l, 0): (P01 − P00) × (P10 − P00) = x × y = +z... the face
  // normal is d × a + b × d with d the diagonal: (1,1)/√2 × (1,0) = −z,
  // (0,1) × (1,1)/√2 = −z.
  for (int8_t value : {int8_t{1}, int8_t{0}, int8_t{-1}}) {
    auto patch = Grid(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    patch->FaceMap()[0] = value;
    patch->UpdateVertexNormals();
    ExpectVec(patch->FaceNormals()[0], 0, 0, -1, "face");
    for (uint32_t v = 0; v < 4; ++v) {
      ExpectVec(patch->Normals()[v], 0, 0, -1, "vertex");
    }
    EXPECT_FALSE(patch->IsGeometryDirty());
  }
}

TEST(MeshEditorPatchNormalsTest, NonPlanarQuadAveragesItsTwoTriangles) {
  // P11 lifted: the normal is the normalised sum of d × a and b × d, which
  // a formula with only one triangle, or without normalising the edges,
  // misses.
  auto patch = Grid(2, 2, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 3}});
  patch->UpdateFaceNormals();
  const float dl = std::sqrt(14.0f);
  const Vec d{2 / dl, 1 / dl, 3 / dl};
  const Vec a{1, 0, 0}, b{0, 1, 0};
  const Vec da{d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
  const Vec bd{b.y * d.z - b.z * d.y, b.z * d.x - b.x * d.z, b.x * d.y - b.y * d.x};
  Vec sum{da.x + bd.x, da.y + bd.y, da.z + bd.z};
  const float sl = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  ExpectVec(patch->FaceNormals()[0], sum.x / sl, sum.y / sl, sum.z / sl, "lifted");
}

TEST(MeshEditorPatchNormalsTest, CoincidentCornersGiveAZeroNormalAndAddNothing) {
  // Three columns: quad 0 collapsed to a point, quad 1 flat.
  auto patch = Grid(3, 2, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}});
  patch->UpdateVertexNormals();
  ExpectVec(patch->FaceNormals()[0], 0, 0, 0, "collapsed");
  // Vertex 1 touches both quads: only the flat one counts.
  const Vec& n1 = patch->Normals()[1];
  EXPECT_NEAR(std::sqrt(n1.x * n1.x + n1.y * n1.y + n1.z * n1.z), 1.0f, 1e-6f);
  EXPECT_NEAR(n1.z, patch->FaceNormals()[1].z, 1e-6f);
}

TEST(MeshEditorPatchNormalsTest, KeptNormalsStayAfterPositionsChange) {
  auto patch = Grid(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, Patch::flagKeepNormals);
  patch->Normals()[2] = {0.5f, 0.5f, 0};
  patch->Positions()[3] = {4, 4, 4};
  patch->MarkGeometryDirty();
  patch->UpdateVertexNormals();
  ExpectVec(patch->Normals()[2], 0.5f, 0.5f, 0, "kept");
  EXPECT_EQ(patch->Normals()[0].z, 0.0f);
}

TEST(MeshEditorPatchNormalsTest, GroupsShareOneNormalUnlessFlaggedApart) {
  // Two triangles at 90° (normals +z and −y); vertices 1 and 3 sit at the
  // same place.
  for (uint32_t flags : {0u, 1u}) {
    Patch patch(nullptr);
    patch.InsertVertices(0, 6);
    const Vec p[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    for (uint32_t i = 0; i < 6; ++i) {
      patch.Positions()[i] = p[i];
    }
    const uint32_t t0[] = {0, 1, 2}, t1[] = {3, 5, 4};
    patch.InsertTriangle(0, 1, t0);
    patch.InsertTriangle(1, 1, t1);
    const uint32_t group[] = {1, 3};
    patch.AddDegenerateGroup(flags, group, 2);
    patch.UpdateVertexNormals();
    ExpectVec(patch.Normals()[0], 0, 0, 1, "alone");
    const float s = 1 / std::sqrt(2.0f);
    if (flags == 0) {
      ExpectVec(patch.Normals()[1], 0, -s, s, "shared");
      ExpectVec(patch.Normals()[3], 0, -s, s, "shared");
    } else {
      ExpectVec(patch.Normals()[1], 0, 0, 1, "apart");
      ExpectVec(patch.Normals()[3], 0, -1, 0, "apart");
    }
  }
}

TEST(MeshEditorPatchNormalsTest, CornerTableListsDrawnVerticesAndTheirSums) {
  struct Case {
    uint32_t flags;
    std::vector<int8_t> faces;  // 3 × 2 grid
    std::vector<uint32_t> drawn;
    std::vector<int8_t> sums;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0}, {}, {}},
      // Open: faces 0 and 1 drawn; the vertex at (l, c) sees faces of rows
      // clamped to the drawn ones, so a corner counts its face four times.
      {0, {1, 0, 0, 0, 0, 0}, {0, 1, 3, 4}, {4, 2, 4, 2}},
      {0, {1, -1, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5}, {4, 0, -4, 4, 0, -4}},
      // Closed columns: face 2 joins column 2 to column 0.
      {0x2, {0, 0, 1, 0, 0, 0}, {0, 2, 3, 5}, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    auto patch = Grid(3, 2, {}, c.flags);
    for (uint32_t f = 0; f < 6; ++f) {
      patch->FaceMap()[f] = c.faces[f];
    }
    patch->UpdateCornerTable();
    EXPECT_EQ(std::vector<uint32_t>(patch->DrawnVertices().begin(), patch->DrawnVertices().end()), c.drawn);
    EXPECT_EQ(std::vector<int8_t>(patch->CornerSums().begin(), patch->CornerSums().end()), c.sums);
    EXPECT_FALSE(patch->AreFacesDirty());
    for (uint32_t i = 0; i < c.drawn.size(); ++i) {
      EXPECT_EQ(patch->IsDrawnReversed(c.drawn[i]), c.sums[i] < 0);
    }
  }
  Patch empty(nullptr);
  empty.UpdateCornerTable();
  EXPECT_EQ(empty.DrawnVertices().GetLength(), 0u);
  EXPECT_FALSE(empty.IsDrawnReversed(0));
}

// Two triangles sharing the edge 1-2 through duplicated vertices 3 and 4.
std::unique_ptr<S3DMeshBufferData::Mesh> Duplicated(bool oppositeNormals) {
  auto mesh = std::make_unique<S3DMeshBufferData::Mesh>();
  mesh->SetName(u"soup");
  mesh->SetCounts(4, 2, 6, 6);
  const S3DVertexPosition p[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                                 {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  const float nz = oppositeNormals ? -2.0f : 2.0f;
  for (uint32_t i = 0; i < 6; ++i) {
    mesh->Positions().Add(p[i]);
    mesh->Normals().Add({0, 0, i < 3 ? 2.0f : nz, 0});
  }
  for (uint32_t index : {0u, 1u, 2u, 4u, 3u, 5u}) {
    mesh->Indices().Add(index);
  }
  return mesh;
}

TEST(MeshEditorPatchNormalsTest, TriangleImportWeldsDuplicatesOfEqualNormalsOnly) {
  Patch patch(nullptr);
  patch.ImportTriangleMesh(*Duplicated(false));
  EXPECT_EQ(patch.GetName(), u"soup");
  ASSERT_EQ(patch.GetVertexCount(), 6u);
  EXPECT_EQ(patch.GetTriangleCount(), 2u);
  EXPECT_EQ(patch.GetFaceCount(), 2u);
  EXPECT_EQ(patch.Normals()[0].z, 1.0f);  // normalised on the way in
  EXPECT_EQ(patch.Colors()[5].rgbMul, 0xFFFFFFFFu);
  ASSERT_EQ(patch.DegenerateGroups().GetLength(), 2u);
  EXPECT_EQ(std::vector<uint32_t>(patch.DegenerateMembers().begin(), patch.DegenerateMembers().end()),
            (std::vector<uint32_t>{1, 3, 2, 4}));
  EXPECT_TRUE(patch.IsGeometryDirty() && patch.IsModified());

  Patch opposite(nullptr);
  opposite.ImportTriangleMesh(*Duplicated(true));
  EXPECT_EQ(opposite.DegenerateGroups().GetLength(), 0u);
}

TEST(MeshEditorPatchNormalsTest, WeldToleranceIsOneHundredThousandth) {
  struct Case {
    float offset;
    bool welded;
  };
  const Case cases[] = {{0, true}, {5e-6f, true}, {9.9e-6f, true}, {1.01e-5f, false}, {1, false}};
  for (const Case& c : cases) {
    S3DMeshBufferData::Mesh mesh;
    mesh.SetCounts(4, 0, 3, 0);
    // Vertex 2 lies near vertex 0 across a cell boundary of the hash.
    mesh.Positions().Add({-1e-6f, 0, 0, 1});
    mesh.Positions().Add({5, 5, 5, 1});
    mesh.Positions().Add({-1e-6f + c.offset, 0, 0, 1});
    for (int i = 0; i < 3; ++i) {
      mesh.Normals().Add({0, 1, 0, 0});
    }
    Patch patch(nullptr);
    patch.ImportTriangleMesh(mesh);
    EXPECT_EQ(patch.GroupOf(2) != 0 && patch.GroupOf(2) == patch.GroupOf(0), c.welded) << c.offset;
    EXPECT_EQ(patch.GroupOf(1), 0u);
  }
}

using Groups = std::vector<std::vector<uint32_t>>;

// The pairwise rule, directly: each vertex not yet taken (and placeable)
// takes every later free one within the tolerance whose normal agrees.
Groups PairwiseGroups(const Patch& patch, std::vector<uint8_t> taken) {
  const uint32_t n = patch.GetVertexCount();
  auto placeable = [&](uint32_t v) {
    const Vec& p = patch.Positions()[v];
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) < 1e12f &&
           std::fabs(p.y) < 1e12f && std::fabs(p.z) < 1e12f;
  };
  Groups groups;
  for (uint32_t i = 0; i < n; ++i) {
    if (taken[i] || !placeable(i)) {
      continue;
    }
    const Vec& a = patch.Positions()[i];
    const Vec& na = patch.Normals()[i];
    std::vector<uint32_t> group{i};
    for (uint32_t j = i + 1; j < n; ++j) {
      const Vec& b = patch.Positions()[j];
      const Vec& nb = patch.Normals()[j];
      const Vec d{b.x - a.x, b.y - a.y, b.z - a.z};
      if (!taken[j] && placeable(j) && std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 9.99999974737875e-06f &&
          nb.x * na.x + nb.y * na.y + nb.z * na.z > 0.999f) {
        group.push_back(j);
      }
    }
    if (group.size() > 1) {
      for (uint32_t v : group) {
        taken[v] = 1;
      }
      groups.push_back(group);
    }
  }
  return groups;
}

// The patch's groups, each checked against the group map.
Groups GroupsOf(const Patch& patch) {
  Groups groups;
  for (const Patch::DegenerateGroup& g : patch.DegenerateGroups()) {
    groups.emplace_back(patch.DegenerateMembers().begin() + g.first,
                        patch.DegenerateMembers().begin() + g.first + g.count);
    for (uint32_t v : groups.back()) {
      EXPECT_EQ(patch.GroupOf(v), groups.size()) << v;
    }
  }
  return groups;
}

// A cloud of points in chains along an axis, 0.6 to 1.4 tolerances apart, so
// that neighbours weld and neighbours' neighbours may not, across cell sides
// (every 16 tolerances) everywhere; normals out of three, two of them at the
// edge of agreeing; a few points that cannot be placed; all shuffled, so
// that near points stand far apart in the list. Imported twice, the second
// time in front of the first, whose groups then take no part.
TEST(MeshEditorPatchNormalsTest, WeldAgreesWithThePairwiseRule) {
  uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  const uint32_t n = 1500;
  const float tolerance = 1e-5f;
  const S3DVertexPosition normals[3] = {{0, 1, 0, 0}, {0.0447f, 0.999f, 0, 0}, {1, 0, 0, 0}};
  std::vector<S3DVertexPosition> points, pointNormals;
  float x = -3e-4f;
  for (uint32_t i = 0; i < n; ++i) {
    x += (0.6f + 0.8f * random()) * tolerance;
    S3DVertexPosition p{x, float(i % 7 == 0) * 0.5f * tolerance, float(i / 500) * 2e-4f, 1};
    if (i % 97 == 0) {
      p.y = i % 2 == 0 ? NAN : 1e30f;
    }
    points.push_back(p);
    pointNormals.push_back(normals[std::min(2u, uint32_t(random() * 3))]);
  }
  for (uint32_t i = n - 1; i > 0; --i) {
    const uint32_t k = std::min(i, uint32_t(random() * float(i + 1)));
    std::swap(points[i], points[k]);
    std::swap(pointNormals[i], pointNormals[k]);
  }
  S3DMeshBufferData::Mesh mesh;
  mesh.SetCounts(4, 0, n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    mesh.Positions().Add(points[i]);
    mesh.Normals().Add(pointNormals[i]);
  }
  Patch once(nullptr);
  once.ImportTriangleMesh(mesh);
  const Groups first = GroupsOf(once);
  EXPECT_EQ(first, PairwiseGroups(once, std::vector<uint8_t>(n)));
  EXPECT_GT(first.size(), n / 8);

  Patch twice(nullptr);
  twice.ImportTriangleMesh(mesh);
  twice.ImportTriangleMesh(mesh);
  Groups expected = first;
  std::vector<uint8_t> taken(2 * n);
  for (auto& group : expected) {
    for (uint32_t& v : group) {
      v += n;
      taken[v] = 1;
    }
  }
  const Groups added = PairwiseGroups(twice, taken);
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(GroupsOf(twice), expected);
}

TEST(MeshEditorPatchNormalsTest, TrianglesWithCornersOutsideTheMeshAreLeftOut) {
  S3DMeshBufferData::Mesh mesh;
  mesh.SetCounts(4, 3, 3, 9);
  for (int i = 0; i < 3; ++i) {
    mesh.Positions().Add({float(i), float(i * i), 0, 1});
  }
  for (uint32_t index : {0u, 1u, 2u, 0u, 3u, 1u, 2u, 1u, 0xFFFFFFFFu}) {
    mesh.Indices().Add(index);
  }
  Patch patch(nullptr);
  patch.ImportTriangleMesh(mesh);
  EXPECT_EQ(patch.GetTriangleCount(), 1u);
  EXPECT_EQ(patch.GetFaceCount(), 1u);
  // Another primitive type: nothing.
  S3DMeshBufferData::Mesh lines;
  lines.SetCounts(2, 1, 2, 2);
  Patch untouched(nullptr);
  untouched.SetModified(false);
  untouched.ImportTriangleMesh(lines);
  EXPECT_EQ(untouched.GetVertexCount(), 0u);
  EXPECT_FALSE(untouched.IsModified());
}

TEST(MeshEditorPatchNormalsTest, ModelMeshImportCopiesAttributesAndLeadingWeights) {
  ZorvikGL::S3DModelBuffer::MeshVertices vertices;
  vertices.countVertex = 3;
  for (uint32_t i = 0; i < 3; ++i) {
    vertices.arrayVertex.Add({float(i), 0, 1, 1});
    vertices.arrayNormal.Add({0, 0, 1, 0});
    vertices.arrayUV.Add({0.5f * i, 1});
    vertices.arrayColor.Add({0x11223344u * (i + 1), 7});
    for (uint32_t k = 0; k < 3; ++k) {
      vertices.arrayWeight.Add(float(10 * i + k));  // three weights a vertex
    }
  }
  const uint32_t indices[] = {0, 1, 2};
  // Another primitive type leaves the patch unchanged.
  Patch strip(nullptr);
  strip.SetModified(false);
  strip.ImportModelMesh(vertices, 5, indices, 3);
  EXPECT_EQ(strip.GetVertexCount(), 0u);
  EXPECT_FALSE(strip.IsModified());

  Patch patch(nullptr);
  patch.SetWeightMapCount(2);
  patch.ImportModelMesh(vertices, 4, indices, 3);
  ASSERT_EQ(patch.GetVertexCount(), 3u);
  EXPECT_EQ(patch.GetTriangleCount(), 1u);
  EXPECT_EQ(patch.FaceMap()[0], 1);
  EXPECT_EQ(patch.Positions()[2].x, 2.0f);
  EXPECT_EQ(patch.TexCoords()[1].u, 0.5f);
  EXPECT_EQ(patch.Colors()[1].rgbMul, 0x22446688u);
  EXPECT_EQ(patch.GetWeight(0, 2), 20.0f);
  EXPECT_EQ(patch.GetWeight(1, 2), 21.0f);
}

class MeshEditorRenderImportTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(MeshEditorRenderImportTest, ListsFollowOneAnotherWithOffsetIndices) {
  ZorvikGL::S3DRenderBuffer buffer;
  const S3DVertexPosition a[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const S3DVertexPosition b[] = {{5, 0, 0, 1}, {6, 0, 0, 1}, {5, 1, 0, 1}, {6, 1, 0, 1}};
  const uint32_t ia[] = {0, 1, 2};
  const uint32_t ib[] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, 1, 3, a, nullptr, nullptr, nullptr, ia), 0);
  const uint32_t il[] = {0, 1};
  ASSERT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, ZorvikGL::primitiveLine, 2, 2, a, nullptr, nullptr,
                                           nullptr, il),
            0);
  ASSERT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, 2, 4, b, nullptr, nullptr, nullptr, ib), 0);
  Patch patch(nullptr);
  patch.SetName(u"old");
  patch.ImportRenderBuffer(buffer);
  EXPECT_EQ(patch.GetName(), u"");
  ASSERT_EQ(patch.GetVertexCount(), 9u);  // the line list adds its vertices too
  ASSERT_EQ(patch.GetTriangleCount(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(patch.ExtraTriangles().begin(), patch.ExtraTriangles().end()),
            (std::vector<uint32_t>{0, 1, 2, 5, 6, 7, 7, 6, 8}));
  EXPECT_EQ(patch.Positions()[8].x, 6.0f);
  EXPECT_EQ(patch.Colors()[8].rgbMul, 0xFFFFFFFFu);
}

}  // namespace
