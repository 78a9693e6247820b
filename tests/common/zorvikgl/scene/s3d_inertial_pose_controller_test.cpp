// The "inertial_poser" controller and its simulation on a hanging chain of
// three bones: the target rows as the count changes, the cases that change
// nothing, the cone of the free angle, damping at 1 and 0 (and above 1),
// steps too short to count, moving against turning, the reset, and runs
// that repeat bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d/bone_chain_support.h"
#include "../render3d/model_test_support.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_inertial_pose_controller.h"
#include "composer/composer_test_support.h"
#include "support/python_script.h"

namespace s3d_inertial_pose_controller_test {

using namespace ComposerTest;
using ZorvikGL::S3DBasicInertialPoser;
using ZorvikGL::S3DInertialPoseController;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DModelBoneSpace;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DVector;

S3DMatrix Identity() { return bone_chain_support::Identity(); }

// A turn of angle about z.
S3DMatrix TurnZ(double angle) {
  return {std::cos(angle), -std::sin(angle), 0.0, std::sin(angle), std::cos(angle), 0.0, 0.0, 0.0, 1.0};
}

// "h0" → "h1" → "h2", hanging along −y, each a unit long.
struct Hanging {
  S3DModelBuffer model;
  std::vector<S3DModelBoneSpace*> bones;

