// Float transforms: the fast DCT against a direct double-precision sum, the
// inverse and rotation identities, the rotation tables, rounding and the
// array helpers.
#include "common/codec/oxmir_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Checks each transform against a reference worked out in the test itself: a plain
// double-precision sum for the DCTs, the written rule for the tables, or a scalar loop for
// rotations and array helpers. The tests share only the transform tables, which must be filled
// before a test fetches one or runs a transform. Inputs come from a generator seeded separately in
// each test, so results don't depend on which tests ran before. Comparisons with a double sum
// allow a tolerance that grows with the length, while comparisons between two float paths that do
// the same operations demand equal values.
class TransformTest : public ::testing::Test {
 protected:
  // googletest calls this once before the first test of the suite, so the tests can fetch tables
  // without filling them first.
  static void SetUpTestSuite() { OXMIR::InitializeTransformTables(); }
};

// Values lie in [-1, 1), the size that Tolerance assumes. The generator is taken by reference, so
// successive calls in one test continue its sequence and give different arrays.
std::vector<float> RandomFloats(std::mt19937& random, int nCount) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> values(nCount);
  for (float& v : values) {
    v = value(random);
  }
  return values;
}

// cos(pi * j / 2N) for j = 0 .. 4N - 1, so that every angle of the sums is
// looked up instead of computed.
std::vector<double> CosineCircle(int N) {
  // 4N steps of pi / 2N make one full turn, so an index taken modulo 4N gives the same cosine as
  // the full angle.
  std::vector<double> table(4 * N);
  for (int j = 0; j < 4 * N; ++j) {
    table[j] = std::cos(std::numbers::pi * j / (2.0 * N));
  }
  return table;
}

// y_k = sum x_m cos(pi (2m + 1) k / 2N), y_0 halved.
std::vector<double> DirectForward(const std::vector<float>& x) {
  int N = static_cast<int>(x.size());
  std::vector<double> circle = CosineCircle(N);
  std::vector<double> y(N);
  for (int k = 0; k < N; ++k) {
    double dSum = 0;
    for (int m = 0; m < N; ++m) {
      // With N = 4, m = 3 and k = 3 the product is 7 * 3 = 21, and 21 % 16 = 5 picks cos(5 pi /
      // 8), which equals cos(21 pi / 8).
      dSum += x[m] * circle[(static_cast<int64_t>(2 * m + 1) * k) % (4 * N)];
    }
    // Four values of 0.75 sum to 3 and give y_0 = 1.5. This halving is what lets the inverse add
    // X_0 with weight one.
    y[k] = k == 0 ? dSum / 2 : dSum;
  }
  return y;
}

// x_m = X_0 + sum_{k>=1} X_k cos(pi (2m + 1) k / 2N).
std::vector<double> DirectInverse(const std::vector<float>& X) {
  int N = static_cast<int>(X.size());
  std::vector<double> circle = CosineCircle(N);
  std::vector<double> x(N);
  for (int m = 0; m < N; ++m) {
    // X_0 enters unscaled and the loop starts at k = 1. Applied to the output of DirectForward,
    // the sum therefore gives N/2 times the input, not the input itself.
    double dSum = X[0];
    for (int k = 1; k < N; ++k) {
      dSum += X[k] * circle[(static_cast<int64_t>(2 * m + 1) * k) % (4 * N)];
    }
    x[m] = dSum;
  }
  return x;
}

// The odd outputs are running differences over half the points, so float
// rounding grows with N: a few units of float precision times N for values of
// about one, and N/2 times that after a round trip.
double Tolerance(int degree) { return 8.0 * (1 << degree) * std::numeric_limits<float>::epsilon(); }

