#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {
namespace {

uint32_t ColorEffectChannel(uint32_t mul, uint32_t add, uint32_t pixel, int shift) {
  const uint32_t m = (mul >> shift) & 0xFF, a = (add >> shift) & 0xFF, c = (pixel >> shift) & 0xFF;
  const uint32_t value = a + (((m + 1) * c) >> 8);
  return (value > 255 ? 255 : value) << shift;
}

}  // namespace

uint32_t ZGLColorEffect::Apply(uint32_t pixel) const {
  return (pixel & 0xFF000000) | ColorEffectChannel(rgbMul, rgbAdd, pixel, 16) |
         ColorEffectChannel(rgbMul, rgbAdd, pixel, 8) | ColorEffectChannel(rgbMul, rgbAdd, pixel, 0);
}

ZGLColorEffect ZGLColorEffect::Combine(const ZGLColorEffect& next) const {
  ZGLColorEffect combined;
  combined.rgbMul = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    combined.rgbMul |= ColorEffectChannel(next.rgbMul, 0, rgbMul, shift);
  }
  combined.rgbAdd = next.Apply(rgbAdd);
  return combined;
}

}  // namespace ZorvikGL
