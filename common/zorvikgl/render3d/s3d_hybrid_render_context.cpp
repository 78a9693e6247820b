// ZorvikGL::S3DHybridRenderContext: the routing between the software
// painter and the OpenGL renderer, and the target handed between them at
// Begin3DRenderer and End3DRenderer.
#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace ZorvikGL {

// Sends each 2D call to one of two sides, the software painter or the OpenGL renderer, through the
// test in RoutesToPainter. AttachTargetImage remembers the target, z-buffer and rectangle, and
// those remembered values let Begin3DRenderer and End3DRenderer attach the same target to the
// other side without the caller's help. Drawing and queries reach only the side in use, while
// transformations and paint flags go to both, so that they still agree after a switch. With
// neither side present, calls answer 1, or 0 for the paint flags.
const VKLRuntimeClass S3DHybridRenderContext::m_RuntimeClass = {"ZorvikGL::S3DHybridRenderContext",
                                                                 &S3DRenderContext::m_RuntimeClass, nullptr};

const VKLRuntimeClass* S3DHybridRenderContext::GetRuntimeClass() const { return &m_RuntimeClass; }

// True also for a class that only the renderer or the painter can answer for, since DynamicCast
// asks them as well. The const_cast is there because DynamicCast is not const; the object is not
// changed.
bool S3DHybridRenderContext::IsKindOf(const VKLRuntimeClass* pClass) const {
  return const_cast<S3DHybridRenderContext*>(this)->DynamicCast(pClass) != nullptr;
}

// Its own classes, then the renderer's answer, then the painter's.
void* S3DHybridRenderContext::DynamicCast(const VKLRuntimeClass* pClass) {
  if (void* own = VKLCastFrom(this, pClass)) {
    return own;
  }
  // The renderer comes before the painter, so a class both sides can answer for, such as the paint
  // interface they share, is given by the renderer whichever side is in use.
  if (void* cast = AskOther(ForwardRenderer(), pClass)) {
    return cast;
  }
  return AskOther(ForwardPainter(), pClass);
}

S3DHybridRenderContext::S3DHybridRenderContext(int32_t kind) : S3DRenderContext(nullptr, true) {
  // Resolved before the hybrid test below, because the default kind may itself be the hybrid one
  // and then needs a painter too.
  if (kind == s3dRendererDefault) {
    kind = g_typeDefaultRenderer;
  }
  if (kind != s3dRendererHybrid) {
    // Without a painter RoutesToPainter is false for good, so every routed call goes to this
    // renderer.
    TakeRenderer(CreateRenderer(kind), true);
    return;
  }
  TakeRenderer(CreateStandardRenderer(), true);
  m_pPainter = new ZGLPaintBuffer();
}

S3DHybridRenderContext::S3DHybridRenderContext(S3DRenderContextInterface* renderer,
                                               ZGLPaintContextInterface* painter)
    : S3DRenderContext(renderer, true), m_pPainter(painter) {}

// Only the painter is deleted here; the renderer belongs to the base class. A null painter is
// fine, as delete ignores null.
S3DHybridRenderContext::~S3DHybridRenderContext() { delete m_pPainter; }

VKLObject* S3DHybridRenderContext::ForwardPainter() const { return m_pPainter; }

// Null when the renderer is the chosen side and there is none, so callers test the result before
// using it. The answer changes with m_flagIn3D and m_flagDeviceTarget, so it must be asked for
// anew on each call and not be kept.
ZGLPaintContextInterface* S3DHybridRenderContext::Routed() const {
  return RoutesToPainter() ? m_pPainter : static_cast<ZGLPaintContextInterface*>(m_pRenderer);
}

// ---- routed

ZGLImageObject* S3DHybridRenderContext::GetTargetImage() {
  // The caller gets back the very object it attached, on either side of a switch. The side is
  // asked only when nothing is remembered here.
  if (m_pTargetImage != nullptr) {
    return m_pTargetImage;
  }
  ZGLPaintContextInterface* side = Routed();
  ZGLImageObject* image = side != nullptr ? side->GetTargetImage() : nullptr;
  return Wrap(m_imageTarget, image != nullptr ? image->GetImageObject() : nullptr);
}

