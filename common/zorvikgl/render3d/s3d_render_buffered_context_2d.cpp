// ZorvikGL::S3DRenderBufferedContext: 2D painting turned into primitives of
// the current view, so that 2D and 3D share one recording and one replay.
// Points land on a plane in front of the camera where the 2D painter would
// put them (SetScreenTransformation).
#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"
#include "common/zorvikgl/render3d/zgl_image_no_shade_material_interface.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_packed_pixel.h"

namespace ZorvikGL {

namespace {

// Draws 2D shapes and images by turning them into vertex and index lists for
// AddIndexedPrimitiveList. Each draw call picks a material and fills the m_array...2D scratch
// arrays; then Begin2D pushes the screen transformation, the list is added, and End2D pops it
// again. The scratch arrays are shared by the draw calls and overwritten by the next one, so two
// draws on one context must not overlap. A gradient stays in force for shapes until it is reset or
// replaced, while images take their colours from the paint parameters. Without a current buffer
// the draw calls return 1 and add nothing.
constexpr uint64_t kShapeFlags = shadingNoShadowObject | shadingNoReflectObject | shadingVertexAlpha;
constexpr uint64_t kDelayFlags = paintDelayable | paintOrderNoCare;
constexpr float kPi = 3.1415927f;

// The pair of a 2D colour: its top byte c is the coverage (0xFF covers),
// so the background is kept by 255 - c.
S3DVertexColorPair ShapePair(uint32_t argb) {
  // The first half filters the background, the second is added to it. For argb 0x80FF0000 the
  // filter is 0xFF7F7F7F (255 - 128 = 127 in each channel) and the added colour 0xFF0000; with a
  // top byte of 0xFF the filter is black and the background vanishes.
  return {0xFF000000u + (255 - (argb >> 24)) * 0x010101u, argb & 0xFFFFFF};
}

S3DVertexPosition Flat(const S2DVector& p) { return {p.x, p.y, 0.0f, 0.0f}; }

// Takes 64 bits so that callers can pass sums and products of 32-bit counts without their wrapping
// to a small value that would fit.
bool FitsList(uint64_t count) { return count <= SSystem::kMaxPrimitiveVertices; }

}  // namespace

void S3DRenderBufferedContext::Init2DMaterials() {
  // The three materials differ only in how they treat the z buffer, so GetShapeMaterial can switch
  // between them by paint flags alone.
  S3DMaterial* materials[3] = {&m_materialZBuffered, &m_materialPlain, &m_materialZTest};
  const uint64_t flags[3] = {kShapeFlags, kShapeFlags | shadingNoZBuffer, kShapeFlags | shadingZBufferNoWrite};
  for (int k = 0; k < 3; ++k) {
    materials[k]->front.flagsShading = flags[k];
    // A white filter with nothing added leaves the vertex colours as they are; the shape's whole
    // colour comes from ComputeShapeColors.
    materials[k]->front.colorBase = {0xFFFFFF, 0};
    materials[k]->m_flagBackSurface = 0;
  }
}

S3DMaterial* S3DRenderBufferedContext::GetShapeMaterial(uint64_t paintFlags) {
  // The test without writing is checked first, so it wins when both z-order flags are set. With
  // neither flag the shape ignores the z buffer.
  if ((paintFlags & paintWithZOrderNoWrite) != 0) {
    return &m_materialZTest;
  }
  return (paintFlags & paintWithZOrder) != 0 ? &m_materialZBuffered : &m_materialPlain;
}

// Opens the bracket that End2D closes. On success a transformation has been pushed and the buffer
// lock is held, so every path after it must reach End2D. On false nothing was pushed or locked,
// and End2D must not run because it uses the buffer unchecked.
bool S3DRenderBufferedContext::Begin2D(double z, uint64_t paintFlags) {
  S3DRenderBuffer* buffer = m_pCurrentBuffer;
  if (buffer == nullptr) {
    return false;
  }
  buffer->PushTransformation();
  buffer->GetBufferLock().Lock();
  SetScreenTransformation(*buffer, z, paintFlags);
  return true;
}

// Must get the same flags as the matching Begin2D and run while the same buffer is current, since
// it unlocks and pops whatever buffer that is.
void S3DRenderBufferedContext::End2D(uint64_t paintFlags, bool flush) {
  S3DRenderBuffer* buffer = m_pCurrentBuffer;
  buffer->GetBufferLock().Unlock();
  // Either one of the delay flags is enough to leave the primitives waiting for a later flush.
  if (flush && (paintFlags & kDelayFlags) == 0) {
    Flush();
  }
  // Runs before the pop: a batch still being collected belongs to the transformation now on top,
  // so it has to go out before the pop changes that state.
  if (!IsBatchEmpty() && buffer->PopChangesState()) {
    FlushPrimitiveBatch();
  }
  buffer->PopTransformation();
}

// ---- shapes

void S3DRenderBufferedContext::ComputeShapeColors(S3DVertexColorPair* out, const S2DVector* points, unsigned count,
                                                  uint32_t argb, uint64_t paintFlags) const {
  // Gives each point its colour pair. Without a gradient all points share the pair of argb; with
  // one, argb is ignored and the entry's own top byte sets the coverage. Gradients are evaluated
  // at the vertices only, so the colour between them depends on the shape's points and not on the
  // gradient's entries.
  const unsigned size = unsigned(m_arrayGradient.size());
  if (m_modeGradient == 0 || size == 0) {
    uint32_t rgb = argb & 0xFFFFFF;
    if ((paintFlags & paintApplyAlphaMul) != 0) {
      rgb = ScalePixel(rgb, 256 - (argb >> 24)) & 0xFFFFFF;
    }
    std::fill(out, out + count, ShapePair((argb & 0xFF000000u) | rgb));
    return;
  }
  const int64_t last = int64_t(size) - 1;
  for (unsigned k = 0; k < count; ++k) {
    const float x = points[k].x - m_xGradient, y = points[k].y - m_yGradient;
    int64_t i = 0, j = 0;
    uint32_t weight = 0;
    if (m_modeGradient == 1) {
      // The position is counted in gradient entries and scaled to 16 fraction bits. With three
      // colours from x = 0 to x = 100, m_dxGradient is 0.02, so x = 75 gives 1.5, or 98304:
      // entries 1 and 2 with weight 128.
      const float position = (x * m_dxGradient + y * m_dyGradient) * 65536.0f;
      // Non-finite positions become 0 and huge ones are clamped first, because llround has no
      // defined result for a value that does not fit its return type.
      const int64_t d = std::isfinite(position) ? int64_t(std::llround(std::clamp(position, -1e15f, 1e15f))) : 0;
      i = std::clamp<int64_t>(d >> 16, 0, last);
      // At or beyond the last entry both indices are the last one, so the weight no longer matters
      // and the end colour simply continues.
      j = std::clamp<int64_t>(i + 1, 0, last);
      weight = uint32_t((d >> 8) & 0xFF);
    } else {
      // A turn spans the count - 2 segments from the first entry on; the
      // position value is reduced modulo the turn.
      const float theta = std::atan2(-y, x);
      // The angle in 256ths of a segment. m_angleGradient is more than a full turn, which keeps
      // the sum positive for any theta from atan2, so the unsigned remainder below works. With six
      // colours and angle 0, a point straight towards negative y gives 2048 + 256 = 2304; modulo
      // the period of 1024 that is 256, which is entry 1 with weight 0.
      const double e = std::round(256.0 * (double(size) - 2.0) / (2.0 * double(kPi)) *
                                  double(theta + m_angleGradient));
      // With one or two colours there is no segment to span. The period is then 0, which must not
      // reach the modulo, and every point gets the first entry.
      const uint64_t period = size > 2 ? 256ull * (size - 2) : 0;
      const uint64_t value = e > 0 && std::isfinite(e) ? uint64_t(std::min(e, 1e18)) : 0;
      const uint64_t u = period != 0 ? value % period : 0;
      i = int64_t(u >> 8);
      j = std::min<int64_t>(i + 1, last);
      weight = uint32_t(u & 0xFF);
    }
    const uint32_t colour = MixPixel(m_arrayGradient[size_t(i)], m_arrayGradient[size_t(j)], weight);
    out[k] = ShapePair(colour);
  }
}

// Common end of the shape calls. A nonzero indexCount means that the caller has already filled
// m_arrayIndices2D with that many indices, each below count; with 0 the points are used in their
// own order. The points must not be null here, as the callers have checked that.
int S3DRenderBufferedContext::AddShape(int32_t type, unsigned indexCount, const S2DVector* points, unsigned count,
                                       uint32_t argb, double z, uint64_t paintFlags) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  if (!FitsList(count)) {
    return 3;
  }
  m_arrayPositions2D.resize(count);
  m_arrayColors2D.resize(count);
  // The arrays are filled before Begin2D, which keeps the time under the buffer lock short.
  std::transform(points, points + count, m_arrayPositions2D.begin(), Flat);
  ComputeShapeColors(m_arrayColors2D.data(), points, count, argb, paintFlags);
  Begin2D(z, paintFlags);
  const uint32_t* indices = indexCount != 0 ? m_arrayIndices2D.data() : nullptr;
  const int result = AddIndexedPrimitiveList(GetShapeMaterial(paintFlags), renderFenceOrder, type,
                                             indexCount != 0 ? indexCount : count, count, m_arrayPositions2D.data(),
                                             nullptr, nullptr, m_arrayColors2D.data(), indices);
  End2D(paintFlags, true);
  return result;
}

