// The software rasteriser: near-plane clipping, projection, scan conversion
// into the row table of a triangle record, the threads that take rows, the
// span stages and the depth functions.
//
// Two triangle records alternate: while threads draw the current one, the
// next triangle is set up in the other. Ordering: a thread that joins a
// record first waits until the other record has no users, so a row of
// triangle k + 1 is never written while a row of triangle k still is.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_raster_records.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_packed_pixel.h"

namespace ZorvikGL {

using TriangleRecord = S3DSoftwareRenderer::TriangleRecord;
using ThreadContext = S3DSoftwareRenderer::ThreadContext;

namespace {

constexpr uint32_t kNeutralFilter = 0xFFFFFF;

void SpinUntilIdle(const std::atomic<int>& users) {
  while (users.load(std::memory_order_acquire) != 0) {
    std::this_thread::yield();
  }
}

// ---- colour pairs along a row

int32_t Channel(uint32_t word, int shift) { return int32_t((word >> shift) & 0xFF); }

// The six colour channels of both words, stepped with 7 fraction bits from
// the left pair toward the right one over n pixels. The step
// (16384 / n) · difference >> 7 of narrow rows is kept as it is; rows wider
// than 16384 pixels, where it would be 0, divide the difference instead.
void InterpolatePairs(ThreadContext& c) {
  const int32_t n = c.count;
  static constexpr int kShift[3] = {16, 8, 0};
  int32_t value[6], step[6];
  for (int k = 0; k < 6; ++k) {
    const uint32_t l = k < 3 ? c.left.rgbMul : c.left.rgbAdd;
    const uint32_t r = k < 3 ? c.right.rgbMul : c.right.rgbAdd;
    const int32_t a = Channel(l, kShift[k % 3]), b = Channel(r, kShift[k % 3]);
    value[k] = a << 7;
    step[k] = n <= 16384 ? ((16384 / n) * (b - a)) >> 7 : int32_t((int64_t(b - a) << 7) / n);
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t mul = uint32_t(value[0] >> 7) << 16 | uint32_t(value[1] >> 7) << 8 | uint32_t(value[2] >> 7);
    const uint32_t add = uint32_t(value[3] >> 7) << 16 | uint32_t(value[4] >> 7) << 8 | uint32_t(value[5] >> 7);
    c.pairs[size_t(i)] = {mul, add};
    for (int k = 0; k < 6; ++k) {
      value[k] += step[k];
    }
  }
}

// ---- colour sources

void FlatStage(const TriangleRecord& r, ThreadContext& c) {
  InterpolatePairs(c);
  float t = c.T;
  for (int32_t i = 0; i < c.count; ++i) {
    c.depth[size_t(i)] = c.F / t;
    t += r.nx;
    const S3DVertexColorPair& p = c.pairs[size_t(i)];
    const uint32_t brightness =
        (uint32_t(Channel(p.rgbMul, 16)) + 2 * uint32_t(Channel(p.rgbMul, 8)) + uint32_t(Channel(p.rgbMul, 0))) >> 2;
    c.colour[size_t(i)] = (p.rgbAdd & 0xFFFFFF) | (255 - brightness) << 24;
  }
}

// Calls sample(u, v) with each pixel's texture coordinate (in texels) and
// stores the depth.
template <class Sample>
void SampleRow(const TriangleRecord& r, ThreadContext& c, Sample sample) {
  float x = c.X, t = c.T;
  for (int32_t i = 0; i < c.count; ++i) {
    const float u = (r.cu[0] * x + r.cu[1] * c.Y + r.cu[2] * c.F) / t + r.cu[3];
    const float v = (r.cv[0] * x + r.cv[1] * c.Y + r.cv[2] * c.F) / t + r.cv[3];
    c.depth[size_t(i)] = c.F / t;
    c.colour[size_t(i)] = sample(u, v);
    x += r.d;
    t += r.nx;
  }
}

uint32_t Texel(const ZGLImageInfo& info, const uint8_t* texels, int32_t column, int32_t row) {
  return LoadPixel(texels + int64_t(row) * info.pitchLine + int64_t(column) * 4);
}

// Rounds to the nearest integer and limits it to 0..limit (NaN gives 0).
int32_t RoundClamped(float value, int32_t limit) {
  if (!(value > 0.0f)) {
    return 0;
  }
  return value >= float(limit) ? limit : std::min(int32_t(std::lround(value)), limit);
}

// Rounds to the nearest integer, kept inside the int range so that the
// wrapping mask gives a valid texel for any input.
int32_t RoundWrapped(float value) {
  if (!(std::fabs(value) < 1.0e9f)) {
    return 0;
  }
  return int32_t(std::lround(value));
}

void NearestClampStage(const TriangleRecord& r, ThreadContext& c) {
  const ZGLImageInfo& info = r.pipeline.texture;
  SampleRow(r, c, [&](float u, float v) {
    return Texel(info, r.pipeline.pTexels, RoundClamped(u, info.width - 1), RoundClamped(v, info.height - 1));
  });
}

void NearestWrapStage(const TriangleRecord& r, ThreadContext& c) {
  const ZGLImageInfo& info = r.pipeline.texture;
  SampleRow(r, c, [&](float u, float v) {
    return Texel(info, r.pipeline.pTexels, RoundWrapped(u) & (info.width - 1), RoundWrapped(v) & (info.height - 1));
  });
}

void BilinearWrapStage(const TriangleRecord& r, ThreadContext& c) {
  const ZGLImageInfo& info = r.pipeline.texture;
  SampleRow(r, c, [&](float u, float v) {
    const int32_t uu = RoundWrapped(u * 256.0f), vv = RoundWrapped(v * 256.0f);
    const int32_t c0 = (uu >> 8) & (info.width - 1), c1 = (c0 + 1) & (info.width - 1);
    const int32_t r0 = (vv >> 8) & (info.height - 1), r1 = (r0 + 1) & (info.height - 1);
    const uint32_t fu = uint32_t(uu & 255), fv = uint32_t(vv & 255);
    const uint8_t* t = r.pipeline.pTexels;
    const uint32_t top = MixPixel(Texel(info, t, c0, r0), Texel(info, t, c1, r0), fu);
    const uint32_t bottom = MixPixel(Texel(info, t, c0, r1), Texel(info, t, c1, r1), fu);
    return MixPixel(top, bottom, fv);
  });
}

// ---- format fix-ups

uint32_t SwapRedBlue(uint32_t p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16; }

void AlphaStage(const TriangleRecord&, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) c.colour[size_t(i)] |= 0xFF000000u;
}
void SwapStage(const TriangleRecord&, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) c.colour[size_t(i)] = SwapRedBlue(c.colour[size_t(i)]);
}
void SwapAlphaStage(const TriangleRecord&, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) c.colour[size_t(i)] = SwapRedBlue(c.colour[size_t(i)]) | 0xFF000000u;
}

