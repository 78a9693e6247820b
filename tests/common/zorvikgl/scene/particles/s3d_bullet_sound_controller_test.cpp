// The "bullet_sound" controller: launch and hit sounds started at the
// bullet in their sound item's space, the wind noise attached to each
// bullet, moved with it (for a laser, to the point of its beam nearest the
// camera) and faded with its opacity, removed when the bullet goes, and the
// parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../sound/sound_item_test_support.h"
#include "bullet_test_support.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

// Named, since the folder builds as one unit with the other bullet tests.
namespace BulletSoundTest {

using namespace BulletTest;
using B = ZorvikGL::S3DBulletSoundController;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSoundItemSerializer;
using SoundItemTest::PlayerLog;
using SoundItemTest::StandInPlayer;
using SoundInstance = S3DSoundItemSerializer::Instance;

struct BulletSound : ::testing::Test {
  EngineScope engine;
  PlayerLog log;
  BulletComposer document;
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera camera;
  std::unique_ptr<Composition> host;
  S3DScene scene;
  S3DBulletItemSerializer* item = nullptr;
  B* controller = nullptr;

  // A host composition with the sound items "fire" (moved to (10, 0, 0)),
  // "hit" and "wind" (turned a quarter about y and moved to (0, 5, 0))
  // playing "snd", and a bullet item "b" whose controller "c" has the given
  // parameters; in a scene whose current camera sits at the origin.
  void Make(const std::string& parameters) {
    auto sound = [](const std::string& id, const std::string& extra) {
      return "<sound_item id='" + id + "'><sound value='snd'/><loop value='true'/>" + extra + "</sound_item>";
    };
    const std::string hostText =
        "<composition id='host'><space><children>" + sound("fire", "<position value='10 0 0'/>") +
        sound("hit", "") + sound("wind", "<position value='0 5 0'/>") +
        "<bullet id='b'><controllers><bullet_sound id='c'>" + parameters +
        "</bullet_sound></controllers></bullet></children></space></composition>";
    std::unique_ptr<SSystem::SXMLDocument> parsed =
        ParseXML("<scene><compositions>" + hostText + "</compositions></scene>");
    ASSERT_EQ(document.ReadDocument(*FirstElement(*parsed), u"."), 0);
    // Reading a document starts its assets afresh.
    auto* player = new ZorvikGL::ZGLAudioPlayer(new StandInPlayer(&log), true);
    ASSERT_EQ(document.AddAssetObject(u"snd", player, u"audio", u"", u"", nullptr), 0);
    host.reset(document.CreateComposition(document.S3DSceneComposer::FindComposition(u"host", true), nullptr, false));
    ASSERT_NE(host, nullptr);
    for (const char16_t* id : {u"fire", u"hit", u"wind"}) {
      ASSERT_NE(Sound(id), nullptr);
      Sound(id)->ResolveAllReferences(host.get());
      ASSERT_NE(Sound(id)->GetSoundResource(), nullptr);
    }
    Sound(u"wind")->SetLocalMatrix({0, 0, 1, 0, 1, 0, -1, 0, 0});
    item = vkl_cast<S3DBulletItemSerializer>(host->FindItem(u"b"));
    ASSERT_NE(item, nullptr);
    controller = vkl_cast<B>(item->GetControllerByID(u"c"));
    ASSERT_NE(controller, nullptr);
    scene.GetRootSpace().AddItem(&camera);
    scene.SetCurrentCamera(&camera);
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(host.get()), 0);
  }
  void TearDown() override {
    if (item != nullptr) {
      SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
      item->GetPool().ClearBullets();
    }
    if (host != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(host.get());
    }
  }
  S3DSoundItemSerializer* Sound(const char16_t* id) {
    return vkl_cast<S3DSoundItemSerializer>(host->FindItem(id));
  }
  Bullet* Launch(const S3DVector& position, const S3DVector& velocity = {1, 0, 0}) {
    Bullet* b = item->GetPool().SpawnBullet(position, velocity, 1.0f, nullptr);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Runs the controller's update for one bullet under the pool's lock.
  void Follow(Bullet* b) {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    Bullet* list[1] = {b};
    controller->OnUpdateBullets(&item->GetPool(), 0.016f, list, 1);
  }
  SoundInstance* Wind(Bullet* b) {
    B::SoundInstancePtr* sound = B::FindSoundInstance(b);
    return sound != nullptr ? sound->GetInstance() : nullptr;
  }
};

void ExpectVector(const S3DVector& v, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-9) << what;
  EXPECT_NEAR(v.y, y, 1e-9) << what;
  EXPECT_NEAR(v.z, z, 1e-9) << what;
}

