// The software rasteriser: near-plane clipping, projection, scan conversion
// of a triangle's rows, the threads that share the work, the span stages
// and the depth functions.
//
// A primitive is drawn in stretches of up to m_nStretchTriangles triangles
// (kStretchTriangles unless a test asks for others). The
// threads first take chunks of kChunkTriangles triangles to set up; each
// chunk keeps its visible triangles in order and, for every band of
// kBandRows rows, the triangles that reach it. Once every chunk is taken
// the threads take whole bands, going through the chunks in order as they
// become ready: a band's rows are written by one thread, triangle after
// triangle in the order they were queued, so the picture is the same
// whatever thread draws which band. A stretch starts only when no thread
// works on the one before; stretches are long, since under load a waiting
// thread waits for whichever thread the system has put aside.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include <emmintrin.h>

#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_raster_records.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_packed_pixel.h"

namespace ZorvikGL {

using TriangleRecord = S3DSoftwareRenderer::TriangleRecord;
using ThreadContext = S3DSoftwareRenderer::ThreadContext;
using RasterJob = S3DSoftwareRenderer::RasterJob;
using TriangleChunk = S3DSoftwareRenderer::TriangleChunk;

namespace {

constexpr uint32_t kNeutralFilter = 0xFFFFFF;
constexpr int32_t kBandRows = 16;
// The z-buffer's clear value: the float 2^127, as the painter clears it.
constexpr uint32_t kFarthestDepth = 0x7F000000;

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
// 16384 / n for the narrow rows most triangles have.
constexpr int kQuotientRows = 1024;
struct Quotients {
  uint16_t of[kQuotientRows + 1] = {};
  constexpr Quotients() {
    for (int n = 1; n <= kQuotientRows; ++n) of[n] = uint16_t(16384 / n);
  }
};
constexpr Quotients kQuotients;

void InterpolatePairs(ThreadContext& c) {
  const int32_t n = c.count;
  const int32_t quotient = n <= kQuotientRows ? int32_t(kQuotients.of[n]) : 16384 / n;
  static constexpr int kShift[3] = {16, 8, 0};
  int32_t value[6], step[6];
  for (int k = 0; k < 6; ++k) {
    const uint32_t l = k < 3 ? c.left.rgbMul : c.left.rgbAdd;
    const uint32_t r = k < 3 ? c.right.rgbMul : c.right.rgbAdd;
    const int32_t a = Channel(l, kShift[k % 3]), b = Channel(r, kShift[k % 3]);
    value[k] = a << 7;
    step[k] = n <= 16384 ? (quotient * (b - a)) >> 7 : int32_t((int64_t(b - a) << 7) / n);
  }
  // Four pixels at a time on longer rows, each lane the value the steps
  // reach there; the words are put together from the shifted values as
  // below, bit for bit.
  int32_t i = 0;
  if (n >= 12) {
    __m128i lanes[6], stride[6];
    for (int k = 0; k < 6; ++k) {
      lanes[k] = _mm_setr_epi32(value[k], value[k] + step[k], value[k] + 2 * step[k], value[k] + 3 * step[k]);
      stride[k] = _mm_set1_epi32(4 * step[k]);
    }
    auto word = [](const __m128i* v) {
      return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_srai_epi32(v[0], 7), 16), _mm_slli_epi32(_mm_srai_epi32(v[1], 7), 8)),
                          _mm_srai_epi32(v[2], 7));
    };
    for (; i + 4 <= n; i += 4) {
      const __m128i mul = word(lanes), add = word(lanes + 3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&c.pairs[size_t(i)]), _mm_unpacklo_epi32(mul, add));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&c.pairs[size_t(i + 2)]), _mm_unpackhi_epi32(mul, add));
      for (int k = 0; k < 6; ++k) {
        lanes[k] = _mm_add_epi32(lanes[k], stride[k]);
      }
    }
    for (int k = 0; k < 6; ++k) {
      value[k] = _mm_cvtsi128_si32(lanes[k]);
    }
  }
  for (; i < n; ++i) {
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

// Calls block(U, V, out) with the texture coordinates (in texels) of four
// pixels at a time and stores the depth; the last group runs past the
// span into the spare room of the context's buffers. Four pixels share the
// divisions; each value is the one the per-pixel expression gives, in the
// same order of operations (the products of Y and F do not change along
// the row). The samplers keep any coordinate to a texel of the image, so
// the lanes past the span read inside it too.
template <class Block>
void SampleRow(const TriangleRecord& r, ThreadContext& c, Block block) {
  float x = c.X, t = c.T;
  const float uy = r.cu[1] * c.Y, uf = r.cu[2] * c.F, vy = r.cv[1] * c.Y, vf = r.cv[2] * c.F;
  const int32_t n = c.count;
  int32_t i = 0;
  alignas(16) float xs[4], ts[4];
  const __m128 cu0 = _mm_set1_ps(r.cu[0]), cu3 = _mm_set1_ps(r.cu[3]), cv0 = _mm_set1_ps(r.cv[0]),
               cv3 = _mm_set1_ps(r.cv[3]), uY = _mm_set1_ps(uy), uF = _mm_set1_ps(uf), vY = _mm_set1_ps(vy),
               vF = _mm_set1_ps(vf), f = _mm_set1_ps(c.F);
  for (; i < n; i += 4) {
    for (int k = 0; k < 4; ++k) {
      xs[k] = x;
      ts[k] = t;
      x += r.d;
      t += r.nx;
    }
    const __m128 X = _mm_load_ps(xs), T = _mm_load_ps(ts);
    const __m128 U = _mm_add_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cu0, X), uY), uF), T), cu3);
    const __m128 V = _mm_add_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cv0, X), vY), vF), T), cv3);
    _mm_storeu_ps(&c.depth[size_t(i)], _mm_div_ps(f, T));
    block(U, V, &c.colour[size_t(i)]);
  }
}

