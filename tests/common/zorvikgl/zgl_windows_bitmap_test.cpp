// The BMP decoder and encoder: files written by ImageMagick and by an
// independent Python writer against an independent Python reader, round
// trips, refused headers and files that end before their rows.
#include "common/zorvikgl/zgl_windows_bitmap_decoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "support/allocation_meter.h"
#include "support/python_script.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using bitmap_test::BitmapFields;
using bitmap_test::HexRows;
using bitmap_test::MakeBitmap;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

std::vector<uint8_t> ReadBitmapFixture(const std::string& name) {
  std::ifstream in(ZorvikTest::TestSourceFile("data/bmp/" + name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int DecodeBitmapBytes(const std::vector<uint8_t>& bytes, ZGLImage& image) {
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, bytes);
  ZorvikGL::ZGLWindowsBitmapDecoder decoder;
  return decoder.DecodeImage(&image, &file, 0);
}

std::vector<uint8_t> EncodeBitmapImage(ZGLImage& image, int* result = nullptr) {
  SSystem::SSmartBuffer file;
  ZorvikGL::ZGLWindowsBitmapEncoder encoder;
  const int encoded = encoder.EncodeImage(&file, &image, u"image/bmp", nullptr);
  if (result != nullptr) {
    *result = encoded;
  }
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

std::string BitmapPaletteHex(ZGLImage& image) {
  uint32_t palette[256];
  const unsigned count = image.GetPaletteTable(palette, 256);
  std::string text;
  char digits[9];
  for (unsigned i = 0; i < count; ++i) {
    // Blue, green, red; the fourth byte is reserved in a file.
    for (int b = 0; b < 4; ++b) {
      std::snprintf(digits + 2 * b, 3, "%02x", b < 3 ? (palette[i] >> (8 * b)) & 255 : 0);
    }
    text += digits;
  }
  return text.empty() ? "-" : text;
}

class WindowsBitmapTest : public image_test::ImageMemoryFixture {};

// Every fixture decodes to what the Python reader reads from it.
TEST_F(WindowsBitmapTest, FixturesDecodeAsTheReferenceReaderReadsThem) {
  struct Case {
    const char* file;
    uint32_t format;
  } cases[] = {
      {"palette_8.bmp", ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette}, {"grey_8.bmp", ZorvikGL::formatGray},
      {"rgb_24_odd.bmp", ZorvikGL::formatRGB}, {"rgba_32.bmp", ZorvikGL::formatRGB},
      {"top_down_24.bmp", ZorvikGL::formatRGB}, {"rgb555_16.bmp", ZorvikGL::formatRGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string output;
    ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/bmp_reference.py"),
                                          {"read", ZorvikTest::TestSourceFile(std::string("data/bmp/") + c.file)},
                                          output),
              0)
        << output;
    std::istringstream lines(output);
    int width, height;
    unsigned depth, paletteCount;
    std::string palette;
    lines >> width >> height >> depth >> paletteCount >> palette;
    std::vector<std::string> rows(std::istream_iterator<std::string>(lines), {});

    ZGLImage image;
    ASSERT_EQ(DecodeBitmapBytes(ReadBitmapFixture(c.file), image), 0);
    ZGLImageInfo info{};
    ASSERT_EQ(image.GetImageInfo(&info), 0);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.depth, depth);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(BitmapPaletteHex(image), palette);
    EXPECT_EQ(HexRows(image), rows);
  }
}

// Images of every kind the encoder writes as they are come back unchanged
// (with the palette of 8-bit images).
TEST_F(WindowsBitmapTest, RoundTripsKeepPixelsAndPalette) {
  for (const char* name : {"palette_8.bmp", "grey_8.bmp", "rgb_24_odd.bmp", "rgba_32.bmp", "top_down_24.bmp"}) {
    SCOPED_TRACE(name);
    ZGLImage original;
    ASSERT_EQ(DecodeBitmapBytes(ReadBitmapFixture(name), original), 0);
    int result = -1;
    const std::vector<uint8_t> bytes = EncodeBitmapImage(original, &result);
    ASSERT_EQ(result, 0);
    ZGLImage copy;
    ASSERT_EQ(DecodeBitmapBytes(bytes, copy), 0);
    EXPECT_EQ(HexRows(copy), HexRows(original));
    EXPECT_EQ(BitmapPaletteHex(copy), BitmapPaletteHex(original));
    EXPECT_EQ(copy.GetFormat(), original.GetFormat());
  }
}

// Layouts bitmap readers do not know are written as RGB: red and blue back
// in place, 16-bit pixels as 24-bit ones.
TEST_F(WindowsBitmapTest, OtherLayoutsAreWrittenAsRGB) {
  struct Case {
    uint32_t format;
    uint32_t depth;
    uint32_t expectedDepth;
  } cases[] = {{ZorvikGL::formatBGR, 24, 24},
               {ZorvikGL::formatABGR, 32, 32},
               {ZorvikGL::formatRGB, 16, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(5, 3, c.format, c.depth), 0);
    ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    ASSERT_NE(pixels, nullptr);
    // Pure red at (1, 1): bytes R, G, B(, A) for BGR; 0xF800 for 5-6-5.
    const unsigned bpp = c.depth / 8;
    uint8_t* at = pixels + info.pitchLine + bpp;
    if (c.depth == 16) {
      at[0] = 0x00;
      at[1] = 0xF8;
    } else {
      at[0] = 0xFF;
      if (bpp == 4) {
        at[3] = 0xFF;
      }
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
    const std::vector<uint8_t> bytes = EncodeBitmapImage(image);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[28], c.expectedDepth);
    ZGLImage copy;
    ASSERT_EQ(DecodeBitmapBytes(bytes, copy), 0);
    uint32_t value = 0;
    ASSERT_FALSE(copy.GetPixel(&value, 1, 1));
    EXPECT_EQ(value & 0xFFFFFF, 0xFF0000u);
    ASSERT_FALSE(copy.GetPixel(&value, 0, 0));
    EXPECT_EQ(value & 0xFFFFFF, 0u);
  }
}

TEST_F(WindowsBitmapTest, PaletteVariants) {
  // The identity ramp makes a grey image; one changed entry an RGB image
  // with its palette.
  BitmapFields grey;
  grey.bitCount = 8;
  grey.palette = bitmap_test::GreyRamp();
  ZGLImage greyImage;
  ASSERT_EQ(DecodeBitmapBytes(MakeBitmap(grey), greyImage), 0);
  EXPECT_EQ(greyImage.GetFormat(), ZorvikGL::formatGray);
  grey.palette[77] = 0x4D4D4E;
  ZGLImage changed;
  ASSERT_EQ(DecodeBitmapBytes(MakeBitmap(grey), changed), 0);
  EXPECT_EQ(changed.GetFormat(), ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette);
  uint32_t palette[256];
  ASSERT_EQ(changed.GetPaletteTable(palette, 256), 256u);
  EXPECT_EQ(palette[77], 0x4D4D4Eu);

  // 16 colours used: 16 entries, the pixels right behind them.
  BitmapFields sixteen;
  sixteen.bitCount = 8;
  sixteen.coloursUsed = 16;
  sixteen.palette.assign(16, 0x123456);
  ZGLImage small;
  ASSERT_EQ(DecodeBitmapBytes(MakeBitmap(sixteen), small), 0);
  EXPECT_EQ(small.GetPaletteTable(palette, 256) >= 16, true);
  EXPECT_EQ(palette[15], 0x123456u);
  EXPECT_EQ(palette[16], 0u);  // entries the file does not list are black
  EXPECT_EQ(palette[255], 0u);
  EXPECT_EQ(HexRows(small)[1], "030a11");  // the bottom row comes first in the file

  // A gap between the palette and the pixels.
  sixteen.gap = 40;
  ZGLImage gapped;
  ASSERT_EQ(DecodeBitmapBytes(MakeBitmap(sixteen), gapped), 0);
  EXPECT_EQ(HexRows(gapped), HexRows(small));
}

// Headers refused before the image is touched.
TEST_F(WindowsBitmapTest, RefusedHeaders) {
  struct Case {
    const char* what;
    BitmapFields fields;
  };
  auto with = [](auto change) {
    BitmapFields f;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"not BM", with([](BitmapFields& f) { f.magic[1] = 'A'; })},
      {"reserved word", with([](BitmapFields& f) { f.reserved = 1; })},
      {"108-byte header", with([](BitmapFields& f) { f.infoSize = 108; })},
      {"124-byte header", with([](BitmapFields& f) { f.infoSize = 124; })},
      {"bit fields", with([](BitmapFields& f) { f.compression = 3; })},
      {"run lengths", with([](BitmapFields& f) { f.compression = 1; })},
      {"1 bit", with([](BitmapFields& f) { f.bitCount = 1; })},
      {"4 bits", with([](BitmapFields& f) { f.bitCount = 4; })},
      {"300 colours", with([](BitmapFields& f) { f.bitCount = 8; f.coloursUsed = 300; })},
      {"width 0", with([](BitmapFields& f) { f.width = 0; })},
      {"negative width", with([](BitmapFields& f) { f.width = -3; })},
      {"height 0", with([](BitmapFields& f) { f.height = 0; })},
      {"wider than the cap", with([](BitmapFields& f) { f.width = SSystem::kMaxImageSide + 1; })},
      {"taller than the cap", with([](BitmapFields& f) { f.height = -SSystem::kMaxImageSide - 1; })},
      {"INT_MIN height", with([](BitmapFields& f) { f.height = INT32_MIN; })},
      {"palette beyond the file", with([](BitmapFields& f) { f.bitCount = 8; })},
  };
  for (const Case& c : cases) {
    ZGLImage image;
    EXPECT_EQ(DecodeBitmapBytes(MakeBitmap(c.fields), image), 1) << c.what;
    EXPECT_EQ(image.GetImageObject(), nullptr) << c.what;
  }
  // A pixel offset inside the headers.
  std::vector<uint8_t> bytes = MakeBitmap(BitmapFields());
  bitmap_test::Put32(bytes, 10, 53);
  ZGLImage image;
  EXPECT_EQ(DecodeBitmapBytes(bytes, image), 1);
}

