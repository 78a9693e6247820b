// Compositions built here baked into models: bones made for animated items
// and spaces and for bone spaces, the pose's timing and joints, mesh ids
// and instances, strict and relaxed materials, the merges, modifiers and
// morph targets, mesh buffers, markers, the caps, and the model written
// through the standard model file and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_composition_exporter.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_morph_mesh_controller.h"
#include "common/zorvikgl/zgl_image.h"
#include "mesh_bridge_test_support.h"
#include "mesh_item_test_support.h"

namespace CompositionExportTest {

using namespace MeshItemTest;
using MeshBridgeTest::AddGrid;
using ZorvikGL::S3DCompositionExporter;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using ZorvikGL::S3DModelBoneSpace;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DModelPose;
using Exporter = S3DCompositionExporter;
using Editor = S3DMeshEditorSerializer;

}  // namespace CompositionExportTest

namespace MeshItemTest {

// Moves every vertex by +10 along x.
class ExportShiftModifier : public ZorvikGL::S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(ExportShiftModifier, ZorvikGL::S3DMeshEditorSerializer::MeshController)

 public:
  using Controller::operator new;
  using Controller::operator delete;

  ExportShiftModifier() : MeshController(u"shift") {}
  // Shifts the mesh it is given in place and hands back the same pointer, so no second mesh is
  // made and there is nothing new to own. The other argument is ignored. The export may pass any
  // mesh through it; the morph test relies on a morph target being shifted as well as the item's
  // own patch.
  ZorvikGL::S3DMeshEditor* ModifyMesh(ZorvikGL::S3DMeshEditor* current, ZorvikGL::S3DMeshEditor*) override {
    for (uint32_t p = 0; p < current->GetPatchCount(); ++p) {
      for (auto& v : current->GetPatch(p)->Positions()) {
        v.x += 10.0f;
      }
      // The positions were changed through a reference, so the patch has to be told that its
      // geometry is no longer what it was.
      current->GetPatch(p)->MarkGeometryDirty();
    }
    return current;
  }
};

MESH_ITEM_TEST_CLASS(ExportShiftModifier, ZorvikGL::S3DMeshEditorSerializer::MeshController)

}  // namespace MeshItemTest

namespace CompositionExportTest {

// A document that makes every tag the engine registers, with the materials
// "stone" missing and "paint" present.
class FullComposer : public TestComposer {
 public:
  // Only "paint" is added, as a plain default material. The raw pointer goes to the library and is
  // not deleted here.
  FullComposer() { GetAssets().MaterialLibrary().AddMaterial(u"paint", new S3DMaterial); }
  // The manager is asked first and the test composer only for tags the manager returns null for,
  // so a tag known to both gives the manager's item.
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (ItemSerializer* item = manager.CreateItem(tag)) {
      return item;
    }
    return TestComposer::CreateItem(tag);
  }
  // The same order as for items: the manager first, the test composer as the fallback.
  Controller* CreateController(const char16_t* tag) override {
    if (Controller* controller = manager.CreateController(tag)) {
      return controller;
    }
    return TestComposer::CreateController(tag);
  }
  ZorvikGL::S3DCompositionManager manager;
};

// A sequencer element of keyframes (frame, value text) of linear kind.
std::string Track(const std::string& row, const std::vector<std::pair<int, std::string>>& keys) {
  // The row names the element around the sequencer, and so the property that is animated:
  // "position", "zoom" or "rotation" below. The values are pasted into single-quoted attributes
  // without escaping, so they must not hold an apostrophe.
  std::string text = "<" + row + "><sequencer interpolation='linear'>";
  for (const auto& [frame, value] : keys) {
    text += "<keyframe frame='" + std::to_string(frame) + "' value='" + value + "'/>";
  }
  return text + "</sequencer></" + row + ">";
}

// The inner text goes straight between the element's tags, so it can carry properties, a Track and
// controllers together. Neither the id nor the inner text is escaped.
std::string Editor_(const std::string& id, const std::string& inner = "") {
  return "<mesh_editor id='" + id + "'>" + inner + "</mesh_editor>";
}

// The members are destroyed in reverse order: the model first, then the compositions, then the
// document that made them, and the engine scope last. Reordering them would change which of these
// outlives the others.
struct ExportFixture : ::testing::Test {
  EngineScope engine;
  FullComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;
  S3DModelBuffer model;

