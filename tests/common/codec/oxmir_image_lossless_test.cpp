// Lossless OXQ images: the records the codec takes, round trips of real
// images through every coder, search and destination format, the coded
// layout of small images, the row order, the reduced image, progress
// calls, difference frames and damaged or short data.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "common/codec/oxmir_frequency_model.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_image_arithmetic.h"
#include "common/codec/oxmir_image_lossless.h"
#include "common/codec/oxmir_int_dct.h"
#include "common/codec/oxmir_range_coder.h"
#include "image_test_support.h"
#include "support/allocation_meter.h"

namespace {

using namespace ImageTest;
using OXMIR::ZGLImageDecoder;
using OXMIR::ZGLImageEncoder;
using ZorvikGL::formatABGR;
using ZorvikGL::formatARGB;
using ZorvikGL::formatBGR;
using ZorvikGL::formatGray;
using ZorvikGL::formatRGB;

constexpr int32_t kOXQGamma = OXMIR::kImageGamma;
constexpr int32_t kOXQHuffman = OXMIR::kImageHuffman;
constexpr int32_t kOXQOXMIR = OXMIR::kImageOXMIR;
constexpr int32_t kOXQArchitectures[] = {kOXQGamma, kOXQHuffman, kOXQOXMIR};
constexpr uint32_t kOXQSearchFlags[] = {0, 0x10, 0x20, 0x30};

std::string ArchitectureName(int32_t nArchitecture) {
  return nArchitecture == kOXQGamma ? "gamma" : nArchitecture == kOXQHuffman ? "Huffman" : "OXMIR";
}

Image Crop(const Image& source, int32_t x0, int32_t y0, int32_t width, int32_t height) {
  Image image(source.nFormat, source.nBits, width, height);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image.Pixel(0, y), source.Pixel(x0, y0 + y), static_cast<size_t>(width) * source.BytesPerPixel());
  }
  return image;
}

// What a decoded destination of this format holds for a source coded with
// its own format type: channels 0 and 2 exchanged where one of the two is
// red-first and the other not, 255 in the fourth byte of 32-bit formats
// without alpha.
Image ExpectedPixels(const Image& source, uint32_t nDestinationFormat) {
  Image expected = source;
  expected.nFormat = nDestinationFormat;
  if (source.nBits < 24) {
    return expected;
  }
  const bool bSwap = ((source.nFormat & 0xFFFF) == 3) != ((nDestinationFormat & 0xFFFF) == 3);
  const bool bAlpha = (nDestinationFormat & ZorvikGL::formatFlagAlpha) != 0;
  for (int32_t y = 0; y < source.nHeight; ++y) {
    for (int32_t x = 0; x < source.nWidth; ++x) {
      uint8_t* p = expected.Pixel(x, y);
      if (bSwap) {
        std::swap(p[0], p[2]);
      }
      if (source.nBits == 32 && !bAlpha) {
        p[3] = 255;
      }
    }
  }
  return expected;
}

// Decoded 16-bit pixels keep the three 5-bit fields; bit 15 becomes 0.
Image Without16BitTopBit(Image image) {
  for (size_t i = 1; i < image.pixels.size(); i += 2) {
    image.pixels[i] &= 0x7F;
  }
  return image;
}

class LosslessFixtures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_photo = new Image(LoadPng(FixtureFiles("photo_").at(0), true));
    s_screen = new Image(LoadPng(FixtureFiles("screen_").at(0), true));
    s_alpha = new Image(LoadPng(FixtureFiles("alpha_").at(0), true));
    s_grey = new Image(LoadPng(FixtureFiles("grey_").at(0)));
    s_palette = new Image(LoadPng(FixtureFiles("palette_").back()));
  }
  static void TearDownTestSuite() {
    for (Image* p : {s_photo, s_screen, s_alpha, s_grey, s_palette}) {
      delete p;
    }
  }
  static Image* s_photo;
  static Image* s_screen;
  static Image* s_alpha;
  static Image* s_grey;
  static Image* s_palette;
};
Image* LosslessFixtures::s_photo;
Image* LosslessFixtures::s_screen;
Image* LosslessFixtures::s_alpha;
Image* LosslessFixtures::s_grey;
Image* LosslessFixtures::s_palette;

