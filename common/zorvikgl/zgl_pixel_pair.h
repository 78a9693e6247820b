// ZorvikGL::ZGLPixelPair: two 32-bit ARGB colours kept together, a vertex's
// multiplied and added colours, blended channel by channel.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZORVIK_API ZGLPixelPair {
  uint32_t rgbMul;
  uint32_t rgbAdd;

  // Writes into out both colours with every byte (c * w) >> 8, w from 0 to
  // 256 (larger weights count as 256). Returns out; out may be this pair.
  ZGLPixelPair& Scale(ZGLPixelPair& out, unsigned w) const;
  // Writes into out the byte-wise sums of this pair and other, each byte
  // saturated at 255. Returns out; out may be either pair.
  ZGLPixelPair& Add(ZGLPixelPair& out, const ZGLPixelPair& other) const;
};
static_assert(sizeof(ZGLPixelPair) == 8, "a pixel pair is two 32-bit colours");

}  // namespace ZorvikGL
