// The procedures that move OXQ samples between a caller's pixels and the
// codec's work buffers: the decoder's stores (lossless blocks, lossy rows)
// and the encoder's fetch, chosen by bits per pixel and format code.
//
// Channel 0, 1, 2 are the first, second and third byte of a pixel of format
// type 1 (blue, green, red), channel 3 the alpha byte; formats of type 3
// hold red first, so their stores exchange channels 0 and 2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OXMIR {

// Stores nColumns x nRows samples of a channel-planar block into pixels
// (row r at pDestination + r * nPitch). ppPlanes holds the four channels'
// planes, each row nPlaneStride samples long; an image with fewer channels
// passes channel 0 again for 1 and 2 and a plane of 255 for 3.
using ZGLLosslessStoreProc = void (*)(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* const* ppPlanes,
                                      unsigned nPlaneStride, unsigned nColumns, unsigned nRows);

// Stores nColumns x nRows pixels of 4 bytes (blue, green, red, alpha; row r
// at pRows + r * nRowStride bytes) into pixels.
using ZGLLossyStoreProc = void (*)(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* pRows,
                                   size_t nRowStride, unsigned nColumns, unsigned nRows);

// Copies nColumns x nRows pixels into the four planes of a channel-planar
// block (rows nPlaneStride samples long): a channel the pixels lack comes
// from channel 0 (1 and 2) or is 255 (3).
using ZGLFetchProc = void (*)(uint8_t* const* ppPlanes, unsigned nPlaneStride, const uint8_t* pSource,
                              ptrdiff_t nPitch, unsigned nColumns, unsigned nRows);

// 8 bits: channel 0; 16 bits: 5-5-5 from the low five bits of channels 0-2;
// 24 and 32 bits: channels 0-2 (exchanged for type 3) and, in 32 bits, the
// alpha channel when the format has the alpha bit, else 255. With bAdd (a
// difference frame) 24- and 32-bit stores add each channel modulo 256 to
// the byte there, leaving the fourth byte of formats without alpha; 8- and
// 16-bit stores ignore it. Null for other depths.
ZGLLosslessStoreProc SelectLosslessStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel, bool bAdd);

// 8 bits: byte 0 (grey images hold their luminance in bytes 0-2); 24 and
// 32 bits as the lossless stores without adding. Null for other depths.
ZGLLossyStoreProc SelectLossyStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel);

// 8 bits: the byte for channels 0-2; 16 bits: the 5-5-5 fields; 24 bits:
// bytes 0-2; 32 bits: bytes 0-3. With bSwap, 24 and 32 bits take channels
// 0 and 2 from bytes 2 and 0. Null for other depths.
ZGLFetchProc SelectFetchProc(uint32_t nBitsPerPixel, bool bSwap = false);

}  // namespace OXMIR
