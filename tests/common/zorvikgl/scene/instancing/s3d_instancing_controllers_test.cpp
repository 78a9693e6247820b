// The instance entry controller (one animated instance) and the instance
// rotation controller (the spinning group rotation).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "instancing_test_support.h"

namespace {

using namespace InstancingTest;
using ZorvikGL::S3DInstanceEntryController;
using ZorvikGL::S3DInstanceRotationController;

// The controller stands alone here, without an item, since its instance matrix and colour can be
// read from it directly. The engine scope comes first so that it outlives the controller.
struct Entry : ::testing::Test {
  EngineScope engine;
  S3DInstanceEntryController entry;
};

TEST_F(Entry, AFreshControllerIsOneOpaqueWhiteInstanceAtTheOrigin) {
  const S4DMatrix* m = nullptr;
  const ZGLColorEffect* c = nullptr;
  // The controller fills in both pointers and returns how many entries they lead to.
  EXPECT_EQ(entry.GetInstanceEntries(&m, &c), 1u);
  const S4DMatrix identity = Translation(0, 0, 0);
  // Compares bytes, which is stricter than comparing numbers: a −0 in the matrix would fail.
  EXPECT_EQ(std::memcmp(m, &identity, sizeof identity), 0);
  EXPECT_EQ(c->rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(c->rgbAdd, 0u);
  EXPECT_EQ(entry.GetParameterCount(), 6u);
  EXPECT_EQ(Utf8(entry.GetParameterID(3)), "transparency");
  EXPECT_EQ(entry.GetParameterAttributes(0), 0x2u);
  EXPECT_TRUE(entry.IsKindOf(&ZorvikGL::S3DInstancingEntryInterface::m_RuntimeClass));
  // A base class may sit at an offset inside the object, so the run-time cast has to arrive at the
  // same address as the compiler's own conversion.
  EXPECT_EQ(vkl_cast<ZorvikGL::S3DInstancingEntryInterface>(&entry),
            static_cast<ZorvikGL::S3DInstancingEntryInterface*>(&entry));
}

// Transparency is stored as its opposite, an opacity byte on top of the multiply colour. It is
// limited to 0 to 1 and rounded: 0.5 gives 127.5 and so 128, 0.25 gives 191.25 and so 191, and −1
// counts as 0, giving 255.
TEST_F(Entry, TransparencyAndColoursPackAsTheirBytes) {
  struct Case {
    double transparency;
    uint32_t opacity;
  } cases[] = {{0.5, 128}, {-1, 255}, {2, 0}, {0, 255}, {1, 0}, {0.25, 191}};
  for (const Case& c : cases) {
    entry.SetScalarParameter(3, c.transparency);
    EXPECT_EQ(entry.GetColorEffect().rgbMul >> 24, c.opacity) << c.transparency;
    // The value read back is rebuilt from the byte, so 0.5 returns as 1 − 128/255, about 0.498.
    EXPECT_DOUBLE_EQ(entry.GetScalarParameter(3), 1.0 - c.opacity / 255.0);
  }
  entry.SetScalarParameter(3, 0.5);
  // Each channel is limited to 0 to 255 and rounded. The 0x80 on top is the opacity set just
  // before, which a colour change must not touch.
  entry.SetVectorParameter(4, {300, -5, 10.4});
  EXPECT_EQ(entry.GetColorEffect().rgbMul, 0x80FF000Au) << "red 255, green 0, blue 10, opacity kept";
  const S3DVector mul = entry.GetVectorParameter(4);
  EXPECT_EQ(mul.x, 255);
  EXPECT_EQ(mul.z, 10);
  // The add colour packs the same way, red highest, and its top byte stays 0.
  entry.SetVectorParameter(5, {1, 2, 3});
  EXPECT_EQ(entry.GetColorEffect().rgbAdd, 0x00010203u);
}

TEST_F(Entry, ZoomScalesTheInstanceAlongItsOwnAxes) {
  // A quarter turn about y, then zoom (2, 1, 1): the instance's first axis,
  // now along −z of the item, is the one that is doubled.
  entry.SetMatrixParameter(1, {0, 0, 1, 0, 1, 0, -1, 0, 0});
  entry.SetVectorParameter(2, {2, 1, 1});
  entry.SetVectorParameter(0, {4, 5, 6});
  const S4DMatrix& m = entry.GetInstanceMatrix();
  // The zoom scales columns, so the first column (0, 0, −1) becomes (0, 0, −2). Scaling rows would
  // double the 1 in the top row instead. The position fills the fourth column and is not scaled.
  const S4DMatrix expected = {0, 0, 1, 4, 0, 1, 0, 5, -2, 0, 0, 6, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) {
    // Steps through the sixteen floats from m11 on, row by row.
    EXPECT_FLOAT_EQ((&m.m11)[k], (&expected.m11)[k]) << k;
  }
  const S3DMatrix rotation = entry.GetMatrixParameter(1);
  EXPECT_EQ(rotation.m13, 1.0);
  // The zoom reads back as it was set, although the matrix holds it combined with the rotation.
  EXPECT_EQ(entry.GetVectorParameter(2).x, 2.0);
}

TEST_F(Entry, EntriesAnimateInstancesOfAnItemFromADocument) {
  InstancingComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<target id='t'><controllers>"
      "<instance_entry id='a'><position value='1 2 3'/><transparency value='0.5'/></instance_entry>"
      "<instance_entry id='b'><position value='0 0 0'><sequencer interpolation='linear'>"
      "<keyframe frame='0' value='0 0 0' in_speed='1' out_speed='1'/>"
      "<keyframe frame='10' value='10 0 0' in_speed='1' out_speed='1'/></sequencer></position></instance_entry>"
      "</controllers></target>")));
  ASSERT_NE(composition, nullptr);
  auto* target = vkl_cast<TargetItem>(composition->FindItem(u"t"));
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->GetControllerCount(), 2u);
  // Parameters must be brought to the frame before PrepareFrame collects the entries. Frame 5 lies
  // halfway between the keys at 0 and 10, so linear interpolation puts the second instance at x =
  // 5.
  target->UpdateParameters(5.0, S3DSceneComposer::seekJump);
  target->PrepareFrame(nullptr);
  // One entry per controller, in the order of the document: index 0 has the fixed position and
  // half transparency, index 1 the animated position.
  ASSERT_EQ(target->instancing.m_arrayCollectedMatrices.GetLength(), 2u);
  EXPECT_EQ(target->instancing.m_arrayCollectedMatrices[0].m24, 2.0f);
  EXPECT_EQ(target->instancing.m_arrayCollectedColours[0].rgbMul >> 24, 128u);
  EXPECT_NEAR(target->instancing.m_arrayCollectedMatrices[1].m14, 5.0f, 1e-4);
  const std::string written = Written(*target);
  EXPECT_NE(written.find("instance_entry"), std::string::npos) << written;
}

