// The coding presets and the records they fill: byte layout of the sound and
// image information records and the block header, the nine sound rows, the
// image rows and the default image parameters.
#include "common/codec/oxmir_coding_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using OXMIR::IMAGE_ENCODER_PARAMETER;
using OXMIR::IMAGE_INFORMATION;
using OXMIR::SOUND_BLOCK_HEADER;
using OXMIR::SOUND_CODING_PARAMETERS;
using OXMIR::SOUND_INFORMATION;

// Bytes 1, 2, 3 and so on make each byte of the record distinct, so a swapped field or a wrong
// byte order changes at least one expected value. The third field, for example, holds bytes 9 to
// 12 and reads as 0x0C0B0A09.
TEST(SoundRecordsTest, InformationFieldsAreLittleEndianInOrder) {
  std::vector<uint8_t> bytes(SOUND_INFORMATION::kSize);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i + 1);
  }
  SOUND_INFORMATION info{};
  info.Read(bytes.data());
  EXPECT_EQ(info.dwVersion, 0x04030201u);
  EXPECT_EQ(info.dwTransformation, 0x08070605u);
  EXPECT_EQ(info.nArchitecture, 0x0C0B0A09);
  EXPECT_EQ(info.nChannels, 0x100F0E0Du);
  EXPECT_EQ(info.nFrequency, 0x14131211u);
  EXPECT_EQ(info.dwReserved, 0x18171615u);
  EXPECT_EQ(info.nSubbandDegree, 0x1C1B1A19u);
  EXPECT_EQ(info.nSampleCount, 0x201F1E1Du);
  EXPECT_EQ(info.nLappedDegree, 0x24232221u);
  EXPECT_EQ(info.nBitsPerSample, 0x28272625u);
  std::vector<uint8_t> written(SOUND_INFORMATION::kSize);
  info.Write(written.data());
  EXPECT_EQ(written, bytes);

  // A negative architecture has to survive as two's complement: the constant comes out as F0 FF FF
  // FF, which is -16, at offset 8 behind the version and the transformation.
  info.nArchitecture = OXMIR::kSoundOXMIR;
  info.Write(written.data());
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 8, written.begin() + 12),
            (std::vector<uint8_t>{0xF0, 0xFF, 0xFF, 0xFF}));
}

TEST(SoundRecordsTest, BlockHeaderIsVersionFlagsReservedCount) {
  // The count 0x00012345 has a different value in each of its low three bytes, so the expected 45
  // 23 01 00 proves the byte order. Version and flags take one byte each and the reserved field
  // two, which puts the count at offset 4.
  SOUND_BLOCK_HEADER header{1, OXMIR::kSoundBlockResetModels, 0, 0x00012345};
  uint8_t bytes[SOUND_BLOCK_HEADER::kSize];
  header.Write(bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{1, 1, 0, 0, 0x45, 0x23, 0x01, 0x00}));
  // The streaming server writes the version and the flags as one 16-bit 0x101.
  const uint8_t server[8] = {0x01, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
  // Read as single bytes, the 16-bit 0x101 gives version 1 and flags 1, the same in either byte
  // order. The count bytes 00 08 00 00 are 0x800, or 2048.
  SOUND_BLOCK_HEADER read{};
  read.Read(server);
  EXPECT_EQ(read.nVersion, 1);
  EXPECT_EQ(read.nFlags, OXMIR::kSoundBlockResetModels);
  EXPECT_EQ(read.nSampleCount, 2048u);
}