TEST_F(BulletSound, LaunchesPlayAtTheBulletInTheSoundItemsSpace) {
  Make("<fire_sound value='fire'/><fire_volume value='0.5'/><wind_noise_sound value='wind'/>"
       "<wind_noise_volume value='0.25'/>");
  Bullet* b = Launch({2, 3, 4});
  ASSERT_EQ(Sound(u"fire")->GetInstances().size(), 1u);
  SoundInstance* fire = Sound(u"fire")->GetInstances()[0];
  ExpectVector(fire->m_vPosition, -8, 3, 4, "the bullet seen from the item at (10, 0, 0)");
  EXPECT_DOUBLE_EQ(fire->m_dFactor, 0.5);
  EXPECT_NE(fire->m_pPlayer, nullptr) << "started at once";
  ASSERT_EQ(b->attachmentCount, 1u);
  SoundInstance* wind = Wind(b);
  ASSERT_NE(wind, nullptr);
  EXPECT_TRUE(Sound(u"wind")->HoldsInstance(wind));
  // (2, −2, 4) turned back a quarter about y.
  ExpectVector(wind->m_vPosition, -4, -2, 2, "the bullet seen from the turned item at (0, 5, 0)");
  EXPECT_DOUBLE_EQ(wind->m_dFactor, 0.25) << "the wind noise starts at wind_noise_volume";
  EXPECT_TRUE(Sound(u"hit")->GetInstances().empty());
}

// Volumes of 0 or less (or not a number) play nothing; unbound paths and
// paths naming another kind of item are skipped.
TEST_F(BulletSound, SilentVolumesAndUnboundPathsPlayNothing) {
  Make("");
  struct Case {
    const char16_t* fire;
    double fireVolume;
    const char16_t* wind;
    double windVolume;
    size_t fires, winds;
  } const cases[] = {
      {u"fire", 0.0, u"wind", 1.0, 0, 1},
      {u"fire", -1.0, u"", 1.0, 0, 0},
      {u"fire", std::nan(""), u"wind", std::nan(""), 0, 0},
      {u"fire", 1.0, u"wind", 0.0, 1, 0},
      {u"b", 1.0, u"b", 1.0, 0, 0},
      {u"nowhere", 1.0, u"", 1.0, 0, 0},
      {u"", 1.0, u"wind", -0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.fire) + " " + std::to_string(c.fireVolume) + " " + Utf8(c.wind) + " " +
                 std::to_string(c.windVolume));
    controller->SetCommandParameter(B::rowFireSound, c.fire);
    controller->SetScalarParameter(B::rowFireVolume, c.fireVolume);
    controller->SetCommandParameter(B::rowWindNoiseSound, c.wind);
    controller->SetScalarParameter(B::rowWindNoiseVolume, c.windVolume);
    Bullet* b = Launch({0, 0, 1});
    EXPECT_EQ(Sound(u"fire")->GetInstances().size(), c.fires);
    EXPECT_EQ(Sound(u"wind")->GetInstances().size(), c.winds);
    EXPECT_EQ(b->attachmentCount, c.winds);
    Follow(b);
    EXPECT_EQ(Sound(u"wind")->GetInstances().size(), c.winds) << "an update starts no wind noise";
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    item->GetPool().ClearBullets();
    for (SoundInstance* instance : Sound(u"fire")->GetInstances()) {
      Sound(u"fire")->RemoveInstance(instance);
    }
    EXPECT_TRUE(Sound(u"wind")->GetInstances().empty()) << "the wind noise left with its bullet";
  }
}

