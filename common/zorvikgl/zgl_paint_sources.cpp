// The source functions of the paint pipeline: solid, linear-gradient and
// conic-gradient fills, and the image samplers (nearest pixel by pixel
// size, bilinear for packed 32-bit pixels, BC1 blocks).
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/zorvikgl/zgl_bc1.h"
#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikgl/zgl_paint_pipeline.h"

namespace ZorvikGL {
namespace {

constexpr double kPaintSourceTwoPi = 6.283185307179586;
// Gradient positions and steps in 16.16 are kept within 2^40: a whole line
// of steps then stays far inside 64 bits.
constexpr double kGradientLimit = 1099511627776.0;

int64_t GradientFixed(double value) {
  if (!(value == value)) {
    return 0;
  }
  return static_cast<int64_t>(std::nearbyint(std::clamp(value * 65536.0, -kGradientLimit, kGradientLimit)));
}

void SourceSolid(const ZGLPaintPipeline& p, uint32_t* out, int32_t, int32_t, int32_t count, uint32_t*) {
  std::fill(out, out + count, p.fill.colour);
}

// Before the start the first colour, past the end the last one.
void SourceLinear(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintFill& f = p.fill;
  int64_t t = GradientFixed((static_cast<double>(y) - f.y0) * f.dy + (static_cast<double>(x) - f.x0) * f.dx);
  const int64_t step = GradientFixed(f.dx);
  const int64_t last = int64_t{f.count} - 1;
  for (int32_t i = 0; i < count; ++i, t += step) {
    const int64_t k = t >> 16;
    if (t < 0) {
      out[i] = f.table[0];
    } else if (k >= last) {
      out[i] = f.table[last];
    } else {
      out[i] = MixPixel(f.table[k], f.table[k + 1], static_cast<uint32_t>((t >> 8) & 255));
    }
  }
}

// One turn sweeps the table from colour 0 to colour n - 1, starting at the
// gradient's angle and turning as atan2(-(y - yc), x - xc) grows.
void SourceConic(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintFill& f = p.fill;
  const double dy = f.y0 - static_cast<double>(y);
  const int64_t period = (int64_t{f.count} - 1) * 256;
  for (int32_t i = 0; i < count; ++i) {
    const double turns = (std::atan2(dy, static_cast<double>(x) + i - f.x0) + f.angleOffset) / kPaintSourceTwoPi;
    const double part = (turns - std::floor(turns)) * static_cast<double>(period);
    int64_t position = std::isfinite(part) ? static_cast<int64_t>(std::nearbyint(part)) : 0;
    if (position >= period || position < 0) {
      position = 0;
    }
    const int64_t k = position >> 8;
    out[i] = MixPixel(f.table[k], f.table[k + 1], static_cast<uint32_t>(position & 255));
  }
}

// Walks the source positions of a run of target pixels.
struct SamplerWalk {
  int64_t u;
  int64_t v;

  SamplerWalk(const ZGLPaintSampler& s, int32_t x, int32_t y)
      : u(int64_t{s.i11} * x + int64_t{s.i12} * y + s.i13), v(int64_t{s.i21} * x + int64_t{s.i22} * y + s.i23) {}

