// What the painting fuzz targets share: floats, points and affines read
// from fuzzer bytes as scripts may hand them in (mostly small steps, now
// and then any bit pattern: NaN, infinities, huge values), and the check
// that ends a run.
#pragma once

#include <cstdlib>
#include <cstring>

#include "common/zorvikgl/s2d_vector.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "image_fuzz_support.h"

namespace paint_fuzz {

inline void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

inline float FuzzFloat(image_fuzz::FuzzBytes& in) {
  const uint8_t kind = in.Byte();
  if (kind < 0xC0) {
    return static_cast<float>(static_cast<int8_t>(in.Byte())) * 4.0f + (kind & 3) * 0.25f;
  }
  const uint32_t bits = in.Word();
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

inline ZorvikGL::S2DVector FuzzPoint(image_fuzz::FuzzBytes& in) { return {FuzzFloat(in), FuzzFloat(in)}; }

inline ZorvikGL::ZGLAffine FuzzAffine(image_fuzz::FuzzBytes& in) {
  return {FuzzFloat(in), FuzzFloat(in), FuzzFloat(in), FuzzFloat(in), FuzzFloat(in), FuzzFloat(in)};
}

}  // namespace paint_fuzz
