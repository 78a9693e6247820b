// Gaussian blur: the kernel's weights and where it ends, the copy of radius
// 0 (and of deviations that are not above 0), edges that repeat, flat
// images that never brighten, the threaded passes against one thread, and
// the buffers each pass refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <random>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "image_test_support.h"

namespace gaussian_blur_test {

using namespace ZorvikGL;
using image_test::TestImage;

std::vector<uint32_t> Kernel(float deviation, unsigned radius) {
  uint32_t kernel[2 * kMaxGaussianHalfWidth + 1];
  const unsigned m = BuildGaussianKernel(kernel, deviation, radius);
  return std::vector<uint32_t>(kernel + kMaxGaussianHalfWidth - m, kernel + kMaxGaussianHalfWidth + m + 1);
}

void Fill(TestImage& image, uint32_t value) {
  for (int y = 0; y < image.record.height; ++y) {
    for (int x = 0; x < image.record.width; ++x) {
      image.Set32(x, y, value);
    }
  }
}

class ScopedProcessors {
 public:
  explicit ScopedProcessors(unsigned count) : m_nSaved(SSystem::g_cpuLogicalCount) {
    SSystem::g_cpuLogicalCount = count;
  }
  ~ScopedProcessors() { SSystem::g_cpuLogicalCount = m_nSaved; }

 private:
  unsigned m_nSaved;
};

TEST(GaussianKernelTest, Weights) {
  // Raw weights are at least 1: deviation 0.1 with radius 10 gives 2, 1, 1,
  // ... (total 22), normalised to 23 at the centre and 11 elsewhere.
  std::vector<uint32_t> expected(21, 11);
  expected[10] = 23;
  EXPECT_EQ(Kernel(0.1f, 10), expected);
  // Deviation 2: raw 199, 27, then 1s; the third tap normalises to 256 /
  // 291 = 0, so the kernel ends after the second whatever the radius.
  EXPECT_EQ(Kernel(2.0f, 20), (std::vector<uint32_t>{23, 175, 23}));
  EXPECT_EQ(Kernel(2.0f, 1), (std::vector<uint32_t>{27, 201, 27})) << "normalised over its own taps";
  EXPECT_EQ(Kernel(5.0f, 0), (std::vector<uint32_t>{256}));
  // Radius 0, and deviations that are not above 0, give the single tap.
  for (const float deviation : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(Kernel(deviation, 10), (std::vector<uint32_t>{256})) << deviation;
  }
  // Radii past 126 (a negative one taken as unsigned) stop at 126.
  EXPECT_EQ(Kernel(1e9f, static_cast<unsigned>(-1)).size(), 253u);
  const std::vector<uint32_t> wide = Kernel(1e9f, 500);
  EXPECT_EQ(wide.size(), 253u);
  uint32_t sum = 0;
  for (const uint32_t w : wide) sum += w;
  EXPECT_LE(sum, 256u) << "truncated weights never add up to more than 256";
}

class GaussianBlurTest : public ::testing::Test {
 protected:
  std::mt19937 rng{126};
  TestImage Image(int width, int height, int bytes = 4, int padding = 8) {
    return TestImage(width, height, bytes, padding, false, 0, rng);
  }
};

TEST_F(GaussianBlurTest, RadiusZeroCopies) {
  TestImage src = Image(23, 17);
  for (const float deviation : {3.0f, 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    TestImage temp = Image(23, 17, 4, 0);
    TestImage dst = Image(23, 17, 4, 20);
    const unsigned radius = deviation == 3.0f ? 0 : 8;
    ASSERT_EQ(zglGaussianBlur(&dst.record, &src.record, deviation, &temp.record, radius), 0);
    EXPECT_EQ(dst.All32(), src.All32()) << deviation;
  }
}

TEST_F(GaussianBlurTest, FlatImagesStayFlatAndNeverBrighten) {
  // Edges repeat their pixels: a flat image stays flat up to its edges.
  // Truncated weights make white a little darker, never brighter.
  for (const uint32_t value : {0xFFFFFFFFu, 0x80402010u}) {
    TestImage src = Image(31, 19);
    Fill(src, value);
    TestImage temp = Image(31, 19);
    TestImage dst = Image(31, 19);
    ASSERT_EQ(zglGaussianBlur(&dst.record, &src.record, 2.0f, &temp.record, 5), 0);
    const std::vector<uint32_t> pixels = dst.All32();
    const std::vector<uint32_t> kernel = Kernel(2.0f, 5);
    uint32_t expected = 0;
    for (int pass = 0; pass < 2; ++pass) {
      const uint32_t input = pass == 0 ? value : expected;
      expected = 0;
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (const uint32_t w : kernel) {
          sum = std::min<uint32_t>(255, sum + ((((input >> (8 * c)) & 0xFF) * w) >> 8));
        }
        expected |= sum << (8 * c);
      }
    }
    EXPECT_EQ(pixels, std::vector<uint32_t>(pixels.size(), expected));
    for (int c = 0; c < 4; ++c) {
      EXPECT_LE((expected >> (8 * c)) & 0xFF, (value >> (8 * c)) & 0xFF);
    }
  }
}

// Every pixel of both passes against the per-byte definition: each tap's
// (c w) >> 8 added with saturation, edges repeated. Sizes below, at and
// just past the kernel's width and the four-pixel blocks, padded lines.
TEST_F(GaussianBlurTest, EveryPixelMatchesThePerByteDefinition) {
  auto reference = [](TestImage& src, const std::vector<uint32_t>& kernel) {
    const int w = src.record.width, h = src.record.height, m = static_cast<int>(kernel.size() / 2);
    auto blur = [&](auto&& at, int length, int p) {
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (int t = 0; t <= 2 * m; ++t) {
          sum = std::min<uint32_t>(255, sum + (((at(std::clamp(p - m + t, 0, length - 1)) >> (8 * c)) & 0xFF) * kernel[t] >> 8));
        }
        out |= sum << (8 * c);
      }
      return out;
    };
    std::vector<uint32_t> across(size_t(w) * h), down(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        across[size_t(y) * w + x] = blur([&](int q) { return src.Get32(q, y); }, w, x);
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        down[size_t(y) * w + x] = blur([&](int q) { return across[size_t(q) * w + x]; }, h, y);
      }
    }
    return down;
  };
  struct Case {
    int width, height;
    float deviation;
    unsigned radius;
  };
  for (const Case& c : {Case{1, 1, 8.0f, 8}, Case{3, 2, 8.0f, 8}, Case{4, 9, 2.0f, 1}, Case{9, 4, 8.0f, 8},
                        Case{12, 13, 8.0f, 4}, Case{13, 12, 30.0f, 8}, Case{64, 5, 200.0f, 20}, Case{97, 61, 6.0f, 7}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " radius " + std::to_string(c.radius));
    TestImage src = Image(c.width, c.height, 4, 12);
    TestImage temp = Image(c.width, c.height, 4, 4);
    TestImage dst = Image(c.width, c.height, 4, 20);
    ASSERT_EQ(zglGaussianBlur(&dst.record, &src.record, c.deviation, &temp.record, c.radius), 0);
    EXPECT_EQ(dst.All32(), reference(src, Kernel(c.deviation, c.radius)));
  }
}

