// Editing poses: rest entries added from another pose, and entries merged
// when meshes merge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace s3d_model_pose_edit_test {

using namespace ZorvikGL;

// Copies the names into plain strings, so that a whole list can be compared with == and printed by
// a failing expectation. A null entry becomes "(null)", which shows up as a mismatch instead of
// being dereferenced.
std::vector<std::u16string> NamesOf(const S3DModelPose::Names& names) {
  std::vector<std::u16string> out;
  for (const SSystem::SString* name : names) {
    out.emplace_back(name != nullptr ? name->GetString() : u"(null)");
  }
  return out;
}

// Builds a morphing entry on the heap for SetMorphing; nothing in these tests deletes it
// afterwards. The weights are given frame by frame with one value for each name, so two names and
// six weights make three frames.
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

// The source holds one entry for each rule: a joint to add, a disabled one, one that the pose has
// too, and morphings and selectors both shared and new. Source values are chosen to differ from
// the defaults, so a copied field can be told from a default one.
TEST(PoseEditing, RestEntriesFromAnotherPose) {
  S3DModelPose source;
  auto* arm = new S3DModelPose::Joint;
  arm->params.rotation = {0.5, 0.5, 0.5, 0.5};
  arm->params.zoom = {2.0, 2.0, 2.0};
  arm->params.offset = {1.0, 2.0, 3.0};
  arm->params.zRotation = 0.25;
  // A joint without a blend of its own evaluates to 1.0, so 0.0 here lets the check below tell a
  // copied value from the default.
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
  // This entry lists one name and one weight, while the source adds a second name. That makes it
  // visible whether the weights are resized along with the names.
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

  // The pose's own name stays first. The source's target "smile" is appended, and its listed
  // "smile" and "frown" are then already there.
  EXPECT_EQ(NamesOf(pose.FindMorphing(u"face")->targets), (std::vector<std::u16string>{u"frown", u"smile"}))
      << "the source's names added without duplicates";
  EXPECT_EQ(pose.FindMorphing(u"face")->weights.GetLength(), 1u) << "weights are not resized";
  const S3DModelPose::Morphing* added = pose.FindMorphing(u"new");
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->target.IsEmpty());
  // The new entry's own target is empty and that empty name leads the list. The source's target
  // "grin" comes next, then its listed "wink".
  EXPECT_EQ(NamesOf(added->targets), (std::vector<std::u16string>{u"", u"grin", u"wink"}));
  const S3DModelPose::MeshSelector* hat = pose.FindMeshSelector(u"hat");
  ASSERT_NE(hat, nullptr);
  EXPECT_TRUE(hat->visible);
  EXPECT_EQ(hat->sequence.GetLength(), 0u);
  ASSERT_NE(pose.FindMaterialSelector(u"coat"), nullptr);
}

// Merging folds the named entries into the first one and removes them from the pose, with a
// separate rule for each kind of entry. The later poses cover selectors with sequences of
// different length and a morphing without weights.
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

  // The array holds an entry that does exist, so the count alone keeps the merge from happening.
  const char16_t* none[] = {u"arm"};
  pose.MergeEntries(u"body", none, 0);
  EXPECT_NE(pose.FindMeshSelector(u"arm"), nullptr) << "a count of 0 changes nothing";

  // Besides "arm", the list holds a name without any entry and the destination itself. Neither may
  // cause a failure, and "body" must not be removed as if it were merged away.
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
  // The shorter track sets the frame count. Rows (1,2), (3,4) and (5,6) meet 7 and 8, which gives
  // (1,2,7) and (3,4,8); the row (5,6) has no partner and is dropped.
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
  // The two flags combine in opposite ways: visible holds if either entry has it, disabled needs
  // both. Setting both on "b" while "a" stays enabled shows the difference.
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
  // Elements combine by "or" and the longer sequence sets the length. The first is 0 or 1 = 1, and
  // the 0 and 1 that follow come from "b", since "a" has one element.
  EXPECT_EQ(std::vector<uint8_t>(or_->sequence.begin(), or_->sequence.end()), (std::vector<uint8_t>{1, 0, 1}));

  S3DModelPose weightless;
  weightless.SetMorphing(u"p", Morph(u"x", {u"x"}, {}));
  // Two names and two weights make one frame. The receiving entry has no weights at all, so its
  // name "x" gives way to these names, while its target "x" is not empty and stays.
  weightless.SetMorphing(u"r", Morph(u"y", {u"y", u"z"}, {0.5f, 0.25f}));
  const char16_t* r[] = {u"r"};
  weightless.MergeEntries(u"p", r, 1);
  EXPECT_EQ(NamesOf(weightless.FindMorphing(u"p")->targets), (std::vector<std::u16string>{u"y", u"z"}))
      << "a weightless entry takes the merged names and weights";
  EXPECT_EQ(weightless.FindMorphing(u"p")->target.Compare(u"x"), 0);
}

