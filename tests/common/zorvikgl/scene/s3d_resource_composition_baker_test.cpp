// The "comp_baker" procedure over documents written here: its rows, the
// options it hands to the export, strict first attempts and the relaxed
// retry, failures that are not retried, compositions of imported
// documents, and a document whose model asset it bakes while loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_image_rsrc_procedure.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_resource_composition_baker_proc.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "composer/composer_test_support.h"
#include "mesh/mesh_bridge_test_support.h"
#include "support/temp_directory.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DCompositionExporter;
using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DResourceCompositionBakerProc;
using Baker = S3DResourceCompositionBakerProc;
using Procedure = S3DSceneComposer::ResourceProcedure;
using ZorvikGL::S3DMeshEditor;

// Fixture for tests that bake a composition into a model. A test writes its scene text, loads it
// into the composer, makes a baker with Make and executes it through Run, which keeps the result
// in model. TearDown drops the document before Finalize, and bakers are locals of the test bodies,
// so they are gone by then too.
class BakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZorvikGL::Initialize();
    document.reset(manager.CreateComposer());
  }
  void TearDown() override {
    document.reset();
    ZorvikGL::Finalize();
  }
  // A "mesh_editor" element named id holding one 2 × 2 patch.
  static std::string MeshElement(const std::string& id, const std::string& more = "") {
    // The mesh text comes from a throwaway serializer: a grid is built in its holder, marked as
    // modified, then read back through the mesh row in the same form the scene XML takes. Keep
    // that order, since the row is read from the finished mesh.
    ZorvikGL::S3DMeshEditorSerializer item;
    MeshBridgeTest::AddGrid(item.GetMeshHolder(), 2, 2)->SetName(u"P");
    item.GetMeshHolder().SetModified(true);
    const std::string mesh = Utf8(item.GetCommandParameter(ZorvikGL::S3DMeshEditorSerializer::rowMeshEditor));
    // The outer element is the scene item and the inner one of the same name is its parameter with
    // the mesh text. Further parameters in more go beside the inner element, for example a
    // material0.
    return "<mesh_editor id='" + id + "'><mesh_editor value='" + mesh + "'/>" + more + "</mesh_editor>";
  }
  static std::string Composition(const std::string& id, const std::string& children,
                                 const std::string& attributes = "") {
    // The strings are pasted in unescaped, so attributes has to bring its own quotes, as in
    // "total_frames='10'".
    return "<composition id='" + id + "' " + attributes + "><space><children>" + children +
           "</children></space></composition>";
  }
  void Write(const std::string& name, const std::string& text) {
    // Creating the folder again does no harm, so a test may write an imported document first and
    // the main one after it.
    std::filesystem::create_directories(dir / "doc");
    std::ofstream(dir / ("doc/" + name)) << text;
  }
  void Load(const std::string& compositions, const std::string& assets = "", const std::string& imports = "") {
    // The main document lands in the same folder as files made by Write, which is why an import
    // can name its source as plain 'lib.xml'.
    Write("a.xml", "<scene>" + imports + "<compositions>" + compositions + "</compositions><assets>" + assets +
                       "</assets></scene>");
    // A failed ASSERT leaves this helper but not the test that called it, so the test body still
    // runs on after a failed load.
    ASSERT_EQ(document->Load(SSystem::SString((dir / "doc/a.xml").c_str()).GetString()), 0);
  }
  // Creates the baker by its registered name rather than by its constructor, so the registration
  // is tested as well. The options are child elements; a row left out keeps its default. The
  // caller owns the result, which is null when the name is unknown or gives another class.
  std::unique_ptr<Baker> Make(const std::string& options = "") {
    Procedure* procedure = manager.CreateResourceProcedure(u"comp_baker");
    EXPECT_NE(procedure, nullptr);
    auto* baker = procedure != nullptr ? vkl_cast<Baker>(procedure) : nullptr;
    EXPECT_NE(baker, nullptr);
    if (baker == nullptr) {
      // Nothing owns the procedure yet at this point, so a wrong class is deleted by hand;
      // deleting null is harmless.
      delete procedure;
      return nullptr;
    }
    baker->SetComposer(document.get());
    std::unique_ptr<SSystem::SXMLDocument> xml = ParseXML("<options>" + options + "</options>");
    EXPECT_EQ(baker->ReadXML(*FirstElement(*xml)), 0);
    return std::unique_ptr<Baker>(baker);
  }
  // Runs baker; a produced model goes to model.
  int Run(Baker& baker) {
    // Stays null unless Execute hands out an object, which the check below ties to resultDone in
    // both directions.
    VKLObject* object = nullptr;
    const int result = baker.Execute(&object, &document->GetAssets());
    // Takes ownership and frees the model of an earlier run. After a run without an object model
    // is null, so a test can't read a stale result.
    model.reset(object != nullptr ? vkl_cast<S3DModelBuffer>(object) : nullptr);
    EXPECT_EQ(object != nullptr, result == Procedure::resultDone);
    return result;
  }

  // Members are destroyed in reverse order, so the engine scope, declared first, outlives the
  // manager, the document and the model.
  EngineScope engine;
  S3DCompositionManager manager;
  std::unique_ptr<S3DSceneComposer> document;
  std::unique_ptr<S3DModelBuffer> model;
  ZorvikTest::TempDirectory dir;
};