TEST_F(GaussianBlurTest, ThreadedPassesEqualOneThread) {
  TestImage src = Image(97, 61);
  std::vector<std::vector<uint32_t>> results;
  for (const unsigned processors : {1u, 2u, 8u, 32u}) {
    ScopedProcessors scoped(processors);
    TestImage temp = Image(97, 61);
    TestImage dst = Image(97, 61);
    ASSERT_EQ(zglGaussianBlur(&dst.record, &src.record, 6.0f, &temp.record, 7), 0);
    results.push_back(dst.All32());
  }
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i], results[0]);
  }
  EXPECT_NE(results[0], src.All32());
}

TEST_F(GaussianBlurTest, RefusedBuffersLeaveTheDestination) {
  TestImage src = Image(20, 10);
  TestImage dst = Image(20, 10);
  const std::vector<uint32_t> untouched = dst.All32();
  struct Case {
    const char* name;
    TestImage temp;
    int result;
  };
  Case cases[] = {
      {"temporary of another width", Image(21, 10), 3},
      {"temporary of another height", Image(20, 9), 3},
      {"temporary of 3-byte pixels", Image(20, 10, 3), -1},
  };
  for (Case& c : cases) {
    EXPECT_EQ(zglGaussianBlur(&dst.record, &src.record, 2.0f, &c.temp.record, 3), c.result) << c.name;
    EXPECT_EQ(dst.All32(), untouched) << c.name;
  }
  TestImage temp = Image(20, 10);
  TestImage narrow = Image(20, 10, 3);
  EXPECT_EQ(zglGaussianBlur(&narrow.record, &src.record, 2.0f, &temp.record, 3), -1) << "the second pass's buffers";
  TestImage small = Image(19, 10);
  EXPECT_EQ(zglGaussianBlur(&small.record, &src.record, 2.0f, &temp.record, 3), 3);
  EXPECT_EQ(zglGaussianBlur(nullptr, &src.record, 2.0f, &temp.record, 3), 3);
  EXPECT_EQ(zglGaussianBlur(&dst.record, &src.record, 2.0f, nullptr, 3), 3);
}

}  // namespace gaussian_blur_test