// Each case blends the same source into a fresh three-frame pose. Time 0 writes the first key and
// also the joint's static state, while a later time writes the keys of existing tracks and leaves
// the static state alone.
TEST(PoseEditing, BlendingIntoAFrame) {
  S3DModelPose timing;
  timing.m_nDuration = 1000;
  // The frame ratio is fixed point with 16 fraction bits: 1966080 / 65536 = 30.
  timing.m_nFrameRatio = 1966080;
  EXPECT_EQ(timing.GetFrameCount(), 30u) << "1000 ms at 30 frames a second";

  // This is both the cosine and the sine of 45 degrees, so the quaternion {root, 0, 0, root} is a
  // turn of 90 degrees about z.
  const double root = std::sqrt(0.5);
  const struct {
    const char* what;
    double weight;
    double time;
    double offsetX;   // static offset of "arm" afterwards
    double rotationZ;  // static rotation's z of "arm" afterwards
    float trackOffsetX;  // the offset track's element 1 afterwards
    uint8_t hat;      // the mesh selector's element 1 afterwards
    float morph;      // the morph row 1, target "a"
  } cases[] = {
      {"full weight at 0 copies the source's state", 1.0, 0.0, 4.0, root, 9.0f, 0, 0.0f},
      {"weight 0 at 0 keeps the joint's own state (its track at 0)", 0.0, 0.0, 9.0, 0.0, 9.0f, 1, 0.0f},
      {"full weight at frame 1 writes the tracks only", 1.0, 0.5, 0.0, 0.0, 4.0f, 0, 1.0f},
      {"half weight leaves the selectors", 0.5, 0.5, 0.0, 0.0, 4.5f, 1, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DModelPose source;
    auto* turned = new S3DModelPose::Joint;
    turned->params.rotation = {root, 0.0, 0.0, root};
    turned->params.offset = {4.0, 0.0, 0.0};
    source.SetJoint(u"arm", turned);
    // The pose has no such joint, and the blend must still return 0.
    source.SetJoint(u"only", new S3DModelPose::Joint);
    // Without weights the entry stands for its target "a" at full strength. A blend therefore
    // pulls "a" towards 1 and "b" towards 0.
    source.SetMorphing(u"face", Morph(u"a", {u"a"}, {}));
    source.SetMeshSelector(u"hat", new S3DModelPose::MeshSelector);

    S3DModelPose pose;
    pose.m_nDuration = 1000;
    pose.m_nFrameRatio = 3 << 16;  // 3 frames
    auto* arm = new S3DModelPose::Joint;
    // The middle key differs from its neighbours, so a blend that read or wrote the wrong key
    // would give another number. At half weight it becomes 0.5 * 4 + 0.5 * 5 = 4.5.
    for (float x : {9.0f, 5.0f, 9.0f}) {
      arm->trackOffset.Add({x, 0.0, 0.0});
    }
    pose.SetJoint(u"arm", arm);
    auto* bare = new S3DModelPose::Joint;
    pose.SetJoint(u"bare", bare);
    pose.SetMorphing(u"face", Morph(u"", {u"a", u"b"}, {0, 0, 0, 0, 0, 0}));
    auto* hat = new S3DModelPose::MeshSelector;
    for (uint8_t v : {1, 1, 1}) {
      hat->sequence.Add(v);
    }
    pose.SetMeshSelector(u"hat", hat);

    ASSERT_EQ(pose.BlendFrom(c.time, source, c.weight, 0.0), 0);
    const S3DModelPose::Joint* after = pose.FindJoint(u"arm");
    EXPECT_NEAR(after->params.offset.x, c.offsetX, 1e-12);
    EXPECT_NEAR(after->params.rotation.q3, c.rotationZ, 1e-12);
    ASSERT_EQ(after->trackOffset.GetLength(), 3u) << "tracks never grow";
    // The source does turn this joint, but the pose has no rotation track and the blend must not
    // create one.
    EXPECT_EQ(after->trackRotation.GetLength(), 0u);
    // At time 0 the written key is element 0, and its value is worked out here: 4 for weight 1 and
    // 9 for weight 0. The table's column applies to element 1 at the later time.
    EXPECT_FLOAT_EQ(float(after->trackOffset[unsigned(c.time == 0.0 ? 0 : 1)].x),
                    c.time == 0.0 ? float(c.weight * 4.0 + (1.0 - c.weight) * 9.0) : c.trackOffsetX);
    EXPECT_EQ(pose.FindJoint(u"bare")->params.offset.x, 0.0) << "a joint the source lacks";
    // A blend at time 0 must leave element 1 at its 1, so the table's value counts at the later
    // time alone.
    EXPECT_EQ(pose.FindMeshSelector(u"hat")->sequence[1], c.time == 0.0 ? 1 : c.hat);
    if (c.time != 0.0) {
      // A row has two targets, so row 1 starts at index 1 * 2 = 2, and index 3 is target "b".
      EXPECT_FLOAT_EQ(pose.FindMorphing(u"face")->weights[2], c.morph) << "row 1, target a";
      EXPECT_FLOAT_EQ(pose.FindMorphing(u"face")->weights[3], 0.0f);
    }
  }
}

TEST(PoseEditing, BlendingARotatedJointIntoAMatrixTrack) {
  // The source joint turns by its rotation alone; the target keeps its
  // frames as matrices, so the blended key must carry that turn.
  const double root = std::sqrt(0.5);
  // The half-angle formula gives cos 22.5 = sqrt((1 + cos 45) / 2), about 0.924. The matching z
  // part is sqrt(1 - 0.854), about 0.383.
  const double eighth = std::sqrt(0.5 + 0.5 * root);  // cos and sin of 22.5 degrees: half of 45
  const struct {
    const char* what;
    double weight;
    S3DQuaternion expected;
  } cases[] = {
      {"full weight turns by the source's quarter turn", 1.0, {root, 0.0, 0.0, root}},
      {"half weight turns half as far", 0.5, {eighth, 0.0, 0.0, std::sqrt(1.0 - eighth * eighth)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DModelPose source;
    auto* turned = new S3DModelPose::Joint;
    turned->params.rotation = {root, 0.0, 0.0, root};
    source.SetJoint(u"arm", turned);

    S3DModelPose pose;
    pose.m_nDuration = 1000;
    pose.m_nFrameRatio = 3 << 16;  // 3 frames
    auto* arm = new S3DModelPose::Joint;
    for (int k = 0; k < 3; ++k) {
      // Identity keys and no rotation track: if the blend changed the static rotation alone, these
      // keys would stay as they are and the checks below would fail.
      arm->trackMatrix.Add(S3DModelPose::Matrix44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    }
    pose.SetJoint(u"arm", arm);

    ASSERT_EQ(pose.BlendFrom(0.5, source, c.weight, 0.0), 0);
    S3DModelBoneSpace::Orientation expected;
    expected.rotation = c.expected;
    const S3DMatrix m = expected.GetMatrix();
    const S3DModelPose::Matrix44& key = pose.FindJoint(u"arm")->trackMatrix[1];
    // The key is stored row by row with four numbers a row, so the turn sits at r * 4 + k for r
    // and k below 3. The fourth column is not compared.
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(key.m[r * 4 + k], m.At(r, k), 1e-6) << "row " << r << " column " << k;
      }
    }
    // The first element is the cosine of the turn: 0 for 90 degrees, root for 45, and 1 for an
    // identity. This check does not depend on GetMatrix, which supplies the values above.
    EXPECT_NEAR(key.m[0], c.weight == 1.0 ? 0.0 : root, 1e-6) << "not the identity";
  }
}

}  // namespace s3d_model_pose_edit_test