TEST_F(BakerTest, RowsCarryTheirIdsTypesTextsAndDefaults) {
  std::unique_ptr<Baker> baker = Make();
  ASSERT_NE(baker, nullptr);
  EXPECT_FALSE(baker->IsKindOf(&S3DSceneComposer::ImageRsrcProcedure::m_RuntimeClass));
  struct Row {
    const char* id;
    int32_t type;
    uint32_t attributes;
    const char* name;
  };
  // The position in this table is the row index. A new row also changes the count, the loop bound,
  // the defaults below and the number of written options checked in the asset test.
  const Row rows[] = {
      {"ref_composition", S3DSceneComposer::typeSelector, 0x5, "参照コンポジション"},
      {"rotation", S3DSceneComposer::typeRotation, 0x1, "回転"},
      {"zoom", S3DSceneComposer::typeZoom, 0x1, "拡大率"},
      {"center", S3DSceneComposer::typePosition, 0x1, "中心点"},
      {"all_items", S3DSceneComposer::typeBoolean, 0x1, "不可視アイテムを含む"},
      {"all_spaces", S3DSceneComposer::typeBoolean, 0x1, "不可視空間を含む"},
      {"optimize_bone", S3DSceneComposer::typeBoolean, 0x1, "ボーン最適化"},
      {"without_bone", S3DSceneComposer::typeBoolean, 0x1, "ボーン無効"},
      {"merge_by_material_id", S3DSceneComposer::typeBoolean, 0x1, "マテリアルIDで統合"},
      {"merge_mesh", S3DSceneComposer::typeBoolean, 0x1, "メッシュ単位の統合"},
      {"merge_by_mesh_id", S3DSceneComposer::typeBoolean, 0x1, "メッシュIDで統合"},
      {"merge_material", S3DSceneComposer::typeBoolean, 0x1, "マテリアル毎にメッシュ統合"},
      {"animation_track", S3DSceneComposer::typeBoolean, 0x1, "アニメーショントラック"},
  };
  // Stops the test on a wrong count, before the loop asks for descriptors that might not exist.
  ASSERT_EQ(baker->GetParameterCount(), 13u);
  for (uint32_t i = 0; i < 13; ++i) {
    const auto* row = baker->GetParameterDescriptor(i);
    ASSERT_NE(row, nullptr) << i;
    EXPECT_EQ(Utf8(row->pwszID), rows[i].id);
    EXPECT_EQ(row->nType, rows[i].type) << rows[i].id;
    EXPECT_EQ(row->nAttributes, rows[i].attributes) << rows[i].id;
    EXPECT_EQ(Utf8(row->pwszFriendlyName), rows[i].name) << rows[i].id;
  }
  // Row 7 is "without_bone".
  EXPECT_EQ(Utf8(baker->GetParameterDescriptor(7)->pwszDescription),
            "ボーンのないモデルデータとして出力します。\n"
            "※ボーン無効を指定しない場合、空間がボーンとして処理される為、ボーンのあるデータとなります。");
  // Defaults of rows 4 to 12, hence the index i - 4. The ones that are on are rows 6, 8, 9 and 10:
  // "optimize_bone", "merge_by_material_id", "merge_mesh" and "merge_by_mesh_id".
  const bool defaults[] = {false, false, true, false, true, true, true, false, false};
  for (uint32_t i = 4; i <= 12; ++i) {
    EXPECT_EQ(baker->GetBooleanParameter(i), defaults[i - 4]) << i;
  }
  EXPECT_EQ(baker->GetVectorParameter(Baker::rowZoom).x, 1.0);
  EXPECT_EQ(baker->GetMatrixParameter(Baker::rowRotation).m22, 1.0);
}

