// Pixel functions on image buffer records that the caller has locked:
// premultiplying colour by alpha, grey from colour, copying one byte
// channel between images, mapping channels through 256-entry tone tables
// (and building such tables), blending with a separate 8-bit alpha image,
// and averaging two images.
//
// Pixels of 32 bits are bytes B, G, R, A. The two-image functions clip the
// source placed at (x, y) of the destination (optionally a rectangle of the
// source) first and answer the clipping's nonzero result when nothing
// overlaps. Results: 0 success; 1 an unsupported layout where noted; 3 a
// missing or unsuitable argument, or a clipped view without pixels. Nothing
// is written unless the result is 0; nothing is allocated.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

// Kinds of zglMakeToneFilter; any other kind is toneBrightness.
inline constexpr int toneBrightness = 0;
inline constexpr int toneMultiple = 1;
inline constexpr int toneAdditional = 2;
inline constexpr int toneOffsetMultiple = 3;
inline constexpr int toneGamma = 4;

}  // namespace ZorvikGL

extern "C" {

// Each colour byte C becomes (C * (A + 1)) >> 8. 1 unless 32 bits deep
// with pitchPixel 4.
ZORVIK_API int zglMultiplyImageRGBAlpha(ZorvikGL::ZGLImageBuffer* buffer);
// Blue, green and red become (32 B + 149 G + 75 R) >> 8. 1 unless 32 bits
// deep with pitchPixel 4.
ZORVIK_API int zglMakeGrayImageFromRGB(ZorvikGL::ZGLImageBuffer* buffer);
// Byte srcChannel of every source pixel goes to byte dstChannel of the
// destination pixel it lands on. 3 when a channel is not below its
// record's pitchPixel.
ZORVIK_API int zglPutImageChannelTo(ZorvikGL::ZGLImageBuffer* dst, int dstChannel, const ZorvikGL::ZGLImageBuffer* src,
                                    int srcChannel, int x, int y, const ZorvikGL::ZGLImageRect* rect);
// Maps blue, green, red and alpha of every pixel (of rect only, when
// given) through their tables; a null table leaves its channel. 1 when rect
// misses the buffer or the buffer is not 32 bits deep with pitchPixel 4.
ZORVIK_API int zglApplyToneImageFilter(ZorvikGL::ZGLImageBuffer* buffer, const ZorvikGL::ZGLImageRect* rect,
                                       const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                       const uint8_t* alpha);
// Fills the 256 entries of table for value and kind (tone...): brightness
// lifts towards white (value > 0) or darkens towards black; multiple scales
// by value / 256; additional adds value; offset multiple scales around 128
// by value / 256; gamma is 255 (i / 255)^(256 / value), the identity for a
// value of 0 or less. Values are taken within -65536 to 65536; entries are
// held within 0 to 255.
ZORVIK_API void zglMakeToneFilter(uint8_t* table, int value, int kind);
// Scales each destination pixel by the alpha image's value a under it: g =
// coefficient * a + intercept (coefficient at most 0xFFFF); g <= 0 clears
// the pixel, g >= 255 keeps it, otherwise every byte becomes
// (C * (g + 1)) >> 8. 3 unless the destination has pitchPixel 4 and the
// alpha image pitchPixel 1.
ZORVIK_API int zglBlendWithAlphaChannel(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* alphaImage,
                                        int coefficient, int intercept, int x, int y,
                                        const ZorvikGL::ZGLImageRect* rect);
// Every destination byte becomes the floor of its mean with the source
// byte. 3 unless both have pitchPixel 4.
ZORVIK_API int zglHalfBlendImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src, int x,
                                       int y, const ZorvikGL::ZGLImageRect* rect);

}  // extern "C"
