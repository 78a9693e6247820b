// Lossy OXQ images: the dequantisation and quantisation rules, the coded
// layout of small images, rate and quality of every preset on real images,
// parallel and SSE2 decoding against sequential and plain decoding, and
// damaged or short data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_image_lossy.h"
#include "common/codec/oxmir_int_dct.h"
#include "common/codec/oxmir_transform.h"
#include "image_test_support.h"

namespace {

using namespace ImageTest;
using OXMIR::ZGLImageDecoder;
using OXMIR::ZGLImageEncoder;
using ZorvikGL::formatARGB;
using ZorvikGL::formatBGR;
using ZorvikGL::formatGray;
using ZorvikGL::formatRGB;

// Code byte q: steps and shift per the format's rule.
TEST(LossyKernelTest, DequantisationSteps) {
  uint8_t table[64];
  // The entries run from 0 to 189, so table[k] + 1 is at most 190 and the largest product below,
  // 190 << 4 = 3040 for code 8, still fits 16 bits.
  for (unsigned k = 0; k < 64; ++k) {
    table[k] = static_cast<uint8_t>(k * 3);
  }
  struct Case {
    int8_t nCode;
    int nFactor;  // (Q + 1) * factor, before the left shift
    int nLeft;
    unsigned nShift;
  };
  // An even code q stands for the factor 2^(q/2) and an odd one for 1.5 * 2^((q-1)/2), where the
  // 1.5 is written as 3 with one more right shift. Code 3 gives (3 << 1) >> 1 = 3, code -3 gives 3
  // >> 3 = 0.375 and code 8 gives 1 << 4 = 16. For -128 and -127 the right shift stops at 31
  // instead of growing to 64 or 65.
  const Case cases[] = {{3, 3, 1, 1}, {-4, 1, 0, 2}, {-3, 3, 0, 3}, {0, 1, 0, 0}, {1, 3, 0, 1},
                        {-1, 3, 0, 2}, {8, 1, 4, 0}, {-128, 1, 0, 31}, {-127, 3, 0, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.nCode));
    OXMIR::DequantisationSteps steps;
    OXMIR::ComputeDequantisationSteps(table, c.nCode, steps);
    EXPECT_EQ(steps.nShift, c.nShift);
    for (unsigned k = 0; k < 64; ++k) {
      EXPECT_EQ(steps.steps[k], static_cast<int16_t>(((table[k] + 1) * c.nFactor) << c.nLeft));
    }
  }
  // Shifts of 16 or more leave nothing in 16 bits.
  OXMIR::DequantisationSteps steps;
  // Code 40 asks for a left shift of 20. Entry 5 is (15 + 1) << 20, whose low 16 bits are all
  // zero.
  OXMIR::ComputeDequantisationSteps(table, 40, steps);
  EXPECT_EQ(steps.steps[5], 0);
  // Code 127 is odd and asks for a left shift of 63, more than a 32-bit integer has bits. The
  // steps still have to come out as 0, and the right shift stays at the 1 of the positive odd
  // codes.
  OXMIR::ComputeDequantisationSteps(table, 127, steps);
  EXPECT_EQ(steps.steps[63], 0);
  EXPECT_EQ(steps.nShift, 1u);
}

