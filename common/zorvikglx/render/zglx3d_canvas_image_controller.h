// ZorvikGL::S3DCanvasImageController: the "canvas_image" controller. It draws
// one image asset of the scene document on its canvas, placed by the basic
// controller's 2D transform, smoothed or not, optionally multiplied with or
// added to a colour. The image is borrowed from the document's assets: it
// is looked up again whenever the id changes and at every reference pass
// that reloads assets.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API S3DCanvasImageController : public S3DCanvasBasicController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasImageController, S3DCanvasBasicController)

 public:
  enum : uint32_t { rowImage = 6, rowSmoothing, rowEffectType, rowEffectColor, rowRefCenter };
  enum : int32_t { effectNone = 0, effectMul = 1, effectAdd = 2 };
  static const char16_t* const kEffectNames[3];

  S3DCanvasImageController();
  ~S3DCanvasImageController() override;
  // The creation function of the "canvas_image" tag.
  static VKLObject* CreateObject();

  const SSystem::SString& GetImageId() const { return m_strImage; }
  ZGLImageObject* GetResolvedImage() const { return m_pImage; }
  int32_t GetEffectType() const { return m_nEffectType; }
  uint32_t GetEffectColor() const { return m_rgbEffect; }
  bool IsSmoothing() const { return m_flagSmoothing; }

  S3DVector GetVectorParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // effect_color packed, each channel rounded and held within 0 to 255.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // cmd_ref_center (any value) runs ApplyImageOrigin.
  void SetBooleanParameter(uint32_t index, bool value) override;
  // image: a different id is stored and looked up at once; effect: an
  // unknown name keeps the type.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // image: the document's texture names, sorted; effect: its three names.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The base pass, then (flag 0x1) the image looked up again.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;

  // The reference point moves to the image's origin and the position with
  // it, so that the image stays where it is on the canvas.
  void ApplyImageOrigin();
  void Draw(ZGLDrawImageParamList* list) override;

 private:
  void ResolveImage();

  SSystem::SString m_strImage;
  ZGLImageObject* m_pImage = nullptr;
  bool m_flagSmoothing = true;
  int32_t m_nEffectType = effectNone;
  uint32_t m_rgbEffect = 0x808080;
};

}  // namespace ZorvikGL
