// The cyclic matrix controller: an item spinning, facing the camera or its
// travel, and looping along a path by time or at a hand-set position.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "cyclic_test_support.h"

namespace {

using namespace CyclicTest;
using ZorvikGL::S3DCyclicMatrixController;
using MatrixRow = S3DCyclicMatrixController;

// A quarter turn in radians, the unit GetAngle answers in, while the start angle and speed rows
// take degrees.
constexpr double kHalfPi = std::numbers::pi / 2;

// Works on a copy of a, so the operand stays as it was whatever MultiplyMatrix does to the object
// it is called on.
S3DMatrix Multiply(const S3DMatrix& a, const S3DMatrix& b) {
  S3DMatrix out = a;
  return out.MultiplyMatrix(b);
}

// Walks the nine elements row by row: k = 5 is row 1, column 2. A tolerance of 0 demands equal
// values.
void ExpectMatrix(const S3DMatrix& actual, const S3DMatrix& expected, double tolerance, const std::string& what) {
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(actual.At(k / 3, k % 3), expected.At(k / 3, k % 3), tolerance) << what << " element " << k;
  }
}

// The third column is the image of (0, 0, 1) for a matrix applied to column vectors, so it tells
// which way the item's +z faces after the turn.
S3DVector TimesZ(const S3DMatrix& m) { return {m.m13, m.m23, m.m33}; }

// One item with one controller on it. The engine scope is declared first, so it is built before
// the item and destroyed after it. The controller is held by a plain pointer that is handed to the
// item with AddController; the fixture itself never deletes it. Tests set rows on the controller,
// run frames and read the result back from the item.
struct CyclicMatrix : ::testing::Test {
  EngineScope engine;
  std::unique_ptr<TargetItem> item{new TargetItem};
  S3DCyclicMatrixController* cyclic = new S3DCyclicMatrixController;

  CyclicMatrix() { item->AddController(cyclic); }
  // Goes through the binary form of the path row. The call must report the whole block as
  // consumed; a failed assertion here leaves only this helper, and the calling test runs on.
  void SetPath(const std::vector<S3DPathRecord>& records) {
    std::vector<uint8_t> block = Block(records);
    ASSERT_EQ(cyclic->SetBinaryParameter(MatrixRow::rowPath, block.data(), static_cast<uint32_t>(block.size())),
              block.size());
  }
  // Calls the controller directly, not through the item, so no other part of a frame takes place.
  // The scene is null unless a test passes one, which the camera test does.
  void Frames(int count, uint32_t ms, S3DScene* scene = nullptr) {
    for (int i = 0; i < count; ++i) {
      cyclic->OnUpdate(scene, item.get(), ms);
    }
  }
  // Parameters 0 and 1 of the item are its position and rotation; tests also write them to plant a
  // value the controller must replace or leave.
  S3DVector Position() { return item->GetVectorParameter(0); }
  S3DMatrix Rotation() { return item->GetMatrixParameter(1); }
};

