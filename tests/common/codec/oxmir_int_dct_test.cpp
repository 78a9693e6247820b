// 8x8 integer DCT: the known blocks, agreement with the cosine formula, the
// plain and SSE2 forms bit for bit, and a photograph through the video path
// (forward DCT, gamma coding, decoding, inverse DCT).
#include "common/codec/oxmir_int_dct.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "support/source_path.h"

namespace {

using Block = std::array<int16_t, 64>;

struct Form {
  const char* name;
  void (*forward)(int16_t*);
  void (*inverse)(int16_t*);
};
const Form kForms[] = {
    {"plain", OXMIR::ForwardIntDCT8x8Plain, OXMIR::InverseIntDCT8x8Plain},
    {"SSE2", OXMIR::ForwardIntDCT8x8SSE2, OXMIR::InverseIntDCT8x8SSE2},
};

TEST(IntDCTTest, AConstantBlockGivesFourTimesItsValueAtDC) {
  for (const Form& form : kForms) {
    for (int v : {-4095, -255, -1, 0, 1, 7, 128, 255, 4095}) {
      Block block;
      block.fill(static_cast<int16_t>(v));
      form.forward(block.data());
      EXPECT_EQ(block[0], 4 * v) << form.name << " " << v;
      for (int i = 1; i < 64; ++i) {
        ASSERT_EQ(block[i], 0) << form.name << " " << v << " at " << i;
      }
    }
  }
}

TEST(IntDCTTest, ADCOnlyBlockInvertsToTheTwoStepProduct) {
  for (const Form& form : kForms) {
    for (int D : {-4095, -1000, -3, -1, 1, 5, 1024, 4095}) {
      Block block{};
      block[0] = static_cast<int16_t>(D);
      form.inverse(block.data());
      int nExpected = ((D * 16385) >> 14) * 16385 >> 16;
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(block[i], nExpected) << form.name << " D " << D << " at " << i;
      }
    }
  }
}

// b[v][u] ~ 1/4 k_u k_v sum_y sum_x b[y][x] cos(pi (2x+1) u / 16) cos(pi (2y+1) v / 16),
// k_0 = 1/2; the two arithmetic shifts floor, so the result lies a little
// below the exact value.
TEST(IntDCTTest, ForwardFollowsTheCosineFormula) {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> sample(-256, 255);
  for (int nRound = 0; nRound < 200; ++nRound) {
    Block block;
    for (int16_t& v : block) {
      v = static_cast<int16_t>(sample(random));
    }
    Block coefficients = block;
    OXMIR::ForwardIntDCT8x8(coefficients.data());
    for (int v = 0; v < 8; ++v) {
      for (int u = 0; u < 8; ++u) {
        double dSum = 0;
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            dSum += block[8 * y + x] * std::cos(std::numbers::pi * (2 * x + 1) * u / 16) * std::cos(std::numbers::pi * (2 * y + 1) * v / 16);
          }
        }
        double dExpected = 0.25 * (u == 0 ? 0.5 : 1.0) * (v == 0 ? 0.5 : 1.0) * dSum;
        ASSERT_NEAR(coefficients[8 * v + u], dExpected - 1.0, 2.0) << "v " << v << " u " << u;
      }
    }
  }
}

// The sanitizer build runs this too: a million blocks through both forms of
// both transforms, most within the codecs' range, the rest over the whole
// 16-bit range where sums wrap and stores saturate.
TEST(IntDCTTest, PlainAndSSE2FormsAreBitIdentical) {
  std::mt19937_64 random(9);
  for (int nBlock = 0; nBlock < 1000000; ++nBlock) {
    Block block;
    bool bFullRange = nBlock % 8 == 7;
    for (int i = 0; i < 64; i += 4) {
      uint64_t nBits = random();
      for (int j = 0; j < 4; ++j, nBits >>= 16) {
        // Within range: 12 bits of magnitude and a sign.
        int nWide = static_cast<int16_t>(nBits);
        block[i + j] = static_cast<int16_t>(bFullRange ? nWide : (nWide & 0xFFF) * (nWide < 0 ? -1 : 1));
      }
    }
    if (nBlock < 4) {
      block.fill(nBlock % 2 ? 32767 : -32768);  // the extremes of both passes
    }
    Block plain = block;
    Block vector = block;
    if (nBlock % 2 == 0) {
      OXMIR::ForwardIntDCT8x8Plain(plain.data());
      OXMIR::ForwardIntDCT8x8SSE2(vector.data());
    } else {
      OXMIR::InverseIntDCT8x8Plain(plain.data());
      OXMIR::InverseIntDCT8x8SSE2(vector.data());
    }
    ASSERT_EQ(plain, vector) << "block " << nBlock;
  }
}