// The plain and SSE2 kernels give the same bytes on any input.
TEST(LossyKernelTest, SSE2AndPlainKernelsAgree) {
  // The fixed seed makes a failing trial repeat on the next run. Adding or removing a random()
  // call changes the data of everything drawn after it.
  std::mt19937 random(5);
  for (int nTrial = 0; nTrial < 300; ++nTrial) {
    const std::vector<uint8_t> table = CodecTest::Pattern(64, random());
    // The coefficients of six blocks lie interleaved, so one block is read with a spacing of 6
    // from an offset of 0 to 5. The last byte touched is 5 + 63 * 6 = 383, the end of the 384
    // bytes.
    const std::vector<uint8_t> coefficients = CodecTest::Pattern(64 * 6, random());
    OXMIR::DequantisationSteps steps;
    OXMIR::ComputeDequantisationSteps(table.data(), static_cast<int8_t>(random()), steps);
    int16_t fast[64];
    int16_t plain[64];
    // This flag is global and another test switches it off for a while, so it is set here for the
    // kernels compared in this loop.
    OXMIR::g_bUseSSE2 = true;
    OXMIR::DequantiseBlock(fast, reinterpret_cast<const int8_t*>(coefficients.data()) + nTrial % 6, 6, steps);
    OXMIR::DequantiseBlockPlain(plain, reinterpret_cast<const int8_t*>(coefficients.data()) + nTrial % 6, 6, steps);
    ASSERT_EQ(std::vector<int16_t>(fast, fast + 64), std::vector<int16_t>(plain, plain + 64));

    int16_t block[64];
    for (int16_t& v : block) {
      // Values from -600 to 599 lie beyond both ends of the signed and the unsigned byte range, so
      // limiting to a byte is compared as well as plain copying.
      v = static_cast<int16_t>(static_cast<int>(random() % 1200) - 600);
    }
    // The remainders by 2 and 3 go through all four combinations within any six trials: trial 0
    // has both flags, 1 neither, 2 only the unsigned one and 3 only the doubled one.
    const bool bUnsigned = nTrial % 2 == 0;
    const bool bDouble = nTrial % 3 == 0;
    // Both planes start with the same filler and are compared whole, so a byte written outside the
    // block by one kernel shows up too. The offset of 3 makes the destination unaligned.
    std::vector<uint8_t> planeFast(16 * 40, 7);
    std::vector<uint8_t> planePlain(16 * 40, 7);
    OXMIR::StoreBlockToPlane(planeFast.data() + 3, 40, block, bUnsigned, bDouble);
    OXMIR::StoreBlockToPlanePlain(planePlain.data() + 3, 40, block, bUnsigned, bDouble);
    ASSERT_EQ(planeFast, planePlain);

    // Widths of 1 to 40 pixels include rows shorter than a vector and rows that leave a remainder
    // after the last full vector.
    const unsigned nPixels = 1 + random() % 40;
    const std::vector<uint8_t> y = CodecTest::Pattern(nPixels, random());
    const std::vector<uint8_t> u = CodecTest::Pattern(nPixels, random());
    const std::vector<uint8_t> v = CodecTest::Pattern(nPixels, random());
    const std::vector<uint8_t> a = CodecTest::Pattern(nPixels, random());
    const bool bDifference = nTrial % 2 == 1;
    // The difference conversion adds to the pixels already in the row, so both kernels must start
    // from identical contents.
    std::vector<uint8_t> rowFast = CodecTest::Pattern(4 * nPixels, random());
    std::vector<uint8_t> rowPlain = rowFast;
    OXMIR::ConvertPlaneRow(rowFast.data(), y.data(), u.data(), v.data(), a.data(), nPixels, bDifference);
    OXMIR::ConvertPlaneRowPlain(rowPlain.data(), y.data(), u.data(), v.data(), a.data(), nPixels, bDifference);
    ASSERT_EQ(rowFast, rowPlain);
  }
}

// The colour conversion of one pixel, ordinary and difference.
TEST(LossyKernelTest, ColourConversion) {
  const uint8_t y = 100;
  // Chroma is a signed value kept in an unsigned byte: -20 is stored as 236.
  const uint8_t u = static_cast<uint8_t>(-20);
  const uint8_t v = 30;
  const uint8_t a = 77;
  uint8_t pixel[4] = {};
  OXMIR::ConvertPlaneRowPlain(pixel, &y, &u, &v, &a, 1, false);
  // Bytes are in the order blue, green, red, alpha. Here blue is 100 - 35 = 65, green 100 - 15 =
  // 85 and red 100 + 45 = 145.
  EXPECT_EQ(pixel[0], 100 + ((7 * -20) >> 2));
  EXPECT_EQ(pixel[1], 100 - ((3 * -20 + 6 * 30) >> 3));
  EXPECT_EQ(pixel[2], 100 + ((3 * 30) >> 1));
  EXPECT_EQ(pixel[3], 77);
  const uint8_t zero = 0;
  OXMIR::ConvertPlaneRowPlain(pixel, &zero, &zero, &zero, &zero, 1, false);
  EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{0, 0, 0, 0}));
  // In difference mode the row holds the prediction and the planes hold half the change, so every
  // term counts twice. Blue is 10 - 10 - 70 = -70, held at 0; green is 200 - 10 - 30 = 160; red is
  // 250 - 10 + 90 = 330, held at 255; alpha is 100 + 2 * 3 = 106.
  uint8_t predicted[4] = {10, 200, 250, 100};
  const uint8_t dy = static_cast<uint8_t>(-5);
  const uint8_t da = 3;
  OXMIR::ConvertPlaneRowPlain(predicted, &dy, &u, &v, &da, 1, true);
  EXPECT_EQ(predicted[0], std::max(0, 10 - 10 + ((14 * -20) >> 2)));
  EXPECT_EQ(predicted[1], 200 - 10 - ((6 * -20 + 12 * 30) >> 3));
  EXPECT_EQ(predicted[2], 255);
  EXPECT_EQ(predicted[3], 106);
}

