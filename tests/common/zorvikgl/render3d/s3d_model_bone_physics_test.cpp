// Bone physics: the spring step of one bone's tip (rest, motion lag,
// stretch limits, the cone, collisions with spheres and marker colliders),
// the matrices rebuilt from the tips, a bone with no rest vector, and a
// chain of twenty bones swinging through a moving sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bone_chain_support.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace s3d_model_bone_physics_test {

using namespace ZorvikGL;
using namespace bone_chain_support;
using bone_chain_support::Identity;

// The tests hang a BoneChain straight down, disturb a tip, a parameter, the frame or a collider,
// call Step, and read back the tips, contact state and matrices. A bone's tip is a vector from its
// own head, so its length is the bone's current length and its angle to the rest vector is the
// swing; TipOf gives the position used for distances to colliders. Step works from the tips and
// then rebuilds the matrices from them, so the setup has to be done before it. Angles are in
// degrees, and cosines are clamped because rounding just past 1 would make acos return NaN.
double AngleBetween(const S3DVector& a, const S3DVector& b) {
  return std::acos(std::clamp(a.DotProduct(b) / (a.Length() * b.Length()), -1.0, 1.0)) * 180.0 / M_PI;
}

TEST(S3DModelBonePhysicsTest, ABoneAtRestStaysAtRestExactly) {
  BoneChain chain(3);
  // The comparisons below are exact on purpose: a bone hanging at rest must gain no rounding
  // drift, and 120 frames would let a tiny error per step add up.
  for (int frame = 0; frame < 120; ++frame) {
    chain.Step(1.0 / 60);
  }
  for (S3DModelBoneSpace* bone : chain.bones) {
    EXPECT_EQ(bone->m_physState.tip.x, 0.0);
    EXPECT_EQ(bone->m_physState.tip.y, -1.0);
    EXPECT_EQ(bone->m_physState.tip.z, 0.0);
    EXPECT_EQ(bone->m_transform.matRotation.m22, 1.0);
    EXPECT_EQ(bone->m_transform.matRotation.m12, 0.0);
  }
}

TEST(S3DModelBonePhysicsTest, ANullStepOnlyRebuildsTheMatricesFromTheTips) {
  // Zero and a step too short to integrate must behave alike. With the velocity of 5 set below,
  // 1e-7 would move the tip by 5e-7 if it were integrated, and the exact comparison would notice.
  for (const double dt : {0.0, 1e-7}) {
    BoneChain chain(1);
    S3DModelBoneSpace& bone = *chain.bones[0];
    // This tip has length 1 and lies 45 degrees from the rest direction, so the rebuilt matrix
    // must be a pure turn that carries the rest vector onto it.
    bone.m_physState.tip = {std::sqrt(0.5), -std::sqrt(0.5), 0};
    bone.m_physState.velocity = {5, 0, 0};
    chain.Step(dt);
    EXPECT_EQ(bone.m_physState.tip.x, std::sqrt(0.5)) << dt;
    EXPECT_EQ(bone.m_physState.velocity.x, 5.0) << dt;
    S3DVector turned;
    bone.m_transform.matRotation.TransformVector(turned, bone.m_vRestVector);
    EXPECT_NEAR(turned.x, std::sqrt(0.5), 1e-12) << dt;
    EXPECT_NEAR(turned.y, -std::sqrt(0.5), 1e-12) << dt;
  }
}

TEST(S3DModelBonePhysicsTest, ASuspendedBoneKeepsItsMatrixAndItsChildrenStillSwing) {
  BoneChain chain(2);
  S3DModelBoneSpace& top = *chain.bones[0];
  top.m_nFlags = boneFlagPhysics | boneFlagPhysicsSuspended;
  // A quarter turn about z, far from anything the simulation would produce for a hanging bone, so
  // an overwritten matrix cannot go unnoticed.
  const S3DMatrix posed{0, -1, 0, 1, 0, 0, 0, 0, 1};
  top.m_transform.matRotation = posed;
  chain.keepPose = false;
  chain.MoveBy({1, 0, 0});
  chain.Step(1.0 / 60);
  for (int i = 0; i < 9; ++i) {
    // The nine matrix elements are read as one array starting at m11, and they must be the very
    // same values, not just close ones.
    EXPECT_EQ((&top.m_transform.matRotation.m11)[i], (&posed.m11)[i]);
  }
  EXPECT_NE(chain.bones[1]->m_physState.tip.y, -1.0) << "the child is simulated";
}