TEST_F(BulletSound, HitsPlayAtTheBulletNotAtTheReportedPoint) {
  Make("<hit_sound value='hit'/><hit_volume value='0.75'/>");
  Bullet* b = Launch({1, 2, 3});
  const float point[3] = {7, 7, 7}, normal[3] = {0, 0, 1};
  {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    controller->OnBulletHit(&item->GetPool(), nullptr, nullptr, point, normal, b, 0);
  }
  ASSERT_EQ(Sound(u"hit")->GetInstances().size(), 1u);
  ExpectVector(Sound(u"hit")->GetInstances()[0]->m_vPosition, 1, 2, 3, "at the bullet");
  EXPECT_DOUBLE_EQ(Sound(u"hit")->GetInstances()[0]->m_dFactor, 0.75);
  EXPECT_EQ(b->attachmentCount, 0u) << "a hit sound is not kept";
  controller->SetScalarParameter(B::rowHitVolume, 0.0);
  {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    controller->OnBulletHit(&item->GetPool(), nullptr, nullptr, point, normal, b, 0);
  }
  EXPECT_EQ(Sound(u"hit")->GetInstances().size(), 1u) << "hit_volume 0 plays nothing";
}

// The wind noise's volume is the bullet's opacity / 255 from the first
// update on, whatever wind_noise_volume was; the player follows it at the
// sound item's next update.
TEST_F(BulletSound, TheWindNoiseFollowsTheBulletsFade) {
  Make("<wind_noise_sound value='wind'/><wind_noise_volume value='0.3'/>");
  Sound(u"wind")->SetLocalMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
  Bullet* b = Launch({0, 5, 2});
  SoundInstance* wind = Wind(b);
  ASSERT_NE(wind, nullptr);
  ASSERT_NE(wind->m_pPlayer, nullptr);
  for (uint32_t opacity : {255u, 128u, 40u, 0u}) {
    SCOPED_TRACE(opacity);
    b->opacity = opacity;
    b->position = {0, 5, 1.0 + opacity / 64.0};
    Follow(b);
    EXPECT_DOUBLE_EQ(wind->m_dFactor, opacity / 255.0);
    ExpectVector(wind->m_vPosition, 0, 0, 1.0 + opacity / 64.0, "moved with the bullet, in the item's space");
    Sound(u"wind")->Update(&scene, 16);
    S3DMatrix matrix;
    S3DVector global;
    Sound(u"wind")->GetGlobalTransformation(&matrix, &global);
    float expected[2];
    Sound(u"wind")->ComputeVolumes(matrix, b->position, opacity / 255.0, expected);
    const std::vector<float> given = SoundItemTest::Volumes(wind->m_pPlayer);
    EXPECT_EQ(given[0], expected[0]);
    EXPECT_EQ(given[1], expected[1]);
  }
  EXPECT_EQ(SoundItemTest::Volumes(wind->m_pPlayer)[0], 0.0f) << "opacity 0 is silent";
}

