// The video block coder against values worked out by hand: the colour
// weights, the chroma means, the quantiser's rounding, the luma DC
// prediction, the zig-zag order, the packing of blocks cut by the picture's
// edge, and whole blocks down to the bit. The coded values are read back
// with the test client's own gamma decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_byte_output.h"
#include "brimsol_test_video.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_int_dct.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace {

using BlockCoder = ZorvikGL::ZGLMediaStreamingServer::Instance;
using BlockTables = BlockCoder::QuantizerTables;

void FillBlockTables(BlockTables& tables, int16_t value) { std::fill(&tables[0][0], &tables[0][0] + 4 * 64, value); }

// Codes values with EncodeBlock and returns the flushed bytes.
std::string CodeTestBlock(std::vector<int16_t> values, int shift, int table, const BlockTables& tables) {
  SSystem::SArray<unsigned char> bytes;
  ZorvikGL::ZGLStreamingByteOutput output(bytes);
  OXMIR::ZGLEncodeBitStream bits(16384);
  bits.AttachOutputStream(&output);
  OXMIR::ZGLGammaEncodeContext gamma(&bits);
  EXPECT_EQ(BlockCoder::EncodeBlock(gamma, values.data(), shift, table, tables), BlockCoder::kBlockValues);
  EXPECT_EQ(bits.Flush(), 0);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<int16_t> DecodeBlockValues(const std::string& bytes) {
  std::vector<int16_t> values(BlockCoder::kBlockValues);
  EXPECT_TRUE(BrimsolTest::DecodeGammaValues(bytes, 0, values.data(), BlockCoder::kBlockValues));
  return values;
}

std::string BlockBytesHex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof(pair), "%02X ", c);
    text += pair;
  }
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

// A 32-bit image whose pixel (x, y) is pixel(x, y) (0xAARRGGBB).
template <class Pixel>
ZorvikGL::ZGLImageBuffer* NewBlockPicture(int width, int height, Pixel pixel) {
  const ZorvikGL::ZGLImageInfo info = ZorvikGL::ZGLScreenCapture::GetPictureInfo(width, height);
  ZorvikGL::ZGLImageBuffer* image = zglCreateImageBuffer(&info, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t value = pixel(x, y);
      std::memcpy(image->pPixels + y * image->pitchLine + x * 4, &value, 4);
    }
  }
  return image;
}

// The plane index of block row y, column x.
int BlockIndex(int y, int x) { return 64 * (2 * (y >= 8) + (x >= 8)) + 8 * (y % 8) + x % 8; }

TEST(VideoBlockCoder, ColourWeights) {
  struct Case {
    int b, g, r;
    int luma, blue, red;
  };
  const Case cases[] = {
      {200, 200, 200, 200, 0, 0},  // grey: no chroma
      {255, 0, 0, 32, 127, -21},   {0, 255, 0, 148, -85, -100}, {0, 0, 255, 75, -43, 121},
      {-3, -3, -3, -3, 0, 0},      // a difference block
      {255, -255, 255, -42, 169, 199},
  };
  for (bool sse2 : {false, true}) {
    for (const Case& c : cases) {
      int16_t samples[BlockCoder::kBlockSamples];
      std::fill(samples, samples + 256, c.b);
      std::fill(samples + 256, samples + 512, c.g);
      std::fill(samples + 512, samples + 768, c.r);
      sse2 ? BlockCoder::TransformColorSSE2(samples) : BlockCoder::TransformColorPlain(samples);
      for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(samples[i], c.luma) << c.b << " " << c.g << " " << c.r << " sse2 " << sse2;
        ASSERT_EQ(samples[256 + i], c.blue) << c.b << " " << c.g << " " << c.r;
        ASSERT_EQ(samples[512 + i], c.red) << c.b << " " << c.g << " " << c.r;
      }
    }
  }
}

TEST(VideoBlockCoder, PlainAndSSE2FormsAgreeOnEverySample) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> any(-32768, 32767), pixel(-255, 255);
  for (int round = 0; round < 2000; ++round) {
    int16_t plain[BlockCoder::kBlockSamples], sse2[BlockCoder::kBlockSamples];
    for (int16_t& s : plain) {
      s = static_cast<int16_t>(round % 2 == 0 ? any(random) : pixel(random));
    }
    std::memcpy(sse2, plain, sizeof(plain));
    BlockCoder::TransformColorPlain(plain);
    BlockCoder::TransformColorSSE2(sse2);
    ASSERT_EQ(std::memcmp(plain, sse2, sizeof(plain)), 0) << round;
  }
}

