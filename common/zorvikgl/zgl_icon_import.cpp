// Import of the engine's own icons and bitmaps into image buffer records.
#include "common/zorvikgl/zgl_icon_import.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/zorvikgl/zgl_image_operations.h"

namespace {

using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLNativeBitmap;

// Turns native bitmaps and icons into 32-bit image buffer records and folds an icon's masks into
// colour and alpha. Bitmaps are copied row by row into a record made here; an icon's colour and
// mask bitmaps both take that path, then zglApplyIconMask merges them and the mask record is
// released. The AND pass must run before the XOR pass, since it rewrites the colour and alpha that
// the XOR pass then adjusts.
ZGLImageBuffer* NewIconRecord(int width, int height) {
  ZorvikGL::ZGLImageInfo info{};
  info.format = ZorvikGL::formatRGB;
  info.depth = 32;
  info.width = width;
  info.height = height;
  info.pitchPixel = 4;
  info.pitchLine = width * 4;
  return zglCreateImageBuffer(&info, 0);
}

void ReadBitmapRow(const ZGLNativeBitmap& bitmap, int row, uint8_t* out) {
  const uint8_t* bits = bitmap.bits + static_cast<ptrdiff_t>(row) * bitmap.stride;
  if (bitmap.bitsPerPixel == 32) {
    std::memcpy(out, bits, static_cast<size_t>(bitmap.width) * 4);
    return;
  }
  // Any depth other than 32 is read as one bit per pixel, with the leftmost pixel in the top bit:
  // x = 10 reads bit 5 of byte 1.
  for (int x = 0; x < bitmap.width; ++x, out += 4) {
    const uint32_t pixel = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0x00FFFFFFu : 0u;
    std::memcpy(out, &pixel, 4);
  }
}

bool IsIconRecord(const ZGLImageBuffer* record) {
  return record != nullptr && record->depth == 32 && record->pitchPixel == 4 && record->pPixels != nullptr;
}

// The signed, widened offset also works for a record whose pitchLine is negative.
uint8_t* IconPixel(const ZGLImageBuffer* record, int x, int y) {
  return record->pPixels + static_cast<ptrdiff_t>(y) * record->pitchLine + static_cast<ptrdiff_t>(x) * 4;
}

uint32_t LoadIconPixel(const ZGLImageBuffer* record, int x, int y) {
  uint32_t pixel;
  std::memcpy(&pixel, IconPixel(record, x, y), 4);
  return pixel;
}

void StoreIconPixel(ZGLImageBuffer* record, int x, int y, uint32_t pixel) {
  std::memcpy(IconPixel(record, x, y), &pixel, 4);
}

}  // namespace

extern "C" {

ZGLImageBuffer* zglCreateImageBufferFromBitmap(HBITMAP bitmap) {
  if (bitmap == nullptr) {
    return nullptr;
  }
  ZGLImageBuffer* record = NewIconRecord(bitmap->width, bitmap->height);
  if (record == nullptr) {
    return nullptr;
  }
  for (int y = 0; y < bitmap->height; ++y) {
    ReadBitmapRow(*bitmap, y, record->pPixels + static_cast<ptrdiff_t>(y) * record->pitchLine);
  }
  return record;
}

ZGLImageBuffer* zglCreateImageBufferFromIcon(HICON icon) {
  if (icon == nullptr) {
    return nullptr;
  }
  ZGLImageBuffer* colour = zglCreateImageBufferFromBitmap(icon->colour);
  ZGLImageBuffer* mask = zglCreateImageBufferFromBitmap(icon->mask);
  if (colour == nullptr && mask == nullptr) {
    return nullptr;
  }
  if (colour == nullptr) {
    // Monochrome: the AND mask above the XOR mask, on opaque black.
    colour = NewIconRecord(mask->width, mask->height / 2);
    // Opaque black lets the masks alone decide the result: AND 0 with XOR white flips it to opaque
    // white, and AND white with XOR 0 clears it to 0.
    const uint32_t black = 0xFF000000u;
    zglFillImageBuffer(colour, &black, nullptr);
  }
  if (mask != nullptr) {
    zglApplyIconMask(colour, mask);
    zglReleaseImageBuffer(mask);
  }
  colour->ptOrigin = {icon->hotX, icon->hotY};
  return colour;
}

void zglApplyIconMask(ZGLImageBuffer* colour, const ZGLImageBuffer* mask) {
  if (!IsIconRecord(colour) || !IsIconRecord(mask)) {
    return;
  }
  const int width = std::min(colour->width, mask->width);
  for (int y = 0; y < std::min(colour->height, mask->height); ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = IconPixel(colour, x, y);
      // A white mask pixel gives e = 0 and a black one e = 255. The + 1 keeps opaque colour exact:
      // 200 * 256 >> 8 is 200, while 200 * 1 >> 8 is 0. The colour's earlier alpha is overwritten.
      const unsigned e = 255u - IconPixel(mask, x, y)[0];
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<uint8_t>((pixel[c] * (e + 1)) >> 8);
      }
      pixel[3] = static_cast<uint8_t>(e);
    }
  }
  // A mask taller than the colour holds the XOR mask below the AND mask.
  const int xorLines = std::min(colour->height, mask->height - colour->height);
  for (int y = 0; y < xorLines; ++y) {
    for (int x = 0; x < width; ++x) {
      // The top byte is cut off so that the exclusive-or below changes colour and leaves alpha as
      // the AND pass set it.
      const uint32_t exclusive = LoadIconPixel(mask, x, colour->height + y) & 0xFFFFFFu;
      const uint32_t andMask = LoadIconPixel(mask, x, y);
      const uint32_t pixel = LoadIconPixel(colour, x, y);
      // White in both: the screen is inverted there, shown as opaque black.
      StoreIconPixel(colour, x, y,
                     exclusive != 0 && (andMask & 0x808080u) != 0 ? pixel | 0xFF000000u : pixel ^ exclusive);
    }
  }
}

}  // extern "C"
