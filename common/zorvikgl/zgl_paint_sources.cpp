// The source functions of the paint pipeline: solid, linear-gradient and
// conic-gradient fills, and the image samplers (nearest pixel by pixel
// size, bilinear for packed 32-bit pixels, BC1 blocks).
#include <algorithm>
#include <cmath>
#include <cstring>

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
// image stays opaque.
void SampleBilinear32(const ZGLPaintPipeline& p, uint32_t* out, int32_t x, int32_t y, int32_t count, uint32_t*) {
  const ZGLPaintSampler& s = p.sampler;
  const int64_t pitchLine = s.info.pitchLine;
  SamplerWalk walk(s, x, y);
  for (int32_t i = 0; i < count; ++i, walk.Next(s)) {
    const int64_t column = LimitPosition(walk.u, s.width);
    const int64_t row = LimitPosition(walk.v, s.height);
    const uint32_t fu = static_cast<uint32_t>((walk.u >> 8) & 255);
    const uint32_t fv = static_cast<uint32_t>((walk.v >> 8) & 255);
    const uint8_t* p00 = SamplerPixel(s, column, row);
    const int64_t right = column + 1 < s.width ? 4 : 0;
    const int64_t down = row + 1 < s.height ? pitchLine : 0;
    const uint32_t top = MixPixel(LoadPixel(p00), LoadPixel(p00 + right), fu);
    const uint32_t bottom = MixPixel(LoadPixel(p00 + down), LoadPixel(p00 + down + right), fu);
    out[i] = MixPixel(top, bottom, fv);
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
