// The VR item-set space: its two hands, the relation controller it moves
// between dynamic cameras, and its placement from the head-mounted display
// controller's authored pose (floor and level modes, the camera's parent
// space), against hmd_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_hmd_position.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relation_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikglx/render/zglx3d_vr_item_set_space.h"
#include "support/python_script.h"
#include "support/recorded_vr_producer.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::RecordedVRProducer;
using ZorvikTest::ReferenceFields;

// Gives the numbers as text that serves two uses: the fields of a case line for the reference
// script, and a string for comparing two poses. Compared as strings, two poses must print
// identically, with no tolerance.
std::string Fields(const S3DVector& v) { return ReferenceFields({v.x, v.y, v.z}); }
// Writes the nine entries row by row, m11 to m33. The reference reads its parent rotation in this
// order, so changing it would transpose or scramble that input.
std::string Fields(const S3DMatrix& m) {
  return ReferenceFields({m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33});
}

// Counts by type: the cast gives null for a controller of another class, such as the head-mounted
// display's, which then adds 0.
int32_t RelationCount(S3DDynamicCamera& camera) {
  int32_t count = 0;
  for (uint32_t i = 0; i < camera.GetControllerCount(); ++i) {
    count += vkl_cast<S3DCameraRelationController>(camera.GetController(i)) != nullptr ? 1 : 0;
  }
  return count;
}

class ItemSetSpaceTest : public ::testing::Test {
 protected:
  ItemSetSpaceTest() { SSystem::Initialize(); }
  // The space goes first, while the fixture's cameras still live, then the cameras, and the system
  // is finalized last. Left to member destruction, both would go only after the body, so after
  // SSystem::Finalize.
  ~ItemSetSpaceTest() override {
    space.reset();
    cameras.clear();
    SSystem::Finalize();
  }
  // A dynamic camera with a head-mounted display controller following the
  // test producer in mode.
  S3DDynamicCamera* Camera(const S3DVector& eye, const S3DVector& target, const S3DVector& up, uint32_t mode) {
    cameras.push_back(std::make_unique<S3DDynamicCamera>());
    S3DDynamicCamera* camera = cameras.back().get();
    camera->SetEyePosition(eye);
    camera->SetTargetPoint(target);
    camera->SetUpVector(up);
    auto* hmd = new S3DCameraHMDPosition;
    hmd->SetProducer(&producer);
    hmd->SetModeFlags(mode);
    // Added at creation, so it is controller 0. A relation controller bound later comes after it
    // and therefore sees the camera already moved by the head.
    camera->AddController(hmd);
    return camera;
  }

  RecordedVRProducer producer;
  // Held by pointer, so a camera stays at its address when the vector grows: tests keep using an
  // earlier camera after making another.
  std::vector<std::unique_ptr<S3DDynamicCamera>> cameras;
  std::unique_ptr<S3DVRItemSetSpace> space = std::make_unique<S3DVRItemSetSpace>();
};

TEST_F(ItemSetSpaceTest, TwoHandsEachWithItsController) {
  EXPECT_TRUE(std::u16string(space->GetTag()) == u"rel_camera_space");
  for (unsigned hand = 0; hand < S3DVRItemSetSpace::kHands; ++hand) {
    S3DVRControllerModelSerializer& model = space->GetControllerModel(hand);
    EXPECT_EQ(model.GetOwnerSpace(), static_cast<S3DScene::Space*>(space.get()));
    EXPECT_EQ(model.GetParentSpace(), static_cast<S3DScene::Space*>(space.get()));
    ASSERT_EQ(model.GetControllerCount(), 1u);
    EXPECT_EQ(model.GetController(0), &space->GetHandController(hand));
  }
  EXPECT_NE(&space->GetControllerModel(0), &space->GetControllerModel(1));
  // The count covers the two hand models alone; the hand controllers hang on the models and are
  // not items of the space.
  EXPECT_EQ(space->GetItemCount(), 2u);
}

