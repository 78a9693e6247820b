// Editable mesh patches: grid edits, vertex and face primitives, weights,
// degenerate groups and the renumbering of every stored vertex index,
// seam entries of the owning editor included.
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "mesh_editor_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/system/s_limits.h"

namespace {

using ZorvikGL::S3DMeshEditor;
using ZorvikGL::ZGLPixelPair;
using Patch = S3DMeshEditor::Patch;

// A columns × lines grid whose vertex (l, c) sits at (c, l, 0) with uv
// (c, l), colours {0x10 × (index + 1) in every byte, 0}, and weight map k
// holding 100 × k + index.
std::unique_ptr<Patch> MakeGrid(uint32_t columns, uint32_t lines, uint32_t maps = 0,
                                S3DMeshEditor::SeamSetList* seams = nullptr, uint32_t flags = 0) {
  auto patch = std::make_unique<Patch>(seams);
  patch->SetWeightMapCount(maps);
  patch->InsertVertices(0, columns * lines);
  patch->InsertFaces(0, columns * lines);
  patch->SetGridSize(columns, lines);
  patch->SetFlags(flags);
  const uint32_t n = columns * lines;
  for (uint32_t i = 0; i < n; ++i) {
    patch->Positions()[i] = {float(i % columns), float(i / columns), 0};
    patch->TexCoords()[i] = {float(i % columns), float(i / columns)};
    const uint32_t byte = (0x10 * (i + 1)) & 0xFF;
    patch->Colors()[i] = {byte * 0x01010101u, 0};
    for (uint32_t k = 0; k < maps; ++k) {
      patch->Weights()[k * n + i] = float(100 * k + i);
    }
  }
  return patch;
}

using mesh_editor_test::Members;
std::vector<uint32_t> Map(const Patch& p) { return {p.DegenerateMap().begin(), p.DegenerateMap().end()}; }

TEST(MeshEditorPatchTest, FirstLineIntoAnEmptyPatchKeepsDefaults) {
  Patch patch(nullptr);
  patch.SetGridSize(3, 0);
  patch.SetWeightMapCount(2);
  patch.InsertLine(0, 0.5f);
  ASSERT_EQ(patch.GetLines(), 1u);
  ASSERT_EQ(patch.GetVertexCount(), 3u);
  ASSERT_EQ(patch.GetFaceCount(), 3u);
  ASSERT_EQ(patch.Weights().GetLength(), 6u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(patch.Positions()[i].x, 0.0f);
    EXPECT_EQ(patch.Colors()[i].rgbMul, 0xFFFFFFFFu);
    EXPECT_EQ(patch.Colors()[i].rgbAdd, 0u);
    EXPECT_EQ(patch.FaceMap()[i], 1);
  }
  // Columns 0 or a line past the end: nothing.
  Patch none(nullptr);
  none.InsertLine(0, 0.5f);
  EXPECT_EQ(none.GetVertexCount(), 0u);
  patch.InsertLine(3, 0.5f);
  EXPECT_EQ(patch.GetLines(), 1u);
  EXPECT_TRUE(patch.IsModified() && patch.IsGeometryDirty() && patch.AreFacesDirty());
}

TEST(MeshEditorPatchTest, LineZeroOfAnOpenPatchInterpolatesLastAndFirst) {
  auto patch = MakeGrid(2, 3, 1);
  patch->FaceMap()[0] = -1;  // face line 0 is where the new line's faces come from
  patch->FaceMap()[1] = 0;
  patch->InsertLine(0, 0.25f);
  ASSERT_EQ(patch->GetLines(), 4u);
  ASSERT_EQ(patch->GetVertexCount(), 8u);
  // previous = last line (old line 2, y = 2), next = old line 0 (y = 0).
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_FLOAT_EQ(patch->Positions()[c].x, float(c));
    EXPECT_FLOAT_EQ(patch->Positions()[c].y, 2 * 0.75f + 0 * 0.25f);
    EXPECT_FLOAT_EQ(patch->TexCoords()[c].v, 1.5f);
    // old vertices 4 + c and c: weights 4 + c and c.
    EXPECT_FLOAT_EQ(patch->GetWeight(0, c), (4 + c) * 0.75f + c * 0.25f);
    EXPECT_EQ(patch->Normals()[c].x, 0.0f);
  }
  // Colours: Scale(prev, 192) + Scale(next, 64), byte by byte.
  const uint32_t prev0 = 0x50, next0 = 0x10;
  const uint32_t byte = ((prev0 * 192) >> 8) + ((next0 * 64) >> 8);
  EXPECT_EQ(patch->Colors()[0].rgbMul, byte * 0x01010101u);
  // Face values copied from face line 1 (the old line 0).
  EXPECT_EQ(patch->FaceMap()[0], -1);
  EXPECT_EQ(patch->FaceMap()[1], 0);
  EXPECT_EQ(patch->FaceShifter()[0], 0);
  // The old lines moved up by one.
  EXPECT_FLOAT_EQ(patch->Positions()[2].y, 0.0f);
  EXPECT_FLOAT_EQ(patch->Positions()[7].y, 2.0f);
}

