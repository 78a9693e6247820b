// The "bone_ik" pose controller on a chain of bones along x: its rows, the
// cases that leave the pose alone (no weight, unknown bone), the restoring
// walk toward the reference pose (stability, joint count, pose B's weight),
// the joints the solve may move, the handle tip brought to the target, and
// 120 frames of a moving target against an independent model of the track
// and its solve (ik_bone_track_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d/bone_chain_support.h"
#include "../render3d/model_test_support.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_ik_bone_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"
#include "composer/composer_test_support.h"
#include "support/python_script.h"

namespace s3d_dynamic_model_ik_bone_track_test {

using namespace ComposerTest;
using ZorvikGL::S3DDynamicModelSerializer;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DModelBoneSpace;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DModelPose;
using ZorvikGL::S3DQuaternion;
using ZorvikGL::S3DVector;
using IKBoneTrack = S3DDynamicModelSerializer::IKBoneTrack;

// A turn of angle about z.
S3DQuaternion TurnZ(double angle) { return {std::cos(angle / 2), 0.0, 0.0, std::sin(angle / 2)}; }

S3DMatrix MatrixOf(const S3DQuaternion& q) {
  S3DMatrix m;
  q.ToMatrix(m);
  return m;
}

// The angle about z of a bone's local rotation.
double AngleZ(const S3DModelBoneSpace& bone) {
  return std::atan2(bone.m_transform.matRotation.m21, bone.m_transform.matRotation.m11);
}

// Bones "b0" → "b1" → "b2" → "b3", each a unit long along x (its handle),
// each child at the end of its parent.
struct Chain {
  S3DModelBuffer model;
  std::vector<S3DModelBoneSpace*> bones;

  Chain() {
    EXPECT_EQ(model_test::AddRow(model, 4), 0);
    ZorvikGL::S3DScene::Space* parent = &model.GetBoneRoot();
    for (int i = 0; i < 4; ++i) {
      auto* bone = new S3DModelBoneSpace;
      const std::u16string name = u"b" + std::u16string(1, char16_t(u'0' + i));
      model.m_mapBone.Insert(name.c_str(), bone);
      parent->AddChildSpace(bone);
      bone->m_pModel = &model;
      bone->m_transform.vPosition = {i == 0 ? 0.0 : 1.0, 0.0, 0.0};
      bone->m_vRestVector = {1.0, 0.0, 0.0};
      bones.push_back(bone);
      parent = bone;
    }
    model.UpdateBoneNames();
  }
  // Every joint turned by angle about z.
  void Bend(double angle) {
    for (S3DModelBoneSpace* bone : bones) {
      bone->m_transform.matRotation = MatrixOf(TurnZ(angle));
    }
  }
  std::vector<double> Angles() const {
    std::vector<double> out;
    for (const S3DModelBoneSpace* bone : bones) {
      out.push_back(AngleZ(*bone));
    }
    return out;
  }
};

TEST(IKBoneTrackTest, RowsAndDefaults) {
  EngineScope engine;
  IKBoneTrack track;
  EXPECT_EQ(Utf8(track.GetTag()), "bone_ik");
  ASSERT_EQ(track.GetParameterCount(), 11u);
  const char* ids[] = {"bone_id",       "position",  "rotation",        "handle_tip",     "tip_offset", "gimbal_weight",
                       "ik_weight",     "tip_bone_weight", "effect_joints", "bone_stability", "ref_pose"};
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(Utf8(track.GetParameterID(i)), ids[i]);
    double minimum = -1.0;
    double maximum = -1.0;
    EXPECT_EQ(track.GetParameterRange(i, minimum, maximum), (track.GetParameterAttributes(i) & 0x40) != 0);
    EXPECT_EQ(minimum, 0.0);
    EXPECT_EQ(maximum, 1.0);
  }
  EXPECT_EQ(track.GetParameterAttributes(8), 0x1u);
  EXPECT_EQ(track.GetParameterAttributes(9), 0x40u);
  EXPECT_EQ(track.GetParameterAttributes(2), 0x2u);
  EXPECT_EQ(track.GetScalarParameter(5), 0.25);
  EXPECT_EQ(track.GetScalarParameter(6), 1.0);
  EXPECT_EQ(track.GetScalarParameter(7), 1.0);
  EXPECT_EQ(track.GetScalarParameter(9), 0.5);
  EXPECT_EQ(track.GetIntegerParameter(8), 1);
  EXPECT_FALSE(track.GetBooleanParameter(3));
  EXPECT_EQ(track.GetMatrixParameter(2).m22, 1.0);
  // Rows that are not the controller's read as nothing.
  EXPECT_EQ(track.GetScalarParameter(8), 0.0);
  EXPECT_EQ(track.GetCommandParameter(1), nullptr);
  EXPECT_EQ(track.GetMatrixParameter(5).m11, 1.0);
  track.SetVectorParameter(4, {0.0, 2.0, 0.0});
  EXPECT_EQ(track.GetVectorParameter(4).y, 2.0);
  EXPECT_EQ(track.GetVectorParameter(1).y, 0.0);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_FALSE(track.GetParameterEnumeration(0, names)) << "no dynamic model owns it";
}