TEST(ImageRecordsTest, InformationHasSeventeenFieldsWithSignedHeight) {
  IMAGE_INFORMATION info{};
  info.dwVersion = OXMIR::kImageInformationVersion;
  info.dwTransformation = OXMIR::kImageLappedTransform;
  info.nArchitecture = OXMIR::kImageHuffman;
  info.dwFormatType = 1 | OXMIR::kImageAlphaChannel;
  info.nWidth = 640;
  info.nHeight = -480;
  info.nBitsPerPixel = 32;
  info.dwSampling = OXMIR::kImageHalfChromaSampling;
  info.nBlockDegree = 3;
  uint8_t bytes[IMAGE_INFORMATION::kSize];
  // The fill makes a field that Write leaves out visible: its word would read 0xEEEEEEEE instead
  // of the zero expected for the fields not set above.
  std::memset(bytes, 0xEE, sizeof bytes);
  info.Write(bytes);
  // Puts a little-endian word together from its bytes. The top byte is widened to unsigned before
  // the shift, because a byte of 0x80 or more shifted by 24 would not fit a signed int.
  auto word = [&bytes](unsigned nOffset) {
    return static_cast<uint32_t>(bytes[nOffset] | bytes[nOffset + 1] << 8 | bytes[nOffset + 2] << 16 |
                                 static_cast<uint32_t>(bytes[nOffset + 3]) << 24);
  };
  EXPECT_EQ(word(0), 0x00020300u);
  EXPECT_EQ(word(4), 5u);
  // Architecture and height are signed fields, stored as two's complement: 0xFFFFFFFC is -4, and a
  // height of -480 is compared through the same conversion to unsigned.
  EXPECT_EQ(word(8), 0xFFFFFFFCu);
  EXPECT_EQ(word(12), 0x04000001u);
  EXPECT_EQ(word(16), 640u);
  EXPECT_EQ(word(20), static_cast<uint32_t>(-480));
  EXPECT_EQ(word(24), 32u);
  EXPECT_EQ(word(32), 0x00040101u);
  EXPECT_EQ(word(52), 3u);
  // These eight offsets and the nine checked above are all seventeen words of the record, the last
  // one starting at byte 64.
  for (unsigned nOffset : {28u, 36u, 40u, 44u, 48u, 56u, 60u, 64u}) {
    EXPECT_EQ(word(nOffset), 0u) << nOffset;
  }
  IMAGE_INFORMATION read{};
  read.Read(bytes);
  EXPECT_EQ(std::memcmp(&read, &info, sizeof info), 0);
  EXPECT_EQ(read.nHeight, -480);
}

// The values one preset row must produce. The fields that are the same for every row, such as the
// two weights and the lapped degree, are written out in the test itself.
struct SoundRow {
  int nRow;
  // A whole number over 256 is exact in binary floating point (140 / 256 is 0.546875), so the test
  // can compare with plain equality and no tolerance.
  double dPowerScale;
  int nOddWeight;
  int nPreEchoThreshold;
  uint32_t nDegree;
  // What the row asks for. It only takes effect with two channels, so a mono record gets the plain
  // transformation even when this is true.
  bool bJointStereo;
};

constexpr SoundRow kSoundRows[] = {
    {0, 256 / 256.0, 0, 2, 9, false}, {1, 140 / 256.0, 0, 2, 10, false}, {2, 108 / 256.0, 0, 2, 10, true},
    {3, 95 / 256.0, 1, 2, 10, true},  {4, 85 / 256.0, 1, 2, 10, true},   {5, 75 / 256.0, 1, 2, 10, true},
    {6, 57 / 256.0, 2, 4, 11, true},  {7, 49 / 256.0, 2, 6, 11, true},   {8, 42 / 256.0, 2, 8, 12, true},
};

// The caller's fields (channels, frequency, total count, bits) stay as they
// were; the preset's own fields are all written, whatever they held before.
TEST(SoundPresetTest, EveryRowFillsParametersAndLossyFields) {
  for (const SoundRow& row : kSoundRows) {
    for (uint32_t nChannels : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "row " << row.nRow << ", channels " << nChannels);
      SOUND_INFORMATION info;
      // Rubbish in the whole record, then only the caller's four fields are set. A preset field
      // that was not written would still read 0x5A5A5A5A, and a caller's field that was
      // overwritten would lose its value.
      std::memset(&info, 0x5A, sizeof info);
      info.nChannels = nChannels;
      info.nFrequency = 22050;
      info.nSampleCount = 12345;
      info.nBitsPerSample = 16;
      SOUND_CODING_PARAMETERS params{-1, -1, -1, -1, -1};
      ASSERT_EQ(OXMIR::SetSoundPreset(row.nRow, params, info), 0);
      EXPECT_EQ(params.dLowWeight, 4.0);
      EXPECT_EQ(params.dMiddleWeight, 3.0);
      EXPECT_EQ(params.dPowerScale, row.dPowerScale);
      EXPECT_EQ(params.nOddWeight, row.nOddWeight);
      EXPECT_EQ(params.nPreEchoThreshold, row.nPreEchoThreshold);
      EXPECT_EQ(info.dwVersion, 0x00020300u);
      // 0x105 is the plain lapped value 5 with the bit 0x100 added for joint stereo. Row 2 with
      // two channels gives 0x105; row 2 with one channel, or row 1 with two, gives 5.
      EXPECT_EQ(info.dwTransformation, row.bJointStereo && nChannels == 2 ? 0x105u : 5u);
      EXPECT_EQ(info.nArchitecture, -1);
      EXPECT_EQ(info.dwReserved, 0u);
      EXPECT_EQ(info.nSubbandDegree, row.nDegree);
      EXPECT_EQ(info.nLappedDegree, 1u);
      EXPECT_EQ(info.nChannels, nChannels);
      EXPECT_EQ(info.nFrequency, 22050u);
      EXPECT_EQ(info.nSampleCount, 12345u);
      EXPECT_EQ(info.nBitsPerSample, 16u);
    }
  }
}

