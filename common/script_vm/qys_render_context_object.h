// QYSZorvik2::RenderContextObject: a script object that lends scripts an
// engine render context it does not own (the one a window paints with, or
// one a window handed out). Class questions go to the context, so the paint
// context natives (which cast "this" to ZGLPaintContextInterface) draw
// through it. The context is borrowed: whoever lends it changes or clears
// it, and a script uses the wrapper only while the context is lent.
#pragma once

#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_string.h"

namespace ZorvikGL {
class S3DRenderContextInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API RenderContextObject : public QYSVolatileObject {
  VKL_DECLARE_RUNTIME_CLASS(RenderContextObject, QYSVolatileObject)

 public:
  // context may be null (nothing lent yet).
  RenderContextObject(ZorvikGL::S3DRenderContextInterface* context, const char16_t* scriptClassName);
  RenderContextObject(const RenderContextObject&) = delete;
  RenderContextObject& operator=(const RenderContextObject&) = delete;
  const char* GetClassName() const override;
  const char16_t* GetScriptClassName() override;

  ZorvikGL::S3DRenderContextInterface* GetRenderContext() const { return m_pContext; }
  // Draws what the context recorded and waits for it, so that no list it
  // holds still names an object a script is deleting.
  void FinishPending();
  void SetRenderContext(ZorvikGL::S3DRenderContextInterface* context) { m_pContext = context; }

 private:
  VKLObject* ForwardTarget() const;

  ZorvikGL::S3DRenderContextInterface* m_pContext;
  SSystem::SString m_scriptClassName;
};

}  // namespace QYSZorvik2
