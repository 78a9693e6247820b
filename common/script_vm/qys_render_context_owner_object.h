// QYSZorvik2::RenderContextOwnerObject: the script classes
// "ZorvikGL::RenderContext" and "ZorvikGL::HybridRenderContext", render
// context wrappers that own their renderer (made by kind through the
// engine's factory) and delete it with themselves. When no renderer could
// be made the object exists without one and every call on it is refused as
// on a handle that names no render context.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_render_context_object.h"

namespace QYSZorvik2 {

class ZORVIK_API RenderContextOwnerObject : public RenderContextObject {
  VKL_DECLARE_RUNTIME_CLASS(RenderContextOwnerObject, RenderContextObject)

 public:
  // A renderer of the kind (0: the default kind) named
  // "ZorvikGL::RenderContext"; with hybrid, a hybrid context over the kind
  // named "ZorvikGL::HybridRenderContext".
  RenderContextOwnerObject(int32_t kind, bool hybrid);
  // Owns a renderer made elsewhere (null: none could be made) under the
  // script class name.
  RenderContextOwnerObject(ZorvikGL::S3DRenderContextInterface* renderer, const char16_t* scriptClassName);
  ~RenderContextOwnerObject() override;
  const char* GetClassName() const override;

 private:
  VKLObject* ForwardTarget() const;
};

}  // namespace QYSZorvik2