TEST(VideoBlockCoder, ChromaMeansRoundUpAtHalves) {
  int16_t samples[BlockCoder::kBlockSamples] = {};
  // Square (0, 0) of blue chroma: 1 1 1 2 -> 6 / 4 -> 1; square (7, 7) of
  // red chroma: -1 -1 -1 -2 -> -4 / 4 -> -1; square (3, 4) of red chroma
  // spans no sub-block edge: 2 2 2 3 -> 9 / 4 -> 2.
  const int16_t blue[4] = {1, 1, 1, 2}, red[4] = {-1, -1, -1, -2}, third[4] = {2, 2, 2, 3};
  const int corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    samples[256 + BlockIndex(corners[i][0], corners[i][1])] = blue[i];
    samples[512 + BlockIndex(14 + corners[i][0], 14 + corners[i][1])] = red[i];
    samples[512 + BlockIndex(6 + corners[i][0], 8 + corners[i][1])] = third[i];
  }
  samples[BlockIndex(15, 15)] = 77;
  int16_t values[BlockCoder::kBlockValues];
  BlockCoder::SubsampleChroma(values, samples);
  EXPECT_EQ(values[BlockIndex(15, 15)], 77);
  EXPECT_EQ(values[256], 1);
  EXPECT_EQ(values[320 + 63], -1);
  EXPECT_EQ(values[320 + 8 * 3 + 4], 2);
  int nonzero = 0;
  for (int i = 256; i < 384; ++i) {
    nonzero += values[i] != 0;
  }
  EXPECT_EQ(nonzero, 3);
}

TEST(VideoBlockCoder, QuantiserRoundsWithTheShift) {
  // Luma top-left all 25: its DC is 100, the others' predicted DC -100,
  // -100 and +100.
  struct Case {
    int shift;
    int16_t positive, negative;
  };
  for (const Case& c : {Case{0, 13, -12}, Case{1, 6, -6}, Case{2, 3, -3}}) {
    std::vector<int16_t> values(BlockCoder::kBlockValues, 0);
    std::fill(values.begin(), values.begin() + 64, 25);
    BlockTables tables;
    FillBlockTables(tables, 32);
    const std::vector<int16_t> coded = DecodeBlockValues(CodeTestBlock(values, c.shift, 0, tables));
    EXPECT_EQ(coded[0], c.positive) << c.shift;
    EXPECT_EQ(coded[64], c.negative) << c.shift;
    EXPECT_EQ(coded[128], c.negative) << c.shift;
    EXPECT_EQ(coded[192], c.positive) << c.shift;
  }
}

TEST(VideoBlockCoder, LumaDCValuesArePredicted) {
  // Rows of 4 equal samples give DC values of twice the sample.
  std::vector<int16_t> values(BlockCoder::kBlockValues, 0);
  const int16_t samples[4] = {5, 6, 7, 8};
  for (int block = 0; block < 4; ++block) {
    for (int row = 0; row < 8; ++row) {
      std::fill_n(values.begin() + 64 * block + 8 * row, 4, samples[block]);
    }
  }
  // Only the DC multiplier (256: no scaling) keeps anything.
  BlockTables tables;
  FillBlockTables(tables, 0);
  tables[0][0] = 256;
  const std::vector<int16_t> coded = DecodeBlockValues(CodeTestBlock(values, 0, 0, tables));
  EXPECT_EQ(coded[0], 10);
  EXPECT_EQ(coded[64], 2);
  EXPECT_EQ(coded[128], 4);
  EXPECT_EQ(coded[192], 0);
}