  Hanging() {
    EXPECT_EQ(model_test::AddRow(model, 4), 0);
    ZorvikGL::S3DScene::Space* parent = &model.GetBoneRoot();
    for (int i = 0; i < 3; ++i) {
      auto* bone = new S3DModelBoneSpace;
      const std::u16string name = u"h" + std::u16string(1, char16_t(u'0' + i));
      model.m_mapBone.Insert(name.c_str(), bone);
      parent->AddChildSpace(bone);
      bone->m_pModel = &model;
      bone->m_transform.vPosition = {0.0, i == 0 ? 0.0 : -1.0, 0.0};
      bone->m_vRestVector = {0.0, -1.0, 0.0};
      bones.push_back(bone);
      parent = bone;
    }
  }
  // The poser bound to the chain with all three bones as targets.
  void Target(S3DBasicInertialPoser& poser) {
    const char16_t* names[] = {u"h0", u"h1", u"h2"};
    for (unsigned i = 0; i < 3; ++i) {
      poser.SetTargetName(i, names[i]);
    }
    poser.BindModel(&model, true);
  }
  S3DVector Tip(unsigned i) { return bone_chain_support::TipOf(*bones[i]); }
  std::vector<uint64_t> Bits() {
    std::vector<uint64_t> bits;
    for (S3DModelBoneSpace* bone : bones) {
      for (int k = 0; k < 9; ++k) {
        uint64_t word;
        std::memcpy(&word, &bone->m_transform.matRotation.m11 + k, sizeof word);
        bits.push_back(word);
      }
    }
    return bits;
  }
  // Every local rotation back to the animation's (the identity), as the
  // pose update does before the poser runs.
  void Animate() {
    for (S3DModelBoneSpace* bone : bones) {
      bone->m_transform.matRotation = Identity();
    }
  }
};

// The largest deviation of a local rotation from the identity.
double Deviation(const S3DModelBoneSpace& bone) {
  const S3DMatrix identity = Identity();
  double out = 0.0;
  for (int k = 0; k < 9; ++k) {
    out = std::max(out, std::fabs((&bone.m_transform.matRotation.m11)[k] - (&identity.m11)[k]));
  }
  return out;
}

// frames of 1/60 s with the item turned by turn(frame) about z and moved
// by move(frame) along x.
template <class Turn, class Move>
void RunFrames(S3DBasicInertialPoser& poser, Hanging& chain, int frames, Turn turn, Move move) {
  for (int frame = 0; frame < frames; ++frame) {
    chain.Animate();
    poser.AddElapsedTime(1.0 / 60.0);
    poser.Step(TurnZ(turn(frame)), {move(frame), 0.0, 0.0}, Identity());
  }
}

TEST(InertialPoseControllerTest, TargetRowsFollowTheCountAndKeepTheirTexts) {
  EngineScope engine;
  S3DInertialPoseController controller;
  EXPECT_EQ(Utf8(controller.GetTag()), "inertial_poser");
  EXPECT_EQ(controller.GetParameterCount(), 5u);
  double minimum = 0.0;
  double maximum = 0.0;
  EXPECT_TRUE(controller.GetParameterRange(0, minimum, maximum));
  EXPECT_EQ(maximum, 30.0);
  EXPECT_EQ(controller.GetScalarParameter(0), 5.0);
  EXPECT_EQ(controller.GetScalarParameter(1), 0.2);
  EXPECT_EQ(controller.GetScalarParameter(2), 0.05);
  EXPECT_EQ(controller.GetScalarParameter(3), 0.3);
  EXPECT_EQ(controller.GetParameterAttributes(4), 0x10u);

  controller.SetIntegerParameter(4, 3);
  ASSERT_EQ(controller.GetParameterCount(), 8u);
  EXPECT_EQ(Utf8(controller.GetParameterID(7)), "target_bone2");
  EXPECT_EQ(Utf8(controller.GetParameterFriendlyName(6)), "ボーン1");
  EXPECT_EQ(controller.GetParameterType(6), S3DSceneComposer::typeCommand);
  EXPECT_EQ(controller.GetParameterAttributes(6), 0x5u);
  const char16_t* id1 = controller.GetParameterID(6);
  const char16_t* id2 = controller.GetParameterID(7);
  controller.SetCommandParameter(6, u"h1");
  EXPECT_EQ(Utf8(controller.GetCommandParameter(6)), "h1");
  EXPECT_EQ(controller.GetCommandParameter(7), nullptr) << "unset";

  controller.SetIntegerParameter(4, 1);
  EXPECT_EQ(controller.GetParameterCount(), 6u);
  EXPECT_EQ(controller.GetIntegerParameter(4), 1);
  controller.SetIntegerParameter(4, 3);
  EXPECT_EQ(controller.GetParameterCount(), 8u);
  EXPECT_EQ(controller.GetParameterID(6), id1) << "the stored texts are reused";
  EXPECT_EQ(controller.GetParameterID(7), id2);
  EXPECT_EQ(controller.GetCommandParameter(6), nullptr) << "names above the count went";

  // Counts past the cap or below 0 are refused and the count stays.
  for (int32_t refused : {-1, int32_t(SSystem::kMaxDynamicParameterRows), INT32_MAX}) {
    controller.SetIntegerParameter(4, refused);
    EXPECT_EQ(controller.GetIntegerParameter(4), 3);
    EXPECT_EQ(controller.GetParameterCount(), 8u);
  }
  // A name far past the cap is not stored.
  controller.SetCommandParameter(4000000000u, u"x");
  EXPECT_EQ(controller.GetIntegerParameter(4), 3);

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_FALSE(controller.GetParameterEnumeration(4, names));
  EXPECT_TRUE(controller.GetParameterEnumeration(5, names));
  EXPECT_EQ(names.GetLength(), 0u) << "no model bound";
  Hanging chain;
  controller.SetCommandParameter(6, u"h1");
  controller.OnModelChanged(nullptr, &chain.model);
  EXPECT_TRUE(controller.GetParameterEnumeration(7, names));
  EXPECT_EQ(names.GetLength(), 3u);
  EXPECT_EQ(controller.GetTargetBone(1), chain.bones[1]) << "bound names resolve";
}

TEST(InertialPoseControllerTest, NoTargetsOrUnknownNamesChangeNothing) {
  EngineScope engine;
  for (int variant = 0; variant < 2; ++variant) {
    Hanging chain;
    S3DBasicInertialPoser poser;
    if (variant == 1) {
      poser.SetTargetName(0, u"tail");
      poser.SetTargetName(1, u"H1");
    }
    poser.BindModel(&chain.model, false);
    RunFrames(poser, chain, 30, [](int f) { return 0.05 * f; }, [](int) { return 0.0; });
    for (S3DModelBoneSpace* bone : chain.bones) {
      EXPECT_EQ(Deviation(*bone), 0.0);
    }
  }
}

TEST(InertialPoseControllerTest, TurningMakesTheTipsLagAndMovingDoesNot) {
  EngineScope engine;
  const struct {
    double turnRate;  // radians per frame
    double moveRate;  // units per frame
    bool swings;
  } cases[] = {{0.0, 0.0, false}, {0.0, 0.5, false}, {0.05, 0.0, true}, {0.05, 0.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.turnRate) + " " + std::to_string(c.moveRate));
    Hanging chain;
    S3DBasicInertialPoser poser;
    chain.Target(poser);
    RunFrames(poser, chain, 20, [&](int f) { return c.turnRate * f; }, [&](int f) { return c.moveRate * f; });
    const double deviation = Deviation(*chain.bones[2]);
    if (c.swings) {
      EXPECT_GT(deviation, 1e-3);
    } else {
      EXPECT_LT(deviation, 1e-12);
    }
    // Each tip stays within the cone of the free angle about its rest
    // direction, and at the handle's length.
    for (unsigned i = 0; i < 3; ++i) {
      const S3DVector tip = poser.GetTargetState(i)->tip;
      EXPECT_NEAR(tip.Length(), 1.0, 1e-12);
      EXPECT_GE(-tip.y, std::cos(5.0 * M_PI / 180.0) - 1e-12);
    }
  }
}