// A block sampler of SampleRow that takes the lanes one by one.
template <class Single>
void SampleLanes(__m128 U, __m128 V, uint32_t* out, Single single) {
  alignas(16) float us[4], vs[4];
  _mm_store_ps(us, U);
  _mm_store_ps(vs, V);
  for (int k = 0; k < 4; ++k) {
    out[k] = single(us[k], vs[k]);
  }
}

uint32_t Texel(const ZGLImageInfo& info, const uint8_t* texels, int32_t column, int32_t row) {
  return LoadPixel(texels + int64_t(row) * info.pitchLine + int64_t(column) * 4);
}

// Rounds half away from zero, as lround does, for |value| < 2^30: the sum
// with one half is exact in double precision, so truncating it is.
int32_t RoundHalfAway(float value) {
  const double v = value;
  return v >= 0.0 ? int32_t(v + 0.5) : -int32_t(0.5 - v);
}

// Rounds to the nearest integer, kept inside the int range so that the
// wrapping mask gives a valid texel for any input.
int32_t RoundWrapped(float value) {
  if (!(std::fabs(value) < 1.0e9f)) {
    return 0;
  }
  return RoundHalfAway(value);
}

// Four values rounded to the nearest integer (half away from zero) and
// limited to 0..limit, NaN to 0: below the limit the value + 0.5 in double
// precision truncates to that integer, at most the limit.
__m128i RoundClamped4(__m128 value, int32_t limit) {
  const __m128 positive = _mm_cmpgt_ps(value, _mm_setzero_ps());
  const __m128 big = _mm_cmpge_ps(value, _mm_set1_ps(float(limit)));
  const __m128d half = _mm_set1_pd(0.5);
  const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(value), half));
  const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(value, value)), half));
  const __m128i rounded = _mm_unpacklo_epi64(low, high);
  const __m128i bigMask = _mm_castps_si128(big);
  const __m128i limited =
      _mm_or_si128(_mm_and_si128(bigMask, _mm_set1_epi32(limit)), _mm_andnot_si128(bigMask, rounded));
  return _mm_and_si128(_mm_castps_si128(positive), limited);
}

void NearestClampStage(const TriangleRecord& r, ThreadContext& c) {
  const ZGLImageInfo& info = c.pPipeline->texture;
  const uint8_t* texels = c.pPipeline->pTexels;
  auto block = [&](__m128 U, __m128 V, uint32_t* out) {
    alignas(16) int32_t columns[4], rows[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(columns), RoundClamped4(U, info.width - 1));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), RoundClamped4(V, info.height - 1));
    for (int k = 0; k < 4; ++k) {
      out[k] = Texel(info, texels, columns[k], rows[k]);
    }
  };
  SampleRow(r, c, block);
}

void NearestWrapStage(const TriangleRecord& r, ThreadContext& c) {
  const ZGLImageInfo& info = c.pPipeline->texture;
  auto single = [&](float u, float v) {
    return Texel(info, c.pPipeline->pTexels, RoundWrapped(u) & (info.width - 1), RoundWrapped(v) & (info.height - 1));
  };
  SampleRow(r, c, [&](__m128 U, __m128 V, uint32_t* out) { SampleLanes(U, V, out, single); });
}

