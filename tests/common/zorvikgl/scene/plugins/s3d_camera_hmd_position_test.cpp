// A dynamic camera following a head-mounted display through the
// "camera_hmd_position" controller of a document, fed by the recorded test
// producer: floor and level modes, recentring and the offset pose handed
// back, the per-producer eye records, against hmd_reference.py.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_hmd_position.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "plugin_test_support.h"
#include "support/recorded_vr_producer.h"

namespace PluginTest {
namespace {

using ZorvikGL::S3DCameraHMDPosition;
using ZorvikGL::S3DDynamicCamera;
using ZorvikGL::S3DFloatMatrix;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVRPose;
using ZorvikGL::ZGLSecondaryViewProducer;
using ZorvikGL::ZGLVRViewProducer;
using ZorvikTest::RecordedVRProducer;
using EyeRecords = std::array<S3DCameraHMDPosition::EYE_VIEW, 2>;

// Seventeen significant digits let a double survive the trip through text unchanged, so the
// document receives the exact inputs and the tests can compare two vectors as strings. That
// comparison is bitwise strict: 0 and -0 print differently. The longest double takes 24
// characters, so three with separators fit the buffer.
std::string Text(const S3DVector& v) {
  char buffer[120];
  std::snprintf(buffer, sizeof(buffer), "%.17g %.17g %.17g", v.x, v.y, v.z);
  return buffer;
}

// The controller is the camera's sole one, which is why GetController(0) finds it. The default id
// matches Build's default path; a document with several cameras must pass its own ids.
std::string Camera(const S3DVector& eye, const S3DVector& target, const S3DVector& up, const std::string& id = "cam") {
  return "<dynamic_camera id='" + id + "'><position value='" + Text(eye) + "'/><camera_target value='" +
         Text(target) + "'/><camera_top value='" + Text(up) +
         "'/><controllers><camera_hmd_position id='hmd'/></controllers></dynamic_camera>";
}

// A turn of degrees about axis (unit), as the rows of a pose.
S3DMatrix Turn(double degrees, const S3DVector& axis) {
  // Rodrigues' formula, written out row by row. The axis is not normalised here, so one that isn't
  // of length 1 would give a matrix that is no rotation. Turn(30, {0, 1, 0}) has m13 = 0.5, m31 =
  // -0.5 and m11 = m33 = 0.866, which carries +z towards +x.
  const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t), k = 1 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  return {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, y * x * k + z * s, c + y * y * k,
          y * z * k - x * s, z * x * k - y * s, z * y * k + x * s, c + z * z * k};
}

// Rotation and position are narrowed to float on the way in. 0.2 comes back off by about 3e-9,
// which is why results that went through a head pose are checked to about 1e-6 and not exactly.
S3DVRPose Pose(const S3DMatrix& rotation, const S3DVector& position) {
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = S3DVRPose::rotationValid | S3DVRPose::positionValid;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) pose.rotation[r][c] = static_cast<float>(rotation.At(r, c));
  pose.position[0] = static_cast<float>(position.x);
  pose.position[1] = static_cast<float>(position.y);
  pose.position[2] = static_cast<float>(position.z);
  return pose;
}

// Reads back what the pose really holds, after the rounding to float. The reference calculation is
// fed from here too, so both sides start from the same numbers.
S3DMatrix Rows(const S3DVRPose& pose) {
  S3DMatrix m;
  pose.GetRotation(m);
  return m;
}

S3DFloatMatrix FloatRows(const S3DMatrix& m) {
  S3DFloatMatrix f;
  S3DFloatMatrix::Copy(m, f);
  return f;
}

// Widening float to double is exact, so the reference script sees the very values the controller
// was given.
S3DMatrix Doubles(const S3DFloatMatrix& f) {
  S3DMatrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.At(r, c) = f.At(r, c);
  return m;
}