// ---- the rotation controller

struct Rotator : ::testing::Test {
  EngineScope engine;
  std::unique_ptr<TargetItem> item{new TargetItem};
  S3DInstanceRotationController* rotator = new S3DInstanceRotationController;

  // The matrix, local and colour arrays are filled together so that each has an entry for the
  // instance.
  Rotator() {
    item->AddController(rotator);
    item->instancing.m_arrayMatrices.Add(Translation(5, 0, 0));
    item->instancing.m_arrayLocal.Add({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    item->instancing.m_arrayColours.Add(ZGLColorEffect{});
  }
  void Frames(int count, uint32_t ms) {
    for (int i = 0; i < count; ++i) {
      rotator->OnUpdate(nullptr, item.get(), ms);
    }
  }
};

TEST_F(Rotator, NinetyDegreesPerSecondTurnsAQuarterInOneSecond) {
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeed, 90);
  // Ten steps of a tenth of a second add 9 degrees each; the angle is kept in degrees.
  Frames(10, 100);
  EXPECT_NEAR(rotator->GetAccumulatedAngle(), 90.0, 1e-9);
  // About y: the instance's x axis now points along −z; its position stays.
  const S4DMatrix& m = item->instancing.m_arrayMatrices[0];
  EXPECT_NEAR(m.m11, 0.0, 1e-6);
  EXPECT_NEAR(m.m31, -1.0, 1e-6);
  EXPECT_EQ(m.m14, 5.0f);
}

TEST_F(Rotator, ASinusoidalSpeedRisesToAbout114DegreesAndFallsBack) {
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeedAmplitude, 90);
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeedCycle, 4);
  Frames(200, 10);
  // The speed is 90·sin(2πt/4), and 200 steps of 10 ms cover its positive half. The area under
  // that half is 90·4/π = 360/π, about 114.6 degrees. The tolerance leaves room for summing in
  // steps.
  EXPECT_NEAR(rotator->GetAccumulatedAngle(), 360.0 / std::numbers::pi, 0.2);
  Frames(200, 10);
  // The second half of the cycle has negative speed and takes the same amount away again.
  EXPECT_NEAR(rotator->GetAccumulatedAngle(), 0.0, 0.2);
  // Each step takes the speed at its start: the first step adds nothing.
  rotator->OnUpdateFrame(item.get(), 0, S3DSceneComposer::seekJumpReset);
  EXPECT_EQ(rotator->GetAccumulatedAngle(), 0.0);
  Frames(1, 10);
  EXPECT_EQ(rotator->GetAccumulatedAngle(), 0.0);
}