// The default luminance curve: DC step 2 and the last entry 8; lapped
// images refine the odd block rows.
TEST(LossyKernelTest, QuantisationTables) {
  OXMIR::IMAGE_ENCODER_PARAMETER parameters;
  OXMIR::SetDefaultImageParameters(parameters);
  // The first 64 entries are for luminance and the next 64 for chroma, in scan order. A byte holds
  // the step less one, so steps of 1 to 256 fit, while the reciprocal is that of the step itself:
  // step 8 gives byte 7 and 0.125.
  uint8_t bytes[128];
  float reciprocals[128];
  OXMIR::BuildQuantisationTables(parameters, 1.0f, false, bytes, reciprocals);
  EXPECT_EQ(bytes[0] + 1, 2);
  EXPECT_EQ(bytes[63] + 1, 8);
  EXPECT_FLOAT_EQ(reciprocals[63], 0.125f);
  EXPECT_EQ(bytes[64] + 1, 3);  // chroma low 0.3: 1 / 0.3 = 3.33
  uint8_t lapped[128];
  OXMIR::BuildQuantisationTables(parameters, 1.0f, true, lapped, reciprocals);
  // Scan position 2 (A = 0.384, b = 3) is block position (1, 0): an odd row,
  // an even column, so A times 1.4 gives b = 2; scan position 4 (A = 0.312,
  // b = 3) is (1, 1): A times 1.75 gives 2.
  EXPECT_EQ(bytes[2] + 1, 3);
  EXPECT_EQ(lapped[2] + 1, 2);
  EXPECT_EQ(bytes[4] + 1, 3);
  EXPECT_EQ(lapped[4] + 1, 2);
  EXPECT_EQ(lapped[1], bytes[1]);  // position (0, 1): row 0 stays
  // The step is 1 / A rounded to a whole number and held between 1 and 256. 0.00005 would give
  // 20000 and becomes 256, 0.0039 gives 256.4 and so 256, and 2.0 gives 0.5, which is brought up
  // to 1.
  EXPECT_EQ(OXMIR::QuantisationStep(0.00005f), 256u);
  EXPECT_EQ(OXMIR::QuantisationStep(0.004f), 250u);
  EXPECT_EQ(OXMIR::QuantisationStep(0.0039f), 256u);
  EXPECT_EQ(OXMIR::QuantisationStep(2.0f), 1u);
  EXPECT_EQ(OXMIR::QuantisationStep(0.4f), 2u);  // 2.5 to the even 2
}

// The scale code: its scale, and its rise when the largest scaled value
// would not fit a byte.
TEST(LossyKernelTest, LevelsAndRateControl) {
  EXPECT_FLOAT_EQ(OXMIR::LevelScale(0), 1.0f);
  // The encoder's scale is the reciprocal of the factor the decoder applies for the same code.
  // Code -3 dequantises with 3 / 8 = 0.375, so the encoder multiplies by 1 / 0.375. The two rules
  // must change together.
  EXPECT_FLOAT_EQ(OXMIR::LevelScale(-3), 1.0f / 0.375f);
  EXPECT_FLOAT_EQ(OXMIR::LevelScale(3), 1.0f / 3.0f);
  struct Case {
    float fMax;
    int nRise;
  };
  // The maximum is already scaled for code -2, and each rise divides it further: by 1.5, 2, 3, 4,
  // 6 and 8 in all for one to six rises. The code rises until the result is at most 128. 192 / 1.5
  // is exactly 128, so one rise is enough; 300 / 2 = 150 is too large and 300 / 3 = 100 fits; 1000
  // / 6 is about 167, so it takes the sixth.
  for (const Case& c : {Case{128, 0}, Case{150, 1}, Case{192, 1}, Case{250, 2}, Case{300, 3}, Case{1000, 6}}) {
    EXPECT_EQ(OXMIR::RaiseLevel(-2, c.fMax), -2 + c.nRise) << c.fMax;
  }
  // Below the lower bound the scale is (lower / size)^0.85, above the upper bound (upper /
  // size)^0.8. Results are held between 0.125 and 32. Zero comes back for a size within the
  // bounds, for bounds that are both 0 and for a lower bound above the upper one.
  EXPECT_FLOAT_EQ(OXMIR::RateControlScale(6000, 8000, 4000), static_cast<float>(std::pow(1.5, 0.85)));
  EXPECT_FLOAT_EQ(OXMIR::RateControlScale(6000, 8000, 10000), static_cast<float>(std::pow(0.8, 0.8)));
  EXPECT_EQ(OXMIR::RateControlScale(6000, 8000, 7000), 0.0f);
  EXPECT_EQ(OXMIR::RateControlScale(6000, 8000, 10), 32.0f);
  EXPECT_EQ(OXMIR::RateControlScale(6000, 8000, 1000000), 0.125f);
  EXPECT_EQ(OXMIR::RateControlScale(0, 0, 10), 0.0f);
  EXPECT_EQ(OXMIR::RateControlScale(8000, 6000, 10), 0.0f);
}

constexpr uint32_t kFull = OXMIR::kImageFullSampling;
constexpr uint32_t kHalf = OXMIR::kImageHalfChromaSampling;
constexpr uint32_t kDCT = OXMIR::kImageDCT;
constexpr uint32_t kLOT = OXMIR::kImageLappedTransform;

