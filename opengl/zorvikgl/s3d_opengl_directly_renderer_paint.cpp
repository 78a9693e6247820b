// The direct OpenGL renderer's 2D painting: filled polygons, images and
// image meshes as triangles of the selected program in view-port pixels.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_plane_shader.h"

namespace ZorvikGL {

namespace {

// The parameter's affine with its paint point added (16.16 with
// paintFixedPosition).
ZGLAffine DirectParamAffine(const ZGLPaintParam& param, uint64_t paintFlags) {
  ZGLAffine a = param.pAffine != nullptr ? *param.pAffine : kIdentityAffine;
  const bool fixed = (paintFlags & paintFixedPosition) != 0;
  a.a13 += fixed ? float(param.ptPaint.x / 65536.0) : float(param.ptPaint.x);
  a.a23 += fixed ? float(param.ptPaint.y / 65536.0) : float(param.ptPaint.y);
  return a;
}

// The colour multiplier of an image draw: the parameter's colour (opaque)
// when it asks for a colour multiply, else white.
uint32_t DirectImageColor(const ZGLPaintParam& param, uint64_t paintFlags) {
  return (paintFlags & paintMaskApply) == paintApplyColorMul ? (param.rgbColorParam | 0xFF000000u) : 0xFFFFFFFFu;
}

}  // namespace

int S3DOpenGLDirectlyRenderer::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                             double z, unsigned flags) {
  const S2DVector corners[4] = {{float(x), float(y)},
                                {float(x + width), float(y)},
                                {float(x + width), float(y + height)},
                                {float(x), float(y + height)}};
  return FillPolygon(corners, 4, argb, z, flags);
}

int S3DOpenGLDirectlyRenderer::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                           unsigned flags) {
  if (points == nullptr || count < 3) {
    return 3;
  }
  const uint64_t paintFlags = m_flagsPaint | flags;
  // In the 3D frame a z-ordered plane nearer than the screen is behind the
  // eye: nothing of it shows.
  if (m_b3DFrame && (paintFlags & paintWithZOrder) != 0 && z < 1.0) {
    return 0;
  }
  PlanePositions(points, count, nullptr);
  m_arrayPlaneCoordinates.clear();
  return DrawPlane(nullptr, 0, nullptr, argb, paintFlags, unsigned(CurrentTransparency()));
}

int S3DOpenGLDirectlyRenderer::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image,
                                         const ZGLImageRect* sourceClip) {
  if (param == nullptr || image == nullptr) {
    return 3;
  }
  const uint64_t paintFlags = m_flagsPaint | param->nFlags;
  if (m_b3DFrame && (paintFlags & paintWithZOrder) != 0 && param->zOrder < 1.0) {
    return 0;
  }
  int32_t width = 0, height = 0;
  if (!ImageSize(image, width, height)) {
    return 3;
  }
  const ZGLImageRect region = sourceClip != nullptr ? *sourceClip : ZGLImageRect{0, 0, width, height};
  const float w = float(region.w), h = float(region.h);
  const S2DVector corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const bool shaped = (paintFlags & paintPolygonShaped) != 0;
  if (shaped && (param->pVertices == nullptr || param->countVertex < 3)) {
    return 3;
  }
  const S2DVector* shape = shaped ? param->pVertices : corners;
  const unsigned count = shaped ? param->countVertex : 4;
  const ZGLAffine affine = DirectParamAffine(*param, paintFlags);
  PlanePositions(shape, count, &affine);
  m_arrayPlaneCoordinates.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    m_arrayPlaneCoordinates[i] = {float(region.x) + shape[i].x, float(region.y) + shape[i].y};
  }
  return DrawPlane(nullptr, 0, image, DirectImageColor(*param, paintFlags), paintFlags,
                   ComposeTransparency(unsigned(CurrentTransparency()), param->nTransparency));
}

