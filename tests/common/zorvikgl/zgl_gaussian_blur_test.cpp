// Gaussian blur: the kernel's weights and where it ends, the copy of radius
// 0 (and of deviations that are not above 0), edges that repeat, flat
// images that never brighten, the threaded passes against one thread, and
// the buffers each pass refuses; both half-size reductions and the blur in
// one banded job against the three steps in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "common/zorvikgl/zgl_image_operations.h"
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

// The reductions and the blur in bands give what the three steps give in
// turn, in all four records: odd sizes, tiny images, bands of fewer lines
// than the blur reads either side, one band, the bands the processors
// choose, lines padded or bottom up, and quarters large enough to be shared
// with workers.
TEST_F(GaussianBlurTest, ReducedBlurInBandsEqualsTheStepsInTurn) {
  struct Case {
    int width, height;
    float deviation;
    unsigned radius;
    bool bottomUp;
  };
  const Case cases[] = {{1, 1, 8.0f, 8, false},    {3, 5, 8.0f, 8, false},    {5, 3, 2.0f, 8, true},
                        {2, 2, 8.0f, 8, false},    {9, 30, 8.0f, 8, false},   {37, 23, 30.0f, 8, true},
                        {64, 64, 8.0f, 8, false},  {61, 97, 200.0f, 20, false}, {257, 263, 8.0f, 8, false},
                        {300, 271, 2.0f, 8, true}, {258, 260, 30.0f, 3, false}};
  for (const Case& c : cases) {
    const int w1 = (c.width + 1) / 2, h1 = (c.height + 1) / 2, w2 = (w1 + 1) / 2, h2 = (h1 + 1) / 2;
    TestImage src = TestImage(c.width, c.height, 4, 12, c.bottomUp, 0, rng);
    TestImage half = Image(w1, h1, 4, 4);
    TestImage quarter = Image(w2, h2, 4, 8);
    TestImage temp = Image(w2, h2);
    ASSERT_EQ(zglEnlargeHalfImageBuffer(&half.record, &src.record), 0);
    ASSERT_EQ(zglEnlargeHalfImageBuffer(&quarter.record, &half.record), 0);
    ASSERT_EQ(zglGaussianBlur(&quarter.record, &quarter.record, c.deviation, &temp.record, c.radius), 0);
    for (const unsigned processors : {1u, 2u, 8u}) {
      ScopedProcessors scoped(processors);
      for (const int32_t band : {1, 2, 3, 7, 16, 0, h2}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                     std::to_string(processors) + " in bands of " + std::to_string(band));
        TestImage banded[3] = {Image(w1, h1, 4, 0), Image(w2, h2, 4, 16), Image(w2, h2, 4, 4)};
        ASSERT_EQ(ReduceTwiceAndBlur(&banded[0].record, &banded[1].record, &src.record, c.deviation,
                                     &banded[2].record, c.radius, band),
                  0);
        EXPECT_EQ(banded[0].All32(), half.All32());
        EXPECT_EQ(banded[1].All32(), quarter.All32());
        EXPECT_EQ(banded[2].All32(), temp.All32());
      }
    }
  }
}

// Repeated runs on workers give the same pixels each time (bands handed
// to whichever thread comes first).
TEST_F(GaussianBlurTest, ReducedBlurOnWorkersIsTheSameRunAfterRun) {
  ScopedProcessors scoped(4);
  TestImage src = Image(517, 301);
  TestImage half = Image(259, 151), quarter = Image(130, 76), temp = Image(130, 76);
  ASSERT_EQ(ReduceTwiceAndBlur(&half.record, &quarter.record, &src.record, 8.0f, &temp.record, 8, 76), 0);
  const std::vector<uint32_t> once = quarter.All32();
  for (int run = 0; run < 20; ++run) {
    ASSERT_EQ(ReduceTwiceAndBlur(&half.record, &quarter.record, &src.record, 8.0f, &temp.record, 8, 3 + run % 5), 0);
    ASSERT_EQ(quarter.All32(), once) << run;
  }
}

// A follower that checks what the job promises it: every band of the
// quarter is followed once, the quarter lines within reach are final by
// then, and no band reads the source rows within reach any longer, which
// it shows by wiping the band's own source rows (4 first to 4 end) while
// the job goes on: the records still end as the steps leave them.
class WipingFollower : public ReducedBlurFollower {
 public:
  WipingFollower(TestImage& source, TestImage& quarter, const std::vector<uint32_t>& finalQuarter)
      : m_source(source), m_quarter(quarter), m_final(finalQuarter) {}