TEST(VideoBlockCoder, CoefficientsGoToTheirZigZagPosition) {
  // Rows all alike carry only horizontal frequencies (natural positions 0 to
  // 7); columns all alike only vertical ones (0, 8, ..., 56). A table that
  // keeps natural position k alone (256, no scaling) leaves one value, at
  // zig-zag position z(k); the chroma tables (1) keep nothing.
  const int expected[2][8] = {{0, 1, 5, 6, 14, 15, 27, 28}, {0, 2, 3, 9, 10, 20, 21, 35}};
  const int16_t ramp[8] = {-90, 40, 13, 77, -120, 3, 60, -8};
  for (int vertical = 0; vertical < 2; ++vertical) {
    std::vector<int16_t> values(BlockCoder::kBlockValues, 0);
    for (int i = 0; i < 64; ++i) {
      values[i] = ramp[vertical ? i / 8 : i % 8];
    }
    int16_t dct[64];
    std::copy(values.begin(), values.begin() + 64, dct);
    OXMIR::ForwardIntDCT8x8(dct);
    for (int f = 0; f < 8; ++f) {
      const int k = vertical ? 8 * f : f;
      BlockTables tables;
      FillBlockTables(tables, 0);
      tables[2][k] = 256;
      const std::vector<int16_t> coded = DecodeBlockValues(CodeTestBlock(values, 0, 2, tables));
      ASSERT_NE(dct[k], 0) << k;
      for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(coded[i], i == expected[vertical][f] ? dct[k] : 0) << "k " << k << " at " << i;
      }
    }
  }
}

TEST(VideoBlockCoder, WholeBlockTakesEveryPixelInPlace) {
  ZorvikGL::ZGLImageBuffer* image =
      NewBlockPicture(40, 20, [](int x, int y) { return 0xFF000000u | uint32_t(x + y) << 16 | uint32_t(y) << 8 | x; });
  int16_t samples[BlockCoder::kBlockSamples];
  BlockCoder::ExtractBlock(samples, image, 17, 3);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(samples[BlockIndex(y, x)], 17 + x);
      ASSERT_EQ(samples[256 + BlockIndex(y, x)], 3 + y);
      ASSERT_EQ(samples[512 + BlockIndex(y, x)], 20 + x + y);
    }
  }
  zglReleaseImageBuffer(image);
}

TEST(VideoBlockCoder, BlocksCutByTheEdgePackTheirRows) {
  // 21 x 19 pixels: the block at x = 16 = width - 5 keeps 5 columns, the
  // block at y = 16 = height - 3 keeps 3 rows.
  ZorvikGL::ZGLImageBuffer* image =
      NewBlockPicture(21, 19, [](int x, int y) { return uint32_t(y) << 8 | uint32_t(x); });
  int16_t samples[BlockCoder::kBlockSamples];
  BlockCoder::ExtractBlock(samples, image, 16, 0);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 5; ++column) {
      // Top-left sub-block: entries 0-4, 5-9, ...; bottom-left likewise.
      EXPECT_EQ(samples[5 * row + column], 16 + column);
      EXPECT_EQ(samples[256 + 5 * row + column], row);
      EXPECT_EQ(samples[128 + 5 * row + column], 16 + column);
      EXPECT_EQ(samples[256 + 128 + 5 * row + column], 8 + row);
    }
  }
  for (int quarter : {0, 2}) {
    for (int i = 40; i < 64; ++i) {
      EXPECT_EQ(samples[64 * quarter + i], 0) << i;
    }
  }
  for (int quarter : {1, 3}) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(samples[256 * plane + 64 * quarter + i], 0);
      }
    }
  }

  BlockCoder::ExtractBlock(samples, image, 0, 16);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(samples[i], i % 8);               // top-left: 3 rows of 8
    EXPECT_EQ(samples[256 + i], 16 + i / 8);
    EXPECT_EQ(samples[64 + i], 8 + i % 8);      // top-right
  }
  EXPECT_EQ(samples[24], 0);
  EXPECT_EQ(samples[128], 0);

  // The last block keeps 5 x 3 pixels in its top-left sub-block only.
  BlockCoder::ExtractBlock(samples, image, 16, 16);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(samples[i], 16 + i % 5);
    EXPECT_EQ(samples[256 + i], 16 + i / 5);
  }
  EXPECT_EQ(samples[15], 0);
  zglReleaseImageBuffer(image);
}

