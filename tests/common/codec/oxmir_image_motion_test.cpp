// Difference frames of lossy movies: the decoder's prediction from the
// reference (vectors, half pixels, edges, modes and references), the
// encoder's motion search on a pan over a photo, scene cuts, a movie of
// difference frames without drift, bidirectional frames, and damaged side
// information.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "common/codec/oxmir_image_motion.h"
#include "image_test_support.h"

namespace {

using namespace ImageTest;
using OXMIR::ZGLImageDecoder;
using OXMIR::ZGLImageEncoder;
using ZorvikGL::formatARGB;
using ZorvikGL::formatBGR;
using ZorvikGL::formatRGB;

IMAGE_INFORMATION MovieInfo(uint32_t nWidth, int32_t nHeight) {
  return LossyInfo(OXMIR::kImageDCT, OXMIR::kImageHalfChromaSampling, formatRGB, nWidth, nHeight);
}

// A difference frame of one 32 x 16 image whose residual is zero, with the
// given modes and vectors (not yet as differences).
std::vector<uint8_t> ZeroResidualFrame(std::vector<int8_t> modes, std::vector<int8_t> vectors) {
  CraftedStream stream;
  stream.nOptions = 1;
  stream.codes.assign(2 * 2, 0);
  OXMIR::DifferenceVectors(reinterpret_cast<uint8_t*>(vectors.data()), 2, 1);
  stream.modes.assign(modes.begin(), modes.end());
  stream.vectors.assign(vectors.begin(), vectors.end());
  stream.coefficients.assign(2 * 6 * 64, 0);
  return stream.Bytes();
}

// The decoder's prediction: mode 1 with vector 0 copies the reference; an
// odd x averages with the next column (rounding down); a vector above the
// first row falls back to the macroblock's own place and keeps its
// half-pixel flag; mode -1 without a second reference predicts zero; a
// red-first reference is read as blue-first.
TEST(DifferenceDecodingTest, PredictionFromTheReference) {
  const Image reference = NoiseImage(formatRGB, 32, 32, 16, 3);
  struct Case {
    const char* pName;
    std::vector<int8_t> modes;
    std::vector<int8_t> vectors;
  };
  const Case cases[] = {
      {"still", {1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"half right", {1, 1}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"above the image", {1, 1}, {0, -3, 0, 0, 0, 0, 0, 0}},
      {"backward without reference", {-1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  auto ref = [&](int x, int y, int k) {
    return reference.Pixel(std::clamp(x, 0, 31), std::clamp(y, 0, 15))[k];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    Image decoded = reference;
    ASSERT_EQ(Decode(MovieInfo(32, 16), ZeroResidualFrame(c.modes, c.vectors), decoded, 0x2), 0);
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < 16; ++x) {
        for (int k = 0; k < 3; ++k) {
          int nExpected = ref(x, y, k);
          if (std::string(c.pName) == "half right") {
            nExpected = (ref(x, y, k) + ref(x + 1, y, k)) >> 1;
          } else if (std::string(c.pName) == "above the image") {
            nExpected = (ref(x, y, k) + ref(x, y + 1, k)) >> 1;
          } else if (std::string(c.pName) == "backward without reference") {
            nExpected = 0;
          }
          ASSERT_EQ(decoded.Pixel(x, y)[k], nExpected) << x << ", " << y << ", byte " << k;
        }
      }
    }
  }
  // Intra (mode 0) predicts zero too; the second macroblock of the last
  // case was intra.
  Image decoded = reference;
  ASSERT_EQ(Decode(MovieInfo(32, 16), ZeroResidualFrame({-1, 0}, std::vector<int8_t>(8, 0)), decoded, 0x2), 0);
  EXPECT_EQ(decoded.Pixel(20, 5)[1], 0);
  // Red first: read with red and blue exchanged, stored back the same way.
  Image swapped = reference;
  swapped.nFormat = formatBGR;
  Image decodedSwapped = swapped;
  ASSERT_EQ(Decode(MovieInfo(32, 16), ZeroResidualFrame({1, 1}, std::vector<int8_t>(8, 0)), decodedSwapped, 0x2), 0);
  EXPECT_EQ(FirstDifference(swapped, decodedSwapped, 3), "");
}

// Half-pixel reads at the image's last column and row, and partial edge
// macroblocks, take the nearest edge pixel; vectors pointing anywhere read
// only inside the reference.
TEST(DifferenceDecodingTest, ReadsStayInsideTheReference) {
  const Image reference = NoiseImage(formatRGB, 32, 20, 20, 9);
  std::mt19937 random(3);
  for (int nTrial = 0; nTrial < 200; ++nTrial) {
    CraftedStream stream;
    stream.nOptions = static_cast<uint8_t>(1 | (nTrial % 2) << 1);
    stream.tables = CodecTest::Pattern(128, random());
    stream.codes = CodecTest::Pattern(8, random());
    stream.modes = {1, 2, 255, static_cast<uint8_t>(random())};
    stream.vectors = CodecTest::Pattern(16, random());
    stream.coefficients = CodecTest::Pattern(4 * 6 * 64, random());
    Image decoded = reference;
    Image backward = NoiseImage(formatRGB, 32, 20, 20, 10);
    ZorvikGL::ZGLImageBuffer backwardBuffer = backward.Buffer();
    ZGLImageDecoder decoder;
    ASSERT_EQ(decoder.Initialize(MovieInfo(20, 20)), 0);
    decoder.SetReferences(nullptr, nTrial % 3 == 0 ? &backwardBuffer : nullptr);
    EXPECT_EQ(Decode(decoder, stream.Bytes(), decoded, 0x2 | (nTrial % 2)), 0);
  }
}

// Difference frames need 32-bit pixels on both sides: 24-bit ones are
// refused by the decoder and by the search.
TEST(DifferenceDecodingTest, TwentyFourBitFramesAreRefused) {
  Image frame(formatRGB, 24, 32, 16);
  CodecTest::MemoryInputStream input(ZeroResidualFrame({1, 1}, std::vector<int8_t>(8, 0)));
  OXMIR::ZGLDecodeBitStream bitStream(64);
  bitStream.AttachInputStream(&input);
  ZGLImageDecoder decoder;
  ASSERT_EQ(decoder.Initialize(MovieInfo(32, 16)), 0);
  const ZorvikGL::ZGLImageInfo record = frame.Record();
  EXPECT_EQ(decoder.DecodeImage(record, frame.pixels.data(), bitStream, 0x2), 1);
  EXPECT_EQ(input.Reads(), 0u);
  ZGLImageEncoder encoder;
  ASSERT_EQ(encoder.Initialize(MovieInfo(32, 16)), 0);
  ZorvikGL::ZGLImageBuffer current = frame.Buffer();
  Image previous = frame;
  ZorvikGL::ZGLImageBuffer previousBuffer = previous.Buffer();
  uint32_t nRoughness = 0;
  EXPECT_EQ(encoder.SearchMotion(current, previousBuffer, nullptr, nRoughness), 1);
  Image other(formatRGB, 32, 32, 17);
  ZorvikGL::ZGLImageBuffer otherBuffer = other.Buffer();
  Image thirtyTwo(formatRGB, 32, 32, 16);
  ZorvikGL::ZGLImageBuffer thirtyTwoBuffer = thirtyTwo.Buffer();
  EXPECT_EQ(encoder.SearchMotion(thirtyTwoBuffer, otherBuffer, nullptr, nRoughness), 1);
}

// The modes and vectors (restored from their differences) of the encoder's
// last search.
std::vector<int8_t> MotionModes(const ZGLImageEncoder& encoder) {
  return std::vector<int8_t>(encoder.GetMotionModes(), encoder.GetMotionModes() + encoder.GetMotionCount());
}

std::vector<int8_t> MotionVectors(const ZGLImageEncoder& encoder) {
  std::vector<int8_t> vectors(encoder.GetMotionVectors(), encoder.GetMotionVectors() + 4 * encoder.GetMotionCount());
  OXMIR::RestoreVectors(reinterpret_cast<uint8_t*>(vectors.data()), (encoder.GetInformation().nWidth + 15) / 16,
                        encoder.GetMotionCount() / ((encoder.GetInformation().nWidth + 15) / 16));
  return vectors;
}

// A window of 320 x 240 moving by (dx, dy) per frame over a photo.
Image PanFrame(const Image& photo, int nFrame, int dx, int dy) {
  Image frame(formatRGB, 32, 320, 240);
  for (int32_t y = 0; y < 240; ++y) {
    std::memcpy(frame.Pixel(0, y), photo.Pixel(100 + nFrame * dx, 50 + nFrame * dy + y), 320 * 4);
  }
  return frame;
}

class PanFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The largest photo: 30 frames of a 3, 2 pan from (100, 50) need 508 x
    // 349 pixels.
    s_photo = new Image;
    for (const std::string& path : FixtureFiles("photo_")) {
      Image photo = LoadPng(path, true);
      if (int64_t{photo.nWidth} * photo.nHeight > int64_t{s_photo->nWidth} * s_photo->nHeight) {
        *s_photo = std::move(photo);
      }
    }
  }
  static void TearDownTestSuite() { delete s_photo; }
  static Image* s_photo;
};
Image* PanFixture::s_photo;

// An unchanged frame: every macroblock forward with zero vectors and a
// zero residual. A pan: interior macroblocks move by twice the pan in half
// pixels.
TEST_F(PanFixture, SearchFindsStillnessAndThePan) {
  ASSERT_GE(s_photo->nWidth, 508);
  ASSERT_GE(s_photo->nHeight, 349);
  ZGLImageEncoder encoder;
  ASSERT_EQ(encoder.Initialize(MovieInfo(320, 240)), 0);
  uint32_t nRoughness = 1;
  Image current = PanFrame(*s_photo, 4, 3, 2);
  Image previous = current;
  ZorvikGL::ZGLImageBuffer currentBuffer = current.Buffer();
  ZorvikGL::ZGLImageBuffer previousBuffer = previous.Buffer();
  ASSERT_EQ(encoder.SearchMotion(currentBuffer, previousBuffer, nullptr, nRoughness), 0);
  EXPECT_EQ(nRoughness, 0u);
  EXPECT_TRUE(std::all_of(current.pixels.begin(), current.pixels.end(), [](uint8_t b) { return b == 0; }));
  const std::vector<int8_t> modes = MotionModes(encoder);
  EXPECT_TRUE(std::all_of(modes.begin(), modes.end(), [](int8_t m) { return m == 1; }));
  const std::vector<int8_t> still = MotionVectors(encoder);
  EXPECT_TRUE(std::all_of(still.begin(), still.end(), [](int8_t v) { return v == 0; }));

  // The search tries odd offsets and refines by half pixels: pans of odd
  // steps are found exactly.
  for (auto [dx, dy] : {std::pair{3, 1}, std::pair{-5, 1}, std::pair{1, -3}}) {
    SCOPED_TRACE(testing::Message() << "pan " << dx << ", " << dy);
    const int nStart = dx < 0 || dy < 0 ? 12 : 4;
    Image moved = PanFrame(*s_photo, nStart, dx, dy);
    Image before = PanFrame(*s_photo, nStart - 1, dx, dy);
    ZorvikGL::ZGLImageBuffer movedBuffer = moved.Buffer();
    ZorvikGL::ZGLImageBuffer beforeBuffer = before.Buffer();
    ASSERT_EQ(encoder.SearchMotion(movedBuffer, beforeBuffer, nullptr, nRoughness), 0);
    const std::vector<int8_t> vectors = MotionVectors(encoder);
    int nInterior = 0;
    int nMatching = 0;
    for (unsigned i = 2; i + 2 < 15; ++i) {
      for (unsigned j = 2; j + 2 < 20; ++j) {
        const int8_t* v = vectors.data() + 4 * (i * 20 + j);
        ++nInterior;
        nMatching += v[0] == 2 * dx && v[1] == 2 * dy ? 1 : 0;
      }
    }
    EXPECT_GE(nMatching, nInterior * 9 / 10);
  }
}

// A frame of another scene: searched alone every macroblock is intra and
// the measure is 0x7FFFFFFF; searched with a next frame none is intra.
TEST_F(PanFixture, SceneCut) {
  ZGLImageEncoder encoder;
  ASSERT_EQ(encoder.Initialize(MovieInfo(320, 240)), 0);
  Image cut = PanFrame(*s_photo, 0, 0, 0);
  Image original = cut;
  Image other = NoiseImage(formatRGB, 32, 320, 240, 44);
  ZorvikGL::ZGLImageBuffer cutBuffer = cut.Buffer();
  ZorvikGL::ZGLImageBuffer otherBuffer = other.Buffer();
  uint32_t nRoughness = 0;
  ASSERT_EQ(encoder.SearchMotion(cutBuffer, otherBuffer, nullptr, nRoughness), 0);
  EXPECT_EQ(nRoughness, 0x7FFFFFFFu);
  std::vector<int8_t> modes = MotionModes(encoder);
  EXPECT_TRUE(std::all_of(modes.begin(), modes.end(), [](int8_t m) { return m == 0; }));
  // Intra pixels are halved for the decoder to double.
  EXPECT_EQ(cut.pixels[1000], original.pixels[1000] / 2);
  cut = original;
  Image next = NoiseImage(formatRGB, 32, 320, 240, 45);
  ZorvikGL::ZGLImageBuffer nextBuffer = next.Buffer();
  ASSERT_EQ(encoder.SearchMotion(cutBuffer, otherBuffer, &nextBuffer, nRoughness), 0);
  modes = MotionModes(encoder);
  EXPECT_TRUE(std::none_of(modes.begin(), modes.end(), [](int8_t m) { return m == 0; }));
}

// Frame 0 as a key frame, then 29 difference frames of the pan, each
// predicted from the decoded frame before: no drift. A decoder on one line
// worker gives the same pixels as one on several.
TEST_F(PanFixture, PanMovieWithoutDrift) {
  const IMAGE_INFORMATION info = MovieInfo(320, 240);
  ZGLImageEncoder encoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  ZGLImageDecoder decoder;
  decoder.SetLineWorkerLimit(4);
  ASSERT_EQ(decoder.Initialize(info), 0);
  ZGLImageDecoder sequential;
  sequential.SetLineWorkerLimit(1);
  ASSERT_EQ(sequential.Initialize(info), 0);
  Image decoded(formatRGB, 32, 320, 240);
  const Image first = PanFrame(*s_photo, 0, 3, 2);
  const std::vector<uint8_t> key = Encode(encoder, first, 0);
  ASSERT_EQ(Decode(decoder, key, decoded), 0);
  Image decodedAlone = decoded;
  std::vector<double> psnr;
  for (int nFrame = 1; nFrame < 30; ++nFrame) {
    const Image frame = PanFrame(*s_photo, nFrame, 3, 2);
    Image residual = frame;
    Image reference = decoded;
    ZorvikGL::ZGLImageBuffer residualBuffer = residual.Buffer();
    ZorvikGL::ZGLImageBuffer referenceBuffer = reference.Buffer();
    uint32_t nRoughness = 0;
    ASSERT_EQ(encoder.SearchMotion(residualBuffer, referenceBuffer, nullptr, nRoughness), 0);
    int nResult = 0;
    const std::vector<uint8_t> bytes = Encode(encoder, residual, 0x2, &nResult);
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(Decode(decoder, bytes, decoded, 0x2), 0);
    ASSERT_EQ(Decode(sequential, bytes, decodedAlone, 0x2), 0);
    ASSERT_EQ(decoded.pixels, decodedAlone.pixels) << "frame " << nFrame;
    psnr.push_back(Measure(frame, decoded).dColour);
  }
  std::printf("pan movie: PSNR-RGB %.2f dB in the first difference frame, %.2f dB in the last\n", psnr.front(),
              psnr.back());
  EXPECT_GE(psnr.front(), 28.0);
  EXPECT_GE(psnr.back(), psnr.front() - 0.5);
}

// A frame between two references, coded with both: it decodes with
// SetReferences to nearly what a forward frame gives, and the backward and
// bidirectional modes are used where they fit.
TEST_F(PanFixture, BidirectionalFrame) {
  const IMAGE_INFORMATION info = MovieInfo(320, 240);
  ZGLImageEncoder encoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  auto keyFrame = [&](const Image& frame) {
    Image decoded(formatRGB, 32, 320, 240);
    EXPECT_EQ(Decode(info, Encode(encoder, frame, 0), decoded), 0);
    return decoded;
  };
  // The next reference shows the middle frame's own picture, so predicting
  // backward beats predicting from five frames before.
  Image previous = keyFrame(PanFrame(*s_photo, 0, 3, 2));
  const Image middle = PanFrame(*s_photo, 5, 3, 2);
  Image next = keyFrame(middle);
  Image residual = middle;
  ZorvikGL::ZGLImageBuffer residualBuffer = residual.Buffer();
  ZorvikGL::ZGLImageBuffer previousBuffer = previous.Buffer();
  ZorvikGL::ZGLImageBuffer nextBuffer = next.Buffer();
  uint32_t nRoughness = 0;
  ASSERT_EQ(encoder.SearchMotion(residualBuffer, previousBuffer, &nextBuffer, nRoughness), 0);
  const std::vector<int8_t> modes = MotionModes(encoder);
  EXPECT_GT(std::count(modes.begin(), modes.end(), -1) + std::count(modes.begin(), modes.end(), 2), 0);
  int nResult = 0;
  const std::vector<uint8_t> bytes = Encode(encoder, residual, 0x2, &nResult);
  ASSERT_EQ(nResult, 0);
  ZGLImageDecoder decoder;
  ASSERT_EQ(decoder.Initialize(info), 0);
  decoder.SetReferences(&previousBuffer, &nextBuffer);
  Image decoded(formatRGB, 32, 320, 240, 0x33);
  ASSERT_EQ(Decode(decoder, bytes, decoded, 0x2), 0);
  EXPECT_GE(Measure(middle, decoded).dColour, 28.0);
}

}  // namespace
