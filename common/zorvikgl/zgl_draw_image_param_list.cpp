// ZorvikGL::ZGLDrawImageParamList: appending draws under the list's affine
// and transparency, painting in runs of one root image, and the mesh of a
// run for a 3D render buffer.
#include "common/zorvikgl/zgl_draw_image_param_list.h"

#include <cmath>
#include <cstring>

#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDrawImageParamList, "ZorvikGL::ZGLDrawImageParamList", VKLObject)

namespace {

constexpr double kDrawListFixedOne = 65536.0;
// A linear part this close to the identity counts as a pure translation.
constexpr float kDrawListIdentityTolerance = 1e-5f;
// The variant bit a run's material is asked for: vertex alpha.
constexpr uint64_t kDrawListMaterialVariant = 0x20000000;
// Render flags of a run's triangle list.
constexpr uint32_t kDrawListMeshMode = 3;

// Only the linear part is tested, since AppendImage adds the translation to the point itself. A
// NaN fails the comparisons and so takes the general affine path.
bool IsListTranslationOnly(const ZGLAffine& a) {
  return std::fabs(a.a11 - 1.0f) <= kDrawListIdentityTolerance && std::fabs(a.a12) <= kDrawListIdentityTolerance &&
         std::fabs(a.a21) <= kDrawListIdentityTolerance && std::fabs(a.a22 - 1.0f) <= kDrawListIdentityTolerance;
}

// position + round(offset), to the nearest (ties to even), held in int32.
int32_t MoveByRounded(int32_t position, double offset) {
  // The sum is formed in double, so it cannot overflow int32 before it is limited. With position
  // 10, an offset of 2.5 rounds to 2 and gives 12; a NaN offset leaves the position as it was.
  double sum = position + std::nearbyint(offset);
  if (!(sum > INT32_MIN)) {  // NaN too
    sum = std::isnan(sum) ? position : INT32_MIN;
  }
  return sum < INT32_MAX ? static_cast<int32_t>(sum) : INT32_MAX;
}

uintptr_t DrawListAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Entries pointing into a store that moved from oldBase to newBase point
// into the new storage at the same offset.
template <class T>
void RebaseEntries(SSystem::SArray<ZGLPaintParam>& params, const T* ZGLPaintParam::*member, const T* oldBase,
                   const T* newBase) {
  // A null old base means the store had no storage yet, so no entry can point into it.
  if (oldBase == newBase || oldBase == nullptr) {
    return;
  }
  for (ZGLPaintParam& entry : params) {
    if (entry.*member != nullptr) {
      // The offset is taken between integer addresses because the old storage may already be gone.
      // This needs each non-null pointer in the entries to lie in the store, which is why
      // AppendImage nulls the ones it does not store.
      entry.*member = reinterpret_cast<const T*>(DrawListAddress(newBase) + (DrawListAddress(entry.*member) - DrawListAddress(oldBase)));
    }
  }
}

struct DrawListColors {
  uint32_t mul;
  uint32_t add;
};

// Turns an entry's colour operation and transparency into the multiply and add colours of its
// vertices. Without an operation they start as opaque white and zero, which leave the image's
// colours alone.
DrawListColors EntryColors(const ZGLPaintParam& entry) {
  DrawListColors c = {0xFFFFFFFF, 0};
  const uint32_t apply = entry.nFlags & paintMaskApply;
  if (apply == paintApplyColorAdd) {
    c.add = entry.rgbColorParam;
  } else if (apply == paintApplyColorMul) {
    c.mul = entry.rgbColorParam;
  }
  const uint32_t t = entry.nTransparency;
  // Handled apart because 255 - t would wrap around below zero; the multiply alpha becomes 0.
  if (t > 255) {
    c.mul &= 0x00FFFFFF;
    return c;
  }
  // Transparency replaces the alpha of the entry's own multiply colour. The add colour carries no
  // such alpha effect, so its channels are scaled instead: t = 128 gives alpha 127, and an add
  // channel of 128 becomes 128 * 128 / 256 = 64.
  c.mul = (c.mul & 0x00FFFFFF) | ((255 - t) << 24);
  uint32_t add = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    add |= ((((c.add >> shift) & 0xFF) * (256 - t)) >> 8) << shift;
  }
  c.add = add;
  return c;
}