int S3DRenderBufferedContext::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                            double z, unsigned flags) {
  // The sums are made in 64 bits because x + width may exceed the int32 range, for example with x
  // = 2147483647 and width = 1.
  const float left = float(x), top = float(y), right = float(int64_t{x} + width),
              bottom = float(int64_t{y} + height);
  const S2DVector corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
  return FillPolygon(corners, 4, argb, z, flags);
}

int S3DRenderBufferedContext::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                          unsigned flags) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  // Fewer than three points enclose nothing, and count - 2 below would wrap around for 0 or 1.
  // Having nothing to draw is reported as 0.
  if (points == nullptr || count < 3) {
    return 0;
  }
  if (!FitsList(count)) {
    return 3;
  }
  m_arrayIndices2D.resize(size_t(count - 2) * 3);
  for (unsigned i = 2; i < count; ++i) {
    uint32_t* t = &m_arrayIndices2D[size_t(i - 2) * 3];
    // A fan around the first point: five points give (0,1,2), (0,2,3) and (0,3,4). This covers the
    // outline exactly only if the whole polygon can be seen from point 0, as in a convex one.
    t[0] = 0, t[1] = i - 1, t[2] = i;
  }
  return AddShape(primitiveTriangle, (count - 2) * 3, points, count, argb, z, flags | m_flagsPaint);
}