  // The fixture keeps the composition until the test ends, and the returned pointer stays valid
  // when later loads make the vector grow, because only the unique_ptr moves. A failed load is
  // reported with EXPECT, since ASSERT needs a function returning void, and then null is returned.
  Composition* Load(const std::string& children, const std::string& attributes = "") {
    compositions.emplace_back(document.Instantiate(CompositionWith(children, attributes)));
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  // Gives null both for a path that leads nowhere and for an item that is not a mesh editor.
  // AddPatch does not check for null, so a mistyped id in a test ends in a null dereference there.
  static Editor* EditorOf(Composition* c, const char16_t* path) {
    ItemSerializer* item = c->FindItem(path);
    return item != nullptr ? vkl_cast<Editor>(item) : nullptr;
  }
  // A 2 × 2 grid patch named name at x offset.
  static S3DMeshEditor::Patch* AddPatch(Editor* item, const char16_t* name, float offset = 0.0f) {
    // The sizes count vertices along each side, so 2 × 2 gives four vertices. In x the patch runs
    // from the offset to the offset + 1: with offset 0 its centre is at 0.5, the value the
    // instance test checks.
    S3DMeshEditor::Patch* patch = AddGrid(item->GetMeshHolder(), 2, 2, offset);
    patch->SetName(name);
    // The patch went into the mesh holder directly, so the holder is marked as changed by hand.
    item->GetMeshHolder().SetUpdateNeeded();
    return patch;
  }
  // The id "take" becomes the name of the pose, and Pose() looks it up by that name. The
  // translation is left at its default, so a test that needs one fills in its own parameters.
  int Export(Composition* c, uint32_t flags, S3DModelBuffer& into) {
    Exporter::EXPORT_PARAMETER options;
    options.flags = flags;
    options.compositionId = u"take";
    return Exporter::ExportModel(&into, c, c, &options);
  }
  // Exports into the fixture's own model. A test that exports several times gives each further
  // export a buffer of its own, so the counts and ids it checks come from a single export.
  int Export(Composition* c, uint32_t flags = 0) { return Export(c, flags, model); }
  // The ids come in the order of the map, which follows the keys and not the export: "Off" is
  // expected before "On" although "On" is loaded first. Expected lists must therefore be written
  // sorted.
  std::vector<std::string> MeshIds() const {
    std::vector<std::string> ids;
    for (unsigned i = 0; i < model.m_mapMeshGroup.GetLength(); ++i) {
      ids.push_back(Utf8(model.m_mapMeshGroup.GetKeyAt(i).GetString()));
    }
    return ids;
  }
  std::vector<std::string> BoneNames() const {
    std::vector<std::string> names;
    for (unsigned i = 0; i < model.m_mapBone.GetLength(); ++i) {
      names.push_back(Utf8(model.m_mapBone.GetKeyAt(i).GetString()));
    }
    return names;
  }
  S3DModelBoneSpace* Bone(const char16_t* name) const { return model.FindBone(name); }
  // The name has to match the composition id set for the export. Tests check the result for null
  // before they use it.
  S3DModelPose* Pose() { return model.m_libPose.FindPose(u"take", true); }
};

// ---- bones and the pose

TEST_F(ExportFixture, UnanimatedItemsGiveNoBonesAndAPoseWithoutJoints) {
  Composition* c = Load(Editor_("Box") + "<space id='s'><children><marker id='spot'/></children></space>");
  AddPatch(EditorOf(c, u"Box"), u"P");
  ASSERT_EQ(Export(c), Exporter::resultDone);
  EXPECT_TRUE(BoneNames().empty()) << "a space holding only a marker is no bone either";
  // The pose is made even when nothing moves; it then has its timing but no joints.
  ASSERT_NE(Pose(), nullptr);
  EXPECT_EQ(Pose()->GetJointCount(), 0u);
  // An item with a single patch and a single instance gives its plain id, without the patch's
  // name.
  EXPECT_EQ(MeshIds(), std::vector<std::string>{"Box"});
  EXPECT_EQ(model.GetMeshEntryCount(), 1u);
}

TEST_F(ExportFixture, SixtyFramesAtThirtyGiveTwoSecondsAndJointsOfSixtyMatrices) {
  Composition* c = Load(Editor_("Box", Track("position", {{0, "0 0 0"}, {59, "59 0 0"}})),
                        "total_frames='60' frames_per_sec='30' frame_scale='1'");
  AddPatch(EditorOf(c, u"Box"), u"P");
  // The parameters are filled in here and not through Export(), because the translation is part of
  // what is tested.
  Exporter::EXPORT_PARAMETER options;
  options.compositionId = u"take";
  options.translation = {0, 0, 5};
  ASSERT_EQ(Exporter::ExportModel(&model, c, c, &options), Exporter::resultDone);
  S3DModelPose* pose = Pose();
  ASSERT_NE(pose, nullptr);
  // 60 frames at 30 per second last 60 / 30 = 2 seconds, counted here as 2000 milliseconds.
  EXPECT_EQ(pose->m_nDuration, 2000u);
  EXPECT_EQ(pose->m_nReserved, 0u);
  // 30 frames per second times 65536: the rate as a fixed-point number with 16 fraction bits.
  EXPECT_EQ(pose->m_nFrameRatio, 1966080u);
  S3DModelPose::Joint* joint = pose->FindJoint(u"Box");
  ASSERT_NE(joint, nullptr);
  // The track has one matrix for each frame of the composition, not one for each keyframe: two
  // keys, 60 matrices.
  ASSERT_EQ(joint->trackMatrix.GetLength(), 60u);
  // The matrices are stored row by row with the translation in the last column, so element 3 is
  // the movement along x, and elements 0 and 15 stay 1 when nothing scales.
  EXPECT_FLOAT_EQ(joint->trackMatrix[0].m[3], 0.0f);
  EXPECT_FLOAT_EQ(joint->trackMatrix[59].m[3], 59.0f) << "the last frame's position";
  // Frame 30 lies between the two keys, so its value must lie strictly between 0 and 59. The test
  // leaves the exact interpolated value open.
  EXPECT_GT(joint->trackMatrix[30].m[3], 0.0f);
  EXPECT_LT(joint->trackMatrix[30].m[3], 59.0f);
  EXPECT_FLOAT_EQ(joint->trackMatrix[30].m[0], 1.0f);
  EXPECT_FLOAT_EQ(joint->trackMatrix[30].m[15], 1.0f);
  S3DModelBoneSpace* box = Bone(u"Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetParentSpace(), &model.GetBoneRoot()) << "directly in the root space";
  S3DVector local;
  box->GetLocalPosition(local);
  // The translation ends up in the bone's rest position, while the track's x still starts at 0 as
  // checked above.
  EXPECT_EQ(local.z, 5.0) << "the export translation";
  // The item's mesh rides its own bone, rigidly.
  ASSERT_EQ(box->m_arrayMeshMatrix.GetLength(), 1u);
  EXPECT_EQ(box->m_mapWeight.GetWeight(0), 1.0f);
}

TEST_F(ExportFixture, AnAnimatedItemInAnAnimatedSpaceHangsFromTheSpacesBone) {
  // The space moves from x = 1 to x = 2 and the editor inside it grows from 1 to 2, so both are
  // animated and both need a bone. The composition has 10 frames, which makes frame 9 the last one
  // and the place of the second key.
  Composition* c = Load("<space id='arm'>" + Track("position", {{0, "1 0 0"}, {9, "2 0 0"}}) + "<children>" +
                            Editor_("hand", Track("zoom", {{0, "1 1 1"}, {9, "2 2 2"}})) + "</children></space>",
                        "total_frames='10'");
  AddPatch(EditorOf(c, u"hand"), u"P");
  ASSERT_EQ(Export(c), Exporter::resultDone);
  EXPECT_EQ(BoneNames(), (std::vector<std::string>{"arm", "hand"}));
  ASSERT_NE(Bone(u"hand"), nullptr);
  EXPECT_EQ(Bone(u"hand")->GetParentSpace(), Bone(u"arm"));
  EXPECT_EQ(Bone(u"arm")->GetParentSpace(), &model.GetBoneRoot());
  S3DModelPose::Joint* arm = Pose()->FindJoint(u"arm");
  ASSERT_NE(arm, nullptr);
  // The space bone's rest position is its place; the track moves from it.
  EXPECT_FLOAT_EQ(arm->trackMatrix[0].m[3], 0.0f);
  // The space is at x = 2 in frame 9 and its bone rests at x = 1, so the track holds the
  // difference, 2 − 1 = 1.
  EXPECT_FLOAT_EQ(arm->trackMatrix[9].m[3], 1.0f);
  EXPECT_FLOAT_EQ(Pose()->FindJoint(u"hand")->trackMatrix[9].m[5], 2.0f) << "the zoom along y";
}

TEST_F(ExportFixture, BoneSpacesCarryFlagsAndIKBitsAndBoundEditorsAreNoBones) {
  // The bone space itself has no track; it becomes a bone because it is a bone space. The editor
  // inside does have a position track and would get a bone like the animated items above, were it
  // not bound to "b".
  Composition* c = Load(
      "<bone_space id='b'><enable_physics value='true'/><disable_bone_col value='true'/>"
      "<enable_bend_dir value='true'/><bend_dir value='0 0 0'/><ik_terminate_flag value='true'/>"
      "<bone_handle value='0 2 0'/><children>" +
      Editor_("skin", "<enable_bone value='true'/>" + Track("position", {{0, "0 0 0"}, {3, "1 0 0"}})) +
      "</children></bone_space>",
      "total_frames='4'");
  Editor* skin = EditorOf(c, u"skin");
  ASSERT_NE(skin, nullptr);
  S3DMeshEditor& mesh = skin->GetMeshHolder();
  // The weight map carries the name of the bone space, and that name is what ties the weights to
  // the bone. The map is inserted before the patch is added and before any weights are written.
  mesh.InsertWeightMap(0, u"b");
  mesh.GetWeightMapInfo(0).flags = 0x1;
  S3DMeshEditor::Patch* patch = AddPatch(skin, u"P");
  for (uint32_t v = 0; v < patch->GetVertexCount(); ++v) {
    // Vertices 0 and 1 belong wholly to the bone and the other two not at all, which gives the sum
    // of 2 checked below.
    patch->Weights()[v] = v < 2 ? 1.0f : 0.0f;
  }
  // A precondition for the rest: if the binding had not taken, the editor would count as an
  // ordinary animated item and the bone list would be a different one.
  ASSERT_TRUE(skin->HasBoundBones());
  ASSERT_EQ(Export(c), Exporter::resultDone);
  EXPECT_EQ(BoneNames(), std::vector<std::string>{"b"}) << "the skinned editor is no bone";
  S3DModelBoneSpace* b = Bone(u"b");
  ASSERT_NE(b, nullptr);
  // An exact comparison, so it also fails when any further flag is set on the bone.
  EXPECT_EQ(b->m_nFlags, 0x11u);
  EXPECT_NE(b->m_ikParameter.flags & ZorvikGL::ikFlagMaxBent, 0u);
  // The document does enable the bend direction, but "0 0 0" has no direction to give, so the flag
  // must stay clear.
  EXPECT_EQ(b->m_ikParameter.flags & ZorvikGL::ikFlagBendDirection, 0u) << "a bend direction of length 0";
  EXPECT_NE(b->m_ikParameter.flags & ZorvikGL::ikFlagTerminate, 0u);
  EXPECT_DOUBLE_EQ(b->m_vRestVector.y, 2.0);
  // Skin weights: the bone map's weights per emitted vertex, inside the
  // model mesh's range only.
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(0);
  ASSERT_EQ(b->m_arrayMeshMatrix.GetLength(), 1u);
  // The weights are summed and not checked vertex by vertex, so the test does not depend on the
  // order in which the exporter emits the vertices.
  float sum = 0.0f;
  for (uint32_t v = 0; v < e->countVertex; ++v) {
    const float w = b->m_mapWeight.GetWeight(uint32_t(e->iFirstVertex) + v);
    EXPECT_TRUE(w == 0.0f || w == 1.0f) << v;
    sum += w;
  }
  EXPECT_EQ(sum, 2.0f);
  // The index just behind the mesh's last vertex must read as weight 0, so no weight is written
  // past the mesh's range.
  EXPECT_EQ(b->m_mapWeight.GetWeight(uint32_t(e->iFirstVertex) + e->countVertex), 0.0f);
}

TEST_F(ExportFixture, WithoutBonesNothingIsBoundOrMade) {
  Composition* c = Load(Editor_("Box", Track("position", {{0, "0 0 0"}, {3, "1 0 0"}})), "total_frames='4'");
  AddPatch(EditorOf(c, u"Box"), u"P");
  // The item is animated, so it is the first flag that keeps a bone from being made for it. The
  // second one removes the pose from the model, which would otherwise stay even without joints.
  ASSERT_EQ(Export(c, Exporter::exportWithoutBones | Exporter::exportDiscardPose), Exporter::resultDone);
  EXPECT_TRUE(BoneNames().empty());
  EXPECT_EQ(model.m_libPose.GetPoseCount(), 0u) << "the pose lived for the export only";
  EXPECT_EQ(model.GetMeshEntryCount(), 1u);
}

// ---- meshes

TEST_F(ExportFixture, MeshIdsFollowPatchesAndInstances) {
  // The third editor has neither an id nor a patch and must leave no trace in the ids.
  Composition* c = Load(Editor_("Box") + Editor_("Two") + Editor_(""));
  AddPatch(EditorOf(c, u"Box"), u"P");
  ZorvikGL::S3DItemInstancingSerializer* holder = EditorOf(c, u"Box")->GetInstancingSerializer();
  // The identity with a 3 at the end of the first row: a move by 3 along x.
  S4DMatrix moved{1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_TRUE(holder->InsertInstance(moved, ZGLColorEffect{0xFFFFFFFF, 0}, EditorOf(c, u"Box")));
  Editor* two = EditorOf(c, u"Two");
  AddPatch(two, u"P");
  // "Two" gets three patches: "P" with its flags untouched, "Q" with none set and "H" with 0x4.
  // Only "H" is missing from the expected ids, so an item can lose one patch and still export the
  // others.
  AddPatch(two, u"Q", 5.0f)->SetFlags(0);
  AddPatch(two, u"H", 9.0f)->SetFlags(0x4);
  ASSERT_EQ(Export(c), Exporter::resultDone);
  // "Box" has one patch, so its first instance takes the plain id and the second needs the patch
  // name and a number to differ. "Two" has two visible patches, so both carry the patch's name
  // from the start.
  const std::vector<std::string> expected = {"Box", "Box.P.2", "Two.P", "Two.Q"};
  EXPECT_EQ(MeshIds(), expected) << "hidden patches give no mesh";
  // The inserted instance comes first.
  EXPECT_NEAR(model.m_mapMeshGroup.GetValueAt(unsigned(model.m_mapMeshGroup.Find(u"Box"))).vCenter.x, 3.5, 1e-6)
      << "moved by its instance";
  // The item's own copy stays where it was, with its centre at 0.5, against 0.5 + 3 = 3.5 for the
  // inserted instance. The two centres show which of them received the plain id.
  EXPECT_NEAR(model.m_mapMeshGroup.GetValueAt(unsigned(model.m_mapMeshGroup.Find(u"Box.P.2"))).vCenter.x, 0.5, 1e-6);
}

TEST_F(ExportFixture, AnUnnamedItemIsCalledMesh) {
  // The editor sits in a named space so that it can be reached: an item without an id has no path
  // to search for, but the space lists its unnamed children by index.
  Composition* c = Load("<space id='s'><children><mesh_editor id=''/></children></space>");
  auto* space = vkl_cast<SpaceSerializer>(c->FindItem(u"s"));
  ASSERT_NE(space, nullptr);
  ASSERT_EQ(space->GetUnnamedChildCount(), 1u);
  auto* unnamed = vkl_cast<Editor>(space->GetUnnamedChild(0));
  ASSERT_NE(unnamed, nullptr);
  AddPatch(unnamed, u"P");
  ASSERT_EQ(Export(c, Exporter::exportWithoutBones), Exporter::resultDone);
  EXPECT_EQ(MeshIds(), std::vector<std::string>{"mesh"});
}

TEST_F(ExportFixture, HiddenItemsAndSpacesAreLeftOutUnlessAsked) {
  // "Inside" is visible itself and hidden only through its space, while "Off" is hidden itself and
  // lies directly in the composition. Each therefore depends on a different flag.
  Composition* c = Load(Editor_("On") + Editor_("Off", "<visible value='false'/>") +
                        "<space id='gone'><visible value='false'/><children>" + Editor_("Inside") +
                        "</children></space>");
  AddPatch(EditorOf(c, u"On"), u"P");
  AddPatch(EditorOf(c, u"Off"), u"P", 3.0f);
  AddPatch(EditorOf(c, u"Inside"), u"P", 6.0f);
  struct Case {
    uint32_t flags;
    std::vector<std::string> ids;
  };
  // Each flag brings back only its own kind: all items alone does not reach into the hidden space,
  // and all spaces alone does not bring back "Off". Only both together give all three.
  const Case cases[] = {
      {0, {"On"}},
      {Exporter::exportAllItems, {"Off", "On"}},
      {Exporter::exportAllSpaces, {"Inside", "On"}},
      {Exporter::exportAllItems | Exporter::exportAllSpaces, {"Inside", "Off", "On"}},
  };
  for (const Case& k : cases) {
    // A new buffer for each case, so that no ids are left over from the case before.
    S3DModelBuffer into;
    ASSERT_EQ(Export(c, k.flags | Exporter::exportWithoutBones, into), Exporter::resultDone);
    std::vector<std::string> ids;
    for (unsigned i = 0; i < into.m_mapMeshGroup.GetLength(); ++i) {
      ids.push_back(Utf8(into.m_mapMeshGroup.GetKeyAt(i).GetString()));
    }
    EXPECT_EQ(ids, k.ids) << k.flags;
  }
}

TEST_F(ExportFixture, TexturesAreCopiedOrSharedAndAMissingOneFailsOnlyStrictly) {
  // The image goes into the document's library and the material points at that same object, so
  // comparing pointers later tells a copy from a shared image.
  auto* wood = new ZorvikGL::ZGLImage;
  ASSERT_EQ(wood->CreateBuffer(2, 2, ZorvikGL::formatARGB, 32), 0);
  document.GetAssets().TextureLibrary().AddTexture(u"wood", wood);
  auto* painted = new S3DMaterial;
  painted->frontTextures[0].pImage = wood;
  painted->frontTextures[0].strName = u"wood";
  painted->frontTextures[0].fpApply = 0.5f;
  document.GetAssets().MaterialLibrary().AddMaterial(u"grain", painted);
  auto* lost = new S3DMaterial;
  // This slot has a name but no image, and no texture of that name is added to the library.
  lost->frontTextures[1].strName = u"nowhere";
  document.GetAssets().MaterialLibrary().AddMaterial(u"lost", lost);
  Composition* c = Load(Editor_("Box", "<material0 value='grain'/>"));
  AddPatch(EditorOf(c, u"Box"), u"P");
  ASSERT_EQ(Export(c, Exporter::exportStrict), Exporter::resultDone);
  ZorvikGL::ZGLImageObject* copied = model.m_libTexture.GetTexture(u"wood", true);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, wood) << "a copy of the image";
  const S3DMaterial* grain = model.m_libMaterial.FindMaterial(u"grain");
  ASSERT_NE(grain, nullptr);
  // The exported material must point at the model's own copy and not back at the document's image.
  EXPECT_EQ(grain->frontTextures[0].pImage, copied);
  EXPECT_EQ(grain->frontTextures[0].fpApply, 0.5f);
  S3DModelBuffer shared;
  ASSERT_EQ(Export(c, Exporter::exportShareTextures, shared), Exporter::resultDone);
  // Here the model refers to the document's image itself. The buffer is a local of the test and so
  // is destroyed before the document in the fixture.
  EXPECT_EQ(shared.m_libTexture.GetTexture(u"wood", true), wood);

  Composition* missing = Load(Editor_("Box", "<material0 value='lost'/>"));
  AddPatch(EditorOf(missing, u"Box"), u"P");
  S3DModelBuffer strict, relaxed;
  // The material "lost" does exist; what is missing is the texture it names. That alone is enough
  // to fail a strict export, while the relaxed one still delivers the material.
  EXPECT_EQ(Export(missing, Exporter::exportStrict, strict), Exporter::resultMissing);
  EXPECT_EQ(Export(missing, 0, relaxed), Exporter::resultDone);
  EXPECT_NE(relaxed.m_libMaterial.FindMaterial(u"lost"), nullptr);
}

TEST_F(ExportFixture, StrictModeFailsOnAMissingMaterialAndTheRetryUsesTheDefault) {
  Composition* c = Load(Editor_("Box", "<material0 value='stone'/>"));
  AddPatch(EditorOf(c, u"Box"), u"P");
  S3DModelBuffer first;
  EXPECT_EQ(Export(c, Exporter::exportStrict, first), Exporter::resultMissing);
  ASSERT_EQ(Export(c, 0), Exporter::resultDone);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  EXPECT_NE(model.m_libMaterial.FindMaterial(u"@default_material"), nullptr);
  // The mesh must use the very object that stands in the model's library, so the pointers are
  // compared and not only the name.
  EXPECT_EQ(model.GetMeshEntry(0)->material, model.m_libMaterial.FindMaterial(u"@default_material"));
  // A material that is there is copied under its name.
  Composition* painted = Load(Editor_("Box", "<material0 value='paint'/>"));
  AddPatch(EditorOf(painted, u"Box"), u"P");
  S3DModelBuffer second;
  ASSERT_EQ(Export(painted, Exporter::exportStrict, second), Exporter::resultDone);
  ASSERT_NE(second.m_libMaterial.FindMaterial(u"paint"), nullptr);
  // The model has a material object of its own, found under the same name as the document's.
  EXPECT_NE(second.m_libMaterial.FindMaterial(u"paint"), document.GetAssets().MaterialLibrary().FindMaterial(u"paint"));
}

TEST_F(ExportFixture, MeshesEndingWithTheSameIdSuffixMerge) {
  // What counts is the part after the "@": "door@glass" and "pane@glass" share "glass", while
  // "frame" has no suffix and must stay on its own.
  Composition* c = Load(Editor_("door@glass") + Editor_("pane@glass") + Editor_("frame"));
  AddPatch(EditorOf(c, u"door@glass"), u"P");
  AddPatch(EditorOf(c, u"pane@glass"), u"P", 4.0f);
  AddPatch(EditorOf(c, u"frame"), u"P", 8.0f);
  S3DModelBuffer unmerged;
  ASSERT_EQ(Export(c, 0, unmerged), Exporter::resultDone);
  std::vector<std::string> ids;
  for (unsigned i = 0; i < unmerged.m_mapMeshGroup.GetLength(); ++i) {
    ids.push_back(Utf8(unmerged.m_mapMeshGroup.GetKeyAt(i).GetString()));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"door@glass", "frame", "pane@glass"}));
  // The same composition again, now with the merge: the two glass items become one mesh named
  // after the suffix alone, so three items leave two meshes.
  ASSERT_EQ(Export(c, Exporter::exportMergeByMeshId), Exporter::resultDone);
  EXPECT_EQ(MeshIds(), (std::vector<std::string>{"frame", "glass"}));
  EXPECT_EQ(model.GetMeshEntryCount(), 2u);
}