TEST(MeshEditorPatchTest, LastLineTakesItsFacesFromTheLineBefore) {
  auto patch = MakeGrid(2, 2);
  patch->FaceMap()[0] = -1;
  patch->InsertLine(2, 0.5f);
  ASSERT_EQ(patch->GetLines(), 3u);
  // New line 2: between line 1 (y 1) and line 0 (wrapping, y 0).
  EXPECT_FLOAT_EQ(patch->Positions()[4].y, 0.5f);
  EXPECT_EQ(patch->FaceMap()[4], patch->FaceMap()[2]);
}

TEST(MeshEditorPatchTest, InsertColumnInterpolatesEveryLine) {
  auto patch = MakeGrid(2, 2, 1);
  patch->InsertColumn(1, 0.5f);
  ASSERT_EQ(patch->GetColumns(), 3u);
  ASSERT_EQ(patch->GetVertexCount(), 6u);
  const float xs[] = {0, 0.5f, 1, 0, 0.5f, 1};
  const float ys[] = {0, 0, 0, 1, 1, 1};
  const float ws[] = {0, 0.5f, 1, 2, 2.5f, 3};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(patch->Positions()[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(patch->Positions()[i].y, ys[i]) << i;
    EXPECT_FLOAT_EQ(patch->GetWeight(0, i), ws[i]) << i;
  }
  EXPECT_EQ(patch->GetFaceCount(), 6u);
}

TEST(MeshEditorPatchTest, RemovingTheOnlyLineOrColumnDoesNothing) {
  struct Case {
    uint32_t columns, lines;
    bool line;       // RemoveLine, else RemoveColumn
    uint32_t index;
    uint32_t vertices;  // after
  };
  const Case cases[] = {
      {3, 1, true, 0, 3},  {1, 3, false, 0, 3}, {3, 2, true, 2, 6},  {3, 2, false, 3, 6},
      {3, 2, true, 1, 3},  {3, 2, false, 0, 4}, {2, 3, false, 1, 3},
  };
  for (const Case& c : cases) {
    auto patch = MakeGrid(c.columns, c.lines);
    if (c.line) {
      patch->RemoveLine(c.index);
    } else {
      patch->RemoveColumn(c.index);
    }
    EXPECT_EQ(patch->GetVertexCount(), c.vertices) << c.columns << "x" << c.lines << " " << c.line << c.index;
    EXPECT_EQ(patch->GetFaceCount(), c.vertices);
    EXPECT_EQ(patch->GetColumns() * patch->GetLines(), c.vertices);
  }
  // Removing column 0 of 3 × 2 leaves columns 1 and 2 of both lines.
  auto patch = MakeGrid(3, 2);
  patch->RemoveColumn(0);
  const float xs[] = {1, 2, 1, 2};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(patch->Positions()[i].x, xs[i]);
  }
}

TEST(MeshEditorPatchTest, InsertVerticesWithThreeWeightMapsKeepsEveryMapAligned) {
  auto patch = MakeGrid(2, 2, 3);
  patch->InsertVertices(2, 1);
  ASSERT_EQ(patch->GetVertexCount(), 5u);
  ASSERT_EQ(patch->Weights().GetLength(), 15u);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(patch->GetWeight(k, 2), 0.0f) << k;
  }
  // Old vertex 3 is now 4: its weights and attributes came along.
  float weights[3] = {};
  Patch::VertexData data{};
  data.weights = weights;
  data.weightCount = 3;
  patch->GetVertex(data, 4);
  EXPECT_EQ(weights[0], 3.0f);
  EXPECT_EQ(weights[1], 103.0f);
  EXPECT_EQ(weights[2], 203.0f);
  EXPECT_EQ(data.position.x, 1.0f);
  EXPECT_EQ(data.position.y, 1.0f);
  patch->GetVertex(data, 1);
  EXPECT_EQ(weights[2], 201.0f);
  // The new vertex has the neutral colours.
  EXPECT_EQ(patch->Colors()[2].rgbMul, 0xFFFFFFFFu);
  // Removing it again restores the maps.
  patch->RemoveVertices(2, 1);
  for (uint32_t k = 0; k < 3; ++k) {
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(patch->GetWeight(k, i), float(100 * k + i));
    }
  }
}

