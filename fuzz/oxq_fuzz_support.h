// The destinations of the OXQ decoder targets: pixels with a slack after
// each row and a guard after the last, which a decoder must leave alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"

namespace OXQFuzz {

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kFill = 0xA5;

struct Destination {
  // The pixels are kFill, or pseudo-random from nSeed when it is not 0; the
  // slack and the guard are kFill.
  Destination(uint32_t nFormat, uint32_t nBits, uint32_t nWidth, uint32_t nHeight, size_t nSlack,
              uint32_t nSeed = 0)
      : m_nSlack(nSlack) {
    record.format = nFormat;
    record.depth = nBits;
    record.width = static_cast<int32_t>(nWidth);
    record.height = static_cast<int32_t>(nHeight);
    record.pitchPixel = static_cast<int32_t>(nBits / 8);
    record.pitchLine = static_cast<int32_t>(nWidth * (nBits / 8) + nSlack);
    pixels.assign(static_cast<size_t>(record.pitchLine) * nHeight + kGuardBytes, kFill);
    for (int32_t y = 0; y < record.height && nSeed != 0; ++y) {
      for (size_t x = 0; x < RowBytes(); ++x) {
        nSeed = nSeed * 1103515245 + 12345;
        pixels[static_cast<size_t>(y) * record.pitchLine + x] = static_cast<uint8_t>(nSeed >> 16);
      }
    }
  }

  size_t RowBytes() const { return static_cast<size_t>(record.width) * record.pitchPixel; }

  bool SlackUntouched() const {
    for (int32_t y = 0; y < record.height; ++y) {
      const auto pSlack = pixels.begin() + static_cast<ptrdiff_t>(y) * record.pitchLine +
                          static_cast<ptrdiff_t>(RowBytes());
      if (std::any_of(pSlack, pSlack + static_cast<ptrdiff_t>(m_nSlack), [](uint8_t b) { return b != kFill; })) {
        return false;
      }
    }
    return std::all_of(pixels.end() - kGuardBytes, pixels.end(), [](uint8_t b) { return b == kFill; });
  }

  ZorvikGL::ZGLImageBuffer Buffer() {
    ZorvikGL::ZGLImageBuffer buffer;
    buffer.InitFromInfo(record);
    buffer.pPixels = pixels.data();
    return buffer;
  }

  ZorvikGL::ZGLImageInfo record{};
  std::vector<uint8_t> pixels;

 private:
  size_t m_nSlack;
};

}  // namespace OXQFuzz
