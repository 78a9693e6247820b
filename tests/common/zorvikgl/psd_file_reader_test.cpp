// The layered-document reader and decoder: documents ImageMagick writes at
// test time against an independent Python reader and ImageMagick's own
// flattening, hand-built documents for each layout rule, refused documents
// and every truncated prefix.
#include "common/zorvikgl/psd_file_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/psd_byte_order.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_psd_image_decoder.h"
#include "support/python_script.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/image_test_support.h"
#include "tests/common/zorvikgl/psd_test_support.h"

namespace {

using bitmap_test::HexRows;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

// Checks the layered-document reader, PSD::FileReader, and the decoder built for the same format.
// Documents come as byte vectors, either read from files ImageMagick wrote or assembled by
// psd_test::Build, and go through OpenDocument to the reader or through DecodePSDBytes to the
// decoder. Results are turned into hexadecimal text, so pixels, names and whole documents compare
// as strings with the Python reader's output or with literals. In both paths 0 means success and 1
// means refused.
std::vector<uint8_t> ReadPSDFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A reader open on a memory copy of bytes.
struct OpenDocument {
  // Declared before reader on purpose: members are destroyed in reverse order, so the reader goes
  // before the buffer it was opened on.
  SSystem::SSmartBuffer file;
  PSD::FileReader reader;
  int opened;
  explicit OpenDocument(const std::vector<uint8_t>& bytes) {
    bitmap_test::Fill(file, bytes);
    opened = reader.Open(&file);
  }
};

// The default maxFrames of 0 sets no limit, so every layer becomes a frame.
int DecodePSDBytes(const std::vector<uint8_t>& bytes, ZGLImage& image, unsigned maxFrames = 0) {
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, bytes);
  ZorvikGL::ZGLPSDImageDecoder decoder;
  return decoder.DecodeImage(&image, &file, maxFrames);
}

// Pixels from the top as B G R A in hexadecimal, whatever the layout: grey
// bytes repeated, 3-channel pixels opaque.
std::string BGRAHex(ZorvikGL::ZGLImageObject& image) {
  std::string text;
  for (const std::string& row : HexRows(image)) {
    text += row;
  }
  // An image without rows gives "-", so its line in Describe is never blank.
  return text.empty() ? "-" : text;
}

std::string UTF16Hex(const SSystem::SString& text) {
  std::string out;
  // Four hexadecimal digits and the terminating zero.
  char digits[5];
  for (char16_t unit : text) {
    std::snprintf(digits, sizeof digits, "%04x", unsigned(unit));
    out += digits;
  }
  return out.empty() ? "-" : out;
}

// What the reader makes of a document, in the Python reader's form.
std::string Describe(PSD::FileReader& reader) {
  std::ostringstream out;
  out << reader.GetWidth() << ' ' << reader.GetHeight() << ' ' << reader.GetChannelCount() << ' '
      << reader.GetDepth() << ' ' << reader.GetColorMode() << '\n'
      << reader.GetLayerCount() << '\n';
  for (unsigned i = 0; i < reader.GetLayerCount(); ++i) {
    PSD::LayerInfo info{};
    EXPECT_EQ(reader.GetLayerInfo(info, i), 0);
    const unsigned opacity = info.transparency == 0 ? 255 : 256 - info.transparency;
    out << info.left << ' ' << info.top << ' ' << info.width << ' ' << info.height << ' ' << opacity << ' '
        << info.clipping << ' ' << info.flags << ' ' << UTF16Hex(info.name) << '\n';
    ZGLImage layer;
    // A layer that cannot be read prints the same "-" as one without pixels, so a group marker
    // does not fail the description.
    out << (reader.ReadLayerImage(&layer, i) == 0 ? BGRAHex(layer) : "-") << '\n';
  }
  ZGLImage merged;
  EXPECT_EQ(reader.ReadMergedImage(&merged), 0);
  out << BGRAHex(merged) << '\n';
  return out.str();
}

