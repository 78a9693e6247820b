// Cameras whose pose is composed every frame: dynamic cameras with wiggle,
// offset and relation controllers, camera-relative spaces and the
// camera-relative controller, in documents written by the tests and
// stepped, against the reference camera_reference.py computes from the
// definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/plugins/s3d_camera_offset_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relation_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_space.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_wiggle_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "plugin_test_support.h"

namespace PluginTest {
namespace {

using ZorvikGL::S3DCameraOffsetController;
using ZorvikGL::S3DCameraRelationController;
using ZorvikGL::S3DCameraRelativeController;
using ZorvikGL::S3DCameraRelativeSpace;
using ZorvikGL::S3DCameraWiggleController;
using ZorvikGL::S3DDynamicCamera;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DVector;

// A reference run: one line of reals per case.
std::vector<std::vector<double>> Reference(const std::vector<std::string>& cases) {
  // Rows come back in the order of the cases, so rows[i] belongs to cases[i]. A wrong number of
  // rows is reported by the helper but doesn't stop the calling test.
  return ReferenceRows("common/zorvikgl/scene/plugins/camera_reference.py", cases);
}

double Length(const S3DVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The angle is unsigned, from 0 to 180, so a test that cares about the side has to look at a
// coordinate as well. The clamp is needed because rounding can push the cosine of nearly parallel
// vectors just past 1, where acos gives NaN. Neither vector may have length 0.
double AngleDegrees(const S3DVector& a, const S3DVector& b) {
  const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (Length(a) * Length(b));
  return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) * 180.0 / M_PI;
}

S3DVector Minus(const S3DVector& a, const S3DVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Seventeen significant digits bring a double back unchanged. The text therefore serves both to
// write a vector into a document without loss and to compare two vectors exactly, where a
// tolerance would hide a small drift.
std::string V(const S3DVector& v) {
  char buffer[120];
  std::snprintf(buffer, sizeof(buffer), "%.17g %.17g %.17g", v.x, v.y, v.z);
  return buffer;
}

// The tests share one path: Build loads a document, Update advances time, PrepareFrame composes
// the live pose, and then the members are read. Each Build replaces the fixture's composition, so
// cameras, spaces and controllers taken from the previous one must be looked up again.
class CameraControllerTest : public DocumentFixture {
 protected:
  // A composition of the given children, updated by exact milliseconds.
  Composition* Build(const std::string& children) {
    Composition* c = Load(children);
    if (c != nullptr) {
      // The expected phases count elapsed time exactly as passed to Update, for example half a
      // turn after 1000 ms at frequency 0.5, so the steps must not be regrouped into ticks.
      c->m_flagTickMode = false;
    }
    return c;
  }
  // Gives null for an unknown path as well as for an item of another class. It reads the current
  // composition, so a Build must have succeeded first.
  S3DDynamicCamera* Camera(const char16_t* path = u"cam") {
    ItemSerializer* item = composition->FindItem(path);
    return item != nullptr ? vkl_cast<S3DDynamicCamera>(item) : nullptr;
  }
};

// The controllers go in as ready-made elements, and their order in the string is the order in
// which GetController numbers them and the camera runs them.
std::string DynamicCamera(const S3DVector& eye, const S3DVector& target, const S3DVector& up,
                          const std::string& controllers, const std::string& id = "cam") {
  return "<dynamic_camera id='" + id + "'><position value='" + V(eye) + "'/><camera_target value='" + V(target) +
         "'/><camera_top value='" + V(up) + "'/><controllers>" + controllers + "</controllers></dynamic_camera>";
}

// std::to_string writes six decimals, so an amplitude of 0.0005 survives. A value with finer
// digits would be rounded in the document but not in the reference arguments, and the two would
// then disagree.
std::string Wiggle(double ax, double fx, double ay, double fy) {
  return "<camera_wiggle id='w'><amplitude_x value='" + std::to_string(ax) + "'/><frequency_x value='" +
         std::to_string(fx) + "'/><amplitude_y value='" + std::to_string(ay) + "'/><frequency_y value='" +
         std::to_string(fy) + "'/></camera_wiggle>";
}

// The wiggle's live pose after its updates, for straight and tilted
// cameras, against the reference; the eye never moves and the distance to
// the target is kept.
TEST_F(CameraControllerTest, WiggleTurnsTheViewByItsPhases) {
  // updates holds the milliseconds of successive Update calls. An empty list checks the pose at
  // phase 0, before time has moved.
  struct Case {
    const char* name;
    S3DVector eye, target, up;
    double ax, fx, ay, fy;
    std::vector<uint32_t> updates;
  };
  // The up vector of a straight camera is (0, −1, 0) because y grows downward in this space.
  const S3DVector origin{0, 0, 0}, ahead{0, 0, 1}, down{0, -1, 0};
  const Case cases[] = {
      {"amplitudes 0 never move it", {1, 2, 3}, {4, -1, 7}, {0.2, -1, 0.1}, 0, 10, 0, 10, {16, 33}},
      {"2 degrees at the start", origin, ahead, down, 2, 0.5, 0, 10, {}},
      {"-2 degrees after 1000 ms", origin, ahead, down, 2, 0.5, 0, 10, {400, 600}},
      {"2 degrees again after 2000 ms", origin, ahead, down, 2, 0.5, 0, 10, {1000, 500, 500}},
      {"0.0005 degrees stay below the threshold", origin, ahead, down, 0.0005, 3, 0.0005, 7, {10}},
      {"yaw and pitch on a tilted camera", {1, 2, 3}, {4, -1, 7}, {0.2, -1, 0.1}, 3, 1.3, 1.5, 2.7, {16, 16, 33, 100}},
      {"pitch only", {-2, 0.5, 1}, {-2, -3, 9}, {0, -1, 0}, 0, 4, 2.5, 0.25, {250}},
      {"up along the view: the pitch turns about z", {0, 0, 0}, {0, 0, 2}, {0, 0, 1}, 1, 3, 2, 0.5, {100}},
  };
  std::vector<std::string> args;
  for (const Case& c : cases) {
    // The reference gets the same pose, amplitudes and frequencies as the document, followed by
    // the updates one by one. The list has a different length in each case, so it has to come
    // last.
    std::string arg = "wiggle" + Fields(c.eye) + Fields(c.target) + Fields(c.up) + Fields({c.ax, c.fx, c.ay, c.fy});
    for (uint32_t ms : c.updates) {
      arg += Fields({double(ms)});
    }
    args.push_back(arg);
  }
  const auto rows = Reference(args);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_NE(Build(DynamicCamera(c.eye, c.target, c.up, Wiggle(c.ax, c.fx, c.ay, c.fy))), nullptr);
    S3DDynamicCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    for (uint32_t ms : c.updates) {
      composition->Update(nullptr, ms);
    }
    // Update only moves the phases on; it is PrepareFrame that starts from the base pose, runs the
    // controllers and leaves the result in m_vTarget, m_vUp and m_transform. Without this call the
    // members would not show the wiggle.
    camera->PrepareFrame(nullptr);
    // A wiggle row holds the target in its first three values and the up vector in the next three.
    ExpectNear(camera->m_vTarget, rows[i], 0, 1e-12, "target");
    ExpectNear(camera->m_vUp, rows[i], 3, 1e-12, "up");
    EXPECT_EQ(V(camera->m_transform.vPosition), V(c.eye)) << "the eye stays";
    EXPECT_NEAR(Length(Minus(camera->m_vTarget, c.eye)), Length(Minus(c.target, c.eye)), 1e-12);
    // GetTargetPoint reads the base pose, which the controllers must leave exactly as the document
    // set it; otherwise the swing would add up from frame to frame.
    EXPECT_EQ(V(*camera->GetTargetPoint()), V(c.target)) << "the base pose stays";
  }
  // The swing itself: 2° at the start, −2° after a second, about the up
  // vector (to −x for a positive yaw about (0, −1, 0)).
  ASSERT_NE(Build(DynamicCamera(origin, ahead, down, Wiggle(2, 0.5, 0, 10))), nullptr);
  S3DDynamicCamera* camera = Camera();
  camera->PrepareFrame(nullptr);
  // The swing follows the cosine of the phase, so it begins at full amplitude. At frequency 0.5
  // the phase is 0 at the start, giving 2·cos 0 = 2°, and π after one second, giving −2°.
  // AngleDegrees returns 2 for both, and only the sign of x tells them apart.
  EXPECT_NEAR(AngleDegrees(camera->m_vTarget, ahead), 2.0, 1e-9);
  EXPECT_LT(camera->m_vTarget.x, 0.0);
  EXPECT_EQ(camera->m_vTarget.y, 0.0);
  composition->Update(nullptr, 1000);
  camera->PrepareFrame(nullptr);
  EXPECT_NEAR(AngleDegrees(camera->m_vTarget, ahead), 2.0, 1e-9);
  EXPECT_GT(camera->m_vTarget.x, 0.0);
  auto* wiggle = vkl_cast<S3DCameraWiggleController>(camera->GetController(0));
  ASSERT_NE(wiggle, nullptr);
  EXPECT_NEAR(wiggle->GetPhaseX(), M_PI, 1e-12);
  // A disabled controller is passed over.
  wiggle->SetFlags(wiggle->GetFlags() | Controller::flagDisabled);
  camera->PrepareFrame(nullptr);
  EXPECT_EQ(V(camera->m_vTarget), V(ahead));
}

// The offset routine with and without levelling, for a straight camera and
// one looking down at 45°, against the reference.
TEST_F(CameraControllerTest, OffsetMovesInTheCameraOrLevelAxes) {
  S3DMatrix identity;
  identity.SetIdentity();
  S3DMatrix turn;
  // The axis is not of unit length. The finished matrix itself goes to both the routine and the
  // reference, so the two work from the same numbers whatever its scale.
  turn.SetAxisRotation(std::sin(0.3), std::cos(0.3), {0.2, 1.0, -0.4});
  struct Case {
    const char* name;
    S3DVector eye, target, up;
    S3DMatrix r;
    S3DVector offset;
    bool levelRotation, levelOffset;
  };
  // The up vector (0, −1, 1) paired with this view is perpendicular to it: −1 + 1 = 0.
  const S3DVector down45{0, 1, 1};  // looking down at 45° (y grows downward)
  const Case cases[] = {
      {"identity and no offset", {1, 2, 3}, {2, 3, 9}, {0, -1, 0}, identity, {0, 0, 0}, false, false},
      {"one unit along the view", {0, 0, 0}, {0, 0, 1}, {0, -1, 0}, identity, {0, 0, 1}, false, false},
      {"down at 45°, unlevelled", {0, 0, 0}, down45, {0, -1, 1}, identity, {0, 0, 1}, false, false},
      {"down at 45°, level offset", {0, 0, 0}, down45, {0, -1, 1}, identity, {0, 0, 1}, false, true},
      {"down at 45°, level rotation", {0, 0, 0}, down45, {0, -1, 1}, turn, {0.5, 0, 1}, true, false},
      {"turned and moved", {1, -2, 3}, {4, 0, 8}, {0.1, -1, 0.2}, turn, {1, 2, 3}, false, false},
      {"both levellings", {1, -2, 3}, {4, 0, 8}, {0.1, -1, 0.2}, turn, {1, 2, 3}, true, true},
  };
  std::vector<std::string> args;
  for (const Case& c : cases) {
    args.push_back("offset" + Fields(c.eye) + Fields(c.target) + Fields(c.up) + Fields(c.r) + Fields(c.offset) +
                   Fields({double(c.levelRotation), double(c.levelOffset)}));
  }
  const auto rows = Reference(args);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // ApplyCameraOffset changes eye, target and up in place, so it is given copies and the case
    // keeps its starting pose.
    S3DVector eye = c.eye, target = c.target, up = c.up;
    S3DDynamicCamera::ApplyCameraOffset(eye, target, up, c.r, c.offset, c.levelRotation, c.levelOffset);
    // An offset row holds the eye, the target and the up vector, three values each.
    ExpectNear(eye, rows[i], 0, 1e-12, "eye");
    ExpectNear(target, rows[i], 3, 1e-12, "target");
    ExpectNear(up, rows[i], 6, 1e-12, "up");
  }
  // The two 45° cases in words: unlevelled the eye goes along the view,
  // levelled it stays at its height.
  S3DVector eye{0, 0, 0}, target = down45, up{0, -1, 1};
  // Levelled, one unit forward follows only the horizontal part of the view and takes the eye to
  // (0, 0, 1). Along the view itself it would go to about (0, 0.71, 0.71) and so change height.
  S3DDynamicCamera::ApplyCameraOffset(eye, target, up, identity, {0, 0, 1}, false, true);
  EXPECT_NEAR(eye.y, 0.0, 1e-15);
  EXPECT_NEAR(eye.z, 1.0, 1e-15);
}

// A wiggle then an offset on one dynamic camera of a document: each works
// on what the one before left, and the next frame starts from the base
// pose again.
TEST_F(CameraControllerTest, ControllersRunInListOrderOnTheLivePose) {
  const S3DVector eye{1, 2, 3}, target{4, -1, 7}, up{0.2, -1, 0.1};
  ASSERT_NE(Build(DynamicCamera(eye, target, up, Wiggle(3, 1.3, 1.5, 2.7) + "<camera_offset id='o'/>")), nullptr);
  S3DDynamicCamera* camera = Camera();
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->GetControllerCount(), 2u);
  auto* offset = vkl_cast<S3DCameraOffsetController>(camera->GetController(1));
  ASSERT_NE(offset, nullptr);
  composition->Update(nullptr, 70);
  camera->PrepareFrame(nullptr);
  // The offset controller still has its values from the document here, so this is the pose the
  // wiggle alone produces. It is kept as the input for the offset's reference below.
  const S3DVector wiggledTarget = camera->m_vTarget, wiggledUp = camera->m_vUp;
  // The offset as read from the document leaves the wiggle's pose.
  camera->PrepareFrame(nullptr);
  // No Update lies between the two frames, so an identical target shows that PrepareFrame neither
  // advances the phases nor builds on the previous live pose.
  EXPECT_EQ(V(camera->m_vTarget), V(wiggledTarget));
  S3DMatrix turn;
  turn.SetAxisRotation(std::sin(-0.2), std::cos(-0.2), {1, 0, 0});
  offset->SetRotation(turn);
  offset->SetOffset({0, 0, 2});
  offset->SetLevelOffset(true);
  // The reference starts from the wiggled target and up vector, not the base ones, because the
  // offset comes second in the list. The last two values mean no level rotation but a level
  // offset.
  const auto rows = Reference({"offset" + Fields(eye) + Fields(wiggledTarget) + Fields(wiggledUp) + Fields(turn) +
                               Fields({0, 0, 2}) + Fields({0.0, 1.0})});
  // Repeating the frame exposes any build-up: if a frame began from the last live pose, the offset
  // of 2 would carry the eye 2, 4 and then 6 units away.
  for (int frame = 0; frame < 3; ++frame) {
    camera->PrepareFrame(nullptr);
    ExpectNear(camera->m_transform.vPosition, rows[0], 0, 1e-12, "eye");
    ExpectNear(camera->m_vTarget, rows[0], 3, 1e-12, "target");
    ExpectNear(camera->m_vUp, rows[0], 6, 1e-12, "up");
  }
  EXPECT_EQ(V(*camera->GetEyePosition()), V(eye));
  // Setting the target changes the base pose, so it is read back at once through both the getter
  // and the parameter, without preparing a frame.
  camera->SetTargetPoint({0, 0, 50});
  EXPECT_EQ(V(*camera->GetTargetPoint()), V(S3DVector{0, 0, 50}));
  EXPECT_EQ(V(camera->GetVectorParameter(ZorvikGL::S3DSceneComposer::CameraSerializer::rowTarget)),
            V(S3DVector{0, 0, 50}));
}