// For a laser pool the wind noise sits at the point of the beam (trail
// point 1 to trail point 0) nearest the camera, held to the beam's ends.
TEST_F(BulletSound, ALasersWindNoiseSitsWhereItsBeamPassesNearestTheCamera) {
  Make("<wind_noise_sound value='wind'/>");
  Sound(u"wind")->SetLocalMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
  Sound(u"wind")->SetLocalPosition({0, 0, 0});
  struct Case {
    S3DVector tail, head;
    uint32_t trailCount;
    S3DVector expected;
  } const cases[] = {
      {{-4, 1, 0}, {4, 1, 0}, 1, {0, 1, 0}},       // the camera beside the middle
      {{2, 1, 0}, {6, 1, 0}, 1, {2, 1, 0}},        // held to the tail
      {{-6, 1, 0}, {-2, 1, 0}, 1, {-2, 1, 0}},     // held to the head
      {{-4, 3, 4}, {4, 3, 4}, 3, {0, 3, 4}},       // a longer trail uses its first segment
      {{1, 1, 1}, {1, 1, 1.000001}, 1, {9, 9, 9}}, // |u| ≤ 1e−5: the bullet's position
      {{-4, 1, 0}, {4, 1, 0}, 0, {9, 9, 9}},       // no trail: the bullet's position
  };
  Bullet* b = Launch({9, 9, 9});
  SoundInstance* wind = Wind(b);
  ASSERT_NE(wind, nullptr);
  item->GetPool().m_nFlags |= Pool::poolLaser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.x);
    b->Trail()[0] = c.head;
    b->Trail()[1] = c.tail;
    b->trailCount = c.trailCount;
    Follow(b);
    ExpectVector(wind->m_vPosition, c.expected.x, c.expected.y, c.expected.z, "nearest point");
  }
  item->GetPool().m_nFlags &= ~Pool::poolLaser;
  b->trailCount = 1;
  Follow(b);
  ExpectVector(wind->m_vPosition, 9, 9, 9, "another pool uses the bullet's position");
  camera.SetLocalPosition({0, 1, 50});
  item->GetPool().m_nFlags |= Pool::poolLaser;
  b->Trail()[0] = {0, 1, 0};
  b->Trail()[1] = {0, 1, 100};
  Follow(b);
  ExpectVector(wind->m_vPosition, 0, 1, 50, "the camera's own position counts");
}

TEST_F(BulletSound, TheWindNoiseLeavesWithItsBullet) {
  Make("<wind_noise_sound value='wind'/>");
  Bullet* first = Launch({0, 0, 1});
  ASSERT_NE(Wind(first), nullptr);
  // Not started twice for one bullet.
  {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    controller->OnBulletLaunched(&item->GetPool(), first);
  }
  EXPECT_EQ(first->attachmentCount, 1u);
  EXPECT_EQ(Sound(u"wind")->GetInstances().size(), 1u);
  // A bullet with its eight slots taken gets none.
  Bullet* full = item->GetPool().NewBullet();
  for (uint32_t i = 0; i < S3DBulletItemInterface::kMaxAttachments; ++i) {
    ASSERT_TRUE(full->Attach(new B::SoundInstancePtr(nullptr, nullptr)));
  }
  {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    controller->OnBulletLaunched(&item->GetPool(), full);
  }
  EXPECT_EQ(Sound(u"wind")->GetInstances().size(), 1u) << "no wind noise without a free slot";
  item->GetPool().DeleteBullet(full);
  // Deleting the bullet removes its instance; the player goes back to the pool.
  const unsigned pooled = Sound(u"wind")->GetPooledPlayerCount();
  {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    item->GetPool().ClearBullets();
  }
  EXPECT_TRUE(Sound(u"wind")->GetInstances().empty());
  EXPECT_EQ(Sound(u"wind")->GetPooledPlayerCount(), pooled + 1);
}