int S3DRenderBufferedContext::DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z,
                                         unsigned flags) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  if (points == nullptr || count == 0) {
    return 0;
  }
  return AddShape(primitivePoint, 0, points, count, argb, z, flags | m_flagsPaint);
}

// Draws one connected line of nLines segments, so the caller must supply nLines + 1 points.
int S3DRenderBufferedContext::DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z,
                                            unsigned flags) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  // The addition is done in 64 bits; in 32 bits the largest nLines would give 0 points and pass
  // the test.
  if (points == nullptr || nLines == 0 || !FitsList(uint64_t{nLines} + 1)) {
    return 0;
  }
  m_arrayIndices2D.resize(size_t(nLines) * 2);
  for (unsigned i = 0; i < nLines; ++i) {
    // Neighbouring segments share a point: three lines become 0,1, 1,2, 2,3 over four points.
    m_arrayIndices2D[size_t(i) * 2] = i;
    m_arrayIndices2D[size_t(i) * 2 + 1] = i + 1;
  }
  return AddShape(primitiveLine, nLines * 2, points, nLines + 1, argb, z, flags | m_flagsPaint);
}

// ---- gradients

int S3DRenderBufferedContext::ResetGradient() {
  // The mode alone switches the gradient off. The stored colours stay until the next gradient
  // replaces them.
  m_modeGradient = 0;
  return 0;
}

