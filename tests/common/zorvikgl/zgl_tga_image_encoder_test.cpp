// The TGA encoder: images of every layout written and read back through the
// TGA decoder, the same files read by ImageMagick, refusals and short
// writes (of the bitmap encoder too), and "x.tga" saved as TGA through the
// encoder registry.
#include "common/zorvikgl/zgl_tga_image_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_tga_image_decoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"
#include "support/run_program.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

// An image of format and depth whose bytes are a pattern (alphas varied).
void MakeImage(ZGLImage& image, int width, int height, uint32_t format, uint32_t depth) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  ASSERT_EQ(0, image.CreateBuffer(&info, 0, 1, 0));
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(nullptr, pixels);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * info.pitchPixel; ++i) {
      pixels[int64_t{y} * info.pitchLine + i] = static_cast<uint8_t>(i * 37 + y * 11 + 5);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

// The rows of the image's pixels, packed.
std::vector<uint8_t> PackedBytes(ZorvikGL::ZGLImageObject* image, ZGLImageInfo& info) {
  std::vector<uint8_t> bytes;
  uint8_t* pixels = image->LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  if (pixels == nullptr) {
    return bytes;
  }
  for (int y = 0; y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    bytes.insert(bytes.end(), row, row + int64_t{info.width} * info.pitchPixel);
  }
  image->UnlockBuffer(ZorvikGL::lockRead);
  return bytes;
}

// The image's pixels converted to format and depth, packed.
std::vector<uint8_t> ConvertedBytes(ZorvikGL::ZGLImageObject* image, uint32_t format, uint32_t depth) {
  ZGLImageInfo info{};
  uint8_t* pixels = image->LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  ZorvikGL::ZGLImageBuffer source;
  source.InitFromInfo(info);
  source.pPixels = pixels;
  ZGLImageInfo layout = info;
  layout.format = format;
  layout.depth = depth;
  layout.pitchPixel = static_cast<int32_t>(depth / 8);
  layout.pitchLine = info.width * layout.pitchPixel;
  std::vector<uint8_t> bytes(size_t(layout.pitchLine) * size_t(info.height));
  ZorvikGL::ZGLImageBuffer target;
  target.InitFromInfo(layout);
  target.pPixels = bytes.data();
  EXPECT_EQ(0, zglConvertImageBuffer(&target, &source, 0, 0, nullptr));
  image->UnlockBuffer(ZorvikGL::lockRead);
  return bytes;
}

std::vector<uint8_t> Encode(ZorvikGL::ZGLImageObject* image, int expected = 0) {
  SSystem::SSmartBuffer file;
  ZorvikGL::ZGLTGAImageEncoder encoder;
  EXPECT_EQ(expected, encoder.EncodeImage(&file, image, u"image/tga", nullptr));
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

int Decode(const std::vector<uint8_t>& bytes, ZGLImage& image) {
  SSystem::SSmartBuffer file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::ZGLTGAImageDecoder decoder;
  return decoder.DecodeImage(&image, &file, 0);
}

// Accepts the first `room` bytes, then refuses.
class ShortFile : public SSystem::SSmartBuffer {
 public:
  explicit ShortFile(unsigned room) : m_room(room) {}
  unsigned Write(const void* data, unsigned size) override {
    const unsigned taken = std::min(size, m_room);
    m_room -= taken;
    return SSmartBuffer::Write(data, taken);
  }

 private:
  unsigned m_room;
};

using TGAEncoderTest = image_test::ImageMemoryFixture;

TEST_F(TGAEncoderTest, EveryLayoutRoundTripsThroughTheDecoder) {
  using ZorvikGL::formatARGB;
  using ZorvikGL::formatFlagNoProductOfAlpha;
  using ZorvikGL::formatFlagPalette;
  using ZorvikGL::formatRGB;
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t depth;
    uint8_t type;        // written image type
    uint8_t bits;        // written pixel bits
    uint8_t descriptor;  // written descriptor
    uint32_t readFormat; // what the decoder makes of it
    // the bytes the decoder must give back, from the source image
    std::function<std::vector<uint8_t>(ZGLImage&)> expected;
  };
  auto same = [](ZGLImage& image) {
    ZGLImageInfo info{};
    return PackedBytes(&image, info);
  };
  const Case cases[] = {
      {"rgb24", formatRGB, 24, 2, 24, 0x20, formatRGB, same},
      {"straight argb32", formatARGB | formatFlagNoProductOfAlpha, 32, 2, 32, 0x28, formatARGB | formatFlagNoProductOfAlpha,
       same},
      // Premultiplied pixels go out straight, as every reader takes them.
      {"premultiplied argb32", formatARGB, 32, 2, 32, 0x28, formatARGB | formatFlagNoProductOfAlpha,
       [](ZGLImage& image) { return ConvertedBytes(&image, formatARGB | formatFlagNoProductOfAlpha, 32); }},
      // A fourth byte that is no alpha is left out.
      {"rgb32", formatRGB, 32, 2, 24, 0x20, formatRGB,
       [](ZGLImage& image) { return ConvertedBytes(&image, formatRGB, 24); }},
      {"bgr24", ZorvikGL::formatBGR, 24, 2, 24, 0x20, formatRGB,
       [](ZGLImage& image) { return ConvertedBytes(&image, formatRGB, 24); }},
      {"palette8", formatRGB | formatFlagPalette, 8, 1, 8, 0x20, formatRGB | formatFlagPalette, same},
      {"grey8", ZorvikGL::formatGray, 8, 1, 8, 0x20, formatRGB | formatFlagPalette, same},
  };
  for (const Case& c : cases) {
    // Odd sizes: rows are packed without padding.
    ZGLImage source;
    MakeImage(source, 7, 5, c.format, c.depth);
    if ((c.format & formatFlagPalette) != 0) {
      uint32_t palette[256];
      for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = 0xFF000000u | (i * 0x00030507u);
      }
      source.SetPaletteTable(palette, 256);
    }
    const std::vector<uint8_t> file = Encode(&source);
    ASSERT_GE(file.size(), 18u) << c.name;
    EXPECT_EQ(c.type, file[2]) << c.name;
    EXPECT_EQ(c.bits, file[16]) << c.name;
    EXPECT_EQ(c.descriptor, file[17]) << c.name;
    ZGLImage back;
    ASSERT_EQ(0, Decode(file, back)) << c.name;
    ZGLImageInfo info{};
    EXPECT_EQ(c.expected(source), PackedBytes(&back, info)) << c.name;
    EXPECT_EQ(c.readFormat, info.format) << c.name;
    EXPECT_EQ(7, info.width) << c.name;
    EXPECT_EQ(5, info.height) << c.name;
    if (c.type == 1) {
      // The map: the palette's colours (24-bit entries carry no alpha), a grey ramp for grey.
      uint32_t written[256];
      uint32_t read[256];
      const bool grey = (c.format & formatFlagPalette) == 0;
      ASSERT_EQ(256u, back.GetPaletteTable(read, 256)) << c.name;
      for (uint32_t i = 0; i < 256; ++i) {
        written[i] = grey ? i * 0x010101u : (i * 0x00030507u) & 0xFFFFFF;
      }
      EXPECT_EQ(0, std::memcmp(written, read, sizeof read)) << c.name;
    }
  }
}

