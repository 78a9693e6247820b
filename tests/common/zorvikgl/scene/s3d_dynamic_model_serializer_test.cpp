// The "dynamic_model" item and its "pose_track" controller, in compositions
// read from documents the tests write: rows and conversions, model and
// collision assets by id (an instance of the asset, links detached, reload
// rules, the model-change notice), marker collision by kind name, the pose
// value and its three text forms, the order of pose value, pose
// controllers and animators, dynamic collision following the bones, the
// mode-3 reset, variant targets and the variant drawn into the target; and
// the bone entries of the space referencer's enumerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../render3d/model_test_support.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_pose_animator.h"
#include "common/zorvikgl/render3d/s3d_render_variant_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"
#include "common/zorvikgl/scene/plugins/s3d_space_reference_controller.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_ik_bone_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"
#include "composer/composer_document_support.h"
#include "support/null_render_context.h"

namespace s3d_dynamic_model_serializer_test {

using namespace ComposerTest;
using ZorvikGL::S3DDynamicModelSerializer;
using ZorvikGL::S3DModelBoneSpace;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DModelPose;
using DynamicModel = S3DDynamicModelSerializer;
using PoseTrack = S3DDynamicModelSerializer::PoseTrack;

// Records what a pose controller is told, into a shared log.
class LoggingPoser : public S3DDynamicModelSerializer::PoseConntoller {
 public:
  // The log is borrowed, not owned, so it must outlive the controller. The document passes the
  // address of its own poserLog, and the fixture destroys the composition before the document.
  explicit LoggingPoser(std::vector<std::string>* log) : PoseConntoller(u"logging_poser"), m_log(log) {}
  void ApplyPose(DynamicModel*, S3DModelBuffer*) override { m_log->push_back(Id() + ":apply"); }
  // Records whether the notice came with a model or with null, so a test can tell a load
  // ("p:model") from a removal ("p:none") and see which controller heard it first.
  void OnModelChanged(DynamicModel*, S3DModelBuffer* model) override {
    m_log->push_back(Id() + (model != nullptr ? ":model" : ":none"));
  }

 private:
  std::string Id() { return Utf8(GetItemIdentity()); }
  std::vector<std::string>* m_log;
};

// An animator that logs its tag when applied.
class LoggingAnimator : public ZorvikGL::S3DPoseAnimator {
 public:
  // priority belongs to the base class, so it has to be assigned in the body and cannot appear in
  // the initializer list. The log is borrowed here too.
  LoggingAnimator(int32_t p, std::string tag, std::vector<std::string>* log) : m_tag(std::move(tag)), m_log(log) {
    priority = p;
  }
  // Leaves no trace in the log, so entries from an animator can come only from Apply.
  bool Advance(ZorvikGL::S3DPoseAnimatorSet*, uint32_t) override { return false; }
  void Apply(S3DModelBuffer*) override { m_log->push_back(m_tag); }

 private:
  std::string m_tag;
  std::vector<std::string>* m_log;
};

// The test document, which also knows "dynamic_model", "pose_track" and
// "logging_poser".
class DynamicComposer : public TestComposer {
 public:
  // Only the one tag is handled here; other tags go on to the base document. A null tag is turned
  // into an empty string first, because building a std::u16string from a null pointer is
  // undefined.
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"dynamic_model") {
      return vkl_cast<ItemSerializer>(DynamicModel::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  // Same null handling as CreateItem. The four tags below are matched exactly and anything else,
  // such as "probe", falls through to the base document.
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"pose_track") {
      return vkl_cast<Controller>(PoseTrack::CreateObject());
    }
    if (name == u"bone_ik") {
      return vkl_cast<Controller>(S3DDynamicModelSerializer::IKBoneTrack::CreateObject());
    }
    if (name == u"logging_poser") {
      // The controller writes into this document's log, so controllers of different items would
      // share one sequence of entries.
      return new LoggingPoser(&poserLog);
    }
    if (name == u"space_referencer") {
      return vkl_cast<Controller>(ZorvikGL::S3DSpaceReferenceController::CreateObject());
    }
    return TestComposer::CreateController(tag);
  }
  // One log for controllers and animators, which is what makes their relative order visible. Tests
  // clear it just before the step they examine, so entries written while loading do not count.
  std::vector<std::string> poserLog;
};

// A model asset: a row of vertices, bones "arm" and "leg" under the bone
// root, and poses whose joints move the bones' offsets along x.
struct Asset {
  S3DModelBuffer model;