TEST(IKBoneTrackTest, NoWeightOrAnUnknownBoneLeavesThePoseAlone) {
  EngineScope engine;
  const struct {
    const char16_t* bone;
    double weight;
  } cases[] = {{u"b3", 0.0}, {u"b3", 1e-7}, {u"nobody", 1.0}, {u"B3", 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.bone) + " " + std::to_string(c.weight));
    Chain chain;
    chain.Bend(0.3);
    IKBoneTrack track;
    track.SetCommandParameter(0, c.bone);
    track.SetScalarParameter(6, c.weight);
    track.SetScalarParameter(9, 1.0);
    track.SetVectorParameter(1, {0.0, 3.0, 0.0});
    chain.model.m_fDirtyBoneMatrix = false;
    track.ApplyPose(nullptr, &chain.model);
    for (double angle : chain.Angles()) {
      EXPECT_NEAR(angle, 0.3, 1e-12);
    }
    EXPECT_FALSE(chain.model.m_fDirtyBoneMatrix);
  }
}

TEST(IKBoneTrackTest, TheRestoringWalk) {
  EngineScope engine;
  // Angles of b0 … b2 after restoring from 0.4 each toward the reference
  // (b3 is the driven bone and never restored).
  const double half = 0.2;  // halfway between 0.4 and the identity
  const struct {
    double stability;
    int32_t joints;
    double reference;  // pose A's angle for every joint; NaN: no pose
    double weightB;    // pose B (angle 0) blended over A
    std::vector<double> angles;
  } cases[] = {
      {0.5, 1, NAN, 0.0, {0.4, half, half}},
      {1.0, 1, NAN, 0.0, {0.4, 0.0, 0.0}},
      {1.0, 2, NAN, 0.0, {0.0, 0.0, 0.0}},
      {1.0, 9, NAN, 0.0, {0.0, 0.0, 0.0}},
      {1.0, 0, NAN, 0.0, {0.4, 0.4, 0.0}},
      {1.0, -3, NAN, 0.0, {0.4, 0.4, 0.0}},
      {0.0, 2, NAN, 0.0, {0.4, 0.4, 0.4}},
      {1.0, 2, 1.0, 0.0, {1.0, 1.0, 1.0}},
      {0.5, 2, 1.0, 0.0, {0.7, 0.7, 0.7}},
      // Pose B at 0.5 between 1.0 and 0 gives 0.5; at 0.001 it is ignored.
      {1.0, 2, 1.0, 0.5, {0.5, 0.5, 0.5}},
      {1.0, 2, 1.0, 0.001, {1.0, 1.0, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stability) + " " + std::to_string(c.joints) + " " + std::to_string(c.weightB));
    Chain chain;
    chain.Bend(0.4);
    IKBoneTrack track;
    track.SetScalarParameter(9, c.stability);
    track.SetIntegerParameter(8, c.joints);
    S3DModelPose a;
    S3DModelPose b;
    if (!std::isnan(c.reference)) {
      for (const char16_t* name : {u"b0", u"b1", u"b2", u"b3"}) {
        auto* joint = new S3DModelPose::Joint;
        joint->params.rotation = TurnZ(c.reference);
        a.SetJoint(name, joint);
        b.SetJoint(name, new S3DModelPose::Joint);
      }
      POSE value{POSE::HandleOf(&a), c.weightB > 0.0 ? POSE::HandleOf(&b) : 0u, 0.0, 0.0, c.weightB};
      track.SetPoseParameter(10, value);
    }
    track.RestoreChain(chain.model, *chain.bones[3]);
    const std::vector<double> angles = chain.Angles();
    for (int i = 0; i < 3; ++i) {
      // Quaternion blends are not angle blends: halfway in the quaternion
      // is halfway in the angle about one axis.
      EXPECT_NEAR(angles[i], c.angles[i], 1e-9) << "joint " << i;
    }
    EXPECT_NEAR(angles[3], 0.4, 1e-12);
  }
}

