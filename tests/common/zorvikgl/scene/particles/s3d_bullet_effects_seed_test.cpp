// The composer_particles fuzz seed that puts every bullet effect on one
// bullet item, read as the fuzz target reads it (a "scene" document through
// a composition manager's tag tables, its first composition instantiated):
// the one bullet item must carry a drawer, a beam renderer, a particle, a
// sound and a sub-composition controller, each bound to the item it feeds,
// and each must show its effect within a second of frames, so the fuzzer
// starts from a document that reaches all five on the same bullets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bullet_test_support.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "support/source_path.h"

namespace {

using namespace BulletTest;
using ZorvikGL::S3DBulletDrawController;
using ZorvikGL::S3DBulletParticleController;
using ZorvikGL::S3DBulletRenderController;
using ZorvikGL::S3DBulletSoundController;
using ZorvikGL::S3DBulletSubCompositionController;
using ZorvikGL::S3DMeshBufferItemSerializer;
using ZorvikGL::S3DSoundItemSerializer;
using ZorvikGL::S3DSubCompositionSerializer;

// Loads the seed through a scene composer, instantiates its first composition, checks the
// controllers and bindings of its one bullet item, then plays 60 frames and looks for a trace of
// each effect. The recursive search gathers bullet items from the whole tree, a template picks the
// lone controller of a kind, and two counters read mesh buffers under their locks. Loading,
// binding checks and playback build on one another, so a failed ASSERT ends the test before later
// steps use a missing object.
void CollectBulletItems(ItemSerializer& item, std::vector<S3DBulletItemSerializer*>& found) {
  if (auto* bullets = vkl_cast<S3DBulletItemSerializer>(&item)) {
    found.push_back(bullets);
  }
  for (uint32_t i = 0; i < item.GetChildCount(); ++i) {
    if (ItemSerializer* child = item.GetChild(i)) {
      CollectBulletItems(*child, found);
    }
  }
}

// The one controller of type T on item (null when there is none or more).
template <typename T>
T* OnlyController(ItemSerializer& item) {
  T* only = nullptr;
  for (uint32_t i = 0; i < item.GetControllerCount(); ++i) {
    if (T* controller = vkl_cast<T>(item.GetController(i))) {
      if (only != nullptr) {
        // A second match gives the same null as no match, so the caller's single null check covers
        // both a missing and a doubled controller.
        return nullptr;
      }
      only = controller;
    }
  }
  return only;
}

uint32_t CountVertices(S3DMeshBufferItemSerializer& buffer) {
  // Held for the whole walk, since the array of buffers belongs to the item and is read element by
  // element.
  SSystem::SCriticalSection::Scope lock(buffer.GetItemLock());
  uint32_t count = 0, total = 0;
  ZorvikGL::S3DVertexBufferInterface* const* buffers = buffer.GetVertexBuffers(count);
  for (uint32_t i = 0; i < count; ++i) {
    total += buffers[i]->CountOfTotalVertices();
  }
  return total;
}

uint32_t CountInstances(S3DMeshBufferItemSerializer& buffer) {
  SSystem::SCriticalSection::Scope lock(buffer.GetItemLock());
  // One matrix is collected per instance, so the length is the instance count. It is read before
  // the lock is released at the end of the scope.
  return buffer.GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength();
}

TEST(BulletEffectsSeed, OneBulletItemCarriesAllFiveControllersAndEachShowsItsEffect) {
  EngineScope engine;
  std::ifstream in(ZorvikTest::SourcePath("fuzz/corpus/composer_particles/one_bullet_every_effect"),
                   std::ios::binary);
  // Stops here if the seed cannot be opened; otherwise the text would be empty and the failure
  // would look like a parsing problem.
  ASSERT_TRUE(in);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Declared before the composer, which is given a pointer to it, and so destroyed after it.
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer composer(&manager);
  std::unique_ptr<SSystem::SXMLDocument> parsed = ParseXML(text);
  // Points into the parsed tree, so parsed has to stay alive while element is in use.
  SSystem::SXMLDocument* element = FirstElement(*parsed);
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(element->m_strTag, u"scene");
  // The path passed along is not meant to exist, so the seed has to load without help from files
  // beside it. A result of 0 is success.
  ASSERT_EQ(composer.ReadDocument(*element, u"/nonexistent/fuzz"), 0);
  SSystem::SObjectArray<SSystem::SString> ids;
  composer.ListCompositionIds(ids, false);
  ASSERT_GT(ids.GetLength(), 0u);
  // Wrapped in a u16string so that the characters are compared and not the pointers.
  ASSERT_EQ(std::u16string(ids[0]->GetString()), u"host") << "the fuzz target instantiates the first composition";
  std::unique_ptr<Composition> c(
      composer.CreateComposition(composer.FindComposition(ids[0]->GetString(), false), nullptr, false));
  ASSERT_NE(c, nullptr);

  std::vector<S3DBulletItemSerializer*> pools;
  CollectBulletItems(*c, pools);
  ASSERT_EQ(pools.size(), 1u) << "one bullet item";
  S3DBulletItemSerializer& bullets = *pools[0];
  // Together with the five lookups below, a count of 5 leaves no room for an additional controller
  // on the item.
  EXPECT_EQ(bullets.GetControllerCount(), 5u);
  auto* drawer = OnlyController<S3DBulletDrawController>(bullets);
  auto* beam = OnlyController<S3DBulletRenderController>(bullets);
  auto* particle = OnlyController<S3DBulletParticleController>(bullets);
  auto* sound = OnlyController<S3DBulletSoundController>(bullets);
  auto* nested = OnlyController<S3DBulletSubCompositionController>(bullets);
  ASSERT_NE(drawer, nullptr);
  ASSERT_NE(beam, nullptr);
  ASSERT_NE(particle, nullptr);
  ASSERT_NE(sound, nullptr);
  ASSERT_NE(nested, nullptr);

  auto* beams = vkl_cast<S3DMeshBufferItemSerializer>(c->FindItem(u"beams"));
  auto* points = vkl_cast<S3DMeshBufferItemSerializer>(c->FindItem(u"points"));
  auto* sparks = vkl_cast<S3DParticleSerializer>(c->FindItem(u"sparks"));
  auto* bang = vkl_cast<S3DSoundItemSerializer>(c->FindItem(u"bang"));
  auto* wind = vkl_cast<S3DSoundItemSerializer>(c->FindItem(u"wind"));
  auto* warhead = vkl_cast<S3DSubCompositionSerializer>(c->FindItem(u"warhead"));
  auto* flash = vkl_cast<S3DSubCompositionSerializer>(c->FindItem(u"flash"));
  // Checks all seven at once, because the bindings are compared with these pointers and the frame
  // loop dereferences them.
  ASSERT_TRUE(beams && points && sparks && bang && wind && warhead && flash) << "the fed items are there";
  EXPECT_EQ(drawer->GetRenderTarget(), static_cast<ZorvikGL::S3DParticleRenderTarget*>(points));
  EXPECT_EQ(beam->GetMeshBuffer(), beams);
  EXPECT_EQ(particle->GetEmitter(), sparks);
  // Some items serve two roles: bang plays for launch and hit, flash is placed for launch and hit,
  // and warhead stands for both warhead and drop. The peaks taken below therefore count both uses
  // of an item together.
  EXPECT_EQ(sound->GetSoundItem(S3DBulletSoundController::soundFire), bang);
  EXPECT_EQ(sound->GetSoundItem(S3DBulletSoundController::soundHit), bang);
  EXPECT_EQ(sound->GetSoundItem(S3DBulletSoundController::soundWindNoise), wind);
  EXPECT_EQ(nested->GetItem(S3DBulletSubCompositionController::groupWarhead), warhead);
  EXPECT_EQ(nested->GetItem(S3DBulletSubCompositionController::groupFire), flash);
  EXPECT_EQ(nested->GetItem(S3DBulletSubCompositionController::groupHit), flash);
  EXPECT_EQ(nested->GetItem(S3DBulletSubCompositionController::groupDrop), warhead);

  // The fuzz target's frame: the scene's update, then the fed items'
  // frame preparation and the pre-render pass that draws the bullets.
  ZorvikGL::S3DScene::Camera camera;
  ZorvikGL::S3DScene scene;
  scene.GetRootSpace().AddItem(&camera);
  scene.SetCurrentCamera(&camera);
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(c.get()), 0);
  // Rewinds before playback is switched on, so the frames below run from the start of the
  // timeline.
  c->ResetTimeline();
  c->m_flagPlaying = true;
  uint32_t drawn = 0, built = 0, live = 0, launches = 0, winds = 0, nestedMost = 0, flashes = 0;
  // 60 frames of 16 ms make 960 ms, just under one second.
  for (int frame = 0; frame < 60; ++frame) {
    scene.UpdateScene(16);
    beams->PrepareFrame(&scene);
    points->PrepareFrame(&scene);
    warhead->PrepareFrame(nullptr);
    flash->PrepareFrame(nullptr);
    for (uint32_t i = 0; i < c->GetChildCount(); ++i) {
      c->GetChild(i)->OnPrepareClass(&scene, S3DScene::classPrerender);
    }
    // Read after the pre-render pass, which is what draws the bullets. Maxima are kept because an
    // effect may be over by the last frame; one frame that showed it is enough to leave the value
    // above 0.
    drawn = std::max(drawn, CountInstances(*points));
    built = std::max(built, CountVertices(*beams));
    live = std::max(live, sparks->GetParticleCount());
    launches = std::max<uint32_t>(launches, uint32_t(bang->GetInstances().size()));
    winds = std::max<uint32_t>(winds, uint32_t(wind->GetInstances().size()));
    nestedMost = std::max(nestedMost, warhead->GetDynamicCount());
    flashes = std::max(flashes, flash->GetDynamicCount());
  }
  // Unlike the peaks, this looks at the pool after the last frame, so at least one bullet must
  // still be in it then.
  EXPECT_GT(bullets.GetPool().GetBullets().GetLength(), 0u) << "both batteries fire";
  EXPECT_GT(drawn, 0u) << "the drawer hands its bullets to its mesh buffer";
  EXPECT_GT(built, 0u) << "the beam renderer builds into its mesh buffer";
  EXPECT_GT(live, 0u) << "the particle controller feeds its emitter in flight";
  EXPECT_GT(launches, 0u) << "launch sounds play";
  EXPECT_GT(winds, 0u) << "bullets carry wind noises";
  EXPECT_GT(nestedMost, 0u) << "warheads and drops ride on the bullets";
  EXPECT_GT(flashes, 0u) << "launch instances are placed";
  // The composition is owned by c and the camera lives on the stack, so both are taken out of the
  // root space before their own destructors run.
  scene.GetRootSpace().RemoveChildSpace(c.get());
  scene.GetRootSpace().DetachAllItems();
}

}  // namespace