TEST_F(TGAEncoderTest, RefusalsAndShortWrites) {
  ZGLImage empty;
  Encode(&empty, 1);
  ZGLImage image;
  MakeImage(image, 9, 4, ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, 8);
  ZorvikGL::ZGLTGAImageEncoder encoder;
  // Refused in the header, the map and the last row.
  for (unsigned room : {10u, 18u + 100u, 18u + 768u + 9u * 3u + 4u}) {
    ShortFile file(room);
    EXPECT_EQ(1, encoder.EncodeImage(&file, &image, u"image/tga", nullptr)) << room;
  }
  ShortFile enough(18 + 768 + 36);
  EXPECT_EQ(0, encoder.EncodeImage(&enough, &image, u"image/tga", nullptr));
  // The bitmap encoder, which shares the frame lock and the row preparation,
  // reports a row refused too (headers, 256 palette entries, rows of 12 bytes).
  ZorvikGL::ZGLWindowsBitmapEncoder bitmap;
  ShortFile oneRow(54 + 1024 + 12);
  EXPECT_EQ(1, bitmap.EncodeImage(&oneRow, &image, u"image/bmp", nullptr));
  ShortFile allRows(54 + 1024 + 48);
  EXPECT_EQ(0, bitmap.EncodeImage(&allRows, &image, u"image/bmp", nullptr));
}

// Saved by file name through the registry: a TGA file that ImageMagick reads
// with the same pixels.
TEST_F(TGAEncoderTest, SavedByNameAndReadElsewhere) {
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  ZorvikTest::TempDirectory directory;
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t depth;
  };
  for (const Case& c : {Case{"argb.tga", ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32},
                        Case{"rgb.tga", ZorvikGL::formatRGB, 24}}) {
    ZGLImage image;
    MakeImage(image, 6, 3, c.format, c.depth);
    const std::string path = directory / c.name;
    ASSERT_EQ(0, image.SaveImageFile(ZorvikTest::Utf16(path).GetString(), nullptr, nullptr)) << c.name;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(18);
    in.read(reinterpret_cast<char*>(head.data()), 18);
    EXPECT_EQ(2, head[2]) << c.name;
    // ImageMagick's RGBA against the image's straight pixels (blue, green, red, alpha in memory).
    const std::vector<uint8_t> straight =
        ConvertedBytes(&image, ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha, 32);
    std::string wanted;
    for (size_t i = 0; i < straight.size(); i += 4) {
      const bool alpha = c.depth == 32;
      wanted += {static_cast<char>(straight[i + 2]), static_cast<char>(straight[i + 1]),
                 static_cast<char>(straight[i]), static_cast<char>(alpha ? straight[i + 3] : 0xFF)};
    }
    std::string output;
    ASSERT_EQ(0, ZorvikTest::RunProgram({"convert", path, "-depth", "8", "rgba:-"}, output)) << output;
    EXPECT_EQ(wanted, output) << c.name;
  }
}

}  // namespace
