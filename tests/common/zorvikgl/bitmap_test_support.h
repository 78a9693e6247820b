// Builds bitmap files for the BMP and codec registry tests, and reads images
// back row by row.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace bitmap_test {

// The fields of both headers; the pixel rows follow the palette unless
// pixelOffset leaves a gap.
struct BitmapFields {
  int32_t width = 3;
  int32_t height = 2;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t infoSize = 40;
  uint32_t coloursUsed = 0;
  uint16_t reserved = 0;
  uint32_t gap = 0;
  std::vector<uint32_t> palette;
  char magic[2] = {'B', 'M'};
};

inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// A bitmap whose pixel byte k of the rows is (k * 7 + 3) & 255.
inline std::vector<uint8_t> MakeBitmap(const BitmapFields& f) {
  const uint32_t paletteBytes = static_cast<uint32_t>(f.palette.size()) * 4;
  const uint32_t offset = 14 + f.infoSize + paletteBytes + f.gap;
  const int64_t rows = f.height < 0 ? -int64_t{f.height} : f.height;
  const uint32_t stride = (static_cast<uint32_t>(f.width) * f.bitCount / 8 + 3) & ~3u;
  // Rows up to 1 MiB are written; larger pictures (those of refused or
  // huge headers) get their headers alone.
  const bool written = f.width > 0 && uint64_t{stride} * uint64_t(rows) <= (uint64_t{1} << 20);
  std::vector<uint8_t> out(offset + (written ? stride * rows : 0), 0);
  out[0] = f.magic[0];
  out[1] = f.magic[1];
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  out[6] = static_cast<uint8_t>(f.reserved);
  Put32(out, 10, offset);
  Put32(out, 14, f.infoSize);
  Put32(out, 18, static_cast<uint32_t>(f.width));
  Put32(out, 22, static_cast<uint32_t>(f.height));
  out[26] = 1;
  out[28] = static_cast<uint8_t>(f.bitCount);
  Put32(out, 30, f.compression);
  Put32(out, 46, f.coloursUsed);
  for (size_t i = 0; i < f.palette.size(); ++i) {
    Put32(out, 14 + f.infoSize + 4 * i, f.palette[i]);
  }
  for (size_t k = offset; k < out.size(); ++k) {
    out[k] = static_cast<uint8_t>(((k - offset) * 7 + 3) & 255);
  }
  return out;
}

inline std::vector<uint32_t> GreyRamp() {
  std::vector<uint32_t> ramp(256);
  for (uint32_t i = 0; i < 256; ++i) {
    ramp[i] = i | i << 8 | i << 16;
  }
  return ramp;
}

inline void Fill(SSystem::SSmartBuffer& file, const std::vector<uint8_t>& bytes) {
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
}

// The rows of the image's selected frame from the top, each
// width * pitchPixel bytes in hexadecimal.
inline std::vector<std::string> HexRows(ZorvikGL::ZGLImageObject& image) {
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  std::vector<std::string> rows;
  if (pixels == nullptr) {
    return rows;
  }
  static const char kDigits[] = "0123456789abcdef";
  for (int32_t y = 0; y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    std::string text;
    for (int32_t i = 0; i < info.width * info.pitchPixel; ++i) {
      text += kDigits[row[i] >> 4];
      text += kDigits[row[i] & 15];
    }
    rows.push_back(text);
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return rows;
}

}  // namespace bitmap_test
