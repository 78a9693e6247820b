// Pixel-format conversion: line functions that unpack pixels to 32-bit
// working pixels, convert colour models and alpha conventions on working
// pixels, and pack them to narrower sizes; their selectors; the conversion
// of a whole buffer; the red/blue swap in place.
//
// Working pixel bytes, lowest first: RGB  B G R A; BGR  R G B A; grey  the
// value in byte 0; YUV  Y U V A; HSB  lightness, saturation, hue, alpha.
// 16-bit grey with alpha is a grey byte then an alpha byte (as GL uploads
// it); it unpacks to colour working pixels with that alpha.
// Colour is premultiplied unless the format has formatFlagNoProductOfAlpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"

// A line function converts count pixels from src to dst; the colour
// converters also work in place (dst == src).
using ZGLLineFunction = void (*)(uint8_t* dst, const uint8_t* src, size_t count);

namespace ZorvikGL {

// T[k] = floor(16384 / (255 - k)) for k < 255, T[255] = 16384: indexed by
// 255 - A it gives floor(16384 / A), for dividing by an alpha A.
ZORVIK_API extern const uint16_t g_reciprocalAlphaTable[256];

}  // namespace ZorvikGL

extern "C" {

// The colour converter from srcFormat's working pixels to dstFormat's, or
// null when the pair needs none or has none.
ZORVIK_API ZGLLineFunction zglSelectColorConverter(uint32_t dstFormat, uint32_t srcFormat);
// The unpacker of pixels of this format and depth into working pixels, or
// null when they already are 32-bit working pixels.
ZORVIK_API ZGLLineFunction zglSelectLineUnpacker(uint32_t format, uint32_t depth);
// The packer of working pixels into pixels of this format and depth, or
// null for 32-bit pixels.
ZORVIK_API ZGLLineFunction zglSelectLinePacker(uint32_t format, uint32_t depth);

// Converts source (or rect of it) into destination at (x, y). 0 on success;
// 3 when a clipped view has no pixels, a depth other than 8, 16, 24 or 32
// (or a block format, or packed 4:2:2 pixels not 16 bits deep) would have to
// be converted, or a pitchPixel is smaller
// than its depth needs; otherwise what zglClipImageBufferRects or, when the
// formats need no conversion, zglCopyImageBuffer gives.
ZORVIK_API int zglConvertImageBuffer(ZorvikGL::ZGLImageBuffer* dst, const ZorvikGL::ZGLImageBuffer* src, int x,
                                     int y, const ZorvikGL::ZGLImageRect* rect);
// Switches formatRGB and formatBGR (flags kept) and exchanges bytes 0 and 2
// of every pixel. 0, or 3 for another type, a depth below 24 or no pixels.
ZORVIK_API int zglSwapImageBufferRGB(ZorvikGL::ZGLImageBuffer* buffer);

}  // extern "C"