// Every prefix of a file that ends before its last row is refused before
// the image is touched; a file whose last row lacks only its padding
// decodes whole.
TEST_F(WindowsBitmapTest, FilesEndingBeforeTheirRowsAreRefused) {
  for (const char* name : {"palette_8.bmp", "top_down_24.bmp", "rgb555_16.bmp", "rgba_32.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = ReadBitmapFixture(name);
    ZGLImage complete;
    ASSERT_EQ(DecodeBitmapBytes(whole, complete), 0);
    ZGLImageInfo info{};
    ASSERT_EQ(complete.GetImageInfo(&info), 0);
    const uint32_t offset = whole[10] | whole[11] << 8;
    const uint32_t bitCount = whole[28];
    const size_t rowBytes = size_t(info.width) * bitCount / 8;
    const size_t fileRowBytes = (rowBytes + 3) & ~size_t{3};
    const size_t needed = offset + (std::abs(info.height) - 1) * fileRowBytes + rowBytes;
    ASSERT_LE(needed, whole.size());
    for (size_t length = 0; length < needed; ++length) {
      ZGLImage image;
      ASSERT_EQ(DecodeBitmapBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + length), image), 1) << length;
      ASSERT_EQ(image.GetImageObject(), nullptr) << length;
    }
    ZGLImage unpadded;
    ASSERT_EQ(DecodeBitmapBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + needed), unpadded), 0);
    EXPECT_EQ(HexRows(unpadded), HexRows(complete));
  }
}