// Records: the lossy geometry and what either side refuses.
TEST(LossyImageTest, RecordsAndMacroblockCounts) {
  struct Case {
    const char* pName;
    IMAGE_INFORMATION info;
    // Expected results of Initialize: 0 accepts the record and 1 refuses it. The counts after them
    // are compared only where the decoder accepts.
    int nDecoder;
    int nEncoder;
    unsigned nAcross;
    unsigned nBlocks;
  };
  // Each case starts from a fresh 17 x 16 RGB record with the DCT and full sampling, so it differs
  // from the base only in the fields its function changes.
  auto with = [](auto change) {
    IMAGE_INFORMATION info = LossyInfo(kDCT, kFull, formatRGB, 17, 16);
    change(info);
    return info;
  };
  // A width of 17 needs two macroblocks of 16 columns, and the lapped transform takes one more, as
  // it also does for 24. Luminance and alpha have four blocks each. The two chroma channels add
  // eight blocks at full sampling and two at half: 4 + 8 = 12, 4 + 2 = 6, and with alpha 16 and
  // 10.
  const Case cases[] = {
      {"width 17, DCT", with([](auto&) {}), 0, 0, 2, 12},
      {"width 17, lapped", with([](auto& i) { i.dwTransformation = kLOT; }), 0, 0, 3, 12},
      {"width 24, lapped", with([](auto& i) { i.dwTransformation = kLOT, i.nWidth = 24; }), 0, 0, 3, 12},
      {"half colour", with([](auto& i) { i.dwSampling = kHalf; }), 0, 0, 2, 6},
      {"alpha, half colour", with([](auto& i) { i.dwSampling = kHalf, i.dwFormatType = formatARGB; }), 0, 0, 2, 10},
      {"alpha", with([](auto& i) { i.dwFormatType = formatARGB; }), 0, 0, 2, 16},
      {"grey", with([](auto& i) { i.dwFormatType = formatGray, i.nBitsPerPixel = 8; }), 0, 0, 2, 4},
      {"block degree 2", with([](auto& i) { i.nBlockDegree = 2; }), 1, 1, 0, 0},
      {"block degree 4", with([](auto& i) { i.nBlockDegree = 4; }), 1, 1, 0, 0},
      {"sampling 0x00040202", with([](auto& i) { i.dwSampling = 0x00040202; }), 1, 1, 0, 0},
      {"Huffman coder", with([](auto& i) { i.nArchitecture = OXMIR::kImageHuffman; }), 0, 1, 2, 12},
      {"architecture 7", with([](auto& i) { i.nArchitecture = 7; }), 1, 1, 0, 0},
      {"height INT_MIN", with([](auto& i) { i.nHeight = INT32_MIN; }), 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    ZGLImageDecoder decoder;
    ZGLImageEncoder encoder;
    EXPECT_EQ(decoder.Initialize(c.info), c.nDecoder);
    EXPECT_EQ(encoder.Initialize(c.info), c.nEncoder);
    if (c.nDecoder == 0) {
      EXPECT_EQ(decoder.GetGeometry().nMacroblocksAcross, c.nAcross);
      EXPECT_EQ(decoder.GetGeometry().nBlocksPerMacroblock, c.nBlocks);
    }
  }
}

// One 16 x 16 RGB macroblock of 12 blocks reads 768 coefficient bytes and
// nothing after them (the code's last word is the stream's); all zero, with
// ordinary luminance 0, it is black; the DC of its last block (the half-
// image's V block) colours the bottom right quarter.
TEST(LossyImageTest, OneMacroblockReadsItsCoefficientBytes) {
  const IMAGE_INFORMATION info = LossyInfo(kDCT, kFull, formatRGB, 16, 16);
  CraftedStream stream;
  // A macroblock has two code bytes. Code 0 is the factor 1, so the coefficients pass unscaled by
  // it.
  stream.codes = {0, 0};
  stream.coefficients.assign(768, 0);
  std::vector<uint8_t> bytes = stream.Bytes();
  // The filler differs from the expected black and from alpha 255, so a pixel left unwritten fails
  // the check.
  Image black(formatRGB, 32, 16, 16, 0xA5);
  ZGLImageDecoder decoder;
  ASSERT_EQ(decoder.Initialize(info), 0);
  CodecTest::MemoryInputStream input(bytes);
  OXMIR::ZGLDecodeBitStream bitStream(4096);
  bitStream.AttachInputStream(&input);
  const ZorvikGL::ZGLImageInfo record = black.Record();
  ASSERT_EQ(decoder.DecodeImage(record, black.pixels.data(), bitStream, 0), 0);
  // The stream must not have run dry, yet the bits taken, rounded up to whole 32-bit words, must
  // cover all the bytes. Together the two checks show that neither too much nor too little was
  // read.
  EXPECT_FALSE(bitStream.HasEnded());
  EXPECT_EQ((bitStream.GetBitsTaken() + 31) / 32 * 4, bytes.size());
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      EXPECT_EQ((std::vector<uint8_t>(black.Pixel(x, y), black.Pixel(x, y) + 4)),
                (std::vector<uint8_t>{0, 0, 0, 255}));
    }
  }
  // Coefficients are interleaved by block, so the first 12 bytes are the DCs of the 12 blocks and
  // index 11 belongs to the last. A positive V raises red, which is why only the red byte is
  // looked at.
  stream.coefficients[11] = 20;
  Image reddish(formatRGB, 32, 16, 16);
  ASSERT_EQ(Decode(info, stream.Bytes(), reddish), 0);
  EXPECT_GT(reddish.Pixel(12, 12)[2], 0);
  EXPECT_EQ(reddish.Pixel(3, 3)[2], 0);
}

