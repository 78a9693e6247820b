// The Gaussian blur against OpenCV's sepFilter2D with the same kernel
// (weights / 256) and repeated edges. OpenCV keeps the row pass in full
// precision and rounds once; the blur truncates every term and keeps 8 bits
// between its passes. With weights that are powers of two and pixel values
// that make every term whole, both are exact and must agree; with a
// general kernel the blur may only lose up to a level per term and pass,
// and never gains more than one.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "image_test_support.h"

namespace gaussian_blur_opencv_test {

using namespace ZorvikGL;
using image_test::TestImage;

struct Comparison {
  int below = 0;        // the largest amount the blur falls below OpenCV
  int above = 0;        // the largest amount it rises above
  size_t compared = 0;  // bytes away from saturation
};

// Blurs a random image whose bytes are multiples of `step` both ways.
Comparison CompareWithOpenCV(float deviation, unsigned radius, int step, unsigned seed) {
  constexpr int kWidth = 71, kHeight = 53;
  std::mt19937 rng(seed);
  TestImage src(kWidth, kHeight, 4, 12, false, 0, rng);
  TestImage temp(kWidth, kHeight, 4, 0, false, 0, rng);
  TestImage dst(kWidth, kHeight, 4, 4, true, 1, rng);
  cv::Mat mat(kHeight, kWidth, CV_8UC4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t value = static_cast<uint8_t>(rng() % 256 / step * step);
        src.Pixel(x, y)[c] = value;
        mat.at<cv::Vec4b>(y, x)[c] = value;
      }
    }
  }
  EXPECT_EQ(zglGaussianBlur(&dst.record, &src.record, deviation, &temp.record, radius), 0);

  uint32_t kernel[2 * kMaxGaussianHalfWidth + 1];
  const unsigned m = BuildGaussianKernel(kernel, deviation, radius);
  cv::Mat taps(static_cast<int>(2 * m + 1), 1, CV_32F);
  for (unsigned t = 0; t <= 2 * m; ++t) {
    taps.at<float>(static_cast<int>(t)) = static_cast<float>(kernel[kMaxGaussianHalfWidth - m + t]) / 256.0f;
  }
  cv::Mat expected;
  cv::sepFilter2D(mat, expected, CV_8U, taps, taps, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);

  Comparison result;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 4; ++c) {
        const int theirs = expected.at<cv::Vec4b>(y, x)[c];
        if (theirs >= 255) {
          continue;
        }
        const int ours = dst.Pixel(x, y)[c];
        result.below = std::max(result.below, theirs - ours);
        result.above = std::max(result.above, ours - theirs);
        ++result.compared;
      }
    }
  }
  return result;
}

TEST(GaussianBlurOpenCVTest, ExactKernelsAgree) {
  // Deviation 0.1: radius 1 gives 64, 128, 64 (bytes of multiples of 16
  // stay whole through both passes), radius 3 gives 32, 32, 32, 64, ...
  // (multiples of 64).
  for (const auto& [radius, step] : {std::pair{1u, 16}, {3u, 64}}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const Comparison c = CompareWithOpenCV(0.1f, radius, step, seed);
      EXPECT_GT(c.compared, 10000u);
      EXPECT_LE(c.below, 1) << "radius " << radius;  // 0 here: both exact
      EXPECT_LE(c.above, 1) << "radius " << radius;
    }
  }
}

TEST(GaussianBlurOpenCVTest, GeneralKernelsWithinTheirTruncation) {
  for (const auto& [deviation, radius] : {std::pair{2.0f, 4u}, {8.0f, 6u}, {30.0f, 12u}}) {
    uint32_t kernel[2 * kMaxGaussianHalfWidth + 1];
    const int taps = 2 * static_cast<int>(BuildGaussianKernel(kernel, deviation, radius)) + 1;
    const Comparison c = CompareWithOpenCV(deviation, radius, 1, 7);
    EXPECT_GT(c.compared, 10000u);
    EXPECT_LE(c.below, 2 * taps) << "deviation " << deviation;  // 5, 11 and 19 here
    EXPECT_LE(c.above, 1) << "deviation " << deviation;
  }
}

}  // namespace gaussian_blur_opencv_test
