// Applying a pose to a model built in code: the weight thresholds of the
// joint, morph and selector steps, the relative form, physics bones, the
// "@local" joint, missing morph targets, partial morph blends, selectors,
// when the binding is rebuilt, and a bound model that lost bones and meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "model_test_support.h"

namespace s3d_model_pose_apply_test {

using namespace ZorvikGL;

// A quarter turn about z.
const S3DQuaternion kQuarterTurn{std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)};

// GoogleTest builds a fresh fixture for each test, so changes to the model stay within one test.
// Poses refer to bones, meshes and materials by the names set up here; red and blue are kept as
// pointers to compare against, and no test deletes them.
class PoseApplyTest : public ::testing::Test {
 protected:
  // Mesh 0 "face" (morph targets "smile" and "frown"), mesh 1 "body";
  // bones "hip" and "leg" under the bone root; materials "red" and "blue".
  void SetUp() override {
    red = new S3DMaterial;
    blue = new S3DMaterial;
    model.m_libMaterial.AddMaterial(u"red", red);
    model.m_libMaterial.AddMaterial(u"blue", blue);
    ASSERT_EQ(model_test::AddRow(model, 4, red), 0);
    ASSERT_EQ(model_test::AddRow(model, 3, red), 0);
    for (const char16_t* name : {u"smile", u"frown"}) {
      auto* target = new S3DModelBuffer::MeshVertices;
      target->countVertex = 4;
      for (unsigned i = 0; i < 4; ++i) {
        target->arrayVertex.Add({float(i), 2.0f, 0.0f, 1.0f});
        target->arrayWeight.Add(0.5f);  // with vertex weights the device keeps the weights as given
      }
      model.AddMorphMesh(name, target);
      // A target's place in this list is its index in the morph weights: smile is 0, frown is 1.
      model.GetMeshEntry(0)->arrayMorphTarget.Add(new SSystem::SString(name));
    }
    model.ApplyMorphTargets();
    model.m_mapMeshGroup.Insert(u"face", {0, 1, {}});
    model.m_mapMeshGroup.Insert(u"body", {1, 1, {}});
    for (const char16_t* name : {u"hip", u"leg"}) {
      auto* bone = new S3DModelBoneSpace;
      // The map serves lookup by name and the child list the bone hierarchy, so a bone has to go
      // into both; tests that add bones do the same two steps.
      model.m_mapBone.Insert(name, bone);
      model.m_spaceBoneRoot.AddChildSpace(bone);
    }
    model.UpdateBoneNames();
  }

  S3DModelBoneSpace* Bone(const char16_t* name) { return model.m_mapBone.GetValueAt(unsigned(model.m_mapBone.Find(name))); }

  // The morph weights the face mesh shows, by target index.
  std::vector<std::pair<int32_t, float>> FaceWeights() {
    std::vector<std::pair<int32_t, float>> out;
    int32_t index = 0;
    float weight = 0.0f;
    // A nonzero return marks the end of the list. An index of -1 stands for a name the mesh has no
    // target for.
    for (uint32_t q = 0; model.GetMorphingApplication(0, &index, &weight, q) == 0; ++q) {
      out.emplace_back(index, weight);
    }
    return out;
  }

  static S3DModelPose::Joint* TurnJoint(const S3DVector& offset) {
    auto* joint = new S3DModelPose::Joint;
    joint->params.rotation = kQuarterTurn;
    joint->params.offset = offset;
    return joint;
  }

  // Reads the turn about z from the bone's local matrix. atan2 folds it into -pi to pi, so a half
  // turn can come out with either sign, and five eighths of a turn comes out negative.
  static double Angle(S3DModelBoneSpace* bone) {
    S3DMatrix m;
    bone->GetLocalMatrix(m);
    return std::atan2(m.m21, m.m11);
  }

  S3DModelBuffer model;
  S3DMaterial* red = nullptr;
  S3DMaterial* blue = nullptr;
};