// The vertices an entry adds to a mesh: its polygon, the four corners of its
// rectangle, or none for a polygon of fewer than three points.
unsigned EntryMeshVertexCount(const ZGLPaintParam& entry) {
  if ((entry.nFlags & paintPolygonShaped) == 0) {
    return 4;
  }
  return entry.pVertices != nullptr && entry.countVertex >= 3 ? entry.countVertex : 0;
}

}  // namespace

ZGLDrawImageParamList::~ZGLDrawImageParamList() = default;

// Adding can move the store, so the earlier entries are rebased and the result is formed from the
// new base. The returned pointer stays right only once it sits in an entry of m_arrayParams, where
// later calls can rebase it.
const ZGLAffine* ZGLDrawImageParamList::StoreAffine(const ZGLAffine& affine) {
  const ZGLAffine* oldBase = m_arrayAffines.GetData();
  const unsigned index = m_arrayAffines.Add(affine);
  RebaseEntries<ZGLAffine>(m_arrayParams, &ZGLPaintParam::pAffine, oldBase, m_arrayAffines.GetData());
  return m_arrayAffines.GetData() + index;
}

const S2DVector* ZGLDrawImageParamList::StoreVertices(const S2DVector* vertices, unsigned count) {
  const S2DVector* oldBase = m_arrayVertices.GetData();
  const unsigned first = m_arrayVertices.GetLength();
  // The vertices may be an earlier entry's, inside the store that moves.
  const bool inside = oldBase != nullptr && DrawListAddress(vertices) >= DrawListAddress(oldBase) &&
                      DrawListAddress(vertices) < DrawListAddress(oldBase + first);
  // Kept as an offset, because the source must be found again after the store moves; it is used
  // only when inside is true.
  const uintptr_t offset = DrawListAddress(vertices) - DrawListAddress(oldBase);
  // Reserving first makes the move happen here, so that the source can be relocated before it is
  // read and Expand then grows within the reserved storage.
  m_arrayVertices.Reserve(first + count);
  const S2DVector* newBase = m_arrayVertices.GetData();
  if (inside) {
    vertices = reinterpret_cast<const S2DVector*>(DrawListAddress(newBase) + offset);
  }
  S2DVector* copy = m_arrayVertices.Expand(first + count) + first;
  std::memmove(static_cast<void*>(copy), vertices, sizeof(S2DVector) * count);
  RebaseEntries<S2DVector>(m_arrayParams, &ZGLPaintParam::pVertices, oldBase, newBase);
  return copy;
}

// Adds one draw to three parallel arrays, where one index gives its parameters, image and source
// rectangle. The list's affine and transparency are worked in now, so changing them later does not
// affect draws already appended. A null draw or image adds nothing.
void ZGLDrawImageParamList::AppendImage(const ZGLPaintParam* draw, ZGLImageObject* image,
                                        const ZGLImageRect* sourceRect) {
  if (draw == nullptr || image == nullptr) {
    return;
  }
  ZGLPaintParam entry = *draw;
  entry.nTransparency = ComposeTransparency(draw->nTransparency, m_nTransparency);
  const bool fixed = (draw->nFlags & paintFixedPosition) != 0;
  // A draw without its own affine under a list that only translates keeps an integer point; the
  // rest store a combined affine. Dropping a linear part within the tolerance moves a point 1000
  // pixels out by about 0.01 pixel per coefficient.
  if (draw->pAffine != nullptr || !IsListTranslationOnly(m_affine)) {
    ZGLAffine p = draw->pAffine != nullptr ? *draw->pAffine : kIdentityAffine;
    const float scale = fixed ? 1.0f / static_cast<float>(kDrawListFixedOne) : 1.0f;
    // The point joins the draw's translation before the multiplication, so the list's affine
    // transforms it too. A fixed-point x of 98304 adds 1.5.
    p.a13 += static_cast<float>(draw->ptPaint.x) * scale;
    p.a23 += static_cast<float>(draw->ptPaint.y) * scale;
    entry.pAffine = StoreAffine(MultiplyAffine(m_affine, p));
    // The point is now part of the affine; since BuildRunMesh adds both, keeping it would shift
    // the draw twice.
    entry.ptPaint = {0, 0};
  } else {
    // The list's offset is brought to the point's unit before rounding: 2.5 moves a whole-pixel
    // point by 2, but a fixed-point one by 163840, which keeps the fraction.
    const double scale = fixed ? kDrawListFixedOne : 1.0;
    entry.pAffine = nullptr;
    entry.ptPaint = {MoveByRounded(draw->ptPaint.x, m_affine.a13 * scale),
                     MoveByRounded(draw->ptPaint.y, m_affine.a23 * scale)};
  }
  if ((draw->nFlags & paintPolygonShaped) != 0 && draw->pVertices != nullptr && draw->countVertex > 0) {
    entry.pVertices = StoreVertices(draw->pVertices, draw->countVertex);
  } else {
    // The polygon flag stays in the entry, so a polygon without vertices adds nothing to a mesh
    // instead of turning into a rectangle.
    entry.pVertices = nullptr;
    entry.countVertex = 0;
  }
  ZGLImageRect rect;
  if (sourceRect != nullptr) {
    rect = *sourceRect;
  } else {
    const ZGLSize size = image->GetSize();
    rect = {0, 0, size.w, size.h};
  }
  // Appended only after both stores have settled, so the new entry's pointers are already current
  // and are not rebased twice.
  m_arrayParams.Add(entry);
  m_arrayImages.Add(image);
  m_arrayRects.Add(rect);
}