// Images belong in the test bodies, not in members here: a member would still be alive when
// TearDown compares the image counters, and would count as a leak.
class PSDFileReaderTest : public image_test::ImageMemoryFixture {
 protected:
  void Convert(std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    std::string output;
    // ASSERT_EQ leaves only this helper; the test that called it goes on, with the failure
    // recorded.
    ASSERT_EQ(ZorvikTest::RunProgram(args, output), 0) << output;
  }
  std::string ReferenceRead(const std::string& path) {
    std::string output;
    // EXPECT_EQ rather than ASSERT_EQ, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(ZorvikTest::RunPythonScript(ZorvikTest::TestSourceFile("common/zorvikgl/psd_reference.py"),
                                          {"read", path}, output),
              0)
        << output;
    return output;
  }
  // Three layers (an opaque background, a rose with graded alpha, a
  // half-transparent block) over the composite of ImageMagick's flattening.
  void MakeImageMagickDocument(const std::string& compression) {
    // This first layer fills the 48 x 32 canvas, so the flattened picture has no gaps.
    Convert({"-size", "48x32", "gradient:yellow-blue", Path("flat.png")});
    // Alpha grows with the column: at width 20 the first column has 1/20 of full alpha and the
    // last has all of it, which gives the flattening many blend steps to get right.
    Convert({"rose:", "-resize", "20x14!", "-alpha", "set", "-channel", "A", "-fx", "(i+1)/w", Path("rose.png")});
    Convert({"-size", "16x10", "xc:#3080c0", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%",
             Path("block.png")});
    // One argument list serves both the flattening and the document, so the two always describe
    // the same layers. The parentheses keep each offset and label on its own image: the rose lies
    // at (5, 7), the block at (30, 20).
    const std::vector<std::string> layers = {Path("flat.png"), "(", Path("rose.png"), "-repage", "+5+7", "-set",
                                             "label", "rose layer", ")", "(", Path("block.png"), "-repage",
                                             "+30+20", "-set", "label", "block", ")"};
    std::vector<std::string> flatten = layers;
    flatten.insert(flatten.end(), {"-flatten", "-alpha", "off", "-depth", "8", Path("merged.png")});
    Convert(flatten);
    // The merged picture must come first: ImageMagick writes the first image as the composite and
    // the following ones as layers. Four images therefore make a document of three layers.
    std::vector<std::string> document = {Path("merged.png")};
    document.insert(document.end(), layers.begin(), layers.end());
    document.insert(document.end(), {"-depth", "8", "-compress", compression, Path("doc.psd")});
    Convert(document);
  }
  // ImageMagick's pixels of a file as B G R A in hexadecimal.
  std::string ImageMagickBGRA(const std::string& path) {
    std::string output;
    // The bgra output is bare pixels with no header, four bytes each, so its hexadecimal text has
    // the form BGRAHex gives.
    EXPECT_EQ(ZorvikTest::RunProgram({"convert", path, "-depth", "8", "bgra:" + Path("pixels.raw")}, output), 0)
        << output;
    const std::vector<uint8_t> bytes = ReadPSDFile(Path("pixels.raw"));
    std::string text;
    char digits[3];
    for (uint8_t b : bytes) {
      std::snprintf(digits, sizeof digits, "%02x", b);
      text += digits;
    }
    return text;
  }
  std::string Path(const std::string& name) const { return m_dir / name; }

  // Each test has a fixture object of its own and so a directory object of its own. Within one
  // test a repeated name such as doc.psd is overwritten.
  ZorvikTest::TempDirectory m_dir;
};