TEST_F(PoseApplyTest, WeightThresholdsOfJointsMorphsAndSelectors) {
  const double pi = std::acos(-1.0);
  // Below 1e-8 nothing is touched. From there angle and offset scale with the weight: 0.5 gives
  // pi/4 and 4 * 0.5 = 2. A weight of 0.99999999 counts as full, since a blend would leave the
  // offset 4e-8 short, far outside the 1e-12 allowed. The selector can't be blended and switches
  // only near 1: not at 0.5, but already at 0.999995, where the joint is still blended.
  const struct {
    double weight;
    double angle;      // of "hip" afterwards
    double offsetX;    // of "hip" afterwards
    float smile;       // face weight of "smile" afterwards
    bool bodyVisible;  // the selector hides the body
  } cases[] = {
      {1e-9, 0.0, 0.0, 0.0f, true},
      // The morph weight of 1e-8 is applied and then dropped: only weights
      // above 1e-8 are kept.
      {1e-8, pi / 2 * 1e-8, 4e-8, 0.0f, true},
      {2e-8, pi / 2 * 2e-8, 8e-8, 2e-8f, true},
      {0.5, pi / 4, 2.0, 0.5f, true},
      {0.999995, pi / 2 * 0.999995, 4.0 * 0.999995, 0.999995f, false},
      {0.99999999, pi / 2, 4.0, 1.0f, false},
      {1.0, pi / 2, 4.0, 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    S3DMatrix identity;
    identity.SetIdentity();
    // The cases share one model, so what the last one left behind (the bone's matrix and offset,
    // the morph weights and the visibility) is reset first.
    Bone(u"hip")->SetLocalMatrix(identity);
    Bone(u"hip")->m_vPositionOffset = {0.0, 0.0, 0.0};
    ASSERT_EQ(model.SetMorphingApplication(0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(model.EnableToRenderMesh(0, -1, true), 0);
    S3DModelPose pose;
    pose.SetJoint(u"hip", TurnJoint({4.0, 0.0, 0.0}));
    auto* morph = new S3DModelPose::Morphing;
    morph->target = u"smile";
    morph->targets.Add(new SSystem::SString(u"smile"));
    pose.SetMorphing(u"face", morph);
    auto* hide = new S3DModelPose::MeshSelector;
    hide->visible = false;
    pose.SetMeshSelector(u"body", hide);
    model.m_fDirtyBoneMatrix = false;
    pose.ApplyTo(&model, c.weight, 0.0);
    EXPECT_NEAR(Angle(Bone(u"hip")), c.angle, 1e-9);
    EXPECT_NEAR(Bone(u"hip")->m_vPositionOffset.x, c.offsetX, 1e-12);
    EXPECT_EQ(model.m_fDirtyBoneMatrix, c.weight >= 1e-8);
    float smile = 0.0f;
    for (const auto& [index, weight] : FaceWeights()) {
      // A dropped weight is absent from the list, not stored as 0, so smile keeps its initial 0
      // then.
      smile = index == 0 ? weight : smile;
    }
    EXPECT_FLOAT_EQ(smile, c.smile);
    EXPECT_EQ(model.IsEnabledToRenderMesh(1), c.bodyVisible);
    EXPECT_TRUE(model.IsEnabledToRenderMesh(0));
  }
}

TEST_F(PoseApplyTest, ARelativePoseComposesOntoTheCurrentBone) {
  S3DModelPose pose;
  pose.SetJoint(u"hip", TurnJoint({1.0, 0.0, 0.0}));
  pose.ApplyRelativeTo(&model, 1.0, 0.0);
  pose.ApplyRelativeTo(&model, 1.0, 0.0);
  EXPECT_NEAR(std::fabs(Angle(Bone(u"hip"))), std::acos(-1.0), 1e-9) << "two quarter turns";
  EXPECT_NEAR(Bone(u"hip")->m_vPositionOffset.x, 2.0, 1e-12) << "offsets add";
  // A half turn plus pi/4 is 5 pi/4, which Angle reports as -3 pi/4; the offset grows by half of
  // 1, from 2 to 2.5.
  pose.ApplyRelativeTo(&model, 0.5, 0.0);
  EXPECT_NEAR(Angle(Bone(u"hip")), -std::acos(-1.0) * 0.75, 1e-9) << "half a quarter turn more";
  EXPECT_NEAR(Bone(u"hip")->m_vPositionOffset.x, 2.5, 1e-12);

  auto* morph = new S3DModelPose::Morphing;
  morph->target = u"frown";
  morph->targets.Add(new SSystem::SString(u"frown"));
  pose.SetMorphing(u"face", morph);
  for (int i = 0; i < 3; ++i) {
    pose.ApplyRelativeTo(&model, 0.5, 0.0);
  }
  ASSERT_FALSE(FaceWeights().empty());
  EXPECT_EQ(FaceWeights().back(), std::make_pair(int32_t{1}, 1.0f)) << "added weights are clamped at 1";
}

TEST_F(PoseApplyTest, PhysicsBonesAndTheLocalJoint) {
  S3DModelBoneSpace* hip = Bone(u"hip");
  hip->m_nFlags = boneFlagPhysics;
  hip->m_rPhysicsWeight = 0.0;
  S3DModelPose pose;
  pose.SetJoint(u"hip", TurnJoint({0.0, 0.0, 0.0}));
  pose.SetJoint(u"@local", TurnJoint({0.0, 3.0, 0.0}));
  // TurnJoint leaves the physics blend at its default of 1. At weight 0.5 the bone's physics
  // weight therefore moves half-way from 0 to 1, and its rotation is not touched. No bone is
  // called "@local" yet, so that joint's offset of 3 goes to the root transform, halved to 1.5.
  pose.ApplyTo(&model, 0.5, 0.0);
  EXPECT_NEAR(Angle(hip), 0.0, 1e-12) << "a physics blend of 1 leaves the rotation to the physics";
  EXPECT_DOUBLE_EQ(hip->m_rPhysicsWeight, 0.5);
  EXPECT_NEAR(model.m_spaceRootTransform.m_vPositionOffset.y, 1.5, 1e-12) << "\"@local\" moves the root transform";
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_NEAR(Angle(hip), std::acos(-1.0) / 2, 1e-9) << "full weight sets it";

  auto* local = new S3DModelBoneSpace;
  model.m_mapBone.Insert(u"@local", local);
  model.m_spaceBoneRoot.AddChildSpace(local);
  // The binding still points "@local" at the root transform and isn't redone for the same model,
  // so without the reset the new bone would not be found.
  pose.ResetBinding();
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_NEAR(local->m_vPositionOffset.y, 3.0, 1e-12) << "a bone named \"@local\" wins";
}

TEST_F(PoseApplyTest, MorphWeights) {
  S3DModelPose pose;
  auto* missing = new S3DModelPose::Morphing;
  missing->target = u"grin";
  for (const char16_t* name : {u"smile", u"grin", u"wink"}) {
    missing->targets.Add(new SSystem::SString(name));
  }
  pose.SetMorphing(u"face", missing);
  // At full weight the list is replaced as a whole, zeros and missing names included; the partial
  // blends below drop tiny weights instead.
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_EQ(FaceWeights(), (std::vector<std::pair<int32_t, float>>{{0, 0.0f}, {-1, 1.0f}, {-1, 1.0f}}))
      << "a missing own target gives every missing name weight 1";

  const int32_t targets[] = {0, 1};
  const float weights[] = {0.8f, 1e-8f};
  ASSERT_EQ(model.SetMorphingApplication(0, targets, weights, 2), 0);
  S3DModelPose partial;
  auto* frown = new S3DModelPose::Morphing;
  frown->target = u"frown";
  frown->targets.Add(new SSystem::SString(u"frown"));
  // The weights follow the order of targets, frown before smile, while the blended list comes back
  // in the order the mesh already had. For smile that gives (0.8 + 0.2) / 2 = 0.5.
  frown->targets.Add(new SSystem::SString(u"smile"));
  frown->weights.Add(0.4f);  // one frame: frown 0.4, smile 0.2
  frown->weights.Add(0.2f);
  partial.SetMorphing(u"face", frown);
  partial.ApplyTo(&model, 0.5, 0.0);
  const auto blended = FaceWeights();
  ASSERT_EQ(blended.size(), 2u) << "a weight that ends at or below 1e-8 is dropped";
  EXPECT_EQ(blended[0].first, 0);
  EXPECT_FLOAT_EQ(blended[0].second, 0.5f) << "smile half-way from 0.8 to 0.2";
  EXPECT_EQ(blended[1].first, 1);
  EXPECT_FLOAT_EQ(blended[1].second, 0.2f + 0.5e-8f) << "frown half-way from 1e-8 to 0.4";

  const int32_t none[] = {0};
  const float tiny[] = {1.5e-8f};
  ASSERT_EQ(model.SetMorphingApplication(0, none, tiny, 1), 0);
  S3DModelPose zero;
  auto* off = new S3DModelPose::Morphing;
  off->target = u"frown";
  off->targets.Add(new SSystem::SString(u"smile"));
  off->weights.Add(0.0f);
  zero.SetMorphing(u"face", off);
  zero.ApplyTo(&model, 0.5, 0.0);
  EXPECT_TRUE(FaceWeights().empty()) << "7.5e-9 is dropped";

  // A pose file can name more targets than its weights have frames for
  // (a second name list after the weights): no frame is read past them.
  S3DModelPose shortWeights;
  auto* truncated = new S3DModelPose::Morphing;
  truncated->target = u"frown";
  for (const char16_t* name : {u"smile", u"frown", u"wink"}) {
    truncated->targets.Add(new SSystem::SString(name));
  }
  // With three targets a frame takes three weights, so two hold no whole frame. The result is then
  // 1 for the entry's own target, frown, and 0 for the others, with wink listed under index -1.
  truncated->weights.Add(0.7f);
  truncated->weights.Add(0.3f);
  shortWeights.SetMorphing(u"face", truncated);
  shortWeights.ApplyTo(&model, 1.0, 0.0);
  EXPECT_EQ(FaceWeights(), (std::vector<std::pair<int32_t, float>>{{0, 0.0f}, {1, 1.0f}, {-1, 0.0f}}))
      << "two weights for three targets: the own target alone, as without weights";
}

// An entry named after a mesh division binds to each of its split meshes,
// its target names translated to the split mesh's names.
TEST_F(PoseApplyTest, EntriesOfADivisionBindToItsSplitMeshes) {
  auto* division = new S3DModelBuffer::MeshDivision;
  division->arrayMorphTarget.Add(new SSystem::SString(u"grin"));
  for (const auto& [name, target] : {std::pair{u"face", u"frown"}, std::pair{u"body", u"none"}}) {
    auto* split = new S3DModelBuffer::MeshDivision::SplitMesh;
    split->name = name;
    // Names are matched by position: entry 0 of the division is grin, and entry 0 of the split
    // mesh is frown for the face and none for the body.
    split->arrayMorphTarget.Add(new SSystem::SString(target));
    division->arraySplitMesh.Add(split);
  }
  model.m_mapMeshDivision.Insert(u"head", division);
  S3DModelPose pose;
  auto* morph = new S3DModelPose::Morphing;
  morph->target = u"grin";
  morph->targets.Add(new SSystem::SString(u"grin"));
  pose.SetMorphing(u"head", morph);
  // A selector with its default settings hides what it names, here both split meshes.
  pose.SetMeshSelector(u"head", new S3DModelPose::MeshSelector);
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_EQ(FaceWeights(), (std::vector<std::pair<int32_t, float>>{{1, 1.0f}})) << "grin is the face's frown";
  EXPECT_FALSE(model.IsEnabledToRenderMesh(0));
  EXPECT_FALSE(model.IsEnabledToRenderMesh(1));
}

TEST_F(PoseApplyTest, MeshAndMaterialSelectors) {
  // materialIds lists the candidates and sequence holds indexes into it, picked by the time: at
  // 1.0 the sequence 0, 1 has reached its second entry, index 1, which is blue. An id or index
  // that leads nowhere leaves the red set before the call.
  const struct {
    const char* what;
    std::vector<const char16_t*> ids;
    std::vector<uint32_t> sequence;
    double time;
    S3DMaterial* expected;  // on the body mesh
  } cases[] = {
      {"an empty sequence uses the first id", {u"blue", u"red"}, {}, 0.0, blue},
      {"the sequence at the time", {u"red", u"blue"}, {0, 1}, 1.0, blue},
      {"an id not in the library changes nothing", {u"green"}, {}, 0.0, red},
      {"an index past the ids changes nothing", {u"blue"}, {3}, 0.0, red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left blue on the body; starting from red again is what lets the
    // last two cases show that nothing changed.
    ASSERT_EQ(model.SetMaterialToRenderMesh(1, red), 0);
    S3DModelPose pose;
    pose.m_nDuration = 1000;
    auto* selector = new S3DModelPose::MaterialSelector;
    for (const char16_t* id : c.ids) {
      selector->materialIds.Add(new SSystem::SString(id));
    }
    for (uint32_t k : c.sequence) {
      selector->sequence.Add(k);
    }
    pose.SetMaterialSelector(u"body", selector);
    pose.ApplyTo(&model, 1.0, c.time);
    EXPECT_EQ(model.GetMaterialToRenderMesh(1), c.expected);
    EXPECT_EQ(model.GetMaterialToRenderMesh(0), red);
  }

  S3DModelPose shows;
  shows.m_nDuration = 1000;
  auto* blink = new S3DModelPose::MeshSelector;
  // Nonzero shows the mesh, 0 hides it. At time 1.0 the second entry applies, at 0.0 the first, so
  // the later call also proves that a hidden mesh is shown again.
  blink->sequence.Add(1);
  blink->sequence.Add(0);
  shows.SetMeshSelector(u"face", blink);
  shows.ApplyTo(&model, 1.0, 1.0);
  EXPECT_FALSE(model.IsEnabledToRenderMesh(0));
  shows.ApplyTo(&model, 1.0, 0.0);
  EXPECT_TRUE(model.IsEnabledToRenderMesh(0));
}

TEST_F(PoseApplyTest, TheBindingIsRebuiltForAnotherModelOrAfterAChange) {
  S3DModelPose pose;
  // The model has no zeta yet, so the first binding is made without a bone for this joint, and
  // adding the bone afterwards doesn't change that.
  pose.SetJoint(u"zeta", TurnJoint({1.0, 0.0, 0.0}));
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_EQ(pose.GetBoundModel(), &model);
  auto* zeta = new S3DModelBoneSpace;
  model.m_mapBone.Insert(u"zeta", zeta);
  model.m_spaceBoneRoot.AddChildSpace(zeta);
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_EQ(zeta->m_vPositionOffset.x, 0.0) << "the same model keeps its binding";

  S3DModelBuffer other;
  auto* otherZeta = new S3DModelBoneSpace;
  other.m_mapBone.Insert(u"zeta", otherZeta);
  other.m_spaceBoneRoot.AddChildSpace(otherZeta);
  pose.ApplyTo(&other, 1.0, 0.0);
  EXPECT_EQ(pose.GetBoundModel(), &other);
  EXPECT_EQ(otherZeta->m_vPositionOffset.x, 1.0);
  pose.ApplyTo(&model, 1.0, 0.0);
  EXPECT_EQ(zeta->m_vPositionOffset.x, 1.0) << "another model rebinds";

  zeta->m_vPositionOffset = {0.0, 0.0, 0.0};
  pose.FindJoint(u"zeta")->params.offset = {2.0, 0.0, 0.0};
  pose.SetJoint(u"other", new S3DModelPose::Joint);
  EXPECT_EQ(pose.GetBoundModel(), nullptr) << "a change of the pose's maps drops the binding";
  // Binds again, so that ResetBinding has something to drop.
  pose.ApplyTo(&other, 1.0, 0.0);
  pose.ResetBinding();
  EXPECT_EQ(pose.GetBoundModel(), nullptr);
}

// The owner should reset the binding after changing the model; when it
// does not, bones and meshes the model lost are skipped, not read.
TEST_F(PoseApplyTest, AModelThatLostBonesAndMeshesSinceTheBindingIsSafe) {
  S3DModelPose pose;
  pose.SetJoint(u"leg", TurnJoint({1.0, 0.0, 0.0}));
  auto* morph = new S3DModelPose::Morphing;
  morph->target = u"smile";
  morph->targets.Add(new SSystem::SString(u"smile"));
  pose.SetMorphing(u"face", morph);
  auto* hide = new S3DModelPose::MeshSelector;
  pose.SetMeshSelector(u"body", hide);
  auto* material = new S3DModelPose::MaterialSelector;
  material->materialIds.Add(new SSystem::SString(u"blue"));
  pose.SetMaterialSelector(u"body", material);
  pose.ApplyTo(&model, 1.0, 0.0);

  S3DModelBoneSpace* leg = Bone(u"leg");
  model.m_spaceBoneRoot.RemoveChildSpace(leg);
  model.m_mapBone.RemoveAt(unsigned(model.m_mapBone.Find(u"leg")));
  model.m_arrayMesh.RemoveAll();
  // The model is the same object, so the old binding is used again. Both weights matter: a full
  // one sets joints and morphs outright and runs the selectors, while a partial one blends from
  // the model's current state.
  pose.ApplyTo(&model, 1.0, 0.0);
  pose.ApplyTo(&model, 0.5, 0.0);
  // Only hip is left; applying the pose does not bring the leg back.
  EXPECT_EQ(model.m_mapBone.GetLength(), 1u);
}

}  // namespace s3d_model_pose_apply_test