ZGLImageObject* S3DHybridRenderContext::GetTargetZBuffer() {
  if (m_pTargetZBuffer != nullptr) {
    return m_pTargetZBuffer;
  }
  ZGLPaintContextInterface* side = Routed();
  ZGLImageObject* image = side != nullptr ? side->GetTargetZBuffer() : nullptr;
  return Wrap(m_imageZBuffer, image != nullptr ? image->GetImageObject() : nullptr);
}

int S3DHybridRenderContext::GetViewPort(ZGLImageRect* out) {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->GetViewPort(out) : 1;
}

int S3DHybridRenderContext::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                              const ZGLImageRect* view) {
  m_pTargetImage = target;
  m_pTargetZBuffer = zBuffer;
  m_flagRectangle = view != nullptr ? 1 : 0;
  // A copy, because GivenRectangle hands out its address again at each later switch, when the
  // caller's view may be gone.
  m_rectangle = view != nullptr ? *view : ZGLImageRect{0, 0, 0, 0};
  const bool deviceTarget = target != nullptr && (target->GetBufferFlags() & bufferOnDeviceOnly) != 0;
  // A missing z-buffer does not stand in the way of a device target, but one in host memory does.
  // Target with flag 0x100 and no z-buffer: m_flagDeviceTarget is 1 and the renderer is used. Same
  // target with a z-buffer lacking the flag: 0, and the painter is used outside 3D. A null target
  // gives 0.
  const bool deviceZBuffer = zBuffer == nullptr || (zBuffer->GetBufferFlags() & bufferOnDeviceOnly) != 0;
  m_flagDeviceTarget = deviceTarget && deviceZBuffer ? 1 : 0;
  // Must follow the update of m_flagDeviceTarget, which RoutesToPainter reads; asked earlier, it
  // would choose the side by the previous target.
  if (RoutesToPainter()) {
    return m_pPainter->AttachTargetImage(target, zBuffer, view);
  }
  return AttachRenderer();
}

// Works from the remembered members and not from arguments, so that AttachTargetImage and
// Begin3DRenderer can share it. The renderer is given the image objects behind the images. A
// failed lookup is only traced, and the attach still goes ahead.
int S3DHybridRenderContext::AttachRenderer() {
  ZGLImageObject* targetObject = nullptr;
  ZGLImageObject* zBufferObject = nullptr;
  if (!ImageObjectOf(m_pTargetImage, targetObject)) {
    SSystem::Trace("failed to GetImageObject for target at ZGLRenderContext::AttachTargetImage\n");
  }
  if (!ImageObjectOf(m_pTargetZBuffer, zBufferObject)) {
    SSystem::Trace("failed to GetImageObject for z buffer at ZGLRenderContext::AttachTargetImage\n");
  }
  return m_pRenderer != nullptr ? m_pRenderer->AttachTargetImage(targetObject, zBufferObject, GivenRectangle()) : 1;
}

int S3DHybridRenderContext::DetachTargetImage() {
  ForgetAttachedImages();
  m_flagRectangle = 0;
  // m_flagDeviceTarget is left as the last attach set it, so outside 3D this still picks the side
  // that received the target.
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->DetachTargetImage() : 1;
}

uint64_t S3DHybridRenderContext::GetPaintFlags() {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->GetPaintFlags() : 0;
}

int S3DHybridRenderContext::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->FillClearTarget(argb, clearFlags) : 1;
}

int S3DHybridRenderContext::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                          double z, unsigned flags) {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->FillRectangle(x, y, width, height, argb, z, flags) : 1;
}

int S3DHybridRenderContext::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                        unsigned flags) {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->FillPolygon(points, count, argb, z, flags) : 1;
}

int S3DHybridRenderContext::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image,
                                      const ZGLImageRect* sourceClip) {
  // The painter takes the image as the caller gave it; the renderer needs the image object behind
  // it, so only that path does the lookup. When the lookup fails, nothing is drawn and the answer
  // is 1.
  if (RoutesToPainter()) {
    return m_pPainter->DrawImage(param, image, sourceClip);
  }
  ZGLImageObject* object = nullptr;
  if (!ImageObjectOf(image, object)) {
    SSystem::Trace("failed to GetImageObject at ZGLRenderContext::DrawImage\n");
    return 1;
  }
  return m_pRenderer != nullptr ? m_pRenderer->DrawImage(param, object, sourceClip) : 1;
}

