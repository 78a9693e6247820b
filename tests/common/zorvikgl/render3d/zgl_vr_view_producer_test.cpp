// Tracked-device poses relative to the play-area origin, read under the
// producer's recursive lock.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "support/recorded_vr_producer.h"

namespace {

using namespace ZorvikGL;

// Feeds a ZGLVRViewProducer through its setters and reads it back through its getters, with a
// fresh producer in each test. Device poses, button states and components are set by slot, and a
// slot that was never set reads as a reset record. Device poses come back relative to the origin,
// while the head and offset poses are checked as they were set. Getters may be called with the
// producer's lock already held, which the threaded test uses. The last test replays recorded
// frames through the same setters.
S3DVRPose Pose(uint32_t flags, float x, float y, float z) {
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = flags;
  pose.position[0] = x;
  pose.position[1] = y;
  pose.position[2] = z;
  return pose;
}

// Copies as many bytes as the destination holds, so S3DFloatMatrix must begin with three rows of
// four floats in the same order as the pose's rotation.
void SetRotation(S3DVRPose& pose, const S3DFloatMatrix& m) { std::memcpy(pose.rotation, &m, sizeof pose.rotation); }

// Compares the 3 × 3 part only and leaves the fourth column out. Exact equality works because the
// matrices used here hold just 0, 1 and -1.
void ExpectRotation(const S3DFloatMatrix& expected, const float (&actual)[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(expected.At(r, c), actual[r][c]) << r << "," << c;
}

TEST(VRViewProducer, IdentityOriginGivesTheDevicePose) {
  ZGLVRViewProducer producer;
  S3DVRPose device = Pose(S3DVRPose::rotationValid | S3DVRPose::positionValid, 0.5f, 1.5f, -2);
  // A quarter turn about the z axis. It is not symmetric, so a transposed copy would be noticed.
  const S3DFloatMatrix quarter = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  SetRotation(device, quarter);
  producer.SetDevicePose(2, device);
  // Setting slot 2 of an empty producer grows the table to three entries; slots 0 and 1 are the
  // gap.
  EXPECT_EQ(3u, producer.GetDeviceCount());
  S3DVRPose out;
  // The getter fills the caller's record and returns a reference to that same record.
  EXPECT_EQ(&out, &producer.GetDevicePose(out, 2));
  EXPECT_EQ(3u, out.flagsStatus);
  ExpectRotation(quarter, out.rotation);
  EXPECT_EQ(0.5f, out.position[0]);
  EXPECT_EQ(1.5f, out.position[1]);
  EXPECT_EQ(-2.0f, out.position[2]);
  producer.GetDevicePose(out, 0);  // a device never reported: the reset record
  EXPECT_EQ(0u, out.flagsStatus);
}

TEST(VRViewProducer, RotatedAndMovedOrigin) {
  ZGLVRViewProducer producer;
  // 90° about the vertical axis, at (1, 0, 0).
  const S3DFloatMatrix turn = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  const float at[3] = {1, 0, 0};
  producer.SetOrigin(turn, at);
  // The origin is subtracted before the rotation: (1, 0, 1) - (1, 0, 0) = (0, 0, 1), which the
  // matrix takes to its third column, (1, 0, 0). Rotating first would give (0, 0, -1), and the
  // transposed matrix (-1, 0, 0).
  producer.SetDevicePose(0, Pose(3, 1, 0, 1));
  S3DVRPose out;
  producer.GetDevicePose(out, 0);
  // The device's own rotation is the identity from Reset, so the product is the origin's matrix
  // alone.
  ExpectRotation(turn, out.rotation);
  // The origin's rotation applied to (0, 0, 1).
  EXPECT_EQ(1.0f, out.position[0]);
  EXPECT_EQ(0.0f, out.position[1]);
  EXPECT_EQ(0.0f, out.position[2]);
}

TEST(VRViewProducer, ReadsUnderAHeldLockAndPastTheEnd) {
  ZGLVRViewProducer producer;
  producer.SetDevicePose(0, Pose(3, 1, 2, 3));
  S3DVRPose out;
  // The getter takes the same lock again on this thread; a lock that is not recursive would hang
  // here.
  producer.GetLock().Lock();
  producer.GetDevicePose(out, 0);
  EXPECT_EQ(3u, out.flagsStatus);
  EXPECT_TRUE(producer.GetLock().IsOwnedByCurrentThread());
  // A count of 1 shows that the getter released its own entry and left the caller's in place.
  EXPECT_EQ(1, producer.GetLock().GetLockCount());
  producer.GetLock().Unlock();
  EXPECT_FALSE(producer.GetLock().IsOwnedByCurrentThread());

  // Filled with other values first, so that a getter which leaves the record untouched on a bad
  // index fails the checks.
  out = Pose(3, 9, 9, 9);
  producer.GetDevicePose(out, 1);
  EXPECT_EQ(0u, out.flagsStatus);
  EXPECT_EQ(0.0f, out.position[0]);
  ExpectRotation({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, out.rotation);
  // The largest index catches a bounds test that adds one, which would wrap to 0, or one that
  // reads the index as a signed -1.
  producer.GetDevicePose(out, 0xFFFFFFFFu);
  EXPECT_EQ(0u, out.flagsStatus);
}

}  // namespace

namespace {

using namespace ZorvikGL;

// As a window's secondary view it paints nothing without a runtime; its
// eyes keep what was set, an eye other than 0 and 1 is not set.
TEST(VRViewProducer, IsASecondaryViewWithTwoEyes) {
  ZGLVRViewProducer producer;
  ZGLSecondaryViewProducer* view = vkl_cast<ZGLSecondaryViewProducer>(static_cast<SSystem::SObject*>(&producer));
  ASSERT_EQ(view, &producer);
  EXPECT_EQ(view->GetRenderContext(nullptr), nullptr);
  EXPECT_FALSE(view->IsActive());
  EXPECT_TRUE(view->IsStereo());
  producer.SetStereo(false);
  EXPECT_FALSE(view->IsStereo());
  EXPECT_EQ(producer.GetEyeView(1).view[2], 1000.0f);
  EXPECT_EQ(producer.GetEyeView(1).toHead[3][3], 1.0f);
  // A copy, so the changes below reach the producer only through SetEyeView.
  ZGLVRViewProducer::EyeView eye = producer.GetEyeView(1);
  eye.toHead[3][0] = -0.03f;
  eye.width = 1200;
  producer.SetEyeView(1, eye);
  // Index 2 is one past the last eye. The checks below show that neither eye took the default
  // record.
  producer.SetEyeView(2, ZGLVRViewProducer::EyeView{});
  EXPECT_EQ(producer.GetEyeView(1).toHead[3][0], -0.03f);
  EXPECT_EQ(producer.GetEyeView(1).width, 1200);
  EXPECT_EQ(producer.GetEyeView(0).width, 0);
  EXPECT_EQ(producer.GetEyeView(0).view[0], 320.0f);
}

}  // namespace

namespace {

using namespace ZorvikGL;
using State = ZGLVRViewProducer::DeviceState;
using Components = ZGLVRViewProducer::DEVICE_COMPONENTS;

// A role slot or device index outside the tables reads as a device not
// connected, without buttons, at the reset pose; a gap the table grew over
// reads the same.
TEST(VRViewProducer, SlotsOutsideTheTablesReadAsNotConnected) {
  ZGLVRViewProducer producer;
  State state{State::connected, 0, 0, 0};
  // The mask has a bit in each half: the low word becomes 0x00000010 and the high word 0x80000000.
  state.SetButtons(0x8000000000000010ull);
  producer.SetDeviceState(2, state);
  EXPECT_EQ(3u, producer.GetDeviceStateCount());
  EXPECT_EQ(0x8000000000000010ull, producer.GetDeviceState(2).Buttons());
  EXPECT_EQ(0x10u, producer.GetDeviceState(2).buttonsLow);
  EXPECT_EQ(0x80000000u, producer.GetDeviceState(2).buttonsHigh);
  struct Case {
    int slot;
    uint32_t flags;
    uint64_t buttons;
  };
  // Slot 2 is the one that was set, 0 and 1 are the gap, 3 is one past the end, and the negative
  // slots must be refused before they serve as an index.
  const Case cases[] = {{2, 1, 0x8000000000000010ull}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {INT32_MIN, 0, 0}};
  for (const Case& c : cases) {
    const State read = producer.GetDeviceState(c.slot);
    EXPECT_EQ(c.flags, read.flags) << c.slot;
    EXPECT_EQ(c.buttons, read.Buttons()) << c.slot;
  }
}

TEST(VRViewProducer, DeviceComponentsGivenPerSlot) {
  ZGLVRViewProducer producer;
  Components record;
  record.Reset();
  record.modelAvailable = 1;
  record.modelFlags = Components::modelShow;
  record.tipPose.flagsStatus = S3DVRPose::positionValid;
  record.tipPose.position[2] = 0.07f;
  producer.SetDeviceComponents(1, record);

  Components out;
  // A value the producer never stores here, so the 1 read below must come from the call.
  out.modelAvailable = 7;
  // 0 means the slot had a record. 1 means it had none, also for slot 0, which lies inside the
  // grown table but was never given; the record is still reset then.
  EXPECT_EQ(0u, producer.GetDeviceComponents(out, 1));
  EXPECT_EQ(1u, out.modelAvailable);
  EXPECT_EQ(Components::modelShow, out.modelFlags);
  EXPECT_EQ(0.07f, out.tipPose.position[2]);
  EXPECT_EQ(0u, out.controllerPose.flagsStatus);
  for (int slot : {0, 2, -1}) {  // the gap, past the end, negative
    out.modelAvailable = 7;
    EXPECT_EQ(1u, producer.GetDeviceComponents(out, slot)) << slot;
    EXPECT_EQ(0u, out.modelAvailable) << slot;
    EXPECT_EQ(nullptr, out.renderModel) << slot;
    EXPECT_EQ(0u, out.tipPose.flagsStatus) << slot;
  }
}

TEST(VRViewProducer, HeadScaleOriginAndOffsetStartValues) {
  ZGLVRViewProducer producer;
  EXPECT_EQ(1.0, producer.GetModelScale());
  EXPECT_FALSE(producer.IsStandingOrigin());
  EXPECT_EQ(0u, producer.GetHeadPose().flagsStatus);
  // A 1 on the diagonal: the head pose starts with the reset rotation, not with zeros.
  EXPECT_EQ(1.0f, producer.GetHeadPose().rotation[1][1]);
  EXPECT_EQ(0u, producer.GetOffsetPose().flagsStatus);
  producer.SetModelScale(2.5);
  producer.SetStandingOrigin(true);
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = 3;
  pose.position[1] = -1.6f;
  producer.SetHeadPose(pose);
  producer.SetOffsetPose(pose);
  EXPECT_EQ(2.5, producer.GetModelScale());
  EXPECT_TRUE(producer.IsStandingOrigin());
  EXPECT_EQ(-1.6f, producer.GetHeadPose().position[1]);
  EXPECT_EQ(3u, producer.GetOffsetPose().flagsStatus);
}

// A reader holding the lock sees a slot's state whole while another thread
// rewrites it: the two button words always belong to the same write.
TEST(VRViewProducer, StateWrittenFromAnotherThreadIsReadWhole) {
  ZGLVRViewProducer producer;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint32_t i = 1; !stop.load(); ++i) {
      // Both words carry the same number, so a read that mixes two writes shows as a difference.
      // The first value is 1, unlike the zeros of a slot not yet written.
      producer.SetDeviceState(0, State{State::connected, 0, i, i});
    }
  });
  for (int n = 0; n < 20000; ++n) {
    // Held across the read, which enters the same lock again. Before the writer's first round the
    // slot reads as two zeros, which are equal as well.
    SSystem::SCriticalSection::Scope hold(producer.GetLock());
    const State state = producer.GetDeviceState(0);
    ASSERT_EQ(state.buttonsLow, state.buttonsHigh);
  }
  // Must come before join, since the writer loops until it sees the flag.
  stop = true;
  writer.join();
}

}  // namespace