TEST_F(TransformTest, ForwardDCTMatchesTheDirectSum) {
  std::mt19937 random(1);
  for (int degree = 2; degree <= 12; ++degree) {
    int N = 1 << degree;
    std::vector<float> x = RandomFloats(random, N);
    std::vector<double> expected = DirectForward(x);
    // The transform gets a copy, so x stays as it was whatever the call does with its source
    // buffer.
    std::vector<float> src = x;
    std::vector<float> work(N);
    std::vector<float> dst(N);
    OXMIR::ForwardDCT(dst.data(), 1, src.data(), work.data(), degree);
    for (int k = 0; k < N; ++k) {
      ASSERT_NEAR(dst[k], expected[k], Tolerance(degree)) << "degree " << degree << " k " << k;
    }
  }
}

TEST_F(TransformTest, InverseDCTMatchesTheDirectSumAndUndoesTheForward) {
  std::mt19937 random(2);
  for (int degree = 2; degree <= 12; ++degree) {
    int N = 1 << degree;
    std::vector<float> X = RandomFloats(random, N);
    std::vector<double> expected = DirectInverse(X);
    std::vector<float> work(N);
    std::vector<float> x(N);
    OXMIR::InverseDCT(x.data(), X.data(), 1, work.data(), degree);
    for (int m = 0; m < N; ++m) {
      ASSERT_NEAR(x[m], expected[m], Tolerance(degree)) << "degree " << degree << " m " << m;
    }

    // Forward followed by inverse multiplies by N/2: at degree 2 an input of 0.5 comes back as
    // 1.0. A caller that wants the original values must divide by N/2 itself.
    std::vector<float> original = RandomFloats(random, N);
    std::vector<float> src = original;
    std::vector<float> coefficients(N);
    OXMIR::ForwardDCT(coefficients.data(), 1, src.data(), work.data(), degree);
    std::vector<float> back(N);
    OXMIR::InverseDCT(back.data(), coefficients.data(), 1, work.data(), degree);
    for (int m = 0; m < N; ++m) {
      // The margin scales with the enlarged result: at degree 12 it is 256 * 0.0039, about 1,
      // against values of up to 2048.
      ASSERT_NEAR(back[m], N / 2.0 * original[m], N / 16.0 * Tolerance(degree)) << "degree " << degree;
    }
  }
}

TEST_F(TransformTest, AConstantGivesOnlyTheHalvedDC) {
  for (int degree = 2; degree <= 12; ++degree) {
    int N = 1 << degree;
    std::vector<float> src(N, 0.75f);
    std::vector<float> work(N);
    std::vector<float> dst(N);
    OXMIR::ForwardDCT(dst.data(), 1, src.data(), work.data(), degree);
    EXPECT_NEAR(dst[0], N * 0.75 / 2, 1e-6 * N);
    // Each cosine with k >= 1 sums to zero over the N sample points, so a constant leaves nothing
    // here but rounding.
    for (int k = 1; k < N; ++k) {
      ASSERT_NEAR(dst[k], 0.0, Tolerance(degree)) << "degree " << degree << " k " << k;
    }
  }
}

TEST_F(TransformTest, StridesTouchOnlyTheirElements) {
  const int degree = 5;
  const int N = 1 << degree;
  std::mt19937 random(3);
  std::vector<float> x = RandomFloats(random, N);
  std::vector<float> src = x;
  std::vector<float> work(N);
  std::vector<float> plain(N);
  OXMIR::ForwardDCT(plain.data(), 1, src.data(), work.data(), degree);

  // Forward into every third element; the others keep their marks.
  const float kMark = 12345.0f;
  std::vector<float> strided(3 * N, kMark);
  // The source is filled again so that both forward calls start from the same input, even if the
  // first one used src as scratch space.
  src = x;
  OXMIR::ForwardDCT(strided.data(), 3, src.data(), work.data(), degree);
  for (int i = 0; i < 3 * N; ++i) {
    if (i % 3 == 0) {
      // Exact equality: the stride may change only where a result is stored, not the arithmetic
      // that produces it.
      EXPECT_EQ(strided[i], plain[i / 3]);
    } else {
      EXPECT_EQ(strided[i], kMark);
    }
  }

  // Inverse from every other element, the ones between being garbage.
  std::vector<float> interleaved(2 * N, -999.0f);
  for (int k = 0; k < N; ++k) {
    interleaved[2 * k] = plain[k];
  }
  const std::vector<float> before = interleaved;
  std::vector<float> fromStrided(N);
  std::vector<float> fromPlain(N);
  OXMIR::InverseDCT(fromStrided.data(), interleaved.data(), 2, work.data(), degree);
  OXMIR::InverseDCT(fromPlain.data(), plain.data(), 1, work.data(), degree);
  EXPECT_EQ(fromStrided, fromPlain);
  // The inverse must leave its coefficients alone, the gaps between them included.
  EXPECT_EQ(interleaved, before);
}

