// ZorvikGL::S3DRenderBufferInterface: the class record, the answer of
// targets without shaders, and the material resolver, empty until the 3D
// pipeline fills it in.
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderBufferInterface, "ZorvikGL::S3DRenderBufferInterface", SSystem::SObject)

S3DImageMaterialResolver g_imageMaterialResolver = {nullptr, nullptr};

int S3DRenderBufferInterface::SetCustomShader(S3DCustomShader*) { return 1; }

}  // namespace ZorvikGL