int S3DHybridRenderContext::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                     unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                     ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  if (RoutesToPainter()) {
    return m_pPainter->DrawMesh(destinationMesh, sourceMesh, widthMesh, heightMesh, param, image, sourceClip);
  }
  ZGLImageObject* object = nullptr;
  if (!ImageObjectOf(image, object)) {
    SSystem::Trace("failed to GetImageObject at ZGLRenderContext::DrawMesh\n");
  }
  return m_pRenderer != nullptr
             ? m_pRenderer->DrawMesh(destinationMesh, sourceMesh, widthMesh, heightMesh, param, object, sourceClip)
             : 1;
}

int S3DHybridRenderContext::DrawImageList(unsigned count, const ZGLPaintParam* params,
                                          ZGLImageObject* const* images, const ZGLImageRect* sourceRects) {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->DrawImageList(count, params, images, sourceRects) : 1;
}

// Reaches only the side in use. The other one has no work waiting from before a switch, because
// Begin3DRenderer and End3DRenderer finish the side they leave.
int S3DHybridRenderContext::Flush() {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->Flush() : 1;
}

int S3DHybridRenderContext::Finish() {
  ZGLPaintContextInterface* side = Routed();
  return side != nullptr ? side->Finish() : 1;
}

// ---- both sides

int S3DHybridRenderContext::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  // The painter is kept in step even while the renderer is drawing, and the other way round. Were
  // a push or pop to reach one side only, the two stacks would differ in depth and 2D would land
  // elsewhere after the next switch. The painter's result is dropped.
  if (m_pPainter != nullptr) {
    m_pPainter->AppendTransformation(affine, transparency);
  }
  return S3DRenderContext::AppendTransformation(affine, transparency);
}

int S3DHybridRenderContext::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  if (m_pPainter != nullptr) {
    m_pPainter->SetTransformation(affine, transparency);
  }
  return S3DRenderContext::SetTransformation(affine, transparency);
}

int S3DHybridRenderContext::PushTransformation() {
  if (m_pPainter != nullptr) {
    m_pPainter->PushTransformation();
  }
  return S3DRenderContext::PushTransformation();
}

int S3DHybridRenderContext::PopTransformation() {
  if (m_pPainter != nullptr) {
    m_pPainter->PopTransformation();
  }
  return S3DRenderContext::PopTransformation();
}

int S3DHybridRenderContext::ResetTransformation() {
  if (m_pPainter != nullptr) {
    m_pPainter->ResetTransformation();
  }
  return S3DRenderContext::ResetTransformation();
}

uint64_t S3DHybridRenderContext::SetPaintFlags(uint64_t flags) {
  if (m_pPainter != nullptr) {
    m_pPainter->SetPaintFlags(flags);
  }
  return S3DRenderContext::SetPaintFlags(flags);
}

// ---- the switch

int S3DHybridRenderContext::Begin3DRenderer(uint64_t flags) {
  if (RoutesToPainter()) {
    // The painter must finish and let go before the renderer gets the same target, or both would
    // work on it at once. Its own DetachTargetImage is called, not the one of this class, which
    // would forget the images that AttachRenderer and End3DRenderer still need.
    m_pPainter->Finish();
    m_pPainter->DetachTargetImage();
    // From here RoutesToPainter is false, so a second Begin3DRenderer before the end skips the
    // handover.
    m_flagIn3D = 1;
    if (m_pTargetImage != nullptr || m_pTargetZBuffer != nullptr) {
      AttachRenderer();
    }
  }
  return S3DRenderContext::Begin3DRenderer(flags);
}

int64_t S3DHybridRenderContext::End3DRenderer(uint64_t flags) {
  // Runs while the renderer still holds the target, so that the 3D work can end on it. Its result
  // is what the caller gets, whatever the handover below returns.
  const int64_t result = S3DRenderContext::End3DRenderer(flags);
  // Nothing to hand back when Begin3DRenderer moved nothing, as with no painter or with a device
  // target.
  if (m_flagIn3D == 0 || m_pPainter == nullptr || m_flagDeviceTarget != 0) {
    return result;
  }
  if (m_pRenderer != nullptr) {
    // The reverse of the order in Begin3DRenderer: the renderer's output must be complete in the
    // target before the painter draws over it.
    m_pRenderer->Finish();
    m_pRenderer->DetachTargetImage();
  }
  if (m_pTargetImage != nullptr) {
    m_pPainter->AttachTargetImage(m_pTargetImage, m_pTargetZBuffer, GivenRectangle());
  }
  m_flagIn3D = 0;
  return result;
}

}  // namespace ZorvikGL