// With the DCT the second to fourth DC of the luminance blocks are sent as
// differences from the first: one DC byte lights all four blocks alike.
TEST(LossyImageTest, DCDifferencesOfTheLuminanceBlocks) {
  for (uint32_t nTransformation : {kDCT, kLOT}) {
    SCOPED_TRACE(nTransformation);
    const IMAGE_INFORMATION info = LossyInfo(nTransformation, kFull, formatGray, 16, 16, 8);
    // The lapped transform covers a 16 x 16 image with 2 x 2 macroblocks where the DCT needs one.
    // The stream must carry data for all of them: 8 code bytes and 1024 coefficients against 2 and
    // 256.
    const unsigned nAcross = nTransformation == kLOT ? 2 : 1;
    CraftedStream stream;
    stream.nOverride = 1;  // decoded without lapping, with the record's counts
    stream.codes.assign(2 * nAcross * nAcross, 0);
    stream.coefficients.assign(4 * 64 * nAcross * nAcross, 0);
    stream.coefficients[0] = 40;  // block 0's DC; the others' differences are 0
    Image decoded(formatGray, 8, 16, 16, 0xA5);
    ASSERT_EQ(Decode(info, stream.Bytes(), decoded), 0);
    // Without this check an image that decoded to black throughout would pass the comparison
    // below.
    EXPECT_GT(decoded.Pixel(0, 0)[0], 0);
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(decoded.Pixel(x, y)[0], decoded.Pixel(0, 0)[0]) << x << ", " << y;
      }
    }
  }
}

// Records every rectangle the decoder reports and can break off the decoding. A nonzero return
// ends it and becomes the result of the decode call.
class ProgressDecoder : public ZGLImageDecoder {
 public:
  int OnDecodedBlock(const ZorvikGL::ZGLImageRect& rect) override {
    rects.push_back({rect.x, rect.y, rect.w, rect.h});
    // The rectangle is stored before the comparison, so the size is at least 1 here and nStopAt =
    // 0 means no stop.
    return rects.size() == nStopAt ? 7 : 0;
  }
  std::vector<std::vector<int32_t>> rects;
  size_t nStopAt = 0;
};

// A 20 x 20 image writes 20 of the 32 decoded columns and 16, then 4 rows,
// whatever the transform and the number of line workers.
TEST(LossyImageTest, PartialMacroblocksAndProgress) {
  const Image source = GradientImage(20, 20);
  for (uint32_t nTransformation : {kDCT, kLOT}) {
    for (unsigned nWorkers : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << nTransformation << ", " << nWorkers << " workers");
      const IMAGE_INFORMATION info = LossyInfo(nTransformation, kHalf, formatRGB, 20, 20);
      const std::vector<uint8_t> bytes = Encode(info, source);
      ProgressDecoder decoder;
      decoder.SetLineWorkerLimit(nWorkers);
      ASSERT_EQ(decoder.Initialize(info), 0);
      // The destination is larger than the image, so writing the full 32 decoded columns or rows
      // would overwrite the filler around the 20 x 20 area.
      Image decoded(formatRGB, 32, 24, 24, 0xA5);
      ASSERT_EQ(Decode(decoder, bytes, decoded), 0);
      // One rectangle per row of macroblocks, from top to bottom and cut to the image: 16 rows and
      // then 20 - 16 = 4. Line workers must not change this order.
      const std::vector<std::vector<int32_t>> expected = {{0, 0, 20, 16}, {0, 16, 20, 4}};
      EXPECT_EQ(decoder.rects, expected);
      for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
          if (x >= 20 || y >= 20) {
            EXPECT_EQ(decoded.Pixel(x, y)[0], 0xA5) << x << ", " << y;
          }
        }
      }
      // The stop depends on the number of stored rectangles. With the two from the first decode
      // still there, the next would be the third and a stop at 1 would not happen.
      decoder.rects.clear();
      decoder.nStopAt = 1;
      EXPECT_EQ(Decode(decoder, bytes, decoded), 7);
      EXPECT_EQ(decoder.rects.size(), 1u);
    }
  }
}

