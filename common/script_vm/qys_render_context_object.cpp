// QYSZorvik2::RenderContextObject.
#include "common/script_vm/qys_render_context_object.h"

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace QYSZorvik2 {

S_IMPLEMENT_FORWARDING_CLASS(RenderContextObject, "QYSZorvik2::RenderContextObject", QYSVolatileObject,
                             ForwardTarget)

RenderContextObject::RenderContextObject(ZorvikGL::S3DRenderContextInterface* context,
                                         const char16_t* scriptClassName)
    : m_pContext(context), m_scriptClassName(scriptClassName) {}

const char* RenderContextObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* RenderContextObject::GetScriptClassName() { return m_scriptClassName.GetString(); }

void RenderContextObject::FinishPending() {
  if (m_pContext != nullptr) {
    m_pContext->Finish();
  }
}

// The context's paint side is its first VKLObject base.
VKLObject* RenderContextObject::ForwardTarget() const {
  return static_cast<ZorvikGL::ZGLPaintContextInterface*>(m_pContext);
}

}  // namespace QYSZorvik2