void BilinearWrapStage(const TriangleRecord& r, ThreadContext& c) {
  const ZGLImageInfo& info = c.pPipeline->texture;
  auto single = [&](float u, float v) {
    const int32_t uu = RoundWrapped(u * 256.0f), vv = RoundWrapped(v * 256.0f);
    const int32_t c0 = (uu >> 8) & (info.width - 1), c1 = (c0 + 1) & (info.width - 1);
    const int32_t r0 = (vv >> 8) & (info.height - 1), r1 = (r0 + 1) & (info.height - 1);
    const uint32_t fu = uint32_t(uu & 255), fv = uint32_t(vv & 255);
    const uint8_t* t = c.pPipeline->pTexels;
    const uint32_t top = MixPixel(Texel(info, t, c0, r0), Texel(info, t, c1, r0), fu);
    const uint32_t bottom = MixPixel(Texel(info, t, c0, r1), Texel(info, t, c1, r1), fu);
    return MixPixel(top, bottom, fv);
  };
  SampleRow(r, c, [&](__m128 U, __m128 V, uint32_t* out) { SampleLanes(U, V, out, single); });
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

// texel × filter + additive × alpha, per colour channel; alpha stays. Two
// pixels at a time in 16-bit lanes: every product is below 2^16 and the
// sum of the two shifted products below 511, which the final pack limits
// to 255.
void ModulationStage(const TriangleRecord&, ThreadContext& c) {
  InterpolatePairs(c);
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  // An odd span's last pair takes one pixel past it, in the spare room.
  for (int32_t i = 0; i < c.count; i += 2) {
    const S3DVertexColorPair& p0 = c.pairs[size_t(i)];
    const S3DVertexColorPair& p1 = c.pairs[size_t(i + 1)];
    const uint32_t t0 = c.colour[size_t(i)], t1 = c.colour[size_t(i + 1)];
    const __m128i texels = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int32_t(t1), int32_t(t0)), zero);
    const __m128i muls = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int32_t(p1.rgbMul), int32_t(p0.rgbMul)), zero);
    const __m128i adds = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int32_t(p1.rgbAdd), int32_t(p0.rgbAdd)), zero);
    // Each pixel's alpha + 1 in all four of its lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(texels, 0xFF), 0xFF);
    const __m128i sum = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(muls, _mm_add_epi16(texels, one)), 8),
                                      _mm_srli_epi16(_mm_mullo_epi16(adds, _mm_add_epi16(alpha, one)), 8));
    const __m128i packed = _mm_packus_epi16(sum, zero);
    const uint64_t both = uint64_t(_mm_cvtsi128_si64(packed));
    c.colour[size_t(i)] = (uint32_t(both) & 0xFFFFFF) | (t0 & 0xFF000000u);
    c.colour[size_t(i + 1)] = (uint32_t(both >> 32) & 0xFFFFFF) | (t1 & 0xFF000000u);
  }
}

void OpacityStage(const TriangleRecord& r, ThreadContext& c) {
  const uint32_t opacity = uint32_t(c.pPipeline->opacity);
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

// DepthKey of four depths.
__m128i DepthKeys(__m128i bits) {
  return _mm_xor_si128(bits, _mm_and_si128(_mm_srai_epi32(bits, 31), _mm_set1_epi32(0x7FFFFFFF)));
}

void TestAndWrite(const TriangleRecord&, ThreadContext& c) {
  int32_t i = 0;
  // Four pixels at a time where every one that passes covers (0xFE and
  // above): the row belongs to this thread, so the pixels that fail, and
  // those past the span's end inside the clip, are written back as they
  // were.
  const __m128i zero = _mm_setzero_si128(), opaqueBits = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u)), nearlyOpaque = _mm_set1_epi32(0x7DFFFFFF);
  for (; i < c.count && i + 4 <= c.room; i += 4) {
    uint8_t* z = c.pZ + 4 * i;
    uint8_t* destination = c.pDestination + 4 * i;
    const __m128i oldDepth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z));
    const __m128i newDepth = _mm_castps_si128(_mm_loadu_ps(&c.depth[size_t(i)]));
    const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.colour[size_t(i)]));
    const __m128i oldKey = DepthKeys(oldDepth), newKey = DepthKeys(newDepth);
    const __m128i nearer = _mm_or_si128(_mm_cmpgt_epi32(oldKey, newKey), _mm_cmpeq_epi32(oldKey, newKey));
    __m128i pass = _mm_andnot_si128(_mm_cmpeq_epi32(colour, zero), nearer);
    if (i + 4 > c.count) {
      pass = _mm_and_si128(pass, _mm_cmpgt_epi32(_mm_set1_epi32(c.count - i), _mm_setr_epi32(0, 1, 2, 3)));
    }
    const int passing = _mm_movemask_ps(_mm_castsi128_ps(pass));
    if (passing == 0) {
      continue;
    }
    const __m128i covering = _mm_cmpgt_epi32(_mm_xor_si128(colour, flip), nearlyOpaque);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(covering, pass))) != 0) {
      for (int k = 0; k < 4; ++k) {
        if ((passing >> k & 1) != 0) {
          WritePixel(destination + 4 * k, c.colour[size_t(i + k)]);
          std::memcpy(z + 4 * k, &c.depth[size_t(i + k)], sizeof(float));
        }
      }
      continue;
    }
    const __m128i oldColour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination));
    const __m128i newColour = _mm_or_si128(colour, opaqueBits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                     _mm_or_si128(_mm_and_si128(pass, newColour), _mm_andnot_si128(pass, oldColour)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(z),
                     _mm_or_si128(_mm_and_si128(pass, newDepth), _mm_andnot_si128(pass, oldDepth)));
  }
  for (; i < c.count; ++i) {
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

// floor and ceil of values inside the int range, where the library call
// would cost more than the row it serves; anything else takes the library.
int32_t FloorToInt(double value) {
  if (!(value > -2.0e9 && value < 2.0e9)) {
    return int32_t(std::floor(value));
  }
  const int64_t i = int64_t(value);
  return int32_t(i - (double(i) > value ? 1 : 0));
}

int32_t CeilToInt(double value) {
  if (!(value > -2.0e9 && value < 2.0e9)) {
    return int32_t(std::ceil(value));
  }
  const int64_t i = int64_t(value);
  return int32_t(i + (double(i) < value ? 1 : 0));
}

// The six colour channels of a pair as doubles, two to a register: filter
// blue and green, filter red and additive blue, additive green and red.
struct PairChannels {
  __m128d v[3];
};

PairChannels ChannelsOf(const S3DVertexColorPair& pair) {
  const __m128i zero = _mm_setzero_si128();
  auto ints = [zero](uint32_t word) {
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(word & 0xFFFFFF)), zero), zero);
  };
  const __m128i mul = ints(pair.rgbMul), add = ints(pair.rgbAdd);
  return {{_mm_cvtepi32_pd(mul), _mm_cvtepi32_pd(_mm_unpacklo_epi32(_mm_srli_si128(mul, 8), add)),
           _mm_cvtepi32_pd(_mm_srli_si128(add, 4))}};
}