// Groups only neighbouring draws, which keeps the painting order: roots A, A, B, A give three
// calls, with 2, 1 and 1 draws.
void ZGLDrawImageParamList::PaintTo(ZGLPaintContextInterface* context) {
  if (context == nullptr) {
    return;
  }
  const unsigned count = GetCount();
  unsigned start = 0;
  ZGLImageObject* runRoot = nullptr;
  for (unsigned i = 0; i < count; ++i) {
    ZGLImageRect region;
    ZGLImageObject* root = m_arrayImages[i]->GetReferenceRegion(&region, -1);
    if (i > start && root != runRoot) {
      context->DrawImageList(i - start, &m_arrayParams[start], &m_arrayImages[start], &m_arrayRects[start]);
      start = i;
    }
    runRoot = root;
  }
  // The loop paints a run only when the next root differs, so the last run is still waiting here.
  if (count > start) {
    context->DrawImageList(count - start, &m_arrayParams[start], &m_arrayImages[start], &m_arrayRects[start]);
  }
}

// Counts first, then fills arrays of exactly that size, and returns the number of triangles, 0 for
// nothing to draw. DrawRunAsMesh must have set m_arrayMeshRegions for the run before this is
// called.
unsigned ZGLDrawImageParamList::BuildRunMesh(const MeshRun& run) {
  uint64_t vertexTotal = 0, triangleTotal = 0;
  for (unsigned i = 0; i < run.count; ++i) {
    const unsigned n = EntryMeshVertexCount(run.pParams[i]);
    vertexTotal += n;
    // A polygon of n points makes n - 2 triangles, so a rectangle takes 4 vertices and 6 indices.
    triangleTotal += n != 0 ? n - 2 : 0;
  }
  // The 64-bit totals make this test meaningful. It covers the vertices as well, because n is at
  // most 3(n - 2) for n of 3 or more.
  if (triangleTotal == 0 || 3 * triangleTotal > UINT32_MAX) {
    return 0;
  }
  m_arrayMeshPositions.SetLength(static_cast<unsigned>(vertexTotal));
  m_arrayMeshUV.SetLength(static_cast<unsigned>(vertexTotal));
  m_arrayMeshColors.SetLength(static_cast<unsigned>(vertexTotal));
  m_arrayMeshIndices.SetLength(static_cast<unsigned>(3 * triangleTotal));
  uint32_t base = 0;
  uint32_t* index = m_arrayMeshIndices.GetData();
  for (unsigned i = 0; i < run.count; ++i) {
    const ZGLPaintParam& entry = run.pParams[i];
    const unsigned n = EntryMeshVertexCount(entry);
    if (n == 0) {
      continue;
    }
    const ZGLImageRect& r = run.pSourceRects[i];
    const ZGLImageRect& region = m_arrayMeshRegions[i];
    const float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
    const S2DVector corners[4] = {{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}};
    const S2DVector* local = (entry.nFlags & paintPolygonShaped) != 0 ? entry.pVertices : corners;
    const ZGLAffine& a = entry.pAffine != nullptr ? *entry.pAffine : kIdentityAffine;
    const float unit = (entry.nFlags & paintFixedPosition) != 0 ? static_cast<float>(kDrawListFixedOne) : 1.0f;
    const float x = static_cast<float>(entry.ptPaint.x) / unit, y = static_cast<float>(entry.ptPaint.y) / unit;
    const float z = (entry.nFlags & paintWithZOrder) != 0 ? entry.zOrder : 0.0f;
    // Texture coordinates are pixels of the root image: the local point plus the source
    // rectangle's origin plus the image's place in the root. With u = 10, r.x = 32 and region.x =
    // 128, the result is 170.
    const float du = static_cast<float>(r.x) + static_cast<float>(region.x);
    const float dv = static_cast<float>(r.y) + static_cast<float>(region.y);
    const DrawListColors colors = EntryColors(entry);
    for (unsigned j = 0; j < n; ++j) {
      const float u = local[j].x, v = local[j].y;
      m_arrayMeshPositions[base + j] = {a.a11 * u + a.a12 * v + a.a13 + x, a.a21 * u + a.a22 * v + a.a23 + y, z,
                                        0.0f};
      m_arrayMeshUV[base + j] = {u + du, v + dv};
      m_arrayMeshColors[base + j] = {colors.mul, colors.add};
    }
    for (uint32_t j = 1; j + 1 < n; ++j) {  // a fan on the entry's first vertex
      *index++ = base;
      *index++ = base + j;
      *index++ = base + j + 1;
    }
    base += n;
  }
  return static_cast<unsigned>(triangleTotal);
}

