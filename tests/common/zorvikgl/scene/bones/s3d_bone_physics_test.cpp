// The bone's spring step frame by frame against an independent model of it
// (bone_physics_reference.py): the default bone, a still frame relaxing to
// the handle, the stretch limits, the bend limits 180 and 0, the thin-cloth
// preset, class masks 3 and 0 against a collision sphere, and a frame away
// from the origin. Then what the update decides (the pose-weight
// thresholds, 0 ms, the state discarded) and the reaction on the parent.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bone_test_support.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "support/python_script.h"

namespace {

using namespace BoneTest;
using ZorvikGL::S3DScene;

// Replays cases computed by a Python model of the bone's spring step and compares the C++ bone
// with them after each frame. ReferenceCases runs the script and parses its lines into PhysicsCase
// records, whose Frame entries hold the frame's placement and the state expected after it. Further
// tests check the model's own results for the limits and collisions the cases stand for. The
// BoneUpdate tests go through Update on a bone in a composition, where pose weight, elapsed time
// and seeks decide whether a step runs at all. The last test steps a child bone directly and reads
// the push its parent receives.
struct Frame {
  // Matrix and position are the input of a step; tip, velocity and countdown are the results
  // expected after it.
  S3DMatrix matrix;
  S3DVector position;
  S3DVector tip, velocity;
  uint32_t countdown;
};

struct PhysicsCase {
  std::string name;
  // These defaults describe the plain bone. The script sends a "set" line for what a case changes,
  // so changing a default here changes the cases that do not set it.
  S3DVector handle{0, 0, 1}, local{0, 0, 0};
  S3DBonePhysicsParameter params;
  int32_t mask = 0;
  double dt = 1.0 / 60.0;
  bool hasStart = false, hasObstacle = false;
  // Used only when the matching flag is set: without hasStart the bone sets up its own state in
  // the first step, and without hasObstacle it gets no scene.
  S3DVector start{0, 0, 0}, obstacle{0, 0, 0};
  double obstacleRadius = 0;
  std::vector<Frame> frames;
};

S3DVector ReadVector(std::istringstream& in) {
  S3DVector v;
  in >> v.x >> v.y >> v.z;
  return v;
}

// The output is read line by line: "case" opens a case, "set" changes one of its inputs, "frame"
// adds a placement and "state" the result for the frame just added.
std::vector<PhysicsCase> ReferenceCases() {
  std::string output;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one. If the script fails, the count of cases in the first test fails too.
  EXPECT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/bones/bone_physics_reference.py"), {}, output),
            0)
      << output;
  std::vector<PhysicsCase> cases;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind, key;
    in >> kind;
    if (kind == "case") {
      // The lines that follow belong to this case, reached through cases.back().
      cases.emplace_back();
      in >> cases.back().name;
      continue;
    }
    // Output ahead of the first "case" line is ignored; back() on an empty vector would be
    // undefined.
    if (cases.empty()) {
      continue;
    }
    PhysicsCase& c = cases.back();
    if (kind == "set") {
      in >> key;
      if (key == "handle") {
        c.handle = ReadVector(in);
      } else if (key == "local") {
        c.local = ReadVector(in);
      } else if (key == "params") {
        // The numbers have to come in the order of PhysScalar's index; the flags word is not among
        // them and is set from the mask later.
        for (uint32_t i = 0; i < S3DBonePhysMaterialSerializer::kPhysScalarCount; ++i) {
          in >> S3DBonePhysMaterialSerializer::PhysScalar(c.params, i);
        }
      } else if (key == "mask") {
        in >> c.mask;
      } else if (key == "dt") {
        in >> c.dt;
      } else if (key == "start") {
        c.hasStart = true;
        c.start = ReadVector(in);
      } else if (key == "obstacle") {
        c.hasObstacle = true;
        c.obstacle = ReadVector(in);
        in >> c.obstacleRadius;
      }
    } else if (kind == "frame") {
      Frame f{};
      // Nine numbers row by row: k = 5 fills row 1, column 2.
      for (int k = 0; k < 9; ++k) {
        in >> f.matrix.At(k / 3, k % 3);
      }
      f.position = ReadVector(in);
      c.frames.push_back(f);
    } else if (kind == "state") {
      // Completes the newest frame, so a "state" line has to follow its "frame" line.
      Frame& f = c.frames.back();
      f.tip = ReadVector(in);
      f.velocity = ReadVector(in);
      in >> f.countdown;
    }
  }
  return cases;
}