// psd_test::Layer rectangles, names, opacity, flags and pixels agree with the Python
// reader, raw and PackBits; the merged image is ImageMagick's flattening.
TEST_F(PSDFileReaderTest, ImageMagickDocumentsReadAsTheReferenceReaderReadsThem) {
  for (const char* compression : {"RLE", "None"}) {
    SCOPED_TRACE(compression);
    MakeImageMagickDocument(compression);
    OpenDocument document(ReadPSDFile(Path("doc.psd")));
    ASSERT_EQ(document.opened, 0);
    EXPECT_EQ(document.reader.GetLayerCount(), 3u);
    const std::string described = Describe(document.reader);
    EXPECT_EQ(described, ReferenceRead(Path("doc.psd")));
    // Takes the last line, the merged pixels. The search starts at size - 2 to step over the final
    // newline: in "a\nbb\n" it starts at index 3, finds the newline at 1 and leaves "bb\n". The
    // kept newline is why one is added to the expected text.
    const std::string mergedLine = described.substr(described.rfind('\n', described.size() - 2) + 1);
    EXPECT_EQ(mergedLine, ImageMagickBGRA(Path("merged.png")) + "\n");

    // The decoder: one frame a layer, each at its place on a clear canvas.
    ZGLImage image;
    ASSERT_EQ(DecodePSDBytes(ReadPSDFile(Path("doc.psd")), image), 0);
    EXPECT_EQ(image.GetFrameCount(), 3u);
    // Each frame lasts 33, so three frames make 99.
    EXPECT_EQ(image.GetTotalTime(), 99);
    EXPECT_EQ(image.GetWidth(), 48);
    // Frame 2 is the block at (30, 20). Pixel (29, 19) lies just outside its corner and must be
    // clear; (30, 20) is its first own pixel.
    ASSERT_EQ(image.SelectFrame(2, ZorvikGL::stereoBoth), 0);
    uint32_t pixel = 0;
    // GetPixel answers false when it has delivered the pixel, hence ASSERT_FALSE.
    ASSERT_FALSE(image.GetPixel(&pixel, 29, 19));
    EXPECT_EQ(pixel, 0u);
    ASSERT_FALSE(image.GetPixel(&pixel, 30, 20));
    EXPECT_NEAR(pixel >> 24, 153u, 1);  // 60 % of 255, premultiplied colour below it
    EXPECT_LE(pixel >> 16 & 255, 153u);
  }
}

// Names: the length-prefixed name in Shift_JIS, replaced whole by "luni"
// even when it is longer than the 255 bytes the prefixed form holds.
TEST_F(PSDFileReaderTest, NamesFromShiftJISAndUnicode) {
  psd_test::Document d;
  psd_test::Layer plain;
  plain.name = "\x93\xfa\x96\x7b layer";  // "日本 layer"
  psd_test::Layer longName;
  std::vector<uint8_t> luni;
  // The block starts with its count of UTF-16 units, not bytes: 150 units take 300 bytes.
  psd_test::PutBE32(luni, 150);
  for (int i = 0; i < 150; ++i) {
    // Even positions get U+65E5 and odd ones U+672C, so the last unit, at 149, is U+672C. Checking
    // that one shows the name was read to its end.
    psd_test::PutBE16(luni, 0x65E5 + i % 2 * (0x672C - 0x65E5));  // 日本日本...
  }
  // The prefixed name has the greatest length its one-byte count can hold. A result of 150 units
  // rather than 255 shows that it was replaced and not joined.
  longName.name.assign(255, 'x');
  longName.blocks = psd_test::Block("luni", luni);
  d.layers = {plain, longName};
  OpenDocument document(psd_test::Build(d));
  ASSERT_EQ(document.opened, 0);
  PSD::LayerInfo info{};
  ASSERT_EQ(document.reader.GetLayerInfo(info, 0), 0);
  EXPECT_EQ(UTF16Hex(info.name), "65e5672c0020006c0061007900650072");
  ASSERT_EQ(document.reader.GetLayerInfo(info, 1), 0);
  ASSERT_EQ(info.name.GetLength(), 150u);
  EXPECT_EQ(info.name.GetString()[149], u'\u672C');
  // Index 2 is one past the last layer and must be refused.
  EXPECT_EQ(document.reader.GetLayerInfo(info, 2), 1);
}

