// Light and camera items: their defaults and stored records, whole and cut.
#include <gtest/gtest.h>

#include <utility>

#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "scene_test_support.h"

namespace s3d_scene_light_camera_test {

using namespace ZorvikGL;
using ZorvikTest::ReadData;
using ZorvikTest::WrittenData;

// These cases exercise S3DScene::Light and S3DScene::Camera as plain stack objects, without
// rendering. The storage cases share one path: fill an item, turn it into bytes with WrittenData,
// hand those bytes or a cut copy to a second item through ReadData, where 0 means read and 1
// refused, then check the second item's fields. Other cases look at the shadow slices and eye
// records, which come into being at the first write, also when several threads write at once. The
// last case puts a camera into a turned and moved space and checks its global look-at.
TEST(SceneLightTest, NewLightLightsNothingAndShadowBitKeepsTheKind) {
  S3DScene::Light light;
  EXPECT_EQ(light.m_nRenderClass, S3DScene::classLight);
  EXPECT_EQ(light.m_entry.typeLight, 0u);
  EXPECT_EQ(light.m_entry.rgbColor, 0u);
  EXPECT_EQ(light.m_entry.fpBrightness, 0.0f);
  EXPECT_EQ(light.m_entry.fpAttenuationPower, 1.0f);
  EXPECT_EQ(light.nWidth, 1024);
  EXPECT_EQ(light.fpFar, 300.0f);
  light.SetKind(lightTypeSpot);
  light.SetCastingShadows(true);
  // The shadow bit shares typeLight with the kind, so the stored value is the two ORed together,
  // and GetKind has to mask the bit out again to give the bare spot type.
  EXPECT_EQ(light.m_entry.typeLight, lightTypeSpot | lightShadowMapping);
  EXPECT_EQ(light.GetKind(), lightTypeSpot);
}

TEST(SceneLightTest, RecordRoundTripsAndEveryCutRecordFailsUnchanged) {
  S3DScene::Light light;
  light.SetKind(lightTypeVector);
  light.SetCastingShadows(true);
  light.m_entry.rgbColor = 0x123456;
  light.m_entry.vecDirection[1] = 1.0f;
  light.nCascadeCount = 3;
  light.m_transform.vPosition = {1, 2, 3};
  const std::vector<uint8_t> bytes = WrittenData(light);
  // 264 bytes in three parts, with borders at 128 and at 128 + 64 = 192; the cuts below are chosen
  // around these borders.
  ASSERT_EQ(bytes.size(), 128u + 64u + 72u);
  S3DScene::Light back;
  ASSERT_EQ(ReadData(back, bytes), 0);
  EXPECT_EQ(back.m_entry.typeLight, light.m_entry.typeLight);
  EXPECT_EQ(back.m_entry.rgbColor, 0x123456u);
  EXPECT_EQ(back.nCascadeCount, 3);
  EXPECT_EQ(back.m_transform.vPosition.z, 3.0);
  // 0 is an empty record, 60 ends inside the first part, 127 and 191 stop one byte before a
  // border, 128 and 192 stop exactly on one, and the last cut, 263, lacks a single byte.
  for (size_t cut : {size_t{0}, size_t{60}, size_t{127}, size_t{128}, size_t{191}, size_t{192}, bytes.size() - 1}) {
    S3DScene::Light fresh;
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(ReadData(fresh, part), 1) << cut;
    EXPECT_EQ(fresh.m_entry.typeLight, 0u) << cut;
    // From cut 128 on the whole first part is there, position included, yet z must stay 0 and not
    // become 3: nothing is taken over until the full record has been read.
    EXPECT_EQ(fresh.m_transform.vPosition.z, 0.0) << cut;
    EXPECT_EQ(fresh.m_nRenderClass, S3DScene::classLight) << cut;
  }
}

TEST(SceneLightTest, StoredCascadeCountsAndMapSizesAreChecked) {
  // Cascade counts 0 to 7 pass at the borders tested, 8 and -1 are refused; a width of 1024
  // passes, 0 and 1 << 20 (1048576) are refused. Writing does not stop bad values, so the check
  // under test is the reader's.
  struct Case {
    int32_t cascades, width;
    int result;
  } cases[] = {{0, 1024, 0}, {7, 1024, 0}, {8, 1024, 1}, {-1, 1024, 1}, {0, 0, 1}, {0, 1 << 20, 1}};
  for (const Case& c : cases) {
    S3DScene::Light light;
    light.nCascadeCount = c.cascades;
    light.nWidth = c.width;
    S3DScene::Light back;
    EXPECT_EQ(ReadData(back, WrittenData(light)), c.result) << c.cascades << " " << c.width;
    // A refused record leaves the count at its default, so the row with 8 cascades must still show
    // 0 here.
    EXPECT_EQ(back.nCascadeCount, c.result == 0 ? c.cascades : 0);
  }
}

TEST(SceneCameraTest, DefaultsAndRoundTripWithoutPerViewTable) {
  S3DScene::Camera camera;
  EXPECT_EQ(camera.m_nRenderClass, S3DScene::classCamera);
  EXPECT_EQ(camera.m_vTarget.z, 1.0);
  EXPECT_EQ(camera.m_vUp.y, -1.0);
  EXPECT_EQ(camera.m_dViewAngle, 90.0);
  EXPECT_EQ(camera.m_vLeftEar.x, -1.0);
  EXPECT_EQ(camera.m_dEarThreshold, -1.0);
  S3DMatrix view;
  S3DVector eye;
  camera.GetViewMatrix(&view, &eye);
  // Looking from the origin along +z with up at -y is the view's own orientation, hence ones on
  // the diagonal.
  EXPECT_NEAR(view.m11, 1.0, 1e-12);
  EXPECT_NEAR(view.m22, 1.0, 1e-12);
  EXPECT_NEAR(view.m33, 1.0, 1e-12);

  camera.m_vTarget = {5, 6, 7};
  camera.m_vUp = {0, 0, 1};
  camera.m_dViewAngle = 60.0;
  camera.m_flagsView = S3DScene::Camera::viewOwnEyes;
  camera.m_eyes[1].vEyeOffset = {0.5, 0, 0};
  camera.m_eyes[1].fpZoom = 2.0f;
  camera.m_vRightEar = {3, 0, 0};
  camera.m_dBackVolume = 0.25;
  // An entry in the per-view table, keyed by the camera's address, must not add to the record: the
  // size below stays 128 + 348 = 476.
  camera.m_views[&camera][0].Reset();
  const std::vector<uint8_t> bytes = WrittenData(camera);
  ASSERT_EQ(bytes.size(), 128u + 348u);
  S3DScene::Camera back;
  // Filled beforehand so that the empty table after the read shows that reading clears it.
  back.m_views[&back][0].Reset();
  ASSERT_EQ(ReadData(back, bytes), 0);
  EXPECT_EQ(back.m_vTarget.y, 6.0);
  EXPECT_EQ(back.m_vUp.z, 1.0);
  EXPECT_EQ(back.m_dViewAngle, 60.0);
  EXPECT_EQ(back.m_flagsView, S3DScene::Camera::viewOwnEyes);
  EXPECT_EQ(back.m_eyes[1].vEyeOffset.x, 0.5);
  EXPECT_EQ(back.m_eyes[1].fpZoom, 2.0f);
  EXPECT_EQ(back.m_vRightEar.x, 3.0);
  EXPECT_EQ(back.m_dBackVolume, 0.25);
  EXPECT_TRUE(back.m_views.empty());
  for (size_t cut : {size_t{10}, size_t{127}, size_t{128}, size_t{300}, bytes.size() - 1}) {
    S3DScene::Camera fresh;
    EXPECT_EQ(ReadData(fresh, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut))), 1);
    EXPECT_EQ(fresh.m_vTarget.z, 1.0) << cut;
    EXPECT_EQ(fresh.m_nRenderClass, S3DScene::classCamera) << cut;
  }
}

