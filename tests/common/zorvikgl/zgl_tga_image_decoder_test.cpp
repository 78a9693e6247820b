// The TGA decoder: files written by ImageMagick at test time (and variants of
// them a Python script makes) against an independent Python reader and
// against stb_image, hand-made headers, and every truncated prefix.
#include "common/zorvikgl/zgl_tga_image_decoder.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "support/python_script.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/image_test_support.h"
#include "tests/common/zorvikgl/stream_test_support.h"

namespace {

using bitmap_test::HexRows;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

// What 32-bit and alpha-bit files give: their alpha as it is stored.
constexpr uint32_t kStraightARGB = ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha;

std::vector<uint8_t> ReadTGAFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int DecodeTGABytes(const std::vector<uint8_t>& bytes, ZGLImage& image) {
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, bytes);
  ZorvikGL::ZGLTGAImageDecoder decoder;
  return decoder.DecodeImage(&image, &file, 0);
}

std::string TGAPaletteHex(ZGLImage& image) {
  if ((image.GetFormat() & ZorvikGL::formatFlagPalette) == 0) {
    return "-";
  }
  uint32_t palette[256];
  const unsigned count = image.GetPaletteTable(palette, 256);
  std::string text;
  char digits[9];
  for (unsigned i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x", palette[i] & 255, palette[i] >> 8 & 255,
                  palette[i] >> 16 & 255, palette[i] >> 24);
    text += digits;
  }
  return text;
}

// An 18-byte header and what follows it.
std::vector<uint8_t> TGAHeaderBytes(uint8_t type, uint16_t width, uint16_t height, uint8_t bits,
                                    uint8_t descriptor = 0, uint8_t mapType = 0, uint16_t mapLength = 0,
                                    uint8_t mapBits = 0, uint8_t idLength = 0) {
  return {idLength,
          mapType,
          type,
          0,
          0,
          static_cast<uint8_t>(mapLength),
          static_cast<uint8_t>(mapLength >> 8),
          mapBits,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(width),
          static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(height),
          static_cast<uint8_t>(height >> 8),
          bits,
          descriptor};
}

class TGAImageDecoderTest : public image_test::ImageMemoryFixture {
 protected:
  // Runs ImageMagick's convert with args (the last being the output path
  // under the temporary directory).
  void Convert(std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    std::string output;
    ASSERT_EQ(ZorvikTest::RunProgram(args, output), 0) << output;
  }
  void Script(const std::vector<std::string>& args, std::string& output) {
    ASSERT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/tga_reference.py"), args,
                                          output),
              0)
        << output;
  }
  std::string Path(const std::string& name) const { return m_dir / name; }

  ZorvikTest::TempDirectory m_dir;
};

// What stb_image makes of the file, as 4-byte pixels R G B A from the top.
std::vector<uint8_t> StbPixels(const std::vector<uint8_t>& bytes, int& width, int& height) {
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) {
    return {};
  }
  std::vector<uint8_t> out(pixels, pixels + size_t{4} * width * height);
  stbi_image_free(pixels);
  return out;
}