  void Follow(int32_t first, int32_t end) override {
    const int64_t w = m_quarter.record.width, h = m_quarter.record.height;
    bool final = true;
    for (int64_t y = std::max<int64_t>(first - kReducedBlurFollowReach, 0);
         y < std::min<int64_t>(end + kReducedBlurFollowReach, h); ++y) {
      for (int64_t x = 0; x < w; ++x) {
        final = final && m_quarter.Get32(x, y) == m_final[size_t(y * w + x)];
      }
    }
    const int64_t rows = m_source.record.height;
    for (int64_t y = 4 * int64_t{first}; y < std::min<int64_t>(4 * int64_t{end}, rows); ++y) {
      for (int64_t x = 0; x < m_source.record.width; ++x) {
        m_source.Set32(x, y, 0x5A5A5A5A);
      }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bands.push_back({first, end});
    m_bAllFinal = m_bAllFinal && final;
  }

  // The followed bands in order of their first line, and whether every
  // one saw its quarter lines final.
  std::vector<std::pair<int32_t, int32_t>> Bands() {
    std::sort(m_bands.begin(), m_bands.end());
    return m_bands;
  }
  bool AllFinal() const { return m_bAllFinal; }

 private:
  TestImage& m_source;
  TestImage& m_quarter;
  const std::vector<uint32_t>& m_final;
  std::mutex m_mutex;
  std::vector<std::pair<int32_t, int32_t>> m_bands;
  bool m_bAllFinal = true;
};

TEST_F(GaussianBlurTest, ReducedBlurFollowerRunsOncePerBandOnFinalLinesAndMayWriteTheSource) {
  struct Case {
    int width, height;
    float deviation;
    unsigned radius;
  };
  const Case cases[] = {{1, 1, 8.0f, 8},   {3, 5, 8.0f, 8},     {7, 9, 2.0f, 8},    {9, 30, 8.0f, 8},
                        {37, 23, 30.0f, 8}, {61, 97, 200.0f, 20}, {257, 263, 8.0f, 8}, {300, 271, 2.0f, 8}};
  for (const Case& c : cases) {
    const int w1 = (c.width + 1) / 2, h1 = (c.height + 1) / 2, w2 = (w1 + 1) / 2, h2 = (h1 + 1) / 2;
    const TestImage src = TestImage(c.width, c.height, 4, 12, false, 0, rng);
    TestImage half = Image(w1, h1), quarter = Image(w2, h2), temp = Image(w2, h2);
    TestImage copy = src;
    ASSERT_EQ(ReduceTwiceAndBlur(&half.record, &quarter.record, &copy.record, c.deviation, &temp.record, c.radius), 0);
    const std::vector<uint32_t> finalQuarter = quarter.All32();
    for (const unsigned processors : {1u, 2u, 8u}) {
      ScopedProcessors scoped(processors);
      for (const int32_t band : {1, 2, 3, 7, 16, 0}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                     std::to_string(processors) + " in bands of " + std::to_string(band));
        TestImage source = src;
        TestImage banded[3] = {Image(w1, h1), Image(w2, h2), Image(w2, h2)};
        WipingFollower follower(source, banded[1], finalQuarter);
        ASSERT_EQ(ReduceTwiceAndBlur(&banded[0].record, &banded[1].record, &source.record, c.deviation,
                                     &banded[2].record, c.radius, band, &follower),
                  0);
        EXPECT_EQ(banded[0].All32(), half.All32());
        EXPECT_EQ(banded[1].All32(), finalQuarter);
        EXPECT_EQ(banded[2].All32(), temp.All32());
        EXPECT_TRUE(follower.AllFinal());
        const std::vector<std::pair<int32_t, int32_t>> bands = follower.Bands();
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(bands.front().first, 0);
        EXPECT_EQ(bands.back().second, h2);
        for (size_t i = 0; i + 1 < bands.size(); ++i) {
          EXPECT_EQ(bands[i].second, bands[i + 1].first) << "bands follow each other once each";
        }
        EXPECT_EQ(source.All32(), std::vector<uint32_t>(size_t(c.width) * c.height, 0x5A5A5A5A)) << "all wiped";
      }
    }
  }
}

TEST_F(GaussianBlurTest, ReducedBlurRefusesRecordsThatDoNotHalve) {
  TestImage src = Image(20, 10);
  struct Case {
    const char* name;
    TestImage half, quarter, temp;
  };
  Case cases[] = {
      {"half too wide", Image(11, 5), Image(5, 3), Image(5, 3)},
      {"quarter too low", Image(10, 5), Image(5, 2), Image(5, 2)},
      {"temporary of another size", Image(10, 5), Image(5, 3), Image(5, 2)},
      {"half of 3-byte pixels", Image(10, 5, 3), Image(5, 3), Image(5, 3)},
      {"temporary of 1-byte pixels", Image(10, 5), Image(5, 3), Image(5, 3, 1)},
  };
  for (Case& c : cases) {
    const std::vector<uint32_t> untouched = c.quarter.All32();
    EXPECT_EQ(ReduceTwiceAndBlur(&c.half.record, &c.quarter.record, &src.record, 2.0f, &c.temp.record, 8), 3)
        << c.name;
    if (c.quarter.record.pitchPixel == 4) {
      EXPECT_EQ(c.quarter.All32(), untouched) << c.name;
    }
  }
  TestImage half = Image(10, 5), quarter = Image(5, 3), temp = Image(5, 3);
  EXPECT_EQ(ReduceTwiceAndBlur(&half.record, &quarter.record, &src.record, 2.0f, &quarter.record, 8), 3)
      << "the quarter as its own temporary";
  EXPECT_EQ(ReduceTwiceAndBlur(nullptr, &quarter.record, &src.record, 2.0f, &temp.record, 8), 3);
  EXPECT_EQ(ReduceTwiceAndBlur(&half.record, &quarter.record, nullptr, 2.0f, &temp.record, 8), 3);
}

}  // namespace gaussian_blur_test
