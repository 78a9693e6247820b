// The sound item: its channel volumes against the numpy reference (the
// listener's position, the ears, the cone, the attenuation and the
// cut-off), the frame update with and without a listener or player, the
// directivity setter and the stored record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_sound_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "scene_test_support.h"
#include "support/null_audio_player.h"
#include "support/python_script.h"

namespace s3d_scene_sound_item_test {

using namespace ZorvikGL;
using ZorvikTest::HexReal;
using ZorvikTest::HexReals;
using ZorvikTest::ReadData;
using ZorvikTest::WrittenData;

// Reads nine consecutive doubles with no length check, in the order of the matrix's own
// initialiser, so the caller must hold at least nine from v on.
S3DMatrix MatrixOf(const double* v) { return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}; }

S3DVector VectorOf(const double* v) { return {v[0], v[1], v[2]}; }

// One case read from the script: the item and placement to compute from, and the two volumes it
// expects. A field whose line is missing keeps its default.
struct SoundCase {
  std::string name;
  S3DScene::SoundItem item;
  S3DScene::SoundItem::Placement placement{};
  double left = 0;
  double right = 0;
};

// One case of the reference's output; false after the last.
bool ReadCase(std::istringstream& output, SoundCase& out) {
  // The first word of each line picks what the rest fills, so the lines of a case may come in any
  // order before "end". Unknown words are skipped. Output that stops before an "end" gives false,
  // and the case begun is dropped.
  std::string text;
  while (std::getline(output, text)) {
    std::istringstream line(text);
    std::string kind;
    line >> kind;
    if (kind == "case") {
      std::getline(line, out.name);
    } else if (kind == "item") {
      // The flags are a plain decimal integer ahead of the eleven reals. Those are five scalars,
      // the three cone direction components and three more scalars, which is why the index jumps
      // from 5 to 8.
      line >> out.item.m_flagsSound;
      const std::vector<double> v = HexReals(line, 11);
      out.item.m_dVolume = v[0];
      out.item.m_dCutOffDistance = v[1];
      out.item.m_dCutOffFade = v[2];
      out.item.m_dAttenuation = v[3];
      out.item.m_dReferenceDistance = v[4];
      out.item.m_vConeDirection = VectorOf(&v[5]);
      out.item.m_dConeCosine = v[8];
      out.item.m_dFadeWidth = v[9];
      out.item.m_dOutsideVolume = v[10];
    } else if (kind == "listener") {
      const std::vector<double> v = HexReals(line, 19);
      // Nineteen reals: nine for the view, three each for the eye and the two ears, and the
      // threshold last. The offsets must keep step with the order the script prints.
      out.placement.view = MatrixOf(&v[0]);
      out.placement.eye = VectorOf(&v[9]);
      out.placement.leftEar = VectorOf(&v[12]);
      out.placement.rightEar = VectorOf(&v[15]);
      out.placement.earThreshold = v[18];
    } else if (kind == "place") {
      const std::vector<double> v = HexReals(line, 12);
      out.placement.matrix = MatrixOf(&v[0]);
      out.placement.position = VectorOf(&v[9]);
    } else if (kind == "volumes") {
      const std::vector<double> v = HexReals(line, 2);
      out.left = v[0];
      out.right = v[1];
    } else if (kind == "end") {
      return true;
    }
  }
  return false;
}

TEST(SceneSoundItemReference, ChannelVolumesMatchNumpy) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/scene/sound_reference.py"),
                                        {"300"}, output),
            0)
      << output;
  std::istringstream cases(output);
  int count = 0;
  for (;;) {
    // A new case each time round, so no value carries over from the one before.
    SoundCase c;
    if (!ReadCase(cases, c)) {
      break;
    }
    ++count;
    float volumes[2];
    c.item.ComputeChannelVolumes(c.placement, volumes);
    // The item answers in float and the reference in double. Floats just below 1 are about 6e-8
    // apart, so 2e-7 allows roughly three steps of rounding.
    EXPECT_NEAR(volumes[0], c.left, 2e-7) << c.name << " " << count;
    EXPECT_NEAR(volumes[1], c.right, 2e-7) << c.name << " " << count;
    EXPECT_GE(volumes[0], 0.0f);
    EXPECT_LE(volumes[1], 1.0f);
  }
  // Without this count, output cut short would end the loop early and still pass.
  EXPECT_EQ(count, 14 + 300);
}