// The record and parameters of a preset, with its transform and sampling
// replaced.
IMAGE_INFORMATION PresetInfo(int nPreset, const Image& image, uint32_t nTransformation, uint32_t nSampling,
                             OXMIR::IMAGE_ENCODER_PARAMETER& parameters) {
  IMAGE_INFORMATION info = LossyInfo(kDCT, kFull, image.nFormat, image.nWidth, image.nHeight, image.nBits);
  // The preset fills in both the parameters and the record, so the caller's transform and sampling
  // are written after it in order to prevail.
  OXMIR::SetImagePreset(nPreset, parameters, info);
  info.dwTransformation = nTransformation;
  info.dwSampling = nSampling;
  return info;
}

struct LossyResult {
  std::vector<uint8_t> bytes;
  Image decoded;
};

LossyResult EncodeDecode(const IMAGE_INFORMATION& info, const OXMIR::IMAGE_ENCODER_PARAMETER& parameters,
                         const Image& source) {
  ZGLImageEncoder encoder;
  // GoogleTest's ASSERT macros need a function returning void, so this helper uses EXPECT and
  // returns its result even after a failure.
  EXPECT_EQ(encoder.Initialize(info), 0);
  encoder.m_parameters = parameters;
  LossyResult result;
  result.bytes = Encode(encoder, source, 0);
  // The filler makes pixels that the decoder did not write count as errors in the quality measured
  // later.
  result.decoded = Image(source.nFormat, source.nBits, source.nWidth, source.nHeight, 0xA5);
  EXPECT_EQ(Decode(info, result.bytes, result.decoded), 0);
  return result;
}

// Loads the images once for all tests of the suite. The tests share them and must leave them
// unchanged, as the order in which tests run is not fixed.
class LossyFixtures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_images = new std::vector<std::pair<std::string, Image>>;
    // The photos have to come first: two tests take element 0 as a photo. For the screenshot and
    // alpha prefixes, back() needs at least one matching file.
    for (const std::string& path : FixtureFiles("photo_")) {
      s_images->emplace_back(BaseName(path), LoadPng(path, true));
    }
    const std::string screen = FixtureFiles("screen_").back();
    s_images->emplace_back(BaseName(screen), LoadPng(screen, true));
    const std::string alpha = FixtureFiles("alpha_").back();
    s_images->emplace_back(BaseName(alpha), LoadPng(alpha, true));
  }
  static void TearDownTestSuite() { delete s_images; }
  static std::vector<std::pair<std::string, Image>>* s_images;
};
std::vector<std::pair<std::string, Image>>* LossyFixtures::s_images;

