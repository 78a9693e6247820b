// Subdividing an editable mesh: sizes, interpolation, poles, extra
// triangles, seams along shared edges and the vertex cap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "mesh_editor_test_support.h"

namespace {

using ZorvikGL::S3DMeshEditor;
using Patch = S3DMeshEditor::Patch;
using Point = S3DMeshEditor::PatchPoint;
using Vec = Patch::Vector3;

// Each test builds its input in source with AddGrid, runs Subdivide into result and reads the new
// patches through R. Tests that need a fresh mesh replace source before calling AddGrid, since
// every patch is constructed on the seam list of the editor that source holds at that moment.
class MeshEditorSubdivideTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  // Both editors are released here because the members would otherwise outlive TearDown and be
  // destroyed after SSystem::Finalize.
  void TearDown() override {
    source.reset();
    result.reset();
    SSystem::Finalize();
  }
  // A grid in the plane y = 0: column c at x = c, line l at z = l.
  Patch* AddGrid(uint32_t columns, uint32_t lines, uint32_t flags = 0, float z = 0) {
    auto* patch = new Patch(&source->SeamSets());
    patch->InsertVertices(0, columns * lines);
    // There are as many faces as vertices, even for an open grid, so FaceMap uses the same line *
    // columns + column index as Positions.
    patch->InsertFaces(0, columns * lines);
    patch->SetGridSize(columns, lines);
    patch->SetFlags(flags);
    for (uint32_t i = 0; i < columns * lines; ++i) {
      patch->Positions()[i] = {float(i % columns), 0, z + float(i / columns)};
      patch->Normals()[i] = {0, 1, 0};
    }
    source->InsertPatch(source->GetPatchCount(), patch);
    return patch;
  }
  // Returns the editor's status: 0 when the result was written, 1 when the vertex cap refuses the
  // job. Method 0 splits edges straight, method 1 along a curve.
  int Subdivide(uint32_t h, uint32_t v, uint32_t method = 0) {
    S3DMeshEditor::BuildParam param;
    param.horizontalDivision = h;
    param.verticalDivision = v;
    param.divisionMethod = method;
    return result->Subdivide(*source, param);
  }
  Patch* R(uint32_t i) { return result->GetPatch(i); }

  std::unique_ptr<S3DMeshEditor> source = std::make_unique<S3DMeshEditor>();
  std::unique_ptr<S3DMeshEditor> result = std::make_unique<S3DMeshEditor>();
};

TEST_F(MeshEditorSubdivideTest, SizesGrowByTheDivisionsAndStayForOneOrSingleRows) {
  // An open row of n points has n - 1 gaps, so 3 points split by 2 give 2 * 2 + 1 = 5. Closing it
  // adds the gap from last to first: 3 * 2 = 6. Rows of zero or one point have nothing to split
  // and keep their count, closed or not.
  struct Case {
    uint32_t count, division;
    bool closed;
    uint32_t expected;
  } cases[] = {
      {3, 2, false, 5}, {3, 2, true, 6}, {3, 1, false, 3}, {1, 8, false, 1},
      {1, 8, true, 1},  {2, 8, false, 9}, {4, 3, true, 12}, {0, 4, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S3DMeshEditor::SubdividedCount(c.count, c.division, c.closed), c.expected)
        << c.count << " by " << c.division << (c.closed ? " closed" : " open");
  }
  AddGrid(3, 2);
  AddGrid(3, 2, Patch::flagColumnsClosed | Patch::flagLinesClosed);
  // Columns are split by 2 and lines by 3. The open grid becomes 5 by 1 * 3 + 1 = 4, the closed
  // one 3 * 2 = 6 by 2 * 3 = 6.
  ASSERT_EQ(Subdivide(2, 3), 0);
  ASSERT_EQ(result->GetPatchCount(), 2u);
  EXPECT_EQ(R(0)->GetColumns(), 5u);
  EXPECT_EQ(R(0)->GetLines(), 4u);
  EXPECT_EQ(R(1)->GetColumns(), 6u);
  EXPECT_EQ(R(1)->GetLines(), 6u);
  EXPECT_EQ(R(0)->GetVertexCount(), 20u);
  EXPECT_EQ(R(0)->GetFaceCount(), 20u);
  EXPECT_FALSE(result->IsUpdateNeeded());
}