// The eye records read as reset until one is written, and a stored camera
// without eyes of its own gives reset eyes to the camera that reads it.
TEST(SceneCameraTest, EyesReadAsResetUntilOneIsWritten) {
  const auto expectReset = [](const S3DSceneViewRecord& eye, const char* what) {
    EXPECT_EQ(eye.matEye.m11, 1.0) << what;
    EXPECT_EQ(eye.matEye.m22, 1.0) << what;
    EXPECT_EQ(eye.matEye.m12, 0.0) << what;
    EXPECT_EQ(eye.vEyeOffset.x, 0.0) << what;
    EXPECT_EQ(eye.fpZoom, 0.0f) << what;
  };
  S3DScene::Camera camera;
  // Reads go through a const reference, so looking at an eye is not mistaken for writing one.
  const S3DScene::Camera& reading = camera;
  expectReset(reading.m_eyes[0], "new eye 0");
  expectReset(reading.m_eyes[1], "new eye 1");
  camera.m_eyes[1].fpZoom = 3.0f;
  expectReset(reading.m_eyes[0], "eye 0 after eye 1 was written");
  EXPECT_EQ(reading.m_eyes[1].fpZoom, 3.0f);
  S3DScene::Camera other;
  expectReset(std::as_const(other).m_eyes[1], "another camera's eye 1");

  S3DScene::Camera back;
  // Both eyes are written first; the reset values after the read can then only come from the
  // record of a camera that never wrote its own.
  back.m_eyes[0].fpZoom = 5.0f;
  back.m_eyes[1].vEyeOffset = {1, 2, 3};
  ASSERT_EQ(ReadData(back, WrittenData(other)), 0);
  expectReset(back.m_eyes[0], "eye 0 read back");
  expectReset(back.m_eyes[1], "eye 1 read back");
}