// Every coder, every search and every destination format: a crop of a
// photo, a screenshot, an image with alpha, a grey and a palette image come
// back exactly, also from a frame whose format type names the other order
// of red and blue than its source's.
TEST_F(LosslessFixtures, RoundTripMatrix) {
  struct Destination {
    const char* pName;
    const Image* pSource;  // crop of this fixture, converted to the depth
    uint32_t nFormat;      // the source's and the destination's code
    uint32_t nBits;
    uint32_t nFrameType = 0;  // the information's format type; 0: nFormat
  };
  const Destination destinations[] = {
      {"palette 8", s_palette, formatRGB, 8},    {"grey 8", s_grey, formatGray, 8},
      {"5-5-5 16", s_photo, formatRGB, 16},      {"code 1, 24", s_photo, formatRGB, 24},
      {"code 3, 24", s_screen, formatBGR, 24},   {"code 1, 32", s_screen, formatRGB, 32},
      {"code 3, 32", s_photo, formatBGR, 32},    {"code 1 alpha, 32", s_alpha, formatARGB, 32},
      {"code 3 alpha, 32", s_alpha, formatABGR, 32},
      {"code 1 in a code 3 frame, 32", s_photo, formatRGB, 32, formatBGR},
      {"code 3 in a code 1 frame, 24", s_screen, formatBGR, 24, formatRGB},
  };
  for (const Destination& d : destinations) {
    const Image& fixture = *d.pSource;
    ASSERT_GE(fixture.nWidth, 120);
    ASSERT_GE(fixture.nHeight, 80);
    Image source = Crop(fixture, fixture.nWidth / 3, fixture.nHeight / 3, 67, 45);
    if (fixture.nBits == 32) {
      source = ConvertDepth(source, d.nBits, d.nFormat);
    }
    source.nFormat = d.nFormat;
    Image expected = ExpectedPixels(source, d.nFormat);
    if (d.nBits == 16) {
      expected = Without16BitTopBit(expected);
    }
    for (int32_t nArchitecture : kOXQArchitectures) {
      for (uint32_t nFlags : kOXQSearchFlags) {
        SCOPED_TRACE(testing::Message() << d.pName << ", " << ArchitectureName(nArchitecture) << ", flags 0x"
                                        << std::hex << nFlags);
        IMAGE_INFORMATION info = LosslessInfoOf(source, nArchitecture);
        info.dwFormatType = d.nFrameType != 0 ? d.nFrameType : info.dwFormatType;
        const std::vector<uint8_t> bytes = Encode(info, source, nFlags);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.size() % 4, 0u);
        Image decoded(d.nFormat, d.nBits, source.nWidth, source.nHeight, 0xA5);
        ASSERT_EQ(Decode(info, bytes, decoded), 0);
        EXPECT_EQ(FirstDifference(expected, decoded), "");
      }
    }
  }
}

// Whole fixture images in their own form (palette indices, grey, colour
// with or without alpha) through each coder; the screenshots also with
// the two shorter searches.
TEST_F(LosslessFixtures, WholeFixturesComeBackExactly) {
  for (const std::string& path : FixtureFiles("")) {
    const bool bScreen = BaseName(path).rfind("screen_", 0) == 0;
    const Image source = LoadPng(path, bScreen);
    ASSERT_GT(source.nWidth, 0) << path;
    for (int32_t nArchitecture : kOXQArchitectures) {
      for (uint32_t nFlags : {0u, 0x10u, 0x30u}) {
        if (nFlags != 0 && !bScreen) {
          continue;
        }
        SCOPED_TRACE(testing::Message() << BaseName(path) << ", " << ArchitectureName(nArchitecture) << ", flags 0x"
                                        << std::hex << nFlags);
        const IMAGE_INFORMATION info = LosslessInfoOf(source, nArchitecture);
        const std::vector<uint8_t> bytes = Encode(info, source, nFlags);
        Image decoded(source.nFormat, source.nBits, source.nWidth, source.nHeight, 0xA5);
        ASSERT_EQ(Decode(info, bytes, decoded), 0);
        EXPECT_EQ(FirstDifference(source, decoded), "");
      }
    }
  }
}

// Sizes that leave partial blocks at the right and bottom, one pixel, a
// long thin image, and block edges from 2 to 256.
TEST(LosslessImageTest, SizesAndBlockDegrees) {
  struct Case {
    int32_t nWidth;
    int32_t nHeight;
    uint32_t nDegree;
  };
  const Case cases[] = {{10, 10, 3}, {17, 33, 3}, {1, 1, 3}, {4000, 3, 3}, {3, 700, 3},
                        {40, 40, 4}, {9, 13, 1}, {300, 260, 8}, {16, 16, 2}};
  for (const Case& c : cases) {
    const Image source = GradientImage(c.nWidth, c.nHeight, formatARGB);
    for (int32_t nArchitecture : kOXQArchitectures) {
      SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight << ", degree " << c.nDegree << ", "
                                      << ArchitectureName(nArchitecture));
      const IMAGE_INFORMATION info = LosslessInfoOf(source, nArchitecture, c.nDegree);
      Image decoded(formatARGB, 32, c.nWidth, c.nHeight);
      ASSERT_EQ(Decode(info, Encode(info, source), decoded), 0);
      EXPECT_EQ(FirstDifference(source, decoded), "");
    }
  }
}

// The SSE2 form of the 8x8 prediction undo gives the plain form's bytes,
// and a whole image decodes the same with either.
TEST(LosslessImageTest, SSE2AndPlainPredictionUndoAgree) {
  std::mt19937 random(77);
  for (int nTrial = 0; nTrial < 200; ++nTrial) {
    const unsigned nChannels = 1 + random() % 4;
    const bool bHorizontal = random() % 2 != 0;
    std::vector<uint8_t> block = CodecTest::Pattern(64 * nChannels, random());
    std::vector<uint8_t> left = CodecTest::Pattern(8 * nChannels, random());
    std::vector<uint8_t> upper = CodecTest::Pattern(8 * nChannels, random());
    std::vector<uint8_t> plainBlock = block, plainLeft = left, plainUpper = upper;
    OXMIR::g_bUseSSE2 = true;
    OXMIR::UndoPredictions(block.data(), nChannels, 3, bHorizontal, left.data(), upper.data());
    OXMIR::UndoPredictionsPlain(plainBlock.data(), nChannels, 3, bHorizontal, plainLeft.data(), plainUpper.data());
    ASSERT_EQ(block, plainBlock);
    ASSERT_EQ(left, plainLeft);
    ASSERT_EQ(upper, plainUpper);
  }
  const Image source = NoiseImage(formatRGB, 24, 45, 30, 5);
  const IMAGE_INFORMATION info = LosslessInfoOf(source, kOXQHuffman);
  const std::vector<uint8_t> bytes = Encode(info, source);
  Image plain(formatRGB, 24, 45, 30);
  OXMIR::g_bUseSSE2 = false;
  EXPECT_EQ(Decode(info, bytes, plain), 0);
  OXMIR::g_bUseSSE2 = true;
  EXPECT_EQ(FirstDifference(source, plain), "");
}