// texel × filter + additive × alpha, per colour channel; alpha stays.
void ModulationStage(const TriangleRecord&, ThreadContext& c) {
  InterpolatePairs(c);
  for (int32_t i = 0; i < c.count; ++i) {
    const uint32_t texel = c.colour[size_t(i)];
    const S3DVertexColorPair& p = c.pairs[size_t(i)];
    const uint32_t alpha = texel >> 24;
    uint32_t out = texel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t v = ((uint32_t(Channel(p.rgbMul, shift)) * (uint32_t(Channel(texel, shift)) + 1)) >> 8) +
                         ((uint32_t(Channel(p.rgbAdd, shift)) * (alpha + 1)) >> 8);
      out |= std::min(v, 255u) << shift;
    }
    c.colour[size_t(i)] = out;
  }
}

void OpacityStage(const TriangleRecord& r, ThreadContext& c) {
  const uint32_t opacity = uint32_t(r.pipeline.opacity);
  for (int32_t i = 0; i < c.count; ++i) c.colour[size_t(i)] = ScalePixel(c.colour[size_t(i)], opacity);
}

// ---- depth functions

// The ordering key of a float's bits: larger keys are farther.
int32_t DepthKey(float z) {
  int32_t b;
  std::memcpy(&b, &z, sizeof(b));
  return b ^ ((b >> 31) & 0x7FFFFFFF);
}

