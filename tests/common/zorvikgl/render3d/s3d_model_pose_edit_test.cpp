// Editing poses: rest entries added from another pose, and entries merged
// when meshes merge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace s3d_model_pose_edit_test {

using namespace ZorvikGL;

std::vector<std::u16string> NamesOf(const S3DModelPose::Names& names) {
  std::vector<std::u16string> out;
  for (const SSystem::SString* name : names) {
    out.emplace_back(name != nullptr ? name->GetString() : u"(null)");
  }
  return out;
}

S3DModelPose::Morphing* Morph(const char16_t* target, std::vector<const char16_t*> names, std::vector<float> weights) {
  auto* morph = new S3DModelPose::Morphing;
  morph->target = target;
  for (const char16_t* name : names) {
    morph->targets.Add(new SSystem::SString(name));
  }
  for (float w : weights) {
    morph->weights.Add(w);
  }
  return morph;
}

TEST(PoseEditing, RestEntriesFromAnotherPose) {
  S3DModelPose source;
  auto* arm = new S3DModelPose::Joint;
  arm->params.rotation = {0.5, 0.5, 0.5, 0.5};
  arm->params.zoom = {2.0, 2.0, 2.0};
  arm->params.offset = {1.0, 2.0, 3.0};
  arm->params.zRotation = 0.25;
  arm->params.physicsBlend = 0.0;
  arm->params.flags = S3DModelPose::jointOriginalMatrix;
  arm->trackRotation.Add({1, 0, 0, 0});
  arm->trackRotation.Add({1, 0, 0, 0});
  source.SetJoint(u"arm", arm);
  auto* off = new S3DModelPose::Joint;
  off->disabled = true;
  source.SetJoint(u"off", off);
  auto* held = new S3DModelPose::Joint;
  held->params.offset = {9.0, 9.0, 9.0};
  source.SetJoint(u"held", held);
  source.SetMorphing(u"face", Morph(u"smile", {u"smile", u"frown"}, {}));
  source.SetMorphing(u"new", Morph(u"grin", {u"wink"}, {}));
  auto* hidden = new S3DModelPose::MeshSelector;
  source.SetMeshSelector(u"hat", hidden);
  source.SetMaterialSelector(u"coat", new S3DModelPose::MaterialSelector);

  S3DModelPose pose;
  pose.SetJoint(u"held", new S3DModelPose::Joint);
  pose.SetMorphing(u"face", Morph(u"frown", {u"frown"}, {0.5f}));
  ASSERT_EQ(pose.AddRestEntriesFrom(source), 0);

  ASSERT_EQ(pose.GetJointCount(), 2u) << "a disabled source joint adds nothing";
  const S3DModelPose::Joint* rest = pose.FindJoint(u"arm");
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->params.rotation.q1, 0.5);
  EXPECT_EQ(rest->params.zoom.y, 2.0);
  EXPECT_EQ(rest->params.offset.z, 3.0);
  EXPECT_EQ(rest->params.zRotation, 0.25);
  EXPECT_EQ(rest->params.physicsBlend, 1.0) << "not the physics blend";
  EXPECT_EQ(rest->params.flags, 0u);
  EXPECT_EQ(rest->trackRotation.GetLength(), 0u) << "nor the tracks";
  EXPECT_EQ(pose.FindJoint(u"held")->params.offset.x, 0.0) << "a joint the pose has stays as it is";

  EXPECT_EQ(NamesOf(pose.FindMorphing(u"face")->targets), (std::vector<std::u16string>{u"frown", u"smile"}))
      << "the source's names added without duplicates";
  EXPECT_EQ(pose.FindMorphing(u"face")->weights.GetLength(), 1u) << "weights are not resized";
  const S3DModelPose::Morphing* added = pose.FindMorphing(u"new");
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->target.IsEmpty());
  EXPECT_EQ(NamesOf(added->targets), (std::vector<std::u16string>{u"", u"grin", u"wink"}));
  const S3DModelPose::MeshSelector* hat = pose.FindMeshSelector(u"hat");
  ASSERT_NE(hat, nullptr);
  EXPECT_TRUE(hat->visible);
  EXPECT_EQ(hat->sequence.GetLength(), 0u);
  ASSERT_NE(pose.FindMaterialSelector(u"coat"), nullptr);
}

