// Icons and bitmaps of the engine's own (HICON, HBITMAP) turned into image
// buffer records, with an icon's AND and XOR masks applied.
#pragma once

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_native_bitmap.h"

extern "C" {

// A new 32-bit formatRGB record (one reference for the caller) of the
// bitmap's size holding its pixels; a 1-bit bitmap gives 0x00000000 for 0
// and 0x00FFFFFF for 1. Null for a null bitmap.
ZORVIK_API ZorvikGL::ZGLImageBuffer* zglCreateImageBufferFromBitmap(HBITMAP bitmap);
// A new 32-bit record of the icon with its masks applied and the hot spot as
// its origin: transparent pixels are 0, the others keep their colour with
// alpha 255 (a colour icon without a mask keeps its own alpha). A monochrome
// icon (no colour bitmap; the mask holds the AND mask above the XOR mask) is
// half the mask's height. Null for a null icon or one without bitmaps.
ZORVIK_API ZorvikGL::ZGLImageBuffer* zglCreateImageBufferFromIcon(HICON icon);
// Applies an icon's AND mask (and, for a mask taller than the colour, the
// XOR mask below it) to the colour record in place, over the area both
// cover. Only when both records are 32 bits deep.
ZORVIK_API void zglApplyIconMask(ZorvikGL::ZGLImageBuffer* colour, const ZorvikGL::ZGLImageBuffer* mask);

}  // extern "C"
