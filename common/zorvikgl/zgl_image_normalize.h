// Rebuilding image buffer records for devices and formats: the layout a
// device samples (4-byte pixels, power-of-two sides, packed lines, the
// record flags that say how to sample), and conversion to another pixel
// format (possibly into BC1 blocks) with an optional cut to a maximum size.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

// Flags of zglNormalizeImageBufferFormat and of the image objects'
// NormalizeFormat.
inline constexpr uint32_t normalizeFormatMergeAnimation = 0x1;  // multi-frame images: pack frames into sheets
inline constexpr uint32_t normalizeFormatCastSize = 0x2;        // cut to at most max width x max height
inline constexpr uint32_t normalizeFormatCastSizeBottom = 0x4;  // the cut keeps the bottom rows
inline constexpr uint32_t normalizeFormatRelabel = 0x10;        // same depth and layout: replace the format code only
inline constexpr uint32_t normalizeFormatNoDiffusion = 0x10000;  // block compression without error diffusion

}  // namespace ZorvikGL

extern "C" {

// Re-points record in place at memory of the layout that the record flags
// ask for (0x1 pixels of a multiple of 4 bytes, 0x2 power-of-two sides, else
// 0x4 lines without padding), taken from its root; the record becomes a view
// of a new root holding its own pixels at (0, 0). Its mipmap, compression and
// sampling flags are taken from the flags either way. Counterparts that drop
// on a rebuild are deleted. 0 when the record has that layout afterwards; 1,
// with the record unchanged, for a null or empty record, for a root that
// others hold whose pixels would move (their views address them) and when
// the new root cannot be made.
ZORVIK_API int zglNormalizeImageBuffer(ZorvikGL::ZGLImageBuffer* record, uint64_t recordFlags);
// Record converted to format and depth (0: record's own), into BC1 blocks
// when format has formatFlagBlock4x4 and both sides are multiples of 4 (other
// sides give 32-bit pixels without the block flag), and cut with
// normalizeFormatCastSize. Returns record itself when nothing changes, else a
// new record with one reference for the caller; null only for null.
ZORVIK_API ZorvikGL::ZGLImageBuffer* zglNormalizeImageBufferFormat(ZorvikGL::ZGLImageBuffer* record, uint32_t format,
                                                                   uint32_t depth, uint32_t flags, int maxWidth,
                                                                   int maxHeight);

}  // extern "C"
