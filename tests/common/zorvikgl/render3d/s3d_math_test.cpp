// The math routines' stated results (the edge cases their definitions
// name) and the one convention everything rests on: column vectors, the
// right-hand factor acting first, a child composed as parent × child.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_quaternion.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_quaternion_from_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace {

using namespace ZorvikGL;

constexpr S3DMatrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

void ExpectMatrix(const S3DMatrix& m, const S3DMatrix& expected, double tolerance = 1e-12) {
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(m.At(k / 3, k % 3), expected.At(k / 3, k % 3), tolerance) << "element " << k;
  }
}

void ExpectVector(const S3DVector& v, const S3DVector& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

S3DMatrix RandomRotation(std::mt19937& rng) {
  std::normal_distribution<double> g;
  S3DQuaternion q{g(rng), g(rng), g(rng), g(rng)};
  q.Normalize();
  S3DMatrix m;
  return q.ToMatrix(m);
}

TEST(S3DVector, NormalizeLengthsAndSigns) {
  S3DVector zero{0, 0, 0};
  ExpectVector(zero.Normalize(), {0, 0, 0});
  S3DVector v{0, 3, 4};
  ExpectVector(v.Normalize(), {0, 0.6, 0.8});
  S3DVector notANumber{std::nan(""), 1, 1};
  notANumber.Normalize();
  EXPECT_TRUE(std::isnan(notANumber.x));
  EXPECT_EQ(notANumber.y, 1.0) << "a vector without a length stays as it is";
  S3DVector negated;
  S3DVector{0, -1, 2}.Negate(negated);
  EXPECT_TRUE(std::signbit(negated.x)) << "+0 becomes -0";
  EXPECT_EQ(negated.y, 1.0);
  S3DVector cross{1, 0, 0};
  cross.CrossProduct(cross, {0, 1, 0});
  ExpectVector(cross, {0, 0, 1});
  S3DFloatVector f{0, 0, 0}, out{9, 9, 9};
  f.NormalizeTo(out);
  EXPECT_EQ(out.x, 0.0f) << "an unchanged copy when the length is 0";
  EXPECT_DOUBLE_EQ((S3DFloatVector{3, 4, 12}.Length()), 13.0);
}

TEST(S3DMatrix, InversesOfARotationASingularMatrixAndANaN) {
  std::mt19937 rng(5);
  const S3DMatrix r = RandomRotation(rng);
  const S3DMatrix transpose{r.m11, r.m21, r.m31, r.m12, r.m22, r.m32, r.m13, r.m23, r.m33};
  S3DMatrix inverse;
  ExpectMatrix(inverse.Inverse(r), transpose, 1e-15);
  const S3DMatrix twoEqualRows{1, 2, 3, 1, 2, 3, 0, 1, 1};
  ExpectMatrix(inverse.Inverse(twoEqualRows), {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  // A determinant so small that its reciprocal overflows counts as zero.
  const S3DMatrix tiny{1e-200, 0, 0, 0, 1e-200, 0, 0, 0, 1e-200};
  ExpectMatrix(inverse.Inverse(tiny), {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  const S3DMatrix withNaN{std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1};
  inverse.Inverse(withNaN);
  EXPECT_TRUE(std::isnan(inverse.m22)) << "a determinant that is not a number spreads";
  S3DMatrix self{2, 0, 0, 0, 4, 0, 0, 0, 8};
  ExpectMatrix(self.Inverse(self), {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125});  // the source may be the result
  S3DFloatMatrix f{2, 0, 0, 7, 0, 4, 0, 7, 0, 0, 8, 7};
  f.Inverse(f);
  EXPECT_EQ(f.m22, 0.25f);
  EXPECT_EQ(f.w2, 7.0f) << "the w column stays";
}

TEST(S3DMatrix, DirectionRotations) {
  S3DMatrix m = kIdentity;
  m.RotateToDirection({0, 5, 0});
  ExpectMatrix(m, {1, 0, 0, 0, 0, -1, 0, 1, 0});
  m = kIdentity;
  m.RotateToDirection({0, 0, 0});
  ExpectMatrix(m, kIdentity, 0);
  // The direction's unit vector is the third row: R·d = (0, 0, |d|).
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int i = 0; i < 100; ++i) {
    const S3DVector d{u(rng), u(rng), u(rng)};
    m = kIdentity;
    m.RotateToDirection(d);
    S3DVector onto;
    ExpectVector(m.TransformVector(onto, d), {0, 0, d.Length()}, 1e-12);
    // The float twin's inverse turn takes +z back onto the direction.
    S3DFloatMatrix back;
    back.SetIdentity();
    back.RotateFromDirection({float(d.x), float(d.y), float(d.z)});
    S3DFloatVector z{0, 0, 1};
    back.TransformVector(z, z);
    EXPECT_NEAR(z.x * d.Length(), d.x, 1e-4);
    EXPECT_NEAR(z.y * d.Length(), d.y, 1e-4);
    EXPECT_NEAR(z.z * d.Length(), d.z, 1e-4);
  }
}

TEST(S3DMatrix, RotationBetweenTwoDirections) {
  struct Case {
    S3DVector from, to;
    S3DMatrix expected;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
      {{1, 2, 3}, {2, 4, 6}, kIdentity},                     // parallel
      {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},  // opposite
      {{0, 0, 0}, {1, 0, 0}, kIdentity},                     // one of them zero
  };
  for (const Case& c : cases) {
    S3DMatrix m{9, 9, 9, 9, 9, 9, 9, 9, 9};
    m.SetRotationBetween(c.from, c.to);
    ExpectMatrix(m, c.expected);
  }
  // Opposite directions: a half turn about an axis across from.
  S3DMatrix m;
  m.SetRotationBetween({1, 2, 3}, {-2, -4, -6});
  S3DVector turned;
  ExpectVector(m.TransformVector(turned, {1, 2, 3}), {-1, -2, -3});
  S3DFloatMatrix f{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  f.SetRotationBetween({1, 0, 0}, {3, 0, 0});
  EXPECT_EQ(f.w1, 0.0f) << "the float identity case clears the w column";
  EXPECT_EQ(f.m11, 1.0f);
}

TEST(S3DMatrix, AxisRotationAboutZIsTheTurnItself) {
  const double a = 0.3;
  S3DMatrix m;
  m.SetAxisRotation(std::sin(a), std::cos(a), {0, 0, 1});
  ExpectMatrix(m, {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1});
  // Any axis stays where it is and the angle is the one given.
  m.SetAxisRotation(std::sin(a), std::cos(a), {1, -2, 2});
  S3DVector axis{1, -2, 2};
  S3DVector kept;
  ExpectVector(m.TransformVector(kept, axis), axis);
  EXPECT_NEAR((m.m11 + m.m22 + m.m33 - 1) / 2, std::cos(a), 1e-12);
}

TEST(S3DQuaternion, FromMatrixCases) {
  const double s6 = std::sqrt(6.0);
  struct Case {
    S3DMatrix m;
    S3DQuaternion expected;
  };
  const Case cases[] = {
      {kIdentity, {1, 0, 0, 0}},
      {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0, 1}},  // half turn about z
      {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 1, 0, 0}},  // half turn about x
      // Half turn about (1, 1, −2)/√6.
      {{-2.0 / 3, 1.0 / 3, -2.0 / 3, 1.0 / 3, -2.0 / 3, -2.0 / 3, -2.0 / 3, -2.0 / 3, 1.0 / 3},
       {0, 1 / s6, 1 / s6, -2 / s6}},
  };
  for (const Case& c : cases) {
    S3DQuaternion q;
    q.FromMatrix(c.m);
    EXPECT_NEAR(q.q0, c.expected.q0, 1e-8);
    EXPECT_NEAR(q.q1, c.expected.q1, 1e-8);
    EXPECT_NEAR(q.q2, c.expected.q2, 1e-8);
    EXPECT_NEAR(q.q3, c.expected.q3, 1e-8);
    S3DFloatMatrix f;
    for (int k = 0; k < 9; ++k) {
      f.At(k / 3, k % 3) = float(c.m.At(k / 3, k % 3));
    }
    S3DFloatQuaternion fq;
    fq.FromMatrix(f);
    EXPECT_NEAR(fq.q3, c.expected.q3, 1e-6);
  }
  // A unit quaternion with q0 > 0 comes back from its matrix.
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    S3DMatrix m = RandomRotation(rng);
    S3DQuaternion q;
    q.FromMatrix(m);
    S3DMatrix again;
    ExpectMatrix(q.ToMatrix(again), m, 1e-12);
  }
  S3DFloatQuaternion tiny{1e-11f, 0, 0, 0};
  tiny.Normalize();
  EXPECT_EQ(tiny.q0, 1e-11f) << "below 1e-10 nothing changes";
}

// The matrices each processor path must agree on: the stated cases, half
// turns and turns near them (q0 down to 1e-12, where the signs come from
// the other branches), rotations with a part near 0, random rotations,
// scaled and mirrored ones, random matrices, signed zeros, and values
// without a finite result.
std::vector<S3DMatrix> FromMatrixInputs() {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  std::vector<S3DMatrix> inputs = {
      kIdentity,
      {-1, 0, 0, 0, -1, 0, 0, 0, 1},
      {1, 0, 0, 0, -1, 0, 0, 0, -1},
      {-1, 0, 0, 0, 1, 0, 0, 0, -1},
      {-2.0 / 3, 1.0 / 3, -2.0 / 3, 1.0 / 3, -2.0 / 3, -2.0 / 3, -2.0 / 3, -2.0 / 3, 1.0 / 3},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
      {1, -0.0, 0, 0, 1, -0.0, -0.0, 0, 1},
      {nan, 0, 0, 0, 1, 0, 0, 0, 1},
      {inf, 0, 0, 0, 1, 0, 0, 0, 1},
      {1, inf, 0, 0, 1, 0, 0, 0, 1},
      {1e300, 1e300, 0, 0, -1e300, 0, 0, 0, 1e-300},
  };
  std::mt19937 rng(7);
  std::normal_distribution<double> g;
  std::uniform_real_distribution<double> u(-2, 2);
  for (double small : {0.0, 1e-12, 1e-10, 1e-9, 1e-6, 1e-3}) {
    for (int axis = 0; axis < 4; ++axis) {
      S3DQuaternion q{g(rng), g(rng), g(rng), g(rng)};
      (&q.q0)[axis] = small;
      q.Normalize();
      S3DMatrix m;
      inputs.push_back(q.ToMatrix(m));
    }
  }
  for (int i = 0; i < 400; ++i) {
    S3DMatrix m = RandomRotation(rng);
    inputs.push_back(m);
    for (int k = 0; k < 9; ++k) {
      m.At(k / 3, k % 3) *= i % 2 ? 1.5 : -1.0;
    }
    inputs.push_back(m);
    S3DMatrix any;
    for (int k = 0; k < 9; ++k) {
      any.At(k / 3, k % 3) = u(rng);
    }
    inputs.push_back(any);
  }
  return inputs;
}

// The processor paths give the same bits, and S3DQuaternion::FromMatrix
// gives theirs.
TEST(S3DQuaternion, FromMatrixPathsAgreeBitForBit) {
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (const S3DMatrix& m : FromMatrixInputs()) {
    S3DQuaternion plain, vector, chosen;
    QuaternionFromMatrixSse2(plain, m);
    chosen.FromMatrix(m);
    EXPECT_EQ(std::memcmp(&plain, &chosen, sizeof(plain)), 0)
        << m.m11 << " " << m.m12 << " " << m.m13 << " / " << m.m21 << " " << m.m22 << " " << m.m23 << " / " << m.m31
        << " " << m.m32 << " " << m.m33;
    if (!avx2) {
      continue;
    }
    QuaternionFromMatrixAvx2(vector, m);
    EXPECT_EQ(std::memcmp(&plain, &vector, sizeof(plain)), 0)
        << plain.q0 << " " << plain.q1 << " " << plain.q2 << " " << plain.q3 << " against " << vector.q0 << " "
        << vector.q1 << " " << vector.q2 << " " << vector.q3;
  }
}

// Turns near and at a half turn keep q0 ≥ 0, unit length and their
// rotation; a half turn's first non-zero part is positive.
TEST(S3DQuaternion, FromMatrixNearHalfTurns) {
  std::mt19937 rng(5);
  std::normal_distribution<double> g;
  for (double q0 : {0.0, 1e-12, 1e-9, 1e-6, 1e-3}) {
    for (int i = 0; i < 50; ++i) {
      S3DQuaternion turn{q0, g(rng), g(rng), g(rng)};
      turn.Normalize();
      S3DMatrix m;
      turn.ToMatrix(m);
      S3DQuaternion q;
      q.FromMatrix(m);
      EXPECT_GE(q.q0, 0.0);
      EXPECT_NEAR(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3, 1.0, 1e-12);
      S3DMatrix again;
      ExpectMatrix(q.ToMatrix(again), m, 1e-7);
      if (q.q0 == 0.0) {
        EXPECT_GE(q.q1 != 0.0 ? q.q1 : q.q2 != 0.0 ? q.q2 : q.q3, 0.0);
      }
      // The single-precision twin keeps the rotation too, within its
      // rounding (a half turn's q0 comes back as the root of it).
      S3DFloatMatrix f;
      for (int k = 0; k < 9; ++k) {
        f.At(k / 3, k % 3) = float(m.At(k / 3, k % 3));
      }
      S3DFloatQuaternion fq;
      fq.FromMatrix(f);
      S3DFloatMatrix fagain;
      fq.ToMatrix(fagain);
      for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(fagain.At(k / 3, k % 3), f.At(k / 3, k % 3), 2e-3) << "q0 " << q0 << ", element " << k;
      }
    }
  }
}

// A point through parent × child equals the point through the child and
// then the parent, whichever form the transforms take.
TEST(S3DMatrixConvention, ParentTimesChildPlacesTheChildInsideTheParent) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int i = 0; i < 500; ++i) {
    S3DMatrix parent = RandomRotation(rng), child = RandomRotation(rng);
    // Scales too, so that a transposed product would show.
    for (int k = 0; k < 3; ++k) {
      parent.At(k, k) *= 1.5;
      child.At(0, k) *= 0.5;
    }
    const S3DVector p{u(rng), u(rng), u(rng)}, l{u(rng), u(rng), u(rng)}, v{u(rng), u(rng), u(rng)};
    // Child then parent.
    S3DVector inChild, inParent;
    child.TransformVector(inChild, v).Add(inChild, l);
    parent.TransformVector(inParent, inChild).Add(inParent, p);
    // The composed transform (P × L, P·l + p).
    S3DMatrix world;
    parent.Multiply(world, child);
    S3DVector position, direct;
    parent.TransformVector(position, l).Add(position, p);
    world.TransformVector(direct, v).Add(direct, position);
    ExpectVector(direct, inParent, 1e-11);
    // The same in single precision through S4DMatrix.
    S3DFloatMatrix fp, fc;
    for (int k = 0; k < 9; ++k) {
      fp.At(k / 3, k % 3) = float(parent.At(k / 3, k % 3));
      fc.At(k / 3, k % 3) = float(child.At(k / 3, k % 3));
    }
    S4DMatrix mp, mc;
    mp.SetTransform(fp, {float(p.x), float(p.y), float(p.z)});
    mc.SetTransform(fc, {float(l.x), float(l.y), float(l.z)});
    const S4DMatrix composed = mp * mc;
    const float point[4] = {float(v.x), float(v.y), float(v.z), 1};
    for (int r = 0; r < 3; ++r) {
      float sum = 0;
      for (int c = 0; c < 4; ++c) {
        sum += composed.At(r, c) * point[c];
      }
      EXPECT_NEAR(sum, (&inParent.x)[r], 1e-3);
    }
    EXPECT_EQ(composed.m41, 0.0f);
    EXPECT_EQ(composed.m44, 1.0f);
    S3DFloatMatrix rotation;
    S3DFloatVector translation;
    S3DFloatMatrix::Copy(composed, rotation);
    S3DFloatMatrix::GetTranslation(composed, translation);
    EXPECT_EQ(rotation.w3, 0.0f);
    EXPECT_EQ(rotation.m23, composed.m23);
    EXPECT_EQ(translation.y, composed.m24);
  }
}