// Reads a lossless stream as the format lays it out, with the coders on
// their own: the operation of every block (0 for images that code none)
// and its bytes. Fails the test when the layout does not hold.
struct ParsedBlock {
  uint32_t nOperation;
  std::vector<uint8_t> bytes;
};

std::vector<ParsedBlock> ParseLossless(const std::vector<uint8_t>& coded, int32_t nArchitecture, unsigned nBlocks,
                                       unsigned nUnit, bool bOperations, uint64_t* pBitsUsed = nullptr) {
  CodecTest::MemoryInputStream input(coded);
  OXMIR::ZGLDecodeBitStream bitStream(4096);
  bitStream.AttachInputStream(&input);
  const uint32_t dwHeader = bitStream.GetNBits(32);
  const uint32_t dwExpected = nArchitecture == kOXQGamma     ? 0x01000000
                              : nArchitecture == kOXQHuffman ? 0x08000008
                                                             : 0x10000008;
  EXPECT_EQ(dwHeader, dwExpected);
  EXPECT_EQ(bitStream.GetBit(), 0);
  OXMIR::ZGLGammaDecodeContext gamma(&bitStream);
  OXMIR::ZGLHuffmanDecodeContext huffman(&bitStream);
  OXMIR::ZGLOXMIRDecodeContext oxmir(&bitStream);
  OXMIR::HUFFMAN_TREE tree;
  tree.Initialize();
  OXMIR::FREQUENCY_MODEL model;
  model.Initialize();
  if (nArchitecture == kOXQHuffman) {
    huffman.PrepareToDecode(1);
  } else if (nArchitecture == kOXQOXMIR) {
    oxmir.PrepareToDecode();
  }
  std::vector<ParsedBlock> blocks(nBlocks);
  for (ParsedBlock& block : blocks) {
    block.bytes.resize(nUnit);
    OXMIR::ZGLAbstractDecodeContext* pReader = &gamma;
    block.nOperation = 0;
    if (nArchitecture == kOXQGamma) {
      if (bOperations) {
        block.nOperation = bitStream.GetNBits(4) | 0xC0;
      }
      gamma.PrepareToDecode();
    } else if (nArchitecture == kOXQHuffman) {
      block.nOperation = bOperations ? huffman.DecodeSymbol(&tree) : 0;
      pReader = &huffman;
    } else {
      int nSymbol = 0;
      if (bOperations) {
        EXPECT_TRUE(oxmir.DecodeSymbolValue(&model, nSymbol));
      }
      block.nOperation = static_cast<uint32_t>(nSymbol);
      pReader = &oxmir;
    }
    EXPECT_EQ(pReader->Read(block.bytes.data(), nUnit), nUnit);
  }
  EXPECT_FALSE(bitStream.HasEnded());
  if (pBitsUsed != nullptr) {
    *pBitsUsed = bitStream.GetBitsTaken();
  }
  return blocks;
}

// A 16x16 RGB image with the gamma coder and 8x8 blocks: the 33-bit header,
// then four blocks, each a 4-bit operation and one gamma block, and the
// padding to a whole word.
TEST(LosslessLayoutTest, GammaImageOfFourBlocks) {
  const Image source = ConvertDepth(GradientImage(16, 16), 24, formatRGB);
  const std::vector<uint8_t> coded = Encode(LosslessInfoOf(source, kOXQGamma), source);
  uint64_t nBitsUsed = 0;
  const std::vector<ParsedBlock> blocks = ParseLossless(coded, kOXQGamma, 4, 192, true, &nBitsUsed);
  EXPECT_EQ((nBitsUsed + 31) / 32 * 4, coded.size());
  for (const ParsedBlock& block : blocks) {
    EXPECT_EQ(block.nOperation & 0xF0, 0xC0u);
  }
}

// A flat image: with the gamma coder every block is predicted both ways
// and only the first block holds non-zero bytes; the other coders keep the
// vertical prediction alone below the first block row, where the
// horizontal step gains nothing. Flags 0x30 predict every block both ways.
TEST(LosslessLayoutTest, FlatImageOperations) {
  // No channel operation makes the colour's bytes cheaper.
  Image source(formatRGB, 24, 32, 24);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      uint8_t* p = source.Pixel(x, y);
      p[0] = 16, p[1] = 200, p[2] = 96;
    }
  }
  const unsigned nBlocks = 4 * 3;
  {
    SCOPED_TRACE("gamma");
    const auto blocks = ParseLossless(Encode(LosslessInfoOf(source, kOXQGamma), source), kOXQGamma, nBlocks, 192, true);
    for (unsigned i = 0; i < nBlocks; ++i) {
      EXPECT_EQ(blocks[i].nOperation, 0xC0u) << "block " << i;
      if (i > 0) {
        EXPECT_EQ(std::count(blocks[i].bytes.begin(), blocks[i].bytes.end(), 0), 192) << "block " << i;
      }
    }
  }
  for (int32_t nArchitecture : {kOXQHuffman, kOXQOXMIR}) {
    SCOPED_TRACE(ArchitectureName(nArchitecture));
    const IMAGE_INFORMATION info = LosslessInfoOf(source, nArchitecture);
    auto blocks = ParseLossless(Encode(info, source), nArchitecture, nBlocks, 192, true);
    for (unsigned i = 4; i < nBlocks; ++i) {
      EXPECT_EQ(blocks[i].nOperation, 0x80u) << "block " << i;
    }
    blocks = ParseLossless(Encode(info, source, 0x30), nArchitecture, nBlocks, 192, true);
    for (unsigned i = 0; i < nBlocks; ++i) {
      EXPECT_EQ(blocks[i].nOperation, 0xC0u) << "block " << i;
    }
  }
}