// Record fields: counts stored negative, kinds, opacity to transparency.
TEST_F(PSDFileReaderTest, RecordFields) {
  psd_test::Document d;
  std::vector<uint8_t> lsct = {0, 0, 0, 1};
  psd_test::PutText(lsct, "8BIMpass");
  // Builds a section block in either of two sizes: the type alone in 4 bytes, or the type followed
  // by a signature and a blend key in 12.
  auto section = [](uint32_t type, bool full) {
    std::vector<uint8_t> data;
    psd_test::PutBE32(data, type);
    if (full) {
      psd_test::PutText(data, "8BIMpass");
    }
    return psd_test::Block("lsct", data);
  };
  // The expected transparency runs from 0 to 256, so that both ends are exact. These cases fit 255
  // - opacity from 128 upwards and 256 - opacity below it: 128 gives 127, 127 gives 129, and 0
  // gives 256.
  struct Case {
    std::vector<uint8_t> blocks;
    uint8_t opacity;
    uint32_t kind;
    uint32_t transparency;
  } cases[] = {
      {section(1, true), 255, PSD::layerKindGroupStart, 0},
      {section(2, true), 0, PSD::layerKindGroupStart, 256},
      {section(3, true), 128, PSD::layerKindGroupEnd, 127},
      {section(3, false), 1, PSD::layerKindGroupEnd, 255},
      {section(0, true), 127, PSD::layerKindNormal, 129},  // type 0: no group
      {psd_test::Block("lnsr", {'b', 'g', 'n', 'd'}), 255, PSD::layerKindBackground, 0},
      {psd_test::Block("lnsr", {'l', 's', 'e', 't'}), 255, PSD::layerKindGroupStart, 0},
  };
  for (const Case& c : cases) {
    psd_test::Layer layer;
    layer.blocks = c.blocks;
    layer.opacity = c.opacity;
    layer.flags = 2;
    d.layers.push_back(layer);
  }
  // A negative count still stands for that many layers: seven cases are stored as -7 and must be
  // reported as 7.
  d.storedCount = -static_cast<int32_t>(d.layers.size());
  OpenDocument document(psd_test::Build(d));
  ASSERT_EQ(document.opened, 0);
  ASSERT_EQ(document.reader.GetLayerCount(), std::size(cases));
  for (unsigned i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    PSD::LayerInfo info{};
    ASSERT_EQ(document.reader.GetLayerInfo(info, i), 0);
    EXPECT_EQ(info.kind, cases[i].kind);
    EXPECT_EQ(info.transparency, cases[i].transparency);
    EXPECT_EQ(info.flags, 2u);
    EXPECT_EQ(info.blendKey, PSD::FourLetters("norm"));
    // Index 3 is the short section, which carries no blend key, so the check stops before it.
    if (i < 3) {
      EXPECT_EQ(info.sectionBlendKey, PSD::FourLetters("pass"));
    }
  }
}