int S3DOpenGLDirectlyRenderer::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                        unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                        ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  if (destinationMesh == nullptr || param == nullptr || image == nullptr || widthMesh == 0 || heightMesh == 0) {
    return 3;
  }
  const uint64_t paintFlags = m_flagsPaint | param->nFlags;
  if (m_b3DFrame && (paintFlags & paintWithZOrder) != 0 && param->zOrder < 1.0) {
    return 0;
  }
  ZGLImageRect region{0, 0, 0, 0};
  if (sourceClip != nullptr) {
    region = *sourceClip;
  } else if (!ImageSize(image, region.w, region.h)) {
    return 3;
  }
  const unsigned columns = widthMesh, stride = widthMesh + 1;
  const unsigned points = stride * (heightMesh + 1);
  const ZGLAffine affine = DirectParamAffine(*param, paintFlags);
  PlanePositions(destinationMesh, points, &affine);
  m_arrayPlaneCoordinates.resize(points);
  for (unsigned i = 0; i <= heightMesh; ++i) {
    for (unsigned j = 0; j <= columns; ++j) {
      const unsigned k = i * stride + j;
      m_arrayPlaneCoordinates[k] =
          sourceMesh != nullptr
              ? sourceMesh[k]
              : S2DVector{float(region.x) + float(j) * float(region.w) / float(columns),
                          float(region.y) + float(i) * float(region.h) / float(heightMesh)};
    }
  }
  m_arrayIndices.clear();
  for (unsigned i = 0; i < heightMesh; ++i) {
    const uint32_t g = i * stride;
    for (uint32_t j = 0; j < columns; ++j) {
      const uint32_t c = columns;
      m_arrayIndices.insert(m_arrayIndices.end(),
                            {g + j, g + j + c + 1, g + j + c + 2, g + j, g + j + c + 2, g + j + 1});
    }
  }
  return DrawPlane(m_arrayIndices.data(), unsigned(m_arrayIndices.size()), image,
                   DirectImageColor(*param, paintFlags), paintFlags,
                   ComposeTransparency(unsigned(CurrentTransparency()), param->nTransparency));
}

void S3DOpenGLDirectlyRenderer::SetDisplayLayout(const float* affine) {
  if (IsSameDisplayLayout(affine)) {
    return;
  }
  m_bDisplay = affine != nullptr;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  std::copy_n(affine != nullptr ? affine : identity, 6, m_display);
  ApplyProjection();
}

bool S3DOpenGLDirectlyRenderer::IsSameDisplayLayout(const float* affine) const {
  return affine == nullptr ? !m_bDisplay : m_bDisplay && std::equal(m_display, m_display + 6, affine);
}

// An image's first row is its texture's row 0, the bottom of GL's frame, a
// window's the top. A display layout lands in the target; a window's frame
// starts at its view's corner.
void S3DOpenGLDirectlyRenderer::PixelsToClip(bool imageRows, float out[2][3]) const {
  const float w = float(m_rectFrame.w > 0 ? m_rectFrame.w : 1);
  const float h = float(m_rectFrame.h > 0 ? m_rectFrame.h : 1);
  const float sx = 2.0f / w, sy = imageRows ? 2.0f / h : -2.0f / h;
  const float oy = imageRows ? -1.0f : 1.0f;
  if (!m_bDisplay) {
    out[0][0] = sx, out[0][1] = 0, out[0][2] = -1.0f;
    out[1][0] = 0, out[1][1] = sy, out[1][2] = oy;
    return;
  }
  const float* m = m_display;
  const float dx = m[4] - (m_bImageTarget ? 0.0f : float(m_rectFrame.x));
  const float dy = m[5] - (m_bImageTarget ? 0.0f : float(m_rectFrame.y));
  out[0][0] = sx * m[0], out[0][1] = sx * m[2], out[0][2] = sx * dx - 1.0f;
  out[1][0] = sy * m[1], out[1][1] = sy * m[3], out[1][2] = sy * dy + oy;
}

S4DMatrix S3DOpenGLDirectlyRenderer::PlaneProjection() const {
  float a[2][3];
  PixelsToClip(m_bImageTarget, a);
  return S4DMatrix{a[0][0], a[0][1], 0, a[0][2], a[1][0], a[1][1], 0, a[1][2], 0, 0, 0, 0, 0, 0, 0, 1};
}

void S3DOpenGLDirectlyRenderer::PlanePositions(const S2DVector* points, unsigned count, const ZGLAffine* affine) {
  ZGLAffine level{};
  CurrentAffine(&level);
  m_arrayPlanePositions.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    S2DVector p = points[i];
    if (affine != nullptr) {
      p = {affine->a11 * p.x + affine->a12 * p.y + affine->a13, affine->a21 * p.x + affine->a22 * p.y + affine->a23};
    }
    m_arrayPlanePositions[i] = {level.a11 * p.x + level.a12 * p.y + level.a13,
                                level.a21 * p.x + level.a22 * p.y + level.a23, 0.0f, 1.0f};
  }
}

