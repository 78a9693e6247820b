// The editable mesh: patches, the weight-map table, shrinking points into
// groups and seam sets, seam smoothing and welding, bone weights and copies.
#include "common/zorvikgl/scene/s3d_mesh_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "mesh_editor_test_support.h"

namespace {

using ZorvikGL::S3DMeshEditor;
using Patch = S3DMeshEditor::Patch;
using Point = S3DMeshEditor::PatchPoint;
using Vec = Patch::Vector3;

// An editor with count open columns × lines patches; vertex i of patch p at
// (i % columns + 10 p, i / columns, 0).
struct Fixture {
  // Patches are constructed on the address of this editor's seam list, so the editor must exist
  // before them and stay in place while they are in use.
  S3DMeshEditor editor;
  explicit Fixture(uint32_t count, uint32_t columns = 2, uint32_t lines = 2) {
    // The step of 10 along x keeps the patches apart, so an averaged position shows which points
    // went into it.
    for (uint32_t p = 0; p < count; ++p) {
      auto* patch = new Patch(&editor.SeamSets());
      patch->InsertVertices(0, columns * lines);
      patch->InsertFaces(0, columns * lines);
      patch->SetGridSize(columns, lines);
      for (uint32_t i = 0; i < columns * lines; ++i) {
        patch->Positions()[i] = {float(i % columns + 10 * p), float(i / columns), 0};
      }
      editor.InsertPatch(p, patch);
    }
  }
  // Looks the patch up by its current index. Tests that remove or swap patches save the pointer
  // first.
  Patch* P(uint32_t i) { return editor.GetPatch(i); }
};

SSystem::SArray<Point> Points(std::initializer_list<Point> list) {
  SSystem::SArray<Point> points;
  for (const Point& p : list) {
    points.Add(p);
  }
  return points;
}

using mesh_editor_test::Members;

TEST(MeshEditorTest, WeightMapsReachEveryPatchAndPatchesJoinTheTable) {
  Fixture f(2);
  f.editor.InsertWeightMap(0, u"a");
  f.editor.InsertWeightMap(7, u"b");  // past the end: appended
  ASSERT_EQ(f.editor.GetWeightMapCount(), 2u);
  EXPECT_EQ(f.editor.GetWeightMapName(1), u"b");
  EXPECT_EQ(f.editor.GetWeightMapInfo(1).matrix[5], 1.0f);
  EXPECT_EQ(f.editor.GetWeightMapInfo(1).matrix[4], 0.0f);
  for (uint32_t p = 0; p < 2; ++p) {
    ASSERT_EQ(f.P(p)->GetWeightMapCount(), 2u);
    // Weights are stored map after map, each with one value per vertex: 2 maps * 4 vertices = 8,
    // and map m, vertex v is at m * 4 + v.
    ASSERT_EQ(f.P(p)->Weights().GetLength(), 8u);
    EXPECT_EQ(f.P(p)->GetWeight(1, 3), 0.0f);
  }
  f.P(0)->Weights()[4 + 2] = 0.5f;  // map b, vertex 2
  // The swap must move the per-patch weights along with the table entry, so the 0.5 written to map
  // 1 is then read from map 0.
  f.editor.SwapWeightMaps(0, 1);
  EXPECT_EQ(f.editor.GetWeightMapName(0), u"b");
  EXPECT_EQ(f.P(0)->GetWeight(0, 2), 0.5f);
  // A patch with other maps is matched to the table on insertion.
  auto* extra = new Patch(&f.editor.SeamSets());
  extra->InsertVertices(0, 3);
  extra->SetWeightMapCount(5);
  // A position past the end appends, and the return value is the index actually used.
  EXPECT_EQ(f.editor.InsertPatch(99, extra), 2);
  EXPECT_EQ(extra->GetWeightMapCount(), 2u);
  EXPECT_EQ(extra->Weights().GetLength(), 6u);
  // Flag 0x1 marks a bone map. Map 0 then drops out of the attribute list, which leaves map 1
  // alone.
  f.editor.GetWeightMapInfo(0).flags = 0x1;
  SSystem::SArray<uint32_t> attributes;
  f.editor.ListAttributeMaps(attributes);
  ASSERT_EQ(attributes.GetLength(), 1u);
  EXPECT_EQ(attributes[0], 1u);
  // The count is clipped to the maps that exist, so asking for 9 from index 1 removes one.
  // Afterwards index 1 is past the end and nothing is removed.
  EXPECT_EQ(f.editor.RemoveWeightMaps(1, 9), 1u);
  EXPECT_EQ(f.P(1)->GetWeightMapCount(), 1u);
  EXPECT_EQ(f.editor.RemoveWeightMaps(1, 1), 0u);
}

TEST(MeshEditorTest, ShrinkingWithinOnePatchMakesAGroupAndNoSeamSet) {
  Fixture f(2);
  // Both points are in one patch, so a degenerate group is enough; seam sets only join different
  // patches. The flags argument ends up on the new group.
  f.editor.ShrinkPoints(Points({{f.P(0), 3}, {f.P(0), 1}}), 0x4);
  ASSERT_EQ(f.P(0)->DegenerateGroups().GetLength(), 1u);
  EXPECT_EQ(f.P(0)->DegenerateGroups()[0].flags, 0x4u);
  EXPECT_EQ(Members(*f.P(0)), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(f.editor.SeamSets().GetLength(), 0u);
  EXPECT_TRUE(f.editor.IsUpdateNeeded());
}

TEST(MeshEditorTest, ShrinkingAcrossPatchesMakesOneSeamSetAndNoGroup) {
  Fixture f(2);
  f.editor.ShrinkPoints(Points({{f.P(1), 0}, {f.P(0), 1}}), 0);
  EXPECT_EQ(f.P(0)->DegenerateGroups().GetLength(), 0u);
  EXPECT_EQ(f.P(1)->DegenerateGroups().GetLength(), 0u);
  ASSERT_EQ(f.editor.SeamSets().GetLength(), 1u);
  const auto& set = f.editor.SeamSets()[0]->points;
  ASSERT_EQ(set.GetLength(), 2u);
  // In patch order (by address), one representative each.
  EXPECT_NE(set[0].patch, set[1].patch);
  // The result is the index of the set holding the point, or -1 when no set does.
  EXPECT_EQ(f.editor.FindSeamSet({f.P(0), 1}), 0);
  EXPECT_EQ(f.editor.FindSeamSet({f.P(0), 0}), -1);
}

TEST(MeshEditorTest, ShrinkingAPointOfAGroupMergesTheWholeGroup) {
  Fixture f(1, 3, 2);
  f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(0), 1}}), 0x8);
  // Vertex 1 already belongs to the group {0, 1}, so vertex 5 joins that group instead of starting
  // a second one.
  f.editor.ShrinkPoints(Points({{f.P(0), 1}, {f.P(0), 5}}), 0);
  ASSERT_EQ(f.P(0)->DegenerateGroups().GetLength(), 1u);
  EXPECT_EQ(Members(*f.P(0)), (std::vector<uint32_t>{0, 1, 5}));
  // A seam set reached through a group member merges too.
  Fixture g(2);
  g.editor.ShrinkPoints(Points({{g.P(0), 0}, {g.P(0), 2}}), 0);
  g.editor.ShrinkPoints(Points({{g.P(0), 0}, {g.P(1), 3}}), 0);
  ASSERT_EQ(g.editor.SeamSets().GetLength(), 1u);
  // Shrinking vertex 2 (the group's other member) with patch 1's vertex 1
  // gathers all of it: the group and both of patch 1's points.
  g.editor.ShrinkPoints(Points({{g.P(0), 2}, {g.P(1), 1}}), 0);
  ASSERT_EQ(g.editor.SeamSets().GetLength(), 1u);
  EXPECT_EQ(Members(*g.P(0)), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(Members(*g.P(1)), (std::vector<uint32_t>{1, 3}));
  // Four vertices are merged, yet the set has two entries: one representative per patch, with the
  // groups {0, 2} and {1, 3} tying in the rest.
  EXPECT_EQ(g.editor.SeamSets()[0]->points.GetLength(), 2u);
}