// Channel layouts: grey with alpha repeats the grey byte, 3 channels are
// opaque, later alpha-like channels multiply, PackBits 0x80 is no run, the
// user mask is clipped to the layer and clears what lies outside it.
TEST_F(PSDFileReaderTest, ChannelLayouts) {
  {
    psd_test::Document grey;
    grey.mode = PSD::colorModeGray;
    grey.channels = 1;
    psd_test::Layer layer;
    layer.bottom = 1;
    layer.right = 3;
    layer.channels = {psd_test::BytesChannel(0, {10, 20, 30}), psd_test::BytesChannel(-1, {255, 128, 0})};
    grey.layers = {layer};
    OpenDocument document(psd_test::Build(grey));
    ASSERT_EQ(document.opened, 0);
    ZGLImage image;
    ASSERT_EQ(document.reader.ReadLayerImage(&image, 0), 0);
    EXPECT_EQ(image.GetFormat(), ZorvikGL::formatARGB | ZorvikGL::formatFlagNoProductOfAlpha);
    // Colour is not multiplied by alpha here: the second pixel keeps grey 20 (14) beside alpha 128
    // (80), and the third keeps 30 (1e) although its alpha is 0.
    EXPECT_EQ(BGRAHex(image), "0a0a0aff14141480" "1e1e1e00");
  }
  {
    psd_test::Document rgb;
    psd_test::Layer layer;
    layer.bottom = 1;
    layer.right = 4;
    // Row: 0x80 (no run), 0xFE 7 (7 three times), 0x00 9 (one literal).
    layer.channels = {psd_test::PackBitsChannel(0, {{0x80, 0xFE, 7, 0x00, 9}}),
                      psd_test::BytesChannel(1, {1, 2, 3, 4}), psd_test::BytesChannel(2, {5, 6, 7, 8})};
    rgb.layers = {layer};
    OpenDocument document(psd_test::Build(rgb));
    ASSERT_EQ(document.opened, 0);
    ZGLImage image;
    ASSERT_EQ(document.reader.ReadLayerImage(&image, 0), 0);
    EXPECT_EQ(image.GetFormat(), ZorvikGL::formatRGB);
    // Channels 0, 1 and 2 are red, green and blue, and the text runs blue first: 050107ff is blue
    // 5, green 1, red 7, with alpha filled in as 255.
    EXPECT_EQ(BGRAHex(image), "050107ff060207ff070307ff080409ff");
  }
  {
    // A 4 x 3 layer at (10, 10); its user mask covers (8, 9) to (12, 13):
    // it passes the layer's left and top edges and lies partly outside.
    psd_test::Document masked;
    masked.width = 20;
    masked.height = 20;
    psd_test::Layer layer;
    layer.left = 10;
    layer.top = 10;
    layer.right = 14;
    layer.bottom = 13;
    // The arguments run top, left, bottom, right and then the default colour, so this mask is 4 x
    // 4 and needs the 16 bytes built below.
    layer.mask = psd_test::MaskData(9, 8, 13, 12, 0);
    std::vector<uint8_t> maskBytes;
    for (int i = 0; i < 16; ++i) {
      // Each mask byte is different, 15, 31 and so on up to 255, so a mask shifted by one row or
      // column changes the result.
      maskBytes.push_back(static_cast<uint8_t>(i * 16 + 15));
    }
    layer.channels = {psd_test::RawChannel(0, 3, 4, 200), psd_test::RawChannel(1, 3, 4, 100),
                      psd_test::RawChannel(2, 3, 4, 50), psd_test::RawChannel(-1, 3, 4, 255),
                      psd_test::BytesChannel(-2, maskBytes)};
    masked.layers = {layer};
    OpenDocument document(psd_test::Build(masked));
    ASSERT_EQ(document.opened, 0);
    PSD::LayerInfo info{};
    ASSERT_EQ(document.reader.GetLayerInfo(info, 0), 0);
    EXPECT_EQ(info.maskLeft, 8);
    EXPECT_EQ(info.maskHeight, 4);
    EXPECT_EQ(info.maskDefaultColour, 0u);
    ZGLImage image;
    ASSERT_EQ(document.reader.ReadLayerImage(&image, 0), 0);
    // Mask row r, column c holds 16 * (4r + c) + 15; layer (x, y) sees mask
    // (x + 2, y + 1) when that is inside it, else alpha 0.
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        uint32_t pixel = 0;
        ASSERT_FALSE(image.GetPixel(&pixel, x, y));
        const int mx = x + 2, my = y + 1;
        // Adding 1 before dividing by 256 keeps a mask of 255 at full alpha. Layer pixel (0, 0)
        // sees mask (2, 1), which holds 16 * 6 + 15 = 111, and 255 * 112 / 256 is 111. Layer
        // columns 2 and 3 fall at mask columns 4 and 5, outside it, and get 0.
        const uint32_t alpha = mx < 4 && my < 4 ? 255 * (16 * (4 * my + mx) + 15 + 1) / 256 : 0;
        // The colour stays 200, 100, 50 even where the mask brings alpha to 0.
        EXPECT_EQ(pixel, alpha << 24 | 200 << 16 | 100 << 8 | 50) << x << ',' << y;
      }
    }
  }
  {
    // Indexed: one channel, the palette from the colour-mode data.
    psd_test::Document indexed;
    indexed.mode = PSD::colorModeIndexed;
    indexed.channels = 1;
    // The palette is stored as 256 reds, then 256 greens, then 256 blues. Entry 5 is therefore
    // spread over offsets 5, 261 and 517, and comes back as one opaque value.
    indexed.colourData.assign(768, 0);
    indexed.colourData[5] = 0x11;
    indexed.colourData[256 + 5] = 0x22;
    indexed.colourData[512 + 5] = 0x33;
    indexed.merged = {5, 5, 5, 0, 0, 0, 0, 5};
    ZGLImage image;
    ASSERT_EQ(DecodePSDBytes(psd_test::Build(indexed), image), 0);
    EXPECT_EQ(image.GetFormat(), ZorvikGL::formatFlagPalette | ZorvikGL::formatFlagAlpha | ZorvikGL::formatRGB);
    uint32_t palette[256];
    ASSERT_EQ(image.GetPaletteTable(palette, 256), 256u);
    EXPECT_EQ(palette[5], 0xFF112233u);
    // The rows hold palette indexes, one byte a pixel, and not the colours behind them.
    EXPECT_EQ(HexRows(image), (std::vector<std::string>{"05050500", "00000005"}));
  }
}