  void Next(const ZGLPaintSampler& s) {
    u += s.i11;
    v += s.i21;
  }
};

int64_t LimitPosition(int64_t value, int32_t size) {
  const int64_t whole = value >> 16;
  return whole < 0 ? 0 : (whole >= size ? size - 1 : whole);
}

const uint8_t* SamplerPixel(const ZGLPaintSampler& s, int64_t column, int64_t row) {
  return s.pixels + (s.y0 + row) * int64_t{s.info.pitchLine} + (s.x0 + column) * int64_t{s.info.pitchPixel};
}

void SampleNearest32(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintSampler& s = p.sampler;
  SamplerWalk walk(s, x, y);
  for (int32_t i = 0; i < count; ++i, walk.Next(s)) {
    out[i] = LoadPixel(SamplerPixel(s, LimitPosition(walk.u, s.width), LimitPosition(walk.v, s.height)));
  }
}

void SampleNearest24(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintSampler& s = p.sampler;
  SamplerWalk walk(s, x, y);
  for (int32_t i = 0; i < count; ++i, walk.Next(s)) {
    const uint8_t* pixel = SamplerPixel(s, LimitPosition(walk.u, s.width), LimitPosition(walk.v, s.height));
    out[i] = pixel[0] | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | 0xFF000000u;
  }
}

// 8- and 16-bit pixels: gathered packed into the scratch line, then
// widened by the source's unpacker.
void SampleNearestNarrow(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count,
                         uint32_t* scratch) {
  const ZGLPaintSampler& s = p.sampler;
  const size_t bytes = static_cast<size_t>(p.sourceBytes);
  auto* packed = reinterpret_cast<uint8_t*>(scratch);
  SamplerWalk walk(s, x, y);
  for (int32_t i = 0; i < count; ++i, walk.Next(s)) {
    std::memcpy(packed + i * bytes, SamplerPixel(s, LimitPosition(walk.u, s.width), LimitPosition(walk.v, s.height)),
                bytes);
  }
  p.unpacker(reinterpret_cast<uint8_t*>(out), packed, static_cast<size_t>(count));
}

// Packed 32-bit pixels: the four around the position, weighted by its
// fractions in 1/256 (the right and lower neighbours limited to the last
// column and line), each weighted sum truncated once so that an opaque
// image stays opaque. Two pixels at a time in 16-bit lanes; every lane's
// sum a (256 - w) + b w stays below 2^16, so the lanes give exactly the
// bytes of MixPixel.
struct BilinearCorners {
  uint64_t top;  // the left pixel in the low half, its right neighbour in the high one
  uint64_t bottom;
  uint32_t fu;
  uint32_t fv;
};

uint64_t PixelWithRight(const uint8_t* p, bool hasRight) {
  if (hasRight) {
    uint64_t both;
    std::memcpy(&both, p, sizeof(both));
    return both;
  }
  const uint64_t alone = LoadPixel(p);
  return alone | alone << 32;
}

BilinearCorners ReadCorners(const ZGLPaintSampler& s, const SamplerWalk& walk) {
  const int64_t column = LimitPosition(walk.u, s.width);
  const int64_t row = LimitPosition(walk.v, s.height);
  const uint8_t* p00 = SamplerPixel(s, column, row);
  const bool hasRight = column + 1 < s.width;
  const int64_t down = row + 1 < s.height ? s.info.pitchLine : 0;
  return {PixelWithRight(p00, hasRight), PixelWithRight(p00 + down, hasRight),
          static_cast<uint32_t>((walk.u >> 8) & 255), static_cast<uint32_t>((walk.v >> 8) & 255)};
}

// Each lane (a (256 - w) + b w) >> 8.
__m128i MixLanes(__m128i a, __m128i b, __m128i w) {
  const __m128i k = _mm_sub_epi16(_mm_set1_epi16(256), w);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, k), _mm_mullo_epi16(b, w)), 8);
}

// The weight of the first pixel in the four low lanes, the second's in the four high ones.
__m128i PairWeights(uint32_t first, uint32_t second) {
  const __m128i w = _mm_cvtsi32_si128(static_cast<int>(first | second << 16));
  const __m128i doubled = _mm_unpacklo_epi16(w, w);
  return _mm_unpacklo_epi32(doubled, doubled);
}

// Two pixels' lines of neighbours mixed across: left pixels, then right ones, as 16-bit lanes.
__m128i MixAcross(uint64_t first, uint64_t second, __m128i w) {
  const __m128i both = _mm_set_epi64x(static_cast<int64_t>(second), static_cast<int64_t>(first));
  const __m128i split = _mm_shuffle_epi32(both, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i zero = _mm_setzero_si128();
  return MixLanes(_mm_unpacklo_epi8(split, zero), _mm_unpackhi_epi8(split, zero), w);
}

uint64_t BilinearPair(const BilinearCorners& a, const BilinearCorners& b) {
  const __m128i wu = PairWeights(a.fu, b.fu);
  const __m128i top = MixAcross(a.top, b.top, wu);
  const __m128i bottom = MixAcross(a.bottom, b.bottom, wu);
  const __m128i mixed = MixLanes(top, bottom, PairWeights(a.fv, b.fv));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(mixed, mixed)));
}

// For each fraction w from 0 to 256, the lanes of one pixel and its right
// neighbour: 256 − w four times, then w four times.
struct alignas(16) MixWeights {
  uint16_t lanes[257][8];
};

constexpr MixWeights BuildMixWeights() {
  MixWeights table{};
  for (int w = 0; w <= 256; ++w) {
    for (int lane = 0; lane < 4; ++lane) {
      table.lanes[w][lane] = static_cast<uint16_t>(256 - w);
      table.lanes[w][lane + 4] = static_cast<uint16_t>(w);
    }
  }
  return table;
}

constexpr MixWeights kMixWeights = BuildMixWeights();