TEST(MeshEditorTest, UntiShrinkingAPointOfASeamSetDeletesTheSet) {
  Fixture f(3);
  f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(1), 0}, {f.P(2), 0}}), 0);
  f.editor.ShrinkPoints(Points({{f.P(0), 3}, {f.P(1), 3}}), 0);
  ASSERT_EQ(f.editor.SeamSets().GetLength(), 2u);
  // Releasing one of the three points dissolves the whole set rather than shrinking it to two. The
  // other set then moves from index 1 to 0.
  f.editor.UntiShrinkPoint({f.P(2), 0});
  ASSERT_EQ(f.editor.SeamSets().GetLength(), 1u);
  EXPECT_EQ(f.editor.FindSeamSet({f.P(0), 3}), 0);
  EXPECT_EQ(f.editor.FindSeamSet({f.P(0), 0}), -1);
}

TEST(MeshEditorTest, PointFlagsGoToTheSetAndTheGroup) {
  Fixture f(2);
  // Makes the group {0, 1} in patch 0 and a seam set from it to vertex 0 of patch 1.
  f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(0), 1}, {f.P(1), 0}}), 0);
  f.editor.ShrinkPoints(Points({{f.P(1), 2}, {f.P(1), 3}}), 0x2);
  f.editor.SetPointFlags(Points({{f.P(0), 1}}), 0x1);
  EXPECT_EQ(f.editor.SeamSets()[0]->flags, 0x1u);
  EXPECT_EQ(f.P(0)->GroupFlags(0), 0x1u);
  // Flags of all given points are combined: vertex 0 brings 0x1 from the seam set and vertex 3
  // brings 0x2 from its group, together 0x3.
  EXPECT_EQ(f.editor.GetPointFlags(Points({{f.P(1), 0}, {f.P(1), 3}})), 0x3u);
  EXPECT_EQ(f.editor.GetPointFlags(Points({{f.P(0), 2}})), 0u);
}

