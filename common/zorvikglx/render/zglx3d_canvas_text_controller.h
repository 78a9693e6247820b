// ZorvikGL::S3DCanvasTextController: the "canvas_text" controller. It shows
// one block of text on its canvas: the letterer lays it out (wrapping at
// the line width, with the line-start prohibition of Japanese text, tab
// stops and the spacing between half-width and full-width runs), decorates
// it (gradation, two outlines, a drop shadow) and the result is rendered
// once into a 32-bit image with a transparent one-pixel margin, which every
// draw hands to the canvas at the controller's placement. A change of any
// row but the placement marks the image for a rebuild at the next draw.
//
// Sizes from the document that no image can have (a font size of 0 or less
// or past kMaxCanvasFontSize, a line width of 0 or less or past
// kMaxImageSide, a laid-out block past the image caps) draw nothing, with
// one trace line.
#pragma once

#include <cstdint>
#include <memory>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DCanvasTextController : public S3DCanvasBasicController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasTextController, S3DCanvasBasicController)

 public:
  enum : uint32_t {
    rowText = 6,
    rowTextUsage,
    rowFont,
    rowFontSize,
    rowTextColor,
    rowUseGradation,
    rowGradationColor,
    rowBorderWidth1,
    rowBorderColor1,
    rowBorderWidth2,
    rowBorderColor2,
    rowShadowAlpha,
    rowShadowColor,
    rowShadowOffsetX,
    rowShadowOffsetY,
    rowLineWidth,
    rowTextAlign,
    rowVertCenter,
    rowCharPitch,
    rowPitchOffset,
    rowPitchScale,
    rowInHalfOffset,
    rowOutHalfOffset,
    rowLinePitch,
  };
  static constexpr uint32_t kTextRowCount = 30;
  enum : int32_t { usagePlain = 0, usageCString = 1 };
  enum : int32_t { alignLeft = 0, alignRight = 1, alignCenter = 2 };
  static const char16_t* const kUsageNames[2];
  static const char16_t* const kAlignNames[3];
  // The characters that must not begin a line.
  static const char16_t kProhibition[];

  S3DCanvasTextController();
  ~S3DCanvasTextController() override;
  // The creation function of the "canvas_text" tag.
  static VKLObject* CreateObject();

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // Colours packed with alpha 0xFF; the shadow colour keeps its alpha.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // shadow_alpha: round(value × 255) within 0 to 255; pitch_scale kept as
  // round(value × 65536), taken into the layout within 32 bits.
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // An unknown usage or alignment name keeps the value.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // The layout and decoration records as the next rebuild uses them.
  void FillLayout();
  const ZGLLetteringContext& GetLayout() const { return m_layout; }
  const ZGLLetterer::Decoration& GetDecoration() const { return m_decoration; }
  // Lays the text out and renders it into a new image, swapped in under the
  // engine-wide lock; no image for an empty text or block or a size no
  // image can have.
  void UpdateTextImage();
  bool IsDirty() const { return m_flagDirty; }
  // The current image, null without one (read under the engine-wide lock
  // where another thread may rebuild it).
  ZGLImage* GetTextImage() const { return m_pImage.get(); }
  void Draw(ZGLDrawImageParamList* list) override;

 private:
  template <class T>
  void Store(T& field, const T& value);
  uint32_t* ColorField(uint32_t index);
  int32_t* IntegerField(uint32_t index);
  // The text image swapped for image under the engine-wide lock.
  void SwapImage(std::unique_ptr<ZGLImage> image);
  bool AreSizesAllowed();

  SSystem::SString m_strText;
  int32_t m_nUsage = usagePlain;
  SSystem::SString m_strFont{u"Default"};
  int32_t m_nFontSize = 16;
  int32_t m_nLineWidth = 10000;
  bool m_flagVertCenter = true;
  bool m_flagGradation = false;
  uint32_t m_rgbaGradation[2] = {0, 0xFF00FFFF};
  int32_t m_nAlignment = alignLeft;
  int32_t m_nCharPitch = 0;
  int32_t m_nPitchOffset = 0;
  double m_dPitchScale = 65536.0;
  int32_t m_nInHalfOffset = 0;
  int32_t m_nOutHalfOffset = 0;
  int32_t m_nLinePitch = 0;
  ZGLLetteringContext m_layout{};
  ZGLLetterer::Decoration m_decoration{};
  std::unique_ptr<ZGLImage> m_pImage;
  int32_t m_nImagePresent = 0;
  bool m_flagDirty = false;
};

}  // namespace ZorvikGL