TEST_F(CyclicMatrix, RowsSelectorsAndValidity) {
  EXPECT_EQ(cyclic->GetParameterCount(), 14u);
  EXPECT_EQ(Utf8(cyclic->GetTag()), "cyclic_matrix");
  EXPECT_EQ(cyclic->GetFlags() & 0x20u, 0x20u);
  const struct {
    uint32_t index;
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {{0, "rot_axis_type", 9, 0x101d}, {1, "dynamic_rotation", 9, 0x100d}, {3, "base_rotate", 4, 0x1002},
              {4, "instance_rot", 8, 0x1001},  {7, "base_position", 1, 0x2002},    {8, "move_curve", 8, 0x2011},
              {11, "move_pos", 6, 0x40},       {13, "path_curve", 12, 0x2003}};
  for (const auto& r : rows) {
    EXPECT_EQ(Utf8(cyclic->GetParameterID(r.index)), r.id);
    EXPECT_EQ(cyclic->GetParameterType(r.index), r.type) << r.id;
    EXPECT_EQ(cyclic->GetParameterAttributes(r.index), r.attributes) << r.id;
  }
  EXPECT_NE(Utf8(cyclic->GetParameterDescription(11)).find('\n'), std::string::npos) << "two lines";
  EXPECT_EQ(Utf8(cyclic->GetCommandParameter(MatrixRow::rowAxisType)), "axis_y");
  EXPECT_EQ(Utf8(cyclic->GetCommandParameter(MatrixRow::rowDynamicRotation)), "no");
  cyclic->SetCommandParameter(MatrixRow::rowDynamicRotation, u"along_tangent");
  // A name outside the enumeration is ignored: the row keeps along_tangent, the last valid choice,
  // and does not fall back to "no".
  cyclic->SetCommandParameter(MatrixRow::rowDynamicRotation, u"sideways");
  EXPECT_EQ(Utf8(cyclic->GetCommandParameter(MatrixRow::rowDynamicRotation)), "along_tangent");
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(cyclic->GetParameterEnumeration(MatrixRow::rowDynamicRotation, names));
  ASSERT_EQ(names.GetLength(), 3u);
  EXPECT_EQ(Utf8(names[1]->GetString()), "by_camera");

  // With the default settings these rows, and the axis vector below, do not apply. The manual
  // switch does, even before the curve is followed.
  for (uint32_t index : {9u, 11u, 12u, 13u}) {
    EXPECT_FALSE(cyclic->IsParameterValidation(index)) << index;
  }
  EXPECT_FALSE(cyclic->IsParameterValidation(MatrixRow::rowAxisVector));
  EXPECT_TRUE(cyclic->IsParameterValidation(MatrixRow::rowManual));
  // Both switches are thrown before the second loop, so it shows their joint effect and not which
  // switch opened which row.
  cyclic->SetBooleanParameter(MatrixRow::rowFollowCurve, true);
  cyclic->SetCommandParameter(MatrixRow::rowAxisType, u"vector");
  for (uint32_t index : {2u, 9u, 11u, 12u, 13u}) {
    EXPECT_TRUE(cyclic->IsParameterValidation(index)) << index;
  }
}

TEST_F(CyclicMatrix, TheSpinAtTheStartAngleTimesTheBaseOverridesTheItemsRotation) {
  // A quarter turn about z that must not show in the result: the controller replaces the item's
  // rotation instead of adding to it.
  item->SetMatrixParameter(1, {0, -1, 0, 1, 0, 0, 0, 0, 1});
  const S3DMatrix base = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // a quarter turn about x
  cyclic->SetMatrixParameter(MatrixRow::rowBaseRotation, base);
  cyclic->SetScalarParameter(MatrixRow::rowStartAngle, 90);
  // The reset alone must place the rotation, before any OnUpdate has run.
  cyclic->OnUpdateFrame(item.get(), 0, S3DSceneComposer::seekJumpReset);
  const S3DMatrix spin = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // a quarter turn about y
  // Two quarter turns about different axes do not commute, so this pins the order. By ordinary
  // row-by-column multiplication spin times base starts with the row 0, 1, 0, while base times
  // spin starts with 0, 0, 1.
  ExpectMatrix(Rotation(), Multiply(spin, base), 1e-12, "applied at the reset");
  for (int frame = 0; frame < 3; ++frame) {
    // Identity is put back before each frame, so a controller that wrote the rotation only on
    // change would fail. No speed is set, so the spin stays at 90 degrees through all 750 ms.
    item->SetMatrixParameter(1, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Frames(1, 250);
    ExpectMatrix(Rotation(), Multiply(spin, base), 1e-12, "rewritten every frame");
  }
  EXPECT_NEAR(cyclic->GetAngle(), kHalfPi, 1e-12);
}

TEST_F(CyclicMatrix, AManualPositionKeepsTheItemAtItsPointOfThePath) {
  SetPath(StraightPath(4));  // x = 0, 3, 6, 9
  cyclic->SetBooleanParameter(MatrixRow::rowManual, true);
  cyclic->SetBooleanParameter(MatrixRow::rowBackAndForth, false);
  cyclic->SetScalarParameter(MatrixRow::rowPathPosition, 0.5);
  cyclic->SetVectorParameter(MatrixRow::rowBasePosition, {0, 1, 2});
  // A plain jump to another frame must not disturb a hand-set position.
  cyclic->OnUpdateFrame(item.get(), 7, S3DSceneComposer::seekJump);
  // The steps run from no time at all to a minute, six times the loop of 10, and none may move the
  // item.
  for (uint32_t ms : {0u, 16u, 3000u, 60000u}) {
    Frames(1, ms);
    const S3DVector p = Position();
    // Half of the 9 units of path gives x = 4.5. The path has no y or z of its own here, so 1 and
    // 2 come from the base position, which is added to the point on the path.
    EXPECT_NEAR(p.x, 4.5, 1e-6) << ms;
    EXPECT_NEAR(p.y, 1.0, 1e-6) << ms;
    EXPECT_NEAR(p.z, 2.0, 1e-6) << ms;
    // The clock is derived from the position, 0.5 of a loop of 10, and not from the elapsed time.
    EXPECT_EQ(cyclic->GetClock(), 5.0);
  }
  // Placed by time, the same loop moves on; the reset starts at the
  // position on the path scaled by the loop time.
  cyclic->SetBooleanParameter(MatrixRow::rowManual, false);
  cyclic->SetScalarParameter(MatrixRow::rowPathPosition, 0.2);
  cyclic->OnUpdateFrame(item.get(), 0, S3DSceneComposer::seekJumpReset);
  EXPECT_NEAR(Position().x, 1.8, 1e-6) << "applied at once";
  Frames(1, 5000);
  // The reset put the clock at 0.2 × 10 = 2; five seconds more make 7, and 0.7 of 9 is 6.3.
  EXPECT_NEAR(Position().x, 6.3, 1e-6);
}

// The direction used runs from the eye to the item, and the part of it along the spin axis is
// dropped. For the eye at the origin that is (3, 7, 4) less its y, (3, 0, 4), of length 5, hence
// (0.6, 0, 0.8). The second case follows a turned one and expects no turn, so a rotation may not
// carry over between frames.
TEST_F(CyclicMatrix, FacingTheCameraTurnsAboutTheSpinAxisOnly) {
  S3DScene scene;
  cyclic->SetCommandParameter(MatrixRow::rowDynamicRotation, u"by_camera");
  item->SetVectorParameter(0, {3, 7, 4});
  struct Case {
    const char* axis;
    S3DVector eye;
    S3DVector z;  // where the item's +z ends up
  } cases[] = {
      {"axis_y", {0, 0, 0}, {0.6, 0, 0.8}},         // horizontal part of (3, 7, 4)
      {"axis_y", {3, 20, 4}, {0, 0, 1}},            // straight above: no turn
      {"axis_y", {3, 7, 9}, {0, 0, -1}},            // from in front: faces away
      {"axis_x", {3, 7, 0}, {0, 0, 1}},             // along z already
      {"axis_x", {3, 3, 4}, {0, 1, 0}},             // turned up onto +y
      {"vector", {0, 0, 0}, {0.6, 0, 0.8}},         // the axis (0, 1, 0) given as a vector
  };
  // Length 2 on purpose: the axis vector counts by its direction only, and the last case must
  // match the first.
  cyclic->SetVectorParameter(MatrixRow::rowAxisVector, {0, 2, 0});
  for (const Case& c : cases) {
    cyclic->SetCommandParameter(MatrixRow::rowAxisType, Utf16(c.axis).GetString());
    // The eye is read from the scene passed to the update, so it has to be set before the frame
    // runs.
    scene.m_vEyePoint = c.eye;
    Frames(1, 16, &scene);
    const S3DVector z = TimesZ(Rotation());
    EXPECT_NEAR(z.x, c.z.x, 1e-9) << c.axis << " eye " << c.eye.x << "," << c.eye.y << "," << c.eye.z;
    EXPECT_NEAR(z.y, c.z.y, 1e-9) << c.axis;
    EXPECT_NEAR(z.z, c.z.z, 1e-9) << c.axis;
  }
}

TEST_F(CyclicMatrix, FacingAlongTheTangentFollowsTheTravel) {
  SetPath(StraightPath(3));
  cyclic->SetCommandParameter(MatrixRow::rowDynamicRotation, u"along_tangent");
  Frames(1, 1000);
  const S3DVector z = TimesZ(Rotation());
  EXPECT_NEAR(z.x, 1.0, 1e-6) << "+z turned onto +x";
  EXPECT_NEAR(z.z, 0.0, 1e-6);
  EXPECT_NEAR(cyclic->GetTravelDirection().x, 1.0, 1e-6);
  // A path that stands still keeps the last usable direction.
  std::vector<S3DPathRecord> still = {Record({1, 1, 1}, {1, 1, 1}, {1, 1, 1}), Record({1, 1, 1}, {1, 1, 1}, {1, 1, 1})};
  // Both records share one point and both control points, so there is no tangent to take. The +x
  // found on the earlier path must survive the change of path.
  SetPath(still);
  Frames(1, 100);
  EXPECT_NEAR(cyclic->GetTravelDirection().x, 1.0, 1e-6);
  EXPECT_NEAR(TimesZ(Rotation()).x, 1.0, 1e-6);
  // A path that turns from +x to +z: at clock 7.5 the middle of its second
  // segment runs along +z, which needs no turn.
  std::vector<S3DPathRecord> bend = {Record({0, 0, 0}, {-1, 0, 0}, {1, 0, 0}), Record({3, 0, 0}, {2, 0, 0}, {3, 0, 1}),
                                     Record({3, 0, 3}, {3, 0, 2}, {3, 0, 4})};
  SetPath(bend);
  // The clock runs on through changes of path: 1 + 0.1 + 6.4 = 7.5 seconds. Two segments share the
  // loop of 10, so each takes 5 and 7.5 is halfway through the second.
  Frames(1, 6400);
  EXPECT_NEAR(cyclic->GetClock(), 7.5, 1e-12);
  const S3DVector along = TimesZ(Rotation());
  EXPECT_NEAR(along.x, 0.0, 1e-6);
  EXPECT_NEAR(along.z, 1.0, 1e-6);
  // Points and control points of that segment lie evenly at z = 0, 1, 2, 3, so its middle is at
  // 1.5.
  EXPECT_NEAR(Position().z, 1.5, 1e-6);
}

TEST_F(CyclicMatrix, PathsMoveTheItemWhetherOrNotTheCurveIsFollowedButOneRecordNever) {
  item->SetVectorParameter(0, {-5, -5, -5});
  SetPath(StraightPath(1));
  // These three seconds leave the item in place but still advance the clock.
  Frames(3, 1000);
  EXPECT_EQ(Position().x, -5.0) << "one record never moves the item";
  SetPath(StraightPath(2));  // 0 → 3 over a loop of 10
  ASSERT_FALSE(cyclic->GetBooleanParameter(MatrixRow::rowFollowCurve));
  Frames(1, 1000);
  // Three seconds from the one-record path and one more make 4, and 0.4 of the 3 units is 1.2.
  EXPECT_NEAR(Position().x, 1.2, 1e-6) << "clock 4 of 10 with follow curve off";

  // Written with follow curve off, the element holds no path, and a
  // controller read from it has none.
  CyclicComposer document;
  // Both elements carry the same path text and differ in move_curve, so any difference in the
  // loaded paths comes from that switch.
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<target id='t'><controllers><cyclic_matrix id='c'><move_curve value='false'/><path_curve value='" +
      Utf8(cyclic->GetCommandParameter(MatrixRow::rowPath)) +
      "'/></cyclic_matrix><cyclic_matrix id='d'><move_curve value='true'/><path_curve value='" +
      Utf8(cyclic->GetCommandParameter(MatrixRow::rowPath)) + "'/></cyclic_matrix></controllers></target>")));
  ASSERT_NE(composition, nullptr);
  auto* target = vkl_cast<TargetItem>(composition->FindItem(u"t"));
  ASSERT_NE(target, nullptr);
  // Controllers keep the order of the document: index 0 is c, with the curve off, and index 1 is
  // d.
  ASSERT_EQ(target->GetControllerCount(), 2u);
  auto* off = vkl_cast<S3DCyclicMatrixController>(target->GetController(0));
  auto* on = vkl_cast<S3DCyclicMatrixController>(target->GetController(1));
  ASSERT_NE(off, nullptr);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(off->GetPath().GetCount(), 0u);
  EXPECT_EQ(on->GetPath().GetCount(), 2u);
  const std::string written = Written(*target);
  // Equal first and last positions mean at most one occurrence. They are equal as well when
  // nothing is found, so the next check is needed to make it exactly one.
  EXPECT_EQ(written.find("path_curve"), written.rfind("path_curve")) << written;
  EXPECT_NE(written.find("path_curve"), std::string::npos) << written;
}

