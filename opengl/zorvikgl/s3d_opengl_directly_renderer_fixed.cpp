// The direct OpenGL renderer's fixed-function path, for contexts that
// offer no programs: the projection in GL's matrices, vertices moved into
// view space and coloured on the CPU as the software renderer colours
// them, and 2D planes with a GL colour.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_pixel_pair.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_rendering_context.h"

namespace ZorvikGL {

void S3DOpenGLDirectlyRenderer::LoadFixedProjection(const S4DMatrix& projection) {
  // GL takes the matrix column after column.
  float columns[16];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      columns[column * 4 + row] = projection.At(row, column);
    }
  }
  g_gl.glMatrixMode(GL_PROJECTION);
  g_gl.glLoadMatrixf(columns);
  zglTraceGLError("glLoadMatrixf(GL_PROJECTION)");
  g_gl.glMatrixMode(GL_MODELVIEW);
  g_gl.glLoadIdentity();
  zglTraceGLError("glLoadIdentity(GL_MODELVIEW)");
}

void S3DOpenGLDirectlyRenderer::ApplyFixedLighting() {
  const unsigned count = unsigned(m_arrayLights.size());
  m_pFixed->SetLights(m_arrayLights.data(), count);
  m_pFixed->SetFog(m_zFogNear, m_zFogFar, m_rgbFog);
  if (m_flagFog != 0 && m_pFixed->m_bLighting) {
    g_gl.glEnable(GL_FOG);
    zglTraceGLError("glEnable(GL_FOG)");
  } else {
    g_gl.glDisable(GL_FOG);
    zglTraceGLError("glDisable(GL_FOG)");
  }
  m_pShading->SetLights(m_arrayLights.data(), count);
  m_pShading->m_flagFog = m_flagFog != 0 ? 1 : 0;
  m_pShading->m_rgbFog = m_rgbFog & 0xFFFFFF;
  m_pShading->m_zFogStart = float(m_zFogNear);
  const double range = m_zFogFar - m_zFogNear;
  m_pShading->m_fogScale = range != 0 ? float(1.0 / range) : 0.0f;
}

int S3DOpenGLDirectlyRenderer::DrawFixedPrimitives(S3DMaterial* material, int32_t type, unsigned indexCount,
                                                   unsigned vertexCount, const S3DVertexPosition* positions,
                                                   const S3DVertexPosition* normals,
                                                   const S2DVector* textureCoordinates,
                                                   const S3DVertexColorPair* colors, const uint32_t* indices) {
  LoadFixedProjection(m_b3DFrame ? EngineProjection() : PlaneProjection());
  S3DMatrix matrix;
  S3DVector translation{0, 0, 0};
  GetViewTransformation(&matrix, &translation);
  S3DFloatMatrix m;
  S3DFloatMatrix::Copy(matrix, m);
  m_arrayViewPositions.resize(vertexCount);
  S3DFloatMatrix::TransformVectors(m, m_arrayViewPositions.data(), positions, vertexCount,
                                   {float(translation.x), float(translation.y), float(translation.z)});
  const S3DVertexPosition* viewNormals = nullptr;
  if (normals != nullptr) {
    m_arrayViewNormals.resize(vertexCount);
    S3DFloatMatrix::TransformVectors(m, m_arrayViewNormals.data(), normals, vertexCount, {0.0f, 0.0f, 0.0f});
    viewNormals = m_arrayViewNormals.data();
  } else if (type == primitiveTriangle &&
             m_pNormals->Generate(type, indexCount / 3, vertexCount, m_arrayViewPositions.data(), indices)) {
    viewNormals = m_pNormals->GetNormals();
  }
  // The CPU lighting's colours go to GL unrounded, so that this path paints
  // what the programs paint within a level.
  const bool lightOnCPU =
      !m_pFixed->m_bLighting && (colors != nullptr || S3DRenderingShader::ChangesColors(material->front));
  if (lightOnCPU) {
    m_arrayVertexColors.resize(vertexCount);
    m_pShading->ComputeExactVertexColors(m_arrayVertexColors.data(), material->front, viewNormals,
                                         m_arrayViewPositions.data(), colors, vertexCount);
  }
  ZGLPixelPair effect{};
  unsigned transparency = 0;
  // The effect is chosen before its transparency is read: the order in which
  // a call's arguments are evaluated is unspecified.
  const ZGLPixelPair* chosen = MaterialEffect(*material, effect, transparency);
  m_pFixed->SetEffectColor(chosen, transparency);
  m_bDrawn = true;
  // A failing draw is reported by the fixed-function context; the list
  // still counts.
  if (lightOnCPU) {
    m_pFixed->DrawExactPrimitives(material, type, indexCount, vertexCount, m_arrayViewPositions.data(), viewNormals,
                                  textureCoordinates, m_arrayVertexColors.data(), indices);
  } else {
    m_pFixed->DrawPrimitives(material, nullptr, type, indexCount, vertexCount, m_arrayViewPositions.data(),
                             viewNormals, textureCoordinates, colors, indices);
  }
  return 0;
}

int S3DOpenGLDirectlyRenderer::DrawFixedPlane(const uint32_t* indices, unsigned indexCount, ZGLImageObject* image,
                                              uint32_t color, uint64_t paintFlags, unsigned transparency) {
  m_pFixed->ResetRenderState();
  LoadFixedProjection(PlaneProjection());
  ZGLOpenGLTextureBuffer::GLResource* texture = image != nullptr ? m_pFixed->BindTexture(image) : nullptr;
  if (texture != nullptr) {
    m_pFixed->SetTextureFilter((paintFlags & paintSmoothStretch) != 0 && (paintFlags & paintUnsmoothStretch) == 0);
    m_pFixed->SetTextureWrap(false);
    // A texture's alpha not yet applied to its colour is applied by the
    // blend; an opaque texture replaces what lies behind.
    const uint32_t format = texture->storageInfo[0];
    if ((paintFlags & paintMaskApply) == 0 && (format & formatFlagNoProductOfAlpha) != 0) {
      paintFlags |= paintApplyAlphaMul;
    }
    if ((paintFlags & paintMaskFunction) == 0 && (format & formatFlagAlpha) == 0) {
      paintFlags |= paintFunctionMove;
    }
  }
  ApplyPaintState(paintFlags);
  const unsigned count = unsigned(m_arrayPlanePositions.size());
  m_pFixed->SetVertexArrays(m_arrayPlanePositions.data(), nullptr,
                            texture != nullptr ? m_arrayPlaneCoordinates.data() : nullptr, count);
  const float k = float(256 - std::min(transparency, 256u)) / 65280.0f;
  g_gl.glColor4f(float((color >> 16) & 0xFF) * k, float((color >> 8) & 0xFF) * k, float(color & 0xFF) * k,
                 float(color >> 24) * k);
  zglTraceGLError("glColor4f");
  g_gl.glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT, indices);
  // A failing draw is reported; the draw still counts.
  zglTraceGLError("glDrawElements(GL_TRIANGLES)");
  m_pFixed->DisableArrays();
  m_pFixed->ResetRenderState();
  m_bDrawn = true;
  return 0;
}

}  // namespace ZorvikGL
