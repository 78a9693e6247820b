// The "baked_mesh" modifier: its row, the stored mesh replacing the
// working mesh (an empty one emptying it), the stored mesh travelling as a
// mesh set, and its edit interface over the stored mesh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_baked_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "mesh_bridge_test_support.h"

namespace BakedMeshTest {

using MeshBridgeTest::AddGrid;
using MeshBridgeTest::Utf8;
using ZorvikGL::S3DBakedMeshController;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using Patch = S3DMeshEditor::Patch;
using Baked = S3DBakedMeshController;

// Checks a modifier that puts a stored mesh in place of the mesh it is handed. Cases fill the
// stored mesh through GetBakedMesh or AddPatch, then either run ModifyMesh on the working mesh or
// carry the mesh row through bytes and text into fresh controllers. The engine scope is the first
// member, so it is set up before the meshes and torn down after them.
struct BakedModifier : ::testing::Test {
  ComposerTest::EngineScope engine;
  S3DMeshEditor current;
  Baked baked;
};

TEST_F(BakedModifier, ItsRowItsTagAndItReplacesItsInput) {
  ASSERT_EQ(baked.GetParameterCount(), 1u);
  EXPECT_EQ(Utf8(baked.GetParameterID(0)), "mesh_editor");
  EXPECT_EQ(baked.GetParameterType(0), 12);
  EXPECT_EQ(baked.GetParameterAttributes(0), 0x1u);
  EXPECT_EQ(Utf8(baked.GetParameterFriendlyName(0)), "メッシュ");
  EXPECT_EQ(baked.GetCategoryName(0), nullptr);
  EXPECT_TRUE(baked.ReplacesInput());
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ZorvikGL::S3DSceneComposer::Controller> made(manager.CreateController(u"baked_mesh"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(&Baked::m_RuntimeClass));
  EXPECT_NE(vkl_cast<ZorvikGL::S3DMeshEditorInterface>(made.get()), nullptr);
}

TEST_F(BakedModifier, AnEmptyBakeEmptiesTheMeshAndAFullOneReplacesIt) {
  AddGrid(current, 3, 3)->SetName(u"working");
  current.InsertWeightMap(0, u"w");
  // Cleared here so that the flag read after the run can only have been raised by ModifyMesh, not
  // by the grid or the weight map.
  current.SetModified(false);
  EXPECT_EQ(baked.ModifyMesh(&current, nullptr), &current);
  EXPECT_EQ(current.GetPatchCount(), 0u);
  EXPECT_EQ(current.GetWeightMapCount(), 0u);
  EXPECT_TRUE(current.IsModified());

  // The offset of 4 puts stored vertex 0 at x = 0 + 4, the value read back at the end once the
  // working copy has been moved to 100.
  AddGrid(baked.GetBakedMesh(), 2, 2, 4)->SetName(u"stored");
  AddGrid(current, 3, 3);
  baked.ModifyMesh(&current, nullptr);
  ASSERT_EQ(current.GetPatchCount(), 1u);
  EXPECT_EQ(Utf8(current.GetPatch(0)->GetName().GetString()), "stored");
  EXPECT_NE(current.GetPatch(0), baked.GetBakedMesh().GetPatch(0)) << "a deep copy";
  current.GetPatch(0)->Positions()[0].x = 100;
  EXPECT_EQ(baked.GetBakedMesh().GetPatch(0)->Positions()[0].x, 4.0f);
}

TEST_F(BakedModifier, TheStoredMeshTravelsAsBinaryAndTextAndTakesEditsThroughItsInterface) {
  // The patch is built on the seam sets of the mesh it will join, as AddGrid does for its own
  // mesh.
  auto* patch = new Patch(&baked.GetBakedMesh().SeamSets());
  patch->InsertVertices(0, 4);
  patch->InsertFaces(0, 4);
  patch->SetGridSize(2, 2);
  patch->SetName(u"added");
  EXPECT_EQ(baked.AddPatch(patch), 0u);
  ASSERT_EQ(baked.GetBakedMesh().GetPatchCount(), 1u);

  // A null buffer of length 0 asks for the size alone; the buffer is then allocated to exactly
  // that size.
  const uint32_t size = baked.GetBinaryParameter(nullptr, 0, Baked::rowMeshEditor);
  ASSERT_GT(size, 16u);
  std::vector<uint8_t> bytes(size);
  // A length short of the full size must yield 0 rather than a partial mesh.
  EXPECT_EQ(baked.GetBinaryParameter(bytes.data(), 17, Baked::rowMeshEditor), 0u);
  ASSERT_EQ(baked.GetBinaryParameter(bytes.data(), size, Baked::rowMeshEditor), size);
  const std::u16string text = baked.GetCommandParameter(Baked::rowMeshEditor);
  Baked binary;
  EXPECT_EQ(binary.SetBinaryParameter(Baked::rowMeshEditor, bytes.data(), size), size);
  // Null data is refused even with a plausible size, and the mesh loaded just before must survive
  // it: the loop below still expects the patch "added" in this controller.
  EXPECT_EQ(binary.SetBinaryParameter(Baked::rowMeshEditor, nullptr, size), 0u);
  Baked textual;
  textual.SetCommandParameter(Baked::rowMeshEditor, text.c_str());
  for (Baked* copy : {&binary, &textual}) {
    ASSERT_EQ(copy->GetBakedMesh().GetPatchCount(), 1u);
    EXPECT_EQ(Utf8(copy->GetBakedMesh().GetPatch(0)->GetName().GetString()), "added");
  }

  ZorvikGL::S3DMatrix matrix{};
  // Non-zero start values show that the call writes the zero itself instead of leaving the
  // argument untouched.
  ZorvikGL::S3DVector position{1, 2, 3};
  baked.GetTransformation(matrix, position);
  EXPECT_EQ(matrix.m11, 1.0);
  EXPECT_EQ(position.x, 0.0) << "identity and zero without an owner";
  std::unique_ptr<S3DMeshEditorSerializer> item(
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject()));
  item->SetLocalPosition({7, 0, 0});
  // Nothing here deletes this controller: it is handed to the item, whose local position it then
  // reports.
  auto* owned = new Baked;
  item->AddController(owned);
  owned->GetTransformation(matrix, position);
  EXPECT_EQ(position.x, 7.0) << "the owner's placement";
}

}  // namespace BakedMeshTest
