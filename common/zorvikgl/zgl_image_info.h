// ZorvikGL::ZGLImageInfo and the small records and constants of the image
// API: format codes and flags, record flags, public buffer flags, lock flags
// and the stereo half selectors.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

struct ZGLPoint {
  int32_t x;
  int32_t y;
};

struct ZGLSize {
  int32_t w;
  int32_t h;
};

// A rectangle of pixels: its top-left corner and its size.
struct ZGLImageRect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

// What describes or locks pixels: ten 32-bit words in this order. The record
// operations copy only the first nine and leave `reserved` as it is.
struct ZGLImageInfo {
  uint32_t format;     // format type in the low 16 bits, flags above
  uint32_t depth;      // bits per pixel
  int32_t width;
  int32_t height;
  ZGLPoint ptOrigin;   // origin or hot spot
  uint32_t colorClip;  // carried, never interpreted by the image core
  int32_t pitchPixel;  // bytes from one pixel to the next in a line
  int32_t pitchLine;   // bytes from one line to the next (negative bottom-up)
  uint32_t reserved;
};
static_assert(sizeof(ZGLImageInfo) == 40, "ZGLImageInfo is ten 32-bit words");
static_assert(sizeof(ZGLImageRect) == 16 && sizeof(ZGLPoint) == 8 && sizeof(ZGLSize) == 8);

// Format codes: the type is format & formatTypeMask.
inline constexpr uint32_t formatTypeMask = 0xFFFF;
inline constexpr uint32_t formatDefaultRGBA = 0;
inline constexpr uint32_t formatRGB = 1;  // 32-bit pixels 0xAARRGGBB: bytes B, G, R, A
inline constexpr uint32_t formatGray = 2;
inline constexpr uint32_t formatBGR = 3;  // bytes R, G, B, A
inline constexpr uint32_t formatYUV = 4;
inline constexpr uint32_t formatHSB = 6;
inline constexpr uint32_t formatZ = 0x2005;
// 4x4 blocks of 8 bytes (4 bits per pixel); a row of blocks spans four lines.
inline constexpr uint32_t formatFlagBlock4x4 = 0x1000;
inline constexpr uint32_t formatFlagDepth = 0x10000;
inline constexpr uint32_t formatFlagPalette = 0x1000000;
inline constexpr uint32_t formatFlagClipping = 0x2000000;
inline constexpr uint32_t formatFlagAlpha = 0x4000000;
inline constexpr uint32_t formatFlagNoProductOfAlpha = 0x8000000;
inline constexpr uint32_t formatFlagSideBySide = 0x10000000;
inline constexpr uint32_t formatDepth = formatFlagDepth | formatZ;
inline constexpr uint32_t formatARGB = formatFlagAlpha | formatRGB;
inline constexpr uint32_t formatABGR = formatFlagAlpha | formatBGR;

// Record flags of ZGLImageBuffer (64 bits; the high word holds the layer
// index of a 3D-slice or array-layer view in its bits 0-15).
inline constexpr uint64_t recordFlagTextureLayout = 0x1;
inline constexpr uint64_t recordFlagPowerOf2 = 0x2;
inline constexpr uint64_t recordFlagExactPitch = 0x4;
inline constexpr uint64_t recordFlagNoPixelMemory = 0x8;
inline constexpr uint64_t recordFlagNotReadable = 0x10;
inline constexpr uint64_t recordFlagNotWritable = 0x20;
inline constexpr uint64_t recordFlagMipmap = 0x100;
inline constexpr uint64_t recordFlagCubeMap = 0x200;
inline constexpr uint64_t recordFlagTexture3D = 0x400;
inline constexpr uint64_t recordFlagMultisample = 0x800;
inline constexpr uint64_t recordFlagFaceMask = 0x7000;
inline constexpr uint64_t recordFlagRenderBuffer = 0x8000;
inline constexpr uint64_t recordFlagCompressed = 0x10000;
inline constexpr uint64_t recordFlagSampleNoSmooth = 0x20000;
inline constexpr uint64_t recordFlagSampleTiling = 0x40000;
inline constexpr uint64_t recordFlagTextureArray = 0x80000;
inline constexpr uint64_t recordFlagCompressionKindMask = 0x7F000000;
inline constexpr uint64_t recordFlagLayerMask = 0xFFFFull << 32;
// What a device made of a buffer (mipmap, cube map, 3D, multisample, render
// buffer, compression, sampling, array): dropped to take it back.
inline constexpr uint64_t recordFlagDeviceMask = 0xF8F00;

// Public buffer flags of the image-object API.
inline constexpr uint32_t bufferOnMemory = 0;
inline constexpr uint32_t bufferNoWritable = 0x1;
inline constexpr uint32_t bufferNoReadable = 0x2;
inline constexpr uint32_t bufferNonPowerOf2 = 0x8;
inline constexpr uint32_t bufferForTexture = 0x10;
inline constexpr uint32_t bufferForMipmapTexture = 0x20;
inline constexpr uint32_t bufferForRenderTarget = 0x40;
inline constexpr uint32_t bufferCubeMapTexture = 0x80;
inline constexpr uint32_t bufferOnDeviceOnly = 0x100;
inline constexpr uint32_t bufferDeviceRenderBuffer = 0x200;
inline constexpr uint32_t bufferMultisample = 0x400;
inline constexpr uint32_t bufferCompressedTexture = 0x800;
inline constexpr uint32_t bufferTexture3D = 0x1000;
inline constexpr uint32_t bufferTextureArray = 0x2000;
inline constexpr uint32_t bufferSampleNoSmooth = 0x10000;
inline constexpr uint32_t bufferSampleTiling = 0x20000;

inline constexpr uint32_t lockRead = 1;
inline constexpr uint32_t lockWrite = 2;
inline constexpr uint32_t lockReadWrite = 3;

// Stereo half selectors of view creation; they matter only for roots whose
// format has formatFlagSideBySide.
inline constexpr int stereoBoth = -1;  // both halves: the view is twice as wide
inline constexpr int stereoRight = 0;  // the first half of each line
inline constexpr int stereoLeft = 1;   // the second half of each line

// Format and depth that creation takes for formatDefaultRGBA: formatARGB and
// 32 at load. The OpenGL window producer switches them to formatABGR.
ZORVIK_API extern uint32_t g_defaultImageFormat;
ZORVIK_API extern uint32_t g_defaultImageDepth;

}  // namespace ZorvikGL