TEST(VideoBlockCoder, WholeBlocksDownToTheBit) {
  // By hand: a grey block of 200 has luma 200 and no chroma; its DC is
  // 4 x 200 = 800, quantised (800 x 32 + 128) >> 8 = 100; nothing else. Bits:
  // 1 (a non-zero first value), 0 (a run of 1), 0 (positive), 1110101110100
  // (100), 10111111111111110 (a run of 383 zeros), padded to a word.
  //
  // Quarters of grey 200, 100, 50 and 0: DC 800, 400, 200, 0, predicted
  // 800, -400, -600, 200, quantised 100, -50, -75, 25; each value is a run
  // of 1 followed by 63 zeros (11111111110), the last by 191 (101111111111110).
  struct Case {
    uint8_t greys[4];
    const char* bytes;
  };
  const Case cases[] = {
      {{200, 200, 200, 200}, "9D 74 BF FF 00 00 00 00"},
      {{200, 100, 50, 0}, "9D 74 FF CF 5C FF CD 77 BF F1 D6 BF FC 00 00 00"},
  };
  const bool processorForm = OXMIR::g_bUseSSE2;
  for (bool sse2 : {false, true}) {
    OXMIR::g_bUseSSE2 = sse2;
    for (const Case& c : cases) {
      ZorvikGL::ZGLImageBuffer* image = NewBlockPicture(16, 16, [&c](int x, int y) {
        const uint32_t grey = c.greys[2 * (y >= 8) + (x >= 8)];
        return 0xFF000000u | grey << 16 | grey << 8 | grey;
      });
      std::vector<int16_t> samples(BlockCoder::kBlockSamples), values(BlockCoder::kBlockValues);
      BlockCoder::ExtractBlock(samples.data(), image, 0, 0);
      BlockCoder::TransformColor(samples.data());
      BlockCoder::SubsampleChroma(values.data(), samples.data());
      BlockTables tables;
      FillBlockTables(tables, BlockCoder::kDefaultQuantizer);
      EXPECT_EQ(BlockBytesHex(CodeTestBlock(values, 0, 0, tables)), c.bytes) << "sse2 " << sse2;
      zglReleaseImageBuffer(image);
    }
  }
  OXMIR::g_bUseSSE2 = processorForm;
}

TEST(VideoBlockCoder, PlainAndSSE2CodingsAreTheSameBits) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> sample(-255, 255), multiplier(1, 64);
  const bool processorForm = OXMIR::g_bUseSSE2;
  for (int round = 0; round < 200; ++round) {
    int16_t samples[BlockCoder::kBlockSamples];
    for (int16_t& s : samples) {
      s = static_cast<int16_t>(sample(random));
    }
    BlockTables tables;
    for (auto& table : tables) {
      for (int16_t& m : table) {
        m = static_cast<int16_t>(multiplier(random));
      }
    }
    std::string coded[2];
    for (int form = 0; form < 2; ++form) {
      OXMIR::g_bUseSSE2 = form == 1;
      int16_t work[BlockCoder::kBlockSamples];
      std::memcpy(work, samples, sizeof(work));
      std::vector<int16_t> values(BlockCoder::kBlockValues);
      BlockCoder::TransformColor(work);
      BlockCoder::SubsampleChroma(values.data(), work);
      coded[form] = CodeTestBlock(values, round % 3, round % 2 == 0 ? 0 : 2, tables);
    }
    ASSERT_EQ(coded[0], coded[1]) << round;
  }
  OXMIR::g_bUseSSE2 = processorForm;
}

}  // namespace

namespace {

// One block of a picture as the single block of a kind-2 payload.
std::string SingleBlockVideoPayload(const ZorvikGL::ZGLImageBuffer* image, int shift, const BlockTables& tables) {
  std::vector<int16_t> samples(BlockCoder::kBlockSamples), values(BlockCoder::kBlockValues);
  BlockCoder::ExtractBlock(samples.data(), image, 0, 0);
  BlockCoder::TransformColor(samples.data());
  BlockCoder::SubsampleChroma(values.data(), samples.data());
  SSystem::SArray<unsigned char> bytes;
  ZorvikGL::ZGLStreamingByteOutput output(bytes);
  OXMIR::ZGLEncodeBitStream bits(16384);
  bits.AttachOutputStream(&output);
  OXMIR::ZGLGammaEncodeContext gamma(&bits);
  bits.PutNBits(0, 2);  // intra
  BlockCoder::EncodeBlock(gamma, values.data(), shift, 0, tables);
  bits.Flush();
  std::string payload(24, '\0');
  const uint32_t header[5] = {static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height), 0, 1, 0};
  for (int i = 0; i < 20; ++i) {
    payload[i] = static_cast<char>(header[i / 4] >> (8 * (i % 4)));
  }
  payload[20] = static_cast<char>(shift);
  return payload + std::string(bytes.begin(), bytes.end());
}

