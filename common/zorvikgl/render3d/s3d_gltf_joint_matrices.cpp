// The animation sampler's joint matrices, frame after frame of a block.
//
// Every frame's matrix is the same sequence of double products, rounded
// to float at the end; frames are independent, so the loop runs several
// frames side by side in vector lanes. Each lane does exactly what the
// scalar code does (no fused multiply-add: the build keeps contraction
// off), so the results are the same bits whichever processor runs them.
// With AVX2 four frames go at once.
#include <immintrin.h>

#include <cmath>

#include "common/zorvikgl/render3d/s3d_gltf_document.h"

namespace ZorvikGL::gltf {

namespace {

constexpr double kShortestRotation = 1e-10;

void NormaliseRotationsPlain(double* lanes, size_t from, size_t to) {
  double* w = lanes;
  double* x = lanes + kMaxBlockFrames;
  double* y = lanes + 2 * kMaxBlockFrames;
  double* z = lanes + 3 * kMaxBlockFrames;
  for (size_t k = from; k < to; ++k) {
    const double norm = std::sqrt(w[k] * w[k] + x[k] * x[k] + y[k] * y[k] + z[k] * z[k]);
    if (norm >= kShortestRotation) {
      w[k] /= norm, x[k] /= norm, y[k] /= norm, z[k] /= norm;
    }
  }
}

// Four frames at once; the divisions are kept only where the length
// passes (an ordered comparison, false for not a number).
__attribute__((target("avx2"))) void NormaliseRotationsAvx2(double* lanes, size_t from, size_t to) {
  double* w = lanes;
  double* x = lanes + kMaxBlockFrames;
  double* y = lanes + 2 * kMaxBlockFrames;
  double* z = lanes + 3 * kMaxBlockFrames;
  const __m256d shortest = _mm256_set1_pd(kShortestRotation);
  size_t k = from;
  for (; k + 4 <= to; k += 4) {
    const __m256d vw = _mm256_loadu_pd(w + k), vx = _mm256_loadu_pd(x + k);
    const __m256d vy = _mm256_loadu_pd(y + k), vz = _mm256_loadu_pd(z + k);
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(vw, vw), _mm256_mul_pd(vx, vx)), _mm256_mul_pd(vy, vy)),
        _mm256_mul_pd(vz, vz));
    const __m256d norm = _mm256_sqrt_pd(sum);
    const __m256d passes = _mm256_cmp_pd(norm, shortest, _CMP_GE_OQ);
    _mm256_storeu_pd(w + k, _mm256_blendv_pd(vw, _mm256_div_pd(vw, norm), passes));
    _mm256_storeu_pd(x + k, _mm256_blendv_pd(vx, _mm256_div_pd(vx, norm), passes));
    _mm256_storeu_pd(y + k, _mm256_blendv_pd(vy, _mm256_div_pd(vy, norm), passes));
    _mm256_storeu_pd(z + k, _mm256_blendv_pd(vz, _mm256_div_pd(vz, norm), passes));
  }
  NormaliseRotationsPlain(lanes, k, to);
}

bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// The loop body, inlined into each processor's entry so that it is
// vectorised for that processor.
[[gnu::always_inline]] inline void JointMatricesLoop(const FrameStates& states, size_t count,
                                                     const S3DMatrix& convert,
                                                     const S3DModelGLTFImporter::JointSource& source,
                                                     S3DModelPose::Matrix44* out) {
  const S3DMatrix c = convert;
  const S3DMatrix r = source.restInverseConvert;
  const S3DVector b = source.restOffset;
  const double* __restrict tx = states.translation[0];
  const double* __restrict ty = states.translation[1];
  const double* __restrict tz = states.translation[2];
  const double* __restrict qw = states.rotation[0];
  const double* __restrict qx = states.rotation[1];
  const double* __restrict qy = states.rotation[2];
  const double* __restrict qz = states.rotation[3];
  const double* __restrict sx = states.scale[0];
  const double* __restrict sy = states.scale[1];
  const double* __restrict sz = states.scale[2];
  float* __restrict m = out[0].m;
  for (size_t k = 0; k < count; ++k, m += 16) {
    const double w = qw[k], x = qx[k], y = qy[k], z = qz[k];
    // R·S: the rotation of the quaternion with column j scaled by s_j.
    const double a11 = (w * w + x * x - y * y - z * z) * sx[k], a12 = 2 * (x * y - w * z) * sy[k],
                 a13 = 2 * (x * z + w * y) * sz[k];
    const double a21 = 2 * (x * y + w * z) * sx[k], a22 = (w * w - x * x + y * y - z * z) * sy[k],
                 a23 = 2 * (y * z - w * x) * sz[k];
    const double a31 = 2 * (x * z - w * y) * sx[k], a32 = 2 * (y * z + w * x) * sy[k],
                 a33 = (w * w - x * x - y * y + z * z) * sz[k];
    // C × (R·S).
    const double e11 = (c.m11 * a11 + c.m12 * a21) + c.m13 * a31, e12 = (c.m11 * a12 + c.m12 * a22) + c.m13 * a32,
                 e13 = (c.m11 * a13 + c.m12 * a23) + c.m13 * a33;
    const double e21 = (c.m21 * a11 + c.m22 * a21) + c.m23 * a31, e22 = (c.m21 * a12 + c.m22 * a22) + c.m23 * a32,
                 e23 = (c.m21 * a13 + c.m22 * a23) + c.m23 * a33;
    const double e31 = (c.m31 * a11 + c.m32 * a21) + c.m33 * a31, e32 = (c.m31 * a12 + c.m32 * a22) + c.m33 * a32,
                 e33 = (c.m31 * a13 + c.m32 * a23) + c.m33 * a33;
    // C·(t − b).
    const double vx = tx[k] - b.x, vy = ty[k] - b.y, vz = tz[k] - b.z;
    const double d1 = (c.m11 * vx + c.m12 * vy) + c.m13 * vz;
    const double d2 = (c.m21 * vx + c.m22 * vy) + c.m23 * vz;
    const double d3 = (c.m31 * vx + c.m32 * vy) + c.m33 * vz;
    // (C × (R·S)) × (B⁻¹·C⁻¹), row after row, with the move beside it.
    m[0] = float((e11 * r.m11 + e12 * r.m21) + e13 * r.m31);
    m[1] = float((e11 * r.m12 + e12 * r.m22) + e13 * r.m32);
    m[2] = float((e11 * r.m13 + e12 * r.m23) + e13 * r.m33);
    m[3] = float(d1);
    m[4] = float((e21 * r.m11 + e22 * r.m21) + e23 * r.m31);
    m[5] = float((e21 * r.m12 + e22 * r.m22) + e23 * r.m32);
    m[6] = float((e21 * r.m13 + e22 * r.m23) + e23 * r.m33);
    m[7] = float(d2);
    m[8] = float((e31 * r.m11 + e32 * r.m21) + e33 * r.m31);
    m[9] = float((e31 * r.m12 + e32 * r.m22) + e33 * r.m32);
    m[10] = float((e31 * r.m13 + e32 * r.m23) + e33 * r.m33);
    m[11] = float(d3);
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
  }
}

__attribute__((target("avx2"))) void JointMatricesAvx2(const FrameStates& states, size_t count,
                                                       const S3DMatrix& convert,
                                                       const S3DModelGLTFImporter::JointSource& source,
                                                       S3DModelPose::Matrix44* out) {
  JointMatricesLoop(states, count, convert, source, out);
}

void JointMatricesPlain(const FrameStates& states, size_t count, const S3DMatrix& convert,
                        const S3DModelGLTFImporter::JointSource& source, S3DModelPose::Matrix44* out) {
  JointMatricesLoop(states, count, convert, source, out);
}

}  // namespace

void NormaliseRotations(double* lanes, size_t from, size_t to) {
  (HasAvx2() ? NormaliseRotationsAvx2 : NormaliseRotationsPlain)(lanes, from, to);
}

void JointMatrices(const FrameStates& states, size_t count, const S3DMatrix& convert,
                   const S3DModelGLTFImporter::JointSource& source, S3DModelPose::Matrix44* out) {
  (HasAvx2() ? JointMatricesAvx2 : JointMatricesPlain)(states, count, convert, source, out);
}

}  // namespace ZorvikGL::gltf
