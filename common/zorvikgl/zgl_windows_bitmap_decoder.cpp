// The BMP decoder. Headers are read field by field.
#include "common/zorvikgl/zgl_windows_bitmap_decoder.h"

#include <cstring>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowsBitmapDecoder, "ZorvikGL::ZGLWindowsBitmapDecoder", ZGLImageDecoderInterface)

namespace {

constexpr unsigned kBitmapFileHeaderBytes = 14;
constexpr unsigned kBitmapInfoHeaderBytes = 40;

struct BitmapHeader {
  uint32_t pixelOffset;
  int32_t width;
  int32_t height;
  uint32_t bitCount;
  uint32_t compression;
  uint32_t coloursUsed;
};

// Reads and checks both headers: false for anything this decoder refuses.
bool ReadBitmapHeader(SSystem::SFileInterface* file, BitmapHeader& header) {
  uint8_t bytes[kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes];
  if (file->Read(bytes, 2) != 2 || bytes[0] != 'B' || bytes[1] != 'M' ||
      file->Read(bytes + 2, sizeof bytes - 2) != sizeof bytes - 2) {
    return false;
  }
  const uint8_t* info = bytes + kBitmapFileHeaderBytes;
  header.pixelOffset = OXMIR::LoadLittleEndian32(bytes + 10);
  header.width = static_cast<int32_t>(OXMIR::LoadLittleEndian32(info + 4));
  header.height = static_cast<int32_t>(OXMIR::LoadLittleEndian32(info + 8));
  header.bitCount = OXMIR::LoadLittleEndian16(info + 14);
  header.compression = OXMIR::LoadLittleEndian32(info + 16);
  header.coloursUsed = OXMIR::LoadLittleEndian32(info + 32);
  const bool reservedZero = OXMIR::LoadLittleEndian32(bytes + 6) == 0;
  const bool plainHeader = OXMIR::LoadLittleEndian32(info) == kBitmapInfoHeaderBytes && header.compression == 0;
  const bool knownDepth = header.bitCount == 8 || header.bitCount == 16 || header.bitCount == 24 || header.bitCount == 32;
  // Sizes are checked before anything is allocated; INT32_MIN has no
  // positive height.
  const bool sensibleSize = header.width > 0 && header.width <= SSystem::kMaxImageSide && header.height != 0 &&
                            header.height >= -SSystem::kMaxImageSide && header.height <= SSystem::kMaxImageSide;
  const bool palette = header.bitCount != 8 || header.coloursUsed <= 256;
  return reservedZero && header.pixelOffset >= kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes && plainHeader &&
         knownDepth && sensibleSize && palette;
}

// Palette entries (blue, green, red, reserved) as 0xXXRRGGBB values; false
// when the file ends inside them.
bool ReadPalette(SSystem::SFileInterface* file, unsigned count, std::vector<uint32_t>& palette) {
  std::vector<uint8_t> bytes(size_t{count} * 4);
  if (file->Read(bytes.data(), count * 4) != count * 4) {
    return false;
  }
  palette.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    palette[i] = OXMIR::LoadLittleEndian32(bytes.data() + 4 * i);
  }
  return true;
}

// The bytes of the pixel rows the header declares; the last row may lack
// its padding, which some writers leave out.
uint64_t DeclaredRowBytes(const BitmapHeader& header) {
  const uint64_t rows = header.height < 0 ? -int64_t{header.height} : header.height;
  const uint64_t rowBytes = uint64_t(header.width) * (header.bitCount / 8);
  const uint64_t fileRowBytes = (rowBytes + 3) & ~uint64_t{3};
  return (rows - 1) * fileRowBytes + rowBytes;
}

bool IsGreyRamp(const std::vector<uint32_t>& palette) {
  if (palette.size() != 256) {
    return false;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    if ((palette[i] & 0xFFFFFF) != (i | i << 8 | i << 16)) {
      return false;
    }
  }
  return true;
}

