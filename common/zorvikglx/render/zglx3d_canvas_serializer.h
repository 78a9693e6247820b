// ZorvikGL::S3DCanvasSerializer: the "canvas" item, a 2D drawing surface
// inside a composition. It is an item sprite (shown as a plane in the scene,
// "frame_3d", or as a layer over the view, "view_2d") joined with the
// composer's item side. It draws nothing itself: every enabled controller
// that is an ImageDrawer appends draws to its draw list (the last controller
// first, so the first one ends on top), and every effective ImageEffector
// post-processes its frame buffer, the buffer and the canvas's work image
// taking turns as source and target. Pointer input that reaches the sprite
// goes to the drawers, the first one first.
//
// The canvas point (width / 2 + centre x, height / 2 + centre y) lands on the
// item's origin in "frame_3d", where the local matrix carries the extra
// factor 1 / view3d_scale (view3d_scale canvas pixels make one scene unit),
// and on the projection centre in "view_2d", where the canvas width spans
// the horizontal view angle view2d_angle.
//
// Locks: the controller lock (the item side's critical section) before the
// canvas lock; the sprite's lock becomes the scene's shared mutex once the
// composition notifies the item with its scene, so the scene's frame work
// and the sprite tree's changes of this canvas exclude each other.
//
// Sizes that the document gives (canvas_width, canvas_height) make no
// buffer and no work image when either is 0 or less, over kMaxImageSide, or
// the pixels over kMaxImageBlockBytes: the canvas is then drawn without a
// buffer (one trace line says so).
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/render/zglx3d_scene_item_sprite.h"

namespace ZorvikGL {

class ZGLDrawImageParamList;
class ZGLPaintContextInterface;

class ZORVIK_API S3DCanvasSerializer : public S3DSceneComposerItemJoin<S3DSceneItemSprite> {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasSerializer, S3DSceneItemSprite, S3DSceneComposer::ItemCommonSerializer)

 public:
  class ImageDrawer;
  class ImageEffector;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;

  enum : uint32_t {
    rowCanvasWidth = 19,
    rowCanvasHeight,
    rowFrameBuffer,
    rowBackAlpha,
    rowCenter,
    rowCoordsMode,
    rowDepthMaskOp,
    rowView3DScale,
    rowView2DAngle,
    rowFitViewAngle,
    rowFitViewPosition,
  };
  static constexpr uint32_t kCanvasRowCount = 30;
  static const PARAMETER_DESCRIPTOR_TABLE kCanvasTable;
  static const char16_t* const kCoordsModeNames[2];
  static const char16_t* const kDepthMaskNames[5];
  // The render class of the canvas ("effect3").
  static constexpr int32_t kCanvasRenderClass = 20;
  // The sprite flag that marks a canvas shown as a plane in the scene.
  static constexpr uint32_t spriteFlagScenePlane = 0x4;
  // The buffer's and the work image's flags.
  static constexpr uint64_t kCanvasImageFlags = 0x100;

  S3DCanvasSerializer();
  // The work image, then the item side (controllers included), then the
  // item sprite.
  ~S3DCanvasSerializer() override;
  // The creation function of the "canvas" tag.
  static VKLObject* CreateObject();
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  int32_t GetCanvasWidth() const { return m_nCanvasWidth; }
  int32_t GetCanvasHeight() const { return m_nCanvasHeight; }
  bool IsFrameBufferOn() const { return m_flagFrameBuffer; }
  uint8_t GetBackAlpha() const { return m_nBackAlpha; }
  const ZGLDoublePoint& GetCanvasCenter() const { return m_ptCenter; }
  double GetView3DScale() const { return m_dView3DScale; }
  double GetView2DAngle() const { return m_dView2DAngle; }
  int32_t GetDepthMaskOp() const { return m_nExtraDrawFeature; }
  // The canvas point that lands on the item's origin or the view's centre.
  ZGLDoublePoint GetPivot() const;
  SSystem::SCriticalSection& GetCanvasLock() { return m_csCanvas; }
  ZGLImage& GetWorkImage() { return m_imageWork; }
  // The binary form of a point row (two doubles, 16 bytes): a null buffer
  // asks the size; any other size than 16 moves nothing and gives 0.
  static uint32_t GetPointBinary(const ZGLDoublePoint& point, void* buffer, uint32_t bytes);
  static uint32_t SetPointBinary(ZGLDoublePoint& point, const void* data, uint32_t bytes);
  // Whether a size the document gave can be made into a 32-bit image.
  static bool IsImageSizeAllowed(int32_t width, int32_t height);

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // An unknown text keeps the mode or the depth operation.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // canvas_center from exactly 16 bytes (two doubles); other sizes: 0.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Which rows this item uses: no toon, border, collision or distance
  // hiding; the depth operation only unbuffered in "frame_3d", the scale
  // only in "frame_3d", the angle rows only in "view_2d".
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the local matrix: in "frame_3d" divided by view3d_scale
  void SetLocalMatrix(const S3DMatrix& matrix) override;
  void ApplyRotationZoom() override;