int S3DRenderBufferedContext::SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors,
                                                unsigned count) {
  if (colors == nullptr || count == 0) {
    return 3;
  }
  // The colours are copied, so the caller may release its array after the call.
  m_arrayGradient.assign(colors, colors + count);
  m_xGradient = x0, m_yGradient = y0;
  const float dx = x1 - x0, dy = y1 - y0;
  const float length2 = dx * dx + dy * dy;
  if (length2 > 0.0f) {
    // Scales the direction so that the projection of a point gives 0 at the start and count - 1 at
    // the end, which ComputeShapeColors reads directly as an entry position.
    m_dxGradient = dx * float(count - 1) / length2;
    m_dyGradient = dy * float(count - 1) / length2;
  } else {
    // For two equal points both steps are 0, which avoids the division by zero and gives every
    // point the first colour.
    m_dxGradient = dx, m_dyGradient = dy;
  }
  m_modeGradient = 1;
  return 0;
}

int S3DRenderBufferedContext::SetConicGradient(float x, float y, float angle, const uint32_t* colors,
                                               unsigned count) {
  if (colors == nullptr || count == 0) {
    return 3;
  }
  m_arrayGradient.assign(colors, colors + count);
  m_xGradient = x, m_yGradient = y;
  // Brings the negated angle into the range above one turn and up to two turns, whatever its sign
  // or size. Angle 0 gives 4 pi; angle -1 gives 2 pi + 1.
  m_angleGradient = (2.0f * std::floor(angle / (2.0f * kPi)) + 4.0f) * kPi - angle;
  m_modeGradient = 2;
  return 0;
}

// ---- images

S3DMaterial* S3DRenderBufferedContext::SelectImageMaterial(uint64_t paintFlags, ZGLImageObject* image,
                                                           ZGLImageRect* region, bool* batchable,
                                                           uint64_t extraSurface) {
  uint64_t surface = extraSurface;
  if ((paintFlags & paintWithZOrderNoWrite) != 0) {
    surface |= shadingZBufferNoWrite;
  } else if ((paintFlags & paintWithZOrder) == 0) {
    surface |= shadingNoZBuffer;
  }
  *batchable = false;
  // The paint flags choose among three ways to draw: additive, smoothed with vertex alpha, or
  // unsmoothed. Only the smoothed one is marked batchable.
  if ((paintFlags & paintMaskFunction) == paintFunctionAdd) {
    surface |= shadingTextureSmoothing | shadingMakeBlendAdd;
  } else if ((paintFlags & paintUnsmoothStretch) == 0) {
    surface |= shadingVertexAlpha | shadingTextureSmoothing;
    *batchable = true;
  }
  return ZGLImageNoShadeMaterialInterface::SelectMaterial(image, region, surface);
}

void S3DRenderBufferedContext::PushImageTransformation(const ZGLPaintParam& param, uint64_t paintFlags) {
  // Leaves the bracket of Begin2D open with the image's own transformation on top; the caller
  // closes it with End2D, which removes both together.
  Begin2D(param.zOrder, paintFlags);
  const bool fixed = (paintFlags & paintFixedPosition) != 0;
  ZGLAffine a = param.pAffine != nullptr ? *param.pAffine : kIdentityAffine;
  // A fixed position has 16 fraction bits, so 98304 means 1.5. The division is done in double and
  // narrowed afterwards, which rounds only once.
  a.a13 += fixed ? float(param.ptPaint.x / 65536.0) : float(param.ptPaint.x);
  a.a23 += fixed ? float(param.ptPaint.y / 65536.0) : float(param.ptPaint.y);
  const S3DMatrix matrix{a.a11, a.a12, 0, a.a21, a.a22, 0, 0, 0, 1};
  // The colour mode is a value in bits 16 to 23 and is compared as a whole, so adding and
  // multiplying exclude each other. For other modes no effect is passed.
  const uint32_t mode = uint32_t(paintFlags >> 16) & 0xFF;
  ZGLColorEffect effect;
  const ZGLColorEffect* chosen = nullptr;
  if (mode == (paintApplyColorAdd >> 16)) {
    effect = {0xFFFFFFFF, param.rgbColorParam & 0xFFFFFF};
    chosen = &effect;
  } else if (mode == (paintApplyColorMul >> 16)) {
    effect = {param.rgbColorParam, 0};
    chosen = &effect;
  }
  m_pCurrentBuffer->AddMatrixTransformation(matrix, {a.a13, a.a23, 0}, chosen, std::min(param.nTransparency, 256u));
}