// Flags 0x30 give every block of a real image both predictions and nothing
// else, with every coder.
TEST_F(LosslessFixtures, FixedSearchCodesBothPredictionsOnly) {
  const Image source = Crop(*s_photo, 0, 0, 64, 40);
  for (int32_t nArchitecture : kOXQArchitectures) {
    SCOPED_TRACE(ArchitectureName(nArchitecture));
    const auto blocks =
        ParseLossless(Encode(LosslessInfoOf(source, nArchitecture), source, 0x30), nArchitecture, 8 * 5, 192, true);
    for (const ParsedBlock& block : blocks) {
      EXPECT_EQ(block.nOperation, 0xC0u);
    }
  }
}

// Palette images code their bytes as they are, grey images are predicted
// both ways; neither codes an operation.
TEST_F(LosslessFixtures, OneChannelImagesCodeNoOperations) {
  const Image palette = Crop(*s_palette, 0, 0, 16, 8);
  auto blocks = ParseLossless(Encode(LosslessInfoOf(palette, kOXQGamma), palette), kOXQGamma, 2, 64, false);
  for (unsigned b = 0; b < 2; ++b) {
    for (unsigned y = 0; y < 8; ++y) {
      EXPECT_EQ(std::memcmp(blocks[b].bytes.data() + 8 * y, palette.Pixel(8 * static_cast<int32_t>(b), y), 8), 0);
    }
  }
  const Image grey = Crop(*s_grey, 100, 100, 16, 8);
  blocks = ParseLossless(Encode(LosslessInfoOf(grey, kOXQHuffman), grey), kOXQHuffman, 2, 64, false);
  // Both predictions: the first byte is the sample itself, the next ones
  // the horizontal differences of the first row.
  EXPECT_EQ(blocks[0].bytes[0], grey.Pixel(0, 0)[0]);
  EXPECT_EQ(blocks[0].bytes[1], static_cast<uint8_t>(grey.Pixel(1, 0)[0] - grey.Pixel(0, 0)[0]));
}

