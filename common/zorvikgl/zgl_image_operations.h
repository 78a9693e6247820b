// The image core's pixel operations on image buffer records: clipping a
// placed source against a destination, copy, fill, the four blends of 32-bit
// pixels, half-size reduction and rotation by quarter turns.
//
// They take records that are already addressable (locked images or views);
// none takes a lock, allocates or changes reference counts. Results: 0
// success; 1 nothing to do (an empty clipped area), a size or depth mismatch
// or an unsupported pixel size; 3 pixel sizes that do not fit the operation,
// or a record without pixel memory. Nothing is written when the result is
// not 0. Coordinates may be any int: clipping is done in 64 bits.
//
// Pixels below 8 bits and 4x4 block formats are moved only in whole bytes
// (whole blocks): a copy or fill whose edges fall inside a byte (a block)
// gives 3, and the operations that step by pitchPixel refuse such records.
#pragma once

#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

struct ZGLPixelKernels;

// One output line of the half-size reduction (pixelBytes 1 or 4): pairs
// pixels from the 2 x 2 pixels of source lines top and bottom (the same line
// for the last row of an odd height), then, with oddColumn, one from the
// last column's two pixels.
void HalveImageLine(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int64_t pairs, bool oddColumn,
                    int pixelBytes, const ZGLPixelKernels& kernels);

// The clipping of zglClipImageBufferRects on sizes alone: the part of a
// source of sourceWidth × sourceHeight (or of rect of it, cut to it) placed
// at (x, y) that lands on a destination of destinationWidth ×
// destinationHeight, as the source's and the destination's rectangles of
// one size. False when nothing overlaps.
bool ClipPlacedRect(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
                    int x, int y, const ZGLImageRect* rect, ZGLImageRect& source, ZGLImageRect& destination);
// The renderers' copies between targets take a rectangle reaching left of
// or above the source as starting at its edge, the destination point moved
// on by as much (held in range: a point that far out copies nothing).
void MoveNegativeRectStart(ZGLImageRect& rect, int32_t& x, int32_t& y);

// zglClipImageBufferRects, then a check that both views have pixels: 0, the
// clip's result, or 3 when a view has no pixel memory.
int ClipToPixelViews(ZGLImageBuffer& dstView, ZGLImageBuffer& srcView, const ZGLImageBuffer* dst,
                     const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect);

}  // namespace ZorvikGL

extern "C" {

// Clips source (or rect of it) placed at (x, y) of destination and fills the
// two views of what overlaps. 0, or 1 when nothing overlaps.
ZORVIK_API int zglClipImageBufferRects(ZorvikGL::ZGLImageBuffer* dstView, ZorvikGL::ZGLImageBuffer* srcView,
                                       const ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src,
                                       int x, int y, const ZorvikGL::ZGLImageRect* rect);
// Copies source (or rect of it) to (x, y) of destination, bytes unchanged.
// 3 when the pitchPixel of the two differ.
ZORVIK_API int zglCopyImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src, int x,
                                  int y, const ZorvikGL::ZGLImageRect* rect);
// Fills the buffer (or rect of it) with the pixel value read from pixel with
// the buffer's pixel size (the low byte, repeated, below 8 bits).
ZORVIK_API int zglFillImageBuffer(ZorvikGL::ZGLImageBuffer* buffer, const void* pixel,
                                  const ZorvikGL::ZGLImageRect* rect);
// Source over destination.
ZORVIK_API int zglBlendImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src, int x,
                                   int y, const ZorvikGL::ZGLImageRect* rect);
// Destination over source: the source is painted behind.
ZORVIK_API int zglBlendBackImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src,
                                       int x, int y, const ZorvikGL::ZGLImageRect* rect);
// Each byte min(255, d + s).
ZORVIK_API int zglAdditionalBlendImageBuffer(ZorvikGL::ZGLImageBuffer* dst,
                                             const ZorvikGL::ZGLImageBuffer* src, int x, int y,
                                             const ZorvikGL::ZGLImageRect* rect);
// Each byte ((d + 1) * s) >> 8.
ZORVIK_API int zglMultiplierBlendImageBuffer(ZorvikGL::ZGLImageBuffer* dst,
                                             const ZorvikGL::ZGLImageBuffer* src, int x, int y,
                                             const ZorvikGL::ZGLImageRect* rect);
// Writes the half-size reduction of source (8- or 32-bit pixels) into as
// much of destination as it covers. 0, or 3.
ZORVIK_API int zglEnlargeHalfImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src);
// Rotates by the nearest multiple of 90 degrees (halves away from zero),
// counter-clockwise with y downwards. 0, or 1.
ZORVIK_API int zglOrthogonalRotateImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src,
                                              int degrees);

}  // extern "C"
