// What the tests of the image and paint-context classes share: the pixel
// bytes of an image and images filled with a pattern whose every pixel
// differs from its neighbours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace PalimorTest {

// Every pixel byte of the selected frame, line by line.
inline std::vector<uint8_t> PixelBytes(ZorvikGL::ZGLImageObject* image) {
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image->LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  std::vector<uint8_t> bytes;
  if (pixels == nullptr) {
    return bytes;
  }
  const size_t line = static_cast<size_t>(info.width) * info.pitchPixel;
  for (int y = 0; y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    bytes.insert(bytes.end(), row, row + line);
  }
  image->UnlockBuffer(ZorvikGL::lockRead);
  return bytes;
}

// A 32-bit image whose pixel (x, y) is seed + x * 0x01030507 + y * 0x0B0D1113.
inline void MakePattern(ZorvikGL::ZGLImage& image, int width, int height, uint32_t seed,
                        uint32_t format = ZorvikGL::formatARGB) {
  ASSERT_EQ(0, image.CreateBuffer(width, height, format, 32));
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(nullptr, pixels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t value = seed + static_cast<uint32_t>(x) * 0x01030507u + static_cast<uint32_t>(y) * 0x0B0D1113u;
      std::memcpy(pixels + int64_t{y} * info.pitchLine + x * 4, &value, 4);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

}  // namespace PalimorTest