// The position element is the offset in the camera's axes, not a place in the scene. The camera is
// named by its path and is looked up when the document is built.
std::string RelativeSpace(const std::string& camera, const S3DVector& offset, const std::string& extra = "") {
  return "<rel_camera_space id='r'><position value='" + V(offset) + "'/><reference_camera value='" + camera + "'/>" +
         extra + "</rel_camera_space>";
}

// The camera-relative space sits at the camera's eye plus its offset in the
// camera's axes, turned with the camera.
TEST_F(CameraControllerTest, TheRelativeSpaceFollowsItsCamera) {
  struct Case {
    const char* name;
    S3DVector eye, target, up;
    double angle;
    S3DVector offset;
  };
  const Case cases[] = {
      {"at (0, 0, 10) ahead of a camera at the origin", {0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0, {0, 0, 10}},
      {"a turned camera", {3, -1, 2}, {-1, 0.5, 6}, {0.3, -1, 0}, 0, {1, 2, 10}},
      {"a turned space", {3, -1, 2}, {-1, 0.5, 6}, {0.3, -1, 0}, 35, {-4, 0, 2}},
  };
  std::vector<std::string> args;
  std::vector<S3DMatrix> turns;
  for (const Case& c : cases) {
    S3DMatrix turn;
    // The angle is in degrees about the y axis and is converted here, since SetAxisRotation takes
    // the sine and cosine.
    turn.SetAxisRotation(std::sin(c.angle * M_PI / 180), std::cos(c.angle * M_PI / 180), {0, 1, 0});
    turns.push_back(turn);
    args.push_back("space" + Fields(c.eye) + Fields(c.target) + Fields(c.up) + Fields(turn) + Fields(c.offset));
  }
  const auto rows = Reference(args);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_NE(Build(DynamicCamera(c.eye, c.target, c.up, "") + RelativeSpace("cam", c.offset)), nullptr);
    auto* space = vkl_cast<S3DCameraRelativeSpace>(composition->FindItem(u"r"));
    ASSERT_NE(space, nullptr);
    // The document gives the space no rotation, so its own turn is set through the parameter
    // before the update that places it. m_transform then holds the combined result, not this
    // matrix.
    space->SetMatrixParameter(ZorvikGL::S3DSceneComposer::CommonSerializer::rowRotation, turns[i]);
    // For a space, Update is enough to follow the camera's base pose; no PrepareFrame is needed.
    // In the first case the eye is at the origin looking along +z, so the offset (0, 0, 10) puts
    // the space at (0, 0, 10).
    composition->Update(nullptr, 16);
    const S3DMatrix& m = space->m_transform.matRotation;
    const double elements[] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
    // A space row holds the nine matrix elements row by row and then the position, which is why
    // the position is read from index 9.
    for (int e = 0; e < 9; ++e) {
      EXPECT_NEAR(elements[e], rows[i][e], 1e-12) << e;
    }
    ExpectNear(space->m_transform.vPosition, rows[i], 9, 1e-12, "position");
    EXPECT_EQ(V(space->GetVectorParameter(0)), V(c.offset)) << "the parameter is the offset";
    // Its global transformation is its own: the space is absolute.
    S3DMatrix global;
    S3DVector where;
    space->GetGlobalTransformation(&global, &where);
    EXPECT_EQ(V(where), V(space->m_transform.vPosition));
  }
}