TEST(MeshEditorPatchTest, WeightMapEditsMoveWholeMaps) {
  auto patch = MakeGrid(2, 1, 3);
  patch->SwapWeightMaps(0, 2);
  EXPECT_EQ(patch->GetWeight(0, 1), 201.0f);
  EXPECT_EQ(patch->GetWeight(2, 1), 1.0f);
  patch->InsertWeightMap(9);  // clamped: appended
  ASSERT_EQ(patch->GetWeightMapCount(), 4u);
  EXPECT_EQ(patch->GetWeight(3, 0), 0.0f);
  EXPECT_EQ(patch->GetWeight(2, 0), 0.0f + 0);
  patch->RemoveWeightMaps(1, 9);  // clamped to the three after it
  EXPECT_EQ(patch->GetWeightMapCount(), 1u);
  EXPECT_EQ(patch->Weights().GetLength(), 2u);
  EXPECT_EQ(patch->GetWeight(0, 1), 201.0f);
}

TEST(MeshEditorPatchTest, GroupReducedToOneMemberIsCleanedUp) {
  auto patch = MakeGrid(3, 3);
  const uint32_t first[] = {0, 4};
  const uint32_t second[] = {6, 7, 8};
  patch->AddDegenerateGroup(0, first, 2);
  patch->AddDegenerateGroup(0x1, second, 3);
  EXPECT_EQ(Map(*patch), (std::vector<uint32_t>{1, 0, 0, 0, 1, 0, 2, 2, 2}));
  // Removing vertex 4 leaves group 1 with vertex 0 alone and lowers the
  // members of group 2.
  patch->RemoveVertices(4, 1);
  ASSERT_EQ(patch->DegenerateGroups().GetLength(), 2u);
  EXPECT_EQ(patch->DegenerateGroups()[0].count, 1u);
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{0, 5, 6, 7}));
  EXPECT_EQ(patch->DegenerateGroups()[1].first, 1u);
  patch->CleanupDegenerateGroups();
  ASSERT_EQ(patch->DegenerateGroups().GetLength(), 1u);
  EXPECT_EQ(patch->DegenerateGroups()[0].flags, 0x1u);
  EXPECT_EQ(patch->DegenerateGroups()[0].first, 0u);
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{5, 6, 7}));
  EXPECT_EQ(Map(*patch), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1, 1}));
}

TEST(MeshEditorPatchTest, GroupsAreReleasedAndRegroupedWithoutStaleNumbers) {
  auto patch = MakeGrid(3, 2);
  const uint32_t a[] = {0, 1}, b[] = {2, 3}, c[] = {4, 5};
  patch->AddDegenerateGroup(0, a, 2);
  patch->AddDegenerateGroup(0, b, 2);
  patch->AddDegenerateGroup(0, c, 2);
  patch->ReleaseDegenerateGroup(2);
  EXPECT_EQ(Map(*patch), (std::vector<uint32_t>{1, 1, 0, 0, 2, 2}));
  EXPECT_EQ(patch->DegenerateGroups()[1].first, 2u);
  // A new group that takes a member of an old one dissolves the old one.
  const uint32_t d[] = {1, 4};
  patch->AddDegenerateGroup(0, d, 2);
  EXPECT_EQ(Map(*patch), (std::vector<uint32_t>{0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{1, 4}));
  // Vertices that the patch does not have are left out.
  const uint32_t lying[] = {2, 6, 0xFFFFFFFF, 3};
  patch->AddDegenerateGroup(0, lying, 4);
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{1, 4, 2, 3}));
  EXPECT_EQ(patch->DegenerateMap().GetLength(), 6u);
  SSystem::SArray<S3DMeshEditor::PatchPoint> points;
  EXPECT_TRUE(patch->CollectDegeneratePoints(points, 3));
  ASSERT_EQ(points.GetLength(), 2u);
  EXPECT_EQ(points[0].vertex, 2u);
  EXPECT_EQ(points[1].patch, patch.get());
  EXPECT_FALSE(patch->CollectDegeneratePoints(points, 0));
}