S3DMaterial* S3DRenderBufferedContext::SelectDrawMaterial(uint64_t paintFlags, ZGLImageObject* image,
                                                          const ZGLImageRect* sourceClip, ZGLImageRect* region,
                                                          bool* batchable) {
  S3DMaterial* material = SelectImageMaterial(paintFlags, image, region, batchable);
  if (material != nullptr && sourceClip != nullptr) {
    *region = {region->x + sourceClip->x, region->y + sourceClip->y, sourceClip->w, sourceClip->h};
  }
  return material;
}

// Expects positions, texture coordinates and indices to be in the scratch arrays already, and adds
// them under the transformation of param.
int S3DRenderBufferedContext::AddImageGeometry(const ZGLPaintParam& param, uint64_t paintFlags,
                                               S3DMaterial* material, bool batchable, unsigned indexCount,
                                               unsigned vertexCount) {
  PushImageTransformation(param, paintFlags);
  // The value 1 needs both a batchable material and a delay flag in the paint flags; in every
  // other case it is 3.
  const uint32_t renderFlags = batchable && (paintFlags & kDelayFlags) != 0 ? 1 : 3;
  const int result = AddIndexedPrimitiveList(material, renderFlags, primitiveTriangle, indexCount, vertexCount,
                                             m_arrayPositions2D.data(), nullptr, m_arrayPoints2D.data(), nullptr,
                                             m_arrayIndices2D.data());
  End2D(paintFlags, true);
  return result;
}

int S3DRenderBufferedContext::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image,
                                        const ZGLImageRect* sourceClip) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  if (param == nullptr || image == nullptr) {
    return 3;
  }
  // Only the low 32 bits of the context's own flags are merged into those of the parameter.
  const uint64_t flags = param->nFlags | uint32_t(m_flagsPaint);
  ZGLImageRect region{};
  bool batchable = false;
  S3DMaterial* material = SelectDrawMaterial(flags, image, sourceClip, &region, &batchable);
  if (material == nullptr) {
    return 1;
  }
  const bool shaped = (flags & paintPolygonShaped) != 0 && param->pVertices != nullptr;
  // Tested before the arrays are sized, since count - 2 would wrap around for a shape of fewer
  // than three points.
  if (shaped && (param->countVertex < 3 || !FitsList(param->countVertex))) {
    return 0;
  }
  const float w = float(region.w), h = float(region.h);
  const S2DVector rectangle[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
  const S2DVector* outline = shaped ? param->pVertices : rectangle;
  const unsigned count = shaped ? param->countVertex : 4;
  m_arrayPositions2D.resize(count);
  m_arrayPoints2D.resize(count);
  m_arrayIndices2D.resize(size_t(count - 2) * 3);
  for (unsigned i = 0; i < count; ++i) {
    m_arrayPositions2D[i] = Flat(outline[i]);
    // The outline is relative to the region's corner. The position stays relative, as the
    // transformation moves it into place, while the texture coordinate needs the corner added.
    m_arrayPoints2D[i] = {outline[i].x + float(region.x), outline[i].y + float(region.y)};
  }
  for (unsigned i = 0; i + 2 < count; ++i) {
    uint32_t* t = &m_arrayIndices2D[size_t(i) * 3];
    t[0] = 0, t[1] = i + 1, t[2] = i + 2;
  }
  return AddImageGeometry(*param, flags, material, batchable, (count - 2) * 3, count);
}