// 5 bits to 8: the top bits repeated below.
inline uint32_t Expand5(uint32_t v) { return v << 3 | v >> 2; }

// count 16-bit pixels of 5 bits per colour to opaque 32-bit working pixels.
void ExpandRGB555(uint8_t* target, const uint8_t* source, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t v = OXMIR::LoadLittleEndian16(source + 2 * i);
    const uint32_t pixel =
        0xFF000000u | Expand5(v >> 10 & 31) << 16 | Expand5(v >> 5 & 31) << 8 | Expand5(v & 31);
    OXMIR::StoreLittleEndian32(target + 4 * i, pixel);
  }
}

}  // namespace

bool ZGLWindowsBitmapDecoder::IsLoadableFileExtension(const char16_t* extension) {
  return zglIsSameCodecName(extension, u"bmp");
}

bool ZGLWindowsBitmapDecoder::IsLoadableMIMEType(const char16_t* mimeType) {
  return zglIsSameCodecName(mimeType, u"image/bmp");
}

int ZGLWindowsBitmapDecoder::DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) {
  const uint64_t start = file->GetPosition();
  BitmapHeader header;
  if (!ReadBitmapHeader(file, header)) {
    return 1;
  }
  std::vector<uint32_t> palette;
  if (header.bitCount == 8 && !ReadPalette(file, header.coloursUsed != 0 ? header.coloursUsed : 256, palette)) {
    return 1;
  }
  const bool expand16 = header.bitCount == 16;
  const uint32_t depth = expand16 ? 32 : header.bitCount;
  const int32_t height = header.height < 0 ? -header.height : header.height;
  ZGLImageInfo info{};
  // The image keeps a palette only with the palette flag: without it an
  // 8-bit bitmap would lose its colours.
  info.format = IsGreyRamp(palette) ? formatGray : palette.empty() ? formatRGB : formatRGB | formatFlagPalette;
  info.depth = depth;
  info.width = header.width;
  info.height = height;
  info.pitchPixel = static_cast<int32_t>((depth + 7) / 8);
  info.pitchLine = (header.width * info.pitchPixel + 3) & ~3;
  // The rows must be in the file before a buffer is made for them: a header
  // alone would otherwise become an image of any size it declares. (A file
  // that cannot tell its length fails at its first short row instead.)
  file->Seek(static_cast<int64_t>(start + header.pixelOffset), SSystem::SFileInterface::SeekBegin);
  if (zglBytesLeftInFile(file) < DeclaredRowBytes(header)) {
    return 1;
  }
  if (const int created = image->CreateBuffer(&info, 0, 1, 0); created != 0) {
    return created;
  }
  if (!palette.empty()) {
    // Entries the file does not list are black, not what the image held.
    palette.resize(256, 0);
    image->SetPaletteTable(palette.data(), 256);
  }

  ZGLImageInfo locked{};
  uint8_t* pixels = image->LockBuffer(&locked, lockReadWrite, nullptr);
  if (pixels == nullptr) {
    return 1;
  }
  ZGLImageObject::ReleaseLock unlock(image, lockReadWrite);
  const unsigned fileBytesPerPixel = header.bitCount / 8;
  const unsigned rowBytes = static_cast<unsigned>(header.width) * fileBytesPerPixel;
  const unsigned fileRowBytes = (rowBytes + 3) & ~3u;
  std::vector<uint8_t> row(fileRowBytes);
  for (int32_t n = 0; n < height; ++n) {
    const int32_t y = header.height < 0 ? n : height - 1 - n;
    const unsigned wanted = n + 1 < height ? fileRowBytes : rowBytes;
    if (file->Read(row.data(), wanted) != wanted) {
      return 1;
    }
    uint8_t* target = pixels + int64_t{y} * locked.pitchLine;
    if (expand16) {
      ExpandRGB555(target, row.data(), rowBytes / 2);
    } else {
      std::memcpy(target, row.data(), rowBytes);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
