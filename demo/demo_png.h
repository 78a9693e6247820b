// Writes a demonstration's 32-bit image as a PNG file (premultiplied BGRA to
// straight RGBA).
#pragma once

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/zorvikgl/zgl_image_object.h"

namespace demo {

inline bool WritePng(ZorvikGL::ZGLImageObject& image, const char* path) {
  ZorvikGL::ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  if (pixels == nullptr) {
    return false;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(info.width) * info.height * 4);
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      // Source rows lie pitchLine bytes apart, which can exceed width * 4; rgba is packed.
      const uint8_t* p = pixels + int64_t{y} * info.pitchLine + int64_t{x} * 4;
      uint8_t* out = &rgba[(static_cast<size_t>(y) * info.width + x) * 4];
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c) {
        // Index 2 - c swaps blue and red. Colour 64 at alpha 128 gives 64 * 255 / 128 = 127. Zero
        // alpha would divide by zero, and a colour above its alpha (200 at 100 gives 510) is
        // capped at 255.
        out[c] = static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, p[2 - c] * 255u / a));
      }
      out[3] = static_cast<uint8_t>(a);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return stbi_write_png(path, info.width, info.height, 4, rgba.data(), info.width * 4) != 0;
}

}  // namespace demo