TEST(IntDCTTest, DispatchFollowsTheSelector) {
  std::mt19937 random(10);
  std::uniform_int_distribution<int> anyValue(-32768, 32767);
  Block block;
  for (int16_t& v : block) {
    v = static_cast<int16_t>(anyValue(random));
  }
  bool bSaved = OXMIR::g_bUseSSE2;
  for (bool bSSE2 : {false, true}) {
    OXMIR::g_bUseSSE2 = bSSE2;
    Block dispatched = block;
    Block direct = block;
    OXMIR::ForwardIntDCT8x8(dispatched.data());
    (bSSE2 ? OXMIR::ForwardIntDCT8x8SSE2 : OXMIR::ForwardIntDCT8x8Plain)(direct.data());
    EXPECT_EQ(dispatched, direct);
    OXMIR::InverseIntDCT8x8(dispatched.data());
    (bSSE2 ? OXMIR::InverseIntDCT8x8SSE2 : OXMIR::InverseIntDCT8x8Plain)(direct.data());
    EXPECT_EQ(dispatched, direct);
  }
  OXMIR::g_bUseSSE2 = bSaved;
}

std::vector<uint8_t> LoadPhotograph() {
  std::ifstream file(ZorvikTest::SourcePath("tests/data/codec/photo_gray_128x128.raw"), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// FNV-1a: a fingerprint of the coded bytes, so that any change of the bits
// the remote viewer receives shows.
uint32_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) {
    h = (h ^ b) * 16777619u;
  }
  return h;
}

// The photograph's 256 blocks, level-shifted to -128 .. 127, each coded as one
// gamma block of its 64 coefficients into one bit stream, then decoded and
// transformed back. The coefficients come back exactly; the samples within
// the rounding of the two transforms. Error bounds, size and fingerprint are
// the ones recorded when the transforms were written.
TEST(IntDCTTest, APhotographRoundTripsThroughTheVideoPath) {
  std::vector<uint8_t> photo = LoadPhotograph();
  ASSERT_EQ(photo.size(), 128u * 128u);
  std::vector<Block> blocks;
  for (int by = 0; by < 16; ++by) {
    for (int bx = 0; bx < 16; ++bx) {
      Block block;
      for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<int16_t>(photo[(8 * by + i / 8) * 128 + 8 * bx + i % 8] - 128);
      }
      blocks.push_back(block);
    }
  }

  CodecTest::MemoryOutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  OXMIR::ZGLGammaEncodeContext encoder(&writer);
  std::vector<Block> coefficients;
  for (const Block& block : blocks) {
    Block c = block;
    OXMIR::ForwardIntDCT8x8(c.data());
    ASSERT_EQ(encoder.EncodeSymbols16(c.data(), 64), 64u);
    coefficients.push_back(c);
  }
  ASSERT_EQ(encoder.Flush(), 0);
  EXPECT_EQ(output.Bytes().size(), 11760u);
  EXPECT_EQ(Fingerprint(output.Bytes()), 0xB6E447CCu);

  CodecTest::MemoryInputStream input(output.Bytes());
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  OXMIR::ZGLGammaDecodeContext decoder(&reader);
  int nMaxError = 0;
  int64_t nTotalError = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    Block decoded;
    decoder.PrepareToDecode();
    ASSERT_EQ(decoder.DecodeSymbols16(decoded.data(), 64), 64u);
    ASSERT_EQ(decoded, coefficients[b]) << "block " << b;
    OXMIR::InverseIntDCT8x8(decoded.data());
    for (int i = 0; i < 64; ++i) {
      int nError = std::abs(decoded[i] - blocks[b][i]);
      nMaxError = std::max(nMaxError, nError);
      nTotalError += nError;
    }
  }
  EXPECT_LE(nMaxError, 7);
  EXPECT_LE(double(nTotalError) / (128 * 128), 0.82);
}

}  // namespace
