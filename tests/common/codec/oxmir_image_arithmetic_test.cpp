// Byte-wise image arithmetic of movies: the difference step of lossless
// frames and its inverse, and the mean of two images.
#include "common/codec/oxmir_image_arithmetic.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace {

using namespace ImageTest;
using ZorvikGL::formatARGB;
using ZorvikGL::formatRGB;

// Subtracting and adding back restores the destination exactly; a 24-bit
// image on a 32-bit one changes the first three bytes of each pixel and
// leaves the fourth; differently sized images meet in their common part.
TEST(ImageArithmeticTest, SubtractThenAddRestores) {
  struct Case {
    const char* pName;
    uint32_t nDestinationBits;
    uint32_t nSourceBits;
    int32_t nSourceWidth;
    int32_t nSourceHeight;
    // The smaller of the two pixel sizes in bytes: 24 on 32 and 32 on 24 both give 3, so a fourth
    // byte changes only when both images have one.
    unsigned nBytesChanged;
  };
  const Case cases[] = {
      {"32 on 32", 32, 32, 19, 11, 4}, {"24 on 24", 24, 24, 19, 11, 3}, {"24 on 32", 32, 24, 19, 11, 3},
      {"32 on 24", 24, 32, 19, 11, 3}, {"larger source", 32, 32, 30, 20, 4}, {"smaller source", 32, 24, 7, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    const Image original = ConvertDepth(NoiseImage(formatARGB, 32, 19, 11, 11), c.nDestinationBits, formatARGB);
    Image source = ConvertDepth(NoiseImage(formatARGB, 32, c.nSourceWidth, c.nSourceHeight, 12), c.nSourceBits,
                                formatRGB);
    // The calls work on this copy; the untouched original supplies the expected values and the
    // final comparison.
    Image destination = original;
    ZorvikGL::ZGLImageBuffer destinationBuffer = destination.Buffer();
    ZorvikGL::ZGLImageBuffer sourceBuffer = source.Buffer();
    ASSERT_EQ(OXMIR::SubtractImageBuffer(destinationBuffer, sourceBuffer), 0);
    for (int32_t y = 0; y < original.nHeight; ++y) {
      for (int32_t x = 0; x < original.nWidth; ++x) {
        // The source is 30x20, 19x11 or 7x5 against a 19x11 destination. The test on bInside comes
        // first below, so the smaller source is not read past its edge.
        const bool bInside = x < source.nWidth && y < source.nHeight;
        for (unsigned k = 0; k < original.BytesPerPixel(); ++k) {
          // The cast keeps the difference modulo 256, which is what makes the step reversible: 10
          // - 20 is stored as 246, and 246 + 20 = 266 wraps back to 10.
          const uint8_t nExpected = bInside && k < c.nBytesChanged
                                        ? static_cast<uint8_t>(original.Pixel(x, y)[k] - source.Pixel(x, y)[k])
                                        : original.Pixel(x, y)[k];
          ASSERT_EQ(destination.Pixel(x, y)[k], nExpected) << x << ", " << y << ", byte " << k;
        }
      }
    }
    // Restoring needs the source bytes as they were for the subtraction, so the same two records
    // are passed again.
    ASSERT_EQ(OXMIR::AddImageBuffer(destinationBuffer, sourceBuffer), 0);
    EXPECT_EQ(destination.pixels, original.pixels);
  }
}

// Pixels of one or two bytes or a record without pixels give 3, an empty
// image 1; neither changes anything.
TEST(ImageArithmeticTest, RefusedImages) {
  Image destination = NoiseImage(formatRGB, 32, 8, 8, 1);
  const std::vector<uint8_t> before = destination.pixels;
  ZorvikGL::ZGLImageBuffer destinationBuffer = destination.Buffer();
  for (uint32_t nBits : {8u, 16u}) {
    Image source = NoiseImage(formatRGB, nBits, 8, 8, 2);
    ZorvikGL::ZGLImageBuffer sourceBuffer = source.Buffer();
    EXPECT_EQ(OXMIR::SubtractImageBuffer(destinationBuffer, sourceBuffer), 3);
    // The shallow image is now the one to be changed, so both argument positions are covered.
    EXPECT_EQ(OXMIR::AddImageBuffer(sourceBuffer, destinationBuffer), 3);
  }
  Image source = NoiseImage(formatRGB, 32, 8, 8, 3);
  ZorvikGL::ZGLImageBuffer noPixels = source.Buffer();
  noPixels.pPixels = nullptr;
  EXPECT_EQ(OXMIR::AddImageBuffer(destinationBuffer, noPixels), 3);
  ZorvikGL::ZGLImageBuffer empty = source.Buffer();
  // The pixel pointer stays set, so the result 1 comes from the size alone.
  empty.width = 0;
  EXPECT_EQ(OXMIR::SubtractImageBuffer(destinationBuffer, empty), 1);
  EXPECT_EQ(OXMIR::AddImageBuffer(empty, destinationBuffer), 1);
  EXPECT_EQ(destination.pixels, before);
}

// 32 bits: every byte the mean of the two rounded down, also in place;
// 24 bits: the first image; different sizes or depths: nothing.
TEST(ImageArithmeticTest, AverageImages) {
  Image first(formatRGB, 32, 5, 3);
  Image second(formatRGB, 32, 5, 3);
  for (size_t i = 0; i < first.pixels.size(); ++i) {
    first.pixels[i] = static_cast<uint8_t>(i * 37);
    // Both patterns wrap at 256. Byte 1 pairs 37 with 244: the sum 281 no longer fits a byte and
    // is odd, so its mean 140 checks both the carry and the rounding.
    second.pixels[i] = static_cast<uint8_t>(255 - i * 11);
  }
  Image destination(formatRGB, 32, 5, 3);
  ZorvikGL::ZGLImageBuffer firstBuffer = first.Buffer();
  ZorvikGL::ZGLImageBuffer secondBuffer = second.Buffer();
  ZorvikGL::ZGLImageBuffer destinationBuffer = destination.Buffer();
  OXMIR::AverageImages(destinationBuffer, firstBuffer, secondBuffer);
  for (size_t i = 0; i < first.pixels.size(); ++i) {
    ASSERT_EQ(destination.pixels[i], (first.pixels[i] + second.pixels[i]) / 2) << i;
  }
  // This overwrites the first image, so it has to follow the loop above, which still reads the
  // original bytes.
  OXMIR::AverageImages(firstBuffer, firstBuffer, secondBuffer);
  EXPECT_EQ(first.pixels, destination.pixels);

  Image first24 = ConvertDepth(second, 24, formatRGB);
  // Different content from the first image, so a mean or a copy of the second would show up.
  Image second24 = ConvertDepth(NoiseImage(formatRGB, 32, 5, 3, 4), 24, formatRGB);
  Image destination24(formatRGB, 24, 5, 3);
  ZorvikGL::ZGLImageBuffer first24Buffer = first24.Buffer();
  ZorvikGL::ZGLImageBuffer second24Buffer = second24.Buffer();
  ZorvikGL::ZGLImageBuffer destination24Buffer = destination24.Buffer();
  OXMIR::AverageImages(destination24Buffer, first24Buffer, second24Buffer);
  EXPECT_EQ(destination24.pixels, first24.pixels);

  // A known fill makes a write by any of the three calls below visible.
  Image untouched(formatRGB, 32, 5, 3, 0x5A);
  ZorvikGL::ZGLImageBuffer untouchedBuffer = untouched.Buffer();
  Image taller(formatRGB, 32, 5, 4);
  ZorvikGL::ZGLImageBuffer tallerBuffer = taller.Buffer();
  OXMIR::AverageImages(untouchedBuffer, tallerBuffer, secondBuffer);
  // Width and height agree here; only the first image's depth differs.
  OXMIR::AverageImages(untouchedBuffer, first24Buffer, secondBuffer);
  ZorvikGL::ZGLImageBuffer flipped = firstBuffer;
  // The row count still matches in magnitude, so the sign alone makes the sizes differ.
  flipped.height = -3;
  OXMIR::AverageImages(untouchedBuffer, flipped, secondBuffer);
  EXPECT_EQ(std::count(untouched.pixels.begin(), untouched.pixels.end(), 0x5A),
            static_cast<ptrdiff_t>(untouched.pixels.size()));
}

}  // namespace
