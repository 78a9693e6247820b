// BC1 (DXT1) block compression of 4x4 working pixels, and the decoder of one
// block back to working pixels.
//
// Block layout, 8 bytes, little-endian: u16 colour c0, u16 colour c1 (5-6-5,
// red in the top bits), then one index byte per row from the top, pixel k of
// the row in bits 2k and 2k + 1. When c0 > c1 the palette is c0, c1,
// (2 c0 + c1) / 3, (c0 + 2 c1) / 3; otherwise c0, c1, (c0 + c1) / 2 and
// transparent black. The encoder picks four-colour blocks with c0 > c1 and
// three-colour blocks with c0 <= c1, so any BC1 decoder reads the palette
// its index search used.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// What zglEncodeBC1Block compresses.
struct ZGLBC1BlockSource {
  uint32_t pixels[16];  // working pixels (bytes B, G, R, A), rows from the top
  int alphaMode;        // nonzero: pixels with alpha below 128 become transparent
  int diffusion;        // error diffusion: 0 none, 1 whole block, 2 reset per row, 3 halved per row
};

}  // namespace ZorvikGL

extern "C" {

// Compresses one block into the 8 bytes at block.
ZORVIK_API void zglEncodeBC1Block(uint8_t* block, const ZorvikGL::ZGLBC1BlockSource* source);
// Decodes the 8 bytes at block into 16 working pixels, rows from the top;
// palette colours are widened from 5-6-5 by bit replication and mixed with
// the integer divisions the encoder searched with; alpha is 255, or 0 for
// the transparent black of a three-colour block.
ZORVIK_API void zglDecodeBC1Block(uint32_t* pixels, const uint8_t* block);

}  // extern "C"