namespace {

using namespace ZorvikGL;

// The test producer plays its frames in order through the producer's own
// setters and keeps every offset pose handed to it.
TEST(VRViewProducer, RecordedProducerReplaysFramesAndKeepsOffsets) {
  ZorvikTest::RecordedVRProducer producer;
  ZorvikTest::RecordedVRProducer::Frame first, second;
  first.head.flagsStatus = 3;
  first.head.position[0] = 0.25f;
  S3DVRPose hand;
  hand.Reset();
  hand.flagsStatus = 1;
  first.devices.push_back({1, hand});
  first.states.push_back({1, {1, 0, 0x10, 0}});
  second.head.position[0] = -0.5f;
  // Bit 0 of the high word is bit 32 of the joined mask, hence 0x100000000 below. This frame lists
  // no device pose, so the one from the first frame has to stay.
  second.states.push_back({1, {1, 0, 0, 1}});
  producer.Record(first);
  producer.Record(second);

  ASSERT_TRUE(producer.NextFrame());
  EXPECT_EQ(0.25f, producer.GetHeadPose().position[0]);
  EXPECT_EQ(2u, producer.GetDeviceCount());
  EXPECT_EQ(0x10u, producer.GetDeviceState(1).Buttons());
  S3DVRPose offset;
  offset.Reset();
  offset.flagsStatus = 1;
  producer.SetOffsetPose(offset);
  ASSERT_TRUE(producer.NextFrame());
  EXPECT_EQ(-0.5f, producer.GetHeadPose().position[0]);
  EXPECT_EQ(0x100000000ull, producer.GetDeviceState(1).Buttons());
  S3DVRPose out;
  EXPECT_EQ(1u, producer.GetDevicePose(out, 1).flagsStatus);  // kept from the first frame
  // Reset returns the pose itself, so a cleared offset is handed over as the second one.
  producer.SetOffsetPose(out.Reset());
  // After the last frame the call returns false and leaves the head pose as it was.
  EXPECT_FALSE(producer.NextFrame());
  EXPECT_EQ(-0.5f, producer.GetHeadPose().position[0]);
  const std::vector<S3DVRPose> offsets = producer.OffsetPoses();
  ASSERT_EQ(2u, offsets.size());
  EXPECT_EQ(1u, offsets[0].flagsStatus);
  EXPECT_EQ(0u, offsets[1].flagsStatus);
  // The recording does not replace the normal setter: the producer's current offset is the last
  // one given.
  EXPECT_EQ(0u, producer.GetOffsetPose().flagsStatus);
}

}  // namespace