// A pixel and its right neighbour in 16-bit lanes, each multiplied by its weight of w.
__m128i WeighNeighbours(const uint8_t* pixel, uint32_t w) {
  const __m128i both = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)), _mm_setzero_si128());
  return _mm_mullo_epi16(both, _mm_load_si128(reinterpret_cast<const __m128i*>(kMixWeights.lanes[w])));
}

// Two pixels' weighted neighbours summed and truncated: the first pixel's
// mix in the low lanes, the second's in the high ones.
__m128i SumNeighbours(__m128i first, __m128i second) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second)), 8);
}

// A run along one source line (no rotation or shear) reads both lines from
// fixed addresses. The last column, whose right neighbour is itself, is
// read as the column before it at weight 256, which gives the same pixel.
class BilinearAlongLine {
 public:
  BilinearAlongLine(const ZGLPaintSampler& s, const SamplerWalk& walk)
      : m_lastPair(s.width - 2), m_step(s.i11), m_u(walk.u) {
    const int64_t row = LimitPosition(walk.v, s.height);
    m_top = SamplerPixel(s, 0, row);
    m_down = row + 1 < s.height ? s.info.pitchLine : 0;
    const auto fv = static_cast<int16_t>((walk.v >> 8) & 255);
    m_keepTop = _mm_set1_epi16(static_cast<int16_t>(256 - fv));
    m_takeBottom = _mm_set1_epi16(fv);
  }

  // The next two pixels in 16-bit lanes.
  __m128i Pair() {
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    const uint32_t w0 = Next(first), w1 = Next(second);
    const __m128i top = SumNeighbours(WeighNeighbours(first, w0), WeighNeighbours(second, w1));
    const __m128i bottom = SumNeighbours(WeighNeighbours(first + m_down, w0), WeighNeighbours(second + m_down, w1));
    return Down(top, bottom);
  }

  // Two pixels of each line mixed across, mixed down.
  __m128i Down(__m128i top, __m128i bottom) const {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, m_keepTop), _mm_mullo_epi16(bottom, m_takeBottom)), 8);
  }

  // The upper source line, and the lower one (the same line at the bottom edge).
  const uint8_t* TopLine() const { return m_top; }
  const uint8_t* BottomLine() const { return m_top + m_down; }

  // The run's count pixels of the source line `line` mixed across, four
  // 16-bit lanes each, into mixed (room for an even count); the run is at
  // its start again afterwards.
  void MixAcross(const uint8_t* line, uint16_t* mixed, int32_t count) {
    const int64_t start = m_u;
    const int64_t offset = line - m_top;
    for (int32_t i = 0; i < count; i += 2) {
      const uint8_t* first = nullptr;
      const uint8_t* second = nullptr;
      const uint32_t w0 = Next(first), w1 = Next(second);
      const __m128i both = SumNeighbours(WeighNeighbours(first + offset, w0), WeighNeighbours(second + offset, w1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + 4 * i), both);
    }
    m_u = start;
  }

 private:
  uint32_t Next(const uint8_t*& pixel) {
    const int64_t whole = m_u >> 16;
    const uint32_t w = whole > m_lastPair ? 256u : static_cast<uint32_t>((m_u >> 8) & 255);
    pixel = m_top + (whole < 0 ? 0 : std::min(whole, m_lastPair)) * 4;
    m_u += m_step;
    return w;
  }

  const uint8_t* m_top;
  int64_t m_down;
  const int64_t m_lastPair;
  const int64_t m_step;
  int64_t m_u;
  __m128i m_keepTop;
  __m128i m_takeBottom;
};

// Source lines of a run mixed across, kept by each thread for the next
// target lines of the same draw: a stretch taller than its source samples
// the same two source lines on several target lines in a row, which then
// only mix down (the lower line of one pair is often the upper of the
// next). The same sums as a run mixing both lines itself.
struct BilinearKeptLines {
  uint64_t serial = 0;
  int64_t u = 0;
  int64_t step = 0;
  int32_t count = 0;
  int32_t width = 0;
  const uint8_t* lines[2] = {};
  std::vector<uint16_t> mixed[2];

  // Starts over unless the run is the same as the kept one's (in a draw the
  // pixels stay as they are).
  void Match(const ZGLPaintSampler& s, const SamplerWalk& walk, int32_t runCount) {
    if (serial == s.drawSerial && u == walk.u && step == s.i11 && count == runCount && width == s.width) {
      return;
    }
    serial = s.drawSerial;
    u = walk.u;
    step = s.i11;
    count = runCount;
    width = s.width;
    lines[0] = lines[1] = nullptr;
    const size_t lanes = 4 * (static_cast<size_t>(runCount) + 1);
    for (std::vector<uint16_t>& m : mixed) {
      if (m.size() < lanes) {
        m.resize(lanes);
      }
    }
  }