TEST(MeshEditorPatchTest, NeighbourPointsWithAndWithoutClosedSides) {
  struct Case {
    uint32_t flags, a, b;
    bool expected;
  };
  // 4 columns × 3 lines: vertex (l, c) = 4l + c.
  const Case cases[] = {
      {0, 0, 1, true},   {0, 0, 3, false}, {0x2, 0, 3, true},  {0x2, 4, 7, true},  {0x1, 0, 3, false},
      {0, 0, 4, true},   {0, 0, 8, false}, {0x1, 0, 8, true},  {0x2, 0, 8, false}, {0, 0, 5, false},
      {0x3, 3, 4, false}, {0, 2, 2, false}, {0x3, 0, 12, false}, {0, 11, 7, true},
  };
  for (const Case& c : cases) {
    auto patch = MakeGrid(4, 3, 0, nullptr, c.flags);
    EXPECT_EQ(patch->AreNeighbourPoints(c.a, c.b), c.expected) << c.flags << ": " << c.a << "," << c.b;
    EXPECT_EQ(patch->AreNeighbourPoints(c.b, c.a), c.expected);
  }
}

TEST(MeshEditorPatchTest, ValidFacesFollowTheClosedSidesAndTriangles) {
  struct Case {
    uint32_t flags, face;
    bool expected;
  };
  const Case cases[] = {
      {0, 0, true},  {0, 2, false}, {0x2, 2, true}, {0, 3, false}, {0x1, 3, true},
      {0x3, 5, true}, {0, 6, true},  {0, 7, false},
  };
  for (const Case& c : cases) {
    auto patch = MakeGrid(3, 2, 0, nullptr, c.flags);
    const uint32_t tri[] = {0, 1, 3};
    ASSERT_TRUE(patch->InsertTriangle(0, 1, tri));
    EXPECT_EQ(patch->IsValidFace(c.face), c.expected) << c.flags << ": " << c.face;
  }
}

TEST(MeshEditorPatchTest, StoredIndicesFollowInsertionsAndRemovals) {
  S3DMeshEditor editor;
  auto patch = MakeGrid(3, 2, 0, &editor.SeamSets());
  Patch other(&editor.SeamSets());
  other.InsertVertices(0, 6);
  auto* set = new S3DMeshEditor::SeamSet;
  set->points.Append({patch.get(), 1});
  set->points.Append({&other, 1});
  set->points.Append({patch.get(), 5});
  editor.SeamSets().Add(set);
  patch->EdgeSet().Add({1, 2});
  patch->EdgeSet().Add({4, 5});
  const uint32_t group[] = {2, 5};
  patch->AddDegenerateGroup(0, group, 2);
  const uint32_t tri0[] = {0, 1, 5}, tri1[] = {3, 4, 2};
  ASSERT_TRUE(patch->InsertTriangle(0, 1, tri0));
  ASSERT_TRUE(patch->InsertTriangle(1, -1, tri1));
  const uint32_t lying[] = {0, 1, 6};
  EXPECT_FALSE(patch->InsertTriangle(2, 1, lying));
  EXPECT_EQ(patch->GetFaceCount(), 8u);

  patch->InsertVertices(2, 2);  // everything at or above 2 moves up by 2
  EXPECT_EQ(set->points[0].vertex, 1u);
  EXPECT_EQ(set->points[1].vertex, 1u);  // another patch's entry stays
  EXPECT_EQ(set->points[2].vertex, 7u);
  EXPECT_EQ(patch->EdgeSet()[0].a, 1u);
  EXPECT_EQ(patch->EdgeSet()[0].b, 4u);
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{4, 7}));
  EXPECT_EQ(std::vector<uint32_t>(patch->ExtraTriangles().begin(), patch->ExtraTriangles().end()),
            (std::vector<uint32_t>{0, 1, 7, 5, 6, 4}));

  // Removing 1…2 drops the entry, edge and triangle that used vertex 1.
  patch->RemoveVertices(1, 2);
  ASSERT_EQ(set->points.GetLength(), 2u);
  EXPECT_EQ(set->points[0].patch, &other);
  EXPECT_EQ(set->points[1].vertex, 5u);
  ASSERT_EQ(patch->EdgeSet().GetLength(), 1u);
  EXPECT_EQ(patch->EdgeSet()[0].a, 4u);
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{2, 5}));
  ASSERT_EQ(patch->GetTriangleCount(), 1u);
  EXPECT_EQ(std::vector<uint32_t>(patch->ExtraTriangles().begin(), patch->ExtraTriangles().end()),
            (std::vector<uint32_t>{3, 4, 2}));
  EXPECT_EQ(patch->GetFaceCount(), 7u);
  EXPECT_EQ(patch->FaceMap()[6], -1);  // the surviving triangle kept its face
}

