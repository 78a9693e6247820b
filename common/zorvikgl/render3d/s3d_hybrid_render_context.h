// ZorvikGL::S3DHybridRenderContext: the render context of renderer kind 1.
// Outside 3D, on a target in host memory, 2D is painted in software
// straight into the target image (the painter); between Begin3DRenderer
// and End3DRenderer, or on a device-side target (buffer flag 0x100),
// everything goes to the OpenGL renderer. The target moves from one side
// to the other once per switch. Built for another kind it has no painter
// and is a plain render-context facade.
//
// One thread at a time; the renderer's GL work runs on its context's GL
// thread.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_context.h"

namespace ZorvikGL {

class ZORVIK_API S3DHybridRenderContext : public S3DRenderContext {
  VKL_DECLARE_RUNTIME_CLASS(S3DHybridRenderContext, S3DRenderContext)

 public:
  // Kind 1: a standard OpenGL render context on the first OpenGL context
  // and a software painter (none when memory runs out); any other kind
  // (0: the default kind): that kind's renderer and no painter.
  explicit S3DHybridRenderContext(int32_t kind);
  // Over renderer and painter (either may be null), both owned.
  S3DHybridRenderContext(S3DRenderContextInterface* renderer, ZGLPaintContextInterface* painter);
  ~S3DHybridRenderContext() override;

  ZGLPaintContextInterface* GetPainter() const { return m_pPainter; }
  bool IsIn3D() const { return m_flagIn3D != 0; }
  bool IsDeviceTarget() const { return m_flagDeviceTarget != 0; }

  // ---- routed to the painter or the renderer
  ZGLImageObject* GetTargetImage() override;
  ZGLImageObject* GetTargetZBuffer() override;
  int GetViewPort(ZGLImageRect* out) override;
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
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

  // ---- both sides, the painter first; the renderer's result
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;

  // ---- the switch: the target moves to the renderer and back
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;

 private:
  bool RoutesToPainter() const { return m_flagIn3D == 0 && m_pPainter != nullptr && m_flagDeviceTarget == 0; }
  ZGLPaintContextInterface* Routed() const;
  const ZGLImageRect* GivenRectangle() const { return m_flagRectangle != 0 ? &m_rectangle : nullptr; }
  // The remembered target and z-buffer attached to the renderer.
  int AttachRenderer();
  VKLObject* ForwardPainter() const;

  uint8_t m_flagIn3D = 0;
  uint8_t m_flagDeviceTarget = 0;
  uint8_t m_flagRectangle = 0;
  ZGLPaintContextInterface* m_pPainter = nullptr;
  ZGLImageRect m_rectangle = {0, 0, 0, 0};
};

}  // namespace ZorvikGL