// Naming: a path that is no camera leaves the space unbound and in place;
// the same name changes nothing; binding turns "modified_camera_space" off;
// the enumeration lists the cameras; "camera_shift" is not read.
TEST_F(CameraControllerTest, TheRelativeSpaceBindsCamerasByPath) {
  ASSERT_NE(Build(DynamicCamera({0, 0, 0}, {0, 0, 1}, {0, -1, 0}, "") + "<space id='plain'/>" +
                  RelativeSpace("cam", {0, 0, 10}, "<modified_camera_space value='true'/>")),
            nullptr);
  auto* space = vkl_cast<S3DCameraRelativeSpace>(composition->FindItem(u"r"));
  ASSERT_NE(space, nullptr);
  EXPECT_NE(space->GetReferenceCamera(), nullptr);
  // The document asks for true, but binding the camera while building clears it. Code that wants
  // the space to follow the live pose must therefore set the flag after the camera is bound.
  EXPECT_FALSE(space->GetBooleanParameter(S3DCameraRelativeSpace::rowModifiedCameraSpace)) << "off after building";
  space->SetBooleanParameter(S3DCameraRelativeSpace::rowModifiedCameraSpace, true);
  space->SetCommandParameter(S3DCameraRelativeSpace::rowReferenceCamera, u"cam");
  // Since a real binding would have cleared the flag, finding it still set proves that naming the
  // same camera again does not bind anew.
  EXPECT_TRUE(space->GetBooleanParameter(S3DCameraRelativeSpace::rowModifiedCameraSpace)) << "same name: kept";
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(space->GetParameterEnumeration(S3DCameraRelativeSpace::rowReferenceCamera, names));
  // "plain" is a space and must not be offered, so one name is left.
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "cam");
  EXPECT_FALSE(space->IsParameterValidation(ZorvikGL::S3DSceneComposer::CommonSerializer::rowCameraShift));
  EXPECT_FALSE(space->IsParameterValidation(ZorvikGL::S3DSceneComposer::CommonSerializer::rowGlobalSpace));
  EXPECT_TRUE(space->IsParameterValidation(S3DCameraRelativeSpace::rowReferenceCamera));
  composition->Update(nullptr, 16);
  const S3DVector placed = space->m_transform.vPosition;
  space->SetCommandParameter(S3DCameraRelativeSpace::rowReferenceCamera, u"plain");
  EXPECT_EQ(space->GetReferenceCamera(), nullptr);
  EXPECT_EQ(Utf8(space->GetCommandParameter(S3DCameraRelativeSpace::rowReferenceCamera)), "plain");
  // Moving the camera makes the last check meaningful: a space that still followed it would leave
  // its place at the next update.
  Camera()->SetEyePosition({5, 5, 5});
  composition->Update(nullptr, 16);
  EXPECT_EQ(V(space->m_transform.vPosition), V(placed)) << "unbound: stays";
}