// Each channel of a + (b − a)·t + 0.5 floored and kept to 0..255 (NaN
// gives 0, as its conversion to an integer did). Inside 0..256 flooring is
// truncating.
PairChannels LerpChannels(const PairChannels& a, const PairChannels& b, double t) {
  const __m128d tt = _mm_set1_pd(t), half = _mm_set1_pd(0.5), top = _mm_set1_pd(256.0), low = _mm_setzero_pd();
  PairChannels out;
  int inside = 3;
  for (int k = 0; k < 3; ++k) {
    out.v[k] = _mm_add_pd(_mm_add_pd(a.v[k], _mm_mul_pd(_mm_sub_pd(b.v[k], a.v[k]), tt)), half);
    inside &= _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(out.v[k], low), _mm_cmplt_pd(out.v[k], top)));
  }
  if (inside == 3) {
    for (__m128d& v : out.v) v = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
    return out;
  }
  alignas(16) double lanes[6];
  for (int k = 0; k < 3; ++k) _mm_store_pd(lanes + 2 * k, out.v[k]);
  for (double& lane : lanes) {
    const double floored = std::floor(lane);
    lane = floored != floored ? 0.0 : std::clamp(floored, 0.0, 255.0);
  }
  for (int k = 0; k < 3; ++k) out.v[k] = _mm_load_pd(lanes + 2 * k);
  return out;
}

// The pair of channels that hold whole numbers 0..255.
S3DVertexColorPair PairOf(const PairChannels& c) {
  const __m128i low = _mm_cvttpd_epi32(c.v[0]), middle = _mm_cvttpd_epi32(c.v[1]), high = _mm_cvttpd_epi32(c.v[2]);
  const __m128i mul = _mm_unpacklo_epi64(low, middle);                     // b g r (additive b)
  const __m128i add = _mm_srli_si128(_mm_unpacklo_epi64(middle, high), 4);  // b g r 0
  const uint64_t both = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(_mm_packs_epi32(mul, add), _mm_setzero_si128())));
  return {uint32_t(both) & 0xFFFFFF, uint32_t(both >> 32)};
}

// Where a row crosses the outline: x, and the edge and its parameter.
struct Crossing {
  double x;
  int edge;
  double t;
};

PairChannels LoadChannels(const double (&channels)[6]) {
  return {{_mm_load_pd(channels), _mm_load_pd(channels + 2), _mm_load_pd(channels + 4)}};
}

// The colour channels where the row crosses an edge.
PairChannels CrossingChannels(const TriangleRecord& r, const Crossing& c) {
  return LerpChannels(LoadChannels(r.channels[c.edge]), LoadChannels(r.channels[c.edge + 1]), c.t);
}

