// Float transform kernels of the codecs. The operation order of every float
// expression is part of the result: the build keeps the compiler from
// contracting or reordering them.
#include "common/codec/oxmir_transform.h"

#include <emmintrin.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <mutex>

namespace OXMIR {

namespace {

constexpr int kMaxDegree = 12;
constexpr int kPairsPerGroup = 7;
constexpr int kGroupFloats = 16;
constexpr int kGroupsPerTable = 5;

// Cosine table of degree n (2 to 12) at offset 2^(n-1) - 2, 2^(n-1) entries.
float g_fCosine[1 << kMaxDegree];
float g_fRotation[kMaxDegree + 1][kGroupFloats * kGroupsPerTable];
float g_fSqrtHalf;     // r = cos(pi/4)
float g_fSqrtTwo;      // 2r, the float r added to itself
std::once_flag g_onceTables;

const float* CosineTable(int degree) { return g_fCosine + (1 << (degree - 1)) - 2; }

void FillCosineTables() {
  for (int n = 2; n <= kMaxDegree; ++n) {
    float* table = g_fCosine + (1 << (n - 1)) - 2;
    double dScale = static_cast<double>(1 << (n + 1));
    for (int j = 0; j < (1 << (n - 1)); ++j) {
      table[j] = static_cast<float>(std::cos((2 * j + 1) * std::numbers::pi / dScale));
    }
  }
  g_fSqrtHalf = static_cast<float>(std::cos(std::numbers::pi / 4));
  g_fSqrtTwo = g_fSqrtHalf + g_fSqrtHalf;
}

// Each angle continues the previous one through the float values already
// stored, so that the cascade built from the stored pairs stays consistent.
// The table of 2^d values has a group for every spacing f = 2 * 8^k below
// 2^(d+1): the cascade over 2^d values reads those below 2^d, and the groups
// stand in spacing order, so the one more group of degrees 4, 7 and 10 only
// adds to the end.
void FillRotationTables() {
  for (int d = 1; d <= kMaxDegree; ++d) {
    int M = 2 << d;
    double g = std::numbers::pi / M;
    int f = 2;
    for (int k = 0; k < kGroupsPerTable && f < M; ++k, f *= 8) {
      float* group = g_fRotation[d] + kGroupFloats * k;
      double b = 1.0;
      for (int i = 0; i < kPairsPerGroup; ++i) {
        if (i > 0) {
          double cPrevious = std::cos(i * f * g);
          b = cPrevious * static_cast<double>(group[2 * i - 1]) + static_cast<double>(group[2 * i - 2]) * b;
        }
        double theta = std::atan2(b, std::cos((i + 1) * f * g));
        group[2 * i] = static_cast<float>(std::sin(theta));
        group[2 * i + 1] = static_cast<float>(std::cos(theta));
      }
    }
  }
}

// (u, v) <- (u cos - v sin, u sin + v cos); pair = {sine, cosine}.
inline void RotatePair(float& u, float& v, const float* pair) {
  float fU = u * pair[1] - v * pair[0];
  float fV = u * pair[0] + v * pair[1];
  u = fU;
  v = fV;
}

// The transpose: (u, v) <- (u cos + v sin, v cos - u sin).
inline void RotatePairBack(float& u, float& v, const float* pair) {
  float fU = u * pair[1] + v * pair[0];
  float fV = v * pair[1] - u * pair[0];
  u = fU;
  v = fV;
}

// One level of the cascade: M runs of eight values S apart starting at O,
// rotated with one group; the final chain has the same shape with M values.
struct CascadeLevel {
  int nOffset;
  int nSpacing;
  int nRuns;
  const float* group;
};

struct CascadePlan {
  CascadeLevel levels[4];
  int nLevels = 0;
  CascadeLevel chain;
};

CascadePlan PlanCascade(const float* table, int degree) {
  CascadePlan plan;
  int S = 2;
  int O = 1;
  int M = (1 << degree) / 16;
  const float* group = table;
  for (;;) {
    plan.levels[plan.nLevels++] = {O, S, M, group};
    group += kGroupFloats;
    O += 7 * S;
    S *= 8;
    if (M <= 8) {
      break;
    }
    M /= 8;
  }
  plan.chain = {O, S, M, group};
  return plan;
}

bool CanRotate(const float* table, int degree) { return table != nullptr && degree >= 4 && degree <= kMaxDegree; }

}  // namespace

void InitializeTransformTables() {
  std::call_once(g_onceTables, [] {
    FillCosineTables();
    FillRotationTables();
  });
}

void ForwardDCT(float* dst, int dstStride, float* src, float* work, int degree) {
  const int s = dstStride;
  if (degree == 2) {
    float a = src[0];
    float b = src[1];
    float c = src[2];
    float d = src[3];
    float s1 = b + c;
    float s0 = a + d;
    float d0 = a - d;
    float d1 = b - c;
    const float* C2 = CosineTable(2);
    float p = d0 * C2[0];
    float q = d1 * C2[1];
    float y1 = q + p;
    dst[0] = (s1 + s0) * 0.5f;
    dst[s] = y1;
    dst[2 * s] = (s0 - s1) * g_fSqrtHalf;
    dst[3 * s] = (p - q) * g_fSqrtTwo - y1;
    return;
  }
  if (degree < 2 || degree > kMaxDegree) {
    return;
  }
  const int N = 1 << degree;
  const int h = N / 2;
  for (int j = 0; j < h; ++j) {
    float fLow = src[j];
    float fHigh = src[N - 1 - j];
    work[j] = fHigh + fLow;
    work[h + j] = fLow - fHigh;
  }
  ForwardDCT(dst, 2 * s, work, src, degree - 1);
  const float* Cn = CosineTable(degree);
  for (int j = 0; j < h; ++j) {
    work[h + j] = work[h + j] * Cn[j];
  }
  float* odd = dst + s;
  ForwardDCT(odd, 2 * s, work + h, work, degree - 1);
  for (int i = 0; i < h; ++i) {
    odd[2 * s * i] = odd[2 * s * i] + odd[2 * s * i];
  }
  for (int i = 1; i < h; ++i) {
    odd[2 * s * i] = odd[2 * s * i] - odd[2 * s * (i - 1)];
  }
}

void ForwardDCT8x8(float* block) {
  float rows[64];
  float scratch[8];
  for (int y = 0; y < 8; ++y) {
    ForwardDCT(rows + y, 8, block + 8 * y, scratch, 3);
  }
  for (int u = 0; u < 8; ++u) {
    ForwardDCT(block + u, 8, rows + 8 * u, scratch, 3);
  }
}

void InverseDCT(float* dst, const float* src, int srcStride, float* work, int degree) {
  const int s = srcStride;
  if (degree == 2) {
    float a = src[0];
    float b = src[s];
    float c = src[2 * s];
    float d = src[3 * s];
    const float* C2 = CosineTable(2);
    float t = c * g_fSqrtHalf;
    float e = t + a;
    float m = a - t;
    float u = b * C2[0];
    float v = d * C2[1];
    float w = u + v;
    float z = (u - v) * g_fSqrtTwo - w;
    dst[0] = w + e;
    dst[3] = e - w;
    dst[1] = z + m;
    dst[2] = m - z;
    return;
  }
  if (degree < 2 || degree > kMaxDegree) {
    return;
  }
  const int N = 1 << degree;
  const int h = N / 2;
  InverseDCT(dst, src, 2 * s, work, degree - 1);
  const float* Cn = CosineTable(degree);
  for (int j = 0; j < h; ++j) {
    work[j] = Cn[j] * src[s + 2 * s * j];
  }
  ForwardDCT(dst + h, 1, work, work + h, degree - 1);
  for (int i = h; i < N; ++i) {
    dst[i] = dst[i] + dst[i];
  }
  for (int i = 1; i < h; ++i) {
    dst[h + i] = dst[h + i] - dst[h + i - 1];
  }
  // Positions k, h + k, h - 1 - k and N - 1 - k are read before any of them
  // is written.
  for (int k = 0; k < h / 2; ++k) {
    float fLow = dst[k];
    float fOddLow = dst[h + k];
    float fHigh = dst[h - 1 - k];
    float fOddHigh = dst[N - 1 - k];
    dst[k] = fLow + fOddLow;
    dst[N - 1 - k] = fLow - fOddLow;
    dst[h - 1 - k] = fHigh + fOddHigh;
    dst[h + k] = fHigh - fOddHigh;
  }
}

const float* GetCosineTable(int degree) { return degree >= 2 && degree <= kMaxDegree ? CosineTable(degree) : nullptr; }

void TransformColourPlanes(float* first, float* second, float* third, unsigned count) {
  for (unsigned k = 0; k < count; ++k) {
    const double a = first[k];
    const double b = second[k];
    const double c = third[k];
    first[k] = static_cast<float>(7.0 / 12 * b + 1.0 / 8 * a + 7.0 / 24 * c);
    second[k] = static_cast<float>(-1.0 / 3 * b + 1.0 / 2 * a - 1.0 / 6 * c);
    third[k] = static_cast<float>(-7.0 / 18 * b - 1.0 / 12 * a + 17.0 / 36 * c);
  }
}

const float* GetRotationTable(int degree) {
  return degree >= 1 && degree <= kMaxDegree ? g_fRotation[degree] : nullptr;
}

void RotateForward(float* values, const float* table, int degree) {
  if (!CanRotate(table, degree)) {
    return;
  }
  CascadePlan plan = PlanCascade(table, degree);
  for (int l = 0; l < plan.nLevels; ++l) {
    const CascadeLevel& level = plan.levels[l];
    for (int k = 0; k < level.nRuns; ++k) {
      float* x = values + level.nOffset + 8 * level.nSpacing * k;
      for (int i = 0; i < kPairsPerGroup; ++i) {
        RotatePair(x[i * level.nSpacing], x[(i + 1) * level.nSpacing], level.group + 2 * i);
      }
    }
  }
  const CascadeLevel& chain = plan.chain;
  float* x = values + chain.nOffset;
  for (int i = 0; i + 1 < chain.nRuns; ++i) {
    RotatePair(x[i * chain.nSpacing], x[(i + 1) * chain.nSpacing], chain.group + 2 * i);
  }
}

void RotateInverse(float* values, const float* table, int degree) {
  if (!CanRotate(table, degree)) {
    return;
  }
  CascadePlan plan = PlanCascade(table, degree);
  const CascadeLevel& chain = plan.chain;
  float* x = values + chain.nOffset;
  for (int i = chain.nRuns - 2; i >= 0; --i) {
    RotatePairBack(x[i * chain.nSpacing], x[(i + 1) * chain.nSpacing], chain.group + 2 * i);
  }
  for (int l = plan.nLevels - 1; l >= 0; --l) {
    const CascadeLevel& level = plan.levels[l];
    for (int k = level.nRuns - 1; k >= 0; --k) {
      float* run = values + level.nOffset + 8 * level.nSpacing * k;
      for (int i = kPairsPerGroup - 1; i >= 0; --i) {
        RotatePairBack(run[i * level.nSpacing], run[(i + 1) * level.nSpacing], level.group + 2 * i);
      }
    }
  }
}

void RoundFloatToInt16(int16_t* dst, int dstStride, const float* src, unsigned count) {
  // Clamping first keeps the conversion in range; the conversion rounds to
  // nearest with ties to even. A NaN clamps to the lower bound.
  const __m128 fLow = _mm_set_ss(-32768.0f);
  const __m128 fHigh = _mm_set_ss(32767.0f);
  for (unsigned i = 0; i < count; ++i) {
    __m128 x = _mm_min_ss(_mm_max_ss(_mm_load_ss(src + i), fLow), fHigh);
    dst[static_cast<ptrdiff_t>(i) * dstStride] = static_cast<int16_t>(_mm_cvtss_si32(x));
  }
}

void ScaleFloatArray(float* values, unsigned count, float factor) {
  const __m128 fFactor = _mm_set1_ps(factor);
  unsigned i = 0;
  for (; i + 4 <= count; i += 4) {
    _mm_storeu_ps(values + i, _mm_mul_ps(fFactor, _mm_loadu_ps(values + i)));
  }
  for (; i < count; ++i) {
    values[i] = factor * values[i];
  }
}

void MultiplyFloatArrays(float* values, const float* factors, unsigned count) {
  // Four at a time would read factors that the same step overwrites when
  // they lie less than four floats before the values.
  auto nAhead = reinterpret_cast<uintptr_t>(values) - reinterpret_cast<uintptr_t>(factors);
  unsigned i = 0;
  if (nAhead == 0 || nAhead >= 4 * sizeof(float)) {
    for (; i + 4 <= count; i += 4) {
      _mm_storeu_ps(values + i, _mm_mul_ps(_mm_loadu_ps(factors + i), _mm_loadu_ps(values + i)));
    }
  }
  for (; i < count; ++i) {
    values[i] = factors[i] * values[i];
  }
}

}  // namespace OXMIR
