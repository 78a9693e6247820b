/*
 * Hands products, inverses and rotations to S3DMatrixAlgorithms with this matrix as the
 * destination, and converts from the other matrix types. The two stream transforms work on arrays
 * of four-float positions, take an SSE or a scalar path by a CPU flag, and carry w through
 * untransformed. One overwrites its destination; the other adds a weighted result to it, so that
 * destination must hold a start value beforehand.
 */
#include "common/zorvikgl/render3d/s3d_float_matrix.h"

#include <emmintrin.h>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

S3DFloatMatrix& S3DFloatMatrix::SetIdentity() {
  *this = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  return *this;
}

S3DFloatVector& S3DFloatMatrix::TransformVector(S3DFloatVector& out, const S3DFloatVector& v) const {
  // Read before any write, since out may be v: the second row would otherwise use the new x.
  const float x = v.x, y = v.y, z = v.z;
  out.x = (m11 * x + m12 * y) + m13 * z;
  out.y = (m21 * x + m22 * y) + m23 * z;
  out.z = (m31 * x + m32 * y) + m33 * z;
  return out;
}

S3DFloatMatrix& S3DFloatMatrix::MultiplyMatrix(const S3DFloatMatrix& m) {
  // This matrix is the left factor, so m acts on a vector first and the old matrix second.
  S3DMatrixAlgorithms::MultiplyMatrix(*this, m);
  return *this;
}

S3DFloatMatrix& S3DFloatMatrix::Inverse(const S3DFloatMatrix& source) {
  S3DMatrixAlgorithms::Inverse(*this, source);
  return *this;
}

void S3DFloatMatrix::RotateToDirection(const S3DFloatVector& direction) {
  S3DMatrixAlgorithms::RotateToDirection(*this, direction);
}

void S3DFloatMatrix::RotateFromDirection(const S3DFloatVector& direction) {
  S3DMatrixAlgorithms::RotateFromDirection(*this, direction);
}

S3DFloatMatrix& S3DFloatMatrix::SetRotationBetween(const S3DFloatVector& from, const S3DFloatVector& to) {
  S3DMatrixAlgorithms::SetRotationBetween(*this, from, to);
  return *this;
}

void S3DFloatMatrix::SetAxisRotation(double sin, double cos, const S3DFloatVector& axis) {
  S3DMatrixAlgorithms::SetAxisRotation(*this, sin, cos, axis);
}

S3DFloatMatrix& S3DFloatMatrix::Copy(const S4DMatrix& source, S3DFloatMatrix& out) {
  out = {source.m11, source.m12, source.m13, 0, source.m21, source.m22, source.m23, 0,
         source.m31, source.m32, source.m33, 0};
  return out;
}

S3DFloatMatrix& S3DFloatMatrix::Copy(const S3DMatrix& source, S3DFloatMatrix& out) {
  // Clears w1..w3, which the loop below never reaches because its columns stop at 2.
  out = S3DFloatMatrix{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.At(r, c) = float(source.At(r, c));
    }
  }
  return out;
}

S3DFloatVector& S3DFloatMatrix::GetTranslation(const S4DMatrix& source, S3DFloatVector& out) {
  out = {source.m14, source.m24, source.m34};
  return out;
}

}  // namespace ZorvikGL

