// Checks scene-document elements of the canvas kinds: the bytes are read as
// a composition, or as a whole "scene" document (its files refused by the
// document's read policy: the base folder does not exist), through a
// composition manager's tag tables (canvases with image, form, text,
// billboard, blur and media-track controllers among them; texts decoded as
// "c_string" too) over a document that holds a small basic-form asset
// "form" and an image "red"; shown by a scene sprite and run for a few
// frames: each canvas small enough gets a software buffer, so its drawers
// paint and its effectors run; the pointer moves, presses and wheels over
// it in both modes, the view is fitted, the timeline is sought in the four
// modes (the tracks follow it, nested compositions play), and the
// composition is written and read again. Nothing may overread, leak, hang
// or recurse without end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DCanvasSerializer;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

// Canvases up to this many pixels are painted in software.
constexpr int64_t kPaintedPixels = 128 * 128;

void Exercise(S3DCanvasSerializer& canvas, uint32_t seed) {
  if (S3DCanvasSerializer::IsImageSizeAllowed(canvas.GetCanvasWidth(), canvas.GetCanvasHeight()) &&
      int64_t{canvas.GetCanvasWidth()} * canvas.GetCanvasHeight() <= kPaintedPixels) {
    canvas.CreateBuffer(canvas.GetCanvasWidth(), canvas.GetCanvasHeight(), 0, 32, 0, false, false, 2);
  }
  const double x = (seed & 0xFF) - 16.0, y = ((seed >> 8) & 0xFF) - 16.0;
  canvas.OnMouseMove(x, y, 0, 0);
  canvas.OnButtonDown(x, y, uint64_t{seed} << 16, 0);
  canvas.OnButtonUp(x, y, uint64_t{seed} << 8, 0);
  canvas.OnMouseWheel(static_cast<int>(seed) - 128, x, y, 0, 0);
  canvas.IsHitSprite(x, y);
  canvas.OnMouseLeave(0, 0);
  ZorvikGL::ZGLDrawImageParamList list;
  canvas.DrawForm(&list);
  canvas.SetBooleanParameter(S3DCanvasSerializer::rowFitViewAngle, true);
  canvas.SetBooleanParameter(S3DCanvasSerializer::rowFitViewPosition, true);
}

void ExerciseTree(ItemSerializer& item, ZorvikGL::S3DScene* scene, unsigned depth, uint32_t seed) {
  if (auto* canvas = vkl_cast<S3DCanvasSerializer>(&item)) {
    canvas->NotifyControllers(scene, 0, nullptr);
    Exercise(*canvas, seed);
  }
  if (depth > 8) {
    return;
  }
  for (uint32_t i = 0; i < item.GetChildCount(); ++i) {
    if (ItemSerializer* child = item.GetChild(i)) {
      ExerciseTree(*child, scene, depth + 1, seed * 31 + i);
    }
  }
}

// One form with a button over the image "red".
const char* const kFormAsset =
    "<zkt4_basic_form><resources><image id='red'/></resources><image_sets><image_set id='b'>"
    "<image ref_id='red' frame_id='normal'/></image_set></image_sets><forms><form id='main' width='32' height='16'>"
    "<button id='ok' imgset='b' x='2' y='2' width='8' height='8'/></form></forms></zkt4_basic_form>";

void AddAssets(S3DSceneComposer& composer) {
  auto image = std::make_unique<ZorvikGL::ZGLMultiImage>();
  if (image->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32) == 0) {
    composer.AddAsset(composer.GetAssets(), u"red", image.release(), u"image", u"", u"", nullptr);
  }
  auto parser = std::make_unique<ZorvikGL::ZGLBasicFormParser>();
  parser->SetParentProducer(&composer.GetAssets().TextureLibrary());
  SXMLDocument form;
  form.ReadDocument(reinterpret_cast<const uint8_t*>(kFormAsset), std::strlen(kFormAsset), nullptr);
  parser->ReadDocument(&form);
  parser->RelinkResources(&composer.GetAssets().TextureLibrary());
  composer.AddAsset(composer.GetAssets(), u"form", parser.release(), u"basic_form", u"", u"", nullptr);
}

