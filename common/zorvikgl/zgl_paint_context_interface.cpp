// ZorvikGL::ZGLPaintContextInterface: the class record, and image lists
// drawn image by image.
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPaintContextInterface, "ZorvikGL::ZGLPaintContextInterface", SSystem::SObject)

int ZGLPaintContextInterface::DrawEachImage(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                                            const ZGLImageRect* sourceRects) {
  if (count == 0) {
    return 0;
  }
  if (params == nullptr || images == nullptr) {
    return 3;
  }
  int result = 0;
  for (unsigned i = 0; i < count; ++i) {
    result = DrawImage(params + i, images[i], sourceRects != nullptr ? sourceRects + i : nullptr);
  }
  return result;
}

}  // namespace ZorvikGL