int S3DOpenGLDirectlyRenderer::DrawPlane(const uint32_t* indices, unsigned indexCount, ZGLImageObject* image,
                                         uint32_t color, uint64_t paintFlags, unsigned transparency) {
  const unsigned count = unsigned(m_arrayPlanePositions.size());
  if (indices == nullptr) {
    m_arrayIndices.clear();
    for (uint32_t i = 1; i + 1 < count; ++i) {
      m_arrayIndices.insert(m_arrayIndices.end(), {0, i, i + 1});
    }
    indices = m_arrayIndices.data();
    indexCount = unsigned(m_arrayIndices.size());
  }
  if (m_pProgram == nullptr) {
    return DrawFixedPlane(indices, indexCount, image, color, paintFlags, transparency);
  }
  S3DMaterial* material = &m_materialPlane;
  if (image != nullptr) {
    const bool smooth = (paintFlags & paintSmoothStretch) != 0 && (paintFlags & paintUnsmoothStretch) == 0;
    material = &m_materialImage;
    material->front.flagsShading =
        shadingVertexAlpha | shadingTextureMapping | (smooth ? shadingTextureSmoothing : 0);
    material->frontTextures[0].pImage = image;
    material->frontTextures[0].flagsTexture = textureMain;
  }
  // A plane the plane program does not take draws through the renderer's
  // program, in the variant its material needs (its texture above all).
  MatchProgramFeatures(material);
  ZGLOpenGLDefaultShader* program = PlaneProgram(*material);
  // The paint flags decide the blend, not the materials the plane applies
  // (nor a program's start values).
  program->m_switches.rendererBlend = true;
  if (m_pContext->GetCurrentProgram() != program) {
    program->BeginRendering();
  }
  m_arrayPlaneColors.assign(count, S3DVertexColorPair{color, 0});
  program->SetPerspectiveMatrix(PlaneProjection());
  program->SetModelViewMatrix(S4DMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
  if (image != nullptr) {
    // The image record may hold another image at the same address: the
    // program forgets the one it applied. Only forgotten, not released: a
    // texture still bound stays bound, where releasing switched it and its
    // uniforms off and on for every image and the driver copied the
    // program's whole uniform storage each time.
    program->ForgetAppliedMaterial();
  }
  const S3DMaterial* applied = program == m_pPlane ? m_pPlane->DrawnMaterial(*material) : material;
  program->ApplyMaterial(applied, false, 0, 0, 0, 0);
  program->SetEffectColor(nullptr, transparency);
  ApplyPaintState(paintFlags);
  // A failing draw is reported by the program; the draw still counts.
  const S2DVector* coordinates = image != nullptr ? m_arrayPlaneCoordinates.data() : nullptr;
  if (program == m_pPlane) {
    coordinates = m_pPlane->DrawnCoordinates(*material, coordinates, count);
  }
  program->DrawPrimitives(0, primitiveTriangle, indexCount, count, m_arrayPlanePositions.data(), nullptr, coordinates,
                          m_arrayPlaneColors.data(), indices);
  if (image != nullptr) {
    material->frontTextures[0].pImage = nullptr;
  }
  program->m_switches.rendererBlend = false;
  m_bDrawn = true;
  return 0;
}

ZGLOpenGLPlaneShader* S3DOpenGLDirectlyRenderer::EnsurePlaneProgram() {
  if (m_pPlane == nullptr && m_bPlaneProgram) {
    m_pPlane = ZGLOpenGLPlaneShader::ForContext(m_pContext);
    m_bPlaneProgram = m_pPlane != nullptr;
  }
  return m_pPlane;
}

ZGLOpenGLDefaultShader* S3DOpenGLDirectlyRenderer::PlaneProgram(const S3DMaterial& material) {
  ZGLOpenGLDefaultShader* selected = m_pProgram;
  if (!m_bPlaneProgram || m_pCustom != nullptr || m_b3DFrame || m_flagFog != 0 || !m_arrayMultiTargets.empty() ||
      !ZGLOpenGLPlaneShader::Takes(material, *selected) || EnsurePlaneProgram() == nullptr) {
    return selected;
  }
  // The selected program's switches (texture smoothing among them) hold
  // for its planes.
  m_pPlane->m_switches = selected->m_switches;
  return m_pPlane;
}

void S3DOpenGLDirectlyRenderer::ReleaseCurrentMaterial() {
  ZGLOpenGLShaderProgram* current = m_pContext->GetCurrentProgram();
  if (current == nullptr) {
    return;
  }
  if (current == m_pProgram) {
    m_pProgram->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
  } else if (current == m_pPlane) {
    m_pPlane->ApplyMaterial(nullptr, false, 0, 0, 0, 0);
  }
}

}  // namespace ZorvikGL
