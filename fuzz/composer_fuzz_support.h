// What the fuzzers of scene-document compositions share: the first element
// of a read document, the caps every composition keeps, and a run of a
// composition (its timeline played, posted and sought in the four modes, the
// item hooks over the tree, paths looked up, every third named item queued
// for removal and collected).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikFuzz {

using SSystem::SXMLDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

// Shadow maps past this many pixels are not made here: the harness would
// only time the allocation of images the scene's own caps allow.
inline constexpr int64_t kMaxPreparedShadowPixels = 256 * 256;

inline SXMLDocument* FirstElement(SXMLDocument& node) {
  for (SXMLDocument* child : node.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SXMLDocument::nodeElement) {
      return child;
    }
  }
  return nullptr;
}

// The composition the first element of a read document describes (a
// "composition" element, or any element taken as the composition's space);
// false when the document holds no element.
inline bool ReadCompositionInfo(SXMLDocument& document, S3DSceneComposer::CompositionInfo& info) {
  SXMLDocument* element = FirstElement(document);
  if (element == nullptr) {
    return false;
  }
  if (element->m_strTag == u"composition") {
    info.ReadXML(*element);
  } else {
    info.m_xmlRootSpace.CopyFrom(*element);
  }
  return true;
}

inline void CheckCaps(Composition& composition) {
  if (composition.GetNamedItemCount() > SSystem::kMaxCompositionNamedItems ||
      composition.GetSubtreeDepth(SSystem::kMaxSceneSpaceDepth + 1) > SSystem::kMaxSceneSpaceDepth) {
    std::abort();
  }
}

// Runs the hooks over the tree, items and spaces alike.
inline void CallHooks(ItemSerializer& item, S3DScene& scene, ZorvikGL::S3DCollision& collision, unsigned depth) {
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

inline void Exercise(Composition& composition, S3DScene& scene) {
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

// Reads the first element of the bytes (a "composition" element, or any
// element taken as the composition's space) into a composition of composer,
// runs it, writes it and reads it again; the caps hold throughout.
inline void ReadComposition(S3DSceneComposer& composer, const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SXMLDocument document;
  document.ReadDocument(bytes.data(), bytes.size(), nullptr);
  S3DSceneComposer::CompositionInfo info;
  if (!ReadCompositionInfo(document, info)) {
    return;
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
}

// A scene drawn on this thread through the software renderer into a 16 × 16
// picture, a camera at the origin looking along +z.
struct SoftwareScene {
  ZorvikGL::ZGLMultiImage picture;
  ZorvikGL::S3DSoftwareBufferedRenderer renderer;
  S3DScene scene;
  S3DScene::Camera camera;

  // False when the picture is not made.
  bool Start(double nearest) {
    if (picture.CreateBuffer(16, 16, ZorvikGL::formatARGB, 32) != 0) {
      return false;
    }
    scene.SetWorkerLimit(0);
    scene.SetRenderContexts(&renderer, nullptr, nullptr);
    scene.SetRenderTarget(&picture, nullptr, nullptr, nullptr, nullptr);
    S3DScene::ScreenParameter screen;
    screen.fpCenterX = screen.fpCenterY = 8;
    screen.fpScreenZ = 16;
    screen.fpNear = nearest;
    scene.SetScreenParameter(&screen);
    scene.GetRootSpace().AddItem(&camera);
    return true;
  }
};

}  // namespace ZorvikFuzz