// The decoder: a document without layers is its merged image (one frame);
// maxFrames limits the frames and their time; group markers give empty
// frames without failing.
TEST_F(PSDFileReaderTest, DecoderFrames) {
  psd_test::Document flat;
  flat.channels = 4;
  flat.mergedCompression = 1;
  // PackBits data begins with a byte count for every row of every channel: 4 channels of 2 rows
  // make 8 counts, each 2 because a row is one run.
  for (int i = 0; i < 8; ++i) {
    psd_test::PutBE16(flat.merged, 2);
  }
  // 0xFD repeats the next byte 257 - 253 = 4 times, a whole row. Each value is written twice for
  // the channel's two rows, and the channels follow one another, red first.
  for (uint8_t v : {10, 20, 30, 255}) {
    flat.merged.insert(flat.merged.end(), {0xFD, v, 0xFD, v});
  }
  ZGLImage merged;
  ASSERT_EQ(DecodePSDBytes(psd_test::Build(flat), merged), 0);
  EXPECT_EQ(merged.GetFrameCount(), 1u);
  EXPECT_EQ(merged.GetFormat(), ZorvikGL::formatARGB);
  std::string expected;
  for (int i = 0; i < 8; ++i) {
    expected += "1e140aff";
  }
  EXPECT_EQ(BGRAHex(merged), expected);

  psd_test::Document five;
  // Five one-pixel layers at columns 0, 1, 2, 3 and 0, each with its own red, so a frame shows
  // which layer it came from.
  for (int i = 0; i < 5; ++i) {
    psd_test::Layer layer;
    layer.left = i % 4;
    layer.right = layer.left + 1;
    layer.bottom = 1;
    layer.channels = {psd_test::RawChannel(0, 1, 1, static_cast<uint8_t>(40 * i)), psd_test::RawChannel(1, 1, 1, 0),
                      psd_test::RawChannel(2, 1, 1, 0), psd_test::RawChannel(-1, 1, 1, 255)};
    five.layers.push_back(layer);
  }
  psd_test::Layer marker;  // a group's end marker: no pixels
  marker.blocks = psd_test::Block("lsct", {0, 0, 0, 3});
  // The marker becomes entry 1 and moves the later layers up by one, so layer i = 2, at column 2
  // with red 80 (0x50), is frame 3 below.
  five.layers.insert(five.layers.begin() + 1, marker);
  ZGLImage limited;
  ASSERT_EQ(DecodePSDBytes(psd_test::Build(five), limited, 2), 0);
  EXPECT_EQ(limited.GetFrameCount(), 2u);
  // Two frames of 33: the time covers the frames made, not the layers in the document.
  EXPECT_EQ(limited.GetTotalTime(), 66);
  ZGLImage all;
  ASSERT_EQ(DecodePSDBytes(psd_test::Build(five), all), 0);
  ASSERT_EQ(all.GetFrameCount(), 6u);
  ASSERT_EQ(all.SelectFrame(1, ZorvikGL::stereoBoth), 0);
  // The marker still takes a frame of the full 4 x 2 canvas: 8 clear pixels of 8 digits each.
  EXPECT_EQ(BGRAHex(all), std::string(64, '0'));
  ASSERT_EQ(all.SelectFrame(3, ZorvikGL::stereoBoth), 0);
  uint32_t pixel = 0;
  ASSERT_FALSE(all.GetPixel(&pixel, 2, 0));
  EXPECT_EQ(pixel, 0xFF500000u);
}