TEST_F(MeshEditorSubdivideTest, DivisionsOfOneCopyEveryPatch) {
  Patch* a = AddGrid(3, 2);
  a->SetLayer(2);
  a->FaceMap()[1] = -1;
  // The offset of 5 along z tells the second patch from the first, so a swapped or repeated copy
  // would fail the comparison.
  AddGrid(2, 2, 0, 5);
  ASSERT_EQ(Subdivide(1, 1), 0);
  ASSERT_EQ(result->GetPatchCount(), 2u);
  for (uint32_t p = 0; p < 2; ++p) {
    const Patch* from = source->GetPatch(p);
    ASSERT_EQ(R(p)->GetVertexCount(), from->GetVertexCount());
    for (uint32_t v = 0; v < from->GetVertexCount(); ++v) {
      EXPECT_EQ(R(p)->Positions()[v].x, from->Positions()[v].x);
      EXPECT_EQ(R(p)->Positions()[v].z, from->Positions()[v].z);
    }
  }
  EXPECT_EQ(R(0)->GetLayer(), 2u);
  EXPECT_EQ(R(0)->FaceMap()[1], -1);
}

TEST_F(MeshEditorSubdivideTest, StraightSplitsPlaceNewPointsEvenlyAndKeepLayersAndFaces) {
  Patch* a = AddGrid(3, 2);
  a->SetLayer(3);
  a->FaceMap()[1] = -1;
  ASSERT_EQ(Subdivide(2, 2), 0);
  const Patch* p = R(0);
  ASSERT_EQ(p->GetColumns(), 5u);
  ASSERT_EQ(p->GetLines(), 3u);
  for (uint32_t l = 0; l < 3; ++l) {
    for (uint32_t c = 0; c < 5; ++c) {
      EXPECT_FLOAT_EQ(p->Positions()[l * 5 + c].x, 0.5f * float(c)) << l << "," << c;
      EXPECT_FLOAT_EQ(p->Positions()[l * 5 + c].z, 0.5f * float(l)) << l << "," << c;
    }
  }
  EXPECT_EQ(p->GetLayer(), 3u);
  // New faces take the value of the source face they lie in.
  EXPECT_EQ(p->FaceMap()[0], 1);
  EXPECT_EQ(p->FaceMap()[2], -1);
  EXPECT_EQ(p->FaceMap()[3], -1);
  EXPECT_EQ(p->FaceMap()[5 + 3], -1);
}

TEST_F(MeshEditorSubdivideTest, ACollapsedPoleStaysCollapsed) {
  Patch* a = AddGrid(4, 3, Patch::flagColumnsClosed);
  const uint32_t pole[4] = {0, 1, 2, 3};
  for (uint32_t v : pole) {
    a->Positions()[v] = {0, 0, 0};
  }
  // The whole first line is one point, held together by a degenerate group that lists its four
  // vertices.
  a->AddDegenerateGroup(0, pole, 4);
  ASSERT_EQ(Subdivide(2, 2), 0);
  const Patch* p = R(0);
  ASSERT_EQ(p->GetColumns(), 8u);
  ASSERT_EQ(p->GetLines(), 5u);
  const uint32_t group = p->GroupOf(0);
  ASSERT_NE(group, 0u);
  // Vertices inserted between two members of the group must join it, or the pole would open up
  // when edited. The line grows from 4 to 4 * 2 = 8 vertices, all in one group.
  for (uint32_t c = 0; c < 8; ++c) {
    EXPECT_EQ(p->GroupOf(c), group) << c;
    EXPECT_EQ(p->Positions()[c].x, 0.0f) << c;
  }
  for (uint32_t v = 8; v < p->GetGridVertexCount(); ++v) {
    EXPECT_EQ(p->GroupOf(v), 0u) << v;
  }
  // GroupOf counts from 1 and keeps 0 for vertices without a group, hence the - 1.
  EXPECT_EQ(p->DegenerateGroups()[group - 1].count, 8u);
}

TEST_F(MeshEditorSubdivideTest, ExtraVerticesFollowTheGridAndTrianglesAreRenumbered) {
  Patch* a = AddGrid(2, 2);
  // Vertex 4 lies behind the 2 * 2 grid vertices and belongs to no line or column.
  a->InsertVertices(4, 1);
  a->Positions()[4] = {7, 0, 0};
  const uint32_t corners[3] = {1, 4, 3};
  ASSERT_TRUE(a->InsertTriangle(0, -1, corners));
  ASSERT_EQ(Subdivide(2, 1), 0);
  const Patch* p = R(0);
  ASSERT_EQ(p->GetGridVertexCount(), 6u);
  ASSERT_EQ(p->GetVertexCount(), 7u);
  EXPECT_EQ(p->Positions()[6].x, 7.0f);
  ASSERT_EQ(p->GetTriangleCount(), 1u);
  EXPECT_EQ(std::vector<uint32_t>(p->ExtraTriangles().begin(), p->ExtraTriangles().end()),
            (std::vector<uint32_t>{2, 6, 5}));
  // Values of extra triangles come after those of the six grid faces.
  EXPECT_EQ(p->FaceMap()[6], -1);
}

