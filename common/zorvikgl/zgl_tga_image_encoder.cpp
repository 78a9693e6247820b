// The TGA encoder. The header is written field by field.
#include "common/zorvikgl/zgl_tga_image_encoder.h"

#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_encoder_rows.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_tga_format.h"

namespace ZorvikGL {

// Writes the pixels of a locked frame as a header, an optional colour map and raw rows, in that
// order. LayoutFor picks one of three layouts from the frame's format and depth, and that one
// value drives the row conversion, the header fields and the choice to write a map, so the three
// agree. A failure at any step ends the encoding with 1, and bytes already written are not taken
// back.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLTGAImageEncoder, "ZorvikGL::ZGLTGAImageEncoder", ZGLImageEncoderInterface)

namespace {

// Every side an image may have fits the header's 16-bit fields.
static_assert(SSystem::kMaxImageSide <= 0xFFFF);
constexpr unsigned kMapEntries = 256;
constexpr unsigned kMapEntryBytes = 3;

// How the file holds the pixels: the layout they are converted to, the
// image type, the pixel bits and the descriptor's alpha bits.
struct TGALayout {
  uint32_t format;
  uint32_t depth;
  bool colourMapped;
  uint8_t alphaBits;
};

TGALayout LayoutFor(const ZGLImageInfo& info) {
  const uint32_t type = info.format & formatTypeMask;
  const bool blocks = (info.format & formatFlagBlock4x4) != 0;
  // Tested before alpha, so an 8-bit palette image whose format also has the alpha flag still goes
  // out as indices. Images in 4x4 blocks never take this branch and become true colour.
  if (!blocks && info.depth == 8 && (type == formatGray || (info.format & formatFlagPalette) != 0)) {
    return {info.format, 8, true, 0};
  }
  if ((info.format & formatFlagAlpha) != 0) {
    return {formatARGB | formatFlagNoProductOfAlpha, 32, false, 8};
  }
  return {formatRGB, 24, false, 0};
}

// The 256 map entries as 24-bit blue, green, red: the image's palette, or a
// grey ramp for a grey image (and for entries the palette does not fill).
std::vector<uint8_t> ColourMap(ZGLImageObject* image, const ZGLImageInfo& info) {
  uint32_t palette[kMapEntries];
  for (uint32_t i = 0; i < kMapEntries; ++i) {
    palette[i] = i * 0x010101u;
  }
  if ((info.format & formatFlagPalette) != 0) {
    image->GetPaletteTable(palette, kMapEntries);
  }
  std::vector<uint8_t> map(kMapEntries * kMapEntryBytes);
  for (uint32_t i = 0; i < kMapEntries; ++i) {
    // The low byte goes first: a palette value of 0x112233 is stored as 0x33, 0x22, 0x11, and its
    // top byte is dropped.
    map[i * kMapEntryBytes] = static_cast<uint8_t>(palette[i]);
    map[i * kMapEntryBytes + 1] = static_cast<uint8_t>(palette[i] >> 8);
    map[i * kMapEntryBytes + 2] = static_cast<uint8_t>(palette[i] >> 16);
  }
  return map;
}

bool WriteTGAHeader(SSystem::SFileInterface* file, const ZGLImageInfo& info, const TGALayout& layout) {
  // The zeros left standing are meaningful: no image ID, and a map whose first index is 0.
  uint8_t bytes[kTGAHeaderBytes] = {};
  bytes[1] = layout.colourMapped ? 1 : 0;
  bytes[2] = layout.colourMapped ? 1 : 2;
  if (layout.colourMapped) {
    OXMIR::StoreLittleEndian16(bytes + 5, kMapEntries);
    bytes[7] = kMapEntryBytes * 8;
  }
  OXMIR::StoreLittleEndian16(bytes + 12, static_cast<uint16_t>(info.width));
  OXMIR::StoreLittleEndian16(bytes + 14, static_cast<uint16_t>(info.height));
  bytes[16] = static_cast<uint8_t>(layout.depth);
  // Gives 0x28 for 32-bit pixels and 0x20 for the other layouts. The top-first bit must match the
  // loop in EncodeImage, which writes row 0 first; without it readers would show the image upside
  // down.
  bytes[17] = static_cast<uint8_t>(kTGATopFirst | layout.alphaBits);
  return file->Write(bytes, kTGAHeaderBytes) == kTGAHeaderBytes;
}

}  // namespace

bool ZGLTGAImageEncoder::FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) {
  if (!zglIsSameCodecName(extension, u"tga")) {
    return false;
  }
  mimeType = u"image/tga";
  return true;
}

bool ZGLTGAImageEncoder::IsSupportedMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/tga");
}

int ZGLTGAImageEncoder::EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t*,
                                    const ZGLImageEncodeParam*) {
  const ZGLReadLockedFrame frame(image);
  if (frame.Pixels() == nullptr) {
    return 1;
  }
  const ZGLImageInfo& info = frame.Info();
  uint8_t* pixels = frame.Pixels();
  const TGALayout layout = LayoutFor(info);
  ZGLEncoderRows rows;
  // The conversion is prepared before the header is written, so an image that cannot be converted
  // leaves the file untouched.
  if (!rows.Prepare(info, pixels, layout.format, layout.depth) || !WriteTGAHeader(file, info, layout)) {
    return 1;
  }
  // The map's 768 bytes must come straight after the header, because no image ID lies between
  // them.
  if (layout.colourMapped) {
    const std::vector<uint8_t> map = ColourMap(image, info);
    if (file->Write(map.data(), static_cast<unsigned>(map.size())) != map.size()) {
      return 1;
    }
  }
  for (int32_t y = 0; y < info.height; ++y) {
    if (file->Write(rows.Row(y), rows.RowBytes()) != rows.RowBytes()) {
      return 1;
    }
  }
  return 0;
}

}  // namespace ZorvikGL