// Refused when opened: the header's kinds the reader does not take, and
// lengths or rectangles beyond their section, the file or the caps.
TEST_F(PSDFileReaderTest, RefusedDocuments) {
  // The change runs before the layer is copied into the document; a change made to the layer after
  // push_back would be lost.
  auto withLayer = [](auto change) {
    psd_test::Document d;
    psd_test::Layer layer;
    layer.bottom = 2;
    layer.right = 2;
    layer.channels = {psd_test::RawChannel(0, 2, 2, 1)};
    change(d, layer);
    d.layers.push_back(layer);
    return psd_test::Build(d);
  };
  // Takes the bytes by value, so good stays whole for the next case, and overwrites four of them
  // with the highest byte first: 0x10000 becomes 00 01 00 00.
  auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    return bytes;
  };
  const std::vector<uint8_t> good = withLayer([](psd_test::Document&, psd_test::Layer&) {});
  {
    // The unchanged document must open; otherwise the refusals below would prove nothing about the
    // one thing each case changes.
    OpenDocument document(good);
    ASSERT_EQ(document.opened, 0);
  }
  // The patched offsets are length fields and hold only for this layout: no colour data, no
  // resources, and one layer with one channel. A second channel would add 6 bytes to the layer
  // record and move the extra data length from 80 to 86. The mask case has a width of 0xFFFFFFFE,
  // which does not fit a signed 32-bit number, so subtracting its edges in 32 bits would overflow.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"version 2", withLayer([](psd_test::Document& d, psd_test::Layer&) { d.version = 2; })},
      {"CMYK", withLayer([](psd_test::Document& d, psd_test::Layer&) { d.mode = 4; })},
      {"bitmap mode", withLayer([](psd_test::Document& d, psd_test::Layer&) { d.mode = 0; })},
      {"16 bits", withLayer([](psd_test::Document& d, psd_test::Layer&) { d.depth = 16; })},
      {"no channels", withLayer([](psd_test::Document& d, psd_test::Layer&) { d.channels = 0; })},
      {"wider than the caps", withLayer([](psd_test::Document& d, psd_test::Layer&) { d.width = 40000; })},
      {"25 channels", withLayer([](psd_test::Document&, psd_test::Layer& l) { l.channels.assign(25, psd_test::RawChannel(0, 2, 2, 1)); })},
      {"layer beyond the caps", withLayer([](psd_test::Document&, psd_test::Layer& l) { l.right = 40000; })},
      {"layer turned inside out", withLayer([](psd_test::Document&, psd_test::Layer& l) { l.left = 5; })},
      {"mask beyond the caps",
       withLayer([](psd_test::Document&, psd_test::Layer& l) { l.mask = psd_test::MaskData(0, -0x7FFFFFFF, 1, 0x7FFFFFFF, 0); })},
      {"colour data beyond the file", patched(good, 26, 0x7FFFFFF0)},
      {"resources beyond the file", patched(good, 30, 0x10000)},
      {"section beyond the file", patched(good, 34, 0x10000)},
      {"layer information beyond its section", patched(good, 38, 0x10000)},
      {"channel beyond its section", patched(good, 64, 0x10000)},
      {"extra data beyond its section", patched(good, 80, 0x10000)},
      {"another signature", patched(good, 0, 0x38425051)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenDocument document(c.bytes);
    EXPECT_EQ(document.opened, 1);
    ZGLImage image;
    // The decoder must pass the refusal on instead of delivering an image without frames.
    EXPECT_EQ(DecodePSDBytes(c.bytes, image), 1);
  }
}

