// Space referencers in documents written by the tests: items, spaces and
// bone nodes hung under other spaces keep their global place at binding,
// sit at their own local transformation inside the reference after the
// reset that follows a load, and are never hung below themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/plugins/s3d_space_reference_controller.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"
#include "plugin_test_support.h"

namespace PluginTest {
namespace {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DModelBoneSpace;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSpaceReferenceController;
using ZorvikGL::S3DVector;
using Referencer = S3DSpaceReferenceController;

struct Placement {
  S3DMatrix matrix;
  S3DVector position;
};

// (A, a) composed with (B, b): (A × B, a + A·b).
Placement Compose(const Placement& outer, const Placement& inner) {
  Placement out;
  outer.matrix.Multiply(out.matrix, inner.matrix);
  outer.matrix.TransformVector(out.position, inner.position);
  out.position.Add(out.position, outer.position);
  return out;
}

Placement GlobalOf(S3DScene::Space* space) {
  Placement p;
  space->GetGlobalTransformation(&p.matrix, &p.position);
  return p;
}

Placement GlobalOf(S3DScene::Item* item) {
  Placement p;
  item->GetGlobalTransformation(&p.matrix, &p.position);
  return p;
}

Placement LocalOf(const S3DScene::TransformRecord& record) { return {record.matRotation, record.vPosition}; }

void ExpectSame(const Placement& a, const Placement& b, const char* what) {
  const double* x = &a.matrix.m11;
  const double* y = &b.matrix.m11;
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(x[i], y[i], 1e-12) << what << " element " << i;
  }
  EXPECT_NEAR(a.position.x, b.position.x, 1e-12) << what;
  EXPECT_NEAR(a.position.y, b.position.y, 1e-12) << what;
  EXPECT_NEAR(a.position.z, b.position.z, 1e-12) << what;
}

// A vehicle turned and moved, a holder space, and a rider with a referencer.
std::string Scene(const std::string& rider, const std::string& extra = "") {
  return "<space id='holder'><position value='0 -4 2'/><children>" + rider +
         "</children></space><space id='vehicle'><position value='10 0 -3'/><rotation value='0.8 0 -0.6 0 1 0 0.6 0 "
         "0.8'/><zoom value='2 2 2'/></space>" +
         extra;
}

std::string Referencing(const std::string& tag, const std::string& id, const std::string& reference,
                        const std::string& bone = "", const std::string& inner = "") {
  std::string element = "<" + tag + " id='" + id + "'><position value='1 2 3'/><controllers><space_referencer id='s'>";
  element += "<ref_space value='" + reference + "'/>";
  if (!bone.empty()) {
    element += "<target_bone value='" + bone + "'/>";
  }
  return element + "</space_referencer></controllers>" + inner + "</" + tag + ">";
}

class SpaceReferenceTest : public DocumentFixture {
 protected:
  S3DScene::Space* SpaceAt(const char16_t* name) { return vkl_cast<S3DScene::Space>(composition->FindItem(name)); }
  S3DScene::Item* ItemAt(const char16_t* name) {
    auto* common = vkl_cast<ZorvikGL::S3DSceneComposer::ItemCommonSerializer>(composition->FindItem(name));
    return common != nullptr ? common->GetItem() : nullptr;
  }
  // Gives the model item at name a model with the bones "hand" (under the
  // root) and "finger" (under the hand), shown by that item.
  void GiveModel(const char16_t* name) {
    auto* item = vkl_cast<S3DScene::ModelItem>(ItemAt(name));
    ASSERT_NE(item, nullptr);
    hand = AddBone(u"hand", &model.GetBoneRoot(), {0, 5, 0});
    finger = AddBone(u"finger", hand, {0, 1, 0.5});
    model.m_refItem.Attach(static_cast<S3DScene::Item*>(item));
    item->SetModel(&model);
  }
  S3DModelBoneSpace* AddBone(const char16_t* name, S3DScene::Space* parent, const S3DVector& position) {
    auto* bone = new S3DModelBoneSpace;
    model.m_mapBone.Insert(name, bone);
    parent->AddChildSpace(bone);
    bone->m_pModel = &model;
    bone->m_transform.vPosition = position;
    return bone;
  }