// Binding moves the relation controller: one on the camera bound last,
// none on the others; a plain camera gets none and the base placement.
TEST_F(ItemSetSpaceTest, RelationControllerFollowsTheBinding) {
  S3DDynamicCamera* a = Camera({0, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0);
  S3DDynamicCamera* b = Camera({1, 0, 0}, {1, 0, 1}, {0, -1, 0}, 0);
  space->SetReferenceCamera(a, u"a", true);
  EXPECT_EQ(RelationCount(*a), 1);
  ASSERT_NE(space->GetRelationController(), nullptr);
  EXPECT_EQ(space->GetRelationController()->GetRelatedSpace(), space.get());
  EXPECT_EQ(a->GetController(1), space->GetRelationController()) << "after the head-mounted display's";
  space->SetReferenceCamera(b, u"b", true);
  // Binding b has to take the controller off a as well as add one to b; one left on a would go on
  // relating the space to a camera it no longer follows.
  EXPECT_EQ(RelationCount(*a), 0);
  EXPECT_EQ(RelationCount(*b), 1);
  space->SetReferenceCamera(b, u"b", true);
  EXPECT_EQ(RelationCount(*b), 1) << "bound again: still one";

  S3DScene::Camera plain;
  plain.SetEyePosition({3, 4, 5});
  plain.SetTargetPoint({3, 4, 6});
  plain.SetUpVector({0, -1, 0});
  // This camera is no S3DDynamicCamera, so binding it only removes the controller from b, and the
  // space reports null instead of a stale pointer.
  space->SetReferenceCamera(&plain, u"plain", false);
  EXPECT_EQ(RelationCount(*b), 0);
  EXPECT_EQ(space->GetRelationController(), nullptr);
  S3DMatrix view, expected;
  S3DVector position, expectedPosition;
  space->ComputeCameraView(view, position, &plain);
  S3DScene::Camera::GetGlobalViewMatrixByAccessors(&expected, &expectedPosition, &plain);
  EXPECT_EQ(Fields(view) + Fields(position), Fields(expected) + Fields(expectedPosition));
}

// In the camera's update the relation controller runs after the head
// controller: the space sits at the authored eye, not at the head.
TEST_F(ItemSetSpaceTest, PlacedInTheCamerasFrame) {
  S3DDynamicCamera* camera = Camera({0.5, -1.2, 2}, {0.5, -1.2, 3}, {0, -1, 0}, 0x2);
  space->SetReferenceCamera(camera, u"cam", true);
  space->SetProducer(&producer);
  RecordedVRProducer::Frame frame;
  frame.head.flagsStatus = 3;
  // With the eye at x 0.5 and the axes unturned, the head puts the camera at 0.5 + 0.3 = 0.8. The
  // offset is a float, about 1e-8 away from 0.3, hence the looser 1e-6 for the camera than for the
  // space, which takes no part of it.
  frame.head.position[0] = 0.3f;
  producer.Record(frame);
  ASSERT_TRUE(producer.NextFrame());
  // Before the first frame the authored pose is not valid: the camera's
  // current pose, lowered by the floor mode.
  S3DMatrix view;
  S3DVector position;
  space->ComputeCameraView(view, position, camera);
  EXPECT_NEAR(position.y, -1.1, 1e-12) << "view · eye with the identity view: the eye";
  camera->PrepareFrame(nullptr);
  EXPECT_NEAR(camera->m_transform.vPosition.x, 0.8, 1e-6) << "the head moved the camera";
  const S3DVector& at = space->m_transform.vPosition;
  EXPECT_NEAR(at.x, 0.5, 1e-12) << "the space stays at the authored eye";
  EXPECT_NEAR(at.y, -1.1, 1e-12) << "at the standing eye height of a seated producer";
  EXPECT_NEAR(at.z, 2.0, 1e-12);
  // The origin is read again in each update, so the next PrepareFrame moves the space without a
  // new recorded frame: y goes from -1.1 to 0, downwards as y points down.
  producer.SetStandingOrigin(true);
  camera->PrepareFrame(nullptr);
  EXPECT_NEAR(space->m_transform.vPosition.y, 0.0, 1e-12) << "standing: the floor";
}

// The placement under every mode, standing and seated, for a camera in a
// turned and moved parent space, against the reference.
TEST_F(ItemSetSpaceTest, PlacementMatchesTheReference) {
  S3DScene::Space parent;
  const double c = std::cos(0.7), s = std::sin(0.7);
  // A turn of 0.7 radians about the y axis. Together with the offset it makes a placement that
  // ignores the parent space, or applies its rotation the wrong way round, differ from the
  // reference.
  parent.m_transform.matRotation = {c, 0, s, 0, 1, 0, -s, 0, c};
  parent.m_transform.vPosition = {2, -0.5, 4};
  const S3DVector eye{0.5, -1.4, -2}, target{1.5, -1.0, 3}, up{0.1, -1, 0.2};
  // Cases and all are filled in step: entry i of each describes the same case, and row i of the
  // reference answers it. Six modes, two origins and two producer choices make 24.
  std::vector<std::string> cases;
  struct Case {
    uint32_t mode;
    bool standing, producer;
  };
  std::vector<Case> all;
  for (uint32_t mode : {0u, 1u, 2u, 3u, 6u, 7u}) {
    for (bool standing : {false, true}) {
      for (bool bound : {false, true}) {
        all.push_back({mode, standing, bound});
        // Only a space with a producer that is not standing counts as seated. Without one the
        // reference gets 1.0 for standing whatever the flag says, so of the four combinations in a
        // mode just one passes 0.0.
        const bool seated = bound && !standing;
        cases.push_back("space" + Fields(eye) + Fields(target) + Fields(up) +
                        ReferenceFields({double(mode), seated ? 0.0 : 1.0, -1.1}) +
                        Fields(parent.m_transform.matRotation) + Fields(parent.m_transform.vPosition));
      }
    }
  }
  std::string output;
  const auto rows = ZorvikTest::ReferenceRows("common/zorvikgl/scene/plugins/hmd_reference.py", cases, output);
  // The script runs once for the whole batch. A wrong number of rows would pair cases with foreign
  // answers, so the test stops here and shows the script's output.
  ASSERT_EQ(rows.size(), cases.size()) << output;
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "mode " << all[i].mode << (all[i].standing ? " standing" : " seated")
                                    << (all[i].producer ? "" : " without producer"));
    S3DDynamicCamera* camera = Camera(eye, target, up, all[i].mode);
    parent.AddItem(camera);
    producer.SetStandingOrigin(all[i].standing);
    // This sets the space's producer only; the camera's head controller keeps the fixture's in
    // every case.
    space->SetProducer(all[i].producer ? &producer : nullptr);
    // Has to come before ComputeCameraView: it makes the authored pose valid, and until then the
    // camera's current pose would be used. The camera is passed in directly, so no binding is
    // needed.
    camera->PrepareFrame(nullptr);
    S3DMatrix view;
    S3DVector position;
    space->ComputeCameraView(view, position, camera);
    ASSERT_EQ(rows[i].size(), 12u);
    // A row holds the nine matrix entries and then the position, 12 in all. Indexing from m11
    // relies on the entries lying one after another in the order Fields writes them.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR((&view.m11)[k], rows[i][k], 1e-9) << k;
    EXPECT_NEAR(position.x, rows[i][9], 1e-9);
    EXPECT_NEAR(position.y, rows[i][10], 1e-9);
    EXPECT_NEAR(position.z, rows[i][11], 1e-9);
    // The parent is local to this test while the cameras live until the fixture goes, so each one
    // is taken out again before the next is added.
    parent.RemoveItem(camera);
  }
}

}  // namespace
