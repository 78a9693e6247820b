// The edit interface, its replaying bridges and the mesh holder: edits that
// stay local without synchronised bridges, replays by patch index to every
// other synchronised bridge of one owner (owner first, then controllers),
// the checks each target makes on its own, and the holder's current patch,
// weight map and selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"
#include "mesh_bridge_test_support.h"

namespace MeshBridgeTest {

using ZorvikGL::S3DMeshEditorInterface;
using ZorvikGL::S3DMeshEditorObject;
using Point = S3DMeshEditor::PatchPoint;
using Vec = Patch::Vector3;

// Collects the x of each vertex in storage order, line after line. A grid of 3 columns and 2 lines
// gives 0, 1, 2, 0, 1, 2, so a removed column shows up as a gap in both halves.
std::vector<float> Xs(const Patch& patch) {
  std::vector<float> xs;
  for (const Vec& p : patch.Positions()) {
    xs.push_back(p.x);
  }
  return xs;
}

std::vector<float> Weights(const Patch& patch) { return {patch.Weights().begin(), patch.Weights().end()}; }

// Appends count maps at the indices 0 to count - 1, so the table should be empty beforehand. The
// name ends in one character counted up from '0', which is a digit as long as count is at most 10.
// The temporary string lives until the InsertWeightMap call has returned.
void AddMaps(S3DMeshEditor& mesh, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    mesh.InsertWeightMap(k, (u"map" + std::u16string(1, char16_t(u'0' + k))).c_str());
  }
}

// An owner item (not a bridge) with bridges a, b, c as its controllers.
struct MeshEditorBridges : ::testing::Test {
  // Declaration order matters in this fixture. The initialisers of a, b and c call Add, which uses
  // log and owner, so both must come before them. Members are destroyed in reverse, so owner goes
  // before the log that the bridges point to, and the engine goes last.
  EngineScope engine;
  std::vector<std::string> log;
  ProbeItem owner;
  MeshBridge* a = Add("a");
  MeshBridge* b = Add("b");
  MeshBridge* c = Add("c");

  MeshBridge* Add(const std::string& name) {
    auto* bridge = new MeshBridge(name, &log);
    // The order of the Add calls sets the controller index, and with it the order in which replays
    // and notifications arrive.
    owner.AddController(bridge);
    return bridge;
  }
  // The same 3 × 2 patch in every mesh.
  void SameGrids(uint32_t columns = 3, uint32_t lines = 2) {
    for (MeshBridge* m : {a, b, c}) {
      AddGrid(m->mesh, columns, lines);
    }
  }
  // Leaves IsUpdateNeeded and IsModified both false, so a flag found set later must come from an
  // edit made after this call.
  static void Clean(MeshBridge* m) {
    m->mesh.Update({});
    m->mesh.SetModified(false);
  }
};

TEST_F(MeshEditorBridges, AnEditWithoutSynchronisedBridgesChangesOnlyTheLocalMesh) {
  SameGrids();
  b->synchronized = false;
  c->synchronized = false;
  for (MeshBridge* m : {a, b, c}) {
    Clean(m);
  }
  // Starting from 3 columns, 2 lines and 1 patch, these three edits leave 2 columns, 3 lines and 2
  // patches in a. Each edit changes a different count, so the checks on b and c would catch any
  // one of them being replayed.
  a->RemoveColumn(a->GetPatchAt(0), 1);
  a->InsertLine(a->GetPatchAt(0), 1, 0.5f);
  a->AddPatch(a->CreatePatch());
  EXPECT_EQ(a->GetPatchAt(0)->GetColumns(), 2u);
  EXPECT_EQ(a->GetPatchAt(0)->GetLines(), 3u);
  EXPECT_EQ(a->GetPatchCount(), 2u);
  EXPECT_TRUE(a->mesh.IsUpdateNeeded());
  for (MeshBridge* m : {b, c}) {
    EXPECT_EQ(m->GetPatchCount(), 1u) << m->name;
    EXPECT_EQ(m->GetPatchAt(0)->GetColumns(), 3u) << m->name;
    EXPECT_EQ(m->GetPatchAt(0)->GetLines(), 2u) << m->name;
    EXPECT_FALSE(m->mesh.IsUpdateNeeded()) << m->name;
    EXPECT_FALSE(m->mesh.IsModified()) << m->name;
  }
  // An unsynchronised sender does not send either.
  b->synchronized = true;
  // b could receive again at this point, so its unchanged 3 columns show that the sender's own
  // flag is checked as well.
  a->synchronized = false;
  a->RemoveColumn(a->GetPatchAt(0), 0);
  EXPECT_EQ(b->GetPatchAt(0)->GetColumns(), 3u);
  // Nor does a bridge without an owner.
  MeshBridge alone("alone", &log);
  AddGrid(alone.mesh, 3, 2);
  // With no owner there are no other bridges to look for, but the local edit must still be
  // applied.
  alone.RemoveColumn(alone.GetPatchAt(0), 0);
  EXPECT_EQ(alone.GetPatchAt(0)->GetColumns(), 2u);
}