// The image as 4-byte pixels R G B A from the top, palettes looked up.
std::vector<uint8_t> EnginePixels(ZGLImage& image) {
  ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  uint32_t palette[256] = {};
  image.GetPaletteTable(palette, 256);
  std::vector<uint8_t> out;
  for (int32_t y = 0; pixels != nullptr && y < info.height; ++y) {
    const uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    for (int32_t x = 0; x < info.width; ++x) {
      const uint8_t* p = row + x * info.pitchPixel;
      uint32_t bgra = info.pitchPixel == 1 ? palette[p[0]] | 0xFF000000u
                                           : uint32_t{p[0]} | p[1] << 8 | p[2] << 16 |
                                                 (info.pitchPixel == 4 ? uint32_t{p[3]} << 24 : 0xFF000000u);
      out.insert(out.end(), {static_cast<uint8_t>(bgra >> 16), static_cast<uint8_t>(bgra >> 8),
                             static_cast<uint8_t>(bgra), static_cast<uint8_t>(bgra >> 24)});
    }
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return out;
}

// Every kind ImageMagick writes, and the variants the Python script makes
// of them, decode to what the Python reader reads; stb_image agrees on
// their pixels (it does not mirror right-to-left files nor honour a colour
// map's first index, refuses a colour map on a true-colour image, and it reads
// 16-bit pixels without their alpha bit and with 5 bits widened by
// truncation, so there within 1 and without alpha).
TEST_F(TGAImageDecoderTest, FixturesDecodeAsTheReferenceReadersReadThem) {
  Convert({"rose:", "-alpha", "set", "-channel", "A", "-fx", "(i+j)/(w+h)", Path("rose_alpha.png")});
  struct Case {
    const char* file;
    std::vector<std::string> convert;  // empty: made by the script
    std::vector<std::string> script;
    uint32_t format;
    int stb;  // -1: not compared; 0: exact; 1: colour within 1, no alpha
  } cases[] = {
      {"rgb24.tga", {"rose:"}, {}, ZorvikGL::formatRGB, 0},
      {"rgb24_rle.tga", {"rose:", "-compress", "RLE"}, {}, ZorvikGL::formatRGB, 0},
      {"rgb24_top.tga", {"rose:", "-orient", "TopLeft"}, {}, ZorvikGL::formatRGB, 0},
      {"rgb24_id.tga", {"rose:", "-set", "comment", "an image ID field"}, {}, ZorvikGL::formatRGB, 0},
      {"rgba32.tga", {Path("rose_alpha.png")}, {}, kStraightARGB, 0},
      {"rgba32_rle_top.tga", {Path("rose_alpha.png"), "-compress", "RLE", "-orient", "TopLeft"}, {},
       kStraightARGB, 0},
      {"map8.tga", {"rose:", "-type", "Palette"}, {}, ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, 0},
      {"map8_rle.tga", {"rose:", "-type", "Palette", "-compress", "RLE"}, {},
       ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, 0},
      {"rgb16.tga", {"rose:", "-depth", "5"}, {}, ZorvikGL::formatRGB, 1},
      {"argb16.tga", {Path("rose_alpha.png"), "-depth", "5"}, {}, kStraightARGB, 1},
      {"rgb24_map.tga", {}, {"with-map", "rgb24_id.tga"}, ZorvikGL::formatRGB, -1},
      {"rgb24_mirror.tga", {}, {"mirror", "rgb24.tga"}, ZorvikGL::formatRGB, -1},
      {"map8_mirror.tga", {}, {"mirror", "map8.tga"}, ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, -1},
      {"map16_rle.tga", {}, {"rle-map16"}, ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string output;
    if (!c.convert.empty()) {
      std::vector<std::string> args = c.convert;
      args.push_back(Path(c.file));
      Convert(args);
    } else {
      std::vector<std::string> args = {c.script[0]};
      if (c.script.size() > 1) {
        args.push_back(Path(c.script[1]));
      }
      args.push_back(Path(c.file));
      Script(args, output);
    }
    Script({"read", Path(c.file)}, output);
    std::istringstream lines(output);
    int width, height, alpha;
    unsigned depth;
    std::string palette;
    lines >> width >> height >> depth >> alpha >> palette;
    std::vector<std::string> rows(std::istream_iterator<std::string>(lines), {});

    const std::vector<uint8_t> bytes = ReadTGAFile(Path(c.file));
    ZGLImage image;
    ASSERT_EQ(DecodeTGABytes(bytes, image), 0);
    ZGLImageInfo info{};
    ASSERT_EQ(image.GetImageInfo(&info), 0);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ((info.format & ZorvikGL::formatFlagAlpha) != 0, alpha == 1);
    EXPECT_EQ(info.depth, depth);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(TGAPaletteHex(image), palette);
    EXPECT_EQ(HexRows(image), rows);

    if (c.stb < 0) {
      continue;
    }
    int stbWidth = 0, stbHeight = 0;
    const std::vector<uint8_t> expected = StbPixels(bytes, stbWidth, stbHeight);
    ASSERT_EQ(stbWidth, width);
    ASSERT_EQ(stbHeight, height);
    const std::vector<uint8_t> decoded = EnginePixels(image);
    ASSERT_EQ(decoded.size(), expected.size());
    if (c.stb == 0) {
      EXPECT_EQ(decoded, expected);
      continue;
    }
    for (size_t i = 0; i < decoded.size(); ++i) {
      if (i % 4 != 3) {
        ASSERT_NEAR(decoded[i], expected[i], 1) << "byte " << i;
      }
    }
  }
}

// The cases that the file layout alone decides, on hand-made files.
TEST_F(TGAImageDecoderTest, LayoutCases) {
  // 32 bits: an alpha image; 24 bits: 3 bytes a pixel; 64 x 32 keeps its
  // height; bottom-up rows.
  {
    std::vector<uint8_t> bytes = TGAHeaderBytes(2, 64, 32, 32);
    for (int i = 0; i < 64 * 32 * 4; ++i) {
      bytes.push_back(static_cast<uint8_t>(i / 256));  // every byte of file row r is r
    }
    ZGLImage image;
    ASSERT_EQ(DecodeTGABytes(bytes, image), 0);
    ZGLImageInfo info{};
    image.GetImageInfo(&info);
    EXPECT_EQ(info.format, kStraightARGB);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.pitchPixel, 4);
    uint32_t value = 0;
    ASSERT_FALSE(image.GetPixel(&value, 0, 0));
    EXPECT_EQ(value, 0x1F1F1F1Fu);  // the last row of the file is the top
  }
  {
    std::vector<uint8_t> bytes = TGAHeaderBytes(2, 3, 2, 24, 0x20);
    for (int i = 0; i < 18; ++i) {
      bytes.push_back(static_cast<uint8_t>(i));
    }
    ZGLImage image;
    ASSERT_EQ(DecodeTGABytes(bytes, image), 0);
    EXPECT_EQ(image.GetFormat(), ZorvikGL::formatRGB);
    EXPECT_EQ(HexRows(image), (std::vector<std::string>{"000102030405060708", "090a0b0c0d0e0f1011"}));
  }
  // A 256-entry 24-bit colour map: 256 entries with a fourth byte of 0.
  {
    std::vector<uint8_t> bytes = TGAHeaderBytes(1, 2, 1, 8, 0, 1, 256, 24);
    for (int i = 0; i < 256; ++i) {
      bytes.insert(bytes.end(), {static_cast<uint8_t>(i), 0x80, static_cast<uint8_t>(255 - i)});
    }
    bytes.insert(bytes.end(), {7, 255});
    ZGLImage image;
    ASSERT_EQ(DecodeTGABytes(bytes, image), 0);
    uint32_t palette[256];
    ASSERT_EQ(image.GetPaletteTable(palette, 256), 256u);
    EXPECT_EQ(palette[0], 0xFF8000u);
    EXPECT_EQ(palette[255], 0x0080FFu);
    EXPECT_EQ(HexRows(image), std::vector<std::string>{"07ff"});
  }
  // The last run-length packet announces 128 pixels where 3 remain: the
  // image ends at width x height (the sanitizer sees any write beyond).
  {
    std::vector<uint8_t> bytes = TGAHeaderBytes(10, 5, 1, 24);
    bytes.insert(bytes.end(), {0x81, 1, 2, 3, 0xFF, 4, 5, 6});
    ZGLImage image;
    ASSERT_EQ(DecodeTGABytes(bytes, image), 0);
    EXPECT_EQ(HexRows(image), std::vector<std::string>{"010203010203040506040506040506"});
  }
  // A raw packet that crosses into the next row, and a stream that ends
  // inside a raw packet: the missing pixels are 0.
  {
    std::vector<uint8_t> bytes = TGAHeaderBytes(10, 2, 3, 24, 0x20);
    bytes.insert(bytes.end(), {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x81, 4, 4, 4, 0x01, 5, 5});
    ZGLImage image;
    ASSERT_EQ(DecodeTGABytes(bytes, image), 0);
    EXPECT_EQ(HexRows(image), (std::vector<std::string>{"010101020202", "030303040404", "040404000000"}));
  }
}

// Images of width or height 0 are empty images; a colour-mapped image
// without a map (of length 0, whatever the map type says) keeps its indices
// and gets no palette.
TEST_F(TGAImageDecoderTest, EmptyImagesAndColourMappedImagesWithoutAMapDecode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int width;
    int height;
    std::vector<std::string> rows;
  } cases[] = {
      {"width 0, no pixel data", TGAHeaderBytes(2, 0, 5, 24), 0, 5, {}},
      {"height 0", TGAHeaderBytes(2, 4, 0, 32), 4, 0, {}},
      {"run-length, width 0", TGAHeaderBytes(10, 0, 3, 24), 0, 3, {}},
      {"map of length 0", TGAHeaderBytes(1, 2, 1, 8, 0, 1, 0, 24), 2, 1, {"0000"}},
      {"no map announced", TGAHeaderBytes(1, 2, 1, 8), 2, 1, {"0000"}},
      {"run-length, map of length 0", TGAHeaderBytes(9, 3, 1, 8, 0, 1, 0, 24), 3, 1, {"050507"}},
  };
  cases[3].bytes.insert(cases[3].bytes.end(), {0, 0});
  cases[4].bytes.insert(cases[4].bytes.end(), {0, 0});
  cases[5].bytes.insert(cases[5].bytes.end(), {0x81, 5, 0x00, 7});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(3, 3, ZorvikGL::formatGray, 8), 0);
    ASSERT_EQ(DecodeTGABytes(c.bytes, image), 0);
    if (c.width == 0 || c.height == 0) {
      EXPECT_EQ(image.GetWidth() * image.GetHeight(), 0);  // the old 3 x 3 image is gone
      continue;
    }
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    EXPECT_EQ(HexRows(image), c.rows);
    EXPECT_NE(image.GetFormat() & ZorvikGL::formatFlagPalette, 0u);
  }
}