TEST(S3DMatrixConvention, TheRightHandFactorActsFirst) {
  S3DMatrix turn{0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
  S3DMatrix scaleX{2, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DMatrix product;
  turn.Multiply(product, scaleX);  // scale, then turn
  S3DVector v{1, 0, 0};
  ExpectVector(product.MultiplyVector(v), {0, 2, 0});
  S3DMatrix inPlace = turn;
  inPlace.MultiplyMatrix(inPlace);
  ExpectMatrix(inPlace, {-1, 0, 0, 0, -1, 0, 0, 0, 1});  // this × this
}

TEST(S3DMatrix, LookAtMapsTheViewOntoZAndUpOntoMinusY) {
  S3DMatrix m;
  S3DVector position;
  m.SetLookAt(position, {0, 0, 1}, {0, 0, 0}, {0, -1, 0});
  ExpectMatrix(m, kIdentity);
  ExpectVector(position, {0, 0, 0});
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int i = 0; i < 100; ++i) {
    const S3DVector target{u(rng), u(rng), u(rng)}, eye{u(rng), u(rng), u(rng)}, up{u(rng), u(rng), u(rng)};
    m.SetLookAt(position, target, eye, up);
    S3DVector view, seen, upSeen;
    target.Subtract(view, eye);
    m.TransformVector(seen, target).Subtract(seen, position);
    ExpectVector(seen, {0, 0, view.Length()}, 1e-9);
    m.TransformVector(upSeen, up);
    EXPECT_NEAR(upSeen.x, 0, 1e-9);
    EXPECT_LT(upSeen.y, 0);
  }
}

TEST(ZGLColorEffect, StatedResults) {
  struct Case {
    ZGLColorEffect effect;
    uint32_t source;
    uint32_t expected;
  };
  const Case cases[] = {
      {{0xFFFFFFFF, 0}, 0x80123456, 0x80123456},           // neutral
      {{0, 0x000000C8}, 0xFFFFFFFF, 0x000000C8},           // blue 200 only, alpha 0
      {{0xFFFFFF63, 0x000000C8}, 0x000000FF, 0x000000FF},  // 200 + 100 saturates
      {{0x7FFFFFFF, 0xFF000000}, 0xFF000000, 0x7F000000},  // the adder's alpha takes no part
  };
  for (const Case& c : cases) {
    uint32_t out = 0;
    EXPECT_EQ(c.effect.Apply(out, c.source), c.expected) << std::hex << c.source;
    EXPECT_EQ(c.effect.Apply(c.source), c.expected);
  }
  // Combine: inner first, this second, within two levels of each channel
  // wherever the inner effect does not saturate.
  std::mt19937 rng(4);
  for (int i = 0; i < 1000; ++i) {
    const ZGLColorEffect outer{uint32_t(rng()), uint32_t(rng()) & 0x003F3F3F};
    const ZGLColorEffect inner{uint32_t(rng()), uint32_t(rng()) & 0x003F3F3F};
    ZGLColorEffect both;
    outer.Combine(both, inner);
    EXPECT_EQ(inner.Combine(outer).rgbMul, both.rgbMul) << "the value form is the same product, named in order";
    EXPECT_EQ(inner.Combine(outer).rgbAdd, both.rgbAdd);
    const uint32_t pixel = uint32_t(rng()) & 0xFFBFBFBF;
    const uint32_t inTurn = outer.Apply(inner.Apply(pixel)), combined = both.Apply(pixel);
    for (int shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(int((combined >> shift) & 0xFF), int((inTurn >> shift) & 0xFF), 2) << std::hex << pixel;
    }
  }
}

TEST(ZGLColor, PackingAndUnpacking) {
  uint32_t packed = 0xFFFFFFFF;
  EXPECT_EQ(ZGLColor::FromVector(packed, {255.6, -3, 12.5}), 0x00FF000Cu);
  EXPECT_EQ(ZGLColor::FromVector(packed, {0.5, 1.5, 2.5}), 0x00000202u) << "ties to even";
  EXPECT_EQ(ZGLColor::FromVector(packed, {1e10, std::nan(""), 254.5}), 0x000000FEu);
  S3DVector v;
  ExpectVector(ZGLColor::ToVector(v, 0x80FF4010), {255, 64, 16});
}

TEST(ZGLBezierCurve, PointsOfATwoSegmentPath) {
  const S3DFloatVector path[7] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}, {4, -2, 0}, {5, -2, 0}, {6, 0, 1}};
  S3DFloatVector out;
  for (const auto& [t, expected] : {std::pair{0.5, path[3]}, {0.0, path[0]}, {1.0, path[6]}}) {
    zglBezierCurvePoint(path, 7, t, &out);
    EXPECT_EQ(out.x, expected.x) << t;
    EXPECT_EQ(out.y, expected.y) << t;
    EXPECT_EQ(out.z, expected.z) << t;
  }
  zglBezierCurvePoint(path, 3, 0.5, &out);
  EXPECT_EQ(out.x, 0.0f) << "three points or fewer give the origin";
  double t = 0.75;
  EXPECT_EQ(zglBezierCurveSegment(7, &t), 1);
  EXPECT_DOUBLE_EQ(t, 0.5);
  t = 0.4;
  EXPECT_EQ(zglBezierCurveSegment(2, &t), 0);
  EXPECT_EQ(t, 0.4) << "no segment: t stays";
  out = {7, 7, 7};
  zglBezierSegmentPoint(path, 7, 0.5, &out, 2);
  EXPECT_EQ(out.x, 7.0f) << "a segment past the path leaves out";
  // The tangent is a third of the derivative: for a straight, evenly
  // spaced segment the step between its points.
  const S3DFloatVector line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  zglBezierCurveTangent(line, 4, 0.3, &out);
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  // A huge path finds its segment without walking it.
  std::vector<S3DFloatVector> many(3 * 1000000 + 1, S3DFloatVector{1, 1, 1});
  t = 0.9999995;
  EXPECT_EQ(zglBezierCurveSegment(uint32_t(many.size()), &t), 999999);
}

}  // namespace
