// Checks scene documents whose compositions nest one another through
// "sub_composition" and "subcomp_instance" items: chains, cycles, fan-out,
// placed and dynamic instances. The bytes are read as a "scene" document
// (its imports and assets open nothing: the folder does not exist), the
// first composition is instantiated in a scene through a composition
// manager's tag tables (its machine under the document policy), reset and
// stepped ten frames with the pre-render pass, dynamic instances made and
// removed on the way. Nothing may overread, leak or hang, and no
// sub-composition item may keep more instances than the cap.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DSubCompositionSerializer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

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
  SSystem::SObjectArray<SSystem::SString> ids;
  composer.ListCompositionIds(ids, false);
  if (ids.GetLength() == 0) {
    return 0;
  }
  S3DScene scene;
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
  }
  composition->BroadcastItemEvent(u"StopItem", 0, 0, 0);
  composition->BroadcastItemEvent(u"FinishItem", 0, 0, 0);
  scene.PrepareFrame(nullptr, 1, nullptr);
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  return 0;
}
