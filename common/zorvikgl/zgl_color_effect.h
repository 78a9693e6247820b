// ZorvikGL::ZGLColorEffect: a colour effect, a multiplier and an adder
// (0xAARRGGBB each) laid over a pixel: c' = min(255, add + ((mul + 1) × c) >> 8)
// per colour channel. A white multiplier with a black adder changes nothing.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API ZGLColorEffect {
  uint32_t rgbMul = 0xFFFFFFFF;
  uint32_t rgbAdd = 0;

  // The pixel under the effect; its alpha byte stays.
  uint32_t Apply(uint32_t pixel) const;
  // One effect for this one followed by next: the multipliers multiplied
  // (alpha too), this adder put through next.
  ZGLColorEffect Combine(const ZGLColorEffect& next) const;
};

}  // namespace ZorvikGL