TEST_F(MeshEditorBridges, ReplayedPatchesDropOrKeepTheSourceWeights) {
  // The three meshes have 2, 3 and 1 weight maps on purpose: b needs more weights per vertex than
  // the sender supplies, and c needs fewer.
  AddMaps(a->mesh, 2);
  AddMaps(b->mesh, 3);
  AddMaps(c->mesh, 1);
  Patch* source = a->CreatePatch();
  source->InsertVertices(0, 2);
  source->InsertFaces(0, 2);
  source->SetGridSize(2, 1);
  source->Positions()[1] = {4, 5, 6};
  // Two vertices times two maps make four weights, stored one whole map after the other: map 0
  // holds 1 and 2, map 1 holds 3 and 4.
  source->Weights()[0] = 1, source->Weights()[1] = 2, source->Weights()[2] = 3, source->Weights()[3] = 4;
  EXPECT_EQ(a->AddPatch(source), 0u);
  ASSERT_EQ(b->GetPatchCount(), 1u);
  ASSERT_EQ(c->GetPatchCount(), 1u);
  EXPECT_NE(b->GetPatchAt(0), source) << "each target holds a copy";
  EXPECT_EQ(b->GetPatchAt(0)->Positions()[1].z, 6.0f);
  EXPECT_EQ(b->GetPatchAt(0)->GetWeightMapCount(), 3u);
  // The copy is sized for the target's own table: 2 vertices times 3 maps give 6 zeros in b, while
  // c gets 2.
  EXPECT_EQ(Weights(*b->GetPatchAt(0)), std::vector<float>(6, 0.0f)) << "an added patch arrives without weights";
  EXPECT_EQ(Weights(*c->GetPatchAt(0)), std::vector<float>(2, 0.0f));
  EXPECT_EQ(Weights(*a->GetPatchAt(0)), (std::vector<float>{1, 2, 3, 4})) << "the sender keeps its own";

  Patch* inserted = a->CreatePatch();
  inserted->InsertVertices(0, 2);
  inserted->Weights()[0] = 5, inserted->Weights()[1] = 6, inserted->Weights()[2] = 7, inserted->Weights()[3] = 8;
  EXPECT_EQ(a->InsertPatchAt(0, inserted), 0u);
  ASSERT_EQ(b->GetPatchCount(), 2u);
  EXPECT_EQ(b->FindPatch(b->GetPatchAt(1)), 1);
  EXPECT_EQ(b->GetPatchAt(1)->Positions()[1].z, 6.0f) << "inserted in front of the added one";
  // Because weights are stored map by map, a missing map is added as a block at the end: {5, 6},
  // {7, 8}, {0, 0}. The single map in c keeps the first block, {5, 6}.
  EXPECT_EQ(Weights(*b->GetPatchAt(0)), (std::vector<float>{5, 6, 7, 8, 0, 0})) << "kept, a third map of zeros";
  EXPECT_EQ(Weights(*c->GetPatchAt(0)), (std::vector<float>{5, 6})) << "kept up to the one map";
  // An index past the end inserts at the end, everywhere.
  EXPECT_EQ(a->InsertPatchAt(99, a->CreatePatch()), 2u);
  EXPECT_EQ(b->GetPatchCount(), 3u);
  EXPECT_EQ(b->GetPatchAt(2)->GetVertexCount(), 0u);
}

