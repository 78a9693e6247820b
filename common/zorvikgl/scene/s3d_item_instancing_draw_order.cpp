// ZorvikGL::S3DItemInstancingSerializer: the draw list of one frame, the
// instances culled against the camera's view, turned to face it and
// ordered back to front.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"

namespace ZorvikGL {

namespace {

bool IsOpaque(const ZGLColorEffect& colour) { return (colour.rgbMul >> 24) >= 254; }

// The descending sort key of a depth: larger depths give smaller keys, and
// every NaN the largest key of all, so that an ascending stable order of
// the keys is the order wanted. −0 and +0 are one depth.
uint32_t DescendingKey(float depth) {
  if (std::isnan(depth)) {
    return 0xFFFFFFFF;
  }
  if (depth == 0.0f) {
    depth = 0.0f;
  }
  uint32_t bits;
  std::memcpy(&bits, &depth, 4);
  const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits ^ 0x80000000u;
  // ~ascending never reaches 0xFFFFFFFF for a number: the smallest
  // ascending key is that of −infinity, 0x007FFFFF.
  return ~ascending;
}

// Below this count a comparison sort beats the four radix passes.
constexpr uint32_t kRadixThreshold = 256;

}  // namespace

void S3DItemInstancingSerializer::SortDepthKeys(DepthKey* keys, uint32_t count) {
  if (count < 2) {
    return;
  }
  if (count < kRadixThreshold) {
    std::stable_sort(keys, keys + count, [](const DepthKey& a, const DepthKey& b) {
      return DescendingKey(a.depth) < DescendingKey(b.depth);
    });
    return;
  }
  // A least-significant-digit radix sort over the keys, stable in each of
  // its four byte passes, so equal depths keep their order.
  SetLengthForWriting(m_arraySortScratch, count);
  DepthKey* from = keys;
  DepthKey* to = m_arraySortScratch.GetData();
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t counts[257] = {};
    for (uint32_t i = 0; i < count; ++i) {
      ++counts[((DescendingKey(from[i].depth) >> shift) & 0xFF) + 1];
    }
    if (counts[((DescendingKey(from[0].depth) >> shift) & 0xFF) + 1] == count) {
      continue;  // every key has this byte: the pass would change nothing
    }
    for (int b = 0; b < 256; ++b) {
      counts[b + 1] += counts[b];
    }
    for (uint32_t i = 0; i < count; ++i) {
      to[counts[(DescendingKey(from[i].depth) >> shift) & 0xFF]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != keys) {
    std::memcpy(static_cast<void*>(keys), from, sizeof(DepthKey) * count);
  }
}

void S3DItemInstancingSerializer::SetupFrustumPlanes(ViewVolume& volume, float s) const {
  if (m_nCullingMode != cullByFrustum) {
    return;
  }
  const float e = static_cast<float>(volume.zoom * volume.screenDistance);
  const float aspect = static_cast<float>(volume.pixelAspect);
  const float x0 = static_cast<float>(volume.left);
  const float y0 = static_cast<float>(volume.top);
  const float w = static_cast<float>(volume.width);
  const float h = static_cast<float>(volume.height);
  const float cx = volume.centerX;
  const float cy = volume.centerY;
  const float normals[4][3] = {
      {0.0f, -e, y0 - cy - e * s},
      {0.0f, e, -(y0 + h - cy + e * s)},
      {-e, 0.0f, (x0 - cx - e * s) * aspect},
      {e, 0.0f, -(x0 + w - cx + e * s) * aspect},
  };
  for (int p = 0; p < 4; ++p) {
    const float* n = normals[p];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) {
      volume.planes[p][k] = length > 0.0f ? n[k] / length : n[k];
    }
  }
}

namespace {

// The culling of IsCulled over copies of the holder's depth range and mode.
inline bool CullSphere(float r, const S3DItemInstancingSerializer::ViewVolume& volume, const float q[3], float near,
                       float far, uint32_t mode) {
  if (near - r > q[2] || q[2] > far + r) {
    return true;
  }
  if (mode != S3DItemInstancingSerializer::cullByFrustum) {
    return false;
  }
  if (volume.screenDistance == 0.0f) {
    const double x0 = volume.left;
    const double y0 = volume.top;
    const double sx = q[0] * volume.zoom / volume.pixelAspect + volume.centerX;
    const double rx = r * volume.zoom / volume.pixelAspect;
    if (x0 > sx + rx || sx - rx > x0 + volume.width) {
      return true;
    }
    const double sy = q[1] * volume.zoom + volume.centerY;
    const double ry = r * volume.zoom;
    return y0 > sy + ry || sy - ry > y0 + volume.height;
  }
  for (const auto& n : volume.planes) {
    if (q[0] * n[0] + q[1] * n[1] + q[2] * n[2] > r) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool S3DItemInstancingSerializer::IsCulled(float r, const ViewVolume& volume, const float q[3]) const {
  return CullSphere(r, volume, q, m_fpNear, m_fpFar, m_nCullingMode);
}

uint32_t S3DItemInstancingSerializer::SplitOpaqueKeys(const ZGLColorEffect* colours, uint32_t k) {
  DepthKey* keys = m_arrayDepthKeys.GetData();
  int64_t i = 0;
  int64_t j = static_cast<int64_t>(k) - 1;
  // Opaque entries from the front stay; a transparent one at i changes
  // keys with the last opaque one at or before j.
  while (i < j) {
    if (IsOpaque(colours[i])) {
      ++i;
      continue;
    }
    if (IsOpaque(colours[j])) {
      std::swap(keys[i], keys[j]);
      ++i;
    }
    --j;
  }
  if (i == j && IsOpaque(colours[i])) {
    ++i;
  }
  return static_cast<uint32_t>(i);
}

void S3DItemInstancingSerializer::ReorderDrawList(uint32_t k) {
  for (uint32_t m = 0; m < k; ++m) {
    const uint32_t from = m_arrayDepthKeys[m].position;
    m_arrayDrawMatrices[m] = m_arrayScratchMatrices[from];
    m_arrayDrawColours[m] = m_arrayScratchColours[from];
  }
}

namespace {

// The camera-facing 3 × 3 of a draw matrix: column 0 of F at the length of
// the matrix's column 0, columns 1 and 2 of F both at the length of its
// column 1.
void FaceCamera(S4DMatrix& m, const S3DFloatMatrix& f) {
  const double s0 = std::sqrt(static_cast<double>(m.m11 * m.m11 + m.m21 * m.m21 + m.m31 * m.m31));
  const double s1 = std::sqrt(static_cast<double>(m.m12 * m.m12 + m.m22 * m.m22 + m.m32 * m.m32));
  const float scale[3] = {static_cast<float>(s0), static_cast<float>(s1), static_cast<float>(s1)};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      m.At(r, c) = scale[c] * f.At(r, c);
    }
  }
}

// F = facing × R(group quaternion), in float.
S3DFloatMatrix FacingMatrix(const S3DFloatMatrix& facing, const double rotation[4]) {
  const float w = static_cast<float>(rotation[0]);
  const float x = static_cast<float>(rotation[1]);
  const float y = static_cast<float>(rotation[2]);
  const float z = static_cast<float>(rotation[3]);
  S3DFloatMatrix r;
  r.m11 = w * w + x * x - y * y - z * z, r.m12 = 2 * (x * y - w * z), r.m13 = 2 * (x * z + w * y), r.w1 = 0;
  r.m21 = 2 * (x * y + w * z), r.m22 = w * w - x * x + y * y - z * z, r.m23 = 2 * (y * z - w * x), r.w2 = 0;
  r.m31 = 2 * (x * z - w * y), r.m32 = 2 * (y * z + w * x), r.m33 = w * w - x * x - y * y + z * z, r.w3 = 0;
  S3DFloatMatrix f = facing;
  return f.MultiplyMatrix(r);
}

}  // namespace

void S3DItemInstancingSerializer::SortAndCullInstances(S3DScene* scene, const S3DMatrix& matrix,
                                                       const S3DVector& position, float radius, float marginAngle) {
  const uint32_t own = m_flagCollectedOnly ? 0 : m_arrayMatrices.GetLength();
  const uint32_t n = own + m_arrayCollectedMatrices.GetLength();
  // Entries k and later are cut again below: none is read unwritten.
  SetLengthForWriting(m_arrayDrawMatrices, n);
  SetLengthForWriting(m_arrayDrawColours, n);
  SetLengthForWriting(m_arrayDepthKeys, n);
  m_nOpaqueCount = n;

  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  ViewVolume volume{};
  volume.width = static_cast<int32_t>(std::lround(2.0 * screen.fpCenterX));
  volume.height = static_cast<int32_t>(std::lround(2.0 * screen.fpCenterY));
  volume.centerX = screen.fpCenterX;
  volume.centerY = screen.fpCenterY;
  volume.screenDistance = screen.fpScreenZ;
  volume.zoom = screen.fpZoom;
  volume.pixelAspect = screen.fpPixelAspect;

  S3DMatrix pd;
  scene->m_matView.Multiply(pd, matrix);
  S3DVector td;
  scene->m_matView.TransformVector(td, position).Subtract(td, scene->m_vViewEye);
  S3DFloatMatrix p;
  S3DFloatMatrix::Copy(pd, p);
  const float t[3] = {static_cast<float>(td.x), static_cast<float>(td.y), static_cast<float>(td.z)};

  SetupFrustumPlanes(volume, static_cast<float>(std::sin(marginAngle)));
  const S3DFloatMatrix f = m_flagFacing ? FacingMatrix(m_matFacing, m_rotation) : S3DFloatMatrix{};

  // When the list is to be reordered the walk fills the scratch arrays,
  // from which the order then gathers the draw list.
  const bool reorder = m_nSortingMode == sortTransparent || m_nSortingMode == sortAll;
  if (reorder) {
    SetLengthForWriting(m_arrayScratchMatrices, std::max(n, m_arrayScratchMatrices.GetLength()));
    SetLengthForWriting(m_arrayScratchColours, std::max(n, m_arrayScratchColours.GetLength()));
  }
  S4DMatrix* const walkMatrices = reorder ? m_arrayScratchMatrices.GetData() : m_arrayDrawMatrices.GetData();
  ZGLColorEffect* const walkColours = reorder ? m_arrayScratchColours.GetData() : m_arrayDrawColours.GetData();
  const float near = m_fpNear, far = m_fpFar;
  const uint32_t mode = m_nCullingMode;
  uint32_t k = 0;
  auto walk = [&](const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const S4DMatrix& m = matrices[i];
      const float q[3] = {p.m11 * m.m14 + p.m12 * m.m24 + p.m13 * m.m34 + t[0],
                          p.m21 * m.m14 + p.m22 * m.m24 + p.m23 * m.m34 + t[1],
                          p.m31 * m.m14 + p.m32 * m.m24 + p.m33 * m.m34 + t[2]};
      if (CullSphere(radius, volume, q, near, far, mode)) {
        continue;
      }
      walkMatrices[k] = m;
      walkColours[k] = colours[i];
      m_arrayDepthKeys[k] = {q[2], k};
      if (m_flagFacing) {
        FaceCamera(walkMatrices[k], f);
      }
      ++k;
    }
  };
  walk(m_arrayMatrices.GetData(), m_arrayColours.GetData(), own);
  walk(m_arrayCollectedMatrices.GetData(), m_arrayCollectedColours.GetData(), m_arrayCollectedMatrices.GetLength());
  m_arrayDrawMatrices.SetLength(k);
  m_arrayDrawColours.SetLength(k);