// c over the premultiplied destination; 0xFE and above cover.
void WritePixel(uint8_t* destination, uint32_t c) {
  if (c >= 0xFE000000u) {
    StorePixel(destination, c | 0xFF000000u);
    return;
  }
  const uint32_t d = LoadPixel(destination);
  const uint32_t k = 256 - (c >> 24);
  const uint32_t colours = AddPixelSaturate(c & 0xFFFFFF, ScalePixel(d & 0xFFFFFF, k)) & 0xFFFFFF;
  const uint32_t alpha = 255 - (((255 - (d >> 24)) * k) >> 8);
  StorePixel(destination, colours | alpha << 24);
}

float LoadDepth(const uint8_t* p) {
  float z;
  std::memcpy(&z, p, sizeof(z));
  return z;
}

void WriteOnly(const TriangleRecord&, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) {
    if (c.colour[size_t(i)] != 0) WritePixel(c.pDestination + 4 * i, c.colour[size_t(i)]);
  }
}

void TestOnly(const TriangleRecord&, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) {
    const uint32_t colour = c.colour[size_t(i)];
    if (colour != 0 && DepthKey(LoadDepth(c.pZ + 4 * i)) >= DepthKey(c.depth[size_t(i)])) {
      WritePixel(c.pDestination + 4 * i, colour);
    }
  }
}

void TestAndWrite(const TriangleRecord&, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) {
    const uint32_t colour = c.colour[size_t(i)];
    if (colour != 0 && DepthKey(LoadDepth(c.pZ + 4 * i)) >= DepthKey(c.depth[size_t(i)])) {
      WritePixel(c.pDestination + 4 * i, colour);
      std::memcpy(c.pZ + 4 * i, &c.depth[size_t(i)], sizeof(float));
    }
  }
}

// ---- triangle set-up

struct ClipVertex {
  float x, y, z;
  float u, v;
  S3DVertexColorPair pair;
};

S3DVertexColorPair MixPair(const S3DVertexColorPair& previous, const S3DVertexColorPair& current, float t) {
  const uint32_t w = uint32_t(std::clamp(t * 256.0f, 0.0f, 256.0f));
  auto mix = [w](uint32_t a, uint32_t b) {
    return AddPixelSaturate(ScalePixel(a & 0xFFFFFF, 256 - w), ScalePixel(b & 0xFFFFFF, w));
  };
  return {mix(previous.rgbMul, current.rgbMul), mix(previous.rgbAdd, current.rgbAdd)};
}

// The polygon of the triangle's part with z >= near: 0, 3 or 4 vertices.
int ClipNear(const ClipVertex (&in)[3], float near, ClipVertex (&out)[4]) {
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const ClipVertex& cur = in[i];
    const ClipVertex& prev = in[(i + 2) % 3];
    const bool inside = cur.z >= near, prevInside = prev.z >= near;
    if (inside != prevInside) {
      const float t = (near - prev.z) / (cur.z - prev.z);
      out[n++] = {prev.x + (cur.x - prev.x) * t, prev.y + (cur.y - prev.y) * t, near,
                  prev.u + (cur.u - prev.u) * t, prev.v + (cur.v - prev.v) * t, MixPair(prev.pair, cur.pair, t)};
    }
    if (inside) {
      out[n++] = cur;
    }
  }
  return n;
}