TEST_F(MeshEditorBridges, RemoveColumnReachesEverySynchronisedMesh) {
  SameGrids(4, 2);
  a->RemoveColumn(a->GetPatchAt(0), 1);
  for (MeshBridge* m : {a, b, c}) {
    EXPECT_EQ(m->GetPatchAt(0)->GetColumns(), 3u) << m->name;
    // The x values of each line were 0, 1, 2, 3. Taking out column 1 leaves 0, 2, 3 in both lines,
    // so the vertices behind the gap have moved up.
    EXPECT_EQ(Xs(*m->GetPatchAt(0)), (std::vector<float>{0, 2, 3, 0, 2, 3})) << m->name;
    EXPECT_TRUE(m->mesh.IsUpdateNeeded()) << m->name;
  }
  // Sent from the middle bridge, it reaches the first and the last.
  b->SwapLine(b->GetPatchAt(0), 0, 1);
  // Column 3 equals the current column count, so this inserts behind the last column and brings
  // the grid back to 4.
  b->InsertColumn(b->GetPatchAt(0), 3, 0.5f);
  for (MeshBridge* m : {a, b, c}) {
    EXPECT_EQ(m->GetPatchAt(0)->GetColumns(), 4u) << m->name;
    EXPECT_EQ(m->GetPatchAt(0)->Positions()[0].y, 1.0f) << m->name;
  }
  // Patch order and removal travel by index.
  for (MeshBridge* m : {a, b, c}) {
    // The grids are added straight to the meshes and not through a bridge, so nothing is replayed
    // and each mesh gets exactly one second patch. Its x offset of 100 identifies it after the
    // swap.
    AddGrid(m->mesh, 2, 2, 100);
  }
  c->SwapPatchOrder(0, 1);
  for (MeshBridge* m : {a, b, c}) {
    EXPECT_EQ(m->GetPatchAt(0)->Positions()[0].x, 100.0f) << m->name;
  }
  a->RemovePatchAt(0);
  for (MeshBridge* m : {a, b, c}) {
    ASSERT_EQ(m->GetPatchCount(), 1u) << m->name;
    EXPECT_EQ(m->GetPatchAt(0)->GetColumns(), 4u) << m->name;
  }
}

TEST_F(MeshEditorBridges, AReplayATargetCannotApplyLeavesItAndStillReachesTheOthers) {
  AddGrid(a->mesh, 3, 5);
  AddGrid(b->mesh, 3, 2);  // fewer lines than the edits name
  AddGrid(c->mesh, 3, 5);
  // Clears the flags left by building the grid. Without this the IsUpdateNeeded check below could
  // not tell a skipped replay from an applied one.
  Clean(b);
  struct Edit {
    const char* name;
    void (*run)(MeshBridge*);
    // The expected line count in c after this edit. The edits build on each other: 5 lines become
    // 4, then 5 again, and the swap keeps 5.
    uint32_t linesInC;
  };
  const Edit edits[] = {
      {"remove line 3", [](MeshBridge* m) { m->RemoveLine(m->GetPatchAt(0), 3); }, 4},
      {"insert line 4", [](MeshBridge* m) { m->InsertLine(m->GetPatchAt(0), 4, 0.5f); }, 5},
      {"swap lines 0 and 3", [](MeshBridge* m) { m->SwapLine(m->GetPatchAt(0), 0, 3); }, 5},
  };
  for (const Edit& edit : edits) {
    edit.run(a);
    EXPECT_EQ(b->GetPatchAt(0)->GetLines(), 2u) << edit.name;
    EXPECT_EQ(b->GetPatchAt(0)->GetVertexCount(), 6u) << edit.name;
    EXPECT_FALSE(b->mesh.IsUpdateNeeded()) << edit.name << ": nothing to recompute";
    EXPECT_EQ(c->GetPatchAt(0)->GetLines(), edit.linesInC) << edit.name;
  }
  EXPECT_EQ(c->GetPatchAt(0)->Positions()[0].y, a->GetPatchAt(0)->Positions()[0].y);
  // A patch the sender's mesh does not hold is index kNoPatch everywhere.
  Patch stray(&a->mesh.SeamSets());
  // The stray patch shares a's seam sets but was never added to the mesh, so looking it up there
  // finds no index to send.
  a->RemoveColumn(&stray, 0);
  a->UntiShrinkPoints({&stray, 0});
  EXPECT_EQ(c->GetPatchAt(0)->GetColumns(), 3u);
  // Patch indices past a target's patches change nothing there.
  AddGrid(a->mesh, 3, 2);
  AddGrid(c->mesh, 3, 2);
  // The edit travels as patch index 1. b has a patch at index 0 alone, so it must ignore the edit
  // and not apply it to another patch.
  a->RemoveColumn(a->GetPatchAt(1), 0);
  EXPECT_EQ(b->GetPatchCount(), 1u);
  EXPECT_EQ(b->GetPatchAt(0)->GetColumns(), 3u);
  EXPECT_EQ(c->GetPatchAt(1)->GetColumns(), 2u);
  a->RemovePatchAt(1);
  EXPECT_EQ(b->GetPatchCount(), 1u);
  EXPECT_EQ(c->GetPatchCount(), 1u);
}

