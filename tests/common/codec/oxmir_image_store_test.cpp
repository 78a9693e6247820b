// The procedures that store decoded OXQ samples in a destination's pixel
// format, one row per destination form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_encoder.h"

namespace {

using OXMIR::ZGLImageDecoder;

// Channels 0x11, 0x22, 0x33, 0x44 stored over bytes that are all 0x05.
TEST(ImageStoreTest, LosslessStoreForms) {
  // The length of expected doubles as the pixel size in bytes, so each row must list exactly nBits
  // / 8 values.
  struct Case {
    const char* pName;
    uint32_t nFormat;
    uint32_t nBits;
    uint32_t nFlags;
    std::vector<uint8_t> expected;  // one pixel
  };
  // Each channel keeps only its low five bits, the first in the lowest position: 0x22 becomes 0x02
  // and 0x33 becomes 0x13, giving 0x4C51, which the table lists low byte first as 0x51, 0x4C.
  const uint16_t w555 = (0x11 & 0x1F) | ((0x22 << 5) & 0x3E0) | ((0x33 << 10) & 0x7C00);
  // Flag 2 adds to what the destination holds, so 0x11 over 0x05 gives 0x16; the 8-bit grey row
  // has the flag too but still expects a plain store. With 32 bits and no 0x04000000 in the code,
  // a plain store fills the fourth byte with 0xFF, while an add leaves it at 0x05.
  const Case cases[] = {
      {"8 bits", 1, 8, 0, {0x11}},
      {"8 bits, grey", 2, 8, 2, {0x11}},
      {"16 bits", 1, 16, 0, {static_cast<uint8_t>(w555), static_cast<uint8_t>(w555 >> 8)}},
      {"24 bits, code 3", 3, 24, 0, {0x33, 0x22, 0x11}},
      {"24 bits, code 3, add", 3, 24, 2, {0x38, 0x27, 0x16}},
      {"24 bits, code 1", 1, 24, 0, {0x11, 0x22, 0x33}},
      {"24 bits, code 1, add", 1, 24, 2, {0x16, 0x27, 0x38}},
      {"32 bits, code 0x04000003", 0x04000003, 32, 0, {0x33, 0x22, 0x11, 0x44}},
      {"32 bits, code 0x04000003, add", 0x04000003, 32, 2, {0x38, 0x27, 0x16, 0x49}},
      {"32 bits, code 0x04000001", 0x04000001, 32, 0, {0x11, 0x22, 0x33, 0x44}},
      {"32 bits, code 0x04000001, add", 0x04000001, 32, 2, {0x16, 0x27, 0x38, 0x49}},
      {"32 bits, code 3", 3, 32, 0, {0x33, 0x22, 0x11, 0xFF}},
      {"32 bits, code 1", 1, 32, 0, {0x11, 0x22, 0x33, 0xFF}},
      {"32 bits, code 1, add", 1, 32, 2, {0x16, 0x27, 0x38, 0x05}},
      {"32 bits, code 3, add", 3, 32, 2, {0x38, 0x27, 0x16, 0x05}},
  };
  ZGLImageDecoder decoder;
  // Two rows of three samples per channel, rows four samples apart.
  std::vector<uint8_t> planes[4];
  const uint8_t values[4] = {0x11, 0x22, 0x33, 0x44};
  for (unsigned c = 0; c < 4; ++c) {
    planes[c].assign(8, values[c]);
  }
  const uint8_t* pPlanes[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    OXMIR::ZGLLosslessStoreProc store = decoder.GetLosslessStoreProc(c.nFormat, c.nBits, c.nFlags);
    ASSERT_NE(store, nullptr);
    const size_t nPixel = c.expected.size();
    // Room for four pixels and three odd bytes, for example 19 bytes at 32 bits. The second row is
    // found only if the store steps by the pitch it is given, not by a width it works out itself.
    const ptrdiff_t nPitch = static_cast<ptrdiff_t>(4 * nPixel + 3);
    std::vector<uint8_t> pixels(2 * static_cast<size_t>(nPitch), 0x05);
    // The destination pitch counts bytes; the 4 is the step between rows inside each plane, of
    // which 3 samples are used.
    store(pixels.data(), nPitch, pPlanes, 4, 3, 2);
    for (size_t y = 0; y < 2; ++y) {
      for (size_t x = 0; x < 4; ++x) {
        const uint8_t* p = pixels.data() + y * static_cast<size_t>(nPitch) + x * nPixel;
        // The fourth pixel lies past the width and must keep its fill, which catches a store that
        // writes beyond the row's end.
        if (x < 3) {
          EXPECT_EQ(std::vector<uint8_t>(p, p + nPixel), c.expected) << x << ", " << y;
        } else {
          EXPECT_EQ(std::vector<uint8_t>(p, p + nPixel), std::vector<uint8_t>(nPixel, 0x05));
        }
      }
    }
  }
  // Depths without a store form give null. 15 is among them, although the 16-bit form packs five
  // bits per channel.
  for (uint32_t nBits : {0u, 1u, 4u, 15u, 48u}) {
    EXPECT_EQ(decoder.GetLosslessStoreProc(1, nBits, 0), nullptr) << nBits;
  }
}

// Lossy rows of 4-byte pixels (blue 0x11, green 0x22, red 0x33, alpha
// 0x44) stored in each destination form; 16-bit destinations have none.
TEST(ImageStoreTest, LossyStoreForms) {
  struct Case {
    uint32_t nFormat;
    uint32_t nBits;
    std::vector<uint8_t> expected;
  };
  // The 8-bit forms take the first byte of the source pixel alone, and the 32-bit codes without
  // 0x04000000 replace the source's 0x44 with 0xFF.
  const Case cases[] = {
      {1, 8, {0x11}},
      {2, 8, {0x11}},
      {3, 24, {0x33, 0x22, 0x11}},
      {1, 24, {0x11, 0x22, 0x33}},
      {0x04000003, 32, {0x33, 0x22, 0x11, 0x44}},
      {3, 32, {0x33, 0x22, 0x11, 0xFF}},
      {0x04000001, 32, {0x11, 0x22, 0x33, 0x44}},
      {1, 32, {0x11, 0x22, 0x33, 0xFF}},
  };
  ZGLImageDecoder decoder;
  // Eleven pixels a row: eight stored together, then three one by one.
  std::vector<uint8_t> rows;
  // Twelve pixels a row make the source pitch 48 bytes; the twelfth is there to be skipped.
  for (int i = 0; i < 2 * 12; ++i) {
    rows.insert(rows.end(), {0x11, 0x22, 0x33, 0x44});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << std::hex << c.nFormat << std::dec << ", " << c.nBits);
    OXMIR::ZGLLossyStoreProc store = decoder.GetLossyStoreProc(c.nFormat, c.nBits, 0);
    ASSERT_NE(store, nullptr);
    const size_t nPixel = c.expected.size();
    // The odd extra byte puts the second row at an odd offset, 49 at 32 bits, so both the grouped
    // and the single-pixel paths also run on an unaligned destination.
    const ptrdiff_t nPitch = static_cast<ptrdiff_t>(12 * nPixel + 1);
    std::vector<uint8_t> pixels(2 * static_cast<size_t>(nPitch), 0x05);
    store(pixels.data(), nPitch, rows.data(), 48, 11, 2);
    for (size_t y = 0; y < 2; ++y) {
      for (size_t x = 0; x < 12; ++x) {
        const uint8_t* p = pixels.data() + y * static_cast<size_t>(nPitch) + x * nPixel;
        // Eleven pixels are stored; the twelfth shows whether the group of eight or the remainder
        // runs over.
        const std::vector<uint8_t> expected = x < 11 ? c.expected : std::vector<uint8_t>(nPixel, 0x05);
        EXPECT_EQ(std::vector<uint8_t>(p, p + nPixel), expected) << x << ", " << y;
      }
    }
  }
  for (uint32_t nBits : {0u, 4u, 16u, 48u}) {
    EXPECT_EQ(decoder.GetLossyStoreProc(1, nBits, 0), nullptr) << nBits;
  }
}