// Rows go to the destination's last row first when the sign of the height
// and flag bit 0 disagree; the encoder reads a negative height's rows from
// the source's last, so without flag bit 0 the image comes back upright.
TEST(LosslessImageTest, RowOrder) {
  const Image source = GradientImage(24, 20);
  Image flipped(formatRGB, 32, 24, 20);
  for (int32_t y = 0; y < 20; ++y) {
    std::memcpy(flipped.Pixel(0, 19 - y), source.Pixel(0, y), 24 * 4);
  }
  struct Case {
    int32_t nHeight;
    uint32_t nFlags;
    bool bFlipped;
  };
  EXPECT_EQ(Encode(LosslessInfo(kOXQOXMIR, formatRGB, 24, -20, 32), source),
            Encode(LosslessInfo(kOXQOXMIR, formatRGB, 24, 20, 32), flipped));
  for (const Case& c : {Case{20, 0, false}, Case{20, 1, true}, Case{-20, 0, false}, Case{-20, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "height " << c.nHeight << ", flags " << c.nFlags);
    const IMAGE_INFORMATION info = LosslessInfo(kOXQOXMIR, formatRGB, 24, c.nHeight, 32);
    Image decoded(formatRGB, 32, 24, 20);
    ASSERT_EQ(Decode(info, Encode(info, source), decoded, c.nFlags), 0);
    EXPECT_EQ(FirstDifference(c.bFlipped ? flipped : source, decoded, 3), "");
  }
}

// Flag 0x1000 stores the top-left sample of each block: an image smaller
// by the block edge, which a destination of that size takes.
TEST(LosslessImageTest, ReducedImage) {
  for (auto [nWidth, nHeight] : {std::pair{64, 64}, std::pair{70, 9}}) {
    const Image source = GradientImage(nWidth, nHeight, formatARGB);
    const IMAGE_INFORMATION info = LosslessInfoOf(source, kOXQHuffman);
    const std::vector<uint8_t> bytes = Encode(info, source);
    const int32_t nReducedWidth = (nWidth + 7) / 8;
    const int32_t nReducedHeight = (nHeight + 7) / 8;
    Image reduced(formatARGB, 32, nReducedWidth, nReducedHeight);
    ASSERT_EQ(Decode(info, bytes, reduced, 0x1000), 0);
    for (int32_t y = 0; y < nReducedHeight; ++y) {
      for (int32_t x = 0; x < nReducedWidth; ++x) {
        EXPECT_EQ(std::memcmp(reduced.Pixel(x, y), source.Pixel(8 * x, 8 * y), 4), 0) << x << ", " << y;
      }
    }
    Image tooSmall(formatARGB, 32, nReducedWidth - 1, nReducedHeight);
    EXPECT_EQ(Decode(info, bytes, tooSmall, 0x1000), 1);
  }
}

class RecordingDecoder : public ZGLImageDecoder {
 public:
  int OnDecodedBlock(const ZorvikGL::ZGLImageRect& rect) override {
    rects.push_back(rect);
    return rects.size() == nStopAt ? nStopResult : 0;
  }
  std::vector<ZorvikGL::ZGLImageRect> rects;
  size_t nStopAt = 0;
  int nStopResult = 0;
};

class RecordingEncoder : public ZGLImageEncoder {
 public:
  int OnEncodedBlock(unsigned nRow, unsigned nColumn) override {
    blocks.emplace_back(nRow, nColumn);
    return blocks.size() == nStopAt ? nStopResult : 0;
  }
  std::vector<std::pair<unsigned, unsigned>> blocks;
  size_t nStopAt = 0;
  int nStopResult = 0;
};

// Each stored block is reported with the pixels it covered; a non-zero
// result ends the work and comes back unchanged, the blocks before it stored.
TEST(LosslessImageTest, ProgressCallsAndTheirResults) {
  const Image source = GradientImage(20, 12);
  const IMAGE_INFORMATION info = LosslessInfoOf(source, kOXQGamma);
  RecordingEncoder encoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  const std::vector<uint8_t> bytes = Encode(encoder, source, 0);
  const std::vector<std::pair<unsigned, unsigned>> order = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  EXPECT_EQ(encoder.blocks, order);
  encoder.blocks.clear();
  encoder.nStopAt = 4;
  encoder.nStopResult = 2;
  int nResult = 0;
  Encode(encoder, source, 0, &nResult);
  EXPECT_EQ(nResult, 2);
  EXPECT_EQ(encoder.blocks.size(), 4u);

  RecordingDecoder decoder;
  ASSERT_EQ(decoder.Initialize(info), 0);
  Image decoded(formatRGB, 32, 20, 12);
  ASSERT_EQ(Decode(decoder, bytes, decoded), 0);
  const int32_t expected[6][4] = {{0, 0, 8, 8}, {8, 0, 8, 8}, {16, 0, 4, 8}, {0, 8, 8, 4}, {8, 8, 8, 4}, {16, 8, 4, 4}};
  ASSERT_EQ(decoder.rects.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const ZorvikGL::ZGLImageRect& r = decoder.rects[i];
    EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.w, r.h}), std::vector<int32_t>(expected[i], expected[i] + 4));
  }
  decoder.rects.clear();
  decoder.nStopAt = 3;
  decoder.nStopResult = 5;
  Image partial(formatRGB, 32, 20, 12, 0xA5);
  EXPECT_EQ(Decode(decoder, bytes, partial), 5);
  EXPECT_EQ(decoder.rects.size(), 3u);
  EXPECT_EQ(std::memcmp(partial.Pixel(16, 7), ExpectedPixels(source, formatRGB).Pixel(16, 7), 16), 0);
  EXPECT_EQ(partial.Pixel(0, 8)[0], 0xA5);
}

// The first version decodes gamma-coded images only.
TEST(LosslessImageTest, FirstVersionWithTheGammaCoder) {
  const Image source = GradientImage(30, 17);
  IMAGE_INFORMATION info = LosslessInfoOf(source, kOXQGamma);
  info.dwVersion = OXMIR::kImageLosslessVersion1;
  Image decoded(formatRGB, 32, 30, 17);
  ASSERT_EQ(Decode(info, Encode(info, source), decoded), 0);
  EXPECT_EQ(FirstDifference(ExpectedPixels(source, formatRGB), decoded), "");
}