// The leftmost and rightmost crossing of the row with the outline of count
// corners (and the first again). False when no edge spans the row.
bool RowCrossings(const S3DRasterVertex* p, int count, double y, Crossing& left, Crossing& right) {
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const S3DRasterVertex& a = p[i];
    const S3DRasterVertex& b = p[i + 1];
    if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y)) {
      continue;
    }
    const double t = (y - a.y) / (b.y - a.y);
    const double x = a.x + (b.x - a.x) * t;
    if (!any || x < left.x) left = {x, i, t};
    if (!any || x > right.x) right = {x, i, t};
    any = true;
  }
  return any;
}

// The row entry of one row, limited to columns lo..hi. Left edges include
// the pixel they fall on, right edges exclude it, so shapes that share an
// edge draw each pixel once. The colour pairs stored are those at the first
// pixel and one past the last, where the row interpolation (which gives
// the last pixel (n - 1) / n of the difference) expects them. The pairs
// are found only for a row that covers a pixel.
S3DRasterRow RowEntry(const TriangleRecord& record, const Crossing& left, const Crossing& right, double lo,
                      double hi) {
  const double l = std::clamp(left.x, lo, hi + 0.5), r = std::clamp(right.x, lo - 0.5, hi + 1.0);
  S3DRasterRow row{FloorToInt(l * 65536.0), CeilToInt(r * 65536.0) - 1, {}, {}};
  const int32_t xl = int32_t((int64_t(row.left) + 0xFFFF) >> 16), xr = row.right >> 16;
  if (xl > xr) {
    return row;
  }
  const PairChannels atLeft = CrossingChannels(record, left), atRight = CrossingChannels(record, right);
  const double width = right.x - left.x;
  if (width > 0) {
    row.pairLeft = PairOf(LerpChannels(atLeft, atRight, (double(xl) - left.x) / width));
    row.pairRight = PairOf(LerpChannels(atLeft, atRight, (double(xr) + 1.0 - left.x) / width));
  } else {
    row.pairLeft = PairOf(atLeft);
    row.pairRight = PairOf(atRight);
  }
  return row;
}

}  // namespace

// ---- set-up

void S3DSoftwareRenderer::SetStretchTriangles(unsigned count) {
  WaitRaster();
  m_nStretchTriangles = std::max(kChunkTriangles, (std::min(count, kStretchTriangles) + kChunkTriangles - 1) /
                                                      kChunkTriangles * kChunkTriangles);
}

bool S3DSoftwareRenderer::TakeTarget() {
  RasterJob& job = *m_job;
  const ZGLPaintBuffer::LockedTarget target = m_painter.GetLockedTarget();
  if (target.pPixels == nullptr || target.pitchPixel != 4 || target.rcClip.w <= 0 || target.rcClip.h <= 0) {
    return false;
  }
  job.clip = target.rcClip;
  job.pPixels = target.pPixels;
  job.pZ = target.pZ;
  job.pitch = target.pitchLine;
  job.pitchZ = target.pitchZ;
  return true;
}

void S3DSoftwareRenderer::ApplyPendingClear() {
  RasterJob& job = *m_job;
  if ((m_clearColour || m_clearDepth) && TakeTarget()) {
    job.clearColour = m_clearColour;
    job.clearDepth = m_clearDepth;
    job.clearArgb = m_clearArgb;
    ClearRows(job.clip.y, job.clip.y + job.clip.h - 1);
  }
  m_clearColour = m_clearDepth = false;
  job.clearColour = job.clearDepth = false;
}

void S3DSoftwareRenderer::ClearRows(int32_t top, int32_t bottom) const {
  const RasterJob& job = *m_job;
  for (int32_t y = top; y <= bottom; ++y) {
    const int64_t offset = y - job.clip.y;
    if (job.clearColour) {
      std::fill_n(reinterpret_cast<uint32_t*>(job.pPixels + offset * job.pitch), job.clip.w, job.clearArgb);
    }
    if (job.clearDepth && job.pZ != nullptr) {
      std::fill_n(reinterpret_cast<uint32_t*>(job.pZ + offset * job.pitchZ), job.clip.w, kFarthestDepth);
    }
  }
}

bool S3DSoftwareRenderer::SetupPrimitive() {
  RasterJob& job = *m_job;
  Pipeline& p = job.pipeline;
  p = Pipeline{};
  if (!TakeTarget()) {
    return false;
  }
  const ZGLPaintBuffer::LockedTarget target = m_painter.GetLockedTarget();
  std::copy(m_vScreen, m_vScreen + 3, job.screen);
  job.zScale = float(m_zScale);
  job.zNear = float(m_zClipMin);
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
      UnlockTexture();  // no thread draws: the job before has no user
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
  p.depth = target.pZ == nullptr || (p.flags & shadingNoZBuffer) != 0 ? WriteOnly
            : (p.flags & shadingZBufferNoWrite) != 0                  ? TestOnly
                                                                      : TestAndWrite;
  return true;
}