  // Builds the asset in place. The checks use EXPECT because a fatal ASSERT returns from the
  // function with a void expression, which a constructor does not allow.
  Asset() {
    EXPECT_EQ(model_test::AddRow(model, 4), 0);
    for (const char16_t* name : {u"arm", u"leg"}) {
      auto* bone = new S3DModelBoneSpace;
      model.m_mapBone.Insert(name, bone);
      model.GetBoneRoot().AddChildSpace(bone);
      // The bone points back at the model member of this very object, so an Asset must stay where
      // it was built; a copied or moved one would have bones pointing at the old model.
      bone->m_pModel = &model;
    }
    // Runs once, after both bones are in the map and in the tree, so that the names cover the two
    // of them.
    model.UpdateBoneNames();
  }
  // A pose in the asset's own library that sets the arm's offset to x.
  S3DModelPose* AddPose(const char16_t* id, double x) {
    // Poses must be added before Load when the document text names them, since the text is
    // resolved while the composition is being built. The returned pointer is the object handed to
    // the library.
    auto* pose = MovePose(x);
    model.m_libPose.AddPose(id, pose);
    return pose;
  }
  // Makes a pose with a joint for "arm" only, so "leg" is not named by it. The caller hands the
  // new pose to a library, which may be the asset's, the document's or a separate one.
  static S3DModelPose* MovePose(double x) {
    auto* pose = new S3DModelPose;
    auto* joint = new S3DModelPose::Joint;
    joint->params.offset = {x, 0.0, 0.0};
    pose->SetJoint(u"arm", joint);
    return pose;
  }
};

// Accepts a null model and returns null for it, but the result is not checked by ArmAfterPosing,
// which therefore needs an item with a loaded model that has an "arm" bone.
S3DModelBoneSpace* BoneOf(S3DModelBuffer* model, const char16_t* name) {
  return model != nullptr ? model->FindBone(name) : nullptr;
}

// The arm's offset after one pose update from 0.
double ArmAfterPosing(DynamicModel& item) {
  S3DModelBuffer* model = item.GetOwnModel();
  // Poses blend from the offset the bone already has, so the start must be fixed. Without this
  // reset a pose of 4 at weight 0.5 would give 2 on the first call and 3 on the second.
  BoneOf(model, u"arm")->m_vPositionOffset = {0.0, 0.0, 0.0};
  item.UpdateBones(model);
  return BoneOf(model, u"arm")->m_vPositionOffset.x;
}

// The member order matters, because members are destroyed in reverse: the composition goes first,
// while the asset its instances refer to, the document holding the log, and the engine are still
// alive.
struct Fixture {
  EngineScope engine;
  DynamicComposer document;
  Asset asset;
  std::unique_ptr<Composition> composition;

  DynamicModel* Load(const std::string& children) {
    // The asset has to be registered before the document is instantiated, or the id "hero" in the
    // text would find no model. The map holds a plain pointer to the fixture's asset.
    document.models[u"hero"] = &asset.model;
    composition.reset(document.Instantiate(CompositionWith(children)));
    // The item under test must have the id "d". The result is null when there is no such item or
    // it is of another type, hence the ASSERT_NE in most tests. A second Load replaces the
    // composition, so pointers from the first become stale.
    return vkl_cast<DynamicModel>(composition->FindItem(u"d"));
  }
};

TEST(DynamicModelSerializerTest, RowsDefaultsAndConversions) {
  // Declared before the item so that it is destroyed after it.
  EngineScope engine;
  DynamicModel item;
  // Rows 0 to 18 come before the eleven listed below, which take 19 to 29, so 19 + 11 = 30. The
  // bare numbers used throughout these tests follow this list: 19 is the model, 24 the pose, 25
  // the variant target.
  EXPECT_EQ(item.GetParameterCount(), 30u);
  const char* ids[] = {"model",          "collision", "collider_flag",   "marker_collision",
                       "dynamic_collision", "pose",   "vdraw_target",    "border_settings",
                       "border_color",   "border_thickness_a", "border_thickness_b"};
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(Utf8(item.GetParameterID(19 + i)), ids[i]);
  }
  EXPECT_EQ(item.GetParameterAttributes(19), 0x1005u);
  EXPECT_EQ(item.GetParameterAttributes(21), 0x1021u);
  EXPECT_EQ(item.GetParameterAttributes(26), 0x2001u);
  EXPECT_EQ(item.GetParameterType(24), S3DSceneComposer::typePose);
  EXPECT_EQ(Utf8(item.GetCategoryName(1)), "モデル設定");
  EXPECT_EQ(Utf8(item.GetCategoryName(2)), "輪郭描画設定");
  EXPECT_EQ(item.GetCategoryName(3), nullptr);
  EXPECT_FALSE(item.IsParameterValidation(9));
  EXPECT_FALSE(item.IsParameterValidation(10));
  EXPECT_TRUE(item.IsParameterValidation(7));
  EXPECT_EQ(item.GetIntegerParameter(21), 3);
  EXPECT_EQ(item.m_nRenderClass, S3DScene::classDynamicItem1);
  EXPECT_NE(item.m_flags & S3DScene::Item::flagUpdate, 0u);
  EXPECT_EQ(Utf8(item.GetCommandParameter(22)), "nothing");
  EXPECT_EQ(Utf8(item.GetCommandParameter(17)), "dynamic_item1");

  // The outline colour is a packed word read back byte by byte.
  item.SetVectorParameter(27, {255.0, 128.0, 1.0});
  // x goes to bits 16 to 23, y to bits 8 to 15 and z to the low byte: 255, 128 and 1 give FF, 80
  // and 01. The three values differ so that swapped channels would show. The mask leaves the top
  // byte out of the comparison.
  EXPECT_EQ(item.m_rgbOutline & 0xFFFFFF, 0xFF8001u);
  const S3DVector colour = item.GetVectorParameter(27);
  EXPECT_EQ(colour.x, 255.0);
  EXPECT_EQ(colour.y, 128.0);
  EXPECT_EQ(colour.z, 1.0);
  item.SetScalarParameter(28, 0.1);
  // 0.1 has no exact binary form, and its float and double roundings differ, so comparing with the
  // double 0.1 would fail. The float is widened instead.
  EXPECT_EQ(item.GetScalarParameter(28), double(0.1f)) << "kept as a 32-bit float";
  item.SetBooleanParameter(26, true);
  EXPECT_TRUE(item.m_bOutline);
  item.SetIntegerParameter(21, 0x24);
  EXPECT_EQ(item.m_nCollisionCategory, 0x24u);
  item.SetBooleanParameter(23, true);
  EXPECT_TRUE(item.IsDynamicCollision());
}

