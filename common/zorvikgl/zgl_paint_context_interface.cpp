// ZorvikGL::ZGLPaintContextInterface: the class record.
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPaintContextInterface, "ZorvikGL::ZGLPaintContextInterface", SSystem::SObject)

}  // namespace ZorvikGL
