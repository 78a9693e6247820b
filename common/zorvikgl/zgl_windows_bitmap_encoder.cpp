// The BMP encoder. Headers are written field by field.
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"

#include <cstring>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_encoder_rows.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Writes one frame of an image as a bitmap file in a single forward pass: headers, palette, then
// pixel rows. EncodeImage locks the frame and lets ZGLEncoderRows present it in a layout a bitmap
// can hold, and from there on works only with that prepared layout. All sizes in the headers are
// computed before the first write, so the file is never sought back. A failed write ends the job
// with 1 and leaves in the file what was already written.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowsBitmapEncoder, "ZorvikGL::ZGLWindowsBitmapEncoder", ZGLImageEncoderInterface)

namespace {

// Pixels that readers of bitmaps take as they stand: blue, green, red
// (and alpha) bytes or grey or palette indices, in 8, 24 or 32 bits.
bool IsBitmapLayout(const ZGLImageInfo& info) {
  // The mask drops the flags, so an RGB image with the palette flag still counts as RGB here.
  const uint32_t type = info.format & formatTypeMask;
  const bool blockless = (info.format & formatFlagBlock4x4) == 0;
  return blockless && (type == formatRGB || type == formatGray) &&
         (info.depth == 8 || info.depth == 24 || info.depth == 32);
}

// 14 bytes of file header and 40 of information header.
constexpr uint32_t kHeadersBytes = 54;

// Both headers and the palette; false on a short write.
bool WriteBitmapHeaders(SSystem::SFileInterface* file, const ZGLImageInfo& info, uint32_t stride,
                        const uint32_t* palette, unsigned paletteCount) {
  // Fields not stored below stay zero, among them the compression field, where zero means
  // uncompressed.
  uint8_t bytes[kHeadersBytes] = {'B', 'M'};
  const uint32_t pixelOffset = kHeadersBytes + 4 * paletteCount;
  const uint32_t imageBytes = static_cast<uint32_t>(info.height) * stride;
  // Two rows of 3 pixels at 24 bits have a stride of 12, so the file is 54 + 24 = 78 bytes; with
  // 256 palette entries the pixels would start at 54 + 1024 = 1078.
  OXMIR::StoreLittleEndian32(bytes + 2, pixelOffset + imageBytes);
  OXMIR::StoreLittleEndian32(bytes + 10, pixelOffset);
  uint8_t* header = bytes + 14;
  OXMIR::StoreLittleEndian32(header, 40);
  OXMIR::StoreLittleEndian32(header + 4, static_cast<uint32_t>(info.width));
  // A positive height declares the rows bottom-up, which must agree with the row loop in
  // EncodeImage.
  OXMIR::StoreLittleEndian32(header + 8, static_cast<uint32_t>(info.height));
  OXMIR::StoreLittleEndian16(header + 12, 1);
  OXMIR::StoreLittleEndian16(header + 14, static_cast<uint16_t>(info.depth));
  OXMIR::StoreLittleEndian32(header + 20, imageBytes);
  OXMIR::StoreLittleEndian32(header + 32, paletteCount);
  if (file->Write(bytes, kHeadersBytes) != kHeadersBytes) {
    return false;
  }
  // The extra byte keeps the vector from being empty when there is no palette.
  std::vector<uint8_t> entries(size_t{paletteCount} * 4 + 1);
  for (unsigned i = 0; i < paletteCount; ++i) {
    OXMIR::StoreLittleEndian32(entries.data() + 4 * i, palette[i]);
  }
  return file->Write(entries.data(), paletteCount * 4) == paletteCount * 4;
}

}  // namespace

bool ZGLWindowsBitmapEncoder::FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) {
  if (!zglIsSameCodecName(extension, u"bmp")) {
    return false;
  }
  mimeType = u"image/bmp";
  return true;
}

bool ZGLWindowsBitmapEncoder::IsSupportedMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/bmp");
}

int ZGLWindowsBitmapEncoder::EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image,
                                         const char16_t* mimeType, const ZGLImageEncodeParam* param) {
  const ZGLReadLockedFrame frame(image);
  if (frame.Pixels() == nullptr) {
    return 1;
  }
  const ZGLImageInfo& info = frame.Info();
  uint8_t* pixels = frame.Pixels();
  // Other layouts go as RGB of 24 bits (32 for 32-bit images).
  const bool asIs = IsBitmapLayout(info);
  ZGLEncoderRows rows;
  if (!rows.Prepare(info, pixels, asIs ? info.format : formatRGB, asIs || info.depth == 32 ? info.depth : 24)) {
    return 1;
  }
  // The headers must describe the rows as written, so the prepared layout counts from here, not
  // the image's own.
  const ZGLImageInfo& layout = rows.Info();
  uint32_t palette[256];
  unsigned paletteCount = layout.depth == 8 ? image->GetPaletteTable(palette, 256) : 0;
  if (layout.depth == 8 && paletteCount == 0) {
    // Readers take an 8-bit bitmap without a palette for one of 256 colours:
    // a grey image gets its ramp.
    for (uint32_t i = 0; i < 256; ++i) {
      palette[i] = i | i << 8 | i << 16;
    }
    paletteCount = 256;
  }
  const uint32_t rowBytes = rows.RowBytes();
  const uint32_t stride = (rowBytes + 3) & ~3u;
  if (!WriteBitmapHeaders(file, layout, stride, palette, paletteCount)) {
    return 1;
  }
  // The copy below fills only rowBytes, so the padding at the end stays zero in each row.
  std::vector<uint8_t> row(stride, 0);
  for (int32_t y = layout.height - 1; y >= 0; --y) {
    std::memcpy(row.data(), rows.Row(y), rowBytes);
    if (file->Write(row.data(), stride) != stride) {
      return 1;
    }
  }
  return 0;
}

}  // namespace ZorvikGL
