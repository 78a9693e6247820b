// ZorvikGL::S3DVertexBufferInterface: the class record.
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexBufferInterface, "ZorvikGL::S3DVertexBufferInterface", S3DRenderBufferInterface)

}  // namespace ZorvikGL