// Every preset with either transform and either sampling, on the photos, a
// screenshot and an image with alpha: size and quality fall from preset
// to preset, and each preset keeps its floor of luminance quality.
TEST_F(LossyFixtures, RateAndQualityOfThePresets) {
  // Per kind of image and preset, the lowest PSNR-Y (dB) seen over both
  // transforms and samplings, less a margin (screenshots change from run to
  // run); alpha keeps the same floors as luminance.
  struct Floors {
    const char* pPrefix;
    double floors[OXMIR::kImagePresetCount];
  };
  const Floors kFloors[] = {
      {"photo_", {36.0, 31.5, 31.4, 27.4, 26.8, 25.2, 24.1}},
      {"screen_", {30.5, 22.0, 21.5, 20.0, 19.5, 18.5, 18.0}},
      {"alpha_", {38.0, 35.0, 34.5, 31.5, 30.5, 26.5, 25.5}},
  };
  std::printf("%-22s %-8s %-5s %6s %8s %8s %8s\n", "image", "coding", "rows", "preset", "bpp", "PSNR-Y",
              "PSNR-RGB");
  for (const auto& [name, image] : *s_images) {
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // test for the prefix.
    const bool bPhoto = name.rfind("photo_", 0) == 0;
    const double* pFloors = nullptr;
    for (const Floors& floors : kFloors) {
      if (name.rfind(floors.pPrefix, 0) == 0) {
        pFloors = floors.floors;
      }
    }
    ASSERT_NE(pFloors, nullptr) << name;
    for (uint32_t nTransformation : {kDCT, kLOT}) {
      for (uint32_t nSampling : {kFull, kHalf}) {
        // The limits start afresh for each pair of transform and sampling, high enough for preset
        // 0 to pass. Only presets coded the same way are compared with one another.
        double dLastBpp = 1e9;
        double dLastPsnr = 1e9;
        for (int nPreset = 0; nPreset < OXMIR::kImagePresetCount; ++nPreset) {
          SCOPED_TRACE(testing::Message() << name << ", transformation " << nTransformation << ", sampling "
                                          << std::hex << nSampling << std::dec << ", preset " << nPreset);
          OXMIR::IMAGE_ENCODER_PARAMETER parameters;
          const IMAGE_INFORMATION info = PresetInfo(nPreset, image, nTransformation, nSampling, parameters);
          const LossyResult result = EncodeDecode(info, parameters, image);
          const Quality quality = Measure(image, result.decoded);
          const double dBpp = 8.0 * result.bytes.size() / (double(image.nWidth) * image.nHeight);
          std::printf("%-22s %-8s %-5s %6d %8.3f %8.2f %8.2f\n", name.c_str(), nTransformation == kDCT ? "DCT" : "LOT",
                      nSampling == kFull ? "4:4:4" : "4:2:0", nPreset, dBpp, quality.dLuminance, quality.dColour);
          // The size may not grow at all from one preset to the next, while luminance quality may
          // rise by up to 0.1 dB.
          EXPECT_LE(dBpp, dLastBpp);
          EXPECT_LE(quality.dLuminance, dLastPsnr + 0.1);
          EXPECT_GE(quality.dLuminance, pFloors[nPreset]);
          if (nPreset == 0 && bPhoto) {
            EXPECT_GE(quality.dLuminance, 30.0);
          }
          if ((image.nFormat & ZorvikGL::formatFlagAlpha) != 0) {
            // Alpha is coded like luminance.
            double dAlpha = 0;
            for (int32_t y = 0; y < image.nHeight; ++y) {
              for (int32_t x = 0; x < image.nWidth; ++x) {
                const double d = image.Pixel(x, y)[3] - result.decoded.Pixel(x, y)[3];
                dAlpha += d * d;
              }
            }
            // The sum of squares goes in with the number of samples, which is one alpha value per
            // pixel.
            EXPECT_GE(Psnr(dAlpha, double(image.nWidth) * image.nHeight), pFloors[nPreset]);
          }
          dLastBpp = dBpp;
          dLastPsnr = quality.dLuminance;
        }
      }
    }
  }
}

// The same stream decodes to the same pixels sequentially and on line
// workers, with the SSE2 kernels and with the plain ones.
TEST_F(LossyFixtures, ParallelSequentialSSE2AndPlainAgree) {
  for (const auto& [name, image] : *s_images) {
    for (uint32_t nTransformation : {kDCT, kLOT}) {
      SCOPED_TRACE(testing::Message() << name << ", transformation " << nTransformation);
      OXMIR::IMAGE_ENCODER_PARAMETER parameters;
      const IMAGE_INFORMATION info = PresetInfo(2, image, nTransformation, kHalf, parameters);
      ZGLImageEncoder encoder;
      ASSERT_EQ(encoder.Initialize(info), 0);
      encoder.m_parameters = parameters;
      const std::vector<uint8_t> bytes = Encode(encoder, image, 0);
      std::vector<Image> results;
      // The results are numbered in the order of these loops: 0 is one worker with SSE2, 1 one
      // worker plain, 2 four workers with SSE2 and 3 four workers plain. A failure at way 2 or 3
      // with way 1 correct points to the parallel path.
      for (unsigned nWorkers : {1u, 4u}) {
        for (bool bSSE2 : {true, false}) {
          ZGLImageDecoder decoder;
          decoder.SetLineWorkerLimit(nWorkers);
          ASSERT_EQ(decoder.Initialize(info), 0);
          EXPECT_EQ(decoder.GetLineWorkerCount(), nWorkers);
          OXMIR::g_bUseSSE2 = bSSE2;
          results.emplace_back(image.nFormat, image.nBits, image.nWidth, image.nHeight);
          // EXPECT rather than ASSERT, because an early return here would leave the global flag
          // switched off for the tests that follow.
          EXPECT_EQ(Decode(decoder, bytes, results.back()), 0);
          OXMIR::g_bUseSSE2 = true;
        }
      }
      for (size_t k = 1; k < results.size(); ++k) {
        EXPECT_EQ(results[k].pixels, results[0].pixels) << "way " << k;
      }
    }
  }
}