// Two patches whose seam entries carry unit normals at the given angle
// apart, both tilted evenly off +z in the x-z plane.
void SeamNormals(Fixture& f, float degrees) {
  // Half the angle in radians: 60 degrees apart tilts each normal by 30, giving x of 0.5 and -0.5.
  // The x parts cancel in the average, so a smoothed normal is exactly +z.
  const float half = degrees * 3.14159265f / 360.0f;
  f.P(0)->Normals()[0] = {std::sin(half), 0, std::cos(half)};
  f.P(1)->Normals()[0] = {-std::sin(half), 0, std::cos(half)};
}

TEST(MeshEditorTest, SeamSmoothingByAngle) {
  struct Case {
    float apart;
    bool shared;
  };
  // 88 and 92 bracket the 90 degree limit closely; the limit itself is not covered.
  const Case cases[] = {{60, true}, {120, false}, {88, true}, {92, false}};
  for (const Case& c : cases) {
    Fixture f(2);
    f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(1), 0}}), 0);
    SeamNormals(f, c.apart);
    S3DMeshEditor::BuildParam param;
    // Flag 0x4 switches the angle limit on. Without it the angle is ignored and normals are
    // averaged however far apart they are.
    param.flags = 0x4;
    param.angle = 90;
    f.editor.SmoothSeams(param);
    const Vec& n0 = f.P(0)->Normals()[0];
    const Vec& n1 = f.P(1)->Normals()[0];
    if (c.shared) {
      EXPECT_NEAR(n0.x, 0, 1e-6) << c.apart;
      EXPECT_NEAR(n0.z, 1, 1e-6) << c.apart;
      EXPECT_NEAR(n1.x, 0, 1e-6) << c.apart;
    } else {
      // Past the limit each side keeps its own normal, so for 120 degrees x stays at sin(60) and
      // its negative.
      EXPECT_NEAR(n0.x, std::sin(c.apart * 3.14159265f / 360), 1e-6) << c.apart;
      EXPECT_NEAR(n1.x, -n0.x, 1e-6) << c.apart;
    }
    // Positions meet at the average either way: (0 + 10) / 2.
    EXPECT_FLOAT_EQ(f.P(0)->Positions()[0].x, 5.0f);
    EXPECT_FLOAT_EQ(f.P(1)->Positions()[0].x, 5.0f);
  }
  // Without the flag every seam is smoothed; a set with flag 0x1 is not.
  Fixture f(2);
  f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(1), 0}}), 0);
  SeamNormals(f, 170);
  f.editor.SmoothSeams({});
  EXPECT_NEAR(f.P(0)->Normals()[0].z, 1, 1e-6);
  Fixture kept(2);
  // A set with flag 0x1 is skipped altogether: its positions stay apart as well, so x remains 0
  // instead of moving to 5.
  kept.editor.ShrinkPoints(Points({{kept.P(0), 0}, {kept.P(1), 0}}), 0x1);
  SeamNormals(kept, 60);
  kept.editor.SmoothSeams({});
  EXPECT_EQ(kept.P(0)->Positions()[0].x, 0.0f);
}