// Two patches of 3 × 2 points: the second line of the first lies on the
// first line of the second, both numbered the same way or opposite ways.
TEST_F(MeshEditorSubdivideTest, SeamsAlongASharedEdgeSurviveInBothDirections) {
  for (bool opposite : {false, true}) {
    source = std::make_unique<S3DMeshEditor>();
    result = std::make_unique<S3DMeshEditor>();
    Patch* a = AddGrid(3, 2);
    Patch* b = AddGrid(3, 2, 0, 1);
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t other = opposite ? 2 - c : c;
      // Overwriting the first line of b makes each seamed pair coincide, also when b runs
      // backwards.
      b->Positions()[other] = a->Positions()[3 + c];
    }
    for (uint32_t c = 0; c < 3; ++c) {
      const Point points[2] = {{a, 3 + c}, {b, opposite ? 2 - c : c}};
      ASSERT_GE(source->AddSeamSet(0, points, 2), 0);
    }
    ASSERT_EQ(Subdivide(2, 1), 0);
    ASSERT_EQ(R(0)->GetColumns(), 5u);
    for (uint32_t j = 0; j < 5; ++j) {
      const uint32_t other = opposite ? 4 - j : j;
      // The second line of the first patch now starts at vertex 5. For j = 1, a new midpoint, the
      // partner is vertex 1 of the second patch, or 3 when it runs the opposite way.
      const int set = result->FindSeamSet({R(0), 5 + j});
      EXPECT_GE(set, 0) << (opposite ? "opposite " : "same ") << j;
      EXPECT_EQ(result->FindSeamSet({R(1), other}), set) << (opposite ? "opposite " : "same ") << j;
      EXPECT_FLOAT_EQ(R(0)->Positions()[5 + j].x, R(1)->Positions()[other].x) << j;
    }
    // Nothing else is merged.
    EXPECT_EQ(result->SeamSets().GetLength(), 5u) << opposite;
    EXPECT_LT(result->FindSeamSet({R(0), 0}), 0);
  }
}

TEST_F(MeshEditorSubdivideTest, CurvedSplitsMatchTheReferenceCurve) {
  int checked = 0;
  for (const mesh_editor_test::CurveCase& c : mesh_editor_test::CurveReference()) {
    const std::string& name = c.name;
    // Each case holds position and normal of a in 0 to 5, those of b in 6 to 11, and the expected
    // midpoint in 12 to 14.
    const double* v = c.v;
    if (name != "flat" && name != "bowl" && name != "dome") {
      continue;
    }
    // One quad whose first line runs from a to b, its second a unit
    // further along z; the midpoint of the first line is new vertex 1.
    source = std::make_unique<S3DMeshEditor>();
    result = std::make_unique<S3DMeshEditor>();
    Patch* p = AddGrid(2, 2);
    for (uint32_t l = 0; l < 2; ++l) {
      p->Positions()[2 * l] = {float(v[0]), float(v[1]), float(v[2]) + float(l)};
      p->Normals()[2 * l] = {float(v[3]), float(v[4]), float(v[5])};
      p->Positions()[2 * l + 1] = {float(v[6]), float(v[7]), float(v[8]) + float(l)};
      p->Normals()[2 * l + 1] = {float(v[9]), float(v[10]), float(v[11])};
    }
    ASSERT_EQ(Subdivide(2, 1, 1), 0);
    const Vec& mid = R(0)->Positions()[1];
    EXPECT_NEAR(mid.x, v[12], 2e-6) << name;
    EXPECT_NEAR(mid.y, v[13], 2e-6) << name;
    EXPECT_NEAR(mid.z, v[14], 2e-6) << name;
    ++checked;
  }
  // Cases are picked by name, so a renamed or missing one would otherwise be skipped without a
  // failure.
  EXPECT_EQ(checked, 3);
}

TEST_F(MeshEditorSubdivideTest, ACopyPastTheVertexCapIsRefusedAndChangesNothing) {
  AddGrid(2, 2);
  ASSERT_EQ(Subdivide(2, 2), 0);
  ASSERT_EQ(result->GetPatchCount(), 1u);
  // 300 × 300 points split 8 × 8 would hold 2393² vertices.
  source = std::make_unique<S3DMeshEditor>();
  AddGrid(300, 300);
  // Guards the premise: should the cap be raised to this size or beyond, the refusal below would
  // no longer be exercised. The 2393 is 299 * 8 + 1.
  ASSERT_GT(uint64_t{2393} * 2393, SSystem::kMaxSubdividedMeshVertices);
  EXPECT_EQ(Subdivide(8, 8), 1);
  // Only source was replaced, so result still holds the earlier 2 by 2 grid, split to 3 by 3.
  ASSERT_EQ(result->GetPatchCount(), 1u);
  EXPECT_EQ(R(0)->GetColumns(), 3u);
}

}  // namespace