bool S3DSoftwareRenderer::SetupTriangle(TriangleRecord& r, unsigned triangle) const {
  const Primitive& prim = *m_pCurrent;
  const RasterJob& job = *m_job;
  ClipVertex v[3];
  for (int k = 0; k < 3; ++k) {
    const uint32_t index = prim.indices[3 * triangle + unsigned(k)];
    const S3DVertexPosition& p = prim.positions[index];
    const S2DVector uv = prim.textureCoordinates ? prim.textureCoordinates[index] : S2DVector{0, 0};
    const S3DVertexColorPair pair = prim.colors ? prim.colors[index] : S3DVertexColorPair{kNeutralFilter, 0};
    v[k] = {p.x, p.y, p.z, float(uv.x), float(uv.y), pair};
  }
  // A screen at distance 0 is orthographic: the view looks along +z.
  r.ortho = job.screen[2] == 0.0f;
  const Vec3f a{v[0].x, v[0].y, v[0].z};
  const Vec3f facing = Cross(Sub({v[1].x, v[1].y, v[1].z}, a), Sub({v[2].x, v[2].y, v[2].z}, a));
  if ((job.pipeline.flags & shadingSingleSidePlane) != 0 && (r.ortho ? facing.z : Dot(facing, a)) > 0.0f) {
    return false;
  }
  ClipVertex polygon[4];
  const int count = ClipNear(v, job.zNear, polygon);
  if (count < 3) {
    return false;
  }
  r.f = job.screen[2] * job.zScale;
  r.cx = job.screen[0];
  r.cy = job.screen[1];
  r.count = count;
  for (int k = 0; k < count; ++k) {
    const float scale = r.ortho ? job.zScale : r.f / polygon[k].z;
    r.outline[k] = {double(scale * polygon[k].x + r.cx), double(scale * polygon[k].y + r.cy)};
    const PairChannels channels = ChannelsOf(polygon[k].pair);
    for (int j = 0; j < 3; ++j) _mm_store_pd(r.channels[k] + 2 * j, channels.v[j]);
  }
  r.outline[count] = r.outline[0];
  std::copy(r.channels[0], r.channels[0] + 6, r.channels[count]);
  if (!ScanConvert(r)) {
    return false;
  }
  SetPlane(r, v, job.pipeline.pTexels != nullptr);
  r.t0 = (float(r.firstRow) - r.cy) * r.ny - r.cx * r.nx + r.f * r.nz;
  return !r.ortho || SetOrthographicDepth(r, job.zScale);
}

bool S3DSoftwareRenderer::ScanConvert(TriangleRecord& r) const {
  const ZGLImageRect& clip = m_job->clip;
  const S3DRasterVertex* p = r.outline;
  double top = p[0].y, bottom = p[0].y;
  for (int k = 1; k < r.count; ++k) {
    top = std::min(top, p[k].y);
    bottom = std::max(bottom, p[k].y);
  }
  if (!(top < double(clip.y + clip.h)) || !(bottom > double(clip.y))) {
    return false;
  }
  r.firstRow = int32_t(std::max(std::ceil(top), double(clip.y)));
  r.lastRow = int32_t(std::min(std::ceil(bottom) - 1.0, double(clip.y + clip.h - 1)));
  return r.firstRow <= r.lastRow;
}

void S3DSoftwareRenderer::SetupChunk(unsigned index) {
  const RasterJob& job = *m_job;
  TriangleChunk& chunk = *m_chunks[index];
  const unsigned first = job.firstTriangle + index * kChunkTriangles;
  const unsigned end = std::min(first + kChunkTriangles, job.endTriangle);
  if (chunk.triangles.size() < kChunkTriangles) {
    chunk.triangles.resize(kChunkTriangles);
  }
  unsigned count = 0;
  for (unsigned t = first; t < end; ++t) {
    count += SetupTriangle(chunk.triangles[count], t) ? 1 : 0;
  }
  chunk.count = count;
  // The bands each triangle reaches, counted, then listed band by band.
  chunk.binStart.assign(job.bandCount + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const TriangleRecord& r = chunk.triangles[i];
    const unsigned b0 = unsigned((r.firstRow - job.clip.y) / kBandRows);
    const unsigned b1 = unsigned((r.lastRow - job.clip.y) / kBandRows);
    for (unsigned b = b0; b <= b1; ++b) ++chunk.binStart[b + 1];
  }
  for (unsigned b = 0; b < job.bandCount; ++b) chunk.binStart[b + 1] += chunk.binStart[b];
  chunk.binItems.resize(chunk.binStart[job.bandCount]);
  chunk.binFill.assign(chunk.binStart.begin(), chunk.binStart.end() - 1);
  for (uint32_t i = 0; i < count; ++i) {
    const TriangleRecord& r = chunk.triangles[i];
    const unsigned b0 = unsigned((r.firstRow - job.clip.y) / kBandRows);
    const unsigned b1 = unsigned((r.lastRow - job.clip.y) / kBandRows);
    for (unsigned b = b0; b <= b1; ++b) chunk.binItems[chunk.binFill[b]++] = i;
  }
}