// A relation controller after a wiggle places the space from the shaken
// pose when the space follows the live pose, and from the base pose when
// it does not.
TEST_F(CameraControllerTest, TheRelationControllerFollowsTheShake) {
  for (bool modified : {false, true}) {
    SCOPED_TRACE(modified ? "live pose" : "base pose");
    const S3DVector eye{1, 2, 3}, target{4, -1, 7}, up{0.2, -1, 0.1};
    // The space comes before the camera in the document, so it already exists when the relation
    // controller looks up "r".
    ASSERT_NE(Build(RelativeSpace("cam", {0, 1, 10}) +
                    DynamicCamera(eye, target, up,
                                  Wiggle(3, 1.3, 1.5, 2.7) +
                                      "<camera_passive_relation id='p'><rel_camera_space value='r'/>"
                                      "</camera_passive_relation>")),
              nullptr);
    auto* space = vkl_cast<S3DCameraRelativeSpace>(composition->FindItem(u"r"));
    S3DDynamicCamera* camera = Camera();
    ASSERT_NE(space, nullptr);
    ASSERT_NE(camera, nullptr);
    auto* relation = vkl_cast<S3DCameraRelationController>(camera->GetController(1));
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->GetRelatedSpace(), space);
    // This has to follow Build, as binding the reference camera turns the flag off.
    space->SetBooleanParameter(S3DCameraRelativeSpace::rowModifiedCameraSpace, modified);
    composition->Update(nullptr, 70);
    camera->PrepareFrame(nullptr);
    S3DMatrix identity;
    identity.SetIdentity();
    // The live pose can only be read after PrepareFrame, where the wiggle writes it. For the base
    // pose the document's vectors are used, which the wiggle leaves alone.
    const S3DVector poseTarget = modified ? camera->m_vTarget : target;
    const S3DVector poseUp = modified ? camera->m_vUp : up;
    const auto rows =
        Reference({"space" + Fields(eye) + Fields(poseTarget) + Fields(poseUp) + Fields(identity) + Fields({0, 1, 10})});
    ExpectNear(space->m_transform.vPosition, rows[0], 9, 1e-12, "position");
    // Index 6 is m31 in the row-by-row order of the matrix.
    EXPECT_NEAR(space->m_transform.matRotation.m31, rows[0][6], 1e-12);
  }
  // A path that names no camera-relative space keeps its text and binds
  // nothing; a space that comes after the camera is not found.
  ASSERT_NE(Build(DynamicCamera({0, 0, 0}, {0, 0, 1}, {0, -1, 0},
                                "<camera_passive_relation id='p'><rel_camera_space value='r'/></camera_passive_relation>") +
                  RelativeSpace("cam", {0, 0, 1})),
            nullptr);
  auto* relation = vkl_cast<S3DCameraRelationController>(Camera()->GetController(0));
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->GetRelatedSpace(), nullptr);
  EXPECT_EQ(Utf8(relation->GetCommandParameter(0)), "r");
  // The name is unchanged, yet setting it looks the path up again. By now the whole document is
  // built, so the space behind the camera is found.
  relation->SetCommandParameter(0, u"r");
  EXPECT_NE(relation->GetRelatedSpace(), nullptr) << "set again, it is found";
  // "cam" exists but is not a camera-relative space, so the earlier binding is dropped and not
  // kept.
  relation->SetCommandParameter(0, u"cam");
  EXPECT_EQ(relation->GetRelatedSpace(), nullptr);
  EXPECT_EQ(Utf8(relation->GetCommandParameter(0)), "cam");
}