TEST_F(TransformTest, RotationTablesHoldTheirGroups) {
  EXPECT_EQ(OXMIR::GetRotationTable(0), nullptr);
  EXPECT_EQ(OXMIR::GetRotationTable(13), nullptr);
  for (int degree = 1; degree <= 12; ++degree) {
    const float* table = OXMIR::GetRotationTable(degree);
    ASSERT_NE(table, nullptr);
    // The first angle of the first group: atan2(1, cos(pi / N)).
    double c = std::cos(std::numbers::pi / (1 << degree));
    // For theta = atan2(1, c) the sine is 1 / sqrt(1 + c * c) and the cosine c / sqrt(1 + c * c).
    // Pairs are stored sine first, then cosine.
    EXPECT_FLOAT_EQ(table[0], static_cast<float>(1 / std::sqrt(1 + c * c))) << degree;
    EXPECT_FLOAT_EQ(table[1], static_cast<float>(c / std::sqrt(1 + c * c))) << degree;
    // Groups exist for the spacings 2, 16, 128, 1024 below 2N; every stored
    // pair is a unit vector, the slots beyond are empty.
    int nGroups = 1 + (degree >= 4) + (degree >= 7) + (degree >= 10);
    // A table has room for five groups of 16 floats, of which seven pairs take 14. A group exists
    // while its spacing is below 2N: at degree 4, 2N = 32 admits 2 and 16 but not 128, so two
    // groups are filled. Even degree 12 fills only four.
    for (int g = 0; g < 5; ++g) {
      for (int i = 0; i < 7; ++i) {
        float fSin = table[16 * g + 2 * i];
        float fCos = table[16 * g + 2 * i + 1];
        if (g < nGroups) {
          EXPECT_NEAR(fSin * fSin + fCos * fCos, 1.0, 1e-6) << degree << " " << g << " " << i;
        } else {
          EXPECT_EQ(fSin, 0.0f);
          EXPECT_EQ(fCos, 0.0f);
        }
      }
    }
  }
}