TEST(SoundPresetTest, JointStereoOnlyForRowsThatUseItWithTwoChannels) {
  struct Case {
    int nRow;
    uint32_t nChannels;
    uint32_t dwTransformation;
  };
  for (const Case& c : {Case{2, 1, 5}, Case{2, 2, 0x105}, Case{1, 1, 5}, Case{1, 2, 5}, Case{0, 2, 5}}) {
    SOUND_INFORMATION info{};
    info.nChannels = c.nChannels;
    SOUND_CODING_PARAMETERS params;
    ASSERT_EQ(OXMIR::SetSoundPreset(c.nRow, params, info), 0);
    EXPECT_EQ(info.dwTransformation, c.dwTransformation) << "row " << c.nRow << ", channels " << c.nChannels;
  }
}

// Rows come from clients' requests: one outside the table changes nothing.
TEST(SoundPresetTest, RowOutsideTheTableChangesNothing) {
  // The table has rows 0 to 8, so -1 and 9 are the nearest values outside it on either side. The
  // other two cover rows far away, including the lowest 32-bit number.
  for (int nRow : {-1, 9, 1000, INT32_MIN}) {
    SOUND_INFORMATION info;
    std::memset(&info, 0x33, sizeof info);
    SOUND_INFORMATION before = info;
    SOUND_CODING_PARAMETERS params;
    SOUND_CODING_PARAMETERS paramsBefore = params;
    EXPECT_EQ(OXMIR::SetSoundPreset(nRow, params, info), 1) << nRow;
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_EQ(std::memcmp(&params, &paramsBefore, sizeof params), 0);
  }
}

// These defaults are not one of the preset rows: a power scale of 0.5 would be 128 / 256, which no
// row uses.
TEST(SoundPresetTest, DefaultParametersAreTheEncodersDefaults) {
  SOUND_CODING_PARAMETERS params;
  EXPECT_EQ(params.dLowWeight, 4.0);
  EXPECT_EQ(params.dMiddleWeight, 3.0);
  EXPECT_EQ(params.dPowerScale, 0.5);
  EXPECT_EQ(params.nOddWeight, 1);
  EXPECT_EQ(params.nPreEchoThreshold, 2);
}

// Turns the record into sixteen words, so that floats are compared bit for bit and a mismatch
// prints the whole record. The copy takes its size from the record, which must therefore not
// exceed the 64 bytes of the vector.
std::vector<uint32_t> Words(const IMAGE_ENCODER_PARAMETER& params) {
  std::vector<uint32_t> words(16);
  std::memcpy(words.data(), &params, sizeof params);
  return words;
}

// Needs at least eight floats and seven integers; the indexes are not checked, and a shorter list
// would be read past its end.
IMAGE_ENCODER_PARAMETER ImageParams(uint32_t dwFlags, std::vector<float> floats, std::vector<int32_t> ints) {
  // Fields 1-6, 12, 13 are floats; 7-11, 14, 15 integers.
  return {dwFlags,  floats[0], floats[1], floats[2], floats[3], floats[4], floats[5], ints[0],
          ints[1],  ints[2],   ints[3],   ints[4],   floats[6], floats[7], ints[5],   ints[6]};
}

TEST(ImagePresetTest, DefaultsThenRowZeroKeepNoDefault) {
  IMAGE_ENCODER_PARAMETER params;
  OXMIR::SetDefaultImageParameters(params);
  EXPECT_EQ(Words(params),
            Words(ImageParams(0, {0.5f, 0.3f, 0.25f, 0.2f, 0.25f, 0.2f, 1.0f, 0.9f}, {0, 0, 64, 64, 288, 0, 0})));
  // Row 0 shares some values with the defaults, such as the first float 0.5 and the integers. This
  // first comparison cannot show that those were written, which is why the preset is applied again
  // over rubbish below.
  IMAGE_INFORMATION info{};
  ASSERT_EQ(OXMIR::SetImagePreset(0, params, info), 0);
  const IMAGE_ENCODER_PARAMETER row0 =
      ImageParams(1, {0.5f, 0.35f, 0.3f, 0.25f, 0.2f, 0.2f, 1.5f, 1.0f}, {0, 0, 64, 64, 288, 0, 0});
  EXPECT_EQ(Words(params), Words(row0));
  // Every field is written: a record of rubbish comes out the same.
  std::memset(&params, 0xA5, sizeof params);
  ASSERT_EQ(OXMIR::SetImagePreset(0, params, info), 0);
  EXPECT_EQ(Words(params), Words(row0));
  EXPECT_EQ(info.dwTransformation, 1u);
  EXPECT_EQ(info.dwSampling, 0x00040404u);
}

