// The "morph_mesh" modifier on meshes built here: its rows and the target
// stored as a mesh set, the blend by the target's morph weight over the
// patches the three meshes share, and edit replay from the item into the
// target where it was not reshaped, and from the target into its weights.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_morph_mesh_controller.h"
#include "mesh_bridge_test_support.h"

namespace MorphMeshTest {

using MeshBridgeTest::AddGrid;
using MeshBridgeTest::Utf8;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using ZorvikGL::S3DMorphMeshController;
using Patch = S3DMeshEditor::Patch;
using Morph = S3DMorphMeshController;

// Holds the three meshes a blend works with: the item's own mesh, the mesh being modified and,
// inside the modifier, the target. A test calls Build once and then changes what it needs. The
// engine scope comes first so that it outlives the others.
struct MorphModifier : ::testing::Test {
  ComposerTest::EngineScope engine;
  S3DMeshEditor own;
  S3DMeshEditor current;
  Morph morph;

  // own: `patches` 2 × 2 grids (with `maps` weight maps); the target the
  // same, its patch p moved by p + 1 along z and its texture coordinates by
  // 0.5; current a copy of own.
  void Build(uint32_t patches, uint32_t targetPatches, uint32_t maps) {
    // Maps go in before the patches, with the same names and order on both sides. The one called
    // "morph" is map 0, so its weights are the first block of each patch.
    for (uint32_t k = 0; k < maps; ++k) {
      own.InsertWeightMap(k, k == 0 ? u"morph" : u"other");
      morph.GetTarget().InsertWeightMap(k, k == 0 ? u"morph" : u"other");
    }
    for (uint32_t p = 0; p < patches; ++p) {
      AddGrid(own, 2, 2, float(3 * p));
    }
    for (uint32_t p = 0; p < targetPatches; ++p) {
      Patch* t = AddGrid(morph.GetTarget(), 2, 2, float(3 * p));
      for (uint32_t v = 0; v < 4; ++v) {
        t->Positions()[v].z += float(p + 1);
        t->SetTexCoord(v % 2, v / 2, {0.5f, 0.5f});
      }
      // The target's weights are cleared to a known start. They are stored map after map, so
      // vertex v of map k is at k * 4 + v for these four-vertex patches. With maps present nothing
      // moves until a test raises the morph weights.
      for (uint32_t k = 0; k < t->GetWeightMapCount(); ++k) {
        for (uint32_t v = 0; v < 4; ++v) {
          t->Weights()[k * 4 + v] = 0.0f;
        }
      }
    }
    for (uint32_t p = 0; p < patches; ++p) {
      for (uint32_t v = 0; v < 4; ++v) {
        own.GetPatch(p)->SetTexCoord(v % 2, v / 2, {0.0f, 0.0f});
      }
    }
    // The copy comes last so that it has the zeroed texture coordinates. Later changes to own,
    // such as a flag, do not reach current.
    current.Copy(own);
  }
  float Z(uint32_t patch, uint32_t v) const { return current.GetPatch(patch)->Positions()[v].z; }
};

TEST_F(MorphModifier, RowsDefaultsAndTheTargetAsAMeshSetBothWays) {
  struct Row {
    const char* id;
    int32_t type;
    uint32_t attributes;
    const char* friendly;
  };
  const Row rows[] = {{"mesh_editor", 12, 0x1, "メッシュエディタ"},
                      {"blend_param", 6, 0x40, "適用度"},
                      {"auto_sync_mesh", 8, 0x1, "メッシュ同期"}};
  ASSERT_EQ(morph.GetParameterCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8(morph.GetParameterID(i)), rows[i].id);
    EXPECT_EQ(morph.GetParameterType(i), rows[i].type) << rows[i].id;
    EXPECT_EQ(morph.GetParameterAttributes(i), rows[i].attributes) << rows[i].id;
    EXPECT_EQ(Utf8(morph.GetParameterFriendlyName(i)), rows[i].friendly) << rows[i].id;
  }
  EXPECT_EQ(Utf8(morph.GetCategoryName(0)), "モーフィング");
  EXPECT_EQ(morph.GetScalarParameter(Morph::rowBlend), 0.0);
  EXPECT_TRUE(morph.GetBooleanParameter(Morph::rowAutoSync));
  EXPECT_TRUE(morph.IsSynchronized());
  morph.SetBooleanParameter(Morph::rowAutoSync, false);
  EXPECT_FALSE(morph.IsSynchronized());