// The encoder's fetch keeps the source's byte order and reads alpha only
// when the information's format type has it.
TEST(ImageStoreTest, FetchForms) {
  OXMIR::ZGLImageEncoder encoder;
  EXPECT_EQ(encoder.GetFetchProc(1, 12, 0), nullptr);
  const uint8_t pixel[4] = {0x21, 0x43, 0x65, 0x87};
  struct Case {
    uint32_t nBits;
    uint8_t expected[4];
  };
  // The word is 0x4321, so the 16-bit row expects 0x01, 0x19 and 0x10: five-bit values, not
  // widened to eight bits.
  const uint16_t w = pixel[0] | pixel[1] << 8;
  const Case cases[] = {
      {8, {0x21, 0x21, 0x21, 0xFF}},
      {16, {static_cast<uint8_t>(w & 0x1F), static_cast<uint8_t>((w >> 5) & 0x1F),
            static_cast<uint8_t>((w >> 10) & 0x1F), 0xFF}},
      {24, {0x21, 0x43, 0x65, 0xFF}},
      {32, {0x21, 0x43, 0x65, 0x87}},
  };
  for (const Case& c : cases) {
    // Codes 1 and 3 expect the same samples here, whereas the store procedures reverse the channel
    // order between them.
    for (uint32_t nFormat : {1u, 3u}) {
      OXMIR::ZGLFetchProc fetch = encoder.GetFetchProc(nFormat, c.nBits, 0);
      ASSERT_NE(fetch, nullptr);
      uint8_t samples[4] = {};
      // The planes are adjacent single bytes, so one fetched pixel lands in samples in channel
      // order and can be compared as one run.
      uint8_t* planes[4] = {samples, samples + 1, samples + 2, samples + 3};
      fetch(planes, 1, pixel, 4, 1, 1);
      EXPECT_EQ(std::memcmp(samples, c.expected, 3), 0) << c.nBits << " bits, format " << nFormat;
      // Comparing the pointers shows that the lossy path gets the very same procedure, so its
      // output needs no check of its own.
      EXPECT_EQ(encoder.GetLossyFetchProc(nFormat, c.nBits, 0), fetch);
    }
  }
}

}  // namespace