TEST(VideoBlockCoder, TheClientRebuildsTheBlock) {
  // Smooth colour with some noise, whole and cut by the edges; the client's
  // decoder (from the protocol alone) rebuilds it within the quantiser's
  // error, less as the shift grows.
  std::mt19937 random(5);
  const double floors[3] = {32, 29, 20};
  for (int round = 0; round < 90; ++round) {
    const int width = round % 3 == 0 ? 16 : 1 + static_cast<int>(random() % 16);
    const int height = round % 3 == 0 ? 16 : 1 + static_cast<int>(random() % 16);
    const int shift = round / 3 % 3;
    const int base[3] = {static_cast<int>(random() % 160), static_cast<int>(random() % 160), static_cast<int>(random() % 160)};
    std::vector<uint32_t> source;
    ZorvikGL::ZGLImageBuffer* image = NewBlockPicture(width, height, [&](int x, int y) {
      uint32_t pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const int value = base[c] + 3 * x + 2 * y * (c + 1) + static_cast<int>(random() % 9);
        pixel |= static_cast<uint32_t>(std::min(value, 255)) << (8 * c);
      }
      source.push_back(pixel & 0xFFFFFF);
      return pixel;
    });
    BlockTables tables;
    FillBlockTables(tables, BlockCoder::kDefaultQuantizer);
    BrimsolTest::TestVideoDecoder decoder;
    BrimsolTest::VideoFrame frame;
    ASSERT_TRUE(decoder.DecodePiece(SingleBlockVideoPayload(image, shift, tables), frame)) << round;
    ASSERT_EQ(frame.modes, std::vector<BrimsolTest::VideoBlockMode>{BrimsolTest::videoIntra});
    const double psnr = BrimsolTest::LumaPSNR(decoder.Picture(), source);
    const bool whole = width == 16 && height == 16;
    EXPECT_GE(psnr, whole && shift == 0 ? 38 : floors[shift]) << round << ": " << width << " x " << height << " shift " << shift;
    zglReleaseImageBuffer(image);
  }
}

// The samples (the coder's layout, cut blocks packed) of the picture's block
// at (0, 0) of columns × rows, as the test client rebuilt it (0xRRGGBB).
std::vector<int16_t> DecodedSamples(const std::vector<uint32_t>& picture, int width, int columns, int rows) {
  const auto image = NewBlockPicture(columns, rows, [&](int x, int y) {
    return 0xFF000000u | picture[static_cast<size_t>(y) * width + x];
  });
  std::vector<int16_t> samples(BlockCoder::kBlockSamples);
  BlockCoder::ExtractBlock(samples.data(), image, 0, 0);
  zglReleaseImageBuffer(image);
  return samples;
}