  Build(2, 2, 1);
  // With no buffer the call returns the size needed, header included; the reads below depend on
  // that number.
  const uint32_t size = morph.GetBinaryParameter(nullptr, 0, Morph::rowMeshEditor);
  ASSERT_GT(size, 16u);
  std::vector<uint8_t> bytes(size);
  uint32_t header[4] = {};
  // Asking for exactly 16 bytes gives the header alone. Its third word counts the bytes that
  // follow it, hence size - 16.
  EXPECT_EQ(morph.GetBinaryParameter(header, 16, Morph::rowMeshEditor), 16u);
  EXPECT_EQ(header[0], 528u);
  EXPECT_EQ(header[2], size - 16);
  // A buffer one byte short gets 0 back rather than a truncated mesh, so callers have to ask for
  // the size first.
  EXPECT_EQ(morph.GetBinaryParameter(bytes.data(), size - 1, Morph::rowMeshEditor), 0u);
  ASSERT_EQ(morph.GetBinaryParameter(bytes.data(), size, Morph::rowMeshEditor), size);
  const std::u16string text = morph.GetCommandParameter(Morph::rowMeshEditor);

  Morph binary;
  EXPECT_EQ(binary.SetBinaryParameter(Morph::rowMeshEditor, bytes.data(), size), size);
  Morph textual;
  textual.SetCommandParameter(Morph::rowMeshEditor, text.c_str());
  // Both stored forms must rebuild the same target. Patch 1 is checked because Build raises patch
  // p by p + 1, so its z of 2 also shows that the patches kept their order.
  for (Morph* copy : {&binary, &textual}) {
    ASSERT_EQ(copy->GetTarget().GetPatchCount(), 2u);
    EXPECT_EQ(copy->GetTarget().GetPatch(1)->Positions()[3].z, 2.0f);
    EXPECT_EQ(copy->GetTarget().GetWeightMapCount(), 1u);
  }

  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ZorvikGL::S3DSceneComposer::Controller> made(manager.CreateController(u"morph_mesh"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(&Morph::m_RuntimeClass));
  EXPECT_NE(vkl_cast<ZorvikGL::S3DMeshEditorBridge>(made.get()), nullptr);
}

// The target lies 1 above the mesh, so any blend that was applied would show in z. The modified
// flag is cleared first, since a blend of zero must not mark the mesh as changed.
TEST_F(MorphModifier, BlendZeroLeavesTheMeshEvenWhenTheTargetDiffers) {
  Build(2, 2, 0);
  current.SetModified(false);
  EXPECT_EQ(morph.ModifyMesh(&current, &own), &current);
  EXPECT_EQ(Z(0, 0), 0.0f);
  EXPECT_FALSE(current.IsModified());
  // Half the threshold of 1e-5. The check after it is exact, so even a shift of 5e-6 would fail.
  morph.SetScalarParameter(Morph::rowBlend, 5e-6);
  morph.ModifyMesh(&current, &own);
  EXPECT_EQ(Z(0, 0), 0.0f) << "below 1e-5 counts as zero";
}

// Without a morph map each vertex counts in full. At blend 0.5 patch 0 goes half of 1 and patch 1
// half of 2, while u goes half of the way from 0 to 0.5.
TEST_F(MorphModifier, WithoutWeightMapsEveryVertexMovesByTheBlendOverTheSharedPatches) {
  Build(3, 2, 0);
  morph.SetScalarParameter(Morph::rowBlend, 0.5);
  morph.ModifyMesh(&current, &own);
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(Z(0, v), 0.5f) << v;
    EXPECT_FLOAT_EQ(Z(1, v), 1.0f) << v;
    EXPECT_EQ(Z(2, v), 0.0f) << "the target has no third patch, vertex " << v;
    EXPECT_FLOAT_EQ(current.GetPatch(0)->TexCoords()[v].u, 0.25f) << v;
  }
  EXPECT_TRUE(current.IsUpdateNeeded());
}

TEST_F(MorphModifier, TheMorphWeightScalesEachVertexAndMismatchedPatchesAreSkipped) {
  Build(3, 3, 2);
  // Vertex v of every target patch has morph weight v / 2 (so 0, 0.5, 1, 1.5).
  for (uint32_t p = 0; p < 3; ++p) {
    for (uint32_t v = 0; v < 4; ++v) {
      morph.GetTarget().GetPatch(p)->Weights()[v] = float(v) / 2.0f;
    }
  }
  // The flag is set on own after current was copied, so it is the item's own mesh that decides
  // whether a patch is skipped.
  own.GetPatch(1)->SetFlags(0x10);
  // Five vertices against four: a patch whose counts differ is left out as a whole instead of
  // being blended over the common part.
  morph.GetTarget().GetPatch(2)->InsertVertices(4, 1);
  morph.SetScalarParameter(Morph::rowBlend, 1.0);
  morph.ModifyMesh(&current, &own);
  for (uint32_t v = 0; v < 4; ++v) {
    // The shift is blend times morph weight times the distance of 1. The weight is not cut at 1,
    // so vertex 3 with weight 1.5 goes past the target to z = 1.5.
    EXPECT_FLOAT_EQ(Z(0, v), float(v) / 2.0f) << "weight 0.5 halfway at blend 1, vertex " << v;
    EXPECT_EQ(Z(1, v), 0.0f) << "own patch flagged 0x10";
    EXPECT_EQ(Z(2, v), 0.0f) << "the target patch has another vertex count";
  }
}

