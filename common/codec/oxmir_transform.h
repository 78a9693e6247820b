// Float transform kernels of the codecs: the recursive fast DCT of 2^n points,
// the plane-rotation cascade of the lapped sound transform, and float array
// helpers. All work in place on the caller's arrays and allocate nothing; the
// tables are filled once by InitializeTransformTables and only read after it,
// so any number of threads may transform at once.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

// Fills the cosine and rotation tables. Safe to call more than once and from
// several threads; every other function here needs it to have run.
ZORVIK_API void InitializeTransformTables();

// dst[k * dstStride] = y_k for the 2^degree floats x of src (degree 2 to 12):
// y_0 = 1/2 * sum x_m, y_k = sum x_m * cos(pi * (2m + 1) * k / 2N) for k >= 1.
// src and work (2^degree floats each) are overwritten.
ZORVIK_API void ForwardDCT(float* dst, int dstStride, float* src, float* work, int degree);

// The 2-D DCT of a row-major 8 x 8 block in place: ForwardDCT on each row,
// then on each column; row v of the result holds vertical frequency v,
// column u horizontal frequency u.
ZORVIK_API void ForwardDCT8x8(float* block);

// dst[m] = X_0 + sum_{k>=1} X_k * cos(pi * (2m + 1) * k / 2N) for the
// coefficients X_k = src[k * srcStride]; InverseDCT(ForwardDCT(x)) = N/2 * x.
// work (2^degree floats) is overwritten.
ZORVIK_API void InverseDCT(float* dst, const float* src, int srcStride, float* work, int degree);

// The cosine table of a degree (2 to 12), null for any other degree: its
// 2^(degree-1) entries are cos((2j + 1) * pi / 2^(degree+1)).
ZORVIK_API const float* GetCosineTable(int degree);

// The rotation table of a degree (1 to 12), null for any other degree. A
// table is a sequence of groups, 16 floats apart, each of seven (sine,
// cosine) pairs; group k belongs to the spacing f = 2 * 8^k and exists for
// every f below 2^(degree+1).
ZORVIK_API const float* GetRotationTable(int degree);

// The rotation cascade over 2^degree values (degree 4 to 12) and its exact
// reverse; other degrees and a null table leave the values as they are.
ZORVIK_API void RotateForward(float* values, const float* table, int degree);
ZORVIK_API void RotateInverse(float* values, const float* table, int degree);

// Mixes three planes of count samples in place, from the old values A, B, C
// of the first, second and third plane: (7/12 B + 1/8 A + 7/24 C,
// -1/3 B + 1/2 A - 1/6 C, -7/18 B - 1/12 A + 17/36 C), summed in double
// precision and rounded once to float. With blue, green and red planes this
// is the luminance and the two colour differences of the lossy image coder.
ZORVIK_API void TransformColourPlanes(float* first, float* second, float* third, unsigned count);

// dst[i * dstStride] = src[i] rounded to the nearest integer (ties to even)
// and saturated to -32768 .. 32767.
ZORVIK_API void RoundFloatToInt16(int16_t* dst, int dstStride, const float* src, unsigned count);

// values[i] = factor * values[i].
ZORVIK_API void ScaleFloatArray(float* values, unsigned count, float factor);

// values[i] = factors[i] * values[i], element by element in increasing order
// (overlapping arrays see the values already updated).
ZORVIK_API void MultiplyFloatArrays(float* values, const float* factors, unsigned count);

}  // namespace OXMIR