TEST_F(BakerTest, DefaultOptionsAndTheCentreMadeTheOrigin) {
  std::unique_ptr<Baker> baker = Make("<center value='1 0 0'/><zoom value='2 2 2'/><ref_composition value='c'/>");
  ASSERT_NE(baker, nullptr);
  const S3DCompositionExporter::EXPORT_PARAMETER options = baker->GetExportOptions();
  // 0x12D4 is 0x1000 + 0x200 + 0x80 + 0x40 + 0x10 + 0x4. The 0x1000 part is the strict bit, which
  // goes away after a failed attempt; the others follow from the boolean rows, as the cases below
  // show one by one.
  EXPECT_EQ(options.flags, 0x12D4u);
  // The centre is scaled before it is negated: 1 times a zoom of 2 gives -2, so the centre point
  // ends up at the origin after the matrix is applied.
  EXPECT_EQ(options.translation.x, -2.0);
  EXPECT_EQ(options.translation.y, 0.0);
  EXPECT_EQ(options.translation.z, 0.0);
  EXPECT_EQ(options.matrix.m11, 2.0);
  EXPECT_EQ(options.matrix.m33, 2.0);
  EXPECT_EQ(Utf8(options.compositionId), "c");
  struct Case {
    uint32_t row;
    bool value;
    uint32_t flags;
  };
  // Each case moves one row off its default and expects one bit to change. "animation_track" works
  // the other way round from the rest: switching it on clears 0x200, giving 0x10D4, while for the
  // other rows true means the bit is set.
  for (const Case& c : {Case{Baker::rowAllItems, true, 0x12D4u | 0x10000u}, Case{Baker::rowAllSpaces, true, 0x12D4u | 0x20000u},
                        Case{Baker::rowOptimizeBone, false, 0x12D0u}, Case{Baker::rowWithoutBone, true, 0x16D4u},
                        Case{Baker::rowMergeByMaterialId, false, 0x1254u}, Case{Baker::rowMergeMesh, false, 0x12C4u},
                        Case{Baker::rowMergeByMeshId, false, 0x1294u}, Case{Baker::rowMergeMaterial, true, 0x12F4u},
                        Case{Baker::rowAnimationTrack, true, 0x10D4u}}) {
    // A fresh baker for each case keeps the changes from adding up.
    std::unique_ptr<Baker> one = Make();
    one->SetBooleanParameter(c.row, c.value);
    EXPECT_EQ(one->GetExportOptions().flags, c.flags) << c.row;
  }
}

TEST_F(BakerTest, AStrictFailureIsRetriedRelaxedAndASuccessMakesTheNextRunStrict) {
  // No asset defines the material 'stone', and that is what makes the strict attempt fail; the
  // same kind of mesh without a material bakes at the first run in the import test.
  Load(Composition("c", MeshElement("Box", "<material0 value='stone'/>")));
  std::unique_ptr<Baker> baker = Make("<ref_composition value='c'/>");
  ASSERT_NE(baker, nullptr);
  EXPECT_EQ(Run(*baker), Procedure::resultNotReady);
  EXPECT_EQ(baker->GetFailedAttempts(), 1);
  // The options describe the next run: after one failure 0x12D4 has lost 0x1000 and become 0x2D4.
  EXPECT_EQ(baker->GetExportOptions().flags, 0x2D4u);
  ASSERT_EQ(Run(*baker), Procedure::resultDone);
  ASSERT_NE(model, nullptr);
  // Success sets the count back to zero, and with it the strict bit returns.
  EXPECT_EQ(baker->GetFailedAttempts(), 0);
  EXPECT_EQ(baker->GetExportOptions().flags, 0x12D4u);
  EXPECT_EQ(model->GetMeshEntryCount(), 1u);
  // "merge_by_material_id" keeps the material under the text after "@".
  EXPECT_EQ(model->m_libMaterial.FindMaterial(u"@default_material"), nullptr);
  EXPECT_EQ(model->GetMeshEntry(0)->material, model->m_libMaterial.FindMaterial(u"default_material"));
  // Needed beside the comparison above, which would also hold if both the entry's material and the
  // lookup were null.
  EXPECT_NE(model->GetMeshEntry(0)->material, nullptr);
  EXPECT_EQ(model->m_libPose.GetPoseCount(), 0u) << "no animation track by default";
}