// Every table entry computed here once more from its rule (double
// precision, rounded once to float; a rotation angle continues from the
// float pairs already stored), compared bit for bit; the checksum of all
// tables freezes the values that coded files depend on.
TEST_F(TransformTest, TablesFollowTheirRulesBitForBit) {
  uint64_t checksum = 1469598103934665603ull;
  auto add = [&checksum](float value) {
    // The bits of the float are hashed, not its value, so a change in the last place shows. Xor
    // followed by multiplication also makes the sum depend on order: cosine tables by rising
    // degree first, then the rotation groups, each pair sine before cosine.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    checksum = (checksum ^ bits) * 1099511628211ull;
  };
  for (int degree = 2; degree <= 12; ++degree) {
    // The cosine table of a degree holds half as many entries as the transform has points. Degree
    // 2 has two, cos(pi / 8) and cos(3 pi / 8).
    const int N = 1 << (degree - 1);
    const float* table = OXMIR::GetCosineTable(degree);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < N; ++i) {
      ASSERT_EQ(table[i], static_cast<float>(std::cos((2 * i + 1) * std::numbers::pi / (4.0 * N)))) << N << " " << i;
      add(table[i]);
    }
  }
  // Cosine tables start at degree 2, whereas rotation tables already exist for degree 1.
  EXPECT_EQ(OXMIR::GetCosineTable(1), nullptr);
  EXPECT_EQ(OXMIR::GetCosineTable(13), nullptr);
  for (int degree = 1; degree <= 12; ++degree) {
    const int M = 2 << degree;
    const double g = std::numbers::pi / M;
    const float* table = OXMIR::GetRotationTable(degree);
    // f is the spacing of a group, 2, 16, 128, 1024, and group its slot in the table. M = 2N
    // bounds it, which gives the group counts checked in RotationTablesHoldTheirGroups.
    for (int f = 2, group = 0; f < M; f *= 8, ++group) {
      const float* pairs = table + 16 * group;
      for (int i = 0; i < 7; ++i) {
        double b = 1;
        for (int j = 0; j < i; ++j) {
          // b is what the earlier rotations of the chain have gathered. For i = 1 it becomes c *
          // cos + sin with the first pair, which is sqrt(1 + c * c) for c = cos(f * g). It must be
          // built from the stored floats: with unrounded sines and cosines the later angles could
          // differ in their last bits.
          b = std::cos((j + 1) * f * g) * double(pairs[2 * j + 1]) + double(pairs[2 * j]) * b;
        }
        const double theta = std::atan2(b, std::cos((i + 1) * f * g));
        ASSERT_EQ(pairs[2 * i], static_cast<float>(std::sin(theta))) << M << " " << f << " " << i;
        ASSERT_EQ(pairs[2 * i + 1], static_cast<float>(std::cos(theta))) << M << " " << f << " " << i;
        add(pairs[2 * i]);
        add(pairs[2 * i + 1]);
      }
    }
  }
  EXPECT_EQ(checksum, 17431877230279571564ull);
}

// The examples the tables and the colour transform are known by.
TEST_F(TransformTest, KnownValuesOfTablesAndColourPlanes) {
  const float* T2 = OXMIR::GetCosineTable(2);
  EXPECT_EQ(T2[0], static_cast<float>(std::cos(std::numbers::pi / 8)));
  EXPECT_EQ(T2[1], static_cast<float>(std::cos(3 * std::numbers::pi / 8)));
  EXPECT_EQ(OXMIR::GetCosineTable(12)[2047], static_cast<float>(std::cos(4095 * std::numbers::pi / 8192)));
  // M = 4, f = 2: theta(0) = atan2(1, cos(pi / 2)) = pi / 2.
  const float* R4 = OXMIR::GetRotationTable(1);
  EXPECT_EQ(R4[0], 1.0f);
  // cos(pi / 2) is not exactly zero in double precision, so the expected value is computed by the
  // same steps instead of being written as 0.
  EXPECT_EQ(R4[1], static_cast<float>(std::cos(std::atan2(1.0, std::cos(std::numbers::pi / 2)))));
  // Tables are filled once: a second call changes nothing.
  std::vector<float> before(R4, R4 + 16 * 5);
  OXMIR::InitializeTransformTables();
  EXPECT_EQ(std::vector<float>(R4, R4 + 16 * 5), before);

  // The first element is zero in a and c, so it shows the weights of b alone: 7/12, -1/3 and
  // -7/18. The second mixes all three inputs and gives about -0.1667, 0.6667 and -1.2222. The
  // planes are overwritten in place, so all three inputs of an element have to be read before its
  // first output is stored.
  float a[2] = {0, 1};
  float b[2] = {1, 0.5f};
  float c[2] = {0, -2};
  OXMIR::TransformColourPlanes(a, b, c, 2);
  EXPECT_EQ(a[0], static_cast<float>(7.0 / 12));
  EXPECT_EQ(b[0], static_cast<float>(-1.0 / 3));
  EXPECT_EQ(c[0], static_cast<float>(-7.0 / 18));
  EXPECT_EQ(a[1], static_cast<float>(7.0 / 12 * 0.5 + 1.0 / 8 - 7.0 / 24 * 2));
  EXPECT_EQ(b[1], static_cast<float>(-1.0 / 3 * 0.5 + 1.0 / 2 + 1.0 / 6 * 2));
  EXPECT_EQ(c[1], static_cast<float>(-7.0 / 18 * 0.5 - 1.0 / 12 - 17.0 / 36 * 2));
}