namespace ZorvikGL {

namespace {

// The matrix's columns with a zero fourth lane, and the offset.
struct FloatMatrixColumns {
  // The matrix is stored by rows, but the product is formed as x·c0 + y·c1 + z·c2 + offset, which
  // yields three result rows at once without adding across lanes.
  __m128 c0, c1, c2, offset;
  FloatMatrixColumns(const S3DFloatMatrix& m, const S3DFloatVector& t)
      : c0(_mm_setr_ps(m.m11, m.m21, m.m31, 0.0f)),
        c1(_mm_setr_ps(m.m12, m.m22, m.m32, 0.0f)),
        c2(_mm_setr_ps(m.m13, m.m23, m.m33, 0.0f)),
        offset(_mm_setr_ps(t.x, t.y, t.z, 0.0f)) {}
  __m128 Apply(const float* v) const {
    const __m128 x = _mm_mul_ps(c0, _mm_set1_ps(v[0]));
    const __m128 y = _mm_mul_ps(c1, _mm_set1_ps(v[1]));
    const __m128 z = _mm_mul_ps(c2, _mm_set1_ps(v[2]));
    // Added in the same order as in FloatMatrixRow; regrouping could round differently and make
    // the two paths disagree.
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), offset);
  }
};

// x, y, z of xyz with the w of w.
__m128 FloatMatrixKeepW(__m128 xyz, __m128 w) {
  // −1 sets every bit of a lane, so the first three lanes come from xyz and the last from w.
  const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  return _mm_or_ps(_mm_and_ps(mask, xyz), _mm_andnot_ps(mask, w));
}

float FloatMatrixRow(const float* row, const float* v, float t) { return ((row[0] * v[0] + row[1] * v[1]) + row[2] * v[2]) + t; }

bool FloatMatrixVectorPath() { return (SSystem::g_cpuFeatures & SSystem::CPU_FEATURE_SSE) != 0; }

}  // namespace

void S3DFloatMatrix::TransformVectors(const S3DFloatMatrix& m, S3DVertexPosition* destination,
                                      const S3DVertexPosition* source, unsigned count, const S3DFloatVector& offset) {
  if (FloatMatrixVectorPath()) {
    const FloatMatrixColumns columns(m, offset);
    for (unsigned i = 0; i < count; ++i) {
      const float* v = &source[i].x;
      // Both reads of source finish before the store, so the transform can run in place. The
      // unaligned load and store ask for no 16-byte alignment.
      _mm_storeu_ps(&destination[i].x, FloatMatrixKeepW(columns.Apply(v), _mm_loadu_ps(v)));
    }
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    // Copied because destination may be source, and x is written before y and z are computed.
    const float v[3] = {source[i].x, source[i].y, source[i].z};
    destination[i].x = FloatMatrixRow(&m.m11, v, offset.x);
    destination[i].y = FloatMatrixRow(&m.m21, v, offset.y);
    destination[i].z = FloatMatrixRow(&m.m31, v, offset.z);
    destination[i].w = source[i].w;
  }
}

void S3DFloatMatrix::TransformVectorsWeighted(const S3DFloatMatrix& m, S3DVertexPosition* destination,
                                              const S3DVertexPosition* source, const float* weights,
                                              unsigned count, const S3DFloatVector& offset) {
  const bool vector = FloatMatrixVectorPath();
  const FloatMatrixColumns columns(m, offset);
  for (unsigned i = 0; i < count; ++i) {
    const float w = weights[i];
    // Skipping also keeps a non-finite source position from turning the sum into NaN, as 0 times
    // infinity would.
    if (w == 0.0f) {
      continue;
    }
    const float* v = &source[i].x;
    float* d = &destination[i].x;
    if (vector) {
      // The offset is weighted along with the transformed position. Two calls on a zeroed
      // destination, giving x = 4 at weight 0.25 and x = 8 at 0.75, leave 1 + 6 = 7; weights are
      // not normalised here.
      const __m128 sum = _mm_add_ps(_mm_loadu_ps(d), _mm_mul_ps(columns.Apply(v), _mm_set1_ps(w)));
      _mm_storeu_ps(d, FloatMatrixKeepW(sum, _mm_loadu_ps(d)));
      continue;
    }
    d[0] += FloatMatrixRow(&m.m11, v, offset.x) * w;
    d[1] += FloatMatrixRow(&m.m21, v, offset.y) * w;
    d[2] += FloatMatrixRow(&m.m31, v, offset.z) * w;
  }
}

}  // namespace ZorvikGL