// A wind noise the sound item dropped (its own instance limit) is no
// longer moved, and removing it with its bullet finds nothing.
TEST_F(BulletSound, ADroppedWindNoiseIsNotMovedAndRemovesNothing) {
  Make("<wind_noise_sound value='wind'/>");
  Sound(u"wind")->SetIntegerParameter(S3DSoundItemSerializer::rowMaxInstance, 1);
  Sound(u"wind")->SetLocalMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
  Bullet* first = Launch({1, 5, 0});
  Bullet* second = Launch({2, 5, 0});
  ASSERT_NE(B::FindSoundInstance(first), nullptr) << "its SoundInstancePtr stays attached";
  EXPECT_FALSE(Sound(u"wind")->HoldsInstance(Wind(first))) << "trimmed by the second";
  ASSERT_TRUE(Sound(u"wind")->HoldsInstance(Wind(second)));
  const S3DVector before = Wind(second)->m_vPosition;
  first->position = {0, 0, 0};
  Follow(first);
  ExpectVector(Wind(second)->m_vPosition, before.x, before.y, before.z, "the other instance is not moved");
  {
    SSystem::SCriticalSection::Scope lock(item->GetPool().GetLock());
    item->GetPool().ClearBullets();
  }
  EXPECT_TRUE(Sound(u"wind")->GetInstances().empty());
}

// Without a scene camera the wind noise is not moved.
TEST_F(BulletSound, WithoutACameraTheWindNoiseStaysPut) {
  Make("<wind_noise_sound value='wind'/><wind_noise_volume value='0.5'/>");
  Sound(u"wind")->SetLocalMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
  Bullet* b = Launch({0, 5, 3});
  scene.SetCurrentCamera(nullptr);
  b->position = {0, 0, 0};
  b->opacity = 10;
  Follow(b);
  ExpectVector(Wind(b)->m_vPosition, 0, 0, 3, "where it started");
  EXPECT_DOUBLE_EQ(Wind(b)->m_dFactor, 0.5);
}

TEST_F(BulletSound, Parameters) {
  Make("<fire_sound value='fire'/><hit_volume value='0.5'/><wind_noise_sound value='wind'/>");
  EXPECT_EQ(Utf8(controller->GetTag()), "bullet_sound");
  ASSERT_EQ(controller->GetParameterCount(), 6u);
  const char* const ids[6] = {"fire_sound", "fire_volume", "hit_sound", "hit_volume", "wind_noise_sound",
                              "wind_noise_volume"};
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(Utf8(controller->GetParameterID(i)), ids[i]);
    EXPECT_EQ(controller->GetParameterAttributes(i), i % 2 == 0 ? 0x5u : 0x41u);
    EXPECT_EQ(controller->GetParameterType(i),
              i % 2 == 0 ? int32_t(S3DSceneComposer::typeSelector) : int32_t(S3DSceneComposer::typeScalar));
    double low = -1, high = -1;
    controller->GetParameterRange(i, low, high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 1.0);
    EXPECT_TRUE(controller->IsParameterValidation(i));
  }
  EXPECT_DOUBLE_EQ(controller->GetScalarParameter(B::rowFireVolume), 1.0) << "the default";
  EXPECT_DOUBLE_EQ(controller->GetScalarParameter(B::rowHitVolume), 0.5);
  EXPECT_EQ(Utf8(controller->GetCommandParameter(B::rowHitSound)), "");
  SSystem::SObjectArray<SSystem::SString> paths;
  ASSERT_TRUE(controller->GetParameterEnumeration(B::rowHitSound, paths));
  EXPECT_EQ(paths.GetLength(), 3u) << "the sound items only";
  EXPECT_EQ(controller->GetSoundItem(B::soundFire), Sound(u"fire"));
  controller->SetCommandParameter(B::rowFireSound, u"b");
  EXPECT_EQ(controller->GetSoundItem(B::soundFire), nullptr) << "bound without a class check, used as none";
  EXPECT_EQ(controller->ResolveReferences(host.get(), item, 0x2) & 0x2, 0u) << "no unresolved path is reported";
  controller->SetCommandParameter(B::rowFireSound, u"fire");
  EXPECT_EQ(controller->GetSoundItem(B::soundFire), Sound(u"fire"));
  const std::string text = Written(*item);
  for (const char* expected : {"fire_sound", "wind_noise_sound", "hit_volume"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  }
}

}  // namespace BulletSoundTest