// Refused before the image is touched.
TEST_F(TGAImageDecoderTest, RefusedHeaders) {
  const std::vector<uint8_t> pixels(64 * 4, 9);
  auto with = [&pixels](std::vector<uint8_t> header) {
    header.insert(header.end(), pixels.begin(), pixels.end());
    return header;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"grey", with(TGAHeaderBytes(3, 4, 4, 8))},
      {"run-length grey", with(TGAHeaderBytes(11, 4, 4, 8))},
      {"no image", with(TGAHeaderBytes(0, 4, 4, 24))},
      {"15 bits", with(TGAHeaderBytes(2, 4, 4, 15))},
      {"8-bit true colour", with(TGAHeaderBytes(2, 4, 4, 8))},
      {"16-bit indices", with(TGAHeaderBytes(1, 4, 4, 16, 0, 1, 4, 24))},
      {"map entries of 12 bits", with(TGAHeaderBytes(1, 4, 4, 8, 0, 1, 4, 12))},
      {"map type 2", with(TGAHeaderBytes(2, 4, 4, 24, 0, 2))},
      {"wider than the caps", with(TGAHeaderBytes(2, 40000, 1, 24))},
      {"above the block cap", with(TGAHeaderBytes(2, 32768, 32768, 32))},
      {"raw pixels beyond the file", with(TGAHeaderBytes(2, 200, 200, 24))},
      {"packets beyond the file", with(TGAHeaderBytes(10, 2000, 2000, 24))},
      {"map beyond the file", TGAHeaderBytes(1, 1, 1, 8, 0, 1, 300, 24)},
      {"ID beyond the file", TGAHeaderBytes(2, 1, 1, 24, 0, 0, 0, 0, 200)},
      {"short header", std::vector<uint8_t>(17, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(3, 3, ZorvikGL::formatGray, 8), 0);
    EXPECT_EQ(DecodeTGABytes(c.bytes, image), 1);
    EXPECT_EQ(image.GetWidth(), 3);  // untouched
  }
}