// An item whose mesh is a 2 × 2 grid, with a morph whose target is the
// same grid raised by 1 and morph weights 0, 0.5, 1, 0.
struct MorphReplay : ::testing::Test {
  ComposerTest::EngineScope engine;
  std::unique_ptr<S3DMeshEditorSerializer> item{
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject())};
  Morph* morph = new Morph;

  void SetUp() override {
    item->GetMeshHolder().InsertWeightMap(0, u"morph");
    morph->GetTarget().InsertWeightMap(0, u"morph");
    AddGrid(item->GetMeshHolder(), 2, 2);
    Patch* t = AddGrid(morph->GetTarget(), 2, 2);
    const float weights[4] = {0.0f, 0.5f, 1.0f, 0.0f};
    for (uint32_t v = 0; v < 4; ++v) {
      t->Positions()[v].z = 1.0f;
      t->Weights()[v] = weights[v];
    }
    item->AddController(morph);
  }
  // Moves every vertex of the item's mesh to z = 10 and tells the item.
  void EditItem(float weight) {
    Patch* p = item->GetMeshHolder().GetPatch(0);
    S3DMeshEditor::Selection points;
    for (uint32_t v = 0; v < 4; ++v) {
      p->Positions()[v].z = 10.0f;
      points.Add({p, v, weight});
    }
    item->NotifyUpdateVertex(points);
  }
  float TargetZ(uint32_t v) const { return morph->GetTarget().GetPatch(0)->Positions()[v].z; }
};

// The target moves toward the item's new position by the edit weight times (1 - morph weight).
// From z = 1, vertex 0 goes to 10 and vertex 1 to 1 + 9 * 0.5 = 5.5. It follows the position, not
// the distance moved: the item rose by 10, which would have given 11.
TEST_F(MorphReplay, AnItemEditReachesUnreshapedTargetVerticesInFullAndReshapedOnesNotAtAll) {
  EditItem(1.0f);
  EXPECT_FLOAT_EQ(TargetZ(0), 10.0f) << "morph weight 0 follows fully";
  EXPECT_FLOAT_EQ(TargetZ(1), 5.5f) << "morph weight 0.5 goes halfway";
  EXPECT_FLOAT_EQ(TargetZ(2), 1.0f) << "morph weight 1 stays";
  EXPECT_FLOAT_EQ(TargetZ(3), 10.0f);
  EXPECT_EQ(morph->GetTarget().GetPatch(0)->GetWeight(0, 1), 0.5f) << "the target keeps its morph weights";
  EXPECT_TRUE(morph->GetTarget().IsUpdateNeeded());
}

TEST_F(MorphReplay, APartialEditBlendsAndNoSyncOrATinyWeightLeavesTheTarget) {
  EditItem(0.5f);
  EXPECT_FLOAT_EQ(TargetZ(0), 5.5f);
  // Edit weight 0.5 times the remaining 0.5 gives 0.25 of the distance, so z is 3.25.
  EXPECT_FLOAT_EQ(TargetZ(1), 1.0f + 9.0f * 0.25f);
  morph->SetBooleanParameter(Morph::rowAutoSync, false);
  EditItem(1.0f);
  EXPECT_FLOAT_EQ(TargetZ(0), 5.5f) << "not synchronised";
  morph->SetBooleanParameter(Morph::rowAutoSync, true);
  // If this weight were applied, z would grow by 4.5 * 1e-6, more than the four float steps
  // EXPECT_FLOAT_EQ allows near 5.5, so the check can tell.
  EditItem(1e-6f);
  EXPECT_FLOAT_EQ(TargetZ(0), 5.5f) << "a weight of 1e-6 is nothing";
}

// Editing the target directly records how far each vertex was reshaped: its morph weight becomes
// the larger of the old value and the edit weight. Vertex 0 goes from 0 to 0.75; vertex 2 keeps 1
// against 0.25. Raised vertices then follow later item edits less.
TEST_F(MorphReplay, EditingTheTargetRaisesItsMorphWeightsAndReachesNoOtherMesh) {
  Patch* t = morph->GetTarget().GetPatch(0);
  S3DMeshEditor::Selection points;
  points.Add({t, 0, 0.75f});
  points.Add({t, 2, 0.25f});
  t->Positions()[0].z = 4.0f;
  morph->NotifyUpdateVertex(points);
  EXPECT_EQ(t->GetWeight(0, 0), 0.75f) << "raised";
  EXPECT_EQ(t->GetWeight(0, 2), 1.0f) << "never lowered";
  EXPECT_EQ(item->GetMeshHolder().GetPatch(0)->Positions()[0].z, 0.0f) << "not replayed to the item";
}

}  // namespace MorphMeshTest
