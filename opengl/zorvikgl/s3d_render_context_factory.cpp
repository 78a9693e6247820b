// S3DRenderContext::CreateRenderer: the renderers by kind. The OpenGL ones
// replay on the first OpenGL context of the process.
#include "common/zorvikgl/render3d/s3d_hybrid_render_context.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_standard_render_context.h"

namespace ZorvikGL {
namespace {

// The global lock covers only the read of the chain's head and is released on return, before a
// caller uses the pointer.
ZGLOpenGLContext* FirstOpenGLContext() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  return ZGLOpenGLContext::m_pChainFirst;
}

}  // namespace

S3DRenderContextInterface* S3DRenderContext::CreateStandardRenderer() {
  return new ZGLStandardRenderContext(FirstOpenGLContext());
}

S3DRenderContextInterface* S3DRenderContext::CreateRenderer(int32_t kind) {
  // Resolved first, so the tests below see the configured kind; a configured kind without a case
  // of its own ends in the standard renderer.
  if (kind == s3dRendererDefault) {
    kind = g_typeDefaultRenderer;
  }
  // A software default also overrides an explicit request for the hybrid renderer, while an
  // explicit request for OpenGL still gets the OpenGL one.
  if (kind == s3dRendererHybrid && g_typeDefaultRenderer == s3dRendererSoftware) {
    kind = s3dRendererSoftware;
  }
  switch (kind) {
    case s3dRendererHybrid:
      return new S3DHybridRenderContext(s3dRendererHybrid);
    case s3dRendererSoftware:
      return new S3DSoftwareBufferedRenderer();
    case s3dRendererOpenGL:
      return new S3DOpenGLBufferedRenderer(FirstOpenGLContext());
    default:
      return CreateStandardRenderer();
  }
}

}  // namespace ZorvikGL