TEST(DynamicModelSerializerTest, MarkerCollisionByKindName) {
  EngineScope engine;
  DynamicModel item;
  // The mask is one bit at the position of the index, so "collider" with index 3 gives 1 << 3 =
  // 0x8. Names are matched with case, so "Collider" counts as unknown, and unknown and empty names
  // give index -1, mask 0 and the text "nothing".
  const struct {
    const char16_t* name;
    int32_t index;
    uint32_t mask;
    const char* text;
  } cases[] = {
      {u"position", 0, 0x1, "position"}, {u"bone_collider", 1, 0x2, "bone_collider"},
      {u"collision", 2, 0x4, "collision"}, {u"collider", 3, 0x8, "collider"},
      {u"effector", 4, 0x10, "effector"},  {u"nothing", -1, 0, "nothing"},
      {u"Collider", -1, 0, "nothing"},     {u"", -1, 0, "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    // Sets a known kind first, so that the cases expecting "nothing" prove the earlier choice was
    // cleared and not merely that nothing was ever set.
    item.SetCommandParameter(22, u"collider");
    item.SetCommandParameter(22, c.name);
    EXPECT_EQ(item.GetMarkerCollisionIndex(), c.index);
    EXPECT_EQ(item.m_nMarkerKinds, c.mask);
    EXPECT_EQ(Utf8(item.GetCommandParameter(22)), c.text);
  }
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(item.GetParameterEnumeration(22, names));
  // "nothing" is listed ahead of the five kinds, so a kind's place in the list is its index plus
  // one: "collider" has index 3 and stands at 4.
  ASSERT_EQ(names.GetLength(), 6u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "nothing");
  EXPECT_EQ(Utf8(names[4]->GetString()), "collider");
}

TEST(DynamicModelSerializerTest, TheModelIsAnInstanceOfTheAssetWithItsLinksDetached) {
  Fixture f;
  // Destroyed before the fixture, since locals go in reverse order. By then both links made to it
  // below have been detached by a model change.
  S3DModelPoseLibrary linked;
  linked.AddPose(u"linked_pose", Asset::MovePose(1.0));
  DynamicModel* item = f.Load(
      "<dynamic_model id='d'><model value='hero'/><controllers><logging_poser id='p'/>"
      "<logging_poser id='off'/></controllers></dynamic_model>");
  ASSERT_NE(item, nullptr);
  S3DModelBuffer* own = item->GetOwnModel();
  ASSERT_NE(own, nullptr);
  // The item does not use the asset's buffer itself: it has a buffer of its own whose master is
  // the asset, so several items can pose the same asset differently.
  EXPECT_EQ(own->GetMaster(), &f.asset.model);
  EXPECT_NE(own->FindBone(u"arm"), nullptr) << "the instance has bones of its own";
  EXPECT_NE(own->FindBone(u"arm"), f.asset.model.FindBone(u"arm"));
  EXPECT_EQ(own->m_refItem.GetTarget(), static_cast<S3DScene::Item*>(item));
  // Poses are looked up in the asset's library, not in that of the instance. This is why the other
  // tests take pose handles from f.asset.model.m_libPose.
  EXPECT_EQ(item->GetPoseLibrary(), &f.asset.model.m_libPose);

  // The same id does not reload; an unknown one removes the model and
  // every controller hears of it, a disabled one too.
  item->GetController(1)->SetFlags(Controller::flagDisabled);
  f.document.poserLog.clear();
  // The lookup count shows whether the document was asked for a model, which the resulting model
  // alone could not tell.
  const int lookups = f.document.modelLookups;
  item->SetCommandParameter(19, u"hero");
  EXPECT_EQ(f.document.modelLookups, lookups);
  EXPECT_TRUE(f.document.poserLog.empty());
  own->m_libPose.AddLibrary(&linked);
  item->SetCommandParameter(19, u"ghost");
  // The base class's accessor is called by its qualified name, so that the model used for drawing
  // is checked as well as the item's own one.
  EXPECT_EQ(item->S3DScene::ModelItem::GetModel(), nullptr);
  EXPECT_EQ(item->GetOwnModel(), nullptr);
  EXPECT_EQ(f.document.poserLog, (std::vector<std::string>{"p:none", "off:none"}));
  // The buffer object outlives the removal: the item stops reporting it but keeps it, and the load
  // below is expected to hand back the same pointer. That is why own can still be used here.
  EXPECT_EQ(own->m_libPose.FindPose(u"linked_pose", false), nullptr) << "links detached";

  // Loading again makes a fresh instance and detaches the links.
  f.document.poserLog.clear();
  own->m_libPose.AddLibrary(&linked);
  // Confirms that the linked pose can be found before the reload. Otherwise the null result
  // afterwards could also mean that the link was never made.
  ASSERT_NE(own->m_libPose.FindPose(u"linked_pose", false), nullptr);
  item->SetCommandParameter(19, u"hero");
  ASSERT_EQ(item->GetOwnModel(), own);
  EXPECT_EQ(own->m_libPose.FindPose(u"linked_pose", false), nullptr) << "links detached";
  EXPECT_EQ(f.document.poserLog, (std::vector<std::string>{"p:model", "off:model"}));
  // An empty id removes the model without asking the document.
  const int before = f.document.modelLookups;
  item->SetCommandParameter(19, u"");
  EXPECT_EQ(item->GetModel(), nullptr);
  EXPECT_EQ(f.document.modelLookups, before);

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(item->GetParameterEnumeration(19, names));
  // The item has no model at this point, so the list comes from the document's models and does not
  // depend on the current value.
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "hero");
}