TEST_F(ExportFixture, MergingMeshGroupsJoinsThePatchesOfAnItemUnderItsShortId) {
  Composition* c = Load(Editor_("Box") + Editor_("Lid"));
  AddPatch(EditorOf(c, u"Box"), u"P");
  AddPatch(EditorOf(c, u"Box"), u"Q", 3.0f);
  AddPatch(EditorOf(c, u"Lid"), u"P", 6.0f);
  ASSERT_EQ(Export(c, Exporter::exportMergeMeshGroups), Exporter::resultDone);
  // Three patches go in and two meshes come out, because the merge joins the patches within an
  // item but never those of "Box" with "Lid".
  EXPECT_EQ(model.GetMeshEntryCount(), 2u) << "one mesh an item";
  EXPECT_EQ(MeshIds(), (std::vector<std::string>{"Box", "Lid"}));
  const S3DModelBuffer::MeshGroup& box = model.m_mapMeshGroup.GetValueAt(unsigned(model.m_mapMeshGroup.Find(u"Box")));
  ASSERT_NE(model.GetMeshEntry(box.iFirstMesh), nullptr);
  // Both patches of "Box" are in the one mesh: 2 × 4 = 8 vertices.
  EXPECT_EQ(model.GetMeshEntry(box.iFirstMesh)->countVertex, 8u);
}