TEST(IKBoneTrackTest, TheHandleTipReachesTheTargetThroughTheAllowedJoints) {
  EngineScope engine;
  const struct {
    int32_t joints;
    S3DVector target;
  } cases[] = {
      {1, {2.0 + 2.0 * std::cos(M_PI / 6), 2.0 * std::sin(M_PI / 6), 0.0}},
      {2, {2.5, 1.5, 0.0}},
      {3, {1.5, 2.2, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joints);
    Chain chain;
    IKBoneTrack track;
    track.SetCommandParameter(0, u"b3");
    track.SetBooleanParameter(3, true);
    track.SetIntegerParameter(8, c.joints);
    track.SetScalarParameter(9, 0.0);
    track.SetScalarParameter(7, 0.0);
    track.SetVectorParameter(1, c.target);
    // A few frames, as a document would step them with a still target.
    for (int frame = 0; frame < 8; ++frame) {
      track.ApplyPose(nullptr, &chain.model);
    }
    EXPECT_TRUE(chain.model.m_fDirtyBoneMatrix);
    const S3DVector tip = bone_chain_support::TipOf(*chain.bones[3]);
    EXPECT_NEAR(tip.x, c.target.x, 1e-4);
    EXPECT_NEAR(tip.y, c.target.y, 1e-4);
    EXPECT_NEAR(tip.z, c.target.z, 1e-4);
    // Joints beyond the count, counted from the driven bone's parent, stay.
    const std::vector<double> angles = chain.Angles();
    for (int i = 0; i < 3 - c.joints; ++i) {
      EXPECT_NEAR(angles[i], 0.0, 1e-12) << "joint " << i;
    }
  }
}

// The scenario of ik_bone_track_reference.py: b3's handle tip after a
// target moving in and out of reach, the chain pulled back toward the
// identity each frame before the solve.
std::vector<double> TrackTheMovingTarget(int frames) {
  Chain chain;
  IKBoneTrack track;
  track.SetCommandParameter(0, u"b3");
  track.SetBooleanParameter(3, true);
  track.SetScalarParameter(5, 0.0);
  track.SetScalarParameter(6, 0.8);
  track.SetScalarParameter(7, 0.0);
  track.SetIntegerParameter(8, 2);
  track.SetScalarParameter(9, 0.3);
  std::vector<double> tips;
  for (int frame = 0; frame < frames; ++frame) {
    track.SetVectorParameter(1, {2.0 + 0.8 * std::cos(0.07 * frame), 1.2 * std::sin(0.11 * frame),
                                 0.6 * std::sin(0.05 * frame)});
    track.ApplyPose(nullptr, &chain.model);
    for (unsigned i = 1; i < 4; ++i) {
      const S3DVector tip = bone_chain_support::TipOf(*chain.bones[i]);
      tips.insert(tips.end(), {tip.x, tip.y, tip.z});
    }
  }
  return tips;
}

TEST(IKBoneTrackTest, TipsMatchTheReferenceModelOver120Frames) {
  EngineScope engine;
  constexpr int kFrames = 120;
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/ik_bone_track_reference.py"),
                {std::to_string(kFrames)}, output),
            0)
      << output;
  const std::vector<double> tips = TrackTheMovingTarget(kFrames);
  std::istringstream expected(output);
  double worst = 0.0;
  for (size_t k = 0; k < tips.size(); ++k) {
    double reference = 0.0;
    ASSERT_TRUE(expected >> reference) << "value " << k;
    worst = std::max(worst, std::fabs(tips[k] - reference));
    ASSERT_NEAR(tips[k], reference, 1e-5) << "frame " << k / 9 << " value " << k % 9;
  }
  EXPECT_EQ(TrackTheMovingTarget(kFrames), tips) << "two runs bit for bit";
  RecordProperty("worst_difference", std::to_string(worst));
}

}  // namespace s3d_dynamic_model_ik_bone_track_test