struct Vec3f {
  float x, y, z;
};
Vec3f Sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3f& a, const Vec3f& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
Vec3f Scale(const Vec3f& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3f Normalised(const Vec3f& a) {
  const float length = std::sqrt(Dot(a, a));
  return length > 0.0f ? Vec3f{a.x / length, a.y / length, a.z / length} : a;
}

// The camera-space plane of the triangle, and for a textured one the
// texture coordinates as functions of the plane point.
void SetPlane(TriangleRecord& r, const ClipVertex (&v)[3], bool textured) {
  const Vec3f a{v[0].x, v[0].y, v[0].z}, b{v[1].x, v[1].y, v[1].z}, c{v[2].x, v[2].y, v[2].z};
  const Vec3f ab = Sub(b, a), ac = Sub(c, a);
  Vec3f n = Normalised(Cross(ab, ac));
  if (textured) {
    const float du1 = v[1].u - v[0].u, dv1 = v[1].v - v[0].v, du2 = v[2].u - v[0].u, dv2 = v[2].v - v[0].v;
    const float det = du1 * dv2 - du2 * dv1;
    Vec3f pu{0, 0, 0}, pv{0, 0, 0};
    if (std::fabs(det) > 1e-8f) {
      pu = Scale(Sub(Scale(ab, dv2), Scale(ac, dv1)), 1.0f / det);
      pv = Scale(Sub(Scale(ac, du1), Scale(ab, du2)), 1.0f / det);
    }
    const Vec3f m = Cross(pu, pv);
    const float length2 = Dot(m, m);
    if (length2 > 1e-8f) {
      n = Scale(m, 1.0f / length2);
    }
    const Vec3f su = Cross(pv, n), sv = Cross(n, pu);
    r.cu[0] = su.x, r.cu[1] = su.y, r.cu[2] = su.z, r.cu[3] = v[0].u - Dot(a, su);
    r.cv[0] = sv.x, r.cv[1] = sv.y, r.cv[2] = sv.z, r.cv[3] = v[0].v - Dot(a, sv);
  }
  r.nx = n.x, r.ny = n.y, r.nz = n.z;
  r.d = Dot(n, a);
}

// The depth plane of an orthographic view (x and y scaled by scale about
// the centre): z = (d − nx·X − ny·Y) / nz at the camera-space X and Y of a
// pixel. False for a triangle seen edge-on, which covers no pixel.
bool SetOrthographicDepth(TriangleRecord& r, float scale) {
  if (!(std::fabs(r.nz) > 1e-12f) || !(scale != 0.0f)) {
    return false;
  }
  const float k = 1.0f / (scale * r.nz);
  r.ozdx = -r.nx * k;
  r.ozdy = -r.ny * k;
  r.oz0 = r.d / r.nz + (r.nx * r.cx + r.ny * r.cy) * k;
  return true;
}

void OrthographicDepthStage(const TriangleRecord& r, ThreadContext& c) {
  for (int32_t i = 0; i < c.count; ++i) {
    c.depth[size_t(i)] = c.orthoZ + float(i) * r.ozdx;
  }
}

struct ScreenVertex {
  double x, y;
  S3DVertexColorPair pair;
};

uint32_t LerpWord(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = double(Channel(a, shift)), cb = double(Channel(b, shift));
    out |= uint32_t(std::clamp(std::floor(ca + (cb - ca) * t + 0.5), 0.0, 255.0)) << shift;
  }
  return out;
}
S3DVertexColorPair LerpPair(const S3DVertexColorPair& a, const S3DVertexColorPair& b, double t) {
  return {LerpWord(a.rgbMul, b.rgbMul, t), LerpWord(a.rgbAdd, b.rgbAdd, t)};
}

// Where the row crosses the polygon's outline: the leftmost and rightmost
// crossing with their colour pairs. False when no edge spans the row.
bool RowCrossings(const ScreenVertex* p, int count, double y, ScreenVertex& left, ScreenVertex& right) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const ScreenVertex& a = p[i];
    const ScreenVertex& b = p[(i + 1) % count];
    if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y)) {
      continue;
    }
    const double t = (y - a.y) / (b.y - a.y);
    const ScreenVertex hit{a.x + (b.x - a.x) * t, y, LerpPair(a.pair, b.pair, t)};
    if (!any || hit.x < left.x) left = hit;
    if (!any || hit.x > right.x) right = hit;
    any = true;
  }
  return any;
}

