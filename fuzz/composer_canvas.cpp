// Checks scene-document elements of the canvas kinds: the bytes are read as
// a document into a composition through a composition manager's tag tables
// (canvases with image, text, billboard and blur controllers among them;
// texts decoded as "c_string" too), shown by a scene sprite and run for a
// few frames: each canvas small enough gets a software buffer, so its
// drawers paint and its effectors run; the pointer moves, presses and
// wheels over it in both modes, the view is fitted, and the composition is
// written and read again. Nothing may overread, leak or hang.
#include <cstdint>
#include <cstdlib>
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
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"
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

void ReadAsDocument(const uint8_t* data, size_t size) {
  SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  S3DSceneComposer::CompositionInfo info;
  if (!ZorvikFuzz::ReadCompositionInfo(document, info)) {
    return;
  }
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer composer(&manager);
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
