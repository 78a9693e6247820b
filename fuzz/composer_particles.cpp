// Checks scene-document elements of the particle and projectile kinds: the
// bytes are read as a composition, or as a "scene" document whose first
// composition is instantiated (so that sub-composition items find the
// compositions they show), through a composition manager's tag tables
// (particle emitters, shooters, bullet items with their drawers, beam
// renderers, particle, sub-composition and sound controllers, batteries and
// the items that draw particles or play sounds among them), reset and run
// for a few hundred frames in a scene with a floor and a current camera, the mesh buffers and sub-composition items
// prepared and the pre-render pass handing the particles over and drawing
// the bullets every frame.
// Nothing may overread, leak or hang, no emitter may keep more particles,
// no bullet pool more bullets or longer trails and no sub-composition or
// sound item more instances than the caps.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_bullet_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_serializer.h"
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

constexpr uint64_t kParticleStepBudget = 400000;

// A slab the particles may hit.
class ParticleFloorItem : public S3DScene::Item {
 public:
  ParticleFloorItem() {
    m_nRenderClass = S3DScene::classStaticItem1;
    m_flags |= flagCollide;
  }
  void AddCollisionGeometry(S3DScene*, ZorvikGL::S3DRenderBufferInterface* collision) override {
    const float centre[3] = {0, -20, 0}, half[3] = {100, 10, 100};
    static_cast<ZorvikGL::S3DCollision*>(collision)->AddBox(centre, half, 0);
  }
};

// Checks the emitters and bullet pools against the caps and adds their
// live particles and bullets to steps.
void CheckTree(ItemSerializer& item, S3DScene& scene, unsigned depth, uint64_t& steps) {
  if (auto* emitter = vkl_cast<ZorvikGL::S3DParticleSerializer>(&item)) {
    const uint32_t live = emitter->GetParticleCount();
    if (live > SSystem::kMaxParticlesPerEmitter) {
      std::abort();
    }
    steps += live;
  }
  if (auto* bullets = vkl_cast<ZorvikGL::S3DBulletItemSerializer>(&item)) {
    ZorvikGL::S3DBulletItemInterface& pool = bullets->GetPool();
    const uint32_t live = pool.GetBullets().GetLength();
    if (live > SSystem::kMaxBulletsPerPool || pool.m_nTrailCapacity < 1 ||
        pool.m_nTrailCapacity > SSystem::kMaxBulletTrailPoints) {
      std::abort();
    }
    steps += live;
  }
  // The frame preparation of the items the bullet controllers feed: it
  // empties the mesh buffers the beams are built into and deletes the
  // sub-composition instances removed meanwhile (no scene collects them).
  if (auto* sub = vkl_cast<ZorvikGL::S3DSubCompositionSerializer>(&item)) {
    const uint32_t instances = sub->GetInstanceCount();
    if (instances > SSystem::kMaxSubCompositionInstances) {
      std::abort();
    }
    // An instance is a whole composition: sixteen steps.
    steps += 16 * uint64_t(instances);
    sub->PrepareFrame(nullptr);
  }
  if (auto* sound = vkl_cast<ZorvikGL::S3DSoundItemSerializer>(&item)) {
    const size_t instances = sound->GetInstances().size();
    if (instances > SSystem::kMaxSoundItemInstances) {
      std::abort();
    }
    steps += instances;
  }
  if (auto* mesh = vkl_cast<ZorvikGL::S3DMeshBufferItemSerializer>(&item)) {
    // The beams built last frame count toward the budget, a vertex for a
    // step (a draw may write millions).
    uint32_t count = 0;
    ZorvikGL::S3DVertexBufferInterface* const* buffers = mesh->GetVertexBuffers(count);
    for (uint32_t i = 0; i < count; ++i) {
      steps += buffers[i]->CountOfTotalVertices();
    }
    mesh->PrepareFrame(&scene);
  }
  item.OnPrepareClass(&scene, S3DScene::classPrerender);
  if (depth > 8) {
    return;
  }
  for (uint32_t i = 0; i < item.GetChildCount(); ++i) {
    if (ItemSerializer* child = item.GetChild(i)) {
      CheckTree(*child, scene, depth + 1, steps);
    }
  }
}

// The first composition of a "scene" document (null when it has none or
// the document is refused), else the composition the bytes hold.
Composition* Instantiate(S3DSceneComposer& composer, SXMLDocument& document, S3DSceneComposer::CompositionInfo& info) {
  SXMLDocument* element = ZorvikFuzz::FirstElement(document);
  if (element != nullptr && element->m_strTag == u"scene") {
    if (composer.ReadDocument(*element, u"/nonexistent/fuzz") != 0) {
      return nullptr;
    }
    SSystem::SObjectArray<SSystem::SString> ids;
    composer.ListCompositionIds(ids, false);
    if (ids.GetLength() == 0) {
      return nullptr;
    }
    return composer.CreateComposition(composer.FindComposition(ids[0]->GetString(), false), nullptr, false);
  }
  if (!ZorvikFuzz::ReadCompositionInfo(document, info)) {
    return nullptr;
  }
  Composition* composition = composer.CreateComposition(&info, nullptr, false);
  if (composition == nullptr) {
    std::abort();
  }
  return composition;
}

void ReadAsDocument(const uint8_t* data, size_t size) {
  SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  S3DSceneComposer::CompositionInfo info;
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer composer(&manager);
  // The wind noises of bullets follow them only under a camera; items
  // outlive the scene.
  S3DScene::Camera camera;
  S3DScene scene;
  ParticleFloorItem floor;
  scene.GetRootSpace().AddItem(&floor);
  scene.GetRootSpace().AddItem(&camera);
  scene.SetCurrentCamera(&camera);
  std::unique_ptr<Composition> composition(Instantiate(composer, document, info));
  if (composition == nullptr) {
    scene.GetRootSpace().DetachAllItems();
    return;
  }
  scene.GetRootSpace().AddChildSpace(composition.get());
  composition->ResetTimeline();
  composition->m_flagPlaying = true;
  // A few hundred frames, or fewer once the particles and bullets stepped so
  // far reach a budget: a full pool that collides every step takes seconds
  // a frame under the sanitizers, which the caps allow but a run cannot
  // wait for.
  uint64_t steps = 0;
  for (int frame = 0; frame < 240 && steps < kParticleStepBudget; ++frame) {
    scene.UpdateScene(frame % 7 == 3 ? 250 : 16);
    if (frame % 16 == 0) {
      scene.CollisionStep();
    }
    CheckTree(*composition, scene, 0, steps);
  }
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  composition.reset();
  scene.GetRootSpace().DetachAllItems();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 15) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  ReadAsDocument(bytes.data(), size);
  return 0;
}
