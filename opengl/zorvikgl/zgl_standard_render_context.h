// ZorvikGL::ZGLStandardRenderContext: the OpenGL buffered renderer under
// a class of its own, the render context the renderer factory makes for
// the standard kinds and the hybrid context draws 3D with.
#pragma once

#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace ZorvikGL {

class ZORVIK_API ZGLStandardRenderContext : public S3DOpenGLBufferedRenderer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLStandardRenderContext, S3DOpenGLBufferedRenderer)

 public:
  using S3DOpenGLBufferedRenderer::S3DOpenGLBufferedRenderer;
};

}  // namespace ZorvikGL