  if (!reorder || k < 2) {
    if (reorder && k == 1) {
      m_arrayDrawMatrices[0] = walkMatrices[0];
      m_arrayDrawColours[0] = walkColours[0];
    }
    return;
  }
  uint32_t first = 0;
  if (m_nSortingMode == sortTransparent) {
    first = SplitOpaqueKeys(walkColours, k);
    m_nOpaqueCount = first;
  }
  SortDepthKeys(m_arrayDepthKeys.GetData() + first, k - first);
  ReorderDrawList(k);
}

// ---- drawing and colliding per instance

static_assert(sizeof(ZGLColorEffect) == sizeof(S3DVertexColorPair), "instance colours are passed as colour pairs");

void S3DItemInstancingSerializer::DrawInstances(S3DRenderContextInterface* context, S3DMaterial* material,
                                                S3DVertexBufferInterface* buffer) const {
  auto draw = [&](const SSystem::SArray<S4DMatrix>& matrices, const SSystem::SArray<ZGLColorEffect>& colours) {
    if (matrices.GetLength() != 0) {
      context->AddVertexBuffer(material, 0, buffer, 0, -1, matrices.GetLength(), matrices.GetData(),
                               reinterpret_cast<const S3DVertexColorPair*>(colours.GetData()));
    }
  };
  if (UsesDrawList()) {
    draw(m_arrayDrawMatrices, m_arrayDrawColours);
    return;
  }
  if (!m_flagCollectedOnly) {
    draw(m_arrayMatrices, m_arrayColours);
  }
  draw(m_arrayCollectedMatrices, m_arrayCollectedColours);
}

void S3DItemInstancingSerializer::AddInstanceColliders(S3DCollision& collision, S3DCollider* collider,
                                                       uint32_t threshold) const {
  uint32_t own = 0;
  auto add = [&](const SSystem::SArray<S4DMatrix>& matrices, const SSystem::SArray<ZGLColorEffect>& colours,
                 uint32_t first) {
    for (uint32_t i = 0; i < matrices.GetLength(); ++i) {
      if ((colours[i].rgbMul >> 24) >= threshold) {
        collision.AddCollider(collider, &matrices[i].m11, static_cast<int32_t>(first + i));
      }
    }
  };
  if (!m_flagCollectedOnly) {
    own = m_arrayMatrices.GetLength();
    add(m_arrayMatrices, m_arrayColours, 0);
  }
  add(m_arrayCollectedMatrices, m_arrayCollectedColours, own);
}

}  // namespace ZorvikGL