// The composition of the bytes: a "scene" document's first composition
// (info then belongs to composer), else the first element read as one.
S3DSceneComposer::CompositionInfo* ReadInfo(S3DSceneComposer& composer, SXMLDocument& document,
                                            S3DSceneComposer::CompositionInfo& own) {
  SXMLDocument* root = ZorvikFuzz::FirstElement(document);
  if (root != nullptr && root->m_strTag == u"scene") {
    composer.ReadDocument(*root, u"/nonexistent/fuzz/base");
    SSystem::SObjectArray<SSystem::SString> ids;
    composer.ListCompositionIds(ids, false);
    return ids.GetLength() != 0 ? composer.FindComposition(ids[0]->GetString(), false) : nullptr;
  }
  return ZorvikFuzz::ReadCompositionInfo(document, own) ? &own : nullptr;
}

void ReadAsDocument(const uint8_t* data, size_t size) {
  SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer composer(&manager);
  S3DSceneComposer::CompositionInfo own;
  S3DSceneComposer::CompositionInfo* read = ReadInfo(composer, document, own);
  if (read == nullptr) {
    return;
  }
  // After the document's own (reading a document clears the store).
  AddAssets(composer);
  S3DSceneComposer::CompositionInfo& info = *read;
  ZorvikGL::S3DSceneSprite scene;
  ZorvikGL::S3DScene::Camera camera;
  scene.GetRootSpace().AddItem(&camera);
  scene.SetCurrentCamera(&camera);
  std::unique_ptr<Composition> composition(composer.CreateComposition(&info, nullptr, false));
  if (composition == nullptr) {
    std::abort();
  }
  scene.GetRootSpace().AddChildSpace(composition.get());
  composition->ResetTimeline();
  composition->m_flagPlaying = true;
  const uint32_t seed = size > 0 ? data[size - 1] : 0;
  for (int frame = 0; frame < 4; ++frame) {
    scene.UpdateScene(16);
    scene.PrepareFrame(&camera, 0, nullptr);
    ExerciseTree(*composition, &scene, 0, seed + frame);
  }
  // The timeline, as the tracks follow it: steps, a jump, a pause of the
  // clock, a reset, far and negative frames.
  for (const auto& [frame, mode] : {std::pair<double, int32_t>{1, 0}, {2, 0}, {400, 2}, {401, 1}, {402, 0},
                                    {30, 2}, {0, 3}, {1e9, 2}, {-60, 2}, {5, 0}}) {
    composition->Seek(frame, mode);
    ExerciseTree(*composition, &scene, 0, seed + static_cast<uint32_t>(mode));
  }
  composition->BroadcastItemEvent(u"StopItem", 0, 0, 0);
  ZorvikFuzz::CheckCaps(*composition);
  SXMLDocument written;
  composition->WriteXML(nullptr, written, 0);
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  composition.reset();
  S3DSceneComposer::CompositionInfo again;
  again.m_xmlRootSpace.CopyFrom(written);
  std::unique_ptr<Composition> reread(composer.CreateComposition(&again, nullptr, false));
  reread.reset();
  scene.GetRootSpace().DetachAllItems();
}

}  // namespace

// The system's font configuration, loaded once with the leak check off: its
// parser keeps a block it never frees, which is the library's and not the
// input's.
static void LoadFontConfiguration() {
  __lsan_disable();
  ZorvikGL::ZGLFont font;
  const ZorvikGL::ZGLFontStyle style{0, 16, u"Default"};
  font.SetStyle(&style);
  __lsan_enable();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), LoadFontConfiguration(), true);
  (void)started;
  if (size > 1 << 14) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  ReadAsDocument(bytes.data(), size);
  return 0;
}