  S3DModelBuffer model;
  S3DModelBoneSpace* hand = nullptr;
  S3DModelBoneSpace* finger = nullptr;
};

// After loading, a space or item under a referencer sits at its own local
// transformation inside the referenced space.
TEST_F(SpaceReferenceTest, ALoadedTargetSitsAtItsLocalPlaceInTheReference) {
  for (const char* tag : {"space", "light"}) {
    SCOPED_TRACE(tag);
    ASSERT_NE(Load(Scene(Referencing(tag, "rider", "vehicle"))), nullptr);
    S3DScene::Space* vehicle = SpaceAt(u"vehicle");
    ASSERT_NE(vehicle, nullptr);
    Placement global;
    if (std::string(tag) == "space") {
      S3DScene::Space* rider = SpaceAt(u"rider");
      ASSERT_NE(rider, nullptr);
      EXPECT_EQ(rider->GetParentSpace(), vehicle);
      global = GlobalOf(rider);
      ExpectSame(global, Compose(GlobalOf(vehicle), LocalOf(rider->m_transform)), "space rider");
    } else {
      S3DScene::Item* rider = ItemAt(u"rider");
      ASSERT_NE(rider, nullptr);
      EXPECT_EQ(rider->GetParentSpace(), vehicle);
      ExpectSame(GlobalOf(rider), Compose(GlobalOf(vehicle), LocalOf(rider->m_transform)), "item rider");
    }
  }
}

// Binding while editing keeps the global place; a path naming nothing puts
// the target back under its owner space, again in place; the same path
// again does nothing.
TEST_F(SpaceReferenceTest, BindingKeepsTheGlobalPlace) {
  ASSERT_NE(Load(Scene(Referencing("space", "rider", ""))), nullptr);
  S3DScene::Space* rider = SpaceAt(u"rider");
  S3DScene::Space* holder = SpaceAt(u"holder");
  auto* referencer = ControllerOf<Referencer>(u"rider");
  ASSERT_NE(referencer, nullptr);
  EXPECT_EQ(rider->GetParentSpace(), holder);
  const Placement before = GlobalOf(rider);
  referencer->SetCommandParameter(Referencer::rowReferenceSpace, u"vehicle");
  EXPECT_EQ(rider->GetParentSpace(), SpaceAt(u"vehicle"));
  ExpectSame(GlobalOf(rider), before, "bound");
  referencer->SetCommandParameter(Referencer::rowReferenceSpace, u"nothing here");
  EXPECT_EQ(rider->GetParentSpace(), holder);
  ExpectSame(GlobalOf(rider), before, "back under the owner");
  rider->SetParentSpaceKeepGlobal(SpaceAt(u"vehicle"));
  referencer->SetCommandParameter(Referencer::rowReferenceSpace, u"nothing here");
  EXPECT_EQ(rider->GetParentSpace(), SpaceAt(u"vehicle")) << "the same text does nothing";
  // A jump with reset drops the compensation.
  composition->Seek(0.0, ZorvikGL::S3DSceneComposer::seekJumpReset);
  ExpectSame(GlobalOf(rider), Compose(GlobalOf(SpaceAt(u"vehicle")), LocalOf(rider->m_transform)), "reset");
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(referencer->GetParameterEnumeration(Referencer::rowReferenceSpace, names));
  EXPECT_EQ(names.GetLength(), 3u) << "holder, rider, vehicle";
  EXPECT_FALSE(referencer->GetParameterEnumeration(Referencer::rowTargetBone, names));
}

// A reference that is the target or lies below it is refused, and the
// target stays where it is.
TEST_F(SpaceReferenceTest, AReferenceBelowTheTargetIsRefused) {
  ASSERT_NE(Load(Scene(Referencing("space", "rider", "", "", "<children><space id='seat'/></children>") +
                       "<model id='m'/>")),
            nullptr);
  GiveModel(u"m");
  S3DScene::Space* rider = SpaceAt(u"rider");
  S3DScene::Space* holder = SpaceAt(u"holder");
  auto* referencer = ControllerOf<Referencer>(u"rider");
  ASSERT_NE(referencer, nullptr);
  for (const char16_t* path : {u"rider", u"seat"}) {
    referencer->SetCommandParameter(Referencer::rowReferenceSpace, path);
    EXPECT_EQ(rider->GetParentSpace(), holder) << Utf8(path);
  }
  // The model item under its own bone: the bone is placed by the item.
  S3DScene::Item* m = ItemAt(u"m");
  auto* model = composition->FindItem(u"m");
  auto* own = new S3DSpaceReferenceController;
  model->AddController(own);
  const S3DScene::Space* before = m->GetParentSpace();
  own->SetCommandParameter(Referencer::rowReferenceSpace, u"m@finger");
  EXPECT_EQ(m->GetParentSpace(), before);
  // Under a bone of its own model a space is fine.
  referencer->SetCommandParameter(Referencer::rowReferenceSpace, u"m@finger");
  EXPECT_EQ(rider->GetParentSpace(), finger);
  composition->Seek(0.0, ZorvikGL::S3DSceneComposer::seekJumpReset);
  ExpectSame(GlobalOf(rider), Compose(GlobalOf(finger), LocalOf(rider->m_transform)), "at the finger");
  // The finger is placed by the item that shows the model, and the rider
  // moves with it.
  const double x = GlobalOf(rider).position.x;
  m->m_transform.vPosition.x += 100;
  EXPECT_NEAR(GlobalOf(rider).position.x, x + 100, 1e-9);
  ExpectSame(GlobalOf(rider), Compose(GlobalOf(finger), LocalOf(rider->m_transform)), "moved with the item");
}

// "target_bone" hangs one bone of the item's own model; a new bone name
// first returns the old bone under its owner, then binds the new one.
TEST_F(SpaceReferenceTest, TargetBonesMoveOneAtATime) {
  ASSERT_NE(Load(Scene("", "<model id='m'/>")), nullptr);
  GiveModel(u"m");
  auto* referencer = new S3DSpaceReferenceController;
  composition->FindItem(u"m")->AddController(referencer);
  S3DScene::Space* vehicle = SpaceAt(u"vehicle");
  const Placement handBefore = GlobalOf(hand);
  referencer->SetCommandParameter(Referencer::rowTargetBone, u"hand");
  EXPECT_EQ(hand->GetParentSpace(), &model.GetBoneRoot()) << "no reference yet";
  referencer->SetCommandParameter(Referencer::rowReferenceSpace, u"vehicle");
  EXPECT_EQ(referencer->GetTarget(), static_cast<SSystem::SObject*>(static_cast<S3DScene::Space*>(hand)));
  EXPECT_EQ(hand->GetParentSpace(), vehicle);
  ExpectSame(GlobalOf(hand), handBefore, "bound in place");
  referencer->SetCommandParameter(Referencer::rowTargetBone, u"finger");
  EXPECT_EQ(hand->GetParentSpace(), &model.GetBoneRoot()) << "the old bone went back first";
  ExpectSame(GlobalOf(hand), handBefore, "returned in place");
  EXPECT_EQ(finger->GetParentSpace(), vehicle);
  EXPECT_EQ(referencer->GetTarget(), static_cast<SSystem::SObject*>(static_cast<S3DScene::Space*>(finger)));
  referencer->SetCommandParameter(Referencer::rowTargetBone, u"no such bone");
  EXPECT_EQ(finger->GetParentSpace(), hand);
  EXPECT_EQ(referencer->GetTarget(), nullptr);
}

}  // namespace
}  // namespace PluginTest