// A light's slice projections read as zero until a slice is written; the
// slices stay apart.
TEST(SceneLightTest, ShadowProjectionsReadAsZeroUntilASliceIsWritten) {
  S3DScene::Light light;
  const S3DScene::Light& reading = light;
  EXPECT_FALSE(reading.projections.IsMade());
  EXPECT_EQ(reading.projections[7].zPersScale, 0.0f);
  // Asked again because the const read of slice 7 just above must not have made the block; the
  // non-const access to slice 2 below does.
  EXPECT_FALSE(reading.projections.IsMade());
  light.projections[2].zPersScale = 4.0f;
  light.projections[2].vLight[1] = 1.5f;
  EXPECT_TRUE(reading.projections.IsMade());
  EXPECT_EQ(reading.projections[2].zPersScale, 4.0f);
  EXPECT_EQ(reading.projections[2].vLight[1], 1.5f);
  for (unsigned slice : {0u, 1u, 3u, 7u}) {
    EXPECT_EQ(reading.projections[slice].zPersScale, 0.0f) << slice;
    EXPECT_EQ(reading.projections[slice].vLight[1], 0.0f) << slice;
  }
}

// Threads writing a light's slices and a camera's eyes for the first time
// at once agree on one block each, and every write stays in it.
TEST(SceneLightTest, ThreadsMakingTheRareRecordsAtOnceShareOneBlock) {
  constexpr int kThreads = 4;
  // The first write happens once per object, so each round takes a new light and camera to run the
  // race again.
  for (int round = 0; round < 20; ++round) {
    S3DScene::Light light;
    S3DScene::Camera camera;
    S3DShadowMapInfo* slices[kThreads] = {};
    S3DSceneViewRecord* eyes[kThreads] = {};
    // Each thread writes a slice of its own, thread 3 putting 4.0 into slice 3, while for the eye
    // all of them only take the same address, so the test's own writes never overlap.
    ZorvikTest::RunTogether(kThreads, [&](int t) {
      slices[t] = &light.projections[static_cast<unsigned>(t)];
      slices[t]->zPersScale = static_cast<float>(t + 1);
      eyes[t] = &camera.m_eyes[1];
    });
    for (int t = 0; t < kThreads; ++t) {
      // Slices of one block lie side by side, so slice t minus t must be the address of slice 0; a
      // thread that got a second block would land elsewhere.
      ASSERT_EQ(slices[t] - t, slices[0]) << round;
      ASSERT_EQ(eyes[t], eyes[0]) << round;
      EXPECT_EQ(std::as_const(light).projections[static_cast<unsigned>(t)].zPersScale, static_cast<float>(t + 1));
    }
  }
}

TEST(SceneCameraTest, ViewMatrixFollowsTheParentSpace) {
  ZorvikTest::SceneMapper mapper;
  S3DScene::Space space;
  S3DMatrix turn{0, 0, 1, 0, 1, 0, -1, 0, 0};  // +z onto +x
  space.SetLocalMatrix(turn);
  space.SetLocalPosition({10, 0, 0});
  S3DScene::Camera camera;
  ASSERT_EQ(space.AddItem(&camera), 0);
  S3DVector target, eye, up;
  camera.GetGlobalLookAt(target, eye, up);
  EXPECT_NEAR(eye.x, 10.0, 1e-12);
  // The local target (0, 0, 1) turns to (1, 0, 0), and the space's offset of 10 makes it 11; the
  // eye sits at the local origin and gets the offset alone.
  EXPECT_NEAR(target.x, 11.0, 1e-12) << "target (0, 0, 1) turned onto +x";
  // The space was given the address of a stack object that is destroyed before it, so the camera
  // is taken out first.
  space.RemoveItem(&camera);
}

}  // namespace s3d_scene_light_camera_test