TEST_F(ExportFixture, MaterialsSharingAnIdSuffixBecomeOne) {
  document.GetAssets().MaterialLibrary().AddMaterial(u"a@oak", new S3DMaterial);
  document.GetAssets().MaterialLibrary().AddMaterial(u"b@oak", new S3DMaterial);
  Composition* c = Load(Editor_("One", "<material0 value='a@oak'/>") + Editor_("Two", "<material0 value='b@oak'/>"));
  AddPatch(EditorOf(c, u"One"), u"P");
  AddPatch(EditorOf(c, u"Two"), u"P", 3.0f);
  // The strict flag is set as well, so the merge also has to work without a material being
  // reported as missing.
  ASSERT_EQ(Export(c, Exporter::exportMergeByMaterialId | Exporter::exportStrict), Exporter::resultDone);
  S3DMaterial* oak = model.m_libMaterial.FindMaterial(u"oak");
  ASSERT_NE(oak, nullptr);
  EXPECT_EQ(model.m_libMaterial.FindMaterial(u"a@oak"), nullptr);
  EXPECT_EQ(model.m_libMaterial.FindMaterial(u"b@oak"), nullptr);
  ASSERT_EQ(model.GetMeshEntryCount(), 2u);
  // Both meshes must refer to the one merged material; a copy for each mesh would fail here.
  EXPECT_EQ(model.GetMeshEntry(0)->material, oak);
  EXPECT_EQ(model.GetMeshEntry(1)->material, oak);
}

