// Byte-wise arithmetic of two images, the difference step of lossless
// movies and the reference blend of lossy ones.
#pragma once

#include "common/system/zorvik_api.h"

namespace ZorvikGL {
struct ZGLImageBuffer;
}

namespace OXMIR {

// Over the part of source that overlaps destination when placed at (0, 0),
// each destination byte less (Subtract) or plus (Add) the source byte at the
// same place, modulo 256: all four bytes of each pixel when both buffers
// have 4 bytes per pixel, otherwise the first three, each buffer stepping by
// its own pixel size (a fourth destination byte stays as it was). 0; 1 when
// nothing overlaps; 3 for a buffer of fewer than 3 bytes per pixel or a
// view without pixels. Only 0 changes the destination.
ZORVIK_API int SubtractImageBuffer(ZorvikGL::ZGLImageBuffer& destination, ZorvikGL::ZGLImageBuffer& source);
ZORVIK_API int AddImageBuffer(ZorvikGL::ZGLImageBuffer& destination, ZorvikGL::ZGLImageBuffer& source);

// When the three buffers have the same width, signed height and depth, 24
// or 32 bits: each destination byte becomes floor((a + b) / 2) of the two
// sources' bytes at the same place (32 bits), or the first source's pixels
// unchanged (24 bits). Otherwise nothing happens. The destination may be
// either source.
ZORVIK_API void AverageImages(ZorvikGL::ZGLImageBuffer& destination, ZorvikGL::ZGLImageBuffer& first,
                              ZorvikGL::ZGLImageBuffer& second);

}  // namespace OXMIR