TEST_F(CyclicMatrix, InstanceRotationGoesToTheGroupAndLeavesTheItem) {
  // One instance needs an entry in each of the three arrays: its matrix at x = 5, its local
  // placement without turn or offset, and its colour.
  item->instancing.m_arrayMatrices.Add(Translation(5, 0, 0));
  item->instancing.m_arrayLocal.Add({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  item->instancing.m_arrayColours.Add(ZGLColorEffect{});
  cyclic->SetBooleanParameter(MatrixRow::rowRotateInstances, true);
  cyclic->SetScalarParameter(MatrixRow::rowSpeed, 90);
  Frames(1, 1000);
  const double* q = item->instancing.m_rotation;
  // A quaternion holds half the angle: for 90 degrees both values are the cosine and sine of 45
  // degrees, about 0.7071. Element 0 is the scalar part and element 2 belongs to y.
  EXPECT_NEAR(q[0], std::cos(kHalfPi / 2), 1e-12);
  EXPECT_NEAR(q[2], std::sin(kHalfPi / 2), 1e-12) << "a quarter turn about y";
  ExpectMatrix(Rotation(), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "the item's own rotation is left");
  const S4DMatrix& m = item->instancing.m_arrayMatrices[0];
  // The instance's x axis now points along −z while its place stays at x = 5: it turns where it
  // stands and does not orbit the item's origin.
  EXPECT_NEAR(m.m31, -1.0, 1e-6);
  EXPECT_EQ(m.m14, 5.0f);

  // An item without a holder is left alone.
  ProbeItem plain;
  auto* other = new S3DCyclicMatrixController;
  plain.AddController(other);
  other->SetBooleanParameter(MatrixRow::rowRotateInstances, true);
  other->SetScalarParameter(MatrixRow::rowSpeed, 90);
  // At this speed a second would give a quarter turn, so an identity rotation afterwards shows
  // that nothing was written to the item.
  other->OnUpdate(nullptr, &plain, 1000);
  ExpectMatrix(plain.GetMatrixParameter(1), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "plain item");
}

}  // namespace

namespace {

TEST(CyclicTags, TheManagerCreatesBothCyclicControllersByTag) {
  CyclicTest::EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  const struct {
    const char16_t* tag;
    const VKLRuntimeClass* runtimeClass;
    const char* className;
  } rows[] = {
      {u"cyclic_instance", &ZorvikGL::S3DCyclicInstanceController::m_RuntimeClass,
       "ZorvikGL::S3DCyclicInstanceController"},
      {u"cyclic_matrix", &S3DCyclicMatrixController::m_RuntimeClass, "ZorvikGL::S3DCyclicMatrixController"},
  };
  // The created object belongs to the caller, which is why both ways of making one end in a
  // unique_ptr. IsKindOf would also accept a derived class; the tag and the class name are
  // compared on their own.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    std::unique_ptr<CyclicTest::Controller> controller(manager.CreateController(row.tag));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsKindOf(row.runtimeClass));
    EXPECT_EQ(CyclicTest::Utf8(controller->GetTag()), CyclicTest::Utf8(row.tag));
    EXPECT_EQ(std::string(row.runtimeClass->m_pszClassName), row.className);
    // An assertion, not an expectation, because the next line calls through this pointer.
    ASSERT_NE(row.runtimeClass->m_pfnCreateObject, nullptr) << "created by class name as well";
    std::unique_ptr<VKLObject> byName(row.runtimeClass->m_pfnCreateObject());
    EXPECT_TRUE(byName->IsKindOf(row.runtimeClass));
  }
}

}  // namespace
