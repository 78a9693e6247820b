// ZorvikGL::ZGLColorEffect: a colour effect, a multiplier and an adder of
// four bytes each (blue, green, red, alpha; 0xAARRGGBB words) laid over a
// pixel. Colour channels: c' = min(255, add + (((mul + 1) × c) >> 8));
// alpha: a' = ((mul_alpha + 1) × a) >> 8, the adder's alpha taking no part.
// A white multiplier with a black adder changes nothing.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API ZGLColorEffect {
  uint32_t rgbMul = 0xFFFFFFFF;
  uint32_t rgbAdd = 0;

  // out = source under the effect.
  uint32_t& Apply(uint32_t& out, uint32_t source) const;
  uint32_t Apply(uint32_t pixel) const;
  // out = the one effect that equals inner applied first and this one
  // second: the multipliers multiplied byte by byte ((this + 1) × inner
  // >> 8, alpha too) and inner's adder put through this effect.
  ZGLColorEffect& Combine(ZGLColorEffect& out, const ZGLColorEffect& inner) const;
  // The one effect for this one followed by next (next.Combine over this).
  ZGLColorEffect Combine(const ZGLColorEffect& next) const;
};

}  // namespace ZorvikGL
