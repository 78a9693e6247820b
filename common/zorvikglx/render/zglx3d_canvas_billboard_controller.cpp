// ZorvikGL::S3DCanvasBillboardController: projected sprites of scene points.
#include "common/zorvikglx/render/zglx3d_canvas_billboard_controller.h"

#include <algorithm>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"

namespace ZorvikGL {

// Turns scene points into image draws on the canvas, with the sources as the only supplier of
// points and sprite entries. OnUpdate lets each source age and deletes the finished ones; Draw
// asks each remaining source for its billboard, and DrawSource projects the point and appends one
// image per usable entry. Entries refer to images by slot index, so the slots set by
// SetSpriteImage are looked up at each draw. The sources, the image slots and the walk count share
// one lock.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasBillboardController, "ZorvikGL::S3DCanvasBillboardController",
                               &S3DCanvasBasicController::m_RuntimeClass, &S3DCanvasBillboardController::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCanvasBillboardController::Source, "ZorvikGL::S3DCanvasBillboardController::Source",
                            SSystem::SObject)

S3DCanvasBillboardController::S3DCanvasBillboardController() : S3DCanvasBasicController(u"canvas_billboard") {}

S3DCanvasBillboardController::~S3DCanvasBillboardController() {
  for (Source* source : m_arraySources) {
    delete source;
  }
}

VKLObject* S3DCanvasBillboardController::CreateObject() {
  // The cast leads to VKLObject by way of Controller, as the basic controller also derives from
  // ImageDrawer.
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasBillboardController);
}

void S3DCanvasBillboardController::AddSource(Source* source) {
  if (source == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csSources);
  m_arraySources.push_back(source);
}

unsigned S3DCanvasBillboardController::GetSourceCount() {
  SSystem::SCriticalSection::Scope lock(m_csSources);
  return static_cast<unsigned>(std::count_if(m_arraySources.begin(), m_arraySources.end(),
                                             [](const Source* source) { return source != nullptr; }));
}

void S3DCanvasBillboardController::SetSpriteImage(uint32_t index, ZGLImageObject* image, const ZGLImageRect& rect) {
  SSystem::SCriticalSection::Scope lock(m_csSources);
  if (index >= m_arrayImages.size()) {
    // Slots made on the way hold a null image, which DrawSource skips: index 3 on an empty list
    // leaves 0 to 2 empty.
    m_arrayImages.resize(size_t{index} + 1, SPRITE_IMAGE{nullptr, {0, 0, 0, 0}});
  }
  m_arrayImages[index] = {image, rect};
}

void S3DCanvasBillboardController::SetSpriteScale(float x, float y) {
  m_fpScaleX = x;
  m_fpScaleY = y;
}

void S3DCanvasBillboardController::EndWalk() {
  // Call with the lock held. An inner walk must not erase, since that would shift the slots under
  // the index of the walk around it.
  if (--m_nWalks == 0) {
    m_arraySources.erase(std::remove(m_arraySources.begin(), m_arraySources.end(), nullptr), m_arraySources.end());
  }
}

void S3DCanvasBillboardController::OnUpdate(S3DScene*, S3DSceneComposer::ItemSerializer*, uint32_t elapsedMs) {
  SSystem::SCriticalSection::Scope lock(m_csSources);
  ++m_nWalks;
  // By index: a source may add sources while it is asked.
  for (size_t i = 0; i < m_arraySources.size(); ++i) {
    Source* source = m_arraySources[i];
    if (source != nullptr && source->Update(this, elapsedMs) == 1) {
      // Emptied before the delete, so that a call back from the source's destructor does not meet
      // the dying source. A source added during this loop is updated in the same pass, as the size
      // is read again each time.
      m_arraySources[i] = nullptr;
      delete source;
    }
  }
  EndWalk();
}

void S3DCanvasBillboardController::Draw(ZGLDrawImageParamList* list) {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DScene* scene = item != nullptr ? item->GetScene() : nullptr;
  if (scene == nullptr) {
    return;
  }
  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  // A near distance of 0.5 becomes 0.1 and 0 becomes 0.0001, so DrawSource only projects points
  // with a depth above zero.
  const double nearDistance = std::clamp(static_cast<double>(screen.fpNear), kNearestDistance, kFarthestNear);
  SSystem::SCriticalSection::Scope lock(m_csSources);
  ++m_nWalks;
  for (size_t i = 0; i < m_arraySources.size(); ++i) {
    if (Source* source = m_arraySources[i]) {
      DrawSource(list, scene, source, nearDistance);
    }
  }
  EndWalk();
}

void S3DCanvasBillboardController::DrawSource(ZGLDrawImageParamList* list, S3DScene* scene, Source* source,
                                              double nearDistance) {
  // Zeroed, so a source that fills in nothing has no entries and is skipped.
  BILLBOARD billboard{};
  source->GetBillboard(this, &billboard);
  if (billboard.nCount == 0 || billboard.pEntries == nullptr) {
    return;
  }
  S3DVector seen;
  scene->m_matView.TransformVector(seen, {billboard.x, billboard.y, billboard.z}).Subtract(seen, scene->m_vViewEye);
  if (nearDistance >= seen.z) {
    return;
  }
  double point[2] = {};
  double scale[2] = {};
  scene->ProjectPoint(point, scale, seen);
  const double gx = m_fpScaleX * scale[0], gy = m_fpScaleY * scale[1];
  for (uint32_t e = 0; e < billboard.nCount; ++e) {
    const SPRITE_ENTRY& entry = billboard.pEntries[e];
    if (entry.nImage >= m_arrayImages.size() || m_arrayImages[entry.nImage].pImage == nullptr) {
      continue;
    }
    const SPRITE_IMAGE& sprite = m_arrayImages[entry.nImage];
    const double w = entry.xScale * gx, h = entry.yScale * gy;
    // Centres the sprite on the point; the offset counts in sprite pixels, as it is scaled too.
    // With the point at 200, offset 10, width 64 and w 0.5, x is 200 + 5 - 16 = 189.
    const double x = point[0] + entry.xOffset * w - sprite.rect.w * w * 0.5;
    const double y = point[1] + entry.yOffset * h - sprite.rect.h * h * 0.5;
    const ZGLAffine affine = {static_cast<float>(w), 0.0f, 0.0f, static_cast<float>(h), static_cast<float>(x),
                              static_cast<float>(y)};
    ZGLPaintParam param{};
    // Clamped while still signed, since a negative value would turn into a huge unsigned one.
    param.nTransparency = static_cast<uint32_t>(std::clamp(entry.nTransparency, 0, 256));
    param.pAffine = &affine;
    list->AppendImage(&param, sprite.pImage, &sprite.rect);
  }
}

}  // namespace ZorvikGL
