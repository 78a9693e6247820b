// The 8x8 two-dimensional integer DCT on 16-bit values in fixed point, in a
// plain and an SSE2 form. Blocks are row-major (element (y, x) at 8y + x);
// after the forward transform row v holds vertical frequency v and column u
// horizontal frequency u, scaled so that the DC coefficient is the sum / 16.
// The remote viewer reverses the forward transform, so its coefficients and
// shifts are fixed exactly.
//
// Each pass forms 32-bit sums (wrapping like the SSE2 multiply-adds), shifts
// them arithmetically (14 bits in the first pass, 16 in the second) and
// saturates each 16-bit store; the two forms agree on every input. For inputs
// within -4095 .. 4095 no sum or store leaves its range.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

// Selects the SSE2 form of the dispatching transforms; set when the library
// loads from what the processor offers. Tests switch it to run both forms.
ZORVIK_API extern bool g_bUseSSE2;

ZORVIK_API void ForwardIntDCT8x8(int16_t* block);
ZORVIK_API void InverseIntDCT8x8(int16_t* block);

ZORVIK_API void ForwardIntDCT8x8Plain(int16_t* block);
ZORVIK_API void InverseIntDCT8x8Plain(int16_t* block);
ZORVIK_API void ForwardIntDCT8x8SSE2(int16_t* block);
ZORVIK_API void InverseIntDCT8x8SSE2(int16_t* block);

}  // namespace OXMIR