// The cases of the issue, by hand: the listener at the origin with the
// default ears and threshold.
TEST(SceneSoundItemTest, NamedLevelCases) {
  const double s = std::sqrt(0.5);
  // Straight ahead at 35 without the cut-off: 0.9 / 35 times (1 + √½) / 2.
  const float kAhead35 = static_cast<float>(0.9 / 35 * (1 + s) / 2);
  // The expected values show the order of the steps. A source in the left ear's direction is at a
  // right angle to the right ear, which hears half. At volume 1.6 that is 1.6 limited to 1.0 on
  // the left and 1.6 · 0.5 = 0.8 on the right, so the limit comes after the ear factor; limiting
  // first would give 0.5.
  struct Case {
    const char* name;
    uint32_t flags;
    double volume;
    S3DVector position;
    float left, right;
  } cases[] = {
      {"at the listener: half each side", 0, 0.8, {0, 0, 0}, 0.4f, 0.4f},
      {"left ear at distance 1", 0, 0.7, {-s, 0, s}, 0.7f, 0.35f},
      {"left ear, loud: full volume at most", 0, 1.6, {-s, 0, s}, 1.0f, 0.8f},
      {"cut-off plus fade: silent", 0x4, 0.9, {0, 0, 40}, 0.0f, 0.0f},
      {"cut-off plus half fade: half", 0x4, 0.9, {0, 0, 35}, kAhead35 * 0.5f, kAhead35 * 0.5f},
      {"plain: only the cut-off", 0x2 | 0x4 | 0x1, 0.9, {0, 0, 35}, 0.45f, 0.45f},
      {"plain near", 0x2, 0.9, {0, 0, 2}, 0.9f, 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S3DScene::SoundItem item;
    // With 0x4 the default cut-off of 30 and fade of 10 apply: at 35 the factor is 1 − (35 − 30) /
    // 10 = 0.5, and at 40 it is 0. With 0x2 neither distance nor ears change the volume, so 0.9
    // stays 0.9 at distance 2.
    item.m_flagsSound = c.flags;
    item.m_dVolume = c.volume;
    item.m_transform.vPosition = c.position;
    float volumes[2];
    item.ComputeChannelVolumes(item.GetPlacement(nullptr), volumes);
    EXPECT_NEAR(volumes[0], c.left, 1e-6);
    EXPECT_NEAR(volumes[1], c.right, 1e-6);
  }
}

TEST(SceneSoundItemTest, CreatedByNameWithItsDefaults) {
  NewObjectFunc create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DScene::SoundItem"));
  ASSERT_NE(create, nullptr);
  // The caller owns what the factory returns; item below is only a view of the same object.
  std::unique_ptr<VKLObject> object(create());
  auto* item = vkl_cast<S3DScene::SoundItem>(object.get());
  ASSERT_NE(item, nullptr);
  EXPECT_NE(item->m_flags & S3DScene::Item::flagUpdate, 0u);
  EXPECT_EQ(item->m_dCutOffDistance, 30.0);
  EXPECT_EQ(item->m_dCutOffFade, 10.0);
  EXPECT_EQ(item->m_dFadeWidth, -1.0);
  EXPECT_EQ(item->m_dOutsideVolume, 0.1);
}

TEST(SceneSoundItemTest, DirectivityStoresTheConeCosines) {
  S3DScene::SoundItem item;
  // Angles go in as degrees and are kept as cosines: cos 60° = 0.5, and the fade runs on to 60 +
  // 30 = 90°, so the width is cos 90° − cos 60° = −0.5. It is negative because the cosine falls as
  // the angle grows.
  item.SetDirectivity({1, 0, 0}, 0.25, 60.0, 30.0);
  EXPECT_EQ(item.m_vConeDirection.x, 1.0);
  EXPECT_NEAR(item.m_dConeCosine, 0.5, 1e-15);
  EXPECT_NEAR(item.m_dFadeWidth, 0.0 - 0.5, 1e-15);
  EXPECT_EQ(item.m_dOutsideVolume, 0.25);
}

TEST(SceneSoundItemTest, FrameUpdateNeedsAListenerAndAPlayingPlayer) {
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera cameraItem;
  S3DScene::SoundItem soundItem;
  S3DScene::Camera listener;
  S3DScene scene;
  S3DScene::Camera* camera = &cameraItem;
  S3DScene::SoundItem* item = &soundItem;
  scene.GetRootSpace().AddItem(camera);
  scene.GetRootSpace().AddItem(item);
  item->m_transform.vPosition = {-3, 0, 3};
  ZorvikTest::NullAudioPlayer player;
  item->SetPlayer(&player);

  // The camera is already in the root space, but that alone does not make it the listener.
  item->Update(&scene, 16);
  EXPECT_EQ(player.sets, 0) << "no listener";

  scene.SetCurrentCamera(camera);
  player.playing = false;
  item->Update(&scene, 16);
  EXPECT_EQ(player.sets, 0) << "not playing";

  player.playing = true;
  item->Update(&scene, 16);
  ASSERT_EQ(player.sets, 1);
  // The source lies in the left ear's direction, distance √18.
  const double f = std::sqrt(18.0);
  // The left ear hears 1 / 4.243 ≈ 0.236 and the right, at a right angle to the source, half of
  // that, about 0.118.
  EXPECT_NEAR(player.last[0], 1.0 / f, 1e-6);
  EXPECT_NEAR(player.last[1], 0.5 / f, 1e-6);

  // A listener camera wins over the current camera: this one looks back
  // along −z, so the source lies behind it on its right, straight away
  // from its left ear.
  listener.m_vTarget = {0, 0, -1};
  scene.GetRootSpace().AddItem(&listener);
  scene.SetListenerCamera(&listener);
  item->Update(&scene, 16);
  // The current camera is still set, so the count alone does not tell which camera was used; the
  // swapped levels below do.
  ASSERT_EQ(player.sets, 2);
  EXPECT_EQ(player.last[0], 0.0f);
  EXPECT_NEAR(player.last[1], 0.5 / f, 1e-6);
}

TEST(SceneSoundItemTest, AGonePlayerLeavesTheItemDoingNothing) {
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera cameraItem;
  S3DScene::SoundItem soundItem;
  S3DScene scene;
  S3DScene::Camera* camera = &cameraItem;
  S3DScene::SoundItem* item = &soundItem;
  scene.GetRootSpace().AddItem(camera);
  scene.GetRootSpace().AddItem(item);
  scene.SetCurrentCamera(camera);
  {
    // The player dies at the end of this block while the item still refers to it; the item must
    // notice that by itself, as nobody calls SetPlayer again.
    ZorvikTest::NullAudioPlayer player;
    item->SetPlayer(&player);
    item->Update(&scene, 16);
    EXPECT_EQ(player.sets, 1);
  }
  EXPECT_EQ(item->GetPlayer(), nullptr);
  item->Update(&scene, 16);
  item->UpdateVolume(camera);
}

TEST(SceneSoundItemTest, RecordKeepsThePlayerThroughTheMapper) {
  ZorvikTest::NullAudioPlayer player;
  S3DScene::SoundItem item;
  item.SetPlayer(&player);
  item.m_dVolume = 0.75;
  item.m_dAttenuation = 2.0;
  item.SetDirectivity({0, 1, 0}, 0.3, 45, 15);
  // These two are moved off their defaults so that the checks on the copy would show it if the
  // record carried them.
  item.m_flagsSound = 0x5;
  item.m_dCutOffDistance = 12;
  {
    // Written before the mapper exists: the result reports the player that could not be named, yet
    // the 128 bytes are still produced.
    int result = 0;
    const std::vector<uint8_t> bytes = WrittenData(item, &result);
    EXPECT_EQ(result, 1) << "no mapper";
    EXPECT_EQ(bytes.size(), 128u);
  }
  ZorvikTest::SceneMapper mapper;
  mapper.Name(&player, u"voice");
  const std::vector<uint8_t> bytes = WrittenData(item);
  ASSERT_EQ(bytes.size(), 128u + 4 + 10 + 64);
  S3DScene::SoundItem back;
  ASSERT_EQ(ReadData(back, bytes), 0);
  EXPECT_EQ(back.GetPlayer(), &player);
  EXPECT_EQ(back.m_dVolume, 0.75);
  EXPECT_EQ(back.m_dAttenuation, 2.0);
  EXPECT_EQ(back.m_vConeDirection.y, 1.0);
  EXPECT_EQ(back.m_dConeCosine, item.m_dConeCosine);
  EXPECT_EQ(back.m_dFadeWidth, item.m_dFadeWidth);
  EXPECT_EQ(back.m_dOutsideVolume, 0.3);
  // Not stored: flags, reference and cut-off values keep their defaults.
  EXPECT_EQ(back.m_flagsSound, 0u);
  EXPECT_EQ(back.m_dCutOffDistance, 30.0);

  // Cuts at 0, 40, 80 and 120, then every 3 bytes up to 204 of 206. Each must fail and leave the
  // volume at 1.0 rather than the stored 0.75, even once the first 128 bytes are complete, so a
  // read may change the item only after the whole record has been read.
  for (size_t cut = 0; cut < bytes.size(); cut += (cut < 120 ? 40 : 3)) {
    S3DScene::SoundItem fresh;
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(ReadData(fresh, part), 1) << cut;
    EXPECT_EQ(fresh.GetPlayer(), nullptr) << cut;
    EXPECT_EQ(fresh.m_dVolume, 1.0) << cut;
  }

  // An identifier naming no player leaves the reference empty.
  S3DScene::Camera notAPlayer;
  mapper.Name(&notAPlayer, u"voice");
  S3DScene::SoundItem other;
  // Starts with a player set, so the null below proves that the read cleared it. The read itself
  // still succeeds.
  other.SetPlayer(&player);
  ASSERT_EQ(ReadData(other, bytes), 0);
  EXPECT_EQ(other.GetPlayer(), nullptr);
}

}  // namespace s3d_scene_sound_item_test