// The row entry of one row, limited to columns lo..hi. Left edges include
// the pixel they fall on, right edges exclude it, so shapes that share an
// edge draw each pixel once. The colour pairs stored are those at the first
// pixel and one past the last, where the row interpolation (which gives
// the last pixel (n - 1) / n of the difference) expects them.
S3DRasterRow RowEntry(const ScreenVertex& left, const ScreenVertex& right, double lo, double hi) {
  const double l = std::clamp(left.x, lo, hi + 0.5), r = std::clamp(right.x, lo - 0.5, hi + 1.0);
  S3DRasterRow row{int32_t(std::floor(l * 65536.0)), int32_t(std::ceil(r * 65536.0)) - 1, left.pair, right.pair};
  const int32_t xl = int32_t((int64_t(row.left) + 0xFFFF) >> 16), xr = row.right >> 16;
  const double width = right.x - left.x;
  if (xl <= xr && width > 0) {
    row.pairLeft = LerpPair(left.pair, right.pair, (double(xl) - left.x) / width);
    row.pairRight = LerpPair(left.pair, right.pair, (double(xr) + 1.0 - left.x) / width);
  }
  return row;
}

}  // namespace

// ---- set-up

bool S3DSoftwareRenderer::SetupPrimitive() {
  Pipeline& p = *m_pipeline;
  p = Pipeline{};
  const Primitive& prim = *m_pCurrent;
  p.opacity = prim.opacity;
  p.flags = prim.pMaterial->front.flagsShading;
  p.coloured = prim.colors != nullptr;
  if ((p.flags & shadingTextureMapping) != 0) {
    if (prim.textureCoordinates == nullptr) {
      return false;
    }
    ZGLImageObject* image = nullptr;
    for (const S3DMaterial::Texture& slot : prim.pMaterial->frontTextures) {
      if (slot.pImage != nullptr && slot.flagsTexture == 0) {
        image = slot.pImage;
        break;
      }
    }
    if (image == nullptr) {
      return false;
    }
    if (image != m_pLockedTexture) {
      SpinUntilIdle(m_records[0]->users);
      SpinUntilIdle(m_records[1]->users);
      UnlockTexture();
      ZGLImageInfo info{};
      const uint8_t* texels = image->LockBuffer(&info, lockRead, nullptr);
      if (texels == nullptr) {
        return false;
      }
      m_pLockedTexture = image;
      m_textureInfo = info;
      m_pTexels = texels;
    }
    const ZGLImageInfo& info = m_textureInfo;
    if (info.pitchPixel != 4 || info.width <= 0 || info.height <= 0 || (info.format & formatFlagBlock4x4) != 0) {
      return false;
    }
    p.texture = info;
    p.pTexels = m_pTexels;
    const bool tiling = (p.flags & shadingTextureTiling) != 0;
    p.stages[p.stageCount++] = tiling && (p.flags & shadingTextureSmoothing) != 0 ? BilinearWrapStage
                               : tiling                                         ? NearestWrapStage
                                                                                : NearestClampStage;
    const bool alpha = (info.format & formatFlagAlpha) != 0;
    const bool swapped = (info.format & formatTypeMask) == formatBGR;
    if (!alpha) {
      p.stages[p.stageCount++] = swapped ? SwapAlphaStage : AlphaStage;
    } else if (swapped) {
      p.stages[p.stageCount++] = SwapStage;
    }
    if (p.coloured) {
      p.stages[p.stageCount++] = ModulationStage;
    }
  } else {
    p.stages[p.stageCount++] = FlatStage;
  }
  if (p.opacity < 255) {
    if (p.opacity < 2) {
      return false;
    }
    p.stages[p.stageCount++] = OpacityStage;
  }
  const bool zBuffer = m_painter.GetLockedTarget().pZ != nullptr;
  p.depth = !zBuffer || (p.flags & shadingNoZBuffer) != 0 ? WriteOnly
            : (p.flags & shadingZBufferNoWrite) != 0      ? TestOnly
                                                          : TestAndWrite;
  return true;
}

