// The 8x8 lapped orthogonal transform of the lossy image format: a 2-D DCT
// followed by butterflies with the neighbouring blocks and three rotations,
// forward in floats (encoder) and inverse in 16-bit fixed point (decoder).
//
// Lapping state: per plane of blocks the caller keeps a horizontal state
// (from the block to the left) and a vertical state (from the block above),
// 64 values each, laid out like a block and zeroed at the start of an image.
// The lapping delays the output by one block in each direction: the inverse
// returns the block to the left of and above the one it was given.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

// Forward 2-D DCT of the block (the float ForwardDCT on rows, then on
// columns; needs InitializeTransformTables), then lapping with the states.
ZORVIK_API void ForwardLOT8x8(float* block, float* horizontal, float* vertical);

// Undoes the lapping with the states, then InverseIntDCT8x8. Coefficients are
// on the scale of ForwardIntDCT8x8 (a quarter of the float transform's).
ZORVIK_API void InverseIntLOT8x8(int16_t* block, int16_t* horizontal, int16_t* vertical);

}  // namespace OXMIR
