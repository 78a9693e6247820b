// ZorvikGL::S3DVertexBufferInterface: a render buffer that keeps its
// meshes, so that a device can hold them as GL vertex buffers. The meshes'
// operations join it with the 3D pipeline.
#pragma once

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

class ZORVIK_API S3DVertexBufferInterface : public S3DRenderBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexBufferInterface, S3DRenderBufferInterface)
};

}  // namespace ZorvikGL