double Distance(const S3DVector& a, const S3DVector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct BonePhysics : BoneFixture {};

TEST_F(BonePhysics, StepsAsTheReferenceFrameByFrame) {
  const std::vector<PhysicsCase> cases = ReferenceCases();
  // A script that stops early or drops a case would otherwise let the loop pass with fewer
  // comparisons.
  ASSERT_EQ(cases.size(), 11u);
  for (const PhysicsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case, so the sphere of one case cannot be met in the next.
    S3DScene scene;
    if (c.hasObstacle) {
      const float centre[3] = {float(c.obstacle.x), float(c.obstacle.y), float(c.obstacle.z)};
      ASSERT_EQ(scene.GetStaticCollision().AddSphere(centre, float(c.obstacleRadius), 0), 0);
    }
    // The bone stands alone, without a composition; StepPhysics gets its placement as arguments.
    S3DBoneSerializer bone;
    bone.SetVectorParameter(S3DBoneSerializer::rowBoneHandle, c.handle);
    bone.SetVectorParameter(S3DBoneSerializer::rowPosition, c.local);
    S3DBonePhysicsParameter params = c.params;
    // The script gives a plain mask, while the bone expects the stored word that ExclusionWord
    // makes of it.
    params.ex_flags1 = S3DBonePhysMaterialSerializer::ExclusionWord(c.mask);
    bool contact = false;
    for (size_t k = 0; k < c.frames.size(); ++k) {
      const Frame& f = c.frames[k];
      // Starts from a given tip. The previous placement equals that of the first frame, so the
      // frame counts as still, and initialised keeps the step from replacing the tip with a state
      // of its own.
      if (k == 0 && c.hasStart) {
        S3DBoneSerializer::PhysicsState& s = bone.GetPhysicsState();
        s = S3DBoneSerializer::PhysicsState{};
        s.tip = c.start;
        s.prevMatrix = f.matrix;
        s.prevPosition = f.position;
        s.initialised = true;
      }
      bone.StepPhysics(params, f.matrix, f.position, c.hasObstacle ? &scene : nullptr, c.dt);
      const S3DBoneSerializer::PhysicsState& s = bone.GetPhysicsState();
      // ASSERT stops at the first step that differs: each step builds on the one before, so later
      // differences would only repeat it.
      ASSERT_LT(Distance(s.tip, f.tip), 1e-5) << "step " << k;
      // The tolerance grows with the speed: 1e-4 up to a speed of 1, and 2e-3 at a speed of 20.
      ASSERT_LT(Distance(s.velocity, f.velocity), 1e-4 * std::max(1.0, std::sqrt(f.velocity.DotProduct(f.velocity))))
          << "step " << k;
      ASSERT_EQ(s.countdown, f.countdown) << "step " << k;
      // A countdown other than 0 means the tip has touched something; one such step is enough.
      contact = contact || s.countdown != 0;
    }
    // The masks decide whether the sphere is met at all.
    EXPECT_EQ(contact, c.name == "mask_0_collides" || c.name == "offset_frame_collides");
  }
}

// What each case shows beyond matching the model, read off its last steps.
TEST_F(BonePhysics, CasesShowWhatTheyStandFor) {
  // These checks read the model's frames and not the bone's. The frame-by-frame test ties the two
  // together.
  for (const PhysicsCase& c : ReferenceCases()) {
    SCOPED_TRACE(c.name);
    // The stretch limits are factors of the handle's length, not absolute lengths.
    const double rest = std::sqrt(c.handle.DotProduct(c.handle));
    const S3DVector& last = c.frames.back().tip;
    const double length = std::sqrt(last.DotProduct(last));
    // The margin of 1e-12 allows for rounding when a tip is cut exactly to a limit.
    EXPECT_GE(length, rest * c.params.min_stretch - 1e-12);
    EXPECT_LE(length, rest * c.params.max_stretch + 1e-12);
    if (c.name == "still_relaxes") {
      // By the last frame, less than a fifth of the starting distance to the handle is left.
      EXPECT_LT(Distance(last, c.handle), 0.2 * Distance(c.start, c.handle));
    } else if (c.name == "stretched") {
      // The second frame stands exactly at the upper limit.
      EXPECT_DOUBLE_EQ(std::sqrt(c.frames[1].tip.DotProduct(c.frames[1].tip)), rest * c.params.max_stretch);
    } else if (c.name == "compressed") {
      // Cut to the shortest length, then sprung outwards within the step.
      const S3DVector& first = c.frames[0].tip;
      EXPECT_GT(std::sqrt(first.DotProduct(first)), rest * c.params.min_stretch);
      // Longer than the shortest length but still shorter than at rest: one step does not bring it
      // all the way back.
      EXPECT_LT(std::sqrt(first.DotProduct(first)), rest);
    } else if (c.name == "angle_180") {
      for (const Frame& f : c.frames) {
        // The tip stays on the z axis in each frame; nothing pushes it sideways.
        EXPECT_NEAR(f.tip.x, 0.0, 1e-12);
        EXPECT_NEAR(f.tip.y, 0.0, 1e-12);
      }
    } else if (c.name == "angle_0") {
      EXPECT_LT(c.frames[0].tip.z, 0.0);  // still behind the handle's base
    } else if (c.name == "mask_0_collides") {
      // Resting against the sphere: outside it, about a tip radius off.
      for (const Frame& f : c.frames) {
        EXPECT_GT(Distance(f.tip, c.obstacle), c.obstacleRadius);
      }
      // The collision radius of the tip adds to the sphere's radius, and the last frame is within
      // 0.01 of that sum.
      EXPECT_NEAR(Distance(last, c.obstacle), c.obstacleRadius + c.params.collision_radius, 0.01);
    }
  }
}

// A bone turned and moved far from the origin meets the sphere placed at
// the same spot of its frame exactly as the bone at the origin does.
TEST_F(BonePhysics, OffsetFrameCollidesWhereTheTipStands) {
  const std::vector<PhysicsCase> cases = ReferenceCases();
  const PhysicsCase* plain = nullptr;
  const PhysicsCase* away = nullptr;
  for (const PhysicsCase& c : cases) {
    // Picks two cases by name and keeps the earlier hit when the name does not match. The pointers
    // stay valid because the vector is not changed afterwards.
    plain = c.name == "mask_0_collides" ? &c : plain;
    away = c.name == "offset_frame_collides" ? &c : away;
  }
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(away, nullptr);
  // The loop uses one index for both cases.
  ASSERT_EQ(plain->frames.size(), away->frames.size());
  for (size_t k = 0; k < away->frames.size(); ++k) {
    const Frame& f = away->frames[k];
    // The tip is measured from the bone's base, so the local position is added first, then the
    // frame's rotation and last its position. Another order would give another point.
    S3DVector inFrame{f.tip.x + away->local.x, f.tip.y + away->local.y, f.tip.z + away->local.z}, seen;
    f.matrix.TransformVector(seen, inFrame);
    seen = {seen.x + f.position.x, seen.y + f.position.y, seen.z + f.position.z};
    EXPECT_GT(Distance(seen, away->obstacle), away->obstacleRadius) << "step " << k;
    // Seen from their own frames the two tips have to agree, wherever the frame stands.
    EXPECT_NEAR(Distance(f.tip, plain->frames[k].tip), 0.0, 1e-9) << "step " << k;
  }
}

// A bone "b" with physics on inside a space "s" the test moves.
struct BoneUpdate : BoneFixture {
  Composition* composition = nullptr;
  S3DBoneSerializer* bone = nullptr;
  SpaceSerializer* carrier = nullptr;

  void SetUp() override {
    composition = Load("<space id='s'><children>" +
                       BoneElement("b", "<enable_physics value='true'/><pose_weight value='0.5'/>") +
                       "</children></space>");
    bone = Bone(composition, u"b");
    carrier = Find<SpaceSerializer>(composition, u"s");
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(carrier, nullptr);
  }
  // Sets the position of the carrier, not a step: Move(0.2) after Move(0.1) leaves it at 0.2.
  void Move(double x) { carrier->SetVectorParameter(SpaceSerializer::rowPosition, S3DVector{x, 0, 0}); }
};

TEST_F(BoneUpdate, PoseWeightThresholdsAndZeroMilliseconds) {
  struct Row {
    double poseWeight;
    bool physics;
    uint32_t ms;
    bool steps;
  };
  const Row rows[] = {
      {0.5, true, 16, true},     {0.5, true, 1, true},       {0.5, true, 0, false},  {0.5, false, 16, false},
      {0.9998, true, 16, true},  {0.9999, true, 16, false},  {0.99995, true, 16, false}, {1.0, true, 16, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.poseWeight);
    // Two writes are needed. Writing the row while physics is on keeps the state, so the first
    // write turns it off, and the second, made while it is off, discards what the row before left
    // behind.
    bone->SetBooleanParameter(S3DBoneSerializer::rowEnablePhysics, false);
    bone->SetBooleanParameter(S3DBoneSerializer::rowEnablePhysics, row.physics);
    bone->SetScalarParameter(S3DBoneSerializer::rowPoseWeight, row.poseWeight);
    bone->Update(nullptr, row.ms);
    // A discarded state becomes initialised again only when a step runs, so the flag tells whether
    // this Update stepped. 0.9998 still steps and 0.9999 does not, nor do 0 ms.
    EXPECT_EQ(bone->GetPhysicsState().initialised, row.steps);
  }
}

TEST_F(BoneUpdate, LocalMatrixShowsPhysicsBelowTheSecondThreshold) {
  // With the rotation parameter at identity, any turn seen below comes from the physics.
  S3DMatrix rotation;
  rotation.SetIdentity();
  bone->SetMatrixParameter(S3DBoneSerializer::rowRotation, rotation);
  // Five steps of 0.1 carry the space to x = 0.5 and leave the tip behind.
  for (int k = 1; k <= 5; ++k) {
    Move(0.1 * k);
    bone->Update(nullptr, 16);
  }
  // A copy, so that later updates can be compared with it.
  const S3DVector tip = bone->GetPhysicsState().tip;
  ASSERT_GT(std::fabs(tip.x), 1e-3);  // the carrier moved along x, the tip lags
  auto turned = [&] {
    S3DMatrix m;
    bone->S3DScene::Space::GetLocalMatrix(m);
    S3DVector h;
    // The handle turned by the local matrix shows where the bone points as displayed.
    return m.TransformVector(h, bone->GetHandle());
  };
  const double length = std::sqrt(tip.DotProduct(tip));
  S3DVector seen = turned();
  // The handle has length 1, so once turned it equals the tip's direction, that is the tip divided
  // by its length.
  EXPECT_NEAR(seen.x, tip.x / length, 1e-9);
  EXPECT_NEAR(seen.z, tip.z / length, 1e-9);
  // Between the thresholds nothing steps, the physics rotation stays shown.
  bone->SetScalarParameter(S3DBoneSerializer::rowPoseWeight, 0.99995);
  // The local matrix has to be rebuilt after the weight changes before it is read again.
  bone->ApplyRotationZoom();
  // A large move, so that a step taken by mistake would shift the tip clearly.
  Move(2.0);
  bone->Update(nullptr, 16);
  EXPECT_EQ(bone->GetPhysicsState().tip.x, tip.x);
  seen = turned();
  EXPECT_NEAR(seen.x, tip.x / length, 1e-9);
  // At 0.99999 the rotation parameter is shown again.
  bone->SetScalarParameter(S3DBoneSerializer::rowPoseWeight, 0.99999);
  bone->ApplyRotationZoom();
  seen = turned();
  // The identity leaves the handle at (0, 0, 1) exactly, so no tolerance is needed.
  EXPECT_EQ(seen.x, 0.0);
  EXPECT_EQ(seen.z, 1.0);
}

TEST_F(BoneUpdate, StateDiscardedByEnablingAndByAResetSeek) {
  bone->Update(nullptr, 16);
  ASSERT_TRUE(bone->GetPhysicsState().initialised);
  bone->SetBooleanParameter(S3DBoneSerializer::rowEnablePhysics, true);  // was on: kept
  EXPECT_TRUE(bone->GetPhysicsState().initialised);
  // An ordinary jump keeps the state; only the jump with reset below discards it.
  bone->UpdateParameters(0.0, S3DSceneComposer::seekJump);
  EXPECT_TRUE(bone->GetPhysicsState().initialised);
  bone->UpdateParameters(0.0, S3DSceneComposer::seekJumpReset);
  EXPECT_FALSE(bone->GetPhysicsState().initialised);
  // Builds a state again, so that the two writes below have one to keep and then to discard.
  bone->Update(nullptr, 16);
  bone->SetBooleanParameter(S3DBoneSerializer::rowEnablePhysics, false);
  EXPECT_TRUE(bone->GetPhysicsState().initialised);  // was on: kept
  bone->SetBooleanParameter(S3DBoneSerializer::rowEnablePhysics, false);
  EXPECT_FALSE(bone->GetPhysicsState().initialised);  // written while off
}

TEST_F(BonePhysics, ChildReactionPushesTheParentDampedWhileItTouches) {
  Composition* composition = Load(BoneElement("p", "<enable_physics value='true'/>",
                                              BoneElement("c", "<enable_physics value='true'/>")));
  S3DBoneSerializer* parent = Bone(composition, u"p");
  S3DBoneSerializer* child = Bone(composition, u"c");
  ASSERT_NE(child, nullptr);
  // The child passes its reaction on through this link.
  ASSERT_EQ(child->GetParentBone(), parent);
  S3DMatrix identity;
  identity.SetIdentity();
  // The countdown is set on the parent: 0 means it touches nothing, 3 that it is in contact.
  for (const uint32_t countdown : {0u, 3u}) {
    SCOPED_TRACE(countdown);
    // Clears the velocity left by the first pass, since the check below expects the push of a
    // single step.
    parent->GetPhysicsState() = {};
    parent->GetPhysicsState().countdown = countdown;
    S3DBoneSerializer::PhysicsState& s = child->GetPhysicsState();
    s = {};
    // Takes the state as given: the same placement as before and no motion, so the compression is
    // what drives the step.
    s.initialised = true;
    s.tip = {0, 0, 0.5};  // compressed below 0.95: cut to 0.95 and pushed out
    s.prevMatrix = identity;
    const S3DBonePhysicsParameter& p = child->GetPhysParams();
    // Only the child is stepped, so the parent's velocity holds nothing but the reaction.
    child->StepPhysics(p, identity, S3DVector{0, 0, 0}, nullptr, 1.0 / 60.0);
    // F = u (L0 − limit) k with u = z, limit 0.95, k = shrinkable.
    double expected = -(1.0 - 0.95) * p.shrinkable * p.effect * 0.5;
    if (countdown != 0) {
      // In contact the parent's own friction damps the push it receives; here both bones have the
      // same default parameters.
      expected *= p.frictional_resistance;
    }
    EXPECT_NEAR(parent->GetPhysicsState().velocity.z, expected, 1e-15);
    // The compression lies along z, so nothing may leak into x.
    EXPECT_EQ(parent->GetPhysicsState().velocity.x, 0.0);
  }
}

}  // namespace