TEST_F(ExportFixture, TheCompositionCanTravelInTheModelsDocument) {
  Composition* c = Load(Editor_("Box"), "total_frames='3'");
  AddPatch(EditorOf(c, u"Box"), u"P");
  ASSERT_EQ(Export(c, Exporter::exportStoreDocument), Exporter::resultDone);
  SSystem::SXMLDocument* scene = FirstElement(model.m_xmlScene);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(Utf8(scene->m_strTag.GetString()), "scene");
  EXPECT_EQ(Utf8(scene->GetAttrString(u"mesh_editor").GetString()), "true");
  const std::string text = XMLText(model.m_xmlScene);
  // The stored text is searched for single pieces, so further attributes and elements may be
  // present. The attributes come back in double quotes although they were loaded in single ones.
  EXPECT_NE(text.find("<composition"), std::string::npos) << text;
  EXPECT_NE(text.find("total_frames=\"3\""), std::string::npos) << text;
  EXPECT_NE(text.find("<mesh_editor id=\"Box\""), std::string::npos) << text;
}

TEST_F(ExportFixture, ADisabledModifierShapesTheMeshAndAMorphGivesATarget) {
  Composition* c = Load(Editor_("Box", "<controllers><morph_mesh id='smile'/></controllers>"));
  Editor* box = EditorOf(c, u"Box");
  AddPatch(box, u"P");
  auto* shift = new ExportShiftModifier;
  // The morph controller comes from the document and has index 0; the modifier is added behind it.
  // This order matters, because the target is expected to pass through the modifiers that follow
  // the morph.
  box->AddController(shift);
  // The flag is added to the ones already set, so the controller keeps its other flags.
  shift->SetFlags(shift->GetFlags() | ZorvikGL::S3DSceneComposer::Controller::flagDisabled);
  auto* morph = vkl_cast<ZorvikGL::S3DMorphMeshController>(box->GetController(0));
  ASSERT_NE(morph, nullptr);
  // The target has the same 2 × 2 vertices as the patch, which it needs to be accepted, and starts
  // at x = 0.5.
  AddGrid(morph->GetTarget(), 2, 2, 0.5f);
  ASSERT_EQ(Export(c), Exporter::resultDone);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(0);
  // The patch starts at x = 0, so any of its vertices is at 10 or more once the modifier has added
  // 10, and at most at 1 without it.
  EXPECT_GE(model.m_arrayVertex[unsigned(e->iFirstVertex)].x, 10.0f) << "the disabled modifier still shaped it";
  ASSERT_EQ(e->arrayMorphTarget.GetLength(), 1u);
  EXPECT_EQ(Utf8(e->arrayMorphTarget[0]->GetString()), "smile");
  const int target = model.m_mapMorphMesh.Find(u"smile");
  ASSERT_GE(target, 0);
  const S3DModelBuffer::MeshVertices* vertices = model.m_mapMorphMesh.GetValueAt(unsigned(target));
  EXPECT_EQ(vertices->countVertex, e->countVertex);
  // 0.5 from the target's offset plus 10 from the modifier gives 10.5 as the smallest x.
  EXPECT_GE(vertices->arrayVertex[0].x, 10.5f) << "the target through the modifiers after the morph";
}