TEST(MeshEditorTest, WeldingMovesGroupsAndSeamsToTheirCentroids) {
  Fixture f(2);
  // Vertices 0 and 3 lie at (0, 0) and (1, 1), so their group meets at (0.5, 0.5).
  f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(0), 3}}), 0);
  f.editor.ShrinkPoints(Points({{f.P(0), 1}, {f.P(1), 1}}), 0);
  f.editor.WeldShrunkPoints();
  EXPECT_FLOAT_EQ(f.P(0)->Positions()[0].x, 0.5f);
  EXPECT_FLOAT_EQ(f.P(0)->Positions()[3].y, 0.5f);
  EXPECT_FLOAT_EQ(f.P(0)->Positions()[1].x, 6.0f);  // (1 + 11) / 2
  EXPECT_FLOAT_EQ(f.P(1)->Positions()[1].x, 6.0f);
  // Patch 1 has no group and moves only through the seam, which must still mark its geometry as
  // changed.
  EXPECT_TRUE(f.P(1)->IsGeometryDirty());
}

TEST(MeshEditorTest, BoneWeightsNormalizedAndLimitedToFour) {
  // Two vertices, so the weight of map k for vertex v is at k * 2 + v.
  Fixture f(1, 2, 1);
  for (uint32_t k = 0; k < 7; ++k) {
    f.editor.InsertWeightMap(k, u"w");
    f.editor.GetWeightMapInfo(k).flags = k == 6 ? 0 : 0x1;  // map 6 is an attribute
  }
  Patch& patch = *f.P(0);
  // Vertex 0: six positive bone weights, two equal; map 6 never changes.
  const float w0[7] = {0.1f, 0.6f, 0.3f, 0.3f, 0.05f, 0.2f, 9.0f};
  for (uint32_t k = 0; k < 7; ++k) {
    patch.Weights()[k * 2] = w0[k];
  }
  // Cleared so that the later check shows the limiting itself marks the patch as modified.
  patch.SetModified(false);
  f.editor.LimitBoneWeights();
  // The four largest bone weights are kept, including both equal ones, and divided by their sum of
  // 1.4; 0.1 and 0.05 become zero. The 9 belongs to an attribute map and takes no part in choice
  // or sum.
  const float sum = 0.6f + 0.3f + 0.3f + 0.2f;
  const float expected[7] = {0, 0.6f / sum, 0.3f / sum, 0.3f / sum, 0, 0.2f / sum, 9.0f};
  for (uint32_t k = 0; k < 7; ++k) {
    EXPECT_FLOAT_EQ(patch.GetWeight(k, 0), expected[k]) << k;
    EXPECT_EQ(patch.GetWeight(k, 1), 0.0f);  // no positive weights: untouched
  }
  EXPECT_TRUE(patch.IsModified());
  // Vertex 1 gets bone weights 2 and 6, which normalize to 2 / 8 and 6 / 8.
  patch.Weights()[1] = 2;
  patch.Weights()[2 * 2 + 1] = 6;
  f.editor.NormalizeBoneWeights();
  EXPECT_FLOAT_EQ(patch.GetWeight(0, 1), 0.25f);
  EXPECT_FLOAT_EQ(patch.GetWeight(2, 1), 0.75f);
  EXPECT_FLOAT_EQ(patch.GetWeight(6, 0), 9.0f);
}

