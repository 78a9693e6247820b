// The "simple_mesh_reductor" modifier on meshes built here: its rows, the
// owner it needs, one "reducted_<layer>" patch per layer that received
// geometry, and the passes it runs (at most eight).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_simple_mesh_reduction_controller.h"
#include "mesh_bridge_test_support.h"

namespace MeshReductionTest {

using MeshBridgeTest::AddGrid;
using MeshBridgeTest::Utf8;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using Patch = S3DMeshEditor::Patch;
using Reductor = ZorvikGL::S3DSimpleMeshReductionController;

// A columns × lines grid on a bumpy surface, every face present.
Patch* Bumpy(S3DMeshEditor& mesh, uint32_t columns, uint32_t lines, uint32_t layer) {
  Patch* p = AddGrid(mesh, columns, lines);
  for (uint32_t i = 0; i < columns * lines; ++i) {
    Patch::Vector3& v = p->Positions()[i];
    // Two smooth waves plus a small ripple computed from the vertex index, so each run sees the
    // same surface and the triangle counts can be compared. For i = 1, 7919 % 13 is 2 and adds
    // 0.05 * 2 / 13, about 0.008; the ripple stays below 0.05.
    v.z = 0.4f * std::sin(v.x * 0.7f) * std::cos(v.y * 0.5f) + 0.05f * float((i * 7919u) % 13u) / 13.0f;
  }
  p->SetLayer(layer);
  return p;
}

struct MeshReductor : ::testing::Test {
  ComposerTest::EngineScope engine;
  std::unique_ptr<S3DMeshEditorSerializer> item{
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject())};
  // Created bare and given to the item in SetUp, because the modifier does nothing without a mesh
  // editor item as owner. The test keeps the pointer to set rows and run it.
  Reductor* reductor = new Reductor;
  void SetUp() override { item->AddController(reductor); }

  // The triangles left of a 30 × 30 bumpy grid after a run.
  uint32_t TrianglesAfter(int32_t repetition, double reducing) {
    // A new mesh for each call, so runs do not build on one another; the reductor is shared, and
    // both of its rows are set again below.
    S3DMeshEditor mesh;
    Bumpy(mesh, 30, 30, 0);
    reductor->SetIntegerParameter(Reductor::rowRepetition, repetition);
    reductor->SetScalarParameter(Reductor::rowReducing, reducing);
    reductor->ModifyMesh(&mesh, nullptr);
    EXPECT_EQ(mesh.GetPatchCount(), 1u);
    // With a wrong patch count the failure is already recorded, and 0 is returned instead of
    // reading a patch that may not exist.
    return mesh.GetPatchCount() == 1 ? mesh.GetPatch(0)->GetTriangleCount() : 0;
  }
};