TEST(S3DModelBonePhysicsTest, AMovingFrameSmoothsTheMotionAndTheTipLags) {
  BoneChain chain(1);
  const double dt = 1.0 / 60;
  chain.MoveBy({1, 0, 0});
  chain.Step(dt);
  const S3DModelBoneSpace& bone = *chain.bones[0];
  // Moving by 1 in 1/60 s is seen from the bone as a velocity of -60. One step takes an eighth of
  // it into the smoothed motion, which starts at zero, giving -7.5.
  EXPECT_NEAR(bone.m_physState.smoothedMotion.x, -1.0 / dt / 8, 1e-9);
  EXPECT_EQ(bone.m_physState.smoothedMotion.y, 0.0);
  EXPECT_LT(bone.m_physState.tip.x, 0.0) << "the tip trails against the motion";
}

// The two bounds enclose the expected angle. Where the cone should not bind they lie tightly
// around the starting angle, so a tip moved by anything else fails too.
struct LimitCase {
  const char* name;
  double limitedAngle;
  double previousWeight;
  double startDegrees;  // the tip's angle from the rest direction
  double maxDegrees;    // after one step
  double minDegrees;
};

TEST(S3DModelBonePhysicsTest, TheConeAroundTheRestDirection) {
  // The widest swing allowed in these cases is 180 degrees less the limited angle times the
  // weight: 120 at weight 1 leaves 60, 120 at weight 0 leaves 180, and 180 at weight 1 leaves 0.
  // The last of these gets a wider tolerance because acos near 1 magnifies rounding.
  const LimitCase cases[] = {
      {"120 at full weight: 60 degrees", 120, 1, 90, 60 + 1e-9, 60 - 1e-9},
      {"120 at weight 0: never binds", 120, 0, 90, 90 + 1e-9, 90 - 1e-9},
      {"180 at full weight: onto the rest direction", 180, 1, 45, 1e-6, 0},
      {"0 disables the cone", 0, 1, 170, 170 + 1e-9, 170 - 1e-9},
  };
  for (const LimitCase& c : cases) {
    BoneChain chain(1);
    S3DModelBoneSpace& bone = *chain.bones[0];
    bone.m_physParameter.hardness = 0;  // nothing pulls: only the cone moves the tip
    bone.m_physParameter.limited_angle = c.limitedAngle;
    // The cone uses the weight kept from the previous frame, so that is the one to set.
    bone.m_rPrevPhysicsWeight = c.previousWeight;
    const double a = c.startDegrees * M_PI / 180;
    // The angle is measured from straight down: 90 degrees gives (1, 0, 0) and 0 gives (0, -1, 0).
    // The length stays 1, so the stretch limits do not interfere.
    bone.m_physState.tip = {std::sin(a), -std::cos(a), 0};
    chain.Step(1.0 / 60);
    const double angle = AngleBetween(bone.m_physState.tip, bone.m_vRestVector);
    EXPECT_LE(angle, c.maxDegrees) << c.name;
    EXPECT_GE(angle, c.minDegrees) << c.name;
  }
}

TEST(S3DModelBonePhysicsTest, StretchLimitsHoldBeforeAndAfterIntegration) {
  // One start is twice the rest length and the other a quarter of it, so each breaks one limit.
  // Both lie along the rest direction, which leaves only the length to correct.
  for (const double start : {2.0, 0.25}) {
    BoneChain chain(1);
    S3DModelBoneSpace& bone = *chain.bones[0];
    bone.m_physState.tip = {0, -start, 0};
    chain.Step(1.0 / 60);
    const double length = bone.m_physState.tip.Length();
    // The limits are factors of the rest length; they can be compared with the length directly
    // because this bone is 1 long.
    EXPECT_LE(length, bone.m_physParameter.max_stretch + 1e-12) << start;
    EXPECT_GE(length, bone.m_physParameter.min_stretch - 1e-12) << start;
    S3DVector turned;
    bone.m_transform.matRotation.TransformVector(turned, bone.m_vRestVector);
    // The rebuilt matrix is therefore not a pure rotation: it scales the rest vector too, and code
    // that reads it must not assume unit length.
    EXPECT_NEAR(turned.Length(), length, 1e-12) << "the matrix stretches the bone to its tip";
  }
}

