// ZorvikGL::S3DCanvasBasicController: the base of every canvas controller
// that draws. It owns the 2D placement of the controller's content on the
// canvas (position, reference point, zoom, rotation about the reference
// point, transparency, visibility: rows 0 to 5 of every such controller)
// and appends the content once for all derived classes: it puts its affine
// after the draw list's and multiplies the opacities, asks the derived
// class to Draw in its own pixel coordinates, then restores the list.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DCanvasBasicController : public S3DSceneComposer::Controller,
                                            public S3DCanvasSerializer::ImageDrawer {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasBasicController, S3DSceneComposer::Controller, S3DCanvasSerializer::ImageDrawer)

 public:
  enum : uint32_t { rowPosition = 0, rowCenter, rowZoom, rowRotation, rowTransparency, rowVisible };
  static constexpr uint32_t kBasicRowCount = 6;

  // tag: the derived class's element name (not owned).
  explicit S3DCanvasBasicController(const char16_t* tag);
  ~S3DCanvasBasicController() override;

  const S3DVector& GetPosition() const { return m_vPosition; }
  const ZGLDoublePoint& GetCenter() const { return m_ptCenter; }
  const S3DVector& GetZoom() const { return m_vZoom; }
  double GetRotation() const { return m_dRotation; }
  double GetTransparency() const { return m_dTransparency; }
  bool IsShown() const { return m_flagVisible; }

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // The reference point from exactly 16 bytes (two doubles); other sizes: 0.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  // "基本設定" for category 0.
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the drawer
  // Nothing when hidden or fully transparent; otherwise Draw under the
  // composed affine and opacity.
  void AppendDrawing(ZGLDrawImageParamList* list) override;
  bool HitTest(const ZGLDoublePoint& point) override;
  bool OnMouseMove(float x, float y) override;
  void OnMouseLeave() override;
  bool OnMouseWheel(float x, float y, float delta) override;
  bool OnButtonDown(float x, float y, int button) override;
  bool OnButtonUp(float x, float y, int button) override;

  // The controller's affine: a controller point to canvas pixels.
  ZGLAffine GetLocalAffine() const;
  // The list's transparency g combined with the controller's b (0 to 256).
  static uint32_t ComposeTransparency(uint32_t g, uint32_t b);
  // a after b: (a ∘ b)(p) = a(b(p)).
  static ZGLAffine Compose(const ZGLAffine& a, const ZGLAffine& b);
  // The controller's transparency as 0 to 256 (nearest, ties to even), or
  // more than 256 for anything at or past invisible (and not a number).
  uint32_t GetTransparencyLevel() const;

  // The derived class's draws, in its own pixel coordinates.
  virtual void Draw(ZGLDrawImageParamList* list) = 0;

 protected:
  S3DVector m_vPosition{0.0, 0.0, 0.0};
  ZGLDoublePoint m_ptCenter = {0.0, 0.0};
  S3DVector m_vZoom{1.0, 1.0, 1.0};
  double m_dRotation = 0.0;
  double m_dTransparency = 0.0;
  bool m_flagVisible = true;
};

}  // namespace ZorvikGL
