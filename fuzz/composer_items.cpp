// Checks arbitrary text as the items of a scene document's composition:
// a document whose tags are "space", "light", "camera", "model" and the
// controllers "probe" (a flag word of its own) and "collider_controller",
// with one style and one model asset, reads the first element (a
// "composition" element, or any element taken as the composition's space)
// into a composition; the composition's timeline is played, sought, its
// hooks are called, paths looked up, every third named item removed, and it
// is written and read again. Reading must end without overreads, leaks or
// undefined arithmetic however the elements are broken, and neither the
// names nor the nesting of spaces may pass their caps.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_collider_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

// Shadow maps past this many pixels are not made here: the harness would
// only time the allocation of images the scene's own caps allow.
constexpr int64_t kMaxPreparedShadowPixels = 256 * 256;

class ProbeController : public S3DSceneComposer::Controller {
 public:
  ProbeController() : Controller(u"probe") { AddParameterDescriptor(u"flags", S3DSceneComposer::typeInteger, 0, nullptr); }
  int32_t GetIntegerParameter(uint32_t index) override { return index == 0 ? static_cast<int32_t>(GetFlags()) : 0; }
  void SetIntegerParameter(uint32_t index, int32_t value) override {
    if (index == 0) {
      SetFlags(static_cast<uint32_t>(value));
    }
  }
};

class FuzzComposer : public S3DSceneComposer {
 public:
  FuzzComposer() {
    auto* marker = new ZorvikGL::S3DModelMarker;
    marker->kind = ZorvikGL::markerCollider;
    marker->radius = 0.5f;
    m_model.m_mapMarker.Insert(u"arm", marker);
    auto* style = new SXMLDocument;
    style->m_nKind = SXMLDocument::nodeElement;
    style->m_strTag = u"look";
    SXMLDocument* position = style->NewDocument();
    position->m_nKind = SXMLDocument::nodeElement;
    position->m_strTag = u"position";
    position->SetAttrString(u"value", u"1 2 3");
    style->m_arrayChildren.Add(position);
    SetStyle(u"look", style);
  }
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const SSystem::SString name(tag);
    VKLObject* object = nullptr;
    if (name == u"space") {
      object = SpaceSerializer::CreateObject();
    } else if (name == u"light") {
      object = LightSerializer::CreateObject();
    } else if (name == u"camera") {
      object = CameraSerializer::CreateObject();
    } else if (name == u"model") {
      object = ModelSerializer::CreateObject();
    }
    return vkl_cast<ItemSerializer>(object);
  }
  Controller* CreateController(const char16_t* tag) override {
    const SSystem::SString name(tag);
    if (name == u"probe") {
      return new ProbeController;
    }
    if (name == u"collider_controller") {
      return vkl_cast<Controller>(ColliderController::CreateObject());
    }
    return nullptr;
  }
  ZorvikGL::S3DModelBuffer* GetAssetModel(const char16_t* id) override {
    return SSystem::SString(id) == u"box" ? &m_model : nullptr;
  }

 private:
  ZorvikGL::S3DModelBuffer m_model;
};

SXMLDocument* FirstElement(SXMLDocument& node) {
  for (SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SXMLDocument::nodeElement) {
      return child;
    }
  }
  return nullptr;
}

void CheckCaps(Composition& composition) {
  if (composition.GetNamedItemCount() > SSystem::kMaxCompositionNamedItems ||
      composition.GetSubtreeDepth(SSystem::kMaxSceneSpaceDepth + 1) > SSystem::kMaxSceneSpaceDepth) {
    std::abort();
  }
}

// Runs the hooks over the tree, items and spaces alike.
void CallHooks(ItemSerializer& item, S3DScene& scene, ZorvikGL::S3DCollision& collision, unsigned depth) {
  item.OnSetRenderMode(1);
  item.OnPrepareClass(&scene, S3DScene::classBeginFrame);
  item.OnBuildCollision(&scene, &collision);
  item.OnRender(&scene, nullptr, 0, 0);
  auto* light = vkl_cast<S3DSceneComposer::LightSerializer>(&item);
  if (light == nullptr || int64_t{light->nWidth} * light->nHeight <= kMaxPreparedShadowPixels) {
    item.OnPrepareResources(nullptr, 0);
  }
  if (depth > 8) {
    return;
  }
  const uint32_t count = item.GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (ItemSerializer* child = item.GetChild(i)) {
      CallHooks(*child, scene, collision, depth + 1);
    }
  }
}

void Exercise(Composition& composition, S3DScene& scene) {
  CheckCaps(composition);
  composition.m_flagPlaying = true;
  for (uint32_t elapsed : {16u, 50u, 0u, 1000u}) {
    composition.Update(&scene, elapsed);
  }
  composition.PostTimelineFrame(7.5);
  composition.Update(&scene, 16);
  for (double frame : {0.0, 3.0, 1e12, -5.0}) {
    for (int32_t mode = 0; mode < 4; ++mode) {
      composition.Seek(frame, mode);
    }
  }
  ZorvikGL::S3DCollision collision;
  CallHooks(composition, scene, collision, 0);
  composition.NotifyControllers(&scene, 0, nullptr);
  composition.BroadcastItemEvent(u"StartItem", 0, 0, 0);
  composition.ResolveReferences(&composition, 0xF);
  for (const char16_t* path : {u"a", u"\\a", u"a\\b", u"a@b", u"", u"\\"}) {
    composition.FindItem(path);
    composition.FindItemPath(path);
  }
  SSystem::SObjectArray<SSystem::SString> paths;
  composition.ListItemPaths(paths, &S3DSceneComposer::ItemSerializer::m_RuntimeClass, nullptr);
  for (unsigned i = 0; i < paths.GetLength(); i += 3) {
    ItemSerializer* item = composition.FindItem(paths[i]->GetString());
    S3DSceneComposer::SpaceSerializer* parent = item != nullptr ? item->GetParentSpaceSerializer() : nullptr;
    composition.QueueRemoval(Composition::removeItems, {parent, item, 0});
  }
  composition.FlushDelayedRemovals();
  composition.ReleaseDelayedRemovals();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SXMLDocument document;
  document.ReadDocument(bytes.data(), bytes.size(), nullptr);
  SXMLDocument* element = FirstElement(document);
  if (element == nullptr) {
    return 0;
  }
  FuzzComposer composer;
  S3DSceneComposer::CompositionInfo info;
  if (element->m_strTag == u"composition") {
    info.ReadXML(*element);
  } else {
    info.m_xmlRootSpace.CopyFrom(*element);
  }
  S3DScene scene;
  std::unique_ptr<Composition> composition(composer.CreateComposition(&info, nullptr, size % 2 == 1));
  if (composition == nullptr) {
    std::abort();
  }
  Exercise(*composition, scene);
  // Written and read again.
  S3DSceneComposer::CompositionInfo again;
  composition->WriteXML(nullptr, again.m_xmlRootSpace, 0);
  std::unique_ptr<Composition> copy(composer.CreateComposition(&again, nullptr, false));
  if (copy == nullptr) {
    std::abort();
  }
  CheckCaps(*copy);
  return 0;
}