TEST(S3DModelBonePhysicsTest, ABoneWithoutRestVectorIsNotSimulated) {
  BoneChain chain(2);
  S3DModelBoneSpace& top = *chain.bones[0];
  // A zero rest vector has no direction to turn from and no length to divide by, so the bone must
  // be skipped before either is used.
  top.m_vRestVector = {0, 0, 0};
  top.m_physState.tip = {0, 0, 0};
  const S3DMatrix posed{0, -1, 0, 1, 0, 0, 0, 0, 1};
  top.m_transform.matRotation = posed;
  chain.keepPose = false;
  chain.MoveBy({1, 0, 0});
  // The normal step and the null step are both tried, since the matrix rebuild also runs when
  // nothing is integrated and must skip the bone as well.
  for (const double dt : {1.0 / 60, 0.0}) {
    chain.Step(dt);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ((&top.m_transform.matRotation.m11)[i], (&posed.m11)[i]) << dt;
    }
    // The child hangs from the skipped bone, so a NaN produced there would show up here.
    EXPECT_TRUE(std::isfinite(chain.bones[1]->m_physState.tip.x)) << dt;
  }
}

TEST(S3DModelBonePhysicsTest, ATipIsPushedOutOfASphere) {
  BoneChain chain(1);
  S3DModelBoneSpace& bone = *chain.bones[0];
  bone.m_physParameter.collision_radius = 0.1;
  S3DCollision sphere;
  // The tip starts at (0, -1, 0), 0.3 from this centre, while contact begins at 0.4 + 0.1 = 0.5,
  // so the very first step has to resolve an overlap.
  const float centre[3] = {0.3f, -1.0f, 0.0f};
  ASSERT_EQ(sphere.AddSphere(centre, 0.4f, 0), 0);
  chain.SetCollider(&sphere, 0x3FFFFF);
  chain.Step(1.0 / 60);
  const S3DVector tip = chain.TipOf(0);
  const double distance = std::hypot(tip.x - 0.3, tip.y + 1.0, tip.z);
  EXPECT_GT(distance, 0.4) << "the tip left the collider";
  EXPECT_GT(distance, 0.3) << "and moved out of it";
  // The tip is pushed out by turning the bone about its head, not by moving the tip freely, so
  // only the small stretch allowance may change the length.
  EXPECT_NEAR(bone.m_physState.tip.Length(), 1.0, 0.06) << "the turn keeps the length";
  // A contact sets the countdown to 4. The next test relies on this to tell whether its single
  // step hit anything.
  EXPECT_EQ(bone.m_physState.contactCountdown, 4u);
  EXPECT_LT(bone.m_physState.contactNormal.x, 0.0) << "the normal points away from the sphere";
}

// Two filters decide a hit: the bone's exclusion flags, matched against the collider index, and
// the group mask, matched against the collider's class.
struct ExcludeCase {
  const char* name;
  uint32_t exFlags;
  int32_t colliderIndex;
  uint32_t groups;
  bool pushed;
};

// Classes 5 and 16 to 21: the scene's and the bone-collider markers'.
constexpr uint32_t kGroups = 0x20 | 0x3F0000;

TEST(S3DModelBonePhysicsTest, BonesExcludeBoneColliderIndices) {
  // Bit 0x10000 turns exclusion on and the low bits name the indices: 0x10001 excludes index 0,
  // 0x10003 excludes 0 and 1. The class is 16 plus the index, so index 1 needs bit 17 of the mask
  // and index 10 needs bit 26, which is 0x4000000.
  const ExcludeCase cases[] = {
      {"index 0 hits without exclusion", 0, 0, kGroups, true},
      {"0x10001 ignores index 0", 0x10001, 0, kGroups, false},
      {"0x10001 still hits index 1", 0x10001, 1, kGroups, true},
      {"0x10003 ignores index 1", 0x10003, 1, kGroups, false},
      {"bits without 0x10000 exclude nothing", 0x1, 0, kGroups, true},
      {"class 17 outside groups 5 and 16", 0, 1, 0x20 | 0x10000, false},
      // Classes reach bit 22 + 31 of a mask: one past bit 43 is no class
      // the bone asks for either.
      {"class 26 outside the groups", 0, 10, kGroups, false},
      {"class 26 in the groups", 0, 10, kGroups | 0x4000000, true},
  };
  for (const ExcludeCase& c : cases) {
    BoneChain chain(1);
    S3DModelBoneSpace& bone = *chain.bones[0];
    bone.m_physParameter.collision_radius = 0.1;
    bone.m_physParameter.ex_flags1 = c.exFlags;
    S3DModelBuffer markers;
    auto* marker = new S3DModelMarker;
    marker->kind = markerBoneCollider;
    marker->collider_index = c.colliderIndex;
    // Same place and radius as the sphere in the previous test, so the tip overlaps it from the
    // start and only the filters can prevent a push.
    marker->x = 0.3f, marker->y = -1.0f;
    marker->radius = 0.4f;
    markers.m_mapMarker.Insert(u"m", marker);
    S3DCollision collision;
    // The 16 is the class given to index 0. Exactly one collider must be added, or a case
    // expecting no push would pass for want of anything to hit.
    ASSERT_EQ(markers.AddMarkerColliders(&collision, markerBoneCollider, nullptr, 16, nullptr), 1u);
    chain.SetCollider(&collision, c.groups);
    chain.Step(1.0 / 60);
    EXPECT_EQ(bone.m_physState.contactCountdown == 4, c.pushed) << c.name;
  }
}