TEST_F(ExportFixture, AMisfitMorphTargetAndAMapOfNoBoneAreLeftOut) {
  Composition* c = Load("<bone_space id='b'><children>" +
                        Editor_("skin", "<enable_bone value='true'/><controllers><morph_mesh id='odd'/></controllers>") +
                        "</children></bone_space>");
  Editor* skin = EditorOf(c, u"skin");
  S3DMeshEditor& mesh = skin->GetMeshHolder();
  mesh.InsertWeightMap(0, u"b");
  // No bone has this name, so the map takes part in the weights but has nowhere to go in the
  // model.
  mesh.InsertWeightMap(1, u"nobody");
  mesh.GetWeightMapInfo(0).flags = mesh.GetWeightMapInfo(1).flags = 0x1;
  S3DMeshEditor::Patch* patch = AddPatch(skin, u"P");
  for (uint32_t v = 0; v < patch->GetVertexCount(); ++v) {
    patch->Weights()[v] = 0.5f;
    // The weights lie map after map, each with one value per vertex. With 4 vertices, vertex 2 of
    // the second map is at 4 + 2 = 6.
    patch->Weights()[patch->GetVertexCount() + v] = 0.5f;
  }
  auto* morph = vkl_cast<ZorvikGL::S3DMorphMeshController>(skin->GetController(0));
  ASSERT_NE(morph, nullptr);
  AddGrid(morph->GetTarget(), 3, 3);
  ASSERT_EQ(Export(c), Exporter::resultDone);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(0);
  EXPECT_EQ(e->arrayMorphTarget.GetLength(), 0u) << "9 vertices against 4";
  // The target is left out of the model's map too, not only out of the mesh's list.
  EXPECT_EQ(model.m_mapMorphMesh.GetLength(), 0u);
  EXPECT_EQ(BoneNames(), std::vector<std::string>{"b"});
  // Normalised over both maps, then only the bone that exists is written.
  for (uint32_t v = 0; v < e->countVertex; ++v) {
    // 0.5 / (0.5 + 0.5) = 0.5. Had the map without a bone been dropped before normalising, this
    // bone would have got 0.5 / 0.5 = 1.
    EXPECT_EQ(Bone(u"b")->m_mapWeight.GetWeight(uint32_t(e->iFirstVertex) + v), 0.5f) << v;
  }
}

TEST_F(ExportFixture, AMeshBufferWithTwoSlotsGivesOneMeshPerSlot) {
  Composition* c = Load("<mesh_buffer id='Rock'><material_count value='2'/></mesh_buffer>");
  auto* rock = vkl_cast<S3DMeshBufferItemSerializer>(c->FindItem(u"Rock"));
  ASSERT_NE(rock, nullptr);
  ASSERT_EQ(rock->GetMaterialCount(), 2u);
  // Each generator fills its own material slot, and the second lies 4 further along x.
  for (uint32_t slot = 0; slot < 2; ++slot) {
    auto* generator = new TriangleGenerator;
    generator->slot = slot;
    generator->x = float(slot) * 4.0f;
    rock->AddController(generator);
  }
  ASSERT_EQ(Export(c), Exporter::resultDone);
  // The slot's number takes the place that a patch name has in the ids of mesh editors.
  EXPECT_EQ(MeshIds(), (std::vector<std::string>{"Rock.0", "Rock.1"}));
}

TEST_F(ExportFixture, MarkersAndPhysicsMaterialsGoToTheirMaps) {
  Composition* c = Load(
      "<space id='s'><position value='1 2 3'/><children><marker id='tip'><position value='0 1 0'/>"
      "<marker_type value='collider'/><marker_radius value='0.5'/></marker></children></space>"
      "<bone_phys_material id='cloth'/>");
  ASSERT_EQ(Export(c, Exporter::exportWithoutBones), Exporter::resultDone);
  const int marker = model.m_mapMarker.Find(u"tip");
  ASSERT_GE(marker, 0);
  const ZorvikGL::S3DModelMarker* tip = model.m_mapMarker.GetValueAt(unsigned(marker));
  // The marker is placed relative to its space, and the export adds the two: (1, 2, 3) + (0, 1, 0)
  // = (1, 3, 3).
  EXPECT_FLOAT_EQ(tip->x, 1.0f);
  EXPECT_FLOAT_EQ(tip->y, 3.0f);
  EXPECT_FLOAT_EQ(tip->z, 3.0f);
  EXPECT_FLOAT_EQ(tip->radius, 0.5f);
  EXPECT_EQ(tip->kind, ZorvikGL::markerCollider);
  EXPECT_GE(model.m_mapPhysMaterial.Find(u"cloth"), 0);
}