// Every prefix of a raw and of a run-length file: refused, or (run-length
// only) the pixels present in file order followed by zeros.
TEST_F(TGAImageDecoderTest, EveryTruncatedPrefix) {
  for (const char* kind : {"rgb24.tga", "rgba32_rle.tga"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> args = {"rose:", "-resize", "24x16!"};
    if (std::string(kind) == "rgba32_rle.tga") {
      args = {"rose:", "-resize", "24x16!", "-alpha", "set", "-compress", "RLE"};
    }
    args.push_back(Path(kind));
    Convert(args);
    const std::vector<uint8_t> bytes = ReadTGAFile(Path(kind));
    ZGLImage full;
    ASSERT_EQ(DecodeTGABytes(bytes, full), 0);
    std::vector<std::string> fullRows = HexRows(full);
    std::string fullFileOrder;
    for (auto row = fullRows.rbegin(); row != fullRows.rend(); ++row) {
      fullFileOrder += *row;
    }
    int accepted = 0;
    for (size_t length = 0; length < bytes.size(); ++length) {
      ZGLImage image;
      const int result = DecodeTGABytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length), image);
      ASSERT_TRUE(result == 0 || result == 1) << length;
      if (result != 0) {
        continue;
      }
      ++accepted;
      std::vector<std::string> rows = HexRows(image);
      std::string fileOrder;
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        fileOrder += *row;
      }
      ASSERT_EQ(fileOrder.size(), fullFileOrder.size());
      size_t same = 0;
      while (same < fileOrder.size() && fileOrder[same] == fullFileOrder[same]) {
        ++same;
      }
      same -= same % 8;  // from a whole pixel on (4 bytes) everything is 0
      ASSERT_EQ(fileOrder.find_first_not_of('0', same), std::string::npos) << length;
    }
    // Raw files need every pixel; run-length ones decode once the packets
    // could give every pixel.
    if (std::string(kind) == "rgb24.tga") {
      EXPECT_EQ(accepted, 0);
    } else {
      EXPECT_GT(accepted, 0);
    }
  }
}

// Through the registry: the extension finds the TGA decoder, and a file
// arriving through a stream that cannot seek decodes after the decoders
// before it have failed and rewound the memory copy.
TEST_F(TGAImageDecoderTest, RegistryFindsAndDecodesTGA) {
  ZorvikGL::Initialize();
  ASSERT_NE(ZorvikGL::ZGLImageDecoderManager::FindByFileExtension(u"Tga"), nullptr);
  EXPECT_TRUE(ZorvikGL::ZGLImageDecoderManager::FindByMIMEType(u"image/tga")
                  ->IsKindOf(&ZorvikGL::ZGLTGAImageDecoder::m_RuntimeClass));
  Convert({"rose:", "-compress", "RLE", Path("rose.tga")});
  ZorvikTest::MemoryPipeFile pipe;
  pipe.bytes = ReadTGAFile(Path("rose.tga"));
  {
    ZGLImage image;
    ASSERT_EQ(ZorvikGL::ZGLImageDecoderManager::DecodeByAnyDecoder(&image, &pipe, 0), 0);
    EXPECT_EQ(image.GetWidth(), 70);
    EXPECT_EQ(image.GetHeight(), 46);
  }
  ZorvikGL::Finalize();
}

}  // namespace
