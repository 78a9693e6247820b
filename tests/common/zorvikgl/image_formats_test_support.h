// Images of every pixel size the engine keeps (32-bit with and without
// alpha, 24-bit, 16-bit 5-6-5 and 4-4-4-4, 8-bit grey and palette), painted
// with a pattern that shows a shifted line or a swapped channel, for tests
// that draw them through the devices and compare with the software
// renderer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zorvikgl/zgl_multi_image.h"

namespace image_formats_test {

struct ImageFormatCase {
  const char* name;
  uint32_t format;
  uint32_t depth;
};

inline constexpr ImageFormatCase kFormats[] = {
    {"32-bit ARGB", ZorvikGL::formatARGB, 32},
    {"32-bit RGB", ZorvikGL::formatRGB, 32},
    {"24-bit RGB", ZorvikGL::formatRGB, 24},
    {"16-bit 5-6-5", ZorvikGL::formatRGB, 16},
    {"16-bit 4-4-4-4", ZorvikGL::formatARGB, 16},
    {"8-bit grey", ZorvikGL::formatGray, 8},
    {"8-bit palette", ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, 8},
};

// Widths of 1, 3 and 17 pixels leave 24-bit and 8-bit lines that are no
// whole number of 4-byte words; 64 does not.
inline constexpr int kWidths[] = {1, 3, 17, 64};
inline constexpr int kImageHeight = 5;

// The byte value of channel (0 blue, 1 green, 2 red) of pixel (x, y).
inline uint8_t Level(int x, int y, int channel) { return uint8_t(40 + (x * 13 + y * 29 + channel * 71) % 200); }

// One opaque pixel of the case's size, written at p.
inline void WritePixel(uint8_t* p, const ImageFormatCase& c, int x, int y) {
  const uint8_t b = Level(x, y, 0), g = Level(x, y, 1), r = Level(x, y, 2);
  switch (c.depth) {
    case 32: {
      const uint32_t argb = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
      std::memcpy(p, &argb, 4);
      return;
    }
    case 24:
      p[0] = b;
      p[1] = g;
      p[2] = r;
      return;
    case 16: {
      const uint16_t v = (c.format & ZorvikGL::formatFlagAlpha) != 0
                             ? uint16_t((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | 0xF)
                             : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      std::memcpy(p, &v, 2);
      return;
    }
    default:
      *p = b;
      return;
  }
}

// Colours far from the grey ramp, so that an index taken as grey shows.
inline std::vector<uint32_t> Palette() {
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) {
    table[i] = 0xFF000000u | (255 - i) << 16 | (i * 7 & 0xFF) << 8 | i;
  }
  return table;
}

inline std::unique_ptr<ZorvikGL::ZGLMultiImage> MakeImage(const ImageFormatCase& c, int width) {
  auto image = std::make_unique<ZorvikGL::ZGLMultiImage>();
  EXPECT_EQ(image->CreateBuffer(width, kImageHeight, c.format, c.depth), 0);
  if ((c.format & ZorvikGL::formatFlagPalette) != 0) {
    const std::vector<uint32_t> table = Palette();
    EXPECT_EQ(image->SetPaletteTable(table.data(), 256), 256u);
  }
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image->LockBuffer(&info, ZorvikGL::lockReadWrite, nullptr);
  EXPECT_NE(pixels, nullptr);
  if (pixels == nullptr) {
    return image;
  }
  EXPECT_EQ(info.depth, c.depth);
  for (int32_t y = 0; y < info.height; ++y) {
    for (int32_t x = 0; x < info.width; ++x) {
      WritePixel(pixels + int64_t(y) * info.pitchLine + int64_t(x) * info.pitchPixel, c, x, y);
    }
  }
  image->UnlockBuffer(ZorvikGL::lockReadWrite);
  return image;
}

}  // namespace image_formats_test