// Up is towards negative y, so with a look along +z the side axis, look × up, is (1, 0, 0).
const S3DVector kUp{0, -1, 0};
const S3DMatrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Build fills hmd from the document it loaded last, so the pointer must be fetched again after
// another Build. GoogleTest makes a new fixture for each test, and hmd therefore starts out null.
class HMDCameraTest : public DocumentFixture {
 protected:
  // The camera of the loaded document, its controller bound to producer.
  S3DDynamicCamera* Build(const std::string& cameras, ZGLVRViewProducer* bound, uint32_t mode,
                          const char16_t* path = u"cam") {
    Composition* c = Load(cameras);
    // This path leaves hmd as it was. A test that calls Build more than once has to check the
    // returned camera before it uses hmd.
    if (c == nullptr) {
      return nullptr;
    }
    ItemSerializer* item = composition->FindItem(path);
    auto* camera = item != nullptr ? vkl_cast<S3DDynamicCamera>(item) : nullptr;
    // A missing camera or a controller of another type both end in a null hmd, and the binding
    // below is then skipped.
    hmd = camera != nullptr ? vkl_cast<S3DCameraHMDPosition>(camera->GetController(0)) : nullptr;
    if (hmd != nullptr) {
      hmd->SetProducer(bound);
      hmd->SetModeFlags(mode);
    }
    return camera;
  }
  // The map is keyed by the base class pointer, hence the cast of the key. Using find instead of
  // indexing keeps a lookup from inserting an entry, which would upset the tests that count
  // m_views. The result points into the map and is no copy.
  static const EyeRecords* Eyes(S3DDynamicCamera* camera, ZGLVRViewProducer* key) {
    auto found = camera->m_views.find(static_cast<ZGLSecondaryViewProducer*>(key));
    return found != camera->m_views.end() ? &found->second : nullptr;
  }

  RecordedVRProducer producer;
  S3DCameraHMDPosition* hmd = nullptr;
};