// The operation table sent before the blocks, which the encoders never
// write: with the gamma coder its 4-bit entries and then one gamma block
// for all blocks; with the Huffman coder single symbols of the decoder's
// own tree; with the OXMIR coder no model codes it, so it is refused.
TEST(LosslessImageTest, OperationTableUpFront) {
  // Two 8x8 blocks whose every decoded byte is 1 under operation 0xC0:
  // running sums across, then down, give (x + 1) * (y + 1).
  const unsigned nUnit = 192;
  std::vector<uint8_t> ones(2 * nUnit, 1);
  auto build = [&](int32_t nArchitecture) {
    CodecTest::MemoryOutputStream output;
    OXMIR::ZGLEncodeBitStream bitStream(64);
    bitStream.AttachOutputStream(&output);
    // Options bit 0: the operation table comes first.
    const uint32_t dwKind = nArchitecture == kOXQGamma ? 0x01000100 : 0x08000108;
    bitStream.PutNBits(dwKind, 32);
    if (nArchitecture == kOXQGamma) {
      bitStream.PutNBits(0, 4);
      bitStream.PutNBits(0, 4);
      bitStream.PutNBits(0, 1);
      OXMIR::ZGLGammaEncodeContext gamma(&bitStream);
      EXPECT_EQ(gamma.Write(ones.data(), 2 * nUnit), 2 * nUnit);
      EXPECT_EQ(gamma.Flush(), 0);
    } else {
      OXMIR::HUFFMAN_TREE tree;
      tree.Initialize();
      OXMIR::ZGLHuffmanEncodeContext huffman(&bitStream);
      huffman.PrepareToEncode(1);
      EXPECT_EQ(huffman.EncodeSymbol(&tree, 0xC0), 0);
      EXPECT_EQ(huffman.EncodeSymbol(&tree, 0xC0), 0);
      bitStream.PutNBits(0, 1);
      huffman.PrepareToEncode(1);
      EXPECT_EQ(huffman.Write(ones.data(), 2 * nUnit), 2 * nUnit);
      EXPECT_EQ(huffman.Flush(), 0);
    }
    return output.Bytes();
  };
  for (int32_t nArchitecture : {kOXQGamma, kOXQHuffman}) {
    SCOPED_TRACE(ArchitectureName(nArchitecture));
    Image decoded(formatRGB, 24, 16, 8);
    ASSERT_EQ(Decode(LosslessInfo(nArchitecture, formatRGB, 16, 8, 24), build(nArchitecture), decoded), 0);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        const uint8_t nExpected = static_cast<uint8_t>((x + 1) * (y + 1));
        EXPECT_EQ(decoded.Pixel(x, y)[0], nExpected);
        EXPECT_EQ(decoded.Pixel(x, y)[2], nExpected);
      }
    }
  }
  Image decoded(formatRGB, 24, 16, 8);
  EXPECT_EQ(Decode(LosslessInfo(kOXQOXMIR, formatRGB, 16, 8, 24), build(kOXQHuffman), decoded), 1);
}