TEST_F(Rotator, EdgeCases) {
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeedCycle, 0);
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeed, 1);
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeedAmplitude, 1);
  // Only a finite angle is asked for, since the phase at so short a period has no useful value to
  // compare.
  Frames(3, 1);
  EXPECT_TRUE(std::isfinite(rotator->GetAccumulatedAngle())) << "period 0 is taken as 1e-5 s";
  rotator->OnUpdateFrame(item.get(), 0, S3DSceneComposer::seekJumpReset);
  // Without the amplitude the angle depends on the constant speed alone and can be compared with
  // the time.
  rotator->SetScalarParameter(S3DInstanceRotationController::rowSpeedAmplitude, 0);
  // The largest 32-bit step: read as a signed number it would be −1 ms. At 1 degree per second the
  // angle must equal the 4294967.295 seconds, so it is not wrapped at 360 either.
  Frames(1, 4294967295u);
  EXPECT_NEAR(rotator->GetElapsedTime(), 4294967.295, 1e-6) << "never a negative time";
  EXPECT_NEAR(rotator->GetAccumulatedAngle(), 4294967.295, 1e-6);
  // "vector" about (0, 0, 1) is "axis_z".
  rotator->OnUpdateFrame(item.get(), 0, S3DSceneComposer::seekJumpReset);
  rotator->SetScalarParameter(S3DInstanceRotationController::rowAngle, 30);
  rotator->SetCommandParameter(S3DInstanceRotationController::rowAxisType, u"axis_z");
  const S3DMatrix z = rotator->GetCurrentRotation();
  // The axis vector is not set in this test, so (0, 0, 1) is its default.
  rotator->SetCommandParameter(S3DInstanceRotationController::rowAxisType, u"vector");
  EXPECT_TRUE(rotator->IsParameterValidation(S3DInstanceRotationController::rowAxisVector));
  const S3DMatrix v = rotator->GetCurrentRotation();
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR((&v.m11)[k], (&z.m11)[k], 1e-12) << k;
  }
  // Names are matched with their case: "Axis_x" is unknown and leaves "vector" in place, while
  // "axis_x" below is accepted.
  rotator->SetCommandParameter(S3DInstanceRotationController::rowAxisType, u"Axis_x");
  EXPECT_EQ(Utf8(rotator->GetCommandParameter(S3DInstanceRotationController::rowAxisType)), "vector");
  rotator->SetCommandParameter(S3DInstanceRotationController::rowAxisType, u"axis_x");
  EXPECT_FALSE(rotator->IsParameterValidation(S3DInstanceRotationController::rowAxisVector));
}

// The rotator still counts its angle on an item that has no instances to turn; the update just has
// to get through without them.
TEST_F(Rotator, AnItemThatIsNoInstancingItemIsLeftAlone) {
  std::unique_ptr<PointsItem> plain(new PointsItem);
  auto* other = new S3DInstanceRotationController;
  plain->AddController(other);
  other->SetScalarParameter(S3DInstanceRotationController::rowSpeed, 90);
  other->OnUpdate(nullptr, plain.get(), 1000);
  EXPECT_NEAR(other->GetAccumulatedAngle(), 90.0, 1e-9);
}

}  // namespace