  // The angle that makes the canvas width span the composition's view
  // width: 2 atan(centre x / screen z).
  void FitViewAngle();
  // In "view_2d": the place and turn that put the canvas, in "frame_3d",
  // where the 2D view shows it.
  void FitViewPosition();

  // ---- the item's frame work
  // Update the buffer, keep the pivot, set the mode's sprite flag, ask for
  // a repaint when a drawer or an effective effector is present, then the
  // item sprite's own frame preparation.
  void PrepareFrame(S3DScene* scene) override;
  // Releases, recreates or creates the frame buffer as the size and
  // canvas_framebuffer say.
  void UpdateFrameBuffer();
  // The scene's shared mutex becomes the sprite's lock, then the base.
  void NotifyControllers(S3DScene* scene, uint64_t view, ZGLSecondaryViewProducer* producer) override;
  int LockScene(int64_t milliseconds) override;
  int UnlockScene() override;
  int GetSceneLockCount() override;

  // ---- the sprite side
  // The drawers' draws, the last controller first.
  void DrawForm(ZGLDrawImageParamList* list) override;
  // The effectors over the painted buffer, the last controller first.
  ZGLImageObject* ApplyFilters(ZGLPaintContextInterface* context, ZGLImageObject* target,
                               ZGLImageObject* source) override;
  ZGLSprite* GetHitSpriteAt(ZGLDoublePoint* point) override;
  bool IsHitSprite(double x, double y) override;
  // Whether an enabled drawer, the first one first, is hit at point.
  bool HitTestDrawers(const ZGLDoublePoint& point);
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  // The button of a pointer word: bits 16 to 23, 1 and 2 kept, else 0.
  static int ButtonOf(uint64_t flags);

  // The drawer or effector side of a controller, null when it has none.
  static ImageDrawer* AsDrawer(S3DSceneComposer::Controller* controller);
  static ImageEffector* AsEffector(S3DSceneComposer::Controller* controller);

 private:
  // The first enabled drawer whose handler takes the event.
  template <class Handler>
  bool RouteToDrawers(Handler&& handler);
  bool HasRepaintingController();
  void SetBackAlpha(double value);
  void SetView2DAngle(double degrees);
  void KeepPivot();
  S3DScene::Camera* FindFitCamera(S3DSceneComposer::Composition* composition);

  int32_t m_nCanvasWidth = 1280;
  int32_t m_nCanvasHeight = 720;
  bool m_flagFrameBuffer = true;
  bool m_flagStereo = false;
  uint8_t m_nBackAlpha = 0;
  ZGLDoublePoint m_ptCenter = {0.0, 0.0};
  double m_dView3DScale = 100.0;
  double m_dView2DAngle = 60.0;
  SSystem::SCriticalSection m_csCanvas;
  ZGLImage m_imageWork;
  // Whether the refused size was traced already (one line per size).
  int32_t m_nTracedWidth = 0;
  int32_t m_nTracedHeight = 0;
};

// What a drawing controller of a canvas offers: its draws, appended under
// the canvas's affine and transparency, and pointer input in canvas pixels.
class ZORVIK_API S3DCanvasSerializer::ImageDrawer {
  VKL_DECLARE_INTERFACE_CLASS(ImageDrawer)

 public:
  virtual ~ImageDrawer() = default;
  virtual void AppendDrawing(ZGLDrawImageParamList* list) = 0;
  virtual bool HitTest(const ZGLDoublePoint& point) = 0;
  // True when the event is taken.
  virtual bool OnMouseMove(float x, float y) = 0;
  virtual void OnMouseLeave() = 0;
  // delta: the wheel delta / 256.
  virtual bool OnMouseWheel(float x, float y, float delta) = 0;
  // button: 0, 1 or 2.
  virtual bool OnButtonDown(float x, float y, int button) = 0;
  virtual bool OnButtonUp(float x, float y, int button) = 0;
};

// What an effect controller of a canvas offers: whether it changes the
// picture now, and the effect from source into target (where it needs an
// output); the image that then holds the result.
class ZORVIK_API S3DCanvasSerializer::ImageEffector {
  VKL_DECLARE_INTERFACE_CLASS(ImageEffector)

 public:
  virtual ~ImageEffector() = default;
  virtual bool IsEffective() = 0;
  virtual ZGLImageObject* ApplyEffect(ZGLPaintContextInterface* context, ZGLImageObject* target,
                                      ZGLImageObject* source) = 0;
};

}  // namespace ZorvikGL
