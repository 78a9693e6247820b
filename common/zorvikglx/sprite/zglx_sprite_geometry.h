// Small geometry helpers shared by the sprite sources.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL::SpriteGeometry {

// The integer part of value within the range of int32_t (0 for NaN), so
// placements from files and scripts never convert out of range.
inline int32_t ClampToInt32(double value) {
  if (!(value == value)) {
    return 0;
  }
  return value <= INT32_MIN ? INT32_MIN : value >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// The smallest inclusive rectangle holding both.
inline ZGLRect UnionRect(const ZGLRect& a, const ZGLRect& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
          a.bottom > b.bottom ? a.bottom : b.bottom};
}

}  // namespace ZorvikGL::SpriteGeometry
