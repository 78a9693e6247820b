// Inverse kinematics of bone chains: a two-bone arm reaching a target it
// can reach and pointing at one it cannot, the bend limit, the orientation
// step, the chain stops, the twist threshold, and chains longer than the
// bones above them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bone_chain_support.h"

namespace s3d_model_bone_ik_test {

using namespace ZorvikGL;
using bone_chain_support::Identity;

S3DMatrix RotationZ(double degrees) {
  const double a = degrees * M_PI / 180.0;
  return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

// upper (at the origin) → lower → hand, each one unit along +x; the upper
// bone has no parent bone.
struct Arm {
  S3DModelBoneSpace upper, lower, hand;

  Arm() {
    upper.AddChildSpace(&lower);
    lower.AddChildSpace(&hand);
    for (S3DModelBoneSpace* bone : {&upper, &lower, &hand}) {
      bone->m_vRestVector = {1, 0, 0};
    }
    lower.m_transform.vPosition = {1, 0, 0};
    hand.m_transform.vPosition = {1, 0, 0};
  }
  ~Arm() {
    lower.DetachAllChildSpaces();
    upper.DetachAllChildSpaces();
  }

  S3DVector Hand() {
    S3DMatrix m;
    S3DVector p;
    hand.GetGlobalTransform(m, p);
    return p;
  }
  bool Finite() {
    for (S3DModelBoneSpace* bone : {&upper, &lower, &hand}) {
      for (int i = 0; i < 9; ++i) {
        if (!std::isfinite((&bone->m_transform.matRotation.m11)[i])) {
          return false;
        }
      }
    }
    return true;
  }
};

double Distance(const S3DVector& a, const S3DVector& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The angle by which a bone's local matrix turns its rest vector.
double BendDegrees(const S3DModelBoneSpace& bone) {
  S3DVector turned;
  bone.m_transform.matRotation.TransformVector(turned, bone.m_vRestVector);
  const double c = turned.DotProduct(bone.m_vRestVector) / (turned.Length() * bone.m_vRestVector.Length());
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / M_PI;
}

struct ReachCase {
  const char* name;
  S3DVector target;
  unsigned chain;
};

TEST(S3DModelBoneIKTest, TwoBonesReachAReachableTarget) {
  const ReachCase cases[] = {
      {"up and in", {1.2, 0.9, 0}, 1},
      {"behind, below", {-0.8, -1.1, 0.3}, 1},
      {"out of the plane", {0.5, 0.2, 1.4}, 1},
      {"a long chain stops at the root", {1.2, 0.9, 0}, 100},
  };
  for (const ReachCase& c : cases) {
    Arm arm;
    arm.hand.SolveIK(c.target, Identity(), {0, 0, 0}, c.chain, 1.0, 0.0, 0.0);
    EXPECT_LT(Distance(arm.Hand(), c.target), 1e-4) << c.name;
    EXPECT_TRUE(arm.Finite()) << c.name;
  }
}

TEST(S3DModelBoneIKTest, TwoBonesPointAtAnUnreachableTarget) {
  for (const S3DVector target : {S3DVector{5, 5, 0}, S3DVector{2, 0, 0}, S3DVector{0, -3, 4}}) {
    Arm arm;
    arm.hand.SolveIK(target, Identity(), {0, 0, 0}, 1, 1.0, 0.0, 0.0);
    const S3DVector hand = arm.Hand();
    const double length = target.Length();
    EXPECT_NEAR(Distance(hand, {target.x * 2 / length, target.y * 2 / length, target.z * 2 / length}), 0.0, 1e-6)
        << target.x << "," << target.y << "," << target.z;
    EXPECT_TRUE(arm.Finite());
  }
}

TEST(S3DModelBoneIKTest, TheBendLimitHolds) {
  S3DModelBoneSpace bone;
  bone.m_vRestVector = {1, 0, 0};
  bone.m_ikParameter.flags = ikFlagMaxBent;
  bone.m_ikParameter.max_bent = 90;
  EXPECT_FALSE(bone.SetGlobalRotationLimited(bone.GetIKCosineLimit(), RotationZ(120)));
  EXPECT_NEAR(BendDegrees(bone), 90.0, 1e-9);
  EXPECT_TRUE(bone.SetGlobalRotationLimited(bone.GetIKCosineLimit(), RotationZ(60)));
  EXPECT_NEAR(BendDegrees(bone), 60.0, 1e-9);
  // Without the flag nothing limits the bend.
  bone.m_ikParameter.flags = 0;
  EXPECT_TRUE(bone.SetGlobalRotationLimited(bone.GetIKCosineLimit(), RotationZ(170)));
  EXPECT_NEAR(BendDegrees(bone), 170.0, 1e-9);

  // In a solve: a target close to the shoulder folds the elbow by more than
  // the limit allows, so the step is not finished and the bend stays at 90.
  Arm arm;
  arm.lower.m_ikParameter.flags = ikFlagMaxBent;
  arm.lower.m_ikParameter.max_bent = 90;
  arm.hand.SolveIK({0.3, 0.2, 0}, Identity(), {0, 0, 0}, 1, 0.2, 0.0, 0.0);
  EXPECT_LE(BendDegrees(arm.lower), 90.0 + 1e-6);
  EXPECT_TRUE(arm.Finite());
}

TEST(S3DModelBoneIKTest, OrientationOnlyWithoutChainOrBehindATrackedBone) {
  for (const bool tracked : {false, true}) {
    Arm arm;
    if (tracked) {
      arm.lower.m_nFlags = boneFlagTrackPosition;
    }
    const unsigned chain = tracked ? 2 : 0;
    arm.hand.SolveIK({0.5, 1.5, 0}, RotationZ(90), {0, 0, 0}, chain, 1.0, 0.0, 0.5);
    EXPECT_NEAR(BendDegrees(arm.upper), 0.0, 1e-9) << tracked;
    EXPECT_NEAR(BendDegrees(arm.lower), 0.0, 1e-9) << tracked;
    EXPECT_NEAR(BendDegrees(arm.hand), 45.0, 1e-9) << "halfway by slerp";
  }
}

TEST(S3DModelBoneIKTest, ASmallTwistWeightLeavesTheTwist) {
  const S3DMatrix posed = RotationZ(30);
  for (const double weight : {0.0, 0.01}) {
    const S3DMatrix out = S3DModelBoneSpace::TwistToward(Identity(), posed, {0, 0, 1}, weight);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ((&out.m11)[i], (&posed.m11)[i]) << weight;
    }
  }
  // Full weight: the twist about the direction becomes the orientation's.
  const S3DMatrix out = S3DModelBoneSpace::TwistToward(Identity(), posed, {0, 0, 1}, 1.0);
  EXPECT_NEAR(out.m11, 1.0, 1e-12);
  EXPECT_NEAR(out.m21, 0.0, 1e-12);
}

TEST(S3DModelBoneIKTest, DegenerateTargetsKeepTheMatricesFinite) {
  for (const S3DVector target : {S3DVector{0, 0, 0}, S3DVector{2, 0, 0}, S3DVector{1, 0, 0}, S3DVector{-2, 0, 0}}) {
    Arm arm;
    arm.hand.SolveIK(target, RotationZ(180), {0, 0, 0}, 5, 1.0, 1.0, 1.0);
    EXPECT_TRUE(arm.Finite()) << target.x;
  }
}

}  // namespace s3d_model_bone_ik_test