int S3DRenderBufferedContext::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                       unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                       ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  // A mesh of widthMesh by heightMesh cells has one more grid point than cells in each direction.
  // A 2 by 1 mesh has 6 points and 12 indices.
  const uint64_t vertices = (uint64_t{widthMesh} + 1) * (uint64_t{heightMesh} + 1);
  if (destinationMesh == nullptr || param == nullptr || image == nullptr || widthMesh == 0 || heightMesh == 0 ||
      !FitsList(vertices) || !FitsList(uint64_t{widthMesh} * heightMesh * 6)) {
    return 3;
  }
  const uint64_t flags = param->nFlags | uint32_t(m_flagsPaint);
  ZGLImageRect region{};
  bool batchable = false;
  S3DMaterial* material = SelectDrawMaterial(flags, image, sourceClip, &region, &batchable);
  if (material == nullptr) {
    return 1;
  }
  const unsigned stride = widthMesh + 1;
  m_arrayPositions2D.resize(size_t(vertices));
  m_arrayPoints2D.resize(size_t(vertices));
  for (unsigned i = 0; i <= heightMesh; ++i) {
    for (unsigned j = 0; j <= widthMesh; ++j) {
      const size_t k = size_t(i) * stride + j;
      m_arrayPositions2D[k] = Flat(destinationMesh[k]);
      // Without a source mesh the region is divided evenly: 100 wide in 4 cells puts column 3 at
      // 75 from its left edge.
      m_arrayPoints2D[k] = sourceMesh != nullptr
                               ? sourceMesh[k]
                               : S2DVector{float(region.w) / float(widthMesh) * float(j) + float(region.x),
                                           float(region.y) + float(region.h) / float(heightMesh) * float(i)};
    }
  }
  m_arrayIndices2D.resize(size_t(widthMesh) * heightMesh * 6);
  uint32_t* t = m_arrayIndices2D.data();
  for (unsigned i = 0; i < heightMesh; ++i) {
    for (unsigned j = 0; j < widthMesh; ++j, t += 6) {
      const uint32_t top = i * stride + j;
      // Two triangles per cell, split along the diagonal from its first point. In a 2 by 1 mesh
      // the stride is 3, so the second cell gives (1,4,5) and (1,5,2).
      t[0] = top, t[1] = top + stride, t[2] = top + stride + 1;
      t[3] = top, t[4] = top + stride + 1, t[5] = top + 1;
    }
  }
  return AddImageGeometry(*param, flags, material, batchable, unsigned(m_arrayIndices2D.size()), unsigned(vertices));
}

