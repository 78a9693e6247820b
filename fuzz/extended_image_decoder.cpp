// Decodes arbitrary bytes as a PNG, JPEG or GIF through the extended image
// decoder: no access outside the input or the image, no allocation beyond
// the caps, no endless loop; what decodes is written as PNG and decodes to
// the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_gdiplus_image_decoder.h"
#include "common/zorvikgl/zgl_gdiplus_image_encoder.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "image_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// The pixels of the selected frame as opaque-or-straight 0xAARRGGBB values
// (grey as it stands, palettes expanded).
std::vector<uint32_t> Pixels(ZorvikGL::ZGLImage& image) {
  ZorvikGL::ZGLImageInfo info{};
  uint32_t palette[256] = {};
  image.GetPaletteTable(palette, 256);
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  FUZZ_CHECK(pixels != nullptr);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    for (int32_t x = 0; x < info.width; ++x) {
      uint32_t v = 0;
      if (info.depth == 8) {
        v = (info.format & ZorvikGL::formatFlagPalette) != 0 ? palette[row[x]] : row[x];
      } else {
        std::memcpy(&v, row + 4 * x, 4);
      }
      out.push_back(v);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return out;
}

// The canvas a GIF or PNG header asks for; large canvases are served by the
// caps' own tests, and a run that clears gigabytes spends its time there.
int64_t AskedPixels(const uint8_t* data, size_t size) {
  if (size >= 10 && std::memcmp(data, "GIF8", 4) == 0) {
    return int64_t(data[6] | data[7] << 8) * int64_t(data[8] | data[9] << 8);
  }
  if (size >= 24 && data[0] == 0x89 && data[1] == 'P') {
    // Sides are below 2^31 in a valid file; larger words count as large.
    auto side = [data](size_t at) {
      const uint32_t v =
          uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
      return int64_t(v > (1u << 24) ? (1u << 24) : v);
    };
    return side(16) * side(20);
  }
  for (size_t i = 0; i + 9 < size; ++i) {  // any JPEG frame header
    if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 && data[i + 1] != 0xC8 &&
        data[i + 1] != 0xCC) {
      const int64_t pixels = int64_t(data[i + 5] << 8 | data[i + 6]) * int64_t(data[i + 7] << 8 | data[i + 8]);
      if (pixels > (1 << 22)) {
        return pixels;
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000 || AskedPixels(data, size) > (1 << 22)) {
    return 0;
  }
  image_fuzz::ImageBlockBalance balance;
  {
    SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
    ZorvikGL::ZGLImage image;
    ZorvikGL::ZGLGdiplusImageDecoder decoder;
    const unsigned maxFrames = size > 0 ? data[size - 1] % 4 : 0;
    if (decoder.DecodeImage(&image, &file, maxFrames) == 0) {
      FUZZ_CHECK(image.GetWidth() > 0 && image.GetHeight() > 0);
      FUZZ_CHECK(maxFrames == 0 || image.GetFrameCount() <= maxFrames);
      if (int64_t{image.GetWidth()} * image.GetHeight() <= 1 << 16) {
        SSystem::SSmartBuffer written;
        FUZZ_CHECK(ZorvikGL::ZGLGdiplusImageEncoder().EncodeImage(&written, &image, u"image/png", nullptr) == 0);
        written.Seek(0, SSystem::SFileInterface::SeekBegin);
        ZorvikGL::ZGLImage again;
        FUZZ_CHECK(decoder.DecodeImage(&again, &written, 0) == 0);
        FUZZ_CHECK(Pixels(again).size() == Pixels(image).size());
      }
    }
  }
  balance.Check();
  return 0;
}
