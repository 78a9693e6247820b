// QYSZorvik2::RenderContextOwnerObject.
#include "common/script_vm/qys_render_context_owner_object.h"

#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"

namespace QYSZorvik2 {

// Wraps a 3D render context for scripts and owns it. The public constructor makes the renderer and
// picks the script class name from the same hybrid flag, then delegates to the constructor that
// takes a finished renderer, so either way the base holds the pointer and the destructor here
// deletes it.
S_IMPLEMENT_FORWARDING_CLASS(RenderContextOwnerObject, "QYSZorvik2::RenderContextOwnerObject", RenderContextObject,
                             ForwardTarget)

namespace {

ZorvikGL::S3DRenderContextInterface* MakeRenderer(int32_t kind, bool hybrid) {
  if (hybrid) {
    return new ZorvikGL::S3DHybridRenderContext(kind);
  }
  return ZorvikGL::S3DRenderContext::CreateRenderer(kind);
}

}  // namespace

RenderContextOwnerObject::RenderContextOwnerObject(int32_t kind, bool hybrid)
    : RenderContextOwnerObject(MakeRenderer(kind, hybrid),
                               hybrid ? u"ZorvikGL::HybridRenderContext" : u"ZorvikGL::RenderContext") {}

RenderContextOwnerObject::RenderContextOwnerObject(ZorvikGL::S3DRenderContextInterface* renderer,
                                                   const char16_t* scriptClassName)
    : RenderContextObject(renderer, scriptClassName) {}

RenderContextOwnerObject::~RenderContextOwnerObject() {
  // The pointer is taken out and the base cleared before the delete, so the base destructor, which
  // runs afterwards, finds no context instead of a deleted one. Deleting null does nothing.
  ZorvikGL::S3DRenderContextInterface* context = GetRenderContext();
  SetRenderContext(nullptr);
  delete context;
}

const char* RenderContextOwnerObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

VKLObject* RenderContextOwnerObject::ForwardTarget() const {
  return static_cast<ZorvikGL::ZGLPaintContextInterface*>(GetRenderContext());
}

}  // namespace QYSZorvik2
