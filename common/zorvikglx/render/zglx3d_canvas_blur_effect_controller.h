// ZorvikGL::S3DCanvasBlurEffectController: the "canvas_blur_effector"
// controller, an effect of its canvas's frame buffer. On the canvas's render
// context it shifts the picture, blurs it with the device's Gaussian effect
// shaders (two axes one after the other, along one vector, or radially
// about a point), then multiplies it with a colour and adds another. Every
// pass reads the current image and writes another: the canvas's spare image
// when it differs from the current one, else the controller's own work
// image. A device without the blur shaders skips the blur only.
//
// The shift offset is kept as given and taken into 16.16 fixed point within
// the 32-bit range where it is drawn.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"

namespace ZorvikGL {

class S3DRenderContextInterface;

class ZORVIK_API S3DCanvasBlurEffectController : public S3DSceneComposer::Controller,
                                                 public S3DCanvasSerializer::ImageEffector {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasBlurEffectController, S3DSceneComposer::Controller,
                            S3DCanvasSerializer::ImageEffector)

 public:
  enum : uint32_t {
    rowBlurType = 0,
    rowCenter,
    rowDirection,
    rowOffset,
    rowGauss,
    rowUnit,
    rowPower,
    rowBrightness,
    rowColorMul,
    rowColorAdd,
  };
  static constexpr uint32_t kBlurRowCount = 10;
  enum : int32_t { blurNone = 0, blurBiaxial = 1, blurVector = 2, blurRadial = 3 };
  static const char16_t* const kBlurNames[4];
  // Offsets up to this length shift nothing.
  static constexpr double kLeastOffset = 0.01;
  static constexpr uint32_t kShiftFlags = 0x150;
  static constexpr uint32_t kBlurFlags = 0x10;
  static constexpr uint32_t kMultiplyFlags = 0x820110;
  static constexpr uint32_t kAddFlags = 0x100;

  S3DCanvasBlurEffectController();
  ~S3DCanvasBlurEffectController() override;
  // The creation function of the "canvas_blur_effector" tag.
  static VKLObject* CreateObject();

  int32_t GetBlurType() const { return m_nBlurType; }
  const ZGLDoublePoint& GetOffset() const { return m_ptOffset; }
  const ZGLDoublePoint& GetDirection() const { return m_ptDirection; }
  uint32_t GetColorMul() const { return m_rgbMul; }
  uint32_t GetColorAdd() const { return m_rgbAdd; }
  ZGLImage& GetWorkImage() { return m_imageWork; }

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // Stored as given; the slider ranges bound only the editor.
  void SetScalarParameter(uint32_t index, double value) override;
  // An unknown blur name keeps the type.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The centre and power only radially, the direction only along a vector,
  // the kernel rows with any blur.
  bool IsParameterValidation(uint32_t index) override;

  bool IsEffective() override;
  ZGLImageObject* ApplyEffect(ZGLPaintContextInterface* context, ZGLImageObject* target,
                              ZGLImageObject* source) override;

  // The image a pass writes: spare when it is not current, else the work
  // image (made the spare image's size).
  ZGLImageObject* SelectTarget(ZGLImageObject* spare, ZGLImageObject* current);
  // The step of the one-axis blur: the direction made unit long (as it is
  // when 0), times the sampling unit.
  ZGLDoublePoint GetBlurStep() const;
  // The offset in 16.16 fixed point, within the 32-bit range.
  ZGLPoint GetFixedOffset() const;

 private:
  // One pass: current drawn with flags into a cleared target; the target.
  ZGLImageObject* DrawPass(S3DRenderContextInterface* context, ZGLImageObject* spare, ZGLImageObject* current,
                           const ZGLPaintParam& param);
  ZGLImageObject* Blur(S3DRenderContextInterface* context, ZGLImageObject* spare, ZGLImageObject* current);
  ZGLImageObject* ApplyColors(S3DRenderContextInterface* context, ZGLImageObject* spare, ZGLImageObject* current);

  int32_t m_nBlurType = blurBiaxial;
  S3DVector m_vCenter{0.0, 0.0, 0.0};
  ZGLDoublePoint m_ptDirection = {1.0, 0.0};
  ZGLDoublePoint m_ptOffset = {0.0, 0.0};
  double m_dGauss = 4.0;
  double m_dUnit = 1.0;
  double m_dPower = 0.25;
  double m_dBrightness = 1.0;
  uint32_t m_rgbMul = 0xFFFFFF;
  uint32_t m_rgbAdd = 0;
  ZGLImage m_imageWork;
};

}  // namespace ZorvikGL