TEST_F(ExportFixture, ACompositionPastTheFrameCapIsRefusedBeforeAnythingIsMade) {
  // One frame more than allowed, the smallest count that must be refused.
  const std::string frames = std::to_string(SSystem::kMaxExportFrames + 1);
  // The item has a patch and a track, so an accepted export would make a mesh, a bone and a pose.
  // The empty counts below therefore mean something.
  Composition* c = Load(Editor_("Box", Track("position", {{0, "0 0 0"}, {3, "1 0 0"}})), "total_frames='" + frames + "'");
  AddPatch(EditorOf(c, u"Box"), u"P");
  EXPECT_EQ(Export(c), Exporter::resultRefused);
  EXPECT_EQ(model.GetMeshEntryCount(), 0u);
  EXPECT_EQ(model.m_libPose.GetPoseCount(), 0u);
  EXPECT_EQ(model.m_mapBone.GetLength(), 0u);
}

// ---- the model file

// The name of the bone bone hangs from in model, or "" under the root.
std::string ParentName(S3DModelBuffer& model, S3DModelBoneSpace& bone) {
  // Searches by pointer, because the parent itself is not asked for its name. Bones of two models
  // are different objects, so their parents can only be compared through these names.
  for (unsigned i = 0; i < model.m_mapBone.GetLength(); ++i) {
    if (model.m_mapBone.GetValueAt(i) == bone.GetParentSpace()) {
      return Utf8(model.m_mapBone.GetKeyAt(i).GetString());
    }
  }
  return "";
}

// Bones (names, parents, flags, rest vectors, places, mesh matrices and
// weights), joints, morph targets, materials, markers and meshes of a and
// b agree.
void ExpectSameModels(S3DModelBuffer& a, S3DModelBuffer& b) {
  // An ASSERT that fails in here ends only this function; the calling test goes on. Equal counts,
  // together with finding each bone of the first model in the second by name, show that both have
  // the same bones, in whatever order.
  ASSERT_EQ(a.m_mapBone.GetLength(), b.m_mapBone.GetLength());
  for (unsigned i = 0; i < a.m_mapBone.GetLength(); ++i) {
    S3DModelBoneSpace& x = *a.m_mapBone.GetValueAt(i);
    S3DModelBoneSpace* y = b.FindBone(a.m_mapBone.GetKeyAt(i).GetString());
    const std::string name = Utf8(a.m_mapBone.GetKeyAt(i).GetString());
    ASSERT_NE(y, nullptr) << name;
    EXPECT_EQ(ParentName(a, x), ParentName(b, *y)) << name;
    EXPECT_EQ(x.m_nFlags, y->m_nFlags) << name;
    // Compared as floats, so a loss of double precision on the way through the file is accepted.
    EXPECT_FLOAT_EQ(float(x.m_vRestVector.y), float(y->m_vRestVector.y)) << name;
    S3DVector px, py;
    x.GetLocalPosition(px);
    y->GetLocalPosition(py);
    EXPECT_FLOAT_EQ(float(px.x), float(py.x)) << name;
    ASSERT_EQ(x.m_arrayMeshMatrix.GetLength(), y->m_arrayMeshMatrix.GetLength()) << name;
    for (unsigned m = 0; m < x.m_arrayMeshMatrix.GetLength(); ++m) {
      EXPECT_EQ(x.m_arrayMeshMatrix[m].mesh, y->m_arrayMeshMatrix[m].mesh);
      for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(x.m_arrayMeshMatrix[m].matInverse[k], y->m_arrayMeshMatrix[m].matInverse[k]) << name;
      }
    }
    // Runs over the whole vertex array and not just the bone's meshes, so a stray weight on any
    // other mesh's vertex is noticed too.
    for (unsigned v = 0; v < a.GetVertexArrayLength(); ++v) {
      EXPECT_EQ(x.m_mapWeight.GetWeight(v), y->m_mapWeight.GetWeight(v)) << name << " " << v;
    }
  }
  S3DModelPose* pa = a.m_libPose.FindPose(u"take", true);
  S3DModelPose* pb = b.m_libPose.FindPose(u"take", true);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pa->m_nDuration, pb->m_nDuration);
  EXPECT_EQ(pa->m_nFrameRatio, pb->m_nFrameRatio);
  ASSERT_EQ(pa->GetJointCount(), pb->GetJointCount());
  for (unsigned j = 0; j < pa->GetJointCount(); ++j) {
    const S3DModelPose::Joint* x = pa->GetJoint(j);
    // Joints are matched by name, so their order may differ; the matrices within a track have to
    // agree frame by frame.
    const S3DModelPose::Joint* y = pb->FindJoint(pa->GetJointName(j));
    ASSERT_NE(y, nullptr) << Utf8(pa->GetJointName(j));
    ASSERT_EQ(x->trackMatrix.GetLength(), y->trackMatrix.GetLength());
    for (unsigned f = 0; f < x->trackMatrix.GetLength(); ++f) {
      for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(x->trackMatrix[f].m[k], y->trackMatrix[f].m[k]) << f << " " << k;
      }
    }
  }
  ASSERT_EQ(a.m_mapMorphMesh.GetLength(), b.m_mapMorphMesh.GetLength());
  for (unsigned i = 0; i < a.m_mapMorphMesh.GetLength(); ++i) {
    const int found = b.m_mapMorphMesh.Find(a.m_mapMorphMesh.GetKeyAt(i).GetString());
    ASSERT_GE(found, 0);
    const S3DModelBuffer::MeshVertices& x = *a.m_mapMorphMesh.GetValueAt(i);
    const S3DModelBuffer::MeshVertices& y = *b.m_mapMorphMesh.GetValueAt(unsigned(found));
    ASSERT_EQ(x.countVertex, y.countVertex);
    ASSERT_EQ(x.arrayVertex.GetLength(), y.arrayVertex.GetLength());
    for (unsigned v = 0; v < x.arrayVertex.GetLength(); ++v) {
      EXPECT_EQ(x.arrayVertex[v].x, y.arrayVertex[v].x);
      EXPECT_EQ(x.arrayVertex[v].z, y.arrayVertex[v].z);
    }
  }
  ASSERT_EQ(a.m_libMaterial.GetMaterialCount(), b.m_libMaterial.GetMaterialCount());
  for (unsigned i = 0; i < a.m_libMaterial.GetMaterialCount(); ++i) {
    // For materials only the count and the names are compared, not their contents.
    EXPECT_NE(b.m_libMaterial.FindMaterial(a.m_libMaterial.GetMaterialIDAt(i).GetString()), nullptr);
  }
  ASSERT_EQ(a.m_mapMarker.GetLength(), b.m_mapMarker.GetLength());
  for (unsigned i = 0; i < a.m_mapMarker.GetLength(); ++i) {
    const int found = b.m_mapMarker.Find(a.m_mapMarker.GetKeyAt(i).GetString());
    ASSERT_GE(found, 0);
    const ZorvikGL::S3DModelMarker& x = *a.m_mapMarker.GetValueAt(i);
    const ZorvikGL::S3DModelMarker& y = *b.m_mapMarker.GetValueAt(unsigned(found));
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.x, y.x);
    EXPECT_EQ(x.y, y.y);
    EXPECT_EQ(x.radius, y.radius);
    EXPECT_EQ(Utf8(x.ref_bone.GetString()), Utf8(y.ref_bone.GetString()));
  }
  ASSERT_EQ(a.GetMeshEntryCount(), b.GetMeshEntryCount());
  ASSERT_EQ(a.GetVertexArrayLength(), b.GetVertexArrayLength());
  // The vertices are compared by index. Their order must survive the file, because the bone
  // weights refer to vertices by the same index.
  for (unsigned v = 0; v < a.GetVertexArrayLength(); ++v) {
    EXPECT_EQ(a.m_arrayVertex[v].x, b.m_arrayVertex[v].x) << v;
    EXPECT_EQ(a.m_arrayVertex[v].y, b.m_arrayVertex[v].y) << v;
  }
}