TEST(DynamicModelSerializerTest, PoseValueFormsAndTheirApplication) {
  Fixture f;
  f.asset.AddPose(u"reach", 4.0);
  f.asset.AddPose(u"rest", 0.0);
  DynamicModel* item = f.Load("<dynamic_model id='d'><model value='hero'/><pose value='reach'/></dynamic_model>");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->GetOwnModel(), nullptr);
  // The pose text named a pose of the model before the model was loaded:
  // the reference pass parsed it again.
  EXPECT_NE(item->GetPoseValue().hPose, 0u);
  EXPECT_DOUBLE_EQ(ArmAfterPosing(*item), 4.0);

  // With pose B the result is A's offset moved toward B by its weight: 4 + (0 - 4) * 0.75 = 1. A
  // weight of 0 leaves 4, yet B still counts as set and stays in the text. The times have three
  // decimals so that each text comes back unchanged.
  const struct {
    const char16_t* text;
    bool second;
    double timeA, timeB, weightB;
    double arm;  // from 0: A at 1 gives 4, then B (rest, 0) at weight B
  } cases[] = {
      {u"reach", false, 0.0, 0.0, 0.0, 4.0},
      {u"reach,0.500", false, 0.5, 0.0, 0.0, 4.0},
      {u"reach,0.500,rest,0.250,0.750", true, 0.5, 0.25, 0.75, 1.0},
      {u"reach,0.000,rest,0.000,0.000", true, 0.0, 0.0, 0.0, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    item->SetCommandParameter(24, c.text);
    const POSE value = item->GetPoseParameter(24);
    EXPECT_NE(value.hPose, 0u);
    EXPECT_EQ(value.hNextPose != 0, c.second);
    EXPECT_DOUBLE_EQ(value.dTime, c.timeA);
    EXPECT_DOUBLE_EQ(value.dNextTime, c.timeB);
    EXPECT_DOUBLE_EQ(value.dBlend, c.weightB);
    EXPECT_EQ(Utf8(item->GetCommandParameter(24)), Utf8(c.text));
    EXPECT_DOUBLE_EQ(ArmAfterPosing(*item), c.arm);
  }
  // Setting the value clears the text, which is then built from it.
  POSE value = item->GetPoseParameter(24);
  value.dTime = 0.25;
  // The last case left "rest" as the second pose. Clearing its handle is enough to go back to the
  // short form with one name and one time.
  value.hNextPose = 0;
  item->SetPoseParameter(24, value);
  EXPECT_EQ(Utf8(item->GetCommandParameter(24)), "reach,0.250");

  SSystem::SObjectArray<SSystem::SString> names;
  // Added after loading, which shows that the list is gathered when asked for. The model's own
  // poses come first and the document's follow.
  f.document.poses.AddPose(u"bow", Asset::MovePose(2.0));
  EXPECT_TRUE(item->GetParameterEnumeration(24, names));
  std::vector<std::string> listed;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    listed.push_back(Utf8(names[i]->GetString()));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"reach", "rest", "bow"}));
}