TEST_F(MeshEditorBridges, FaceReplaysCopyValuesOnlyWhereBothMeshesHaveTheFace) {
  AddGrid(a->mesh, 3, 3);
  AddGrid(b->mesh, 3, 2);  // 6 faces
  AddGrid(c->mesh, 3, 3);  // 9 faces
  for (MeshBridge* m : {a, b, c}) {
    m->mesh.Update({});
  }
  Patch* p = a->GetPatchAt(0);
  // SetFace acts on a's patch directly and tells nobody. The other meshes learn of the new values
  // through NotifyUpdateFace, which gets the faces to copy and not their values.
  p->SetFace(1, -1, 2);
  p->SetFace(7, 0, 1);
  S3DMeshEditorInterface::FaceSet faces;
  faces.Add({p, 1});
  faces.Add({p, 7});
  faces.Add({p, 40});  // no such face anywhere
  a->NotifyUpdateFace(faces);
  EXPECT_EQ(b->GetPatchAt(0)->FaceMap()[1], -1);
  EXPECT_EQ(b->GetPatchAt(0)->FaceShifter()[1], 2);
  // Face 1 and face 7 come from the same call, so one face that does not fit must not stop the
  // others from being copied.
  EXPECT_EQ(b->GetPatchAt(0)->GetFaceCount(), 6u) << "face 7 is past b's faces: nothing grows";
  EXPECT_EQ(c->GetPatchAt(0)->FaceMap()[7], 0);
  EXPECT_EQ(c->GetPatchAt(0)->FaceShifter()[7], 1);
  EXPECT_EQ(c->GetPatchAt(0)->GetFaceCount(), 9u);
  // The copied value takes effect at the next update: face 1 reversed.
  Patch* target = c->GetPatchAt(0);
  EXPECT_TRUE(target->AreFacesDirty());
  c->mesh.Update({});
  // In a grid of 3 by 3 vertices, vertex 2 is the corner at the end of the first line and touches
  // the second quad, face 1. Vertex 0 touches face 0, which was not changed.
  EXPECT_TRUE(target->IsDrawnReversed(2)) << "vertex 2 lies only on face 1";
  EXPECT_FALSE(target->IsDrawnReversed(0));
}