TEST(ImagePresetTest, RowFiveIsLappedWithHalfResolutionColourAndRateControl) {
  IMAGE_INFORMATION info;
  std::memset(&info, 0x77, sizeof info);
  // Format, size and depth belong to the caller and must come through unchanged, while the preset
  // has to replace the 0x77 bytes in the fields checked as its own.
  info.dwFormatType = 1;
  info.nWidth = 320;
  info.nHeight = -200;
  info.nBitsPerPixel = 24;
  IMAGE_ENCODER_PARAMETER params;
  ASSERT_EQ(OXMIR::SetImagePreset(5, params, info), 0);
  EXPECT_EQ(Words(params),
            Words(ImageParams(1, {0.12f, 0.09f, 0.02f, 0.02f, 0.01f, 0.01f, 0.9f, 0.6f}, {1, 1, 28, 28, 384, 4000, 3000})));
  EXPECT_EQ(info.dwVersion, 0x00020300u);
  EXPECT_EQ(info.dwTransformation, 5u);
  EXPECT_EQ(info.nArchitecture, -1);
  EXPECT_EQ(info.dwSampling, 0x00040101u);
  EXPECT_EQ(info.nBlockDegree, 3u);
  EXPECT_EQ(info.dwFormatType, 1u);
  EXPECT_EQ(info.nWidth, 320u);
  EXPECT_EQ(info.nHeight, -200);
  EXPECT_EQ(info.nBitsPerPixel, 24u);
}

// Rows 0 and 5 have their own tests with every parameter; here the remaining rows are checked on
// the fields listed in the case.
TEST(ImagePresetTest, RowsOneToSixAndOutsideTheTable) {
  struct Case {
    int nRow;
    uint32_t dwTransformation;
    uint32_t dwSampling;
    // One expected value serves both luminance and chroma, since each of these rows uses the same
    // threshold and the same limit for the two.
    int32_t nZeroThreshold;
    int32_t nLimit;
    int32_t nKeyFrameThreshold;
    int32_t nUpper;
    int32_t nLower;
  };
  const Case cases[] = {{1, 1, 0x00040101, 0, 64, 288, 0, 0},       {2, 1, 0x00040101, 1, 63, 288, 0, 0},
                        {3, 1, 0x00040101, 1, 43, 320, 8000, 6000}, {4, 1, 0x00040101, 1, 36, 384, 6000, 4000},
                        {6, 5, 0x00040101, 2, 28, 384, 3000, 2000}};
  for (const Case& c : cases) {
    IMAGE_ENCODER_PARAMETER params{};
    IMAGE_INFORMATION info{};
    ASSERT_EQ(OXMIR::SetImagePreset(c.nRow, params, info), 0);
    EXPECT_EQ(info.dwTransformation, c.dwTransformation) << c.nRow;
    EXPECT_EQ(info.dwSampling, c.dwSampling) << c.nRow;
    EXPECT_EQ(params.nLuminanceZeroThreshold, c.nZeroThreshold) << c.nRow;
    EXPECT_EQ(params.nChromaZeroThreshold, c.nZeroThreshold) << c.nRow;
    EXPECT_EQ(params.nLuminanceCoefficientLimit, c.nLimit) << c.nRow;
    EXPECT_EQ(params.nChromaCoefficientLimit, c.nLimit) << c.nRow;
    EXPECT_EQ(params.nKeyFrameThreshold, c.nKeyFrameThreshold) << c.nRow;
    EXPECT_EQ(params.nUpperByteTarget, c.nUpper) << c.nRow;
    EXPECT_EQ(params.nLowerByteTarget, c.nLower) << c.nRow;
  }
  // Rows end at 6, so 7 is the first one past the table. The parameters start from the defaults
  // rather than zeros, so that a stray write would show, and a version still 0 means that the
  // information record was not filled.
  for (int nRow : {-1, 7}) {
    IMAGE_ENCODER_PARAMETER params;
    OXMIR::SetDefaultImageParameters(params);
    IMAGE_ENCODER_PARAMETER before = params;
    IMAGE_INFORMATION info{};
    EXPECT_EQ(OXMIR::SetImagePreset(nRow, params, info), 1);
    EXPECT_EQ(Words(params), Words(before));
    EXPECT_EQ(info.dwVersion, 0u);
  }
}

}  // namespace