bool S3DSoftwareRenderer::SetupTriangle(TriangleRecord& r, unsigned triangle) {
  SpinUntilIdle(r.users);
  r.hasWork.store(false, std::memory_order_relaxed);
  r.firstRow = 0;
  r.lastRow = -1;
  r.currentRow.store(0, std::memory_order_relaxed);
  const Primitive& prim = *m_pCurrent;
  if (triangle >= prim.triangleCount) {
    return false;
  }
  r.pipeline = *m_pipeline;
  ClipVertex v[3];
  for (int k = 0; k < 3; ++k) {
    const uint32_t index = prim.indices[3 * triangle + unsigned(k)];
    const S3DVertexPosition& p = prim.positions[index];
    const S2DVector uv = prim.textureCoordinates ? prim.textureCoordinates[index] : S2DVector{0, 0};
    const S3DVertexColorPair pair = prim.colors ? prim.colors[index] : S3DVertexColorPair{kNeutralFilter, 0};
    v[k] = {p.x, p.y, p.z, float(uv.x), float(uv.y), pair};
  }
  // A screen at distance 0 is orthographic: the view looks along +z.
  r.ortho = m_vScreen[2] == 0.0f;
  const Vec3f a{v[0].x, v[0].y, v[0].z};
  const Vec3f facing = Cross(Sub({v[1].x, v[1].y, v[1].z}, a), Sub({v[2].x, v[2].y, v[2].z}, a));
  if ((r.pipeline.flags & shadingSingleSidePlane) != 0 && (r.ortho ? facing.z : Dot(facing, a)) > 0.0f) {
    return false;
  }
  ClipVertex polygon[4];
  const int count = ClipNear(v, float(m_zClipMin), polygon);
  if (count < 3) {
    return false;
  }
  r.f = m_vScreen[2] * float(m_zScale);
  r.cx = m_vScreen[0];
  r.cy = m_vScreen[1];
  ScreenVertex screen[4];
  for (int k = 0; k < count; ++k) {
    const float scale = r.ortho ? float(m_zScale) : r.f / polygon[k].z;
    screen[k] = {double(scale * polygon[k].x + r.cx), double(scale * polygon[k].y + r.cy), polygon[k].pair};
  }
  if (!ScanConvert(r, screen, count)) {
    return false;
  }
  SetPlane(r, v, r.pipeline.pTexels != nullptr);
  r.t0 = (float(r.firstRow) - r.cy) * r.ny - r.cx * r.nx + r.f * r.nz;
  if (r.ortho && !SetOrthographicDepth(r, float(m_zScale))) {
    return false;
  }
  r.hasWork.store(true, std::memory_order_release);
  return true;
}

bool S3DSoftwareRenderer::ScanConvert(TriangleRecord& r, const void* vertices, int count) {
  const ScreenVertex* p = static_cast<const ScreenVertex*>(vertices);
  const ZGLPaintBuffer::LockedTarget target = m_painter.GetLockedTarget();
  if (target.pPixels == nullptr || target.pitchPixel != 4) {
    return false;
  }
  const ZGLImageRect& clip = target.rcClip;
  double top = p[0].y, bottom = p[0].y;
  for (int k = 1; k < count; ++k) {
    top = std::min(top, p[k].y);
    bottom = std::max(bottom, p[k].y);
  }
  if (!(top < double(clip.y + clip.h)) || !(bottom > double(clip.y))) {
    return false;
  }
  const int32_t first = int32_t(std::max(std::ceil(top), double(clip.y)));
  const int32_t last = int32_t(std::min(std::ceil(bottom) - 1.0, double(clip.y + clip.h - 1)));
  if (first > last) {
    return false;
  }
  r.rows.resize(size_t(last - first + 1));
  const double lo = clip.x, hi = double(clip.x) + clip.w - 1;
  for (int32_t y = first; y <= last; ++y) {
    ScreenVertex left{}, right{};
    S3DRasterRow& row = r.rows[size_t(y - first)];
    if (RowCrossings(p, count, double(y), left, right)) {
      row = RowEntry(left, right, lo, hi);
    } else {
      row = {1 << 16, 0, {kNeutralFilter, 0}, {kNeutralFilter, 0}};
    }
  }
  r.firstRow = first;
  r.lastRow = last;
  r.currentRow.store(first, std::memory_order_relaxed);
  r.pitch = target.pitchLine;
  r.pitchZ = target.pitchZ;
  r.clipX = clip.x;
  r.pRow = target.pPixels + int64_t(first - clip.y) * target.pitchLine;
  r.pZRow = target.pZ ? target.pZ + int64_t(first - clip.y) * target.pitchZ : nullptr;
  return true;
}