TEST_F(MeshEditorBridges, PointReplaysResolveEachPatchInTheTarget) {
  SameGrids(2, 2);
  for (MeshBridge* m : {a, b, c}) {
    AddGrid(m->mesh, 2, 2, 10);
  }
  // b has no third patch: the points naming it are dropped there only.
  AddGrid(a->mesh, 2, 2, 20);
  AddGrid(c->mesh, 2, 2, 20);
  Patch* p0 = a->GetPatchAt(0);
  Patch* p1 = a->GetPatchAt(1);
  Patch* p2 = a->GetPatchAt(2);
  S3DMeshEditorInterface::PointSet points;
  // The points name patches of a by pointer. Each target has to turn them into its own patches by
  // index, since a's pointers mean nothing in b or c.
  points.Add({p0, 1});
  points.Add({p1, 0});
  points.Add({p2, 0});
  points.Add({p0, 99});  // no such vertex: left out everywhere
  a->ShrinkPoints(points, 0x1);
  for (MeshBridge* m : {a, c}) {
    ASSERT_EQ(m->mesh.SeamSets().GetLength(), 1u) << m->name;
    // Of the four points sent, vertex 99 is dropped everywhere, which leaves 3 in a and c. b also
    // lacks patch 2 and keeps 2.
    EXPECT_EQ(m->mesh.SeamSets()[0]->points.GetLength(), 3u) << m->name;
    EXPECT_EQ(m->mesh.SeamSets()[0]->flags, 0x1u) << m->name;
  }
  ASSERT_EQ(b->mesh.SeamSets().GetLength(), 1u);
  EXPECT_EQ(b->mesh.SeamSets()[0]->points.GetLength(), 2u) << "merged across the patches it has";
  EXPECT_EQ(b->mesh.FindSeamSet({b->GetPatchAt(1), 0}), 0);
  // Flags follow; undoing the merge of one point deletes the set everywhere.
  points.RemoveAll();
  // One member is enough to name the whole set. p1 is used because b has that patch; p2 would be
  // dropped there and b's set would not be reached.
  points.Add({p1, 0});
  a->ChangeDegeneratedPointFlag(points, 0);
  EXPECT_EQ(c->mesh.SeamSets()[0]->flags, 0u);
  EXPECT_EQ(b->mesh.SeamSets()[0]->flags, 0u);
  a->UntiShrinkPoints({p1, 0});
  for (MeshBridge* m : {a, b, c}) {
    EXPECT_EQ(m->mesh.SeamSets().GetLength(), 0u) << m->name;
  }
}

TEST_F(MeshEditorBridges, VertexNotificationsReachTheOthersInOrderWithPatchIndices) {
  SameGrids(2, 2);
  for (MeshBridge* m : {a, b, c}) {
    AddGrid(m->mesh, 2, 2, 10);
    Clean(m);
  }
  c->synchronized = false;
  // Added after c, so d has the last controller index. Its entry shows that a skipped bridge in
  // between does not end the round.
  MeshBridge* d = Add("d");
  AddGrid(d->mesh, 2, 2);
  S3DMeshEditor::Selection moved;
  // Given as patch 1 before patch 0, while the log expects 0.2 before 1.3, so the points arrive
  // ordered by patch.
  moved.Add({b->GetPatchAt(1), 3, 1.0f});
  moved.Add({b->GetPatchAt(0), 2, 0.5f});
  b->NotifyUpdateVertex(moved);
  // Comparing the whole log also proves that building and cleaning the meshes reported nothing. d
  // holds a single patch and is still told of 1.3: unlike the edits above, a notification carries
  // plain indices that are not matched against the receiver's patches.
  EXPECT_EQ(log, (std::vector<std::string>{"a:0.2 1.3 from-other", "d:0.2 1.3 from-other"}))
      << "owner first (not a bridge here), then controllers by index, without the sender and c";
  EXPECT_TRUE(b->mesh.IsUpdateNeeded());
}

// ---- the holder

// An edit of the holder with the index it keeps before and after.
struct IndexRow {
  // Names the row in a failure message.
  const char* edit;
  int32_t before;
  void (*run)(S3DMeshEditorObject&);
  int32_t after;
};

struct MeshEditorHolder : ::testing::Test {
  EngineScope engine;
  S3DMeshEditorObject object;

  template <size_t N>
  void RunRows(const IndexRow (&rows)[N], void (S3DMeshEditorObject::*set)(int32_t),
               int32_t (S3DMeshEditorObject::*get)() const) {
    // The index is set anew for each row, but the object is not reset. Every row works on what the
    // rows before it left behind, so reordering or removing one changes the meaning of those that
    // follow.
    for (const IndexRow& row : rows) {
      (object.*set)(row.before);
      row.run(object);
      EXPECT_EQ((object.*get)(), row.after) << row.edit;
    }
  }
};