TEST(MeshEditorTest, CopyRenamesSeamPatchesAndOwnsItsData) {
  Fixture f(2);
  f.editor.InsertWeightMap(0, u"w");
  f.editor.ShrinkPoints(Points({{f.P(0), 1}, {f.P(1), 2}}), 0x1);
  // Cleared before copying, to show below that Copy leaves its source unmodified.
  f.editor.SetModified(false);
  S3DMeshEditor copy;
  copy.Copy(f.editor);
  ASSERT_EQ(copy.GetPatchCount(), 2u);
  ASSERT_EQ(copy.SeamSets().GetLength(), 1u);
  const auto& points = copy.SeamSets()[0]->points;
  // Each seam entry must point at a patch of the copy. One left pointing at the source would tie
  // the two editors together.
  for (const Point& p : points) {
    EXPECT_GE(copy.FindPatch(p.patch), 0);
    EXPECT_EQ(f.editor.FindPatch(p.patch), -1);
  }
  EXPECT_EQ(copy.SeamSets()[0]->flags, 0x1u);
  EXPECT_EQ(copy.GetWeightMapName(0), u"w");
  EXPECT_TRUE(copy.IsUpdateNeeded());
  EXPECT_FALSE(f.editor.IsModified());
  // The copy's patches renumber the copy's seams only.
  copy.GetPatch(0)->InsertVertices(0, 1);
  EXPECT_EQ(f.editor.SeamSets()[0]->points.GetLength(), 2u);
  // Entries are ordered by patch address, which can differ from run to run, so the one for patch 0
  // is found by comparing pointers.
  EXPECT_EQ(copy.SeamSets()[0]->points[copy.SeamSets()[0]->points[0].patch == copy.GetPatch(0) ? 0 : 1].vertex, 2u);
  for (const Point& p : f.editor.SeamSets()[0]->points) {
    EXPECT_TRUE(p.vertex == 1 || p.vertex == 2);
  }
}

TEST(MeshEditorTest, RemovingAPatchDropsItsSeamEntries) {
  Fixture f(3);
  f.editor.ShrinkPoints(Points({{f.P(0), 0}, {f.P(1), 0}, {f.P(2), 0}}), 0);
  // Saved for comparison only; the pointer must not be dereferenced once the patch is removed.
  Patch* second = f.P(1);
  f.editor.RemovePatch(1);
  ASSERT_EQ(f.editor.GetPatchCount(), 2u);
  for (const Point& p : f.editor.SeamSets()[0]->points) {
    EXPECT_NE(p.patch, second);
  }
  // The set outlives the removal because two patches still share the point.
  EXPECT_EQ(f.editor.SeamSets()[0]->points.GetLength(), 2u);
  Patch* first = f.P(0);
  f.editor.SwapPatches(0, 1);
  EXPECT_EQ(f.P(1), first);
  // Index 5 does not exist, so the call must leave the order as it is.
  f.editor.SwapPatches(0, 5);
  EXPECT_EQ(f.P(1), first);
}

TEST(MeshEditorTest, UpdateRecomputesOnlyWhenNeeded) {
  Fixture f(1);
  f.editor.Update({});
  EXPECT_FALSE(f.editor.IsUpdateNeeded());
  // With columns along +x and lines along +y the computed normal points to -z, so the grid faces
  // away from +z.
  EXPECT_NEAR(f.P(0)->Normals()[0].z, -1.0f, 1e-6);
  EXPECT_EQ(f.P(0)->DrawnVertices().GetLength(), 4u);
  // Writing a normal directly does not request an update, so a value that survives the next call
  // proves that nothing was recomputed.
  f.P(0)->Normals()[0] = {1, 0, 0};
  f.editor.Update({});  // nothing needed: the normal stays
  EXPECT_EQ(f.P(0)->Normals()[0].x, 1.0f);
}

}  // namespace