// Records the codec refuses, each before allocating anything large.
TEST(LosslessImageTest, RefusedRecords) {
  struct Case {
    const char* pName;
    IMAGE_INFORMATION info;
    int nDecoder;
    int nEncoder;
  };
  auto with = [](auto change) {
    IMAGE_INFORMATION info = LosslessInfo(kOXQHuffman, formatRGB, 640, 480, 32);
    change(info);
    return info;
  };
  const Case cases[] = {
      {"valid", with([](auto&) {}), 0, 0},
      {"first version, gamma", with([](auto& i) { i.dwVersion = 0x00020100, i.nArchitecture = kOXQGamma; }), 0, 0},
      {"first version, Huffman", with([](auto& i) { i.dwVersion = 0x00020100; }), 1, 1},
      {"first version, OXMIR", with([](auto& i) { i.dwVersion = 0x00020100, i.nArchitecture = kOXQOXMIR; }), 1, 1},
      {"version 0x00020300", with([](auto& i) { i.dwVersion = 0x00020300; }), 1, 1},
      {"architecture -2", with([](auto& i) { i.nArchitecture = -2; }), 1, 1},
      {"transformation 2", with([](auto& i) { i.dwTransformation = 2; }), 1, 1},
      {"block degree 0", with([](auto& i) { i.nBlockDegree = 0; }), 1, 1},
      {"block degree 4", with([](auto& i) { i.nBlockDegree = 4; }), 0, 0},
      {"block degree 8", with([](auto& i) { i.nBlockDegree = 8; }), 0, 0},
      {"block degree 9", with([](auto& i) { i.nBlockDegree = 9; }), 1, 1},
      {"block degree 40", with([](auto& i) { i.nBlockDegree = 40; }), 1, 1},
      {"width 0", with([](auto& i) { i.nWidth = 0; }), 1, 1},
      {"height 0", with([](auto& i) { i.nHeight = 0; }), 1, 1},
      {"width 2^31", with([](auto& i) { i.nWidth = 0x80000000u; }), 1, 1},
      {"width 65536", with([](auto& i) { i.nWidth = 65536, i.nHeight = 1; }), 1, 1},
      {"width 65535", with([](auto& i) { i.nWidth = 65535, i.nHeight = 1; }), 0, 0},
      {"height INT_MIN", with([](auto& i) { i.nHeight = INT_MIN; }), 1, 1},
      {"height -65536", with([](auto& i) { i.nHeight = -65536; }), 1, 1},
      {"65535 x 65535", with([](auto& i) { i.nWidth = 65535, i.nHeight = 65535; }), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    AllocationMeter meter;
    ZGLImageDecoder decoder;
    ZGLImageEncoder encoder;
    EXPECT_EQ(decoder.Initialize(c.info), c.nDecoder);
    EXPECT_EQ(encoder.Initialize(c.info), c.nEncoder);
    if (c.nDecoder != 0) {
      EXPECT_LT(meter.Largest(), 64u * 1024);
      Image destination(formatRGB, 32, 4, 4);
      EXPECT_EQ(Decode(decoder, std::vector<uint8_t>(64, 0), destination), 1);
    }
  }
}

// Destinations that cannot take the image are refused before anything is
// read, and nothing is written to them.
TEST(LosslessImageTest, RefusedDestinations) {
  const Image source = GradientImage(32, 16);
  const IMAGE_INFORMATION info = LosslessInfoOf(source, kOXQGamma);
  const std::vector<uint8_t> bytes = Encode(info, source);
  struct Case {
    const char* pName;
    uint32_t nFormat;
    uint32_t nBits;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nExtraPitch;
    int nResult;
  };
  const Case cases[] = {
      {"exact", formatRGB, 32, 32, 16, 0, 0},
      {"larger, with a wider pitch", formatRGB, 32, 40, 20, 12, 0},
      {"one column short", formatRGB, 32, 31, 16, 4, 1},
      {"one row short", formatRGB, 32, 32, 15, 0, 1},
      {"pitch too small", formatRGB, 32, 32, 16, -1, 1},
      {"side by side, half width", formatRGB | ZorvikGL::formatFlagSideBySide, 32, 16, 16, 64, 0},
      {"side by side, too narrow", formatRGB | ZorvikGL::formatFlagSideBySide, 32, 15, 16, 68, 1},
      {"4 bits per pixel", formatRGB, 4, 32, 16, 16, 1},
      {"48 bits per pixel", formatRGB, 48, 32, 16, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    Image destination(c.nFormat, c.nBits, c.nWidth, c.nHeight, 0xA5, c.nExtraPitch);
    if (c.nBits == 4) {
      destination.nPitch = 16;
      destination.pixels.assign(16 * 16, 0xA5);
    }
    ZGLImageDecoder decoder;
    ASSERT_EQ(decoder.Initialize(info), 0);
    CodecTest::MemoryInputStream input(bytes);
    OXMIR::ZGLDecodeBitStream bitStream(4096);
    bitStream.AttachInputStream(&input);
    ZorvikGL::ZGLImageInfo record = destination.Record();
    if (c.nBits == 4) {
      record.pitchPixel = 1;
    }
    EXPECT_EQ(decoder.DecodeImage(record, destination.pixels.data(), bitStream, 0), c.nResult);
    if (c.nResult != 0) {
      EXPECT_EQ(input.Reads(), 0u);
      EXPECT_EQ(std::count(destination.pixels.begin(), destination.pixels.end(), 0xA5),
                static_cast<ptrdiff_t>(destination.pixels.size()));
    } else {
      Image visible = Crop(destination, 0, 0, 32, 16);
      EXPECT_EQ(FirstDifference(ExpectedPixels(source, formatRGB), visible), "");
    }
  }
  ZGLImageDecoder idle;
  Image destination(formatRGB, 32, 32, 16);
  EXPECT_EQ(Decode(idle, bytes, destination), 1);
  ZorvikGL::ZGLImageInfo record = destination.Record();
  CodecTest::MemoryInputStream input(bytes);
  OXMIR::ZGLDecodeBitStream bitStream(4096);
  bitStream.AttachInputStream(&input);
  ZGLImageDecoder decoder;
  ASSERT_EQ(decoder.Initialize(info), 0);
  EXPECT_EQ(decoder.DecodeImage(record, nullptr, bitStream, 0), 1);
}

// Sources the encoder cannot read give 1 with nothing written.
TEST(LosslessImageTest, RefusedSources) {
  const IMAGE_INFORMATION info = LosslessInfo(kOXQGamma, formatRGB, 32, 16, 32);
  ZGLImageEncoder encoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  for (auto [nBits, nWidth] : {std::pair{12u, 32}, std::pair{32u, 31}}) {
    Image source(formatRGB, nBits == 12 ? 16 : nBits, nWidth, 16);
    CodecTest::MemoryOutputStream output;
    OXMIR::ZGLEncodeBitStream bitStream(64);
    bitStream.AttachOutputStream(&output);
    ZorvikGL::ZGLImageInfo record = source.Record();
    record.depth = nBits;
    EXPECT_EQ(encoder.EncodeImage(record, source.pixels.data(), bitStream, 0), 1);
    EXPECT_EQ(bitStream.GetBitCount(), 0);
    EXPECT_TRUE(output.Bytes().empty());
  }
  ZGLImageEncoder idle;
  int nResult = 0;
  Encode(idle, GradientImage(32, 16), 0, &nResult);
  EXPECT_EQ(nResult, 1);
}

// A write that the stream takes short ends the encoding with 1.
TEST(LosslessImageTest, ShortWriteFails) {
  const Image source = NoiseImage(formatRGB, 32, 64, 64, 3);
  for (int32_t nArchitecture : kOXQArchitectures) {
    ZGLImageEncoder encoder;
    ASSERT_EQ(encoder.Initialize(LosslessInfoOf(source, nArchitecture)), 0);
    CodecTest::MemoryOutputStream output(100);
    OXMIR::ZGLEncodeBitStream bitStream(16);
    bitStream.AttachOutputStream(&output);
    const ZorvikGL::ZGLImageInfo record = source.Record();
    EXPECT_EQ(encoder.EncodeImage(record, source.pixels.data(), bitStream, 0), 1) << ArchitectureName(nArchitecture);
  }
}

// Lossless movie frames: the difference to a reference is coded and added
// back to it when decoded; a 32-bit destination without alpha, or with
// alpha that the image does not code, keeps its fourth byte.
TEST(LosslessImageTest, DifferenceFramesAddToTheDestination) {
  struct Case {
    uint32_t nImageFormat;
    uint32_t nDestinationFormat;
    uint32_t nBits;
  };
  for (const Case& c : {Case{formatRGB, formatRGB, 24}, Case{formatRGB, formatRGB, 32},
                        Case{formatARGB, formatARGB, 32}, Case{formatRGB, formatARGB, 32}}) {
    SCOPED_TRACE(testing::Message() << "formats " << std::hex << c.nImageFormat << " into " << c.nDestinationFormat
                                    << std::dec << ", " << c.nBits << " bits");
    const Image reference =
        ConvertDepth(NoiseImage(c.nDestinationFormat, 32, 37, 21, 7), c.nBits, c.nDestinationFormat);
    Image frame = reference;
    for (int32_t y = 5; y < 15; ++y) {
      for (int32_t x = 3; x < 30; ++x) {
        frame.Pixel(x, y)[0] ^= 0x5A;
        frame.Pixel(x, y)[1] += 3;
      }
    }
    Image difference = frame;
    ZorvikGL::ZGLImageBuffer differenceBuffer = difference.Buffer();
    Image referenceCopy = reference;
    ZorvikGL::ZGLImageBuffer referenceBuffer = referenceCopy.Buffer();
    ASSERT_EQ(OXMIR::SubtractImageBuffer(differenceBuffer, referenceBuffer), 0);
    difference.nFormat = c.nImageFormat;
    const IMAGE_INFORMATION info = LosslessInfoOf(difference, kOXQOXMIR);
    Image decoded = reference;
    ASSERT_EQ(Decode(info, Encode(info, difference), decoded, 0x2), 0);
    EXPECT_EQ(FirstDifference(frame, decoded), "");
  }
}

// Short data fails with 1 at every word boundary; the blocks reported
// before the failure hold the image's pixels. Flipped bits give 0 or 1 and
// stay inside the destination.
TEST_F(LosslessFixtures, DamagedData) {
  const Image source = Crop(*s_screen, 8, 8, 40, 24);
  for (int32_t nArchitecture : kOXQArchitectures) {
    SCOPED_TRACE(ArchitectureName(nArchitecture));
    const IMAGE_INFORMATION info = LosslessInfoOf(source, nArchitecture);
    const std::vector<uint8_t> bytes = Encode(info, source);
    RecordingDecoder decoder;
    ASSERT_EQ(decoder.Initialize(info), 0);
    for (size_t nCut = 0; nCut < bytes.size(); nCut += 4) {
      SCOPED_TRACE(testing::Message() << "cut at " << nCut << " of " << bytes.size());
      decoder.rects.clear();
      Image decoded(formatRGB, 32, 40, 24, 0xA5);
      ASSERT_EQ(Decode(decoder, std::vector<uint8_t>(bytes.begin(), bytes.begin() + nCut), decoded), 1);
      for (const ZorvikGL::ZGLImageRect& r : decoder.rects) {
        for (int32_t y = r.y; y < r.y + r.h; ++y) {
          EXPECT_EQ(std::memcmp(decoded.Pixel(r.x, y), source.Pixel(r.x, y), static_cast<size_t>(r.w) * 4), 0);
        }
      }
    }
    std::mt19937 random(static_cast<uint32_t>(nArchitecture));
    for (int nTrial = 0; nTrial < 300; ++nTrial) {
      std::vector<uint8_t> damaged = bytes;
      for (int k = 0; k <= nTrial % 4; ++k) {
        damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      }
      Image decoded(formatRGB, 32, 40, 24, 0, 8);
      const int nResult = Decode(decoder, damaged, decoded, random() % 2);
      EXPECT_TRUE(nResult == 0 || nResult == 1);
      for (int32_t y = 0; y < 24; ++y) {
        EXPECT_EQ(std::count(decoded.pixels.begin() + y * decoded.nPitch + 160,
                             decoded.pixels.begin() + (y + 1) * decoded.nPitch, 0),
                  8);
      }
    }
  }
}

// Random bytes under random valid records: 0 or 1, never a write outside
// the destination.
TEST(LosslessImageTest, RandomBytes) {
  std::mt19937 random(1234);
  for (int nTrial = 0; nTrial < 400; ++nTrial) {
    const int32_t nArchitecture = kOXQArchitectures[random() % 3];
    const uint32_t formats[] = {formatRGB, formatBGR, formatGray, formatARGB};
    const uint32_t nFormat = formats[random() % 4];
    const uint32_t nBits = nFormat == formatARGB ? 32 : std::array<uint32_t, 4>{8, 16, 24, 32}[random() % 4];
    const int32_t nWidth = 1 + static_cast<int32_t>(random() % 40);
    const int32_t nHeight = 1 + static_cast<int32_t>(random() % 40);
    IMAGE_INFORMATION info = LosslessInfo(nArchitecture, nFormat, nWidth, nHeight, nBits, 1 + random() % 4);
    std::vector<uint8_t> bytes = CodecTest::Pattern(4 * (random() % 200), random());
    if (!bytes.empty() && random() % 2 != 0) {
      // A valid header, so the blocks themselves are read.
      const uint8_t nKind = nArchitecture == kOXQGamma ? 1 : nArchitecture == kOXQHuffman ? 8 : 16;
      bytes[0] = nKind, bytes[1] = 0, bytes[2] = 0, bytes[3] = nKind == 1 ? 0 : 8;
      if (bytes.size() > 4) {
        bytes[4] &= 0x7F;
      }
    }
    Image destination(nFormat, nBits, nWidth, nHeight, 0, 4);
    const int nResult = Decode(info, bytes, destination, random() % 4);
    EXPECT_TRUE(nResult == 0 || nResult == 1);
    for (int32_t y = 0; y < nHeight; ++y) {
      const auto pSlack = destination.pixels.begin() + (y + 1) * destination.nPitch - 4;
      EXPECT_EQ(std::count(pSlack, pSlack + 4, 0), 4);
    }
  }
}

}  // namespace