TEST_F(MeshEditorHolder, StartsWithTheBuildDefaultsAndAnswersAsAPlainInterface) {
  EXPECT_EQ(object.GetBuildParam().flags, 5u);
  EXPECT_EQ(object.GetBuildParam().angle, 30.0f);
  EXPECT_EQ(object.GetBuildParam().horizontalDivision, 1u);
  EXPECT_EQ(object.GetBuildParam().verticalDivision, 1u);
  EXPECT_EQ(object.GetBuildParam().divisionMethod, 1u);
  EXPECT_EQ(object.GetCurrentPatch(), -1);
  EXPECT_EQ(object.GetCurrentWeightMap(), -1);
  EXPECT_EQ(object.GetMeshEditor(), static_cast<S3DMeshEditor*>(&object));
  EXPECT_EQ(object.GetMaterial(0), nullptr);
  S3DMatrix m;
  // Starts with values other than zero, so the zero expected below must have been written by
  // GetTransformation.
  S3DVector v{1, 2, 3};
  object.GetTransformation(m, v);
  EXPECT_EQ(m.m11, 1.0);
  EXPECT_EQ(m.m21, 0.0);
  EXPECT_EQ(m.m33, 1.0);
  EXPECT_EQ(v.x, 0.0);
  // The two casts check both directions: from the edit interface to the mesh, and from the mesh
  // back to the interface.
  EXPECT_NE(vkl_cast<S3DMeshEditor>(static_cast<S3DMeshEditorInterface*>(&object)), nullptr);
  EXPECT_NE(vkl_cast<S3DMeshEditorInterface>(static_cast<S3DMeshEditor*>(&object)), nullptr);
  EXPECT_EQ(object.GetPatchAt(0), nullptr);
  EXPECT_EQ(object.FindPatch(nullptr), -1);
  // Updating a mesh that needs it leaves the collision out of date.
  EXPECT_FALSE(object.IsCollisionStale());
  // The mesh is still empty and needs no update, so this call must not mark the collision as
  // stale.
  object.Update(object.GetBuildParam());
  EXPECT_FALSE(object.IsCollisionStale());
  AddGrid(object, 2, 2);
  object.Update(object.GetBuildParam());
  EXPECT_TRUE(object.IsCollisionStale());
}

TEST_F(MeshEditorHolder, TheCurrentPatchFollowsRemovalsAndSwaps) {
  for (int i = 0; i < 5; ++i) {
    // Patch i starts at x = i, which lets the last check tell which patches survived.
    AddGrid(object, 2, 2, float(i));
  }
  const IndexRow rows[] = {
      {"remove one before", 3, [](S3DMeshEditorObject& o) { o.RemovePatchAt(1); }, 2},
      {"remove the current", 2, [](S3DMeshEditorObject& o) { o.RemovePatchAt(2); }, -1},
      {"remove one after", 0, [](S3DMeshEditorObject& o) { o.RemovePatchAt(1); }, 0},
      {"remove past the end", 1, [](S3DMeshEditorObject& o) { o.RemovePatchAt(9); }, 1},
      {"swap it", 0, [](S3DMeshEditorObject& o) { o.SwapPatchOrder(0, 1); }, 1},
      {"swap with it out of range", 1, [](S3DMeshEditorObject& o) { o.SwapPatchOrder(7, 1); }, 7},
      {"swap others", 1, [](S3DMeshEditorObject& o) { o.SwapPatchOrder(0, 0); }, 1},
  };
  // The patches, named by their x, go from 0 1 2 3 4 to 0 2 3 4, then 0 2 4, then 0 4, and the
  // valid swap makes that 4 0. The swap of 7 and 1 moves no patch but still exchanges the index,
  // so the current patch can lie past the end.
  RunRows(rows, &S3DMeshEditorObject::SetCurrentPatch, &S3DMeshEditorObject::GetCurrentPatch);
  EXPECT_EQ(object.GetPatchCount(), 2u);
  EXPECT_EQ(object.GetPatchAt(0)->Positions()[0].x, 4.0f) << "swapped once: the out-of-range swap swapped nothing";
}