// ---- taking rows

bool S3DSoftwareRenderer::FetchRow(TriangleRecord& r, ThreadContext& c) {
  while (r.rowLock.test_and_set(std::memory_order_acquire)) {
    std::this_thread::yield();
  }
  for (;;) {
    const int32_t row = r.currentRow.load(std::memory_order_relaxed);
    if (row > r.lastRow) {
      break;
    }
    r.currentRow.store(row + 1, std::memory_order_relaxed);
    const S3DRasterRow& entry = r.rows[size_t(row - r.firstRow)];
    const int32_t xl = int32_t((int64_t(entry.left) + 0xFFFF) >> 16), xr = entry.right >> 16;
    if (xl > xr) {
      continue;
    }
    c.count = xr - xl + 1;
    c.left = entry.pairLeft;
    c.right = entry.pairRight;
    const int64_t offset = int64_t(row - r.firstRow);
    c.pDestination = r.pRow + offset * r.pitch + int64_t(xl - r.clipX) * 4;
    c.pZ = r.pZRow ? r.pZRow + offset * r.pitchZ + int64_t(xl - r.clipX) * 4 : nullptr;
    c.X = (float(xl) - r.cx) * r.d;
    c.Y = (float(row) - r.cy) * r.d;
    c.F = r.f * r.d;
    c.T = r.t0 + float(row - r.firstRow) * r.ny + float(xl) * r.nx;
    if (r.ortho) {
      // The stages' own depth and texture steps do not hold here: the
      // depth comes from the plane, and a textured triangle shows one texel
      // (orthographic views draw depth images).
      c.X = c.Y = c.F = 0.0f;
      c.T = 1.0f;
      c.orthoZ = r.oz0 + r.ozdx * float(xl) + r.ozdy * float(row);
    }
    r.rowLock.clear(std::memory_order_release);
    return true;
  }
  r.rowLock.clear(std::memory_order_release);
  return false;
}

// ---- the threads

bool S3DSoftwareRenderer::TakeNextPrimitive() {
  while (m_pCurrent == nullptr && m_pQueueHead != nullptr) {
    m_pCurrent = m_pQueueHead;
    m_pQueueHead = m_pQueueHead->pNext;
    if (m_pQueueHead == nullptr) {
      m_pQueueTail = nullptr;
    }
    --m_nQueued;
    m_iCurrentRecord.store(0, std::memory_order_relaxed);
    m_iNextTriangle = 0;
    if (!SetupPrimitive()) {
      m_pCurrent = nullptr;
      continue;
    }
    FillRecord(*m_records[0]);
    FillRecord(*m_records[1]);
    if (!m_records[0]->hasWork.load(std::memory_order_relaxed)) {
      m_pCurrent = nullptr;  // nothing of it is visible
    }
  }
  return m_pCurrent != nullptr;
}

bool S3DSoftwareRenderer::FillRecord(TriangleRecord& record) {
  while (m_pCurrent != nullptr && m_iNextTriangle < m_pCurrent->triangleCount) {
    if (SetupTriangle(record, m_iNextTriangle++)) {
      return true;
    }
  }
  SpinUntilIdle(record.users);
  record.hasWork.store(false, std::memory_order_relaxed);
  return false;
}