TEST_F(TransformTest, RotationsAreOrthogonalOnOddPositionsAndReverse) {
  std::mt19937 random(4);
  for (int degree = 4; degree <= 12; ++degree) {
    int N = 1 << degree;
    const float* table = OXMIR::GetRotationTable(degree);
    std::vector<float> x = RandomFloats(random, N);
    std::vector<float> rotated = x;
    OXMIR::RotateForward(rotated.data(), table, degree);
    double dEnergyBefore = 0;
    double dEnergyAfter = 0;
    int nChanged = 0;
    for (int i = 0; i < N; ++i) {
      dEnergyBefore += double(x[i]) * x[i];
      dEnergyAfter += double(rotated[i]) * rotated[i];
      if (i % 2 == 0) {
        ASSERT_EQ(rotated[i], x[i]) << "degree " << degree << " even position " << i;
      } else {
        nChanged += rotated[i] != x[i];
      }
    }
    // Every odd position has to change, which shows that the chains reach all of them, just as the
    // check above shows that even ones are left out.
    EXPECT_EQ(nChanged, N / 2) << degree;
    EXPECT_NEAR(dEnergyAfter, dEnergyBefore, 1e-5 * dEnergyBefore);

    // The inverse takes the same table as the forward call, so there is no separate set of inverse
    // angles.
    OXMIR::RotateInverse(rotated.data(), table, degree);
    for (int i = 0; i < N; ++i) {
      ASSERT_NEAR(rotated[i], x[i], 2e-6) << "degree " << degree << " i " << i;
    }
  }
}

// With sixteen values only the first level runs: one chain over positions
// 1, 3, ..., 15 with the seven pairs of the first group, in order.
TEST_F(TransformTest, SixteenValuesRunOneChainOfSevenRotations) {
  const float* table = OXMIR::GetRotationTable(4);
  std::vector<float> x(16);
  for (int i = 0; i < 16; ++i) {
    x[i] = 0.1f * i - 0.5f;
  }
  std::vector<float> expected = x;
  for (int i = 0; i < 7; ++i) {
    // v of one step is u of the next: step 0 writes position 3 and step 1 reads it again. The
    // rotations therefore can't be reordered or run side by side without changing the result.
    float& u = expected[1 + 2 * i];
    float& v = expected[3 + 2 * i];
    float fSin = table[2 * i];
    float fCos = table[2 * i + 1];
    // Both results are computed before either is stored, since u and v refer to the array and the
    // second formula still needs the old u.
    float fU = u * fCos - v * fSin;
    float fV = u * fSin + v * fCos;
    u = fU;
    v = fV;
  }
  OXMIR::RotateForward(x.data(), table, 4);
  EXPECT_EQ(x, expected);
}

