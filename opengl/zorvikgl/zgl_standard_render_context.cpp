/*
 * Implements the runtime class of ZGLStandardRenderContext, with S3DOpenGLBufferedRenderer as its
 * base.
 */
#include "opengl/zorvikgl/zgl_standard_render_context.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLStandardRenderContext, "ZorvikGL::ZGLStandardRenderContext",
                            S3DOpenGLBufferedRenderer)

}  // namespace ZorvikGL
