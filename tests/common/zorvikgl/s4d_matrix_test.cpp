// The 4 × 4 float matrix: products in the column-vector convention, the
// inverse by cofactors with its zero result for singular matrices, and the
// comparison that treats NaN as different.
#include "common/zorvikgl/scene/s4d_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ZorvikGL::S4DMatrix;

constexpr S4DMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr S4DMatrix kSample{2, 1, 0, 3, -1, 4, 2, 0, 0.5f, 0, 3, 1, 1, 2, -2, 5};

void ExpectNear(const S4DMatrix& a, const S4DMatrix& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(a.At(r, c), b.At(r, c), tolerance) << "element " << r << "," << c;
    }
  }
}

TEST(S4DMatrix, IdentityLeavesAProductAsItIs) {
  EXPECT_FALSE((kIdentity * kSample).IsDifferent(kSample));
  EXPECT_FALSE((kSample * kIdentity).IsDifferent(kSample));
}

TEST(S4DMatrix, TranslationThenRotationIsNotRotationThenTranslation) {
  // Column vectors: T moves by (3, 4, 5) in its fourth column; R turns a
  // quarter about z. T × R turns first and keeps the move; R × T turns the
  // move too.
  const S4DMatrix t{1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 5, 0, 0, 0, 1};
  const S4DMatrix r{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const S4DMatrix tr = t * r;
  const S4DMatrix rt = r * t;
  EXPECT_FLOAT_EQ(tr.m14, 3);
  EXPECT_FLOAT_EQ(tr.m24, 4);
  EXPECT_FLOAT_EQ(tr.m34, 5);
  EXPECT_FLOAT_EQ(rt.m14, -4);
  EXPECT_FLOAT_EQ(rt.m24, 3);
  EXPECT_FLOAT_EQ(rt.m34, 5);
  EXPECT_FLOAT_EQ(rt.m44, 1);
  S4DMatrix inPlace = t;
  inPlace.Multiply(r);
  EXPECT_FALSE(inPlace.IsDifferent(tr));
}

TEST(S4DMatrix, InverseGivesTheIdentityBothWays) {
  S4DMatrix inverse;
  inverse.Inverse(kIdentity);
  EXPECT_FALSE(inverse.IsDifferent(kIdentity));
  inverse.Inverse(kSample);
  ExpectNear(kSample * inverse, kIdentity, 1e-5f);
  ExpectNear(inverse * kSample, kIdentity, 1e-5f);
}

TEST(S4DMatrix, SingularMatricesInvertToZeros) {
  const S4DMatrix equalRows{1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1, 1, 1, 1, 1, 1};
  const S4DMatrix tiny{1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f};  // det 1e-40
  const S4DMatrix small{1e-7f, 0, 0, 0, 0, 1e-7f, 0, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 1e-8f};      // det 1e-30
  for (const S4DMatrix& singular : {S4DMatrix{}, equalRows, tiny}) {
    S4DMatrix inverse = kSample;
    inverse.Inverse(singular);
    EXPECT_FALSE(inverse.IsDifferent(S4DMatrix{}));
  }
  S4DMatrix inverse;
  inverse.Inverse(small);
  EXPECT_TRUE(std::isfinite(inverse.m11));
  EXPECT_NEAR(inverse.m11, 1e7f, 1.0f);
  EXPECT_NEAR(inverse.m44, 1e8f, 10.0f);
}

TEST(S4DMatrix, ANaNElementIsAlwaysDifferent) {
  S4DMatrix a = kSample;
  EXPECT_FALSE(a.IsDifferent(kSample));
  a.m34 = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(a.IsDifferent(a));
  // Equal values compare equal, whatever their sign bit.
  S4DMatrix zero{}, negativeZero{};
  negativeZero.m23 = -0.0f;
  EXPECT_FALSE(zero.IsDifferent(negativeZero));
  S4DMatrix b = kSample;
  b.m44 = 6;
  EXPECT_TRUE(b.IsDifferent(kSample));
}

}  // namespace
