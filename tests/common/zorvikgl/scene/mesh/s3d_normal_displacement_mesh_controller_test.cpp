// The "mesh_normal" and "mesh_displacement" modifiers on meshes built here:
// their rows, the weight map looked up in the item's own mesh, the patches
// they pass over, the normal bend by weight and coverage, and the push
// along the normals around the base weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_displacement_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_normal_mesh_controller.h"
#include "mesh_bridge_test_support.h"

namespace NormalDisplacementTest {

using MeshBridgeTest::AddGrid;
using MeshBridgeTest::Utf8;
using ZorvikGL::S3DDisplacementMeshController;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using ZorvikGL::S3DNormalMeshController;
using Patch = S3DMeshEditor::Patch;
using Vector3 = Patch::Vector3;
using Normal = S3DNormalMeshController;
using Displacement = S3DDisplacementMeshController;

// The own mesh: maps "other" and "w"; patch 0 a flat 3 × 2 grid whose
// vertex j weighs j / 4 in "w"; patch 1 a 2 × 2 grid flagged 0x10; patch 2
// a 2 × 2 grid whose working copy gains a vertex (both weigh 10 k + i + 1).
struct WeightMapModifiers : ::testing::Test {
  // Declared before both meshes, so the engine scope is entered before they are built and left
  // after they are destroyed.
  ComposerTest::EngineScope engine;
  S3DMeshEditor own;
  S3DMeshEditor current;
  std::vector<Vector3> normals;  // patch 0's computed normals
  std::vector<Vector3> positions;

