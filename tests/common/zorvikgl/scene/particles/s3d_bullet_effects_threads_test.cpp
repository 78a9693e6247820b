// A bullet item carrying a drawer, a beam renderer with lightning strands,
// a particle controller, a sub-composition controller and a sound
// controller (launch sounds and wind noises on sound items), fed by two
// batteries, for a thousand frames: the batteries fire from two threads
// (as child spaces of a scene may) while the frame thread updates and
// draws the bullets and prepares and steps the sub-composition items (so
// that launch instances are placed while the items walk theirs), and a
// third thread prepares the mesh buffer as a scene's frame preparation
// would. Run under the sanitizers (and ThreadSanitizer) it shows the lock
// order holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../sound/sound_item_test_support.h"
#include "bullet_test_support.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace {

using namespace BulletTest;
using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DMeshBufferItemSerializer;
using ZorvikGL::S3DSoundItemSerializer;
using ZorvikGL::S3DSubCompositionSerializer;

TEST(BulletEffects, AThousandFramesOfEveryEffectAndTwoBatteriesOnSeveralThreads) {
  EngineScope engine;
  SoundItemTest::PlayerLog log;
  S3DCompositionManager manager;
  BulletComposer document{&manager};

  auto sub = [](const std::string& id) {
    return "<sub_composition id='" + id + "'><ref_composition value='boom'/><comp_visible value='false'/>"
           "</sub_composition>";
  };
  const std::string host =
      "<composition id='host'><space><children>" + sub("warhead") + sub("fire") + sub("drops") +
      "<particle_emitter id='e'><render_target value='m'/><emission_count value='0'/><use_duration value='true'/>"
      "<life_duration value='0.2'/></particle_emitter>"
      "<mesh_buffer id='m'><dynamic_mesh value='dynamic'/></mesh_buffer>"
      "<sound_item id='bang'><sound value='snd'/><max_instance value='64'/></sound_item>"
      "<sound_item id='wind'><sound value='snd'/><loop value='true'/><position value='0 1 0'/></sound_item>"
      "<bullet id='b'><bullet_life value='0.3'/><bullet_fadeout value='0.1'/><max_track_count value='8'/>"
      "<controllers>"
      "<bullet_drawer id='d'><render_target value='m'/></bullet_drawer>"
      "<beam_renderer id='r'><render_target value='m'/><thunder_count value='2'/><thunder_joint value='4'/>"
      "</beam_renderer>"
      "<beam_renderer id='r2'><render_target value='m'/><shape_type value='tube'/><h_division value='6'/>"
      "</beam_renderer>"
      "<bullet_particle id='p'><particle_target value='e'/><timing value='flight'/><gen_count value='30'/>"
      "</bullet_particle>"
      "<bullet_subcomp id='s'><bullet_subcomp value='warhead'/><fire_effect_subcomp value='fire'/>"
      "<drop_subcomp value='drops'/><drop_interval value='0.1'/></bullet_subcomp>"
      "<bullet_sound id='n'><fire_sound value='bang'/><wind_noise_sound value='wind'/></bullet_sound>"
      "</controllers></bullet>"
      "<battery id='a1'><bullet_item value='b'/><scatter_type value='3d_random'/><interval value='0'/>"
      "<fire_count value='2'/></battery>"
      "<battery id='a2'><bullet_item value='b'/><scatter_type value='2d_random'/><interval value='0'/>"
      "<fire_count value='1'/></battery>"
      "</children></space></composition>";
  const std::string boom =
      "<composition id='boom' total_frames='6' frames_per_sec='60' frame_scale='1'><space><children/></space>"
      "</composition>";
  std::unique_ptr<SSystem::SXMLDocument> parsed =
      ParseXML("<scene><compositions>" + host + boom + "</compositions></scene>");
  ASSERT_EQ(document.ReadDocument(*FirstElement(*parsed), u"."), 0);
  ASSERT_EQ(document.AddAssetObject(u"snd", new ZorvikGL::ZGLAudioPlayer(new SoundItemTest::StandInPlayer(&log), true),
                                    u"audio", u"", u"", nullptr),
            0);
  std::unique_ptr<Composition> c(
      document.CreateComposition(document.S3DSceneComposer::FindComposition(u"host", true), nullptr, false));
  ASSERT_NE(c, nullptr);
  auto* bullets = vkl_cast<S3DBulletItemSerializer>(c->FindItem(u"b"));
  auto* first = vkl_cast<S3DBatteryItemSerializer>(c->FindItem(u"a1"));
  auto* second = vkl_cast<S3DBatteryItemSerializer>(c->FindItem(u"a2"));
  auto* buffer = vkl_cast<S3DMeshBufferItemSerializer>(c->FindItem(u"m"));
  auto* emitter = vkl_cast<S3DParticleSerializer>(c->FindItem(u"e"));
  ASSERT_NE(bullets, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(bullets->GetControllerCount(), 6u);
  std::vector<S3DSubCompositionSerializer*> items;
  for (const char16_t* id : {u"warhead", u"fire", u"drops"}) {
    items.push_back(vkl_cast<S3DSubCompositionSerializer>(c->FindItem(id)));
    ASSERT_NE(items.back(), nullptr);
  }
  std::vector<S3DSoundItemSerializer*> sounds;
  for (const char16_t* id : {u"bang", u"wind"}) {
    sounds.push_back(vkl_cast<S3DSoundItemSerializer>(c->FindItem(id)));
    ASSERT_NE(sounds.back(), nullptr);
    sounds.back()->ResolveAllReferences(c.get());
  }
  // In a scene with a current camera, so that the wind noises follow their
  // bullets; the test runs the items' frame work itself.
  ZorvikGL::S3DScene::Camera camera;
  ZorvikGL::S3DScene scene;
  scene.GetRootSpace().AddItem(&camera);
  scene.SetCurrentCamera(&camera);
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(c.get()), 0);
  auto* probe = new ProbeBulletController;
  bullets->AddController(probe);

  constexpr int kFrames = 1000;
  std::atomic<bool> done{false};
  std::atomic<int> frame{0}, fired{0};
  std::atomic<uint32_t> meshes{0}, drops{0}, instances{0};
  std::atomic<size_t> winds{0};
  auto await = [](std::atomic<int>& counter, int value) {
    for (int now = counter.load(); now < value; now = counter.load()) {
      counter.wait(now);
    }
  };
  // Each battery fires frame f once the frame thread released it, as an
  // item of a child space updated on a worker would: the pool holds a
  // frame's worth of bullets, not its cap.
  auto fire = [&](S3DBatteryItemSerializer* battery) {
    for (int f = 0; f < kFrames; ++f) {
      await(frame, f + 1);
      battery->UpdateControllers(nullptr, 16);
      fired.fetch_add(1);
      fired.notify_all();
    }
  };
  std::thread one(fire, first), two(fire, second);
  // The mesh buffer's refresh empties its buffers and pushed instances, as
  // a scene's frame preparation does.
  std::thread side([&] {
    for (int f = frame.load(); !done.load(); f = frame.load()) {
      buffer->PrepareFrame(nullptr);
      frame.wait(f);
    }
  });
  for (int f = 0; f < kFrames; ++f) {
    await(fired, 2 * f);
    frame.store(f + 1);
    frame.notify_all();
    // The sub-composition items delete what was removed and step their
    // instances while the batteries place launch instances in them.
    for (S3DSubCompositionSerializer* item : items) {
      item->PrepareFrame(nullptr);
      item->Update(nullptr, 16);
    }
    drops.store(std::max(drops.load(), items[2]->GetDynamicCount()));
    bullets->UpdateControllers(nullptr, 16);
    emitter->UpdateControllers(nullptr, 16);
    for (S3DSoundItemSerializer* sound : sounds) {
      sound->Update(&scene, 16);
      winds.store(std::max<size_t>(winds.load(), sounds[1]->GetInstances().size()));
    }
    bullets->GetPool().DrawBullets(nullptr);
    emitter->DrawParticles(nullptr);
    {
      SSystem::SCriticalSection::Scope lock(buffer->GetItemLock());
      meshes.store(std::max(meshes.load(), buffer->GetSlotBuffer(0)->GetMeshCount()));
      instances.store(
          std::max(instances.load(), buffer->GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength()));
    }
  }
  one.join();
  two.join();
  done = true;
  frame.store(kFrames + 1);
  frame.notify_all();
  side.join();

  EXPECT_EQ(probe->unlockedCalls, 0) << "every hook under the pool's lock";
  EXPECT_GT(probe->launched.size(), size_t(kFrames)) << "both batteries fired";
  EXPECT_GT(instances.load(), 0u) << "the drawer and the emitter handed instances over";
  EXPECT_GT(meshes.load(), 0u) << "the beam renderers built into the buffer";
  EXPECT_GT(drops.load(), 0u) << "bullets dropped instances";
  EXPECT_GT(winds.load(), 0u) << "bullets carried wind noises";
  EXPECT_GT(log.plays.load(), kFrames) << "launch sounds and wind noises played";
  EXPECT_LE(bullets->GetPool().GetBullets().GetLength(), SSystem::kMaxBulletsPerPool);
  {
    SSystem::SCriticalSection::Scope lock(bullets->GetPool().GetLock());
    bullets->GetPool().ClearBullets();
  }
  EXPECT_EQ(items[0]->GetDynamicCount(), 0u) << "the warheads left with their bullets";
  EXPECT_TRUE(sounds[1]->GetInstances().empty()) << "the wind noises left with their bullets";
  scene.GetRootSpace().RemoveChildSpace(c.get());
}

}  // namespace
