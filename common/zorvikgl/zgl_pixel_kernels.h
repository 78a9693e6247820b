// The inner loops of the pixel operations and format conversion, at three
// levels: a plain per-byte path, SSE2, and AVX2 (with SSSE3 shuffles) where
// the processor has it. Every level gives bit-identical results; the plain
// one is the reference the tests hold the others to.
//
// Rows are given by byte addresses of any alignment. Counts are pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZorvikGL {

enum class PixelKernelLevel : int { Plain = 0, SSE2 = 1, AVX2 = 2 };

using ZGLRowKernel = void (*)(uint8_t* dst, const uint8_t* src, size_t count);
using ZGLHalveKernel = void (*)(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count);

struct ZGLPixelKernels {
  // count output pixels, each from the 2 x 2 source pixels below it.
  ZGLHalveKernel halve32;
  ZGLHalveKernel halve8;
  // Blends of 32-bit source pixels (src) into destination pixels (dst).
  ZGLRowKernel blend;
  ZGLRowKernel blendBack;
  ZGLRowKernel blendAdditional;
  ZGLRowKernel blendMultiplier;
  // Line converters of 32-bit working pixels (dst may equal src) ...
  ZGLRowKernel setAlpha;
  ZGLRowKernel swapRedBlue;
  ZGLRowKernel swapRedBlueSetAlpha;
  ZGLRowKernel premultiply;
  // ... and the 24-bit unpacker and packer.
  ZGLRowKernel unpack24;
  ZGLRowKernel pack24;
  // Moves count bytes (not pixels); the ranges may overlap.
  ZGLRowKernel copyBytes;
};

extern const ZGLPixelKernels g_pixelKernelsPlain;
extern const ZGLPixelKernels g_pixelKernelsSSE2;
extern const ZGLPixelKernels g_pixelKernelsAVX2;

// The kernels of the current level (the best the processor runs, unless a
// test or benchmark chose another).
const ZGLPixelKernels& GetPixelKernels();
PixelKernelLevel GetPixelKernelLevel();
// The best level this processor runs.
PixelKernelLevel GetBestPixelKernelLevel();
// Chooses the level (lowered to the best this processor runs); returns the
// level now in force. For tests and benchmarks: pixel operations running at
// the same time keep the kernels they started with.
PixelKernelLevel SetPixelKernelLevel(PixelKernelLevel level);

// The plain byte move (memmove) of the plain and SSE2 levels.
void MoveImageBytes(uint8_t* dst, const uint8_t* src, size_t count);

// Floor of the byte-wise mean of two pixels, on the whole word.
inline uint32_t HalfPixel32(uint32_t a, uint32_t b) {
  return ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu) + (a & b & 0x01010101u);
}

}  // namespace ZorvikGL
