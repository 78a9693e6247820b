// ZorvikGL::ZGLPaintContext: the general-purpose painter object. It owns an
// inner painter (the software paint buffer) and forwards every operation to
// it, converting image arguments to the image objects they stand for, so a
// wrapper can be attached or drawn as well as the image it wraps.
#pragma once

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

// Makes the inner painter of a new ZGLPaintContext, owned by it; null leaves
// the context without one, and then every operation answers as a facade
// without a real object does (1, or null and 0 for plain queries).
using ZGLPaintBufferCreator = ZGLPaintContextInterface* (*)();
ZORVIK_API extern ZGLPaintBufferCreator g_pfnCreatePaintBuffer;

// Class questions are answered for the context and then for the inner
// painter, so the context casts to every interface of its paint buffer (the
// draw context included), and the cast returns the inner object.
class ZORVIK_API ZGLPaintContext : public ZGLPaintContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPaintContext, ZGLPaintContextInterface)

 public:
  ZGLPaintContext();
  ZGLPaintContext(const ZGLPaintContext&) = delete;
  ZGLPaintContext& operator=(const ZGLPaintContext&) = delete;
  ~ZGLPaintContext() override;

  // The target attached through this context; otherwise the inner painter's
  // target in an embedded wrapper, so the result is never null.
  ZGLImageObject* GetTargetImage() override;
  ZGLImageObject* GetTargetZBuffer() override;
  int GetViewPort(ZGLImageRect* out) override;
  // Remembers target and zBuffer as given and attaches the image objects
  // they stand for to the inner painter (null, traced, for one that stands
  // for none).
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int CurrentAffine(ZGLAffine* out) override;
  int CurrentTransparency() override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  uint64_t GetPaintFlags() override;
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects) override;
  int Flush() override;
  int Finish() override;

  ZGLPaintContextInterface* GetInnerPainter() const { return m_pPainter; }

 private:
  VKLObject* ForwardPainter() const { return m_pPainter; }

  ZGLPaintContextInterface* m_pPainter = nullptr;
  bool m_bOwnPainter = false;
  ZGLImage m_imageTarget;   // never owns: the inner painter's target
  ZGLImage m_imageZBuffer;  // never owns: the inner painter's z-buffer
  ZGLImageObject* m_pTarget = nullptr;   // as last attached through this context
  ZGLImageObject* m_pZBuffer = nullptr;
};

}  // namespace ZorvikGL
