/*
 * Runs a multiply-and-add over packed four-byte pixels, one byte at a time. The scaling and
 * channel helpers hand each result back in its own byte position, so Apply can join them with OR,
 * and Combine reuses the same arithmetic to fold two effects into one.
 */
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {
namespace {

uint32_t ColorEffectByte(uint32_t word, int shift) { return (word >> shift) & 0xFF; }

// ((mul + 1) × c) >> 8 of one byte, in place.
uint32_t ColorEffectScaled(uint32_t mul, uint32_t pixel, int shift) {
  // Adding 1 makes 255 neutral: 256 × 200 >> 8 stays 200, while a multiplier of 127 gives 100.
  return (((ColorEffectByte(mul, shift) + 1) * ColorEffectByte(pixel, shift)) >> 8) << shift;
}

uint32_t ColorEffectChannel(uint32_t mul, uint32_t add, uint32_t pixel, int shift) {
  const uint32_t value = ColorEffectByte(add, shift) + (ColorEffectScaled(mul, pixel, shift) >> shift);
  return (value > 255 ? 255 : value) << shift;
}

}  // namespace

uint32_t& ZGLColorEffect::Apply(uint32_t& out, uint32_t source) const {
  out = ColorEffectScaled(rgbMul, source, 24) | ColorEffectChannel(rgbMul, rgbAdd, source, 16) |
        ColorEffectChannel(rgbMul, rgbAdd, source, 8) | ColorEffectChannel(rgbMul, rgbAdd, source, 0);
  return out;
}

uint32_t ZGLColorEffect::Apply(uint32_t pixel) const {
  uint32_t out;
  return Apply(out, pixel);
}

ZGLColorEffect& ZGLColorEffect::Combine(ZGLColorEffect& out, const ZGLColorEffect& inner) const {
  // Built in a local, so out may be this effect or inner.
  ZGLColorEffect combined;
  combined.rgbMul = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    combined.rgbMul |= ColorEffectScaled(rgbMul, inner.rgbMul, shift);
  }
  Apply(combined.rgbAdd, inner.rgbAdd);
  out = combined;
  return out;
}

ZGLColorEffect ZGLColorEffect::Combine(const ZGLColorEffect& next) const {
  ZGLColorEffect out;
  return next.Combine(out, *this);
}

}  // namespace ZorvikGL