// A bone listed right after its parent takes the parent's transformation as
// its step left it; with unknown names between them every bone walks up its
// chain instead. Both see the parents already stepped, so the rotations
// agree, and listing the chain tip first (each bone before its parent) is
// a different motion, not the same one.
TEST(InertialPoseControllerTest, ChainedTargetsMatchTargetsWalkedUpTheChain) {
  EngineScope engine;
  const std::vector<std::vector<const char16_t*>> orders = {
      {u"h0", u"h1", u"h2"}, {u"h0", u"gap", u"h1", u"gap", u"h2"}, {u"h2", u"h1", u"h0"}};
  std::vector<std::vector<S3DMatrix>> rotations;
  for (const auto& names : orders) {
    Hanging chain;
    S3DBasicInertialPoser poser;
    for (unsigned i = 0; i < names.size(); ++i) {
      poser.SetTargetName(i, names[i]);
    }
    poser.BindModel(&chain.model, true);
    for (int frame = 0; frame < 60; ++frame) {
      chain.Animate();
      chain.bones[0]->m_transform.matRotation = TurnZ(0.3 * std::sin(0.2 * frame));
      poser.AddElapsedTime(1.0 / 60.0);
      poser.Step(TurnZ(0.04 * frame), {0.0, 0.0, 0.0}, Identity());
    }
    rotations.emplace_back();
    for (S3DModelBoneSpace* bone : chain.bones) {
      rotations.back().push_back(bone->m_transform.matRotation);
    }
  }
  double walked = 0.0;
  double reversed = 0.0;
  for (unsigned b = 0; b < 3; ++b) {
    for (int k = 0; k < 9; ++k) {
      const double chained = (&rotations[0][b].m11)[k];
      walked = std::max(walked, std::fabs(chained - (&rotations[1][b].m11)[k]));
      reversed = std::max(reversed, std::fabs(chained - (&rotations[2][b].m11)[k]));
    }
  }
  EXPECT_LT(walked, 1e-12);
  EXPECT_GT(reversed, 1e-6);
}

TEST(InertialPoseControllerTest, FreeAngleZeroKeepsTheAnimation) {
  EngineScope engine;
  Hanging chain;
  S3DBasicInertialPoser poser;
  poser.m_rFreeAngle = 0.0;
  chain.Target(poser);
  RunFrames(poser, chain, 30, [](int f) { return 0.1 * f; }, [](int) { return 0.0; });
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_LT(Deviation(*chain.bones[i]), 1e-12);
  }
  EXPECT_GT(poser.GetTargetState(2)->velocity.Length(), 0.0) << "the velocity still changes";
}

TEST(InertialPoseControllerTest, AttenuationOneStopsTheTipsAndZeroNeverDamps) {
  EngineScope engine;
  const struct {
    double attenuation;
    bool stopped;
  } cases[] = {{1.0, true}, {1.5, true}, {0.0, false}, {0.2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attenuation);
    Hanging chain;
    S3DBasicInertialPoser poser;
    poser.m_rAttenuation = c.attenuation;
    chain.Target(poser);
    RunFrames(poser, chain, 12, [](int f) { return 0.08 * f; }, [](int) { return 0.0; });
    EXPECT_EQ(poser.m_rAttenuation, c.attenuation) << "the stored value stays";
    for (unsigned i = 0; i < 3; ++i) {
      const S3DVector v = poser.GetTargetState(i)->velocity;
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
      if (c.stopped) {
        EXPECT_EQ(v.Length(), 0.0);
      } else {
        EXPECT_GT(v.Length(), 0.0);
      }
    }
  }
}