TEST_F(ExportFixture, TheExportedModelComesBackFromTheStandardModelFile) {
  // The rotation track goes from the identity in frame 0 to a quarter turn about z in frame 4, the
  // last of the 5 frames, each key being a 3 × 3 matrix row by row. "b2" hangs from "b", so the
  // file has to carry a bone with a parent other than the root.
  Composition* c = Load(
      "<bone_space id='b'><enable_physics value='true'/><bone_handle value='0 1 0'/>" +
          Track("rotation", {{0, "1 0 0 0 1 0 0 0 1"}, {4, "0 -1 0 1 0 0 0 0 1"}}) + "<children>" +
          Editor_("skin", "<enable_bone value='true'/><controllers><morph_mesh id='smile'/></controllers>") +
          "<bone_space id='b2'><position value='0 1 0'/><bone_handle value='0 0.5 0'/><children>" +
          Editor_("cap") + "<marker id='knob'><position value='0 0.25 0'/></marker></children></bone_space>" +
          "</children></bone_space><marker id='tip'><position value='0 1 0'/></marker>",
      "total_frames='5'");
  Editor* skin = EditorOf(c, u"skin");
  skin->GetMeshHolder().InsertWeightMap(0, u"b");
  skin->GetMeshHolder().InsertWeightMap(1, u"b2");
  skin->GetMeshHolder().GetWeightMapInfo(0).flags = 0x1;
  skin->GetMeshHolder().GetWeightMapInfo(1).flags = 0x1;
  S3DMeshEditor::Patch* patch = AddPatch(skin, u"P");
  const uint32_t n = patch->GetVertexCount();
  for (uint32_t v = 0; v < n; ++v) {
    // The first two vertices belong wholly to "b", the others 0.25 to "b" and 0.75 to "b2". The
    // weights of each vertex already add up to 1, so normalising leaves them as they are.
    patch->Weights()[v] = v < 2 ? 1.0f : 0.25f;
    patch->Weights()[n + v] = v < 2 ? 0.0f : 0.75f;
  }
  AddPatch(EditorOf(c, u"cap"), u"P", 2.0f);
  auto* morph = vkl_cast<ZorvikGL::S3DMorphMeshController>(skin->GetController(0));
  ASSERT_NE(morph, nullptr);
  AddGrid(morph->GetTarget(), 2, 2, 0.25f);
  ASSERT_EQ(Export(c), Exporter::resultDone);
  // "b2" has no track of its own and still is a bone, as every bone space in these tests is.
  EXPECT_EQ(BoneNames(), (std::vector<std::string>{"b", "b2"}));
  ASSERT_NE(Bone(u"b2"), nullptr);
  EXPECT_EQ(Bone(u"b2")->GetParentSpace(), Bone(u"b"));
  // The child space's "cap" comes first; "skin" follows.
  const int skinInfo = model.m_mapMeshGroup.Find(u"skin");
  ASSERT_GE(skinInfo, 0);
  // The index is looked up by name, since "cap" comes before it and the skin is not mesh 0. The
  // same index is used for the loaded model further down, which works because the meshes keep
  // their order.
  const unsigned skinMesh = model.m_mapMeshGroup.GetValueAt(unsigned(skinInfo)).iFirstMesh;
  const S3DModelBuffer::MeshEntry* skinEntry = model.GetMeshEntry(skinMesh);
  ASSERT_NE(skinEntry, nullptr);
  float b2Sum = 0.0f;
  for (uint32_t v = 0; v < skinEntry->countVertex; ++v) {
    const float w = Bone(u"b2")->m_mapWeight.GetWeight(uint32_t(skinEntry->iFirstVertex) + v);
    EXPECT_TRUE(w == 0.0f || w == 0.75f) << v;
    b2Sum += w;
  }
  EXPECT_EQ(b2Sum, 0.75f * 2.0f) << "two of the four vertices";
  SSystem::SSmartBuffer file;
  ZorvikGL::S3DStdModelSaver saver;
  ASSERT_EQ(saver.Save(&file, &model), 0);
  SSystem::SByteBuffer bytes;
  // The buffer gets the length of the whole file first, because the read below asks for exactly as
  // many bytes as the buffer holds.
  bytes.SetLength(unsigned(file.GetLength()));
  // Saving leaves the position behind the data written, so the file is rewound before it is read.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.GetData(), bytes.GetLength());
  S3DModelBuffer loaded;
  ZorvikGL::S3DStdModelLoader loader;
  ASSERT_EQ(loader.Load(&loaded, &bytes), 0);
  ExpectSameModels(model, loaded);
  EXPECT_GE(loaded.m_mapMorphMesh.Find(u"smile"), 0);
  // The mesh itself must still list its target; the check above only finds the target in the
  // model's map.
  ASSERT_EQ(loaded.GetMeshEntry(skinMesh)->arrayMorphTarget.GetLength(), 1u);
  const int knob = loaded.m_mapMarker.Find(u"knob");
  ASSERT_GE(knob, 0);
  // The marker lies in the inner bone space, so it must name "b2", the nearest bone, and not "b"
  // further up.
  EXPECT_EQ(Utf8(loaded.m_mapMarker.GetValueAt(unsigned(knob))->ref_bone.GetString()), "b2");
}

}  // namespace CompositionExportTest