// The controller's edge cases, one frame each from the same camera at
// (1, −0.4, 2) looking along +z, the head turned 30° about the vertical
// and 0.2 to the side.
TEST_F(HMDCameraTest, ModesOneFrameEach) {
  const S3DVector eye{1, -0.4, 2}, target{1, -0.4, 7};
  const S3DMatrix headTurn = Turn(30, {0, 1, 0});
  const S3DVRPose head = Pose(headTurn, {0.2, 0, 0});
  struct Case {
    const char* name;
    uint32_t mode;
    bool standing;
    double eyeY;       // the camera's height after the frame (no head offset up or down)
    bool turned;       // the view follows the head's turn
    bool moved;        // the eye moved by the head's offset
    uint32_t offsetFlags;
  };
  // Bit 0x2 asks for the floor, 0x4 for position recentring and 0x8 for orientation recentring.
  // The first two rows differ just in the standing origin, which moves the expected height from
  // -1.1 to 0. In the third, 0x4 suppresses the floor, so the height stays at the authored -0.4.
  const Case cases[] = {
      {"floor, seated: down to the standing eye height", 0x2, false, -1.1, true, true, 0},
      {"floor, standing: down to the floor", 0x2, true, 0.0, true, true, 0},
      {"floor and position recentring: no floor mode", 0x6, false, -0.4, true, false, S3DVRPose::positionValid},
      {"orientation recentring: the view ignores the turn", 0x8, false, -0.4, false, true, S3DVRPose::rotationValid},
      {"both recentrings", 0xC, false, -0.4, false, false, 3},
      {"nothing: the head applied whole", 0x0, false, -0.4, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new producer per case keeps the count of offset poses below at one; a shared one would add
    // up over the cases.
    RecordedVRProducer vr;
    RecordedVRProducer::Frame frame;
    frame.head = head;
    vr.Record(frame);
    vr.SetStandingOrigin(c.standing);
    S3DDynamicCamera* camera = Build(Camera(eye, target, kUp), &vr, c.mode);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(hmd, nullptr);
    ASSERT_TRUE(vr.NextFrame());
    // Each Build loads the document anew, so no authored pose from the previous case may show
    // through before the first frame.
    EXPECT_FALSE(hmd->GetAuthoredPose().valid);
    camera->PrepareFrame(nullptr);

    const S3DVector& at = camera->m_transform.vPosition;
    // The tolerance can be this tight because the head has no vertical offset; x below carries 0.2
    // through a float and needs 1e-6.
    EXPECT_NEAR(at.y, c.eyeY, 1e-12);
    EXPECT_NEAR(at.x, c.moved ? 1.2 : 1.0, 1e-6) << "the camera's side axis is +x";
    const S3DVector look{camera->m_vTarget.x - at.x, camera->m_vTarget.y - at.y, camera->m_vTarget.z - at.z};
    EXPECT_NEAR(look.y, 0.0, 1e-9) << "the look direction stays level";
    // The angle is 0 along +z and grows towards +x. A turned view looks along (0.5, 0, 0.866),
    // giving 30 degrees whatever the distance to the target.
    EXPECT_NEAR(std::atan2(look.x, look.z) * 180 / M_PI, c.turned ? 30.0 : 0.0, 1e-5);
    const S3DCameraHMDPosition::AuthoredPose authored = hmd->GetAuthoredPose();
    EXPECT_TRUE(authored.valid);
    EXPECT_EQ(Text(authored.position), Text(eye)) << "the pose before the floor and the head";
    EXPECT_EQ(Text(authored.target), Text(target));

    const S3DVRPose offset = vr.GetOffsetPose();
    EXPECT_EQ(offset.flagsStatus, c.offsetFlags);
    // Turn and position are checked even where their flag is clear: the turn must then be the
    // identity and the position zero, not leftovers of the head pose.
    const S3DMatrix offsetTurn = Rows(offset);
    const S3DMatrix expectedTurn = (c.mode & 0x8) != 0 ? headTurn : kIdentity;
    // Steps through nine elements starting at m11, which relies on m11 to m33 lying next to each
    // other in row order.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR((&offsetTurn.m11)[i], (&expectedTurn.m11)[i], 1e-6) << i;
    EXPECT_NEAR(offset.position[0], (c.mode & 0x4) != 0 ? 0.2 : 0.0, 1e-6);
    EXPECT_EQ(vr.OffsetPoses().size(), 1u) << "handed every frame";
  }
}

// Without a producer the camera keeps its composed pose and no pose is
// authored; an eye record appears only once a producer is bound.
TEST_F(HMDCameraTest, NothingWithoutAProducer) {
  S3DDynamicCamera* camera = Build(Camera({0, 0, 0}, {0, 0, 1}, kUp), nullptr, 0x3);
  // Covers the camera as well, since Build leaves hmd null when it finds no camera.
  ASSERT_NE(hmd, nullptr);
  camera->PrepareFrame(nullptr);
  // The mode includes the floor bit 0x2, yet the height must not change while no producer is
  // bound.
  EXPECT_EQ(Text(camera->m_transform.vPosition), Text({0, 0, 0}));
  EXPECT_FALSE(hmd->GetAuthoredPose().valid);
  EXPECT_TRUE(camera->m_views.empty());
  // No frame has been recorded or advanced at this point, so the authored pose and the eye record
  // must not depend on one.
  hmd->SetProducer(&producer);
  camera->PrepareFrame(nullptr);
  EXPECT_TRUE(hmd->GetAuthoredPose().valid);
  EXPECT_EQ(camera->m_views.size(), 1u);
}

// Orientation recentring over frames of a turning head: every frame the
// producer gets that frame's head turn as the offset, and the view keeps
// looking ahead.
TEST_F(HMDCameraTest, OrientationRecentringHandsEachTurnBack) {
  const double turns[] = {0, 15, 40, -25, 90};
  for (double degrees : turns) {
    RecordedVRProducer::Frame frame;
    frame.head = Pose(Turn(degrees, {0, 1, 0}), {0, 0, 0});
    // The whole sequence is queued first; the loop below then takes one frame per NextFrame, in
    // the same order.
    producer.Record(frame);
  }
  S3DDynamicCamera* camera = Build(Camera({0, -1, 0}, {0, -1, 4}, kUp), &producer, 0x9);
  ASSERT_NE(camera, nullptr);
  for (double degrees : turns) {
    ASSERT_TRUE(producer.NextFrame());
    camera->PrepareFrame(nullptr);
    // The target stays 4 ahead of the eye. At 90 degrees a turn that leaked into the view would
    // put it near x = 4, z = 0.
    EXPECT_NEAR(camera->m_vTarget.x, 0.0, 1e-9) << degrees;
    EXPECT_NEAR(camera->m_vTarget.z, 4.0, 1e-9) << degrees;
  }
  const std::vector<S3DVRPose> offsets = producer.OffsetPoses();
  // Has to stop the test on a mismatch, because the loop below indexes turns by the offset's
  // position.
  ASSERT_EQ(offsets.size(), std::size(turns));
  for (size_t i = 0; i < offsets.size(); ++i) {
    const S3DMatrix expected = Turn(turns[i], {0, 1, 0});
    // These two elements carry the sine with opposite signs: for 40 degrees 0.643 and -0.643. An
    // offset holding the inverse turn would swap them and fail, which the diagonal alone would not
    // reveal.
    EXPECT_NEAR(offsets[i].rotation[0][2], expected.m13, 1e-6) << turns[i];
    EXPECT_NEAR(offsets[i].rotation[2][0], expected.m31, 1e-6) << turns[i];
  }
}

// Eye records are kept per producer: two cameras following one producer
// have one entry each; a camera that saw two producers keeps both; a view
// key of another kind is not touched.
TEST_F(HMDCameraTest, EyeRecordsPerCameraAndProducer) {
  // Build binds the controller of camera a, and hmd refers to that one. The controller of b is
  // bound by hand below and keeps its default mode.
  S3DDynamicCamera* first = Build(Camera({0, 0, 0}, {0, 0, 1}, kUp, "a") + Camera({5, 0, 0}, {5, 0, 1}, kUp, "b"),
                                  &producer, 0x1, u"a");
  ASSERT_NE(first, nullptr);
  auto* second = vkl_cast<S3DDynamicCamera>(composition->FindItem(u"b"));
  ASSERT_NE(second, nullptr);
  auto* secondHMD = vkl_cast<S3DCameraHMDPosition>(second->GetController(0));
  ASSERT_NE(secondHMD, nullptr);
  secondHMD->SetProducer(&producer);
  // Starting from the producer's own eye views leaves the fields not set here at their defaults,
  // so the left eye's centre must come out as no difference.
  ZGLVRViewProducer::EyeView left = producer.GetEyeView(0), right = producer.GetEyeView(1);
  // Row 3 of toHead is the translation, which the controller hands on as vEyeOffset.
  left.toHead[3][0] = -0.032f;
  right.toHead[3][0] = 0.032f;
  right.view[0] = 330.0f;
  producer.SetEyeView(0, left);
  producer.SetEyeView(1, right);
  first->PrepareFrame(nullptr);
  second->PrepareFrame(nullptr);
  ASSERT_EQ(first->m_views.size(), 1u);
  ASSERT_EQ(second->m_views.size(), 1u);
  for (S3DDynamicCamera* camera : {first, second}) {
    const EyeRecords* eyes = Eyes(camera, &producer);
    ASSERT_NE(eyes, nullptr);
    EXPECT_EQ((*eyes)[0].vEyeOffset.x, -0.032f);
    EXPECT_EQ((*eyes)[1].vEyeOffset.x, 0.032f);
    EXPECT_EQ((*eyes)[0].fpCenterX, 0.0f) << "the scene's default screen";
    // The record holds the difference from the screen's centre: 330 gives 10, which puts the
    // default centre at 320. Such whole numbers are exact in float, so plain equality works.
    EXPECT_EQ((*eyes)[1].fpCenterX, 10.0f);
  }
  RecordedVRProducer other;
  ZGLVRViewProducer::EyeView far = other.GetEyeView(0);
  far.view[2] = 1500.0f;
  other.SetEyeView(0, far);
  // Rebinds camera a alone; b goes on following the first producer and must keep its single entry.
  hmd->SetProducer(&other);
  first->PrepareFrame(nullptr);
  ASSERT_EQ(first->m_views.size(), 2u);
  EXPECT_EQ((*Eyes(first, &other))[0].fpScreenZ, 500.0f);
  EXPECT_EQ((*Eyes(first, &producer))[1].fpCenterX, 10.0f) << "the first producer's entry stays";
  EXPECT_EQ(second->m_views.size(), 1u);
}

// Recorded head poses (turns, nods, offsets) under every mode, with a
// reference frame and eye transforms, against the reference: camera
// position, target, up, the offset pose and both eye records within 1e-6.
TEST_F(HMDCameraTest, RecordedPosesMatchTheReference) {
  S3DScene scene;
  S3DScene::ScreenParameter screen;
  screen.fpCenterX = 400;
  screen.fpCenterY = 300;
  screen.fpScreenZ = 900;
  screen.fpZoom = 1.25f;
  scene.SetScreenParameter(&screen);
  const S3DFloatMatrix reference = FloatRows(Turn(-10, {0, 1, 0}));
  const float referencePosition[3] = {0.05f, -0.1f, 0.0f};
  struct Head {
    double degrees;
    S3DVector axis;
    S3DVector position;
  };
  const Head heads[] = {{0, {0, 1, 0}, {0, 0, 0}},
                        {35, {0, 1, 0}, {0.1, -1.6, 0.3}},
                        {-20, {1, 0, 0}, {-0.25, -1.2, 0.05}},
                        {50, {0.6, 0.8, 0}, {0.4, -1.7, -0.2}},
                        {170, {0, 0.8, 0.6}, {0, 0, 1}}};
  const uint32_t modes[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x8, 0x9, 0xB, 0xF};
  // The up vector is square to the look direction (1.5, 0.5, 7), as 0.15 - 0.5 + 0.35 = 0, but
  // slightly longer than 1.
  const S3DVector eye{0.5, -1.0, -3}, target{2, -0.5, 4}, up{0.1, -1, 0.05};

  ZGLVRViewProducer::EyeView eyes[2] = {producer.GetEyeView(0), producer.GetEyeView(1)};
  const S3DMatrix eyeTurns[2] = {Turn(2, {0, 1, 0}), Turn(-2, {0, 1, 0})};
  for (int i = 0; i < 2; ++i) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) eyes[i].toHead[r][c] = static_cast<float>(eyeTurns[i].At(r, c));
    eyes[i].toHead[3][0] = i == 0 ? -0.0315f : 0.0315f;
    eyes[i].toHead[3][2] = 0.01f;
    // Against the scene's screen the centres differ by 10 for the left eye and 30 for the right,
    // so swapped eyes would show.
    eyes[i].view[0] = 410.0f + 20.0f * i;
    eyes[i].view[1] = 296.5f;
    eyes[i].view[2] = 880.0f;
    eyes[i].view[3] = 1.5f;
    producer.SetEyeView(i, eyes[i]);
  }
  // The lambda runs at once, so it must stay below the loop that fills eyes. Field order is a
  // contract with the script: per eye four rows of toHead and the four view values, then the
  // screen.
  const auto eyeFields = [&] {
    std::string text;
    for (const ZGLVRViewProducer::EyeView& view : eyes) {
      for (const auto& row : view.toHead) text += Fields({row[0], row[1], row[2], row[3]});
      text += Fields({view.view[0], view.view[1], view.view[2], view.view[3]});
    }
    return text + Fields({screen.fpCenterX, screen.fpCenterY, screen.fpScreenZ, screen.fpZoom});
  }();

  std::vector<std::string> args;
  for (uint32_t mode : modes) {
    for (const Head& head : heads) {
      const S3DVRPose pose = Pose(Turn(head.degrees, head.axis), head.position);
      // One argument string per frame, starting from the authored eye, target and up. The nesting,
      // modes outside and heads inside, must match the checking loop below, because rows and
      // recorded frames are paired purely by order: 11 modes by 5 heads make 55.
      args.push_back("hmd" + Fields(eye) + Fields(target) + Fields(up) + Fields({double(mode), 0, -1.1}) +
                     Fields(Doubles(reference)) +
                     Fields({referencePosition[0], referencePosition[1], referencePosition[2]}) +
                     Fields(Rows(pose)) + Fields({pose.position[0], pose.position[1], pose.position[2]}) +
                     eyeFields);
      RecordedVRProducer::Frame frame;
      frame.head = pose;
      producer.Record(frame);
    }
  }
  const auto rows = ReferenceRows("common/zorvikgl/scene/plugins/hmd_reference.py", args);
  ASSERT_EQ(rows.size(), args.size());

  S3DDynamicCamera* camera = Build(Camera(eye, target, up), &producer, 0);
  ASSERT_NE(camera, nullptr);
  // Comes after Build, which is what sets hmd.
  hmd->SetReference(reference, referencePosition);
  size_t n = 0;
  // A single camera runs through all the frames while each reference row is computed from the
  // authored pose. If one frame's head or floor shift stayed in the camera, the following rows
  // would drift away.
  for (uint32_t mode : modes) {
    hmd->SetModeFlags(mode);
    for (const Head& head : heads) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", head " << head.degrees << "°");
      ASSERT_TRUE(producer.NextFrame());
      camera->PrepareFrame(&scene);
      const std::vector<double>& row = rows[n++];
      // Nine values for eye, target and up, twelve for the offset's turn and position, and sixteen
      // for each of two eye records.
      ASSERT_EQ(row.size(), 9u + 12u + 32u);
      ExpectNear(camera->m_transform.vPosition, row, 0, 1e-6, "eye");
      ExpectNear(camera->m_vTarget, row, 3, 1e-6, "target");
      ExpectNear(camera->m_vUp, row, 6, 1e-6, "up");
      const S3DVRPose offset = producer.GetOffsetPose();
      const S3DMatrix offsetTurn = Rows(offset);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR((&offsetTurn.m11)[i], row[9 + i], 1e-6) << "offset turn " << i;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(offset.position[i], row[18 + i], 1e-6) << "offset position " << i;
      const EyeRecords* records = Eyes(camera, &producer);
      ASSERT_NE(records, nullptr);
      for (int e = 0; e < 2; ++e) {
        // The records start at 21 and 37. Within one, the matrix takes 0 to 8, the eye offset 9 to
        // 11 and the four screen differences 12 to 15, so the last index is 52.
        const size_t at = 21 + 16 * e;
        const S3DCameraHMDPosition::EYE_VIEW& record = (*records)[e];
        for (int i = 0; i < 9; ++i) EXPECT_NEAR((&record.matEye.m11)[i], row[at + i], 1e-6) << "eye " << e;
        ExpectNear(record.vEyeOffset, row, at + 9, 1e-6, "eye offset");
        const float deltas[4] = {record.fpCenterX, record.fpCenterY, record.fpScreenZ, record.fpZoom};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(deltas[i], row[at + 12 + i], 1e-6) << "eye " << e << " delta " << i;
      }
    }
  }
}

