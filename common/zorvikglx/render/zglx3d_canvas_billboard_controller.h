// ZorvikGL::S3DCanvasBillboardController: the "canvas_billboard" controller.
// It draws 2D sprites on its canvas where points of the 3D scene appear:
// each source it owns names a scene point and a list of sprite entries;
// every draw projects the point with the scene's current view and
// projection and draws the entries there, scaled with the perspective.
// Every update ages the sources, and those that say they are finished are
// deleted. The basic controller's placement applies on top.
//
// The source list is walked under the controller's recursive lock by both
// the update and the draw; a source may call back into the controller (add
// a source, walk again): a removal during a walk only empties the slot, and
// the list closes up when the outermost walk ends.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API S3DCanvasBillboardController : public S3DCanvasBasicController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasBillboardController, S3DCanvasBasicController)

 public:
  // An image that entries name by index (null: an empty slot) and the part
  // of it drawn.
  struct SPRITE_IMAGE {
    ZGLImageObject* pImage;
    ZGLImageRect rect;
  };
  struct SPRITE_ENTRY {
    uint32_t nImage;
    float xOffset, yOffset;
    float xScale, yScale;
    int32_t nTransparency;  // 0 to 256
  };
  // What a source gives for one draw (zeroed by the caller).
  struct BILLBOARD {
    float x, y, z;  // the point in the scene
    uint32_t nCount;
    const SPRITE_ENTRY* pEntries;  // the source's
  };
  class Source;

  // Near distances are held within these.
  static constexpr double kNearestDistance = 0.0001;
  static constexpr double kFarthestNear = 0.1;

  S3DCanvasBillboardController();
  // Deletes the sources; the images are not the controller's.
  ~S3DCanvasBillboardController() override;
  // The creation function of the "canvas_billboard" tag.
  static VKLObject* CreateObject();

  // Takes source (null is ignored); it is drawn from the next draw on.
  void AddSource(Source* source);
  // The number of sources held (finished ones go at the next update).
  unsigned GetSourceCount();
  // Slot index shows rect of image (borrowed; null empties the slot); the
  // slots up to index are made.
  void SetSpriteImage(uint32_t index, ZGLImageObject* image, const ZGLImageRect& rect);
  unsigned GetSpriteImageCount() const { return static_cast<unsigned>(m_arrayImages.size()); }
  void SetSpriteScale(float x, float y);
  SSystem::SCriticalSection& GetLock() { return m_csSources; }

  // Ages the sources; the finished ones are deleted.
  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;
  void Draw(ZGLDrawImageParamList* list) override;

 private:
  void DrawSource(ZGLDrawImageParamList* list, S3DScene* scene, Source* source, double nearDistance);
  // Ends a walk; the outermost closes up the emptied slots.
  void EndWalk();

  std::vector<SPRITE_IMAGE> m_arrayImages;
  float m_fpScaleX = 1.0f;
  float m_fpScaleY = 1.0f;
  SSystem::SCriticalSection m_csSources;
  std::vector<Source*> m_arraySources;
  int m_nWalks = 0;
};

// A point in the scene with its sprites, owned by the controller.
class ZORVIK_API S3DCanvasBillboardController::Source : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Source, SSystem::SObject)

 public:
  // 1 when the source is finished (it is then deleted).
  virtual int32_t Update(S3DCanvasBillboardController* controller, uint32_t elapsedMs) = 0;
  virtual void GetBillboard(S3DCanvasBillboardController* controller, BILLBOARD* out) = 0;
};

}  // namespace ZorvikGL