// Every prefix of a document: refused, or every layer whole.
TEST_F(PSDFileReaderTest, EveryTruncatedPrefix) {
  Convert({"rose:", "-resize", "12x8!", "-alpha", "set", Path("small.png")});
  // The first image is the composite, so the document has two layers, the second moved by (3, 2).
  Convert({Path("small.png"), Path("small.png"), "(", Path("small.png"), "-repage", "+3+2", ")", "-depth", "8",
           "-compress", "RLE", Path("small.psd")});
  const std::vector<uint8_t> bytes = ReadPSDFile(Path("small.psd"));
  ZGLImage full;
  ASSERT_EQ(DecodePSDBytes(bytes, full), 0);
  // The frames of the whole document are the measure for every prefix below.
  std::vector<std::string> fullFrames;
  for (unsigned f = 0; f < full.GetFrameCount(); ++f) {
    full.SelectFrame(f, ZorvikGL::stereoBoth);
    fullFrames.push_back(BGRAHex(full));
  }
  // Starts with the empty file and stops one byte short of the whole document.
  for (size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    ZGLImage image;
    const int result = DecodePSDBytes(prefix, image);
    ASSERT_TRUE(result == 0 || result == 1) << length;
    if (result == 0) {
      // A prefix may be accepted when the cut falls in the merged image, which is stored after the
      // layers. The layers must then all be there, pixel for pixel; a partly filled frame is a
      // failure.
      ASSERT_EQ(image.GetFrameCount(), fullFrames.size()) << length;
      for (unsigned f = 0; f < image.GetFrameCount(); ++f) {
        image.SelectFrame(f, ZorvikGL::stereoBoth);
        ASSERT_EQ(BGRAHex(image), fullFrames[f]) << length;
      }
    }
    OpenDocument document(prefix);
    if (document.opened == 0) {
      ZGLImage merged;
      // The result is left unchecked because the cut may lie within this data; the call only has
      // to come back, with any image memory released by the end of the test.
      document.reader.ReadMergedImage(&merged);
    }
  }
}

// Through the registry: the extension and the MIME type find the decoder.
TEST_F(PSDFileReaderTest, RegistryFindsThePSDDecoder) {
  // The lookups below need the registry to be filled, so this comes first.
  ZorvikGL::Initialize();
  // The extension is given in capitals and without a dot.
  ZorvikGL::ZGLImageDecoderInterface* byName = ZorvikGL::ZGLImageDecoderManager::FindByFileExtension(u"PSD");
  ASSERT_NE(byName, nullptr);
  EXPECT_TRUE(byName->IsKindOf(&ZorvikGL::ZGLPSDImageDecoder::m_RuntimeClass));
  // Both lookups must give the same decoder object, not just two of the same class.
  EXPECT_EQ(ZorvikGL::ZGLImageDecoderManager::FindByMIMEType(u"image/x-photoshop"), byName);
  ZorvikGL::Finalize();
}

}  // namespace
