// Tracked-device poses relative to the play-area origin, read under the
// producer's recursive lock.
#include <gtest/gtest.h>

#include <cstring>

#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"

namespace {

using namespace ZorvikGL;

S3DVRPose Pose(uint32_t flags, float x, float y, float z) {
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = flags;
  pose.position[0] = x;
  pose.position[1] = y;
  pose.position[2] = z;
  return pose;
}

void SetRotation(S3DVRPose& pose, const S3DFloatMatrix& m) { std::memcpy(pose.rotation, &m, sizeof pose.rotation); }

void ExpectRotation(const S3DFloatMatrix& expected, const float (&actual)[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(expected.At(r, c), actual[r][c]) << r << "," << c;
}

TEST(VRViewProducer, IdentityOriginGivesTheDevicePose) {
  ZGLVRViewProducer producer;
  S3DVRPose device = Pose(S3DVRPose::rotationValid | S3DVRPose::positionValid, 0.5f, 1.5f, -2);
  const S3DFloatMatrix quarter = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  SetRotation(device, quarter);
  producer.SetDevicePose(2, device);
  EXPECT_EQ(3u, producer.GetDeviceCount());
  S3DVRPose out;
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
  producer.SetDevicePose(0, Pose(3, 1, 0, 1));
  S3DVRPose out;
  producer.GetDevicePose(out, 0);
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
  producer.GetLock().Lock();
  producer.GetDevicePose(out, 0);
  EXPECT_EQ(3u, out.flagsStatus);
  EXPECT_TRUE(producer.GetLock().IsOwnedByCurrentThread());
  EXPECT_EQ(1, producer.GetLock().GetLockCount());
  producer.GetLock().Unlock();
  EXPECT_FALSE(producer.GetLock().IsOwnedByCurrentThread());

  out = Pose(3, 9, 9, 9);
  producer.GetDevicePose(out, 1);
  EXPECT_EQ(0u, out.flagsStatus);
  EXPECT_EQ(0.0f, out.position[0]);
  ExpectRotation({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, out.rotation);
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
  ZGLVRViewProducer::EyeView eye = producer.GetEyeView(1);
  eye.toHead[3][0] = -0.03f;
  eye.width = 1200;
  producer.SetEyeView(1, eye);
  producer.SetEyeView(2, ZGLVRViewProducer::EyeView{});
  EXPECT_EQ(producer.GetEyeView(1).toHead[3][0], -0.03f);
  EXPECT_EQ(producer.GetEyeView(1).width, 1200);
  EXPECT_EQ(producer.GetEyeView(0).width, 0);
  EXPECT_EQ(producer.GetEyeView(0).view[0], 320.0f);
}

}  // namespace