TEST_F(TransformTest, RoundFloatToInt16RoundsTiesToEvenAndSaturates) {
  struct Case {
    float fIn;
    int16_t nOut;
  };
  const float kInfinity = std::numeric_limits<float>::infinity();
  // Ties go to the even neighbour, so 32766.5 gives 32766. 32767.5 would round to 32768, which
  // int16_t can't hold, and is clamped to 32767. At the lower end -32768.5 gives -32768.
  const Case cases[] = {
      {0.0f, 0},          {0.5f, 0},          {1.5f, 2},          {2.5f, 2},
      {-0.5f, 0},         {-1.5f, -2},        {-2.5f, -2},        {2.4999f, 2},
      {2.5001f, 3},       {-7.6f, -8},        {32766.5f, 32766},  {32767.0f, 32767},
      {32767.5f, 32767},  {40000.0f, 32767},  {1e10f, 32767},     {kInfinity, 32767},
      {-32768.0f, -32768}, {-32768.5f, -32768}, {-40000.0f, -32768}, {-1e10f, -32768},
      {-kInfinity, -32768},
  };
  std::vector<float> src;
  for (const Case& c : cases) {
    src.push_back(c.fIn);
  }
  std::vector<int16_t> dst(2 * src.size(), 1111);
  // Results go to every second element, and the 1111 between them, which is no expected result,
  // must survive.
  OXMIR::RoundFloatToInt16(dst.data(), 2, src.data(), static_cast<unsigned>(src.size()));
  for (size_t i = 0; i < src.size(); ++i) {
    EXPECT_EQ(dst[2 * i], cases[i].nOut) << cases[i].fIn;
    EXPECT_EQ(dst[2 * i + 1], 1111);
  }
}

TEST_F(TransformTest, ArrayHelpersMatchElementByElementOrder) {
  std::mt19937 random(5);
  // Lengths 0 to 12 include the empty array and counts that are no multiple of four or eight.
  for (unsigned nCount = 0; nCount < 13; ++nCount) {
    std::vector<float> values = RandomFloats(random, nCount);
    std::vector<float> factors = RandomFloats(random, nCount);
    std::vector<float> scaled = values;
    OXMIR::ScaleFloatArray(scaled.data(), nCount, 1.7f);
    std::vector<float> multiplied = values;
    OXMIR::MultiplyFloatArrays(multiplied.data(), factors.data(), nCount);
    for (unsigned i = 0; i < nCount; ++i) {
      EXPECT_EQ(scaled[i], 1.7f * values[i]);
      EXPECT_EQ(multiplied[i], factors[i] * values[i]);
    }
  }
  // Overlapping arrays: the factors may be the values themselves or lie a few
  // elements before or after them.
  for (int nOffset : {-5, -3, -1, 0, 1, 2, 3, 4, 6}) {
    std::vector<float> buffer = RandomFloats(random, 40);
    for (float& v : buffer) {
      v += 1.5f;  // keep products away from zero
    }
    std::vector<float> expected = buffer;
    float* values = buffer.data() + 10;
    float* expectedValues = expected.data() + 10;
    for (int i = 0; i < 17; ++i) {
      // The loop defines the result for overlaps: one element at a time, upwards. At offset -1
      // each factor is the product just stored, so the values become running products; at offset 0
      // they are squared; at positive offsets the factors are still unchanged. An implementation
      // that loads several factors at once has to give the same numbers.
      expectedValues[i] = expectedValues[i + nOffset] * expectedValues[i];
    }
    OXMIR::MultiplyFloatArrays(values, values + nOffset, 17);
    // The whole buffer is compared, so a write before or after the 17 values fails too.
    EXPECT_EQ(buffer, expected) << "offset " << nOffset;
  }
}

TEST_F(TransformTest, ThreadsTransformAtOnce) {
  std::mt19937 random(6);
  const int degree = 10;
  const int N = 1 << degree;
  std::vector<float> x = RandomFloats(random, N);
  // Each call has its own source, work and output arrays. Threads share only x, which they just
  // read, and the tables.
  auto Transform = [&] {
    OXMIR::InitializeTransformTables();
    std::vector<float> src = x;
    std::vector<float> work(N);
    std::vector<float> dst(N);
    OXMIR::ForwardDCT(dst.data(), 1, src.data(), work.data(), degree);
    OXMIR::RotateForward(dst.data(), OXMIR::GetRotationTable(degree), degree);
    return dst;
  };
  std::vector<float> expected = Transform();
  // All four results exist before the threads start, so the references they hold stay valid, and
  // each thread writes only its own.
  std::vector<std::vector<float>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result, &Transform] {
      for (int i = 0; i < 20; ++i) {
        result = Transform();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& result : results) {
    EXPECT_EQ(result, expected);
  }
}

}  // namespace
