// Checks scene documents whose compositions nest one another through
// "sub_composition" and "subcomp_instance" items: chains, cycles, fan-out,
// placed and dynamic instances, with "sound_item" and "lens_flare" items
// among them. The bytes are read as a "scene" document (its imports and
// assets open nothing: the folder does not exist; the document is given a
// silent sound "snd" and an image "img" afterwards), the first composition
// is instantiated in a scene with a camera through a composition manager's
// tag tables (its machine under the document policy), reset and stepped
// ten frames with the pre-render pass, dynamic instances and sound
// instances made and removed and every lens flare located on the way.
// Nothing may overread, leak or hang, and no sub-composition or sound item
// may keep more instances than its cap.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_lens_flare_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DLensFlareSerializer;
using ZorvikGL::S3DSoundItemSerializer;
using ZorvikGL::S3DSubCompositionSerializer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

// Every sound item of composition checked against its cap, a sound
// instance started on each and, with churn, the oldest removed; every lens
// flare located in scene.
void CheckSoundAndFlares(Composition& composition, S3DScene& scene, bool churn) {
  SSystem::SPointerArray<ItemSerializer> sounds;
  composition.ListItemsOfClass(sounds, &S3DSoundItemSerializer::m_RuntimeClass);
  for (unsigned i = 0; i < sounds.GetLength(); ++i) {
    auto* sound = vkl_cast<S3DSoundItemSerializer>(sounds[i]);
    if (sound == nullptr) {
      continue;
    }
    const ZorvikGL::S3DVector at{1.0 * i, 0.0, 2.0};
    sound->StartInstance(0.5, &at);
    const std::vector<S3DSoundItemSerializer::Instance*> held = sound->GetInstances();
    if (held.size() > SSystem::kMaxSoundItemInstances) {
      std::abort();
    }
    if (churn && !held.empty()) {
      sound->RemoveInstance(held.back());
    }
  }
  SSystem::SPointerArray<ItemSerializer> flares;
  composition.ListItemsOfClass(flares, &S3DLensFlareSerializer::m_RuntimeClass);
  for (unsigned i = 0; i < flares.GetLength(); ++i) {
    if (auto* flare = vkl_cast<S3DLensFlareSerializer>(flares[i])) {
      S3DLensFlareSerializer::View view;
      flare->Locate(&scene, view);
    }
  }
}

// Every sub-composition item of the tree, instances included, checked
// against the cap; one dynamic instance made and one removed on each.
void CheckItems(Composition& composition, unsigned depth, bool churn) {
  SSystem::SPointerArray<ItemSerializer> items;
  composition.ListItemsOfClass(items, &S3DSubCompositionSerializer::m_RuntimeClass);
  for (unsigned i = 0; i < items.GetLength(); ++i) {
    auto* sub = vkl_cast<S3DSubCompositionSerializer>(items[i]);
    if (sub == nullptr) {
      continue;
    }
    if (sub->GetInstanceCount() > SSystem::kMaxSubCompositionInstances) {
      std::abort();
    }
    if (churn) {
      sub->CreateDynamicInstance();
      if (sub->GetDynamicCount() > 1) {
        sub->RemoveInstance(sub->GetDynamicInstance(0));
      }
    }
    if (depth < SSystem::kMaxSubCompositionDepth + 1) {
      if (Composition* main = sub->GetMainInstance()) {
        CheckItems(*main, depth + 1, false);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 14) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SXMLDocument document;
  document.ReadDocument(bytes.data(), size, nullptr);
  SXMLDocument* element = ZorvikFuzz::FirstElement(document);
  if (element == nullptr) {
    return 0;
  }
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer composer(&manager);
  if (composer.ReadDocument(*element, u"/nonexistent/fuzz") != 0) {
    return 0;
  }
  auto* image = new ZorvikGL::ZGLImage;
  image->CreateBuffer(4, 4, ZorvikGL::formatARGB, 32, 0, 1, 0);
  composer.AddAssetObject(u"img", static_cast<ZorvikGL::ZGLImageObject*>(image), u"image", u"", u"", nullptr);
  composer.AddAssetObject(u"snd", new ZorvikGL::ZGLAudioPlayer, u"audio", u"", u"", nullptr);
  SSystem::SObjectArray<SSystem::SString> ids;
  composer.ListCompositionIds(ids, false);
  if (ids.GetLength() == 0) {
    return 0;
  }
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera camera;
  S3DScene scene;
  scene.GetRootSpace().AddItem(&camera);
  scene.SetListenerCamera(&camera);
  std::unique_ptr<Composition> composition(
      composer.CreateComposition(composer.FindComposition(ids[0]->GetString(), false), nullptr, false));
  if (composition == nullptr) {
    return 0;
  }
  scene.GetRootSpace().AddChildSpace(composition.get());
  composition->BroadcastItemEvent(u"InitializeItem", 0, 0, 0);
  composition->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  composition->m_flagPlaying = true;
  for (int frame = 0; frame < 10; ++frame) {
    scene.UpdateScene(frame % 3 == 0 ? 250 : 16);
    scene.PrepareFrame(nullptr, 1, nullptr);
    CheckItems(*composition, 0, frame % 2 == 0);
    scene.SetViewCamera(&camera);
    scene.CollisionStep();
    CheckSoundAndFlares(*composition, scene, frame % 2 == 1);
  }
  composition->BroadcastItemEvent(u"StopItem", 0, 0, 0);
  composition->BroadcastItemEvent(u"FinishItem", 0, 0, 0);
  scene.PrepareFrame(nullptr, 1, nullptr);
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  return 0;
}