TEST_F(BakerTest, FailuresThatCannotBeMendedAreNotRetried) {
  // One frame past the limit, the smallest count that has to be refused.
  const std::string frames = std::to_string(SSystem::kMaxExportFrames + 1);
  Load(Composition("c", MeshElement("Box")) + Composition("long", MeshElement("Box"), "total_frames='" + frames + "'"));
  std::unique_ptr<Baker> unknown = Make("<ref_composition value='nowhere'/>");
  EXPECT_EQ(Run(*unknown), Procedure::resultFailed);
  // resultFailed leaves the count at zero, unlike resultNotReady, which counted one attempt in the
  // test before. A caller can tell from the result whether running again makes sense.
  EXPECT_EQ(unknown->GetFailedAttempts(), 0);
  std::unique_ptr<Baker> alone = Make("<ref_composition value='c'/>");
  // Make has already set a composer, so it is taken away again to reach the case of a baker
  // without a document.
  alone->SetComposer(nullptr);
  EXPECT_EQ(Run(*alone), Procedure::resultFailed);
  std::unique_ptr<Baker> capped = Make("<ref_composition value='long'/>");
  EXPECT_EQ(Run(*capped), Procedure::resultFailed) << "past the frame cap: a retry could never succeed";
  EXPECT_EQ(capped->GetFailedAttempts(), 0);
  // Since the failure was not counted, the strict bit is still set for a next run.
  EXPECT_EQ(capped->GetExportOptions().flags & S3DCompositionExporter::exportStrict,
            uint32_t{S3DCompositionExporter::exportStrict});
}

TEST_F(BakerTest, CompositionsOfImportedDocumentsAreListedAndBaked) {
  // The library has to be on disk before Load, which follows the import at once.
  Write("lib.xml", "<scene><compositions>" + Composition("lc", MeshElement("Rock")) + "</compositions></scene>");
  Load(Composition("c", ""), "", "<imports><import src='lib.xml'/></imports>");
  std::unique_ptr<Baker> baker = Make("<ref_composition value='lc'/>");
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(baker->GetParameterEnumeration(Baker::rowComposition, names));
  std::string listed;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    listed += Utf8(names[i]->GetString()) + " ";
  }
  // The document's own composition comes first and the imported one after it. The empty
  // composition "c" is there to make this order visible.
  EXPECT_EQ(listed, "c lc ");
  SSystem::SObjectArray<SSystem::SString> none;
  EXPECT_FALSE(baker->GetParameterEnumeration(Baker::rowCenter, none));
  ASSERT_EQ(Run(*baker), Procedure::resultDone);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetMeshEntryCount(), 1u);
  // The mesh group is named after the id of the scene element, "Rock", and not after the patch "P"
  // inside it.
  EXPECT_GE(model->m_mapMeshGroup.Find(u"Rock"), 0);
}

TEST_F(BakerTest, ADocumentBakesItsModelAssetWhileItLoads) {
  // The unknown material 'stone' makes the first attempt fail here too. Nothing calls Execute in
  // this test: the retry has to happen within Load, or the asset would stay pending without a
  // model.
  Load(Composition("c", MeshElement("Box", "<material0 value='stone'/>")),
       "<model id='baked'><options proc_id='comp_baker'><ref_composition value='c'/>"
       "<animation_track value='true'/></options></model>");
  S3DModelBuffer* baked = document->GetAssets().GetModel(u"baked");
  ASSERT_NE(baked, nullptr) << "the strict attempt was retried in a later pass";
  EXPECT_EQ(baked->GetMeshEntryCount(), 1u);
  EXPECT_NE(baked->m_libPose.FindPose(u"c", true), nullptr) << "the animation track under the composition id";
  EXPECT_FALSE(document->GetAssets().FindContainer(u"baked")->m_bPending);
  // Written back, the options hold the parameters.
  SSystem::SXMLDocument& options = document->GetAssets().FindContainer(u"baked")->m_xmlOptions;
  document->GetAssets().FindContainer(u"baked")->GetProcedure()->WriteXML(options);
  EXPECT_EQ(Utf8(options.GetAttrString(u"proc_id").GetString()), "comp_baker");
  // The options were loaded with two children and now hold one for each row. Had WriteXML appended
  // to the old ones there would be 15.
  EXPECT_EQ(options.m_arrayChildren.GetLength(), 13u);
}