  // The kept mix of line, made in the slot not holding keep when missing.
  const uint16_t* Line(BilinearAlongLine& run, const uint8_t* line, const uint8_t* keep) {
    for (int k = 0; k < 2; ++k) {
      if (lines[k] == line) {
        return mixed[k].data();
      }
    }
    const int k = lines[0] == keep ? 1 : 0;
    run.MixAcross(line, mixed[k].data(), count);
    lines[k] = line;
    return mixed[k].data();
  }
};

thread_local BilinearKeptLines t_keptBilinearLines;

void SampleBilinearKept(const ZGLPaintSampler& s, uint32_t* out, const SamplerWalk& walk, int32_t count) {
  BilinearKeptLines& kept = t_keptBilinearLines;
  kept.Match(s, walk, count);
  BilinearAlongLine run(s, walk);
  const uint16_t* top = kept.Line(run, run.TopLine(), run.BottomLine());
  const uint16_t* bottom = kept.Line(run, run.BottomLine(), run.TopLine());
  auto pair = [&](int32_t i) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * i));
    return run.Down(t, b);
  };
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(pair(i), pair(i + 2)));
  }
  for (; i < count; i += 2) {
    const __m128i both = _mm_packus_epi16(pair(i), _mm_setzero_si128());
    if (i + 1 < count) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), both);
    } else {
      out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(both));
    }
  }
}

void SampleBilinearAlongLine(const ZGLPaintSampler& s, uint32_t* out, const SamplerWalk& walk, int32_t count) {
  // Target lines less than a source line apart share their source lines.
  if (s.drawSerial != 0 && s.i22 > -65536 && s.i22 < 65536) {
    SampleBilinearKept(s, out, walk, count);
    return;
  }
  BilinearAlongLine run(s, walk);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i first = run.Pair();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, run.Pair()));
  }
  for (; i < count; i += 2) {
    const __m128i pair = _mm_packus_epi16(run.Pair(), _mm_setzero_si128());
    if (i + 1 < count) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), pair);
    } else {
      out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(pair));
    }
  }
}

void SampleBilinear32(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintSampler& s = p.sampler;
  SamplerWalk walk(s, x, y);
  if (s.i21 == 0 && s.width >= 2) {
    SampleBilinearAlongLine(s, out, walk, count);
    return;
  }
  int32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const BilinearCorners first = ReadCorners(s, walk);
    walk.Next(s);
    const BilinearCorners second = ReadCorners(s, walk);
    walk.Next(s);
    const uint64_t pair = BilinearPair(first, second);
    std::memcpy(out + i, &pair, sizeof(pair));
  }
  if (i < count) {
    const BilinearCorners last = ReadCorners(s, walk);
    out[i] = static_cast<uint32_t>(BilinearPair(last, last));
  }
}

// BC1 blocks: each block the run enters is decoded once.
void SampleBlocks(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintSampler& s = p.sampler;
  SamplerWalk walk(s, x, y);
  uint32_t decoded[16];
  const uint8_t* decodedBlock = nullptr;
  for (int32_t i = 0; i < count; ++i, walk.Next(s)) {
    const int64_t column = s.x0 + LimitPosition(walk.u, s.width);
    const int64_t row = s.y0 + LimitPosition(walk.v, s.height);
    const uint8_t* block = s.pixels + (row & ~int64_t{3}) * s.info.pitchLine + (column >> 2) * 8;
    if (block != decodedBlock) {
      zglDecodeBC1Block(decoded, block);
      decodedBlock = block;
    }
    out[i] = decoded[(row & 3) * 4 + (column & 3)];
  }
}

}  // namespace

uint64_t NextPaintDrawSerial() {
  static std::atomic<uint64_t> serial{0};
  return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

ZGLPaintSourceFunction SelectPaintFillSource(int mode) {
  switch (mode) {
    case kPaintFillLinear:
      return SourceLinear;
    case kPaintFillConic:
      return SourceConic;
    default:
      return SourceSolid;
  }
}

ZGLPaintSourceFunction SelectPaintImageSampler(bool blocks, int bytes, bool packed, bool smooth) {
  if (blocks) {
    return SampleBlocks;
  }
  switch (bytes) {
    case 4:
      return packed && smooth ? SampleBilinear32 : SampleNearest32;
    case 3:
      return SampleNearest24;
    default:
      return SampleNearestNarrow;
  }
}

}  // namespace ZorvikGL