TEST(InertialPoseControllerTest, StepsTooShortToCount) {
  EngineScope engine;
  Hanging chain;
  S3DBasicInertialPoser poser;
  chain.Target(poser);
  RunFrames(poser, chain, 10, [](int f) { return 0.1 * f; }, [](int) { return 0.0; });
  const std::vector<uint64_t> shown = chain.Bits();
  const S3DVector smoothed = poser.GetTargetState(2)->smoothedVelocity;
  const S3DVector tip = poser.GetTargetState(2)->tip;

  // Below 1e-7 s the last result is shown again, whatever the animation
  // did meanwhile.
  chain.Animate();
  poser.AddElapsedTime(5e-8);
  poser.Step(TurnZ(2.0), {0.0, 0.0, 0.0}, Identity());
  EXPECT_EQ(chain.Bits(), shown);
  EXPECT_EQ(poser.GetTargetState(2)->tip.x, tip.x);

  // From 1e-7 to 1e-5 s the tips move but the smoothed velocity is kept.
  chain.Animate();
  poser.AddElapsedTime(1e-6);
  poser.Step(TurnZ(1.0), {0.0, 0.0, 0.0}, Identity());
  EXPECT_EQ(poser.GetTargetState(2)->smoothedVelocity.x, smoothed.x);
  EXPECT_EQ(poser.GetTargetState(2)->smoothedVelocity.y, smoothed.y);
  EXPECT_EQ(poser.GetElapsedTime(), 0.0);
}

TEST(InertialPoseControllerTest, TheResetAndRepeatedRunsThroughTheController) {
  EngineScope engine;
  // Frames from first to 119; with reset, a reset seek before frame 60.
  auto run = [](int first, bool reset) {
    Hanging chain;
    S3DInertialPoseController controller;
    controller.SetIntegerParameter(4, 3);
    controller.SetCommandParameter(5, u"h0");
    controller.SetCommandParameter(6, u"h1");
    controller.SetCommandParameter(7, u"h2");
    controller.OnModelChanged(nullptr, &chain.model);
    std::vector<std::vector<uint64_t>> frames;
    for (int frame = first; frame < 120; ++frame) {
      if (reset && frame == 60) {
        controller.OnUpdateFrame(nullptr, 0.0, 3);
      }
      chain.Animate();
      controller.OnUpdate(nullptr, nullptr, 16);
      chain.model.GetRootTransform().m_transform.matRotation = TurnZ(0.03 * frame);
      controller.ApplyPose(nullptr, &chain.model);
      frames.push_back(chain.Bits());
    }
    return frames;
  };
  const auto plain = run(0, false);
  EXPECT_EQ(run(0, false), plain) << "bit for bit";
  const auto reset = run(0, true);
  const auto fresh = run(60, false);
  EXPECT_NE(reset[60], plain[60]);
  // After the reset the simulation runs as a new controller's would.
  for (size_t k = 0; k < fresh.size(); ++k) {
    EXPECT_EQ(reset[60 + k], fresh[k]) << "frame " << 60 + k;
  }
}

// The scenario of inertial_poser_reference.py: the item turning about z
// and x, the first bone swinging in the animation, every seventh frame
// twice as long.
TEST(InertialPoseControllerTest, TipsMatchTheReferenceModelOver120Frames) {
  EngineScope engine;
  constexpr int kFrames = 120;
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/inertial_poser_reference.py"),
                {std::to_string(kFrames)}, output),
            0)
      << output;
  std::istringstream expected(output);
  auto turnX = [](double a) {
    return S3DMatrix{1.0, 0.0, 0.0, 0.0, std::cos(a), -std::sin(a), 0.0, std::sin(a), std::cos(a)};
  };
  Hanging chain;
  S3DBasicInertialPoser poser;
  chain.Target(poser);
  double worst = 0.0;
  for (int frame = 0; frame < kFrames; ++frame) {
    chain.Animate();
    chain.bones[0]->m_transform.matRotation = TurnZ(0.2 * std::sin(frame * 0.05));
    poser.AddElapsedTime(frame % 7 == 3 ? 1.0 / 30.0 : 1.0 / 60.0);
    S3DMatrix item;
    TurnZ(0.6 * std::sin(frame * 0.1)).Multiply(item, turnX(0.3 * std::sin(frame * 0.07)));
    poser.Step(item, {0.0, 0.0, 0.0}, Identity());
    for (unsigned i = 0; i < 3; ++i) {
      const S3DVector tip = chain.Tip(i);
      for (double value : {tip.x, tip.y, tip.z}) {
        double reference = 0.0;
        ASSERT_TRUE(expected >> reference) << "frame " << frame;
        worst = std::max(worst, std::fabs(value - reference));
        ASSERT_NEAR(value, reference, 1e-5) << "frame " << frame << " bone " << i;
      }
    }
  }
  // The tips did swing: the reference is not met by a chain at rest.
  EXPECT_GT(std::fabs(chain.Tip(2).x) + std::fabs(chain.Tip(2).z), 1e-3);
  RecordProperty("worst_difference", std::to_string(worst));
}

}  // namespace s3d_inertial_pose_controller_test