// Draws a whole run with a single material, taken from the first image's root and the first
// entry's flags, so the run's images must share that root. It gives up without drawing when the
// root or the material is missing.
void ZGLDrawImageParamList::DrawRunAsMesh(const MeshRun& run) {
  if (run.count == 0 || run.pParams == nullptr || run.pImages == nullptr || run.pSourceRects == nullptr ||
      run.pImages[0] == nullptr || run.pRenderBuffer == nullptr) {
    return;
  }
  ZGLImageRect region = {0, 0, 0, 0};
  ZGLImageObject* root = run.pImages[0]->GetReferenceRegion(&region, -1);
  if (root == nullptr) {
    return;
  }
  // For one eye the region is narrowed to that eye's half: at x = 0 and width 200, eye 1 gets x =
  // 100 and width 100. Other eye values keep the full region.
  if ((run.pImages[0]->GetFormat() & formatFlagSideBySide) != 0 && (run.nEye == 0 || run.nEye == 1)) {
    region.w /= 2;
    region.x += run.nEye * region.w;
  }
  const S3DImageMaterialResolver& resolver = g_imageMaterialResolver;
  S3DMaterial* material = resolver.pfnGetImageMaterial != nullptr
                              ? resolver.pfnGetImageMaterial(root, run.pParams[0].nFlags, kDrawListMaterialVariant)
                              : nullptr;
  if (material == nullptr) {
    return;
  }
  // The high half is widened before the shift, which would otherwise lose its bits. One bit shared
  // with the material's flags is enough to skip the run.
  const uint64_t exclusion = uint64_t{run.maskExclusionHigh} << 32 | run.maskExclusionLow;
  if (resolver.pfnGetFrontSurfaceFlags != nullptr && (resolver.pfnGetFrontSurfaceFlags(material) & exclusion) != 0) {
    return;
  }
  m_arrayMeshRegions.SetLength(run.count);
  m_arrayMeshRegions[0] = region;
  for (unsigned i = 1; i < run.count; ++i) {
    // Zeroed first, so a null image contributes no offset.
    ZGLImageRect offset = {0, 0, 0, 0};
    if (run.pImages[i] != nullptr) {
      run.pImages[i]->GetReferenceOffset(&offset, -1);
    }
    m_arrayMeshRegions[i] = offset;
  }
  const unsigned triangles = BuildRunMesh(run);
  if (triangles == 0) {
    return;
  }
  run.pRenderBuffer->AddIndexedTriangleList(material, kDrawListMeshMode, triangles, m_arrayMeshPositions.GetLength(),
                                            m_arrayMeshPositions.GetData(), nullptr, m_arrayMeshUV.GetData(),
                                            m_arrayMeshColors.GetData(), m_arrayMeshIndices.GetData());
}

// The arrays are emptied together because entries point into the affine and vertex stores. The
// list's own affine and transparency stay in force for the draws appended next.
void ZGLDrawImageParamList::Clear() {
  m_arrayParams.SetLength(0);
  m_arrayImages.SetLength(0);
  m_arrayRects.SetLength(0);
  m_arrayAffines.SetLength(0);
  m_arrayVertices.SetLength(0);
}

}  // namespace ZorvikGL
