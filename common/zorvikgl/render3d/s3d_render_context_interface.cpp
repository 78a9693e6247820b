// ZorvikGL::S3DRenderContextInterface: the class record.
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderContextInterface, "ZorvikGL::S3DRenderContextInterface",
                            ZGLPaintContextInterface)

}  // namespace ZorvikGL