// ---- rows

bool S3DSoftwareRenderer::FetchRow(const TriangleRecord& r, int32_t row, ThreadContext& c) const {
  const RasterJob& job = *m_job;
  Crossing left{}, right{};
  if (!RowCrossings(r.outline, r.count, double(row), left, right)) {
    return false;
  }
  const double lo = job.clip.x, hi = double(job.clip.x) + job.clip.w - 1;
  const S3DRasterRow entry = RowEntry(r, left, right, lo, hi);
  const int32_t xl = int32_t((int64_t(entry.left) + 0xFFFF) >> 16), xr = entry.right >> 16;
  if (xl > xr) {
    return false;
  }
  c.count = xr - xl + 1;
  c.room = job.clip.x + job.clip.w - xl;
  c.left = entry.pairLeft;
  c.right = entry.pairRight;
  const int64_t offset = int64_t(row - job.clip.y);
  c.pDestination = job.pPixels + offset * job.pitch + int64_t(xl - job.clip.x) * 4;
  c.pZ = job.pZ ? job.pZ + offset * job.pitchZ + int64_t(xl - job.clip.x) * 4 : nullptr;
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
  return true;
}

void S3DSoftwareRenderer::DrawBand(unsigned band, ThreadContext& context) {
  const RasterJob& job = *m_job;
  const Pipeline& pipeline = job.pipeline;
  const int32_t top = job.clip.y + int32_t(band) * kBandRows;
  const int32_t bottom = std::min(top + kBandRows, job.clip.y + job.clip.h) - 1;
  if (job.clearColour || job.clearDepth) {
    ClearRows(top, bottom);
  }
  for (unsigned k = 0; k < job.chunkCount; ++k) {
    const TriangleChunk& chunk = *m_chunks[k];
    // Every chunk has been taken: its thread is setting it up.
    while (!chunk.ready.load(std::memory_order_acquire)) {
      std::this_thread::yield();
    }
    for (uint32_t i = chunk.binStart[band]; i < chunk.binStart[band + 1]; ++i) {
      const TriangleRecord& record = chunk.triangles[chunk.binItems[i]];
      const int32_t last = std::min(record.lastRow, bottom);
      for (int32_t row = std::max(record.firstRow, top); row <= last; ++row) {
        if (!FetchRow(record, row, context)) {
          continue;
        }
        for (unsigned s = 0; s < pipeline.stageCount; ++s) {
          pipeline.stages[s](record, context);
        }
        if (record.ortho) {
          OrthographicDepthStage(record, context);
        }
        pipeline.depth(record, context);
      }
    }
  }
}

// ---- the threads

bool S3DSoftwareRenderer::TakeNextPrimitive() {
  while (m_pQueueHead != nullptr) {
    m_pCurrent = m_pQueueHead;
    m_pQueueHead = m_pQueueHead->pNext;
    if (m_pQueueHead == nullptr) {
      m_pQueueTail = nullptr;
    }
    --m_nQueued;
    m_iNextTriangle = 0;
    if (SetupPrimitive()) {
      return true;
    }
  }
  m_pCurrent = nullptr;
  return false;
}

bool S3DSoftwareRenderer::AdvanceTriangle() {
  RasterJob& job = *m_job;
  m_jobOpen = false;
  const bool stretchLeft = m_pCurrent != nullptr && m_iNextTriangle < m_pCurrent->triangleCount;
  if (!stretchLeft && m_pQueueHead == nullptr) {
    // The last bands may still be drawn: they need nothing of the primitive.
    m_pCurrent = nullptr;
    m_eventWork.ResetSignal();
    return false;
  }
  SpinUntilIdle(job.users);
  if (!stretchLeft && !TakeNextPrimitive()) {
    m_eventWork.ResetSignal();
    return false;
  }
  job.firstTriangle = m_iNextTriangle;
  job.endTriangle =
      unsigned(std::min<uint64_t>(uint64_t{m_iNextTriangle} + m_nStretchTriangles, m_pCurrent->triangleCount));
  m_iNextTriangle = job.endTriangle;
  job.chunkCount = (job.endTriangle - job.firstTriangle + kChunkTriangles - 1) / kChunkTriangles;
  job.bandCount = unsigned((int64_t{job.clip.h} + kBandRows - 1) / kBandRows);
  while (m_chunks.size() < job.chunkCount) {
    m_chunks.push_back(std::make_unique<TriangleChunk>());
  }
  // The first stretch drawn after a clear writes it, band by band.
  job.clearColour = m_clearColour;
  job.clearDepth = m_clearDepth;
  job.clearArgb = m_clearArgb;
  m_clearColour = m_clearDepth = false;
  for (unsigned k = 0; k < job.chunkCount; ++k) {
    m_chunks[k]->ready.store(false, std::memory_order_relaxed);
  }
  job.nextChunk.store(0, std::memory_order_relaxed);
  job.nextBand.store(0, std::memory_order_relaxed);
  m_jobOpen = true;
  return true;
}