TEST(PoseEditing, MergingEntries) {
  S3DModelPose pose;
  auto* arm = new S3DModelPose::MeshSelector;
  arm->sequence.Add(1);
  arm->sequence.Add(0);
  pose.SetMeshSelector(u"arm", arm);
  // body: 3 frames of 2 targets; arm: 2 frames of 1 target.
  pose.SetMorphing(u"body", Morph(u"", {u"a", u"b"}, {1, 2, 3, 4, 5, 6}));
  pose.SetMorphing(u"arm", Morph(u"lift", {u"c"}, {7, 8}));
  auto* coat = new S3DModelPose::MaterialSelector;
  coat->disabled = true;
  pose.SetMaterialSelector(u"body", coat);
  auto* sleeve = new S3DModelPose::MaterialSelector;
  pose.SetMaterialSelector(u"arm", sleeve);

  const char16_t* none[] = {u"arm"};
  pose.MergeEntries(u"body", none, 0);
  EXPECT_NE(pose.FindMeshSelector(u"arm"), nullptr) << "a count of 0 changes nothing";

  const char16_t* names[] = {u"arm", u"leg", u"body"};
  pose.MergeEntries(u"body", names, 3);
  const S3DModelPose::MeshSelector* body = pose.FindMeshSelector(u"body");
  ASSERT_NE(body, nullptr) << "a copy of arm's selector";
  EXPECT_EQ(body->sequence.GetLength(), 2u);
  EXPECT_EQ(body->sequence[0], 1);
  EXPECT_EQ(pose.FindMeshSelector(u"arm"), nullptr);
  EXPECT_EQ(pose.GetMeshSelectorCount(), 1u) << "leg is passed over";

  const S3DModelPose::Morphing* merged = pose.FindMorphing(u"body");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->target.Compare(u"lift"), 0) << "an empty target takes the merged one";
  EXPECT_EQ(NamesOf(merged->targets), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(std::vector<float>(merged->weights.begin(), merged->weights.end()),
            (std::vector<float>{1, 2, 7, 3, 4, 8})) << "2 frames of 3 targets";
  EXPECT_EQ(pose.FindMorphing(u"arm"), nullptr);
  EXPECT_FALSE(pose.FindMaterialSelector(u"body")->disabled) << "disabled only if both were";
  EXPECT_EQ(pose.FindMaterialSelector(u"arm"), nullptr);

  S3DModelPose selectors;
  auto* a = new S3DModelPose::MeshSelector;
  a->sequence.Add(0);
  selectors.SetMeshSelector(u"a", a);
  auto* b = new S3DModelPose::MeshSelector;
  b->visible = true;
  b->disabled = true;
  for (uint8_t v : {1, 0, 1}) {
    b->sequence.Add(v);
  }
  selectors.SetMeshSelector(u"b", b);
  const char16_t* bOnly[] = {u"b"};
  selectors.MergeEntries(u"a", bOnly, 1);
  const S3DModelPose::MeshSelector* or_ = selectors.FindMeshSelector(u"a");
  EXPECT_TRUE(or_->visible);
  EXPECT_FALSE(or_->disabled);
  EXPECT_EQ(std::vector<uint8_t>(or_->sequence.begin(), or_->sequence.end()), (std::vector<uint8_t>{1, 0, 1}));

  S3DModelPose weightless;
  weightless.SetMorphing(u"p", Morph(u"x", {u"x"}, {}));
  weightless.SetMorphing(u"r", Morph(u"y", {u"y", u"z"}, {0.5f, 0.25f}));
  const char16_t* r[] = {u"r"};
  weightless.MergeEntries(u"p", r, 1);
  EXPECT_EQ(NamesOf(weightless.FindMorphing(u"p")->targets), (std::vector<std::u16string>{u"y", u"z"}))
      << "a weightless entry takes the merged names and weights";
  EXPECT_EQ(weightless.FindMorphing(u"p")->target.Compare(u"x"), 0);
}

}  // namespace s3d_model_pose_edit_test