TEST(VideoBlockCoder, RebuiltPlanesAreTheClientsPictureIn420) {
  // Intra: the planes the server rebuilds are, to the level, the colour
  // weights and chroma means of what the test client decodes from the
  // protocol alone, whole and cut blocks, at every shift, colours near both
  // ends included (the client clamps them). Then a difference coded against
  // those planes moves the client's block to within 2 levels of the planes
  // the server makes of it, for pixels of moderate noise each (the worst
  // case for 4:2:0): the server takes the client's pixels before as the
  // planes give them back, which rounds each colour once more.
  std::mt19937 random(7);
  for (int round = 0; round < 120; ++round) {
    const int columns = round % 4 == 0 ? 16 : 1 + static_cast<int>(random() % 16);
    const int rows = round % 4 == 0 ? 16 : 1 + static_cast<int>(random() % 16);
    const int shift = round % 3;
    const int spread = round % 2 == 0 ? 40 : 255;
    std::vector<uint32_t> first, second;
    const auto paint = [&](std::vector<uint32_t>& into) {
      return NewBlockPicture(columns, rows, [&](int, int) {
        uint32_t pixel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
          pixel |= static_cast<uint32_t>(std::clamp<int>(static_cast<int>(random() % (spread + 1)) +
                                                             (round % 5 == 0 ? 255 - spread : 0),
                                                         0, 255))
                   << (8 * c);
        }
        into.push_back(pixel & 0xFFFFFF);
        return pixel;
      });
    };
    ZorvikGL::ZGLImageBuffer* image = paint(first);
    BlockTables tables;
    FillBlockTables(tables, BlockCoder::kDefaultQuantizer);
    BrimsolTest::TestVideoDecoder decoder;
    BrimsolTest::VideoFrame frame;
    ASSERT_TRUE(decoder.DecodePiece(SingleBlockVideoPayload(image, shift, tables), frame)) << round;
    std::vector<int16_t> samples(BlockCoder::kBlockSamples), values(BlockCoder::kBlockValues);
    BlockCoder::ExtractBlock(samples.data(), image, 0, 0);
    BlockCoder::TransformColor(samples.data());
    BlockCoder::SubsampleChroma(values.data(), samples.data());
    BlockCoder::QuantiseValues(values.data(), shift, 0, tables);
    uint8_t planes[BlockCoder::kPlaneBytes], expected[BlockCoder::kPlaneBytes];
    BlockCoder::RebuildPlanes(planes, values.data(), shift, 0, tables, columns, rows, false);
    std::vector<int16_t> shown = DecodedSamples(decoder.Picture(), decoder.Width(), columns, rows);
    BlockCoder::SamplesToPlanes(expected, shown.data());
    ASSERT_EQ(std::vector<uint8_t>(planes, planes + 384), std::vector<uint8_t>(expected, expected + 384))
        << round << ": " << columns << " x " << rows << " shift " << shift;
    zglReleaseImageBuffer(image);
    if (spread != 40) {
      // Noise over the whole range differs from the last picture beyond
      // any difference coding (such a block goes intra), and its pixels'
      // own chroma, which 4:2:0 drops, is far from what the planes give
      // back.
      continue;
    }

    // The next picture as a difference to the planes.
    image = paint(second);
    BlockCoder::ExtractBlock(samples.data(), image, 0, 0);
    BlockCoder::TransformColor(samples.data());
    BlockCoder::SubsampleChroma(values.data(), samples.data());
    std::vector<int16_t> before(BlockCoder::kBlockValues);
    BlockCoder::PlanesToValues(before.data(), planes);
    for (unsigned i = 0; i < BlockCoder::kBlockValues; ++i) {
      values[i] = static_cast<int16_t>(values[i] - before[i]);
    }
    std::vector<int16_t> coded = values;
    std::string payload = SingleBlockVideoPayload(image, shift, tables);
    // The block's bits as a difference: its mode, then the values.
    SSystem::SArray<unsigned char> bytes;
    {
      ZorvikGL::ZGLStreamingByteOutput output(bytes);
      OXMIR::ZGLEncodeBitStream bits(16384);
      bits.AttachOutputStream(&output);
      OXMIR::ZGLGammaEncodeContext gamma(&bits);
      bits.PutNBits(0x40000000u, 2);
      BlockCoder::EncodeBlock(gamma, coded.data(), shift, 2, tables);
      bits.Flush();
    }
    payload[16] = 1;
    payload = payload.substr(0, 24) + std::string(bytes.begin(), bytes.end());
    ASSERT_TRUE(decoder.DecodePiece(payload, frame)) << round;
    BlockCoder::RebuildPlanes(planes, coded.data(), shift, 2, tables, columns, rows, true);
    shown = DecodedSamples(decoder.Picture(), decoder.Width(), columns, rows);
    BlockCoder::SamplesToPlanes(expected, shown.data());
    for (unsigned i = 0; i < BlockCoder::kPlaneBytes; ++i) {
      const int server = i < 256 ? planes[i] : static_cast<int8_t>(planes[i]);
      const int client = i < 256 ? expected[i] : static_cast<int8_t>(expected[i]);
      ASSERT_LE(std::abs(server - client), 2)
          << round << ": " << columns << " x " << rows << " shift " << shift << " value " << i;
    }
    zglReleaseImageBuffer(image);
  }
}

}  // namespace