  void SetUp() override { Reset(); }
  // Builds both meshes afresh.
  void Reset() {
    // Copying an empty mesh over both drops the patches and weight maps of the round before. The
    // tests call Reset inside their case loops; without this, indices 0 to 2 would no longer name
    // the patches just added.
    const S3DMeshEditor empty;
    own.Copy(empty);
    current.Copy(empty);
    own.InsertWeightMap(0, u"other");
    own.InsertWeightMap(1, u"w");
    Patch* p = AddGrid(own, 3, 2);
    for (uint32_t j = 0; j < 6; ++j) {
      // Weights lie map after map, so an entry is map index times vertex count plus vertex: 1 * 6
      // + j is vertex j in "w". The values run 0, 0.25, 0.5, 0.75, 1 and 1.25; the last one passes
      // 1 and so shows whether a modifier limits the weight or uses it as it is.
      p->Weights()[1 * 6 + j] = float(j) / 4.0f;
    }
    AddGrid(own, 2, 2, 5)->SetFlags(0x10);
    AddGrid(own, 2, 2, 9);
    current.Copy(own);
    // The vertex goes in after the copy, leaving patch 2 with 4 vertices in own and 5 in current.
    // The counts no longer match, and the modifiers are expected to pass the patch over. Inserting
    // at index 4 keeps vertices 0 to 3 in place for the comparison by index in
    // ExpectOthersUntouched.
    current.GetPatch(2)->InsertVertices(4, 1);
    S3DMeshEditor reference;
    reference.Copy(own);
    // The expected normals are worked out on a third mesh, so that neither own nor current is
    // changed by it. They are copied out because reference dies with this call.
    reference.GetPatch(0)->UpdateVertexNormals();
    normals.assign(reference.GetPatch(0)->Normals().begin(), reference.GetPatch(0)->Normals().end());
    positions.assign(p->Positions().begin(), p->Positions().end());
  }
  // The skipped patches keep their positions and normals.
  void ExpectOthersUntouched(const std::string& what) {
    for (uint32_t i = 1; i < 3; ++i) {
      const Patch* c = current.GetPatch(i);
      const Patch* b = own.GetPatch(i);
      // Runs over own's vertex count, since patch 2 of current has one more vertex with no
      // counterpart in own.
      for (uint32_t j = 0; j < b->GetVertexCount(); ++j) {
        EXPECT_EQ(c->Positions()[j].x, b->Positions()[j].x) << what << ", patch " << i;
      }
      EXPECT_EQ(c->GetFlags() & Patch::flagKeepNormals, 0u) << what << ", patch " << i;
    }
  }
};

void ExpectNear(const Vector3& a, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(a.x, x, 1e-5) << what;
  EXPECT_NEAR(a.y, y, 1e-5) << what;
  EXPECT_NEAR(a.z, z, 1e-5) << what;
}

TEST_F(WeightMapModifiers, BothModifiersHaveTheirRowsAndListTheOwnersWeightMaps) {
  Normal normal;
  Displacement displacement;
  struct Row {
    const char* id;
    int32_t type;
    uint32_t attributes;
    const char* friendly;
    double maximum;
  };
  // A failed ASSERT in here leaves the lambda alone, so a wrong row count in one modifier does not
  // stop the checks after it.
  auto expect = [](ZorvikGL::S3DSceneComposer::Controller& c, const std::vector<Row>& rows) {
    ASSERT_EQ(c.GetParameterCount(), rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(Utf8(c.GetParameterID(i)), rows[i].id);
      EXPECT_EQ(c.GetParameterType(i), rows[i].type) << rows[i].id;
      EXPECT_EQ(c.GetParameterAttributes(i), rows[i].attributes) << rows[i].id;
      EXPECT_EQ(Utf8(c.GetParameterFriendlyName(i)), rows[i].friendly) << rows[i].id;
      // Both ends start at -1, so a call that leaves them unwritten fails against the expected 0
      // and maximum.
      double low = -1, high = -1;
      c.GetParameterRange(i, low, high);
      EXPECT_EQ(low, 0.0) << rows[i].id;
      EXPECT_EQ(high, rows[i].maximum) << rows[i].id;
    }
  };
  expect(normal, {{"ref_weight_layer", 9, 0x5, "参照ウェイトマップ", 1},
                  {"normal", 2, 0x0, "法線", 1},
                  {"coverage", 6, 0x40, "適用度", 1}});
  expect(displacement, {{"ref_weight_layer", 9, 0x5, "参照ウェイトマップ", 1},
                        {"disp_scale", 6, 0x40, "押し出しスケール", 10},
                        {"base_weight", 6, 0x40, "基準ウェイト値", 1}});
  EXPECT_EQ(Utf8(normal.GetCategoryName(0)), "法線");
  EXPECT_EQ(Utf8(displacement.GetCategoryName(0)), "ディスプレイスメント");
  EXPECT_EQ(normal.GetVectorParameter(Normal::rowNormal).z, -1.0);
  EXPECT_EQ(normal.GetScalarParameter(Normal::rowCoverage), 1.0);
  // With scale 1 and base weight 0 as defaults, a vertex moves along its normal by exactly its
  // weight.
  EXPECT_EQ(displacement.GetScalarParameter(Displacement::rowDispScale), 1.0);
  EXPECT_EQ(displacement.GetScalarParameter(Displacement::rowBaseWeight), 0.0);
  EXPECT_EQ(Utf8(normal.GetCommandParameter(Normal::rowWeightLayer)), "");

  SSystem::SObjectArray<SSystem::SString> loose;
  EXPECT_TRUE(normal.GetParameterEnumeration(Normal::rowWeightLayer, loose));
  EXPECT_EQ(loose.GetLength(), 0u) << "no owner: an empty list";
  std::unique_ptr<S3DMeshEditorSerializer> item(
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject()));
  item->GetMeshHolder().InsertWeightMap(0, u"a");
  item->GetMeshHolder().InsertWeightMap(1, u"b");
  // The raw pointer goes to the item through AddController and the test does not delete it. Once
  // it has an owner, the same query that gave an empty list above gives the maps of the item's
  // mesh, in index order.
  auto* owned = new Displacement;
  item->AddController(owned);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(owned->GetParameterEnumeration(Displacement::rowWeightLayer, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "a");
  EXPECT_EQ(Utf8(names[1]->GetString()), "b");

  ZorvikGL::S3DCompositionManager manager;
  for (const char16_t* tag : {u"mesh_normal", u"mesh_displacement"}) {
    std::unique_ptr<ZorvikGL::S3DSceneComposer::Controller> c(manager.CreateController(tag));
    ASSERT_NE(c, nullptr) << Utf8(tag);
    EXPECT_EQ(Utf8(c->GetTag()), Utf8(tag));
  }
}

TEST_F(WeightMapModifiers, ANormalModifierBendsByWeightTimesCoverageHeldToOne) {
  struct Case {
    const char16_t* map;
    double coverage;
  };
  // At coverage 2, vertex 1 reaches 0.25 * 2 = 0.5, while vertex 3 would reach 1.5 and is held to
  // 1. At coverage -1 the products are zero or negative, so the factor is 0 throughout and the
  // normals stay as computed.
  for (const Case& c : {Case{u"w", 1.0}, Case{u"w", 0.5}, Case{u"w", 2.0}, Case{u"w", -1.0}}) {
    Reset();
    Normal normal;
    normal.SetCommandParameter(Normal::rowWeightLayer, c.map);
    normal.SetScalarParameter(Normal::rowCoverage, c.coverage);
    normal.SetVectorParameter(Normal::rowNormal, {1, 0, 0});
    // The call has to hand back the mesh it was given; AMissingWeightMapChangesNothing relies on
    // this to chain two modifiers.
    ASSERT_EQ(normal.ModifyMesh(&current, &own), &current);
    Patch* p = current.GetPatch(0);
    const std::string what = "coverage " + std::to_string(c.coverage);
    for (uint32_t j = 0; j < 6; ++j) {
      const float f = std::clamp(float(j) / 4.0f * float(c.coverage), 0.0f, 1.0f);
      const Vector3& n = normals[j];
      // A straight blend from the computed normal to (1, 0, 0), with no renormalising afterwards:
      // a normal (0, 0, 1) at f = 0.5 is expected as (0.5, 0, 0.5), whose length is about 0.71.
      ExpectNear(p->Normals()[j], n.x + (1 - n.x) * f, n.y - n.y * f, n.z - n.z * f,
                 what + ", vertex " + std::to_string(j));
    }
    // The flag is expected even at coverage -1, where no normal moves: it marks that the patch was
    // handled, not that a value changed.
    EXPECT_NE(p->GetFlags() & Patch::flagKeepNormals, 0u) << what;
    const Vector3 bent = p->Normals()[3];
    p->UpdateVertexNormals();
    EXPECT_EQ(p->Normals()[3].x, bent.x) << "a later update keeps the bent normals";
    EXPECT_TRUE(current.IsUpdateNeeded());
    EXPECT_EQ(own.GetPatch(0)->GetFlags() & Patch::flagKeepNormals, 0u) << "the own mesh is only read";
    ExpectOthersUntouched(what);
  }
}

TEST_F(WeightMapModifiers, AMissingWeightMapChangesNothing) {
  // Besides the empty name and an unknown one, "W" shows that the lookup tells upper case from
  // lower, as the mesh does have a "w".
  for (const char16_t* map : {u"", u"W", u"missing"}) {
    Reset();
    // Reset has just built and edited the mesh, so the mark is cleared first; otherwise IsModified
    // could report that work instead of the modifiers'.
    current.SetModified(false);
    Normal normal;
    normal.SetCommandParameter(Normal::rowWeightLayer, map);
    Displacement displacement;
    displacement.SetCommandParameter(Displacement::rowWeightLayer, map);
    displacement.ModifyMesh(normal.ModifyMesh(&current, &own), &own);
    EXPECT_FALSE(current.IsModified()) << Utf8(map);
    for (uint32_t j = 0; j < 6; ++j) {
      EXPECT_EQ(current.GetPatch(0)->Positions()[j].z, positions[j].z) << Utf8(map);
    }
    EXPECT_EQ(current.GetPatch(0)->GetFlags(), 0u) << Utf8(map);
  }
}

TEST_F(WeightMapModifiers, DisplacementAroundBaseWeightHalfMovesWeightZeroInAndWeightOneOut) {
  struct Case {
    double scale, base;
  };
  for (const Case& c : {Case{2.0, 0.5}, Case{1.0, 0.0}, Case{10.0, 1.0}}) {
    Reset();
    Displacement displacement;
    displacement.SetCommandParameter(Displacement::rowWeightLayer, u"w");
    displacement.SetScalarParameter(Displacement::rowDispScale, c.scale);
    displacement.SetScalarParameter(Displacement::rowBaseWeight, c.base);
    displacement.ModifyMesh(&current, &own);
    const Patch* p = current.GetPatch(0);
    const std::string what = "scale " + std::to_string(c.scale) + ", base " + std::to_string(c.base);
    for (uint32_t j = 0; j < 6; ++j) {
      // Unlike the normal bend, the product is not limited. At scale 10 and base 1, vertex 0 moves
      // by (0 - 1) * 10 = -10 and vertex 5, weighing 1.25, by 2.5.
      const float t = (float(j) / 4.0f - float(c.base)) * float(c.scale);
      const Vector3& n = normals[j];
      const Vector3& q = positions[j];
      ExpectNear(p->Positions()[j], q.x + n.x * t, q.y + n.y * t, q.z + n.z * t,
                 what + ", vertex " + std::to_string(j));
    }
    EXPECT_TRUE(p->IsGeometryDirty()) << what;
    ExpectOthersUntouched(what);
  }
  // Base weight 0.5 at scale 2: weight 0 goes one unit against the normal,
  // weight 1 one unit along it.
  const Patch* p = current.GetPatch(0);
  Reset();
  Displacement half;
  half.SetCommandParameter(Displacement::rowWeightLayer, u"w");
  half.SetScalarParameter(Displacement::rowDispScale, 2.0);
  half.SetScalarParameter(Displacement::rowBaseWeight, 0.5);
  half.ModifyMesh(&current, &own);
  // Reset has copied other contents over current, so the patch pointer taken before it is fetched
  // again.
  p = current.GetPatch(0);
  EXPECT_NEAR(p->Positions()[0].z - positions[0].z, -normals[0].z, 1e-5);
  EXPECT_NEAR(p->Positions()[4].z - positions[4].z, normals[4].z, 1e-5);
  // The absolute value leaves the sign open, which depends on how the grid's triangles wind.
  EXPECT_NEAR(std::abs(normals[0].z), 1.0f, 1e-5) << "a flat grid's normals are ±z";
}

}  // namespace NormalDisplacementTest
