// Bitmaps and icons of the engine's own, which HBITMAP and HICON handles
// point at, and the current mouse cursor as such an icon.
//
// A bitmap is width x height pixels, rows from the top: 32 bits per pixel
// (B, G, R, A words) or 1 bit per pixel (rows packed most significant bit
// first and padded to 4 bytes; 1 is white), as masks are. An icon holds its
// own copies of a colour bitmap and a mask bitmap (either may be missing),
// its hot spot, and a serial: two icons with the same serial have the same
// shape.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZGLNativeBitmap {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;  // 32 or 1
  int32_t stride;        // bytes from one row to the next
  uint8_t* bits;         // the first row
};

struct ZGLNativeIcon {
  ZGLNativeBitmap* colour;  // owned copy, or null (a monochrome icon)
  ZGLNativeBitmap* mask;    // owned copy, or null: AND mask, above the XOR mask without colour
  int32_t hotX;
  int32_t hotY;
  uint64_t serial;
};

}  // namespace ZorvikGL

using HBITMAP = ZorvikGL::ZGLNativeBitmap*;
using HICON = ZorvikGL::ZGLNativeIcon*;

extern "C" {

// A bitmap of width x height pixels of bitsPerPixel (32 or 1) from rows (top
// first, in the layout above; null for zero pixels). Null for other depths
// or a side outside 1 to SSystem::kMaxImageSide.
ZORVIK_API HBITMAP zglCreateNativeBitmap(int width, int height, int bitsPerPixel, const void* rows);
ZORVIK_API void zglDeleteNativeBitmap(HBITMAP bitmap);
// An icon with copies of colour and mask (either may be null, not both; null
// then) and the hot spot. Each icon made here gets a serial of its own.
ZORVIK_API HICON zglCreateNativeIcon(HBITMAP colour, HBITMAP mask, int hotX, int hotY);
ZORVIK_API void zglDestroyNativeIcon(HICON icon);
// The icon's serial (0 for null).
ZORVIK_API uint64_t zglGetNativeIconSerial(HICON icon);
// The current mouse cursor: a colour icon of premultiplied pixels with its
// hot spot, whose serial is the display's serial of the cursor's shape. Null
// without a display or XFixes. The caller destroys it.
ZORVIK_API HICON zglGetCurrentCursorIcon(void);

}  // extern "C"