TEST(MeshEditorPatchTest, SwapLineExchangesRecordsGroupsAndSeamEntries) {
  S3DMeshEditor editor;
  auto patch = MakeGrid(2, 3, 1, &editor.SeamSets());
  auto* set = new S3DMeshEditor::SeamSet;
  set->points.Append({patch.get(), 0});
  set->points.Append({patch.get(), 3});
  editor.SeamSets().Add(set);
  const uint32_t group[] = {1, 2};
  patch->AddDegenerateGroup(0, group, 2);
  patch->FaceMap()[0] = -1;
  patch->FaceShifter()[0] = 2;
  patch->SwapLine(2, 0);
  EXPECT_EQ(patch->Positions()[0].y, 2.0f);
  EXPECT_EQ(patch->Positions()[4].y, 0.0f);
  EXPECT_EQ(patch->GetWeight(0, 5), 1.0f);
  EXPECT_EQ(patch->Colors()[4].rgbMul, 0x10101010u);
  // Faces (0, c) and (1, c) exchange.
  EXPECT_EQ(patch->FaceMap()[2], -1);
  EXPECT_EQ(patch->FaceShifter()[2], 2);
  EXPECT_EQ(patch->FaceMap()[0], 1);
  EXPECT_EQ(Members(*patch), (std::vector<uint32_t>{5, 2}));
  EXPECT_EQ(Map(*patch), (std::vector<uint32_t>{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(set->points[0].vertex, 4u);
  EXPECT_EQ(set->points[1].vertex, 3u);
  patch->SwapLine(1, 1);
  patch->SwapLine(0, 3);
  EXPECT_EQ(patch->Positions()[0].y, 2.0f);
}

TEST(MeshEditorPatchTest, InsertedLinesJoinGroupsAndClosedSeamsAcrossThem) {
  // A 3 × 3 patch with a group down column 1 of lines 0 and 2 (a crease
  // the new line crosses) and the first and last vertices of lines 0 and 1
  // merged (a closed seam along the lines).
  auto patch = MakeGrid(3, 3);
  const uint32_t crease[] = {1, 7};
  const uint32_t seam0[] = {0, 2};
  const uint32_t seam2[] = {6, 8};
  patch->AddDegenerateGroup(0x1, crease, 2);
  patch->AddDegenerateGroup(0, seam0, 2);
  patch->AddDegenerateGroup(0x1, seam2, 2);
  // Inserting line 1... prev 0, next 2 (old 1 does not count: the crease
  // runs from line 0 to old line 2, which sits at 3 after insertion).
  patch->InsertLine(1, 0.5f);
  EXPECT_EQ(patch->GroupOf(4), 0u);  // lines 0 and 2 (old 1) are in no common group
  // Inserting a line between old lines 0 … with a crease of lines 0 and 2.
  auto second = MakeGrid(3, 2);
  const uint32_t down[] = {1, 4};
  const uint32_t top[] = {0, 2};
  const uint32_t bottom[] = {3, 5};
  second->AddDegenerateGroup(0x1, down, 2);
  second->AddDegenerateGroup(0x4, top, 2);
  second->AddDegenerateGroup(0x8, bottom, 2);
  second->SetFlags(Patch::flagLinesClosed);
  // Line 1 of three: prev 0, next 2 (old line 1): all three differ.
  second->InsertLine(1, 0.5f);
  ASSERT_EQ(second->GetVertexCount(), 9u);
  const uint32_t g = second->GroupOf(4);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(g, second->GroupOf(1));
  EXPECT_EQ(g, second->GroupOf(7));
  EXPECT_EQ(second->DegenerateGroups()[g - 1].flags, 0x1u);
  const uint32_t s = second->GroupOf(3);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(s, second->GroupOf(5));
  EXPECT_EQ(second->DegenerateGroups()[s - 1].flags, 0u);  // neither new vertex had a group
  EXPECT_EQ(second->DegenerateGroups()[s - 1].count, 2u);
  second->CleanupDegenerateGroups();
  EXPECT_EQ(second->DegenerateGroups().GetLength(), 4u);
}

TEST(MeshEditorPatchTest, CopyTakesEverythingButTheSeamList) {
  S3DMeshEditor editor;
  auto source = MakeGrid(2, 2, 2, nullptr, 0x3);
  source->SetName(u"part");
  source->SetLayer(2);
  source->EdgeSet().Add({0, 1});
  const uint32_t group[] = {0, 3};
  source->AddDegenerateGroup(0, group, 2);
  source->SetModified(false);
  Patch copy(&editor.SeamSets());
  copy.Copy(*source);
  EXPECT_EQ(copy.GetName(), source->GetName());
  EXPECT_EQ(copy.GetLayer(), 2u);
  EXPECT_EQ(copy.GetFlags(), 0x3u);
  EXPECT_EQ(copy.GetWeight(1, 3), 103.0f);
  EXPECT_EQ(copy.EdgeSet().GetLength(), 1u);
  EXPECT_EQ(Members(copy), Members(*source));
  EXPECT_TRUE(copy.IsModified() && copy.IsGeometryDirty() && copy.AreFacesDirty());
  // The copy is its own: edits do not reach the source.
  copy.RemoveVertices(0, 1);
  EXPECT_EQ(source->GetVertexCount(), 4u);
  EXPECT_EQ(Members(*source), (std::vector<uint32_t>{0, 3}));
}

TEST(MeshEditorPatchTest, LerpVertexClampsAndBlends) {
  float wa[2] = {0, 10}, wb[2] = {4, 20};
  Patch::VertexData a{{0, 0, 0}, {1, 0, 0}, {0, 0}, {0xFF0000FFu, 0}, wa, 2};
  const Patch::VertexData b{{4, 8, -4}, {0, 1, 0}, {1, 2}, {0x000000FFu, 0x10}, wb, 2};
  Patch::VertexData half = a;
  float wh[2] = {0, 10};
  half.weights = wh;
  Patch::LerpVertex(half, b, 0.5f);
  EXPECT_FLOAT_EQ(half.position.y, 4.0f);
  EXPECT_FLOAT_EQ(half.uv.v, 1.0f);
  EXPECT_FLOAT_EQ(wh[1], 15.0f);
  EXPECT_FLOAT_EQ(half.normal.x, half.normal.y);
  EXPECT_NEAR(half.normal.x * half.normal.x * 2, 1.0f, 1e-6);
  EXPECT_EQ(half.colors.rgbMul, 0x7F0000FEu);  // (0xFF × 128 >> 8) twice for blue
  EXPECT_EQ(half.colors.rgbAdd, 0x08u);
  Patch::LerpVertex(a, b, 7.0f);  // clamped to 1
  EXPECT_FLOAT_EQ(a.position.z, -4.0f);
  EXPECT_EQ(a.colors.rgbMul, 0x000000FFu);
  EXPECT_FLOAT_EQ(wa[0], 4.0f);
}

TEST(MeshEditorPatchTest, SizesPastTheCapsAreRefused) {
  Patch patch(nullptr);
  patch.InsertVertices(0, SSystem::kMaxMeshPatchVertices + 1);
  EXPECT_EQ(patch.GetVertexCount(), 0u);
  patch.InsertVertices(0, 4);
  patch.InsertVertices(4, 0xFFFFFFFF);  // the 32-bit sum would wrap
  EXPECT_EQ(patch.GetVertexCount(), 4u);
  // Texture coordinates and colours are not grown past the vertices.
  patch.SetGridSize(2, 2);
  patch.SetTexCoord(1, 1000000, {1, 1});
  patch.SetColors(0xFFFFFFFF, 0xFFFFFFFF, {0, 0});
  EXPECT_EQ(patch.TexCoords().GetLength(), 4u);
  EXPECT_EQ(patch.Colors().GetLength(), 4u);
  patch.SetTexCoord(1, 1, {0.5f, 0.25f});
  EXPECT_EQ(patch.TexCoords()[3].v, 0.25f);
}

}  // namespace