// The camera-relative controller against the reference: whole steps of
// the unit by floor, the unrounded camera coordinate for a unit of 0, axes
// that do not follow kept; no current camera, nothing.
TEST_F(CameraControllerTest, TheRelativeControllerStepsAfterTheCamera) {
  struct Case {
    const char* name;
    S3DVector camera, unit, base;
    bool fx, fy, fz;
  };
  const Case cases[] = {
      {"unit 10, x and z", {25, 3, -7}, {10, 10, 10}, {0, 0, 0}, true, false, true},
      {"floor below zero", {-5, 0, 0}, {10, 10, 10}, {0, 0, 0}, true, false, true},
      {"unit 0 on z", {25, 3, -7}, {10, 10, 0}, {0, 0, 0}, true, false, true},
      {"with a base and y", {13.5, -8.25, 99}, {4, 2.5, 1e-9}, {1, -2, 3}, true, true, true},
  };
  // The rows from this local place serve only the two checks with plain numbers at the end of the
  // test. The controller itself is compared with a reference that starts from the global place.
  const S3DVector item{7, 11, -13};
  std::vector<std::string> args;
  for (const Case& c : cases) {
    args.push_back("follow" + Fields(c.camera) + Fields(item) + Fields(c.unit) + Fields(c.base) +
                   Fields({double(c.fx), double(c.fy), double(c.fz)}));
  }
  const auto rows = Reference(args);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The holder at (1, 2, 3) makes local and global places differ: (7, 11, −13) becomes (8, 13,
    // −10). An axis that doesn't follow must keep its global value, so mixing up the two would
    // show.
    ASSERT_NE(Build("<space id='holder'><position value='1 2 3'/><children><space id='g'><position value='" + V(item) +
                    "'/><controllers><rel_camera_controller id='f'/></controllers></space></children></space>" +
                    "<camera id='eye'><position value='" + V(c.camera) + "'/></camera>"),
              nullptr);
    auto* follower = ControllerOf<S3DCameraRelativeController>(u"g");
    ASSERT_NE(follower, nullptr);
    follower->SetVectorParameter(S3DCameraRelativeController::rowMoveUnit, c.unit);
    follower->SetVectorParameter(S3DCameraRelativeController::rowPosition, c.base);
    follower->SetBooleanParameter(S3DCameraRelativeController::rowRelativeX, c.fx);
    follower->SetBooleanParameter(S3DCameraRelativeController::rowRelativeY, c.fy);
    follower->SetBooleanParameter(S3DCameraRelativeController::rowRelativeZ, c.fz);
    ItemSerializer* g = composition->FindItem(u"g");
    S3DScene scene;
    // The controller is called directly, which lets the test choose the scene it sees. This scene
    // has no current camera yet.
    follower->OnUpdate(&scene, g, 16);
    S3DMatrix m;
    S3DVector before;
    g->GetItemTransformation(m, before);
    // The item given here is the space's global place before it moves.
    const S3DVector globalItem{item.x + 1, item.y + 2, item.z + 3};
    EXPECT_EQ(V(before), V(globalItem)) << "no current camera: nothing moves";
    scene.SetCurrentCamera(vkl_cast<S3DScene::Camera>(composition->FindItem(u"eye")));
    follower->OnUpdate(&scene, g, 16);
    S3DVector after;
    g->GetItemTransformation(m, after);
    // The reference starts from the item's global place.
    const auto global = Reference({"follow" + Fields(c.camera) + Fields(globalItem) + Fields(c.unit) +
                                   Fields(c.base) + Fields({double(c.fx), double(c.fy), double(c.fz)})});
    ExpectNear(after, global[0], 0, 1e-12, "global position");
    // The camera belongs to the composition, so the scene must let go of it before the composition
    // is destroyed.
    scene.SetCurrentCamera(nullptr);
    composition.reset();
  }
  // For unit 10, x is floor(25 / 10) · 10 = 20, y does not follow and keeps 11, and z is floor(−7
  // / 10) · 10 = −10. In the second case −5 also goes down to −10, where cutting towards zero
  // would give 0.
  EXPECT_EQ(rows[0], (std::vector<double>{20, 11, -10}));
  EXPECT_EQ(rows[1][0], -10.0);
}

}  // namespace
}  // namespace PluginTest