// A bare header declaring a picture of 3.9 GB in 32 bits (a fuzzer's find
// inside a model file) asks for no memory of that size: it is refused as a
// file without its rows, top-down or bottom-up, whatever its depth.
TEST_F(WindowsBitmapTest, BareHeaderOfAHugePictureAllocatesNothingOfItsSize) {
  for (const uint16_t bitCount : {8, 16, 24, 32}) {
    for (const int32_t height : {24578, -24578}) {
      BitmapFields fields;
      fields.width = 13314;
      fields.height = height;
      fields.bitCount = bitCount;
      const std::vector<uint8_t> bytes = MakeBitmap(fields);
      ASSERT_EQ(bytes.size(), 54u);
      AllocationMeter meter;
      ZGLImage image;
      EXPECT_EQ(DecodeBitmapBytes(bytes, image), 1) << bitCount << " bits, height " << height;
      EXPECT_EQ(image.GetImageObject(), nullptr);
      EXPECT_LT(meter.Largest(), size_t{1} << 20) << bitCount << " bits, height " << height;
    }
  }
}

TEST_F(WindowsBitmapTest, NamesAndFailures) {
  ZorvikGL::ZGLWindowsBitmapDecoder decoder;
  ZorvikGL::ZGLWindowsBitmapEncoder encoder;
  EXPECT_TRUE(decoder.IsLoadableFileExtension(u"BmP"));
  EXPECT_FALSE(decoder.IsLoadableFileExtension(u".bmp"));
  EXPECT_TRUE(decoder.IsLoadableMIMEType(u"IMAGE/BMP"));
  EXPECT_FALSE(decoder.IsLoadableMIMEType(nullptr));
  EXPECT_EQ(decoder.GetDecoderReserved(), -1);
  SSystem::SString type;
  EXPECT_TRUE(encoder.FileExtensionToMIMEType(u"bmp", type));
  EXPECT_EQ(type, u"image/bmp");
  EXPECT_FALSE(encoder.FileExtensionToMIMEType(u"png", type));
  EXPECT_TRUE(encoder.IsSupportedMIMEType(u"image/BMP"));
  // No pixels, or no room for the headers.
  ZGLImage empty;
  int result = 0;
  EXPECT_TRUE(EncodeBitmapImage(empty, &result).empty());
  EXPECT_EQ(result, 1);
}

}  // namespace
