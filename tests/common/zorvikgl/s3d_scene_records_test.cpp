// The scene's and VR items' plain records: resets, the pointer's defaults,
// the shading flags of an item's render options, the pending counter.
#include <gtest/gtest.h>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace scene_records_test {

using namespace ZorvikGL;

// Checks fixed starting values and one bit-mapping rule of the scene's plain records. The first
// test runs MakeShadingFlags over a table of own and inherited option words. The second overwrites
// records with junk bytes before Reset, so that a field Reset left alone would show. The last one
// polls the event of a pending counter and needs the system initialised around the counter's whole
// life.
TEST(SceneRecordsTest, MakeShadingFlagsTable) {
  // Option bits 0, 1, 2 and 4 drive these four flags in this order. With both option words 0 all
  // four are cleared, while the flags in kOthers pass through.
  constexpr uint64_t kAllFour = 0x8 | 0x80000 | (uint64_t{0x10} << 32) | (uint64_t{0x20} << 32);
  constexpr uint64_t kOthers = 0x1 | 0x100 | (uint64_t{0x4} << 32) | (uint64_t{0x100} << 32);
  struct Case {
    uint32_t own, inherited;
    uint64_t flags;
    uint64_t expected;
  } cases[] = {
      {0, 0, kAllFour | kOthers, kOthers},
      {0x10000, 0x1, 0, 0},                     // a release on one side clears the other's option
      {0x1, 0x10000, 0, 0},
      {0x3, 0, 0, 0x8 | 0x80000},
      {0, 0x3, kOthers, kOthers | 0x8 | 0x80000},
      {0x20002, 0x1, 0, 0x8},
      {0x4, 0, 0, uint64_t{0x10} << 32},
      {0x10, 0, 0, uint64_t{0x20} << 32},
      {0x8, 0, kAllFour, 0},                    // bit 3 has no effect
      {0xFFE0, 0, kOthers, kOthers},            // nor the bits above 4
  };
  for (const Case& c : cases) {
    // Bits 16 and up release the option 16 places lower, after both words are joined: own 0x20002
    // with inherited 0x1 gives options 0 and 1 and a release of 1, so 0x8 is left.
    S3DSceneItemParameter record;
    record.Reset();
    record.optionsRender = c.own;
    EXPECT_EQ(record.MakeShadingFlags(c.flags, c.inherited), c.expected) << std::hex << c.own << " " << c.inherited;
  }
}

TEST(SceneRecordsTest, ResetsAndDefaults) {
  S3DVRPose pose;
  std::memset(&pose, 0x7F, sizeof(pose));
  pose.Reset();
  EXPECT_EQ(pose.flagsStatus, 0u);
  for (int row = 0; row < 3; ++row) {
    // The fourth element of each row is outside the 3 × 3 rotation, yet Reset has to zero it too.
    EXPECT_EQ(pose.rotation[row][3], 0.0f);
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(pose.rotation[row][column], row == column ? 1.0f : 0.0f);
    }
    EXPECT_EQ(pose.position[row], 0.0f);
  }
  const S3DVRPointerParameters pointer = S3DVRPointerParameters::DefaultParameters();
  static_assert(sizeof(S3DVRPointerParameters) == 44, "eleven 32-bit words");
  EXPECT_EQ(pointer.width, 0.03f);
  EXPECT_EQ(pointer.length, 5.0f);
  EXPECT_EQ(pointer.minimumLength, 0.05f);
  EXPECT_EQ(pointer.startOffset, 0.05f);
  EXPECT_EQ(pointer.color, 0x8000A0A0u);
  EXPECT_EQ(pointer.direction[2], 1.0f);
  EXPECT_EQ(pointer.sideAxis[0], 1.0f);
  EXPECT_EQ(pointer.sideAxis[1], 0.0f);
  S3DSceneItemParameter item;
  std::memset(&item, 0x55, sizeof(item));
  item.Reset();
  EXPECT_EQ(item.matRotation.m11, 1.0);
  EXPECT_EQ(item.matRotation.m12, 0.0);
  EXPECT_EQ(item.vPosition.z, 0.0);
  // The OR is 0 only when both words are 0.
  EXPECT_EQ(item.flagsChanged | item.optionsRender, 0u);
  EXPECT_EQ(item.nTransparency, 0);
  EXPECT_EQ(item.rgbColorMul, 0xFFFFFFu);
  EXPECT_EQ(item.rgbColorAdd, 0u);
}

TEST(SceneRecordsTest, APendingCounterStartsIdleWithItsEventSet) {
  SSystem::Initialize();
  {
    // The inner block destroys the counter before SSystem::Finalize runs.
    S3DScenePendingCounter counter;
    EXPECT_EQ(counter.m_nPending, 0);
    EXPECT_EQ(counter.m_lock.GetLockCount(), 0);
    // A wait of 0 ms only polls: 0 means the event is set, 4 that it is not.
    EXPECT_EQ(counter.m_event.Wait(0), 0);
    counter.m_event.ResetSignal();
    EXPECT_EQ(counter.m_event.Wait(0), 4);
  }
  SSystem::Finalize();
}

}  // namespace scene_records_test
