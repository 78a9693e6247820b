// ZorvikGL::S3DTextureLibrary::MakeNormalMap: a normal map from a height
// image.
//
// The source is converted into an 8-bit grey height map of its own size
// (any depth the converter takes, palettes included); the target is made
// at that size and checked after locking, so neither buffer is read or
// written outside its lines.
#include <cmath>
#include <cstring>

#include "common/system/s_array.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

namespace {

// One byte of a normal component: round(component × 127) + 128 in 0 ... 255.
uint8_t NormalByte(float component) {
  const long value = std::lrint(component * 127.0f) + 128;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// heights = the brightness of source's locked pixels, one byte a pixel.
// False when the converter cannot read the source's format.
bool NormalMapHeights(SSystem::SArray<uint8_t>& heights, ZGLImageObject* source, ZGLImageInfo& info) {
  uint8_t* pixels = source->LockBuffer(&info, lockRead, nullptr);
  if (pixels == nullptr) {
    return false;
  }
  ZGLImageObject::ReleaseLock unlock(source, lockRead);
  if (info.width <= 0 || info.height <= 0) {
    return false;
  }
  ZGLImageBuffer from;
  from.InitFromInfo(info);
  from.pPixels = pixels;
  uint32_t palette[256] = {};
  if ((info.format & formatFlagPalette) != 0) {
    source->GetPaletteTable(palette, 256);
    from.pPalette = palette;
  }
  heights.SetLength(static_cast<unsigned>(int64_t{info.width} * info.height));
  ZGLImageBuffer to;
  to.format = formatGray;
  to.depth = 8;
  to.width = info.width;
  to.height = info.height;
  to.pitchPixel = 1;
  to.pitchLine = info.width;
  to.pPixels = heights.GetData();
  return zglConvertImageBuffer(&to, &from, 0, 0, nullptr) == 0;
}

}  // namespace

int S3DTextureLibrary::MakeNormalMap(ZGLImageObject* target, ZGLImageObject* source, float scale) {
  if (target == nullptr || source == nullptr) {
    return 1;
  }
  SSystem::SArray<uint8_t> heights;
  ZGLImageInfo size{};
  if (!NormalMapHeights(heights, source, size)) {
    return 1;
  }
  const int width = size.width;
  const int height = size.height;
  if (target->CreateBuffer(width, height, formatARGB, 32) != 0) {
    return 1;
  }
  ZGLImageInfo out{};
  uint8_t* pixels = target->LockBuffer(&out, lockWrite, nullptr);
  if (pixels == nullptr) {
    return 1;
  }
  ZGLImageObject::ReleaseLock unlock(target, lockWrite);
  if (out.width != width || out.height != height || out.depth != 32 || out.pitchPixel < 4) {
    return 1;
  }
  const uint8_t* h = heights.GetData();
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = h + int64_t{y} * width;
    const uint8_t* lineUp = h + int64_t{y == 0 ? height - 1 : y - 1} * width;
    uint8_t* pixel = pixels + int64_t{y} * out.pitchLine;
    for (int x = 0; x < width; ++x, pixel += out.pitchPixel) {
      const float c = line[x];
      const float dx = (c - line[x == 0 ? width - 1 : x - 1]) * scale;
      const float dy = (c - lineUp[x]) * scale;
      const float nx = -256.0f * dx;
      const float ny = -256.0f * dy;
      const float nz = 65536.0f;
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      pixel[0] = NormalByte(nz / length);
      pixel[1] = NormalByte(ny / length);
      pixel[2] = NormalByte(nx / length);
      pixel[3] = 255;
    }
  }
  return 0;
}

}  // namespace ZorvikGL