TEST(DynamicModelSerializerTest, PoseValueThenEnabledControllersThenAnimatorsInSelectionOrder) {
  // Lower priority numbers are applied first. Equal ones do not keep the order they were added in:
  // the result matches a selection sort that swaps the smallest entry to the front. From 5a, 5b, 1
  // the swap of 5a and 1 gives 1, 5b, 5a, while 5a, 1, 5b becomes 1, 5a, 5b.
  const struct {
    int32_t priorities[3];
    std::vector<std::string> order;
  } cases[] = {
      {{5, 1, 5}, {"p:apply", "q:apply", "1", "5a", "5b"}},
      {{5, 5, 1}, {"p:apply", "q:apply", "1", "5b", "5a"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    DynamicModel* item = f.Load(
        "<dynamic_model id='d'><model value='hero'/><controllers><logging_poser id='p'/><probe id='x'/>"
        "<logging_poser id='off'/><logging_poser id='q'/></controllers></dynamic_model>");
    ASSERT_NE(item, nullptr);
    // Index 2 is "off", because the probe between the posers takes index 1 although it is no pose
    // controller and leaves nothing in the log.
    item->GetController(2)->SetFlags(Controller::flagDisabled);
    std::vector<std::string> tags;
    for (int32_t p : c.priorities) {
      tags.push_back(std::to_string(p));
    }
    // The two of priority 5 are told apart in the order they were added.
    bool firstFive = true;
    for (std::string& tag : tags) {
      if (tag == "5") {
        tag = firstFive ? "5a" : "5b";
        firstFive = false;
      }
    }
    for (int i = 0; i < 3; ++i) {
      // Added in table order, which matters because the order of equal priorities depends on it.
      item->AddAnimator(new LoggingAnimator(c.priorities[i], tags[i], &f.document.poserLog));
    }
    f.document.poserLog.clear();
    item->UpdateBones(item->GetOwnModel());
    EXPECT_EQ(f.document.poserLog, c.order);
  }
}

TEST(DynamicModelSerializerTest, PoseTracksWeighTheirPosesAndTheLaterOneWins) {
  // The track's weight scales both steps. Pose A gets the whole weight, pose B the weight times
  // its blend: 0.5 * 0.5 = 0.25 in the first case. No pose or a zero weight leaves the arm at its
  // start.
  const struct {
    const char* track;  // pose_track rows
    double arm;         // the arm's offset from 0
  } cases[] = {
      // A at 0.5 toward 4 gives 2, then B (0) at 0.25 gives 1.5.
      {"<pose value='reach,0.000,rest,0.000,0.500'/><blend_weight value='0.5'/>", 1.5},
      {"<pose value='reach'/><blend_weight value='1.0'/>", 4.0},
      {"<blend_weight value='1.0'/>", 0.0},
      {"<pose value='reach'/><blend_weight value='0.0'/>", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    // A new fixture for each case, so no pose or offset carries over from the one before.
    Fixture f;
    f.asset.AddPose(u"reach", 4.0);
    f.asset.AddPose(u"rest", 0.0);
    DynamicModel* item = f.Load(std::string("<dynamic_model id='d'><model value='hero'/><controllers>"
                                            "<pose_track id='t'>") +
                                c.track + "</pose_track></controllers></dynamic_model>");
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(ArmAfterPosing(*item), c.arm);
  }
  // A track without pose A does nothing even when pose B is set.
  {
    Fixture f;
    f.asset.AddPose(u"reach", 4.0);
    DynamicModel* item = f.Load("<dynamic_model id='d'><model value='hero'/><controllers><pose_track id='t'/>"
                                "</controllers></dynamic_model>");
    // Zero-initialized, so the handle of pose A stays empty. The value is set directly because the
    // text forms begin with the name of pose A and cannot express this state.
    POSE onlyB{};
    onlyB.hNextPose = POSE::HandleOf(f.asset.model.m_libPose.FindPose(u"reach", true));
    // The blend is at its full value, so a track that did apply B would move the arm to 4 and not
    // leave it at 0.
    onlyB.dBlend = 1.0;
    item->GetController(0)->SetPoseParameter(0, onlyB);
    EXPECT_DOUBLE_EQ(ArmAfterPosing(*item), 0.0);
  }
  // Two tracks at weight 1: the later one wins over the item's pose value.
  Fixture f;
  f.asset.AddPose(u"reach", 4.0);
  f.asset.AddPose(u"half", 2.0);
  f.asset.AddPose(u"far", 9.0);
  DynamicModel* item = f.Load(
      "<dynamic_model id='d'><model value='hero'/><pose value='far'/><controllers>"
      "<pose_track id='a'><pose value='reach'/></pose_track><pose_track id='b'><pose value='half'/></pose_track>"
      "</controllers></dynamic_model>");
  // The three sources have different offsets, so the result names the winner: the item's pose
  // value gives 9, track "a" replaces it with 4 and track "b" with 2.
  EXPECT_DOUBLE_EQ(ArmAfterPosing(*item), 2.0);
}

TEST(DynamicModelSerializerTest, TrackPoseNamesFallBackToTheDocumentAndFollowTheModel) {
  Fixture f;
  // "shared" exists only in the document's library and "own" only in the asset's, so each lookup
  // below has a single library that can answer it.
  f.document.poses.AddPose(u"shared", Asset::MovePose(3.0));
  f.asset.AddPose(u"own", 5.0);
  DynamicModel* item = f.Load(
      "<dynamic_model id='d'><model value='hero'/><controllers><pose_track id='t'><pose value='shared'/>"
      "</pose_track><pose_track id='u'><pose value='own'/><blend_weight value='0.5'/></pose_track>"
      "</controllers></dynamic_model>");
  ASSERT_NE(item, nullptr);
  Controller* shared = item->GetController(0);
  Controller* own = item->GetController(1);
  EXPECT_EQ(shared->GetPoseParameter(0).hPose, POSE::HandleOf(f.document.poses.FindPose(u"shared", true)));
  EXPECT_EQ(own->GetPoseParameter(0).hPose, POSE::HandleOf(f.asset.model.m_libPose.FindPose(u"own", true)));
  // shared gives 3, then own at 0.5 gives 4.
  EXPECT_DOUBLE_EQ(ArmAfterPosing(*item), 4.0);

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(own->GetParameterEnumeration(0, names));
  // One name from the model and one from the document. Only the pose row has such a list, so row 1
  // reports false.
  EXPECT_EQ(names.GetLength(), 2u);
  EXPECT_FALSE(own->GetParameterEnumeration(1, names));

  // A pose sequencer on the track follows the model's library, and the
  // document's once the model is gone.
  auto* sequencer = vkl_cast<S3DSceneComposer::PoseSequencer>(own->CreateParameterSequencer(0));
  ASSERT_NE(sequencer, nullptr);
  // The model was loaded before the sequencer existed, so the notice is sent again by hand to make
  // the track pass on the library.
  item->OnModelChanged(item->GetOwnModel());
  EXPECT_EQ(sequencer->GetStock().FindPose(u"own", false), f.asset.model.m_libPose.FindPose(u"own", true));
  item->SetCommandParameter(19, u"");
  // Checked as a pair: "own" must vanish with the model while "shared" is still found, so the
  // sequencer has switched to the document's library and not simply lost its stock.
  EXPECT_EQ(sequencer->GetStock().FindPose(u"own", false), nullptr);
  EXPECT_NE(sequencer->GetStock().FindPose(u"shared", false), nullptr);
}

TEST(DynamicModelSerializerTest, DynamicCollisionCopiesTheBonesByName) {
  Fixture f;
  Asset shape;
  f.document.models[u"shape"] = &shape.model;
  f.asset.AddPose(u"reach", 4.0);
  DynamicModel* item =
      f.Load("<dynamic_model id='d'><model value='hero'/><collision value='shape'/><pose value='reach'/>"
             "<dynamic_collision value='true'/></dynamic_model>");
  ASSERT_NE(item, nullptr);
  // Unlike the drawn model, the collision model is the document's object itself and not an
  // instance, so copying bones writes directly into that shared model.
  EXPECT_EQ(item->GetCollisionModel(), &shape.model);
  S3DModelBuffer* own = item->GetOwnModel();
  // The pose moves the arm's offset along x, so a value on y in the transform can come only from
  // this line. The flag is raised by hand because the transform is written directly.
  own->FindBone(u"arm")->m_transform.vPosition = {0.0, 7.0, 0.0};
  own->m_fDirtyBoneMatrix = true;
  item->UpdateBones(own);
  // The two models have separate bones that are paired by name, so "arm" of the drawn model ends
  // up in "arm" of the collision model.
  EXPECT_EQ(shape.model.FindBone(u"arm")->m_transform.vPosition.y, 7.0);
  EXPECT_FALSE(own->m_fDirtyBoneMatrix);
  EXPECT_FALSE(shape.model.m_fDirtyBoneMatrix);
  EXPECT_TRUE(item->IsCollisionBuilt());

  // Without dynamic collision the collision model keeps its bones.
  item->SetBooleanParameter(23, false);
  own->FindBone(u"arm")->m_transform.vPosition = {0.0, 9.0, 0.0};
  item->UpdateBones(own);
  // The 9 written to the drawn model must not arrive; the 7 from the earlier update stays in
  // place.
  EXPECT_EQ(shape.model.FindBone(u"arm")->m_transform.vPosition.y, 7.0);
}

TEST(DynamicModelSerializerTest, AResetSeekRestartsTheBonePhysics) {
  Fixture f;
  DynamicModel* item = f.Load("<dynamic_model id='d'><model value='hero'/></dynamic_model>");
  ASSERT_NE(item, nullptr);
  // Values other than zero, so that the reset below can be seen. Mode 1 must leave them alone;
  // mode 3 must clear both counters and raise the request.
  item->m_nElapsed = 40;
  item->m_nWarmUpSteps = 9;
  item->m_bResetRequest = 0;
  item->OnTimelineSeek(10.0, 1);
  EXPECT_EQ(item->m_bResetRequest, 0);
  EXPECT_EQ(item->m_nElapsed, 40u);
  item->OnTimelineSeek(0.0, 3);
  EXPECT_EQ(item->m_bResetRequest, 1);
  EXPECT_EQ(item->m_nElapsed, 0u);
  EXPECT_EQ(item->m_nWarmUpSteps, 0u);
  EXPECT_DOUBLE_EQ(item->m_rWarmUpStep, 0.016667);
}

// Counts the vertex buffers it is handed.
class CountingContext : public ZorvikTest::NullRenderContext {
 public:
  // Only this overload is counted. The count is never set back, so the test first expects 0 from a
  // variant and afterwards any other value from a drawn model.
  int AddVertexBuffer(ZorvikGL::S3DMaterial*, uint32_t, ZorvikGL::S3DVertexBufferInterface*, int, int, unsigned,
                      const ZorvikGL::S4DMatrix*, const ZorvikGL::S3DVertexColorPair*) override {
    ++buffers;
    return 0;
  }
  int buffers = 0;
};

TEST(DynamicModelSerializerTest, VariantTargetsAndVisibility) {
  Fixture f;
  DynamicModel* item = f.Load(
      "<dynamic_model id='d'><model value='hero'/><vdraw_target value='missing'/></dynamic_model>"
      "<dynamic_model id='crowd'><model value='hero'/></dynamic_model>");
  ASSERT_NE(item, nullptr);
  // A variant keeps its draw flag, so that the scene gives it the pass in
  // which it is handed over, but draws no model of its own.
  EXPECT_NE(item->m_flags & S3DScene::Item::flagDraw, 0u);
  CountingContext context;
  item->Render(nullptr, &context, 0, 0);
  EXPECT_EQ(context.buffers, 0) << "a variant is seen only through its target";
  // The bit follows the presence of a target id, not of a target: "missing" names no item, yet the
  // item is already treated as a variant. Only the empty id further down clears it.
  EXPECT_NE(item->m_maskExtraClass & 0x4, 0u);
  EXPECT_EQ(item->GetVariantTarget(), nullptr);
  // Bit 2 of the result reports that the target could not be resolved. It is gone once "crowd" has
  // been found.
  EXPECT_NE(item->ResolveReferences(f.composition.get(), 2) & 2, 0u);
  item->SetBooleanParameter(6, true);
  EXPECT_TRUE(item->GetBooleanParameter(6));
  EXPECT_NE(item->m_flags & S3DScene::Item::flagDraw, 0u);

  item->SetCommandParameter(25, u"crowd");
  EXPECT_EQ(item->GetVariantTarget(), f.composition->FindItem(u"crowd"));
  EXPECT_EQ(item->ResolveReferences(f.composition.get(), 2) & 2, 0u);
  item->SetCommandParameter(25, u"d");
  EXPECT_EQ(item->GetVariantTarget(), nullptr) << "an item is no target of itself";

  item->SetCommandParameter(25, u"");
  EXPECT_EQ(item->m_maskExtraClass & 0x4, 0u);
  EXPECT_NE(item->m_flags & S3DScene::Item::flagDraw, 0u);
  item->Render(nullptr, &context, 0, 0);
  EXPECT_NE(context.buffers, 0) << "without a target the model is drawn";
  item->SetBooleanParameter(6, false);
  // Row 6 is the visibility. Once the item is no longer a variant, hiding it removes the draw flag
  // in the ordinary way.
  EXPECT_EQ(item->m_flags & S3DScene::Item::flagDraw, 0u);

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(item->GetParameterEnumeration(25, names));
  EXPECT_EQ(names.GetLength(), 2u);
}

TEST(DynamicModelSerializerTest, TheVariantIsAppendedToTheTargetsModelRelativeToIt) {
  Fixture f;
  DynamicModel* item = f.Load(
      "<dynamic_model id='crowd'><model value='hero'/><position value='10 0 0'/></dynamic_model>"
      "<dynamic_model id='d'><model value='hero'/><position value='12 3 0'/><transparency value='0.25'/>"
      "<color_mul value='255 0 0'/><vdraw_target value='crowd'/></dynamic_model>");
  ASSERT_NE(item, nullptr);
  auto* crowd = vkl_cast<DynamicModel>(item->GetVariantTarget());
  ASSERT_NE(crowd, nullptr);
  ZorvikGL::S3DVertexBufferInterface* target = crowd->GetModel();
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->EnableMultiInstancingMode(true), 0);
  // Raised by hand so that the check after the prerender pass shows that preparing the variant
  // also brought its bone matrices up to date.
  item->GetOwnModel()->m_fDirtyBoneMatrix = true;

  // Class 1 is tried first, while the list is still empty, so an instance added in the wrong pass
  // could not be mistaken for the right one.
  item->PrepareClass(nullptr, 1);
  EXPECT_EQ(target->GetInstanceCount(), 0u) << "only the prerender class collects";
  item->PrepareClass(nullptr, 2);
  ASSERT_EQ(target->GetInstanceCount(), 1u);
  EXPECT_FALSE(item->GetOwnModel()->m_fDirtyBoneMatrix);
  ZorvikGL::S3DVertexVariantBuffer* variant = nullptr;
  ZorvikGL::S4DMatrix matrix{};
  ZorvikGL::S3DVertexColorPair colour{};
  ASSERT_EQ(target->GetInstances(&variant, &matrix, &colour, 0, 1), 1u);
  auto* inner = vkl_cast<ZorvikGL::S3DRenderVariantBuffer>(item->GetOwnModel()->GetInnerBuffer());
  ASSERT_NE(inner, nullptr);
  // The instance refers to the variant buffer of this item's own model, which carries its pose,
  // and not to one of the asset or the target.
  EXPECT_EQ(variant, inner->GetVariantBuffer());
  // The placement is relative to the target: 12 - 10 = 2 on x and 3 - 0 = 3 on y, held in the
  // fourth column. The ones on the diagonal show that no scale was added.
  EXPECT_FLOAT_EQ(matrix.m14, 2.0f);
  EXPECT_FLOAT_EQ(matrix.m24, 3.0f);
  EXPECT_FLOAT_EQ(matrix.m11, 1.0f);
  EXPECT_FLOAT_EQ(matrix.m44, 1.0f);
  // A transparency of 0.25 takes 255 * 0.25 = 63.75, rounded to 64, from the alpha: 255 - 64 =
  // 191, or 0xBF. The multiply colour 255, 0, 0 fills the lower three bytes.
  EXPECT_EQ(colour.rgbMul, 0xBFFF0000u) << "alpha 255 − 64, the colour kept";

  // Hidden, or with a target that has no model, nothing is appended.
  item->SetBooleanParameter(6, false);
  item->PrepareClass(nullptr, 2);
  // Instances pile up over calls and are not cleared here, so a count that stays at 1 means that
  // this call appended nothing.
  EXPECT_EQ(target->GetInstanceCount(), 1u);
  // Made visible again first, so that only the target's missing model can be what stops the next
  // call.
  item->SetBooleanParameter(6, true);
  crowd->SetCommandParameter(19, u"");
  item->PrepareClass(nullptr, 2);
  EXPECT_EQ(target->GetInstanceCount(), 1u);
}

TEST(DynamicModelSerializerTest, TheSpaceReferencerListsTheBonesOfDynamicModels) {
  Fixture f;
  // The plain space and the plain model are there to show that items without bones of this kind do
  // not disturb the bone entries.
  DynamicModel* item = f.Load(
      "<dynamic_model id='d'><model value='hero'/><controllers><space_referencer id='r'/></controllers>"
      "</dynamic_model><space id='s'/><model id='plain'/>");
  ASSERT_NE(item, nullptr);
  Controller* referencer = item->GetController(0);
  ASSERT_NE(referencer, nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(referencer->GetParameterEnumeration(1, names));
  std::vector<std::string> bones;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    bones.push_back(Utf8(names[i]->GetString()));
  }
  EXPECT_EQ(bones, (std::vector<std::string>{"arm", "leg"}));

  SSystem::SObjectArray<SSystem::SString> spaces;
  EXPECT_TRUE(referencer->GetParameterEnumeration(0, spaces));
  std::vector<std::string> listed;
  for (unsigned i = 0; i < spaces.GetLength(); ++i) {
    listed.push_back(Utf8(spaces[i]->GetString()));
  }
  EXPECT_NE(std::find(listed.begin(), listed.end(), "s"), listed.end());
  // A bone is listed as the item's id, an "@" and the bone's name, while an ordinary item such as
  // "s" appears under its id alone.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "d@arm"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "d@leg"), listed.end());

  // Without its own model the item offers no bones.
  item->SetCommandParameter(19, u"");
  SSystem::SObjectArray<SSystem::SString> none;
  EXPECT_FALSE(referencer->GetParameterEnumeration(1, none));
  EXPECT_EQ(none.GetLength(), 0u);
  SSystem::SObjectArray<SSystem::SString> after;
  EXPECT_TRUE(referencer->GetParameterEnumeration(0, after));
  // Exactly the entries "d@arm" and "d@leg" disappear with the model; the number of other entries
  // is unchanged.
  EXPECT_EQ(after.GetLength(), spaces.GetLength() - 2);
}

TEST(DynamicModelSerializerTest, ABoneIKTrackInADocumentMovesTheItemsOwnBones) {
  Fixture f;
  // The arm rests along x while the document's target lies along z, so the solve has a rotation to
  // make. The vector is set on the asset before Load because the item's bones come from it.
  f.asset.model.FindBone(u"arm")->m_vRestVector = {1.0, 0.0, 0.0};
  DynamicModel* item = f.Load(
      "<dynamic_model id='d'><model value='hero'/><controllers><bone_ik id='k'><bone_id value='arm'/>"
      "<handle_tip value='true'/><effect_joints value='0'/><position value='0 0 1'/>"
      "<tip_bone_weight value='0'/></bone_ik></controllers></dynamic_model>");
  ASSERT_NE(item, nullptr);
  Controller* track = item->GetController(0);
  // The cast shows that the tag "bone_ik" produced this kind of track and not just any controller.
  ASSERT_NE(vkl_cast<S3DDynamicModelSerializer::IKBoneTrack>(track), nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(track->GetParameterEnumeration(0, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[1]->GetString()), "leg");

  // The solve works on the item's instance: the asset's bones never move.
  S3DModelBuffer* own = item->GetOwnModel();
  item->UpdateBones(own);
  // The first element of an unrotated matrix is 1. Turning the arm from x toward z would lower it,
  // so the value shows that the solve did not reach the asset.
  EXPECT_EQ(f.asset.model.FindBone(u"arm")->m_transform.matRotation.m11, 1.0);

  // Disabled, it is not applied: a changed target changes nothing.
  track->SetFlags(Controller::flagDisabled);
  // Lowered by hand so that the flag can serve as evidence: it stays down while the track is
  // disabled and goes up again once the enabled track moves a bone.
  own->m_fDirtyBoneMatrix = false;
  item->UpdateBones(own);
  EXPECT_FALSE(own->m_fDirtyBoneMatrix);
  track->SetFlags(0);
  item->UpdateBones(own);
  EXPECT_TRUE(own->m_fDirtyBoneMatrix);
}

}  // namespace s3d_dynamic_model_serializer_test