bool S3DSoftwareRenderer::AdvanceTriangle() {
  if (m_pCurrent == nullptr) {
    return false;
  }
  const int current = m_iCurrentRecord.load(std::memory_order_relaxed);
  if (m_records[current]->hasWork.load(std::memory_order_acquire)) {
    return true;
  }
  const int next = 1 - current;
  m_iCurrentRecord.store(next, std::memory_order_relaxed);
  FillRecord(*m_records[current]);
  if (m_records[next]->hasWork.load(std::memory_order_acquire)) {
    return true;
  }
  m_pCurrent = nullptr;
  m_eventWork.ResetSignal();
  return false;
}

// Under the renderer lock on entry and on return.
void S3DSoftwareRenderer::RasterizeCurrent(ThreadContext& context) {
  do {
    const int index = m_iCurrentRecord.load(std::memory_order_relaxed);
    TriangleRecord& record = *m_records[index];
    record.users.fetch_add(1, std::memory_order_acq_rel);
    m_lock.Unlock();
    // The triangle before this one is finished before any row of this one.
    SpinUntilIdle(m_records[1 - index]->users);
    const Pipeline& pipeline = record.pipeline;
    while (FetchRow(record, context)) {
      for (unsigned s = 0; s < pipeline.stageCount; ++s) {
        pipeline.stages[s](record, context);
      }
      if (record.ortho) {
        OrthographicDepthStage(record, context);
      }
      pipeline.depth(record, context);
    }
    record.hasWork.store(false, std::memory_order_release);
    record.users.fetch_sub(1, std::memory_order_acq_rel);
    m_lock.Lock();
  } while (AdvanceTriangle());
}

void S3DSoftwareRenderer::StartWorkers() {
  const int limit = int(SSystem::g_cpuLogicalCount) - 1;
  if (m_contexts.size() < 2) {
    return;
  }
  for (size_t i = 1; i < m_contexts.size(); ++i) {
    if (__atomic_load_n(&SSystem::SThread::m_countRunningStockThread, __ATOMIC_ACQUIRE) >= limit) {
      return;
    }
    ThreadContext& c = *m_contexts[i];
    if (c.busy.load(std::memory_order_acquire)) {
      continue;
    }
    c.busy.store(true, std::memory_order_release);
    c.done.ResetSignal();
    c.pRenderer = this;
    c.index = unsigned(i);
    ++m_nRunningWorkers;
    if (SSystem::SThread::BeginStockThread(&S3DSoftwareRenderer::WorkerLoop, &c) == nullptr) {
      --m_nRunningWorkers;
      c.busy.store(false, std::memory_order_release);
      c.done.SetSignal();
      return;
    }
    m_nWorkerStarts.fetch_add(1, std::memory_order_relaxed);
  }
}

void S3DSoftwareRenderer::RunRaster() {
  if (m_contexts.empty()) {
    return;
  }
  ThreadContext& own = *m_contexts[0];
  m_lock.Lock();
  for (;;) {
    if (!TakeNextPrimitive()) {
      break;
    }
    m_eventWork.SetSignal();
    StartWorkers();
    RasterizeCurrent(own);
  }
  m_lock.Unlock();
}

void S3DSoftwareRenderer::WorkerLoop(void* parameter) {
  ThreadContext& context = *static_cast<ThreadContext*>(parameter);
  S3DSoftwareRenderer& renderer = *context.pRenderer;
  while (!renderer.m_flagStop.load(std::memory_order_acquire)) {
    renderer.m_lock.Lock();
    const bool work = renderer.m_pCurrent != nullptr &&
                      renderer.m_records[renderer.m_iCurrentRecord.load(std::memory_order_relaxed)]->hasWork.load(
                          std::memory_order_acquire) &&
                      !renderer.m_flagStop.load(std::memory_order_acquire);
    if (work) {
      renderer.RasterizeCurrent(context);
      renderer.m_lock.Unlock();
      continue;
    }
    renderer.m_lock.Unlock();
    if (renderer.m_eventWork.Wait(1) != 0) {
      break;
    }
  }
  renderer.m_lock.Lock();
  --renderer.m_nRunningWorkers;
  renderer.m_eventWorkerFinished.SetSignal();
  context.busy.store(false, std::memory_order_release);
  context.done.SetSignal();
  renderer.m_lock.Unlock();
}

}  // namespace ZorvikGL
