// ZorvikGL::S3DEffectExtraTargets: the extra-target list of a render context
// as an effect item found it, put back when the scope ends, with the one
// change the effect items make meanwhile: the emission layer (layer 1) as
// the only extra target when they write emission too, else none.
#pragma once

#include <vector>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace ZorvikGL {

class S3DEffectExtraTargets {
 public:
  explicit S3DEffectExtraTargets(S3DRenderContextInterface* context) : m_pContext(context) {
    unsigned count = 0;
    ZGLImageObject* const* images = context->GetMultiTargetImages(&count);
    if (images != nullptr) {
      m_saved.assign(images, images + count);
    }
  }
  ~S3DEffectExtraTargets() {
    m_pContext->AttachMultiTargetImages(m_saved.empty() ? nullptr : m_saved.data(),
                                        static_cast<unsigned>(m_saved.size()));
  }
  S3DEffectExtraTargets(const S3DEffectExtraTargets&) = delete;
  S3DEffectExtraTargets& operator=(const S3DEffectExtraTargets&) = delete;

  // layers holds at least two images.
  void SetEmission(bool write, ZGLImageObject* const* layers) {
    m_pContext->AttachMultiTargetImages(write ? &layers[1] : nullptr, write ? 1u : 0u);
  }

 private:
  S3DRenderContextInterface* m_pContext;
  std::vector<ZGLImageObject*> m_saved;
};

}  // namespace ZorvikGL