TEST_F(MeshReductor, RowsDefaultsAndTag) {
  ASSERT_EQ(reductor->GetParameterCount(), 2u);
  EXPECT_EQ(Utf8(reductor->GetParameterID(0)), "reducing");
  EXPECT_EQ(reductor->GetParameterType(0), 6);
  EXPECT_EQ(reductor->GetParameterAttributes(0), 0x41u);
  EXPECT_EQ(Utf8(reductor->GetParameterFriendlyName(0)), "削減閾値");
  EXPECT_EQ(Utf8(reductor->GetParameterID(1)), "repetition");
  EXPECT_EQ(reductor->GetParameterType(1), 7);
  EXPECT_EQ(reductor->GetParameterAttributes(1), 0x1u);
  EXPECT_EQ(Utf8(reductor->GetParameterFriendlyName(1)), "反復回数");
  EXPECT_EQ(reductor->GetScalarParameter(Reductor::rowReducing), 0.5);
  EXPECT_EQ(reductor->GetIntegerParameter(Reductor::rowRepetition), 1);
  EXPECT_EQ(reductor->GetCategoryName(0), nullptr);
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ZorvikGL::S3DSceneComposer::Controller> made(manager.CreateController(u"simple_mesh_reductor"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(&Reductor::m_RuntimeClass));
}

TEST_F(MeshReductor, WithoutAMeshEditorOwnerTheMeshIsLeftAlone) {
  Reductor loose;
  S3DMeshEditor mesh;
  // A run that did its work would leave a "reducted_0" patch, so finding the name "kept" shows
  // that the patch was not rebuilt.
  Bumpy(mesh, 6, 6, 0)->SetName(u"kept");
  loose.ModifyMesh(&mesh, nullptr);
  ASSERT_EQ(mesh.GetPatchCount(), 1u);
  EXPECT_EQ(Utf8(mesh.GetPatch(0)->GetName().GetString()), "kept");
}

TEST_F(MeshReductor, PatchesOfLayerTwoOnlyBecomeOnePatchOnLayerTwo) {
  S3DMeshEditor mesh;
  mesh.InsertWeightMap(0, u"w");
  Patch* a = Bumpy(mesh, 10, 10, 2);
  Patch* b = Bumpy(mesh, 8, 8, 2);
  // The seam ties vertex 0 of both patches together. Since the run replaces these patches, the
  // seam set has to go too, which is checked below; a and b are not used after the run.
  const S3DMeshEditor::PatchPoint seam[2] = {{a, 0}, {b, 0}};
  ASSERT_GE(mesh.AddSeamSet(0, seam, 2), 0);
  reductor->ModifyMesh(&mesh, nullptr);
  ASSERT_EQ(mesh.GetPatchCount(), 1u);
  const Patch* p = mesh.GetPatch(0);
  EXPECT_EQ(Utf8(p->GetName().GetString()), "reducted_2");
  EXPECT_EQ(p->GetLayer(), 2u);
  EXPECT_EQ(p->GetFlags(), Patch::flagKeepNormals);
  EXPECT_EQ(p->GetWeightMapCount(), 1u);
  EXPECT_GT(p->GetTriangleCount(), 0u);
  // A grid of 10 × 10 vertices has 9 × 9 cells of two triangles, so the two inputs hold 2 * (81 +
  // 49) = 260 triangles together.
  EXPECT_LT(p->GetTriangleCount(), 2u * (9 * 9 + 7 * 7)) << "one pass at the mean removes some";
  EXPECT_EQ(mesh.SeamSets().GetLength(), 0u);
  EXPECT_TRUE(mesh.IsUpdateNeeded());
}

TEST_F(MeshReductor, EachLayerWithGeometryGetsItsOwnPatchInLayerOrder) {
  S3DMeshEditor mesh;
  // Layer 3 is added before layer 1, so the expected order can't come from the input order. Layers
  // 0 and 2 have no geometry and get no patch.
  Bumpy(mesh, 6, 6, 3);
  Bumpy(mesh, 6, 6, 1);
  reductor->SetIntegerParameter(Reductor::rowRepetition, 0);
  reductor->ModifyMesh(&mesh, nullptr);
  ASSERT_EQ(mesh.GetPatchCount(), 2u);
  EXPECT_EQ(Utf8(mesh.GetPatch(0)->GetName().GetString()), "reducted_1");
  EXPECT_EQ(Utf8(mesh.GetPatch(1)->GetName().GetString()), "reducted_3");
  EXPECT_EQ(mesh.GetPatch(0)->GetTriangleCount(), 2u * 5 * 5) << "repetition 0 runs no pass";
}

TEST_F(MeshReductor, RepetitionRunsThatManyPassesUpToEight) {
  std::vector<uint32_t> left;
  for (int32_t repetition = 0; repetition <= 9; ++repetition) {
    left.push_back(TrianglesAfter(repetition, 1.0));
  }
  EXPECT_EQ(left[0], 2u * 29 * 29);
  // The limit keeps the first pass's statistics, so the passes converge:
  // the first ones remove triangles, later ones no more than before.
  EXPECT_LT(left[1], left[0]);
  EXPECT_LT(left[2], left[1]) << "a second pass works on the first one's result";
  // Later passes may find nothing more to remove, so equal counts are accepted from the third pass
  // on.
  for (size_t k = 3; k <= 9; ++k) {
    EXPECT_LE(left[k], left[k - 1]) << "pass " << k;
  }
  EXPECT_EQ(left[9], left[8]);
  EXPECT_EQ(TrianglesAfter(20, 1.0), left[8]) << "20 runs eight";
  // A negative repetition counts as 0 and leaves all 2 * 29 * 29 = 1682 triangles.
  EXPECT_EQ(TrianglesAfter(-3, 1.0), left[0]);
}

}  // namespace MeshReductionTest