TEST_F(MeshEditorHolder, TheCurrentWeightMapFollowsTheTable) {
  // The patch exists before the table is edited, so the last check covers patches that must gain
  // and lose weights along with it.
  AddGrid(object, 2, 1);
  AddMaps(object, 4);
  const IndexRow rows[] = {
      {"insert before", 2, [](S3DMeshEditorObject& o) { o.InsertWeightMap(1, u"x"); }, 3},
      {"insert at", 1, [](S3DMeshEditorObject& o) { o.InsertWeightMap(1, u"y"); }, 2},
      {"insert after", 1, [](S3DMeshEditorObject& o) { o.InsertWeightMap(5, u"z"); }, 1},
      {"remove a range holding it", 3, [](S3DMeshEditorObject& o) { o.RemoveWeightMaps(2, 2); }, -1},
      {"remove below it", 3, [](S3DMeshEditorObject& o) { o.RemoveWeightMaps(0, 2); }, 1},
      {"remove past the end", 1, [](S3DMeshEditorObject& o) { o.RemoveWeightMaps(9, 2); }, 1},
      {"swap it", 1, [](S3DMeshEditorObject& o) { o.SwapWeightMaps(0, 1); }, 0},
  };
  // The table goes from 4 maps to 7 with the three insertions, then to 5 and to 3 with the two
  // removals. An insertion at the current index pushes the current map up, from 1 to 2, while
  // removing the range 2 to 3 drops index 3 to -1.
  RunRows(rows, &S3DMeshEditorObject::SetCurrentWeightMap, &S3DMeshEditorObject::GetCurrentWeightMap);
  EXPECT_EQ(object.GetPatchAt(0)->GetWeightMapCount(), object.GetWeightMapCount());
}

TEST_F(MeshEditorHolder, TheSelectionDerivesWeightsBoundsAndMovesMergedPointsTogether) {
  Patch* p = AddGrid(object, 2, 2);
  Patch* q = AddGrid(object, 2, 2, 10);
  // One texture coordinate per vertex, so that index 3 exists before it is written.
  p->TexCoords().SetLength(4);
  p->TexCoords()[3] = {0.25f, 0.75f};
  S3DMeshEditorInterface::PointSet seam;
  seam.Add({p, 3});
  seam.Add({q, 2});
  object.ShrinkPoints(seam, 0);
  object.GetSelection().Add({p, 3, 0.5f});
  object.GetSelection().Add({p, 0, 1.0f});
  object.GetSelection().Add({p, 77, 1.0f});  // a vertex p does not have
  object.UpdateSelection();
  // Three selected entries plus q's vertex 2 make 4, so the entry for vertex 77 is still counted
  // here. It has no place in the weights, which have one value per vertex of p.
  EXPECT_EQ(object.GetExpandedSelection().GetLength(), 4u) << "q's merged point joins with weight 0.5";
  EXPECT_EQ(std::vector<float>(object.GetSelectionWeights(0).begin(), object.GetSelectionWeights(0).end()),
            (std::vector<float>{1, 0, 0, 0.5f}));
  EXPECT_EQ(object.GetSelectionWeights(1).GetLength(), 4u);
  // An index past the last patch gives an empty array.
  EXPECT_EQ(object.GetSelectionWeights(5).GetLength(), 0u);
  // q is not listed although one of its points moves along: it was reached through the seam and
  // not selected itself.
  ASSERT_EQ(object.GetSelectedPatches().GetLength(), 1u);
  const float* bounds = object.GetSelectionBounds();
  // The ten values are the lowest and highest position, (0, 0, 0) and (1, 1, 0), followed by the
  // lowest and highest texture coordinate, (0, 0) and (0.25, 0.75).
  EXPECT_EQ(std::vector<float>(bounds, bounds + 10), (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 0, 0.25f, 0.75f}));
  // Moving the selection moves q's merged point with p's.
  S3DMeshEditorObject* notify = &object;
  object.Update(object.GetBuildParam());
  // Cleared right before the move, so that IsModified below reports the move itself.
  object.SetModified(false);
  const float shift[3] = {0, 0, 4};
  object.TransformSelection(S4DMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, shift, notify);
  // The matrix is the identity, so only the shift acts. Vertex 0 has weight 1 and takes all of it:
  // 0 + 4 = 4.
  EXPECT_EQ(p->Positions()[0].z, 4.0f);
  EXPECT_EQ(p->Positions()[3].z, q->Positions()[2].z) << "welded again";
  EXPECT_TRUE(object.IsModified());
  // An empty selection has zero bounds.
  object.GetSelection().RemoveAll();
  object.UpdateSelection();
  // Reads through the pointer fetched earlier, so UpdateSelection has to rewrite the bounds in the
  // same storage.
  EXPECT_EQ(std::vector<float>(bounds, bounds + 10), std::vector<float>(10, 0.0f));
}

}  // namespace MeshBridgeTest