// A document of a bone swinging a skinned sheet: written as the fuzz seed
// "skinned_bake.xml" of the scene document target when
// ZORVIK_WRITE_SCENE_SEEDS names a folder.
TEST_F(BakerTest, ASkinnedCompositionOfADocumentBakesIntoBonesWeightsAndAPose) {
  ZorvikGL::S3DMeshEditorSerializer skin;
  S3DMeshEditor& mesh = skin.GetMeshHolder();
  // The weight map carries the id of the bone space in the document below, and that shared name
  // "arm" ties the vertices to the bone.
  mesh.InsertWeightMap(0, u"arm");
  mesh.GetWeightMapInfo(0).flags = 0x1;
  S3DMeshEditor::Patch* patch = MeshBridgeTest::AddGrid(mesh, 3, 2);
  patch->SetName(u"P");
  for (uint32_t v = 0; v < patch->GetVertexCount(); ++v) {
    // The grid has three vertices to a row and two rows, so the weights run 0, 1, 1, 0, 1, 1: the
    // first column stays put and the other two follow the bone.
    patch->Weights()[v] = v % 3 == 0 ? 0.0f : 1.0f;
  }
  mesh.SetModified(true);
  const std::string text = Utf8(skin.GetCommandParameter(ZorvikGL::S3DMeshEditorSerializer::rowMeshEditor));
  // The keys sit on frames 0 and 9, the first and last of ten, and turn the bone from the identity
  // to a quarter turn about z. This local hides the fixture's member of the same name, hence
  // this->document further down.
  const std::string document =
      "<scene><compositions>" +
      Composition("rig",
                  "<bone_space id='arm'><bone_handle value='0 1 0'/><rotation><sequencer interpolation='linear'>"
                  "<keyframe frame='0' value='1 0 0 0 1 0 0 0 1'/><keyframe frame='9' value='0 -1 0 1 0 0 0 0 1'/>"
                  "</sequencer></rotation><children><mesh_editor id='skin'><mesh_editor value='" + text +
                      "'/><enable_bone value='true'/></mesh_editor></children></bone_space>",
                  "total_frames='10' frames_per_sec='30' frame_scale='1'") +
      "</compositions><assets><model id='baked'><options proc_id='comp_baker'><ref_composition value='rig'/>"
      "<animation_track value='true'/></options></model></assets></scene>";
  // The seed is written before the load, so it exists even if the checks fail. The folder must
  // exist already, because the stream does not create it.
  if (const char* folder = std::getenv("ZORVIK_WRITE_SCENE_SEEDS")) {
    std::ofstream(std::string(folder) + "/skinned_bake.xml") << document;
  }
  Write("a.xml", document);
  ASSERT_EQ(this->document->Load(SSystem::SString((dir / "doc/a.xml").c_str()).GetString()), 0);
  S3DModelBuffer* baked = this->document->GetAssets().GetModel(u"baked");
  ASSERT_NE(baked, nullptr);
  ZorvikGL::S3DModelBoneSpace* arm = baked->FindBone(u"arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(baked->m_mapBone.GetLength(), 1u) << "the skinned sheet is no bone";
  ASSERT_EQ(baked->GetMeshEntryCount(), 1u);
  const S3DModelBuffer::MeshEntry* e = baked->GetMeshEntry(0);
  float sum = 0.0f;
  for (uint32_t v = 0; v < e->countVertex; ++v) {
    // Bone weights are stored by vertex number in the whole model, so the entry's first vertex is
    // added to its local index.
    sum += arm->m_mapWeight.GetWeight(uint32_t(e->iFirstVertex) + v);
  }
  // The sum of 0, 1, 1, 0, 1, 1. Zeros and ones add up exactly in float, so no tolerance is
  // needed.
  EXPECT_EQ(sum, 4.0f) << "two of every three vertices ride the bone";
  ZorvikGL::S3DModelPose* pose = baked->m_libPose.FindPose(u"rig", true);
  ASSERT_NE(pose, nullptr);
  // Ten frames at 30 per second last 333.3 milliseconds, cut to 333.
  EXPECT_EQ(pose->m_nDuration, 333u);
  ASSERT_NE(pose->FindJoint(u"arm"), nullptr);
  // One matrix for each of the ten frames, not one for each of the two keys.
  EXPECT_EQ(pose->FindJoint(u"arm")->trackMatrix.GetLength(), 10u);
}

}  // namespace
}  // namespace ComposerTest
