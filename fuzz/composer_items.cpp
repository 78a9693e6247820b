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

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_collider_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DSceneComposer;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  FuzzComposer composer;
  ZorvikFuzz::ReadComposition(composer, data, size);
  return 0;
}