// Grey images and grey destinations: the luminance is what arrives.
TEST_F(LossyFixtures, GreyImagesAndDestinations) {
  const Image grey = LoadPng(FixtureFiles("grey_").at(0));
  const IMAGE_INFORMATION info = LossyInfo(kDCT, kHalf, formatGray, grey.nWidth, grey.nHeight, 8);
  const std::vector<uint8_t> bytes = Encode(info, grey);
  Image decoded(formatGray, 8, grey.nWidth, grey.nHeight);
  ASSERT_EQ(Decode(info, bytes, decoded), 0);
  double dSquares = 0;
  for (size_t k = 0; k < grey.pixels.size(); ++k) {
    dSquares += double(grey.pixels[k] - decoded.pixels[k]) * (grey.pixels[k] - decoded.pixels[k]);
  }
  EXPECT_GE(Psnr(dSquares, double(grey.pixels.size())), 30.0);
  Image colour(formatRGB, 24, grey.nWidth, grey.nHeight);
  ASSERT_EQ(Decode(info, bytes, colour), 0);
  // Both buffers are indexed as tightly packed rows, three bytes per pixel in one and a single
  // byte in the other.
  for (int32_t k = 0; k < grey.nWidth * grey.nHeight; ++k) {
    ASSERT_EQ(colour.pixels[3 * k], decoded.pixels[k]);
    ASSERT_EQ(colour.pixels[3 * k + 2], decoded.pixels[k]);
  }
  // A colour image into 8-bit pixels gives its luminance.
  const Image& photo = (*s_images)[0].second;
  const IMAGE_INFORMATION colourInfo = LossyInfo(kDCT, kFull, formatRGB, photo.nWidth, photo.nHeight);
  Image luminance(formatGray, 8, photo.nWidth, photo.nHeight);
  ASSERT_EQ(Decode(colourInfo, Encode(colourInfo, photo), luminance), 0);
  // These weights are the inverse of the decoder's colour conversion. They add up to 1, and chroma
  // cancels: for U, 1/8 * 7/4 equals 7/12 * 3/8, and for V, 7/24 * 3/2 equals 7/12 * 6/8. The wide
  // tolerance of 24 allows for the coding loss at a single pixel.
  const uint8_t* p = photo.Pixel(photo.nWidth / 2, photo.nHeight / 2);
  EXPECT_NEAR(luminance.Pixel(photo.nWidth / 2, photo.nHeight / 2)[0],
              7.0 / 12 * p[1] + 7.0 / 24 * p[2] + 1.0 / 8 * p[0], 24.0);
}

// Short data fails with 1 at every word boundary, sequentially and on line
// workers; the rows reported before stay. Flipped bits give 0 or 1.
TEST_F(LossyFixtures, DamagedData) {
  const Image& photo = (*s_images)[0].second;
  Image source(formatRGB, 32, 64, 80);
  for (int32_t y = 0; y < 80; ++y) {
    // The crop starts at (100, 100), so the first photo must be at least 164 x 180 pixels, with
    // four bytes each.
    std::memcpy(source.Pixel(0, y), photo.Pixel(100, 100 + y), 64 * 4);
  }
  for (uint32_t nTransformation : {kDCT, kLOT}) {
    const IMAGE_INFORMATION info = LossyInfo(nTransformation, kHalf, formatRGB, 64, 80);
    const std::vector<uint8_t> bytes = Encode(info, source);
    Image whole(formatRGB, 32, 64, 80);
    ASSERT_EQ(Decode(info, bytes, whole), 0);
    for (unsigned nWorkers : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "transformation " << nTransformation << ", " << nWorkers << " workers");
      ProgressDecoder decoder;
      decoder.SetLineWorkerLimit(nWorkers);
      ASSERT_EQ(decoder.Initialize(info), 0);
      // The cuts run from empty data to all but the last word. The same decoder is used
      // throughout, so it must also work again after each failure.
      for (size_t nCut = 0; nCut < bytes.size(); nCut += 4) {
        decoder.rects.clear();
        Image decoded(formatRGB, 32, 64, 80, 0xA5);
        ASSERT_EQ(Decode(decoder, std::vector<uint8_t>(bytes.begin(), bytes.begin() + nCut), decoded), 1) << nCut;
        // A reported rectangle is a promise that its rows are final. Even when decoding fails
        // later, they must equal the rows of the undamaged image.
        for (const std::vector<int32_t>& r : decoder.rects) {
          for (int32_t y = r[1]; y < r[1] + r[3]; ++y) {
            ASSERT_EQ(std::memcmp(decoded.Pixel(0, y), whole.Pixel(0, y), 64 * 4), 0) << nCut << ", row " << y;
          }
        }
      }
      std::mt19937 random(nWorkers + nTransformation);
      for (int nTrial = 0; nTrial < 200; ++nTrial) {
        std::vector<uint8_t> damaged = bytes;
        // One to three bits are flipped, depending on the trial.
        for (int k = 0; k <= nTrial % 3; ++k) {
          damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        Image decoded(formatRGB, 32, 64, 80, 0, 4);
        const int nResult = Decode(decoder, damaged, decoded, random() % 2);
        // A flipped bit can still leave a stream that decodes, with other pixels, so both results
        // are accepted and the pixels are not compared.
        EXPECT_TRUE(nResult == 0 || nResult == 1);
      }
    }
  }
}

}  // namespace