// Draws many images as one primitive. Position, colour and transparency of each item are worked
// into its vertices, since a single transformation and material serve the whole list. The first
// item's image, flags and zOrder therefore decide material, blending and depth for all.
int S3DRenderBufferedContext::DrawImageList(unsigned count, const ZGLPaintParam* params,
                                            ZGLImageObject* const* images, const ZGLImageRect* sourceRects) {
  if (m_pCurrentBuffer == nullptr) {
    return 1;
  }
  if (count == 0) {
    return 0;
  }
  if (params == nullptr || images == nullptr || images[0] == nullptr) {
    return 3;
  }
  const uint64_t first = params[0].nFlags | uint32_t(m_flagsPaint);
  ZGLImageRect base{};
  bool batchable = false;
  // Vertex alpha is requested explicitly because each item's transparency travels in its vertex
  // colours, and the additive and unsmoothed modes would not set it.
  S3DMaterial* material = SelectImageMaterial(first, images[0], &base, &batchable, shadingVertexAlpha);
  if (material == nullptr) {
    return 1;
  }
  m_arrayPositions2D.clear();
  m_arrayPoints2D.clear();
  m_arrayColors2D.clear();
  m_arrayIndices2D.clear();
  for (unsigned n = 0; n < count; ++n) {
    const ZGLPaintParam& p = params[n];
    ZGLImageRect region = base;
    if (n != 0) {
      // Later images supply only their region, as the first image's material is used for all. One
      // that is null or has no region is passed over and the rest are still drawn.
      if (images[n] == nullptr || images[n]->GetReferenceOffset(&region, 0) != 0) {
        continue;
      }
    }
    if (sourceRects != nullptr) {
      region = {region.x + sourceRects[n].x, region.y + sourceRects[n].y, sourceRects[n].w, sourceRects[n].h};
    }
    // Unlike in DrawImage, a shape with too few points falls back to the full rectangle here.
    const bool shaped = (p.nFlags & paintPolygonShaped) != 0 && p.pVertices != nullptr && p.countVertex >= 3;
    const float w = float(region.w), h = float(region.h);
    const S2DVector rectangle[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    const S2DVector* outline = shaped ? p.pVertices : rectangle;
    const unsigned points = shaped ? p.countVertex : 4;
    // The limit counts the vertices of the whole list. Items collected so far are still drawn;
    // this one and those after it are not.
    if (!FitsList(uint64_t(m_arrayPositions2D.size()) + points)) {
      break;
    }
    const bool fixed = (p.nFlags & paintFixedPosition) != 0;
    ZGLAffine a = p.pAffine != nullptr ? *p.pAffine : kIdentityAffine;
    a.a13 += fixed ? float(p.ptPaint.x / 65536.0) : float(p.ptPaint.x);
    a.a23 += fixed ? float(p.ptPaint.y / 65536.0) : float(p.ptPaint.y);
    const uint32_t mode = (p.nFlags >> 16) & 0xFF;
    uint32_t filter = mode == (paintApplyColorMul >> 16) ? p.rgbColorParam : 0xFFFFFFFFu;
    uint32_t add = mode == (paintApplyColorAdd >> 16) ? p.rgbColorParam & 0xFFFFFF : 0;
    // The top byte becomes the opacity: transparency 64 gives 191, and anything above 255 gives 0.
    filter = (filter & 0xFFFFFF) | (p.nTransparency <= 255 ? (255 - p.nTransparency) << 24 : 0);
    if (p.nTransparency <= 255) {
      add = ScalePixel(add, 256 - p.nTransparency) & 0xFFFFFF;
    }
    const uint32_t start = uint32_t(m_arrayPositions2D.size());
    for (unsigned i = 0; i < points; ++i) {
      const S2DVector& o = outline[i];
      const float x = a.a11 * o.x + a.a12 * o.y + a.a13 + float(region.x);
      const float y = a.a21 * o.x + a.a22 * o.y + a.a23 + float(region.y);
      m_arrayPositions2D.push_back({x, y, 0.0f, 0.0f});
      m_arrayPoints2D.push_back({o.x + float(region.x), o.y + float(region.y)});
      m_arrayColors2D.push_back({filter, add});
    }
    for (unsigned i = 0; i + 2 < points; ++i) {
      // Indices count from the item's first vertex. A second rectangle starts at 4 and adds
      // (4,5,6) and (4,6,7).
      m_arrayIndices2D.insert(m_arrayIndices2D.end(), {start, start + i + 1, start + i + 2});
    }
  }
  // Checked before Begin2D, so there is nothing to pop or unlock when every item was skipped.
  if (m_arrayIndices2D.empty()) {
    return 0;
  }
  Begin2D(params[0].zOrder, first);
  const int result = AddIndexedPrimitiveList(material, 3, primitiveTriangle, unsigned(m_arrayIndices2D.size()),
                                             unsigned(m_arrayPositions2D.size()), m_arrayPositions2D.data(), nullptr,
                                             m_arrayPoints2D.data(), m_arrayColors2D.data(),
                                             m_arrayIndices2D.data());
  // No flush is made here, even without a delay flag; the list waits until something else flushes
  // it.
  End2D(first, false);
  return result;
}

}  // namespace ZorvikGL