// The sphere sweeps sideways through the lower half of a hanging chain of
// twenty bones and leaves it again. In no frame does a tip's collision sphere
// end inside it (within 1e-4 of its radius), though the cone limit applied
// after the contact turns tips back in; every matrix stays finite, no tip is
// stretched past its limits, and the chain is pushed aside while the sphere
// passes.
TEST(S3DModelBonePhysicsTest, TwentyBonesAndASphereMovingThroughThem) {
  constexpr double kTipRadius = 0.1;
  constexpr double kReach = 0.5 + kTipRadius;  // tip centres nearer than this are inside
  // Twenty bones of 0.25 hang 5 units down, so the sphere, passing at y = -4, meets the lower part
  // with some bones still below it.
  BoneChain chain(20, 0.25);
  for (S3DModelBoneSpace* bone : chain.bones) {
    bone->m_physParameter.collision_radius = kTipRadius;
  }
  S3DCollision sphere;
  const float centre[3] = {0, 0, 0};
  ASSERT_EQ(sphere.AddSphere(centre, 0.5f, 0), 0);
  chain.SetCollider(&sphere, 0x3FFFFF);
  const double depth = 4.0;
  double pushed = 0;
  for (int frame = 0; frame < 600; ++frame) {
    // The sphere goes from x = -2 to +2 in frames 0 to 300 and then back. It moves at most about
    // 0.021 per frame, far less than the reach of 0.6, so it cannot jump over the chain between
    // two steps.
    const double x = -2.0 * std::cos(frame * 2 * M_PI / 600);
    chain.context.translation = {-x, depth, 0};  // model point p is at p + translation in the sphere
    chain.Step(1.0 / 60);
    for (unsigned i = 0; i < chain.bones.size(); ++i) {
      const S3DVector tip = chain.TipOf(i);
      // This stops the test at once, because a single NaN would spread down the chain and bury the
      // first bad frame under later failures.
      ASSERT_TRUE(std::isfinite(tip.x) && std::isfinite(tip.y) && std::isfinite(tip.z)) << frame << " " << i;
      for (int k = 0; k < 9; ++k) {
        ASSERT_TRUE(std::isfinite((&chain.bones[i]->m_transform.matRotation.m11)[k])) << frame << " " << i;
      }
      // Only the first crossing counts here; on the way back the sphere pushes toward -x.
      if (frame < 300) {
        pushed = std::max(pushed, tip.x);
      }
      const double distance = std::hypot(tip.x - x, tip.y + depth, tip.z);
      // The allowance is 1e-4 of the sphere's radius of 0.5, hence 0.5e-4.
      EXPECT_GE(distance, kReach - 0.5e-4) << "tip " << i << " inside the sphere in frame " << frame;
      const double length = chain.bones[i]->m_physState.tip.Length();
      // With a rest length of 0.25 the limits are 0.2375 and 0.2625.
      EXPECT_TRUE(length >= 0.25 * 0.95 - 1e-9 && length <= 0.25 * 1.05 + 1e-9)
          << "bone " << i << " is " << length << " long in frame " << frame << ", past its stretch limits";
    }
  }
  EXPECT_GT(pushed, 0.3) << "the sphere coming from -x pushed the chain toward +x";
}

}  // namespace s3d_model_bone_physics_test