void S3DSoftwareRenderer::RasterizeCurrent(ThreadContext& context) {
  RasterJob& job = *m_job;
  context.pPipeline = &job.pipeline;
  for (;;) {
    const unsigned chunk = job.nextChunk.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= job.chunkCount) {
      break;
    }
    SetupChunk(chunk);
    m_chunks[chunk]->ready.store(true, std::memory_order_release);
  }
  for (;;) {
    const unsigned band = job.nextBand.fetch_add(1, std::memory_order_relaxed);
    if (band >= job.bandCount) {
      break;
    }
    DrawBand(band, context);
  }
  // The set-up reads the primitive, which the caller lets go once it
  // leaves here: every chunk is set up first (a thread that drew no band
  // has not waited for them).
  for (unsigned k = 0; k < job.chunkCount; ++k) {
    while (!m_chunks[k]->ready.load(std::memory_order_acquire)) {
      std::this_thread::yield();
    }
  }
  job.users.fetch_sub(1, std::memory_order_acq_rel);
}

// Called without the renderer's lock: a stock thread's start takes the
// engine-wide lock, which comes before every object's own, so a thread that
// draws under the engine-wide lock and one that draws without it never wait
// for each other's hold. The lock covers only the bookkeeping that the
// workers change as they end.
void S3DSoftwareRenderer::StartWorkers() {
  const int limit = int(m_nWorkerLimit);
  const size_t end = std::min(m_contexts.size(), m_nWorkerLimit + 1);
  for (size_t i = 1; i < end; ++i) {
    if (__atomic_load_n(&SSystem::SThread::m_countRunningStockThread, __ATOMIC_ACQUIRE) >= limit) {
      return;
    }
    ThreadContext& c = *m_contexts[i];
    if (!ClaimWorker(c, unsigned(i))) {
      continue;
    }
    if (SSystem::SThread::BeginStockThread(&S3DSoftwareRenderer::WorkerLoop, &c) == nullptr) {
      SSystem::SCriticalSection::Scope scope(m_lock);
      --m_nRunningWorkers;
      c.busy.store(false, std::memory_order_release);
      c.done.SetSignal();
      return;
    }
    m_nWorkerStarts.fetch_add(1, std::memory_order_relaxed);
  }
}

bool S3DSoftwareRenderer::ClaimWorker(ThreadContext& c, unsigned index) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  if (c.busy.load(std::memory_order_acquire)) {
    return false;
  }
  c.busy.store(true, std::memory_order_release);
  c.done.ResetSignal();
  c.pRenderer = this;
  c.index = index;
  ++m_nRunningWorkers;
  return true;
}

void S3DSoftwareRenderer::RunRaster() {
  if (m_contexts.empty()) {
    return;
  }
  ThreadContext& own = *m_contexts[0];
  m_lock.Lock();
  while (AdvanceTriangle()) {
    m_eventWork.SetSignal();
    m_job->users.fetch_add(1, std::memory_order_acq_rel);
    m_lock.Unlock();
    StartWorkers();
    RasterizeCurrent(own);
    m_lock.Lock();
  }
  m_lock.Unlock();
}

void S3DSoftwareRenderer::WorkerLoop(void* parameter) {
  ThreadContext& context = *static_cast<ThreadContext*>(parameter);
  S3DSoftwareRenderer& renderer = *context.pRenderer;
  RasterJob& job = *renderer.m_job;
  while (!renderer.m_flagStop.load(std::memory_order_acquire)) {
    renderer.m_lock.Lock();
    const bool work = renderer.m_jobOpen && job.nextBand.load(std::memory_order_relaxed) < job.bandCount &&
                      !renderer.m_flagStop.load(std::memory_order_acquire);
    if (work) {
      job.users.fetch_add(1, std::memory_order_acq_rel);
      renderer.m_lock.Unlock();
      renderer.RasterizeCurrent(context);
      continue;
    }
    // Nothing until the caller opens the next job (under the lock).
    renderer.m_eventWork.ResetSignal();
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
