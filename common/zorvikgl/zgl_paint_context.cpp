// ZorvikGL::ZGLPaintContext: forwarding to the inner painter.
#include "common/zorvikgl/zgl_paint_context.h"

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace ZorvikGL {

// Passes each painting call on to one inner painter, made in the constructor through a replaceable
// creator function and deleted with the context. The context keeps only the target and z-buffer
// pointers as last attached; the transformation stack, paint flags and viewport are read from and
// written to the painter. Wrappers given to attach, DrawImage and DrawMesh are first resolved to
// the image objects behind them. Without a painter, status calls answer 1 and leave output
// arguments untouched. The creator is read at each construction, so replacing it affects only
// contexts built afterwards.
ZGLPaintBufferCreator g_pfnCreatePaintBuffer = zglCreatePaintBuffer;

S_IMPLEMENT_FORWARDING_CLASS(ZGLPaintContext, "ZorvikGL::ZGLPaintContext", ZGLPaintContextInterface,
                             ForwardPainter)

namespace {

// The image object image stands for, tracing text when there is none.
ZGLImageObject* PaintContextImageObject(ZGLImageObject* image, const char* text) {
  if (image == nullptr) {
    return nullptr;
  }
  ZGLImageObject* object = image->GetImageObject();
  if (object == nullptr) {
    // The text goes in as an argument, not as the format, so a percent sign in it would be printed
    // literally.
    SSystem::Trace("%s", text);
  }
  return object;
}

constexpr const char* kPaintContextDrawTrace = "failed to GetImageObjectat ZGLPaintContext::DrawImage\n";

}  // namespace

ZGLPaintContext::ZGLPaintContext() {
  if (g_pfnCreatePaintBuffer != nullptr) {
    m_pPainter = g_pfnCreatePaintBuffer();
    // Stays false when the creator returns null, which leaves the destructor nothing to delete.
    m_bOwnPainter = m_pPainter != nullptr;
  }
}

ZGLPaintContext::~ZGLPaintContext() {
  if (m_bOwnPainter) {
    delete m_pPainter;
  }
}

ZGLImageObject* ZGLPaintContext::GetTargetImage() {
  if (m_pTarget != nullptr) {
    return m_pTarget;
  }
  // The embedded wrapper is pointed anew at the painter's target on each such call, so the
  // returned address stays the same while the image behind it can change. It lives inside the
  // context and must not be used after the context is gone. The false leaves ownership with the
  // painter.
  m_imageTarget.SetImageObject(m_pPainter != nullptr ? m_pPainter->GetTargetImage() : nullptr, false);
  return &m_imageTarget;
}

ZGLImageObject* ZGLPaintContext::GetTargetZBuffer() {
  if (m_pZBuffer != nullptr) {
    return m_pZBuffer;
  }
  m_imageZBuffer.SetImageObject(m_pPainter != nullptr ? m_pPainter->GetTargetZBuffer() : nullptr, false);
  return &m_imageZBuffer;
}

int ZGLPaintContext::GetViewPort(ZGLImageRect* out) {
  return m_pPainter != nullptr ? m_pPainter->GetViewPort(out) : 1;
}

int ZGLPaintContext::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) {
  // Recorded before the painter answers and whatever it answers: after a result of 1 or 3,
  // GetTargetImage still returns this pointer until the next attach or detach. The context takes
  // no ownership, so the caller must keep both images alive until then.
  m_pTarget = target;
  m_pZBuffer = zBuffer;
  ZGLImageObject* targetObject = PaintContextImageObject(
      target, "failed to GetImageObject for target at ZGLPaintContext::AttachTargetImage\n");
  ZGLImageObject* zBufferObject = PaintContextImageObject(
      zBuffer, "failed to GetImageObject for z buffer at ZGLPaintContext::AttachTargetImage\n");
  return m_pPainter != nullptr ? m_pPainter->AttachTargetImage(targetObject, zBufferObject, view) : 1;
}

int ZGLPaintContext::DetachTargetImage() {
  // With both pointers cleared, GetTargetImage and GetTargetZBuffer go back to the embedded
  // wrappers, and the caller's images are no longer referenced here.
  m_pTarget = nullptr;
  m_pZBuffer = nullptr;
  return m_pPainter != nullptr ? m_pPainter->DetachTargetImage() : 1;
}

int ZGLPaintContext::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  return m_pPainter != nullptr ? m_pPainter->AppendTransformation(affine, transparency) : 1;
}

int ZGLPaintContext::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  return m_pPainter != nullptr ? m_pPainter->SetTransformation(affine, transparency) : 1;
}

int ZGLPaintContext::CurrentAffine(ZGLAffine* out) {
  return m_pPainter != nullptr ? m_pPainter->CurrentAffine(out) : 1;
}

int ZGLPaintContext::CurrentTransparency() {
  // The 0 is a value here, not a status, so a caller cannot tell a missing painter from a
  // transparency of 0.
  return m_pPainter != nullptr ? m_pPainter->CurrentTransparency() : 0;
}

int ZGLPaintContext::PushTransformation() { return m_pPainter != nullptr ? m_pPainter->PushTransformation() : 1; }

int ZGLPaintContext::PopTransformation() { return m_pPainter != nullptr ? m_pPainter->PopTransformation() : 1; }

int ZGLPaintContext::ResetTransformation() { return m_pPainter != nullptr ? m_pPainter->ResetTransformation() : 1; }

uint64_t ZGLPaintContext::SetPaintFlags(uint64_t flags) {
  // A missing painter drops the flags: 0 comes back, and a later GetPaintFlags also gives 0.
  return m_pPainter != nullptr ? m_pPainter->SetPaintFlags(flags) : 0;
}

uint64_t ZGLPaintContext::GetPaintFlags() { return m_pPainter != nullptr ? m_pPainter->GetPaintFlags() : 0; }

int ZGLPaintContext::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  return m_pPainter != nullptr ? m_pPainter->FillClearTarget(argb, clearFlags) : 1;
}

int ZGLPaintContext::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                                   unsigned flags) {
  return m_pPainter != nullptr ? m_pPainter->FillRectangle(x, y, width, height, argb, z, flags) : 1;
}

int ZGLPaintContext::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  return m_pPainter != nullptr ? m_pPainter->FillPolygon(points, count, argb, z, flags) : 1;
}

int ZGLPaintContext::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  // Resolved before the painter is checked, so an image without an object is traced even when
  // nothing can be drawn.
  ZGLImageObject* object = PaintContextImageObject(image, kPaintContextDrawTrace);
  return m_pPainter != nullptr ? m_pPainter->DrawImage(param, object, sourceClip) : 1;
}

int ZGLPaintContext::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
                              unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
                              const ZGLImageRect* sourceClip) {
  ZGLImageObject* object = PaintContextImageObject(image, kPaintContextDrawTrace);
  return m_pPainter != nullptr
             ? m_pPainter->DrawMesh(destinationMesh, sourceMesh, widthMesh, heightMesh, param, object, sourceClip)
             : 1;
}

int ZGLPaintContext::DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                                   const ZGLImageRect* sourceRects) {
  return m_pPainter != nullptr ? m_pPainter->DrawImageList(count, params, images, sourceRects) : 1;
}

int ZGLPaintContext::Flush() { return m_pPainter != nullptr ? m_pPainter->Flush() : 1; }

int ZGLPaintContext::Finish() { return m_pPainter != nullptr ? m_pPainter->Finish() : 1; }

}  // namespace ZorvikGL
