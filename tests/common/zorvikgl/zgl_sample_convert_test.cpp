// Sample conversion to the PCM widths, addressing of strided channels,
// milliseconds to sample counts and the floating-point minima and maxima.
#include "common/zorvikgl/zgl_sample_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using ZorvikGL::ZGLSoundFormat;

// A converted sample of the given width read back as a signed value (8 bits
// as the unsigned byte).
int64_t ReadSample(const uint8_t* out, uint32_t bits) {
  switch (bits) {
    case 8:
      return out[0];
    case 16:
      return static_cast<int16_t>(out[0] | out[1] << 8);
    case 24:
      return static_cast<int32_t>(static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16) << 8) >> 8;
    default:
      int32_t v;
      std::memcpy(&v, out, 4);
      return v;
  }
}

int64_t ConvertOne(float value, uint32_t bits, uint32_t kind = 0) {
  const ZGLSoundFormat format = {kind, 44100, 1, bits};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(zglConvertFloatSamples(&format, out, &value, 1, 1, 1, 1), 0);
  return ReadSample(out, bits);
}

int64_t ConvertOneInt(int32_t value, uint32_t bits) {
  const ZGLSoundFormat format = {0, 44100, 1, bits};
  uint8_t out[4] = {};
  EXPECT_EQ(zglConvertInt32Samples(&format, out, &value, 1, 1, 1, 1), 0);
  return ReadSample(out, bits);
}

TEST(SampleConvert, FloatSamplesByWidth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    uint32_t bits;
    int64_t expected;
  } cases[] = {
      {1.0f, 8, 255},          {-1.0f, 8, 0},        {0.0f, 8, 128},       {0.5f / 128, 8, 128},  // ties to even
      {1.5f / 128, 8, 130},    {2.0f, 8, 255},       {nan, 8, 128},        {1.0f, 16, 32767},
      {-1.0f, 16, -32768},     {0.5f / 32768, 16, 0}, {1.5f / 32768, 16, 2}, {-7.0f, 16, -32768},
      {nan, 16, 0},            {1.0f, 24, 8388607},  {-1.0f, 24, -8388608}, {0.25f, 24, 2097152},
      {1.0f, 32, 0x7FFFFFFF},  {-1.0f, 32, INT32_MIN}, {0.5f, 32, 0x40000000}, {nan, 32, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertOne(c.value, c.bits), c.expected) << c.value << " in " << c.bits << " bits";
  }
  // 32-bit floating-point output copies the value.
  const int64_t bits = ConvertOne(-0.375f, 32, 1);
  float copied;
  const int32_t word = static_cast<int32_t>(bits);
  std::memcpy(&copied, &word, 4);
  EXPECT_EQ(copied, -0.375f);
}

TEST(SampleConvert, IntegerSamplesByWidth) {
  const struct {
    int32_t value;
    uint32_t bits;
    int64_t expected;
  } cases[] = {
      {0x7FFF1234, 16, 0x7FFF}, {0x7FFF1234, 8, 0xFF},  {INT32_MIN, 8, 0},       {INT32_MIN, 16, -32768},
      {0, 8, 128},              {0x12345678, 24, 0x123456}, {-256, 24, -1},      {0x12345678, 32, 0x12345678},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertOneInt(c.value, c.bits), c.expected) << std::hex << c.value << " in " << std::dec << c.bits;
  }
  const ZGLSoundFormat floats = {1, 48000, 1, 32};
  const int32_t half = 0x40000000;
  float out = 0;
  EXPECT_EQ(zglConvertInt32Samples(&floats, &out, &half, 1, 1, 1, 1), 0);
  EXPECT_EQ(out, 0.5f);
}

TEST(SampleConvert, OtherWidthsAreRefused) {
  const float in = 0.5f;
  const int32_t inInt = 5;
  uint8_t out[4] = {0xAB, 0xAB, 0xAB, 0xAB};
  for (uint32_t bits : {12u, 0u, 4u, 64u}) {
    const ZGLSoundFormat format = {0, 44100, 1, bits};
    EXPECT_EQ(zglConvertFloatSamples(&format, out, &in, 1, 1, 1, 1), 1) << bits;
    EXPECT_EQ(zglConvertInt32Samples(&format, out, &inInt, 1, 1, 1, 1), 1) << bits;
  }
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(zglConvertFloatSamples(nullptr, out, &in, 1, 1, 1, 1), 1);
}

// Planar and interleaved input; output frames of the format's width; input
// channels beyond the format's are not written past the frame.
TEST(SampleConvert, ChannelsAndFramesAreAddressedByStrideAndStep) {
  // Planar: channel c at c * 4, frame j at j.
  const float planar[8] = {0.0f, 0.25f, 0.5f, -0.5f, 1.0f, -1.0f, 0.125f, 0.0f};
  const ZGLSoundFormat stereo16 = {0, 44100, 2, 16};
  int16_t out[8] = {};
  EXPECT_EQ(zglConvertFloatSamples(&stereo16, out, planar, 1, 4, 4, 2), 0);
  const int16_t expected[8] = {0, 32767, 8192, -32768, 16384, 4096, -16384, 0};
  EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);
  // Three input channels into a two-channel format: the third is dropped.
  const ZGLSoundFormat stereo8 = {0, 44100, 2, 8};
  std::vector<uint8_t> bytes(2 * 2 + 1, 0xCD);
  const int32_t interleaved[6] = {0, 0x7F000000, INT32_MIN, 0x10000000, 0x20000000, 0x30000000};
  EXPECT_EQ(zglConvertInt32Samples(&stereo8, bytes.data(), interleaved, 3, 1, 2, 3), 0);
  EXPECT_EQ(bytes[0], 128);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 128 + 0x10);
  EXPECT_EQ(bytes[3], 128 + 0x20);
  EXPECT_EQ(bytes[4], 0xCD);
}

TEST(SampleConvert, MilliSecondsAndExtremes) {
  const ZGLSoundFormat cd = {0, 44100, 2, 16};
  EXPECT_EQ(zglMilliSecToUnits64(&cd, 1500), 66150u);
  EXPECT_EQ(zglMilliSecToUnits64(&cd, 1), 44u);
  EXPECT_EQ(zglMilliSecToUnits64(&cd, 0), 0u);
  EXPECT_EQ(zglMilliSecToUnits64(&cd, uint64_t{1} << 40), (uint64_t{1} << 40) * 44100 / 1000);
  EXPECT_EQ(zglMinFloat(1.0f, 2.0f), 1.0f);
  EXPECT_EQ(zglMinFloat(2.0f, 1.0f), 1.0f);
  EXPECT_EQ(zglMaxFloat(-1.0f, -2.0f), -1.0f);
  EXPECT_EQ(zglMaxDouble(0.5, 0.25), 0.5);
  // With NaN the comparison fails, so b comes back.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(zglMinFloat(nan, 3.0f), 3.0f);
  EXPECT_TRUE(std::isnan(zglMaxFloat(3.0f, nan)));
}

}  // namespace
