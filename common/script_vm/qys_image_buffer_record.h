// The image-buffer record that scripts keep in their memory
// (QYSZorvik2::IMAGE_BUFFER) and the engine buffer record made from it for
// one call: the script's pixels and palette seen in place, nothing
// allocated, nothing released.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"

namespace QYSZorvik2 {

class BindingCall;

// 56 bytes in script memory, read field by field: the image information
// (40 bytes, the reserved word not read), the script address of the
// palette (256 entries of 32 bits, 0 for none) and that of the first pixel.
struct IMAGE_BUFFER {
  ZorvikGL::ZGLImageInfo info;
  uint64_t palette;
  uint64_t pixels;
};
static_assert(sizeof(IMAGE_BUFFER) == 56, "scripts exchange the image-buffer record as 56 bytes");

constexpr uint32_t kImagePaletteBytes = 256 * 4;

// The bytes of the pixel area that info describes (pitchLine x height, all
// 64-bit), or -1 when scripts may not describe it so: a width or height
// below 0 or above the longest image side, a negative line or pixel pitch,
// a pixel pitch smaller than the depth needs, lines shorter than their
// pixels (at the pixel pitch or at the depth), an area past the largest
// image block, or 4 x 4 blocks.
int64_t ScriptPixelAreaBytes(const ZorvikGL::ZGLImageInfo& info);

// Fills out from the record at host address record (56 bytes): the image
// information, and as pixel and palette pointers what the two addresses
// translate to for the pixel area and 1024 bytes, null when they do not
// (or the information does not pass ScriptPixelAreaBytes). The record has
// no parent, owner or references.
void ReadScriptImageBuffer(const BindingCall& call, const void* record,
                           ZorvikGL::ZGLImageBuffer& out);

}  // namespace QYSZorvik2