// The authored pose is written on the frame thread while another thread
// reads it, both under the engine-wide lock: every copy read is one whole
// write.
TEST_F(HMDCameraTest, AuthoredPoseReadFromAnotherThread) {
  S3DDynamicCamera* camera = Build(Camera({0, 0, 0}, {0, 0, 1}, kUp), &producer, 0x1);
  ASSERT_NE(camera, nullptr);
  std::atomic<bool> stop{false};
  // Between here and the join nothing may leave the test early: destroying a thread that is still
  // joinable terminates the program, and the lambda refers to locals by reference.
  std::thread reader([&] {
    while (!stop.load()) {
      const S3DCameraHMDPosition::AuthoredPose pose = hmd->GetAuthoredPose();
      if (pose.valid) {
        // Eye and target get the same x for each frame, so a copy mixing two writes would show,
        // say, 7 beside 6. A failure here returns from the lambda only, ending the reader while
        // the main loop runs on.
        ASSERT_EQ(pose.position.x, pose.target.x);
      }
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // The two setters leave the camera's eye and target briefly out of step. The reader must not
    // see that, since the authored pose is taken in PrepareFrame, once both are set.
    camera->SetEyePosition({double(i), 0, 0});
    camera->SetTargetPoint({double(i), 0, 1});
    camera->PrepareFrame(nullptr);
  }
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace PluginTest
