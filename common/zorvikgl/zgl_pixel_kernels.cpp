// The plain per-byte pixel kernels, and the choice of level.
#include "common/zorvikgl/zgl_pixel_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ZorvikGL {
namespace {

// Per-byte reference loops that blend, halve and convert rows of pixels, with the switch that
// decides which table of kernels is in force. The loops are reached through the function pointers
// of g_pixelKernelsPlain. One shared choice, set up on first use from the processor's features,
// holds the level and its table as atomics; GetPixelKernels reads it and SetPixelKernelLevel
// replaces it. Whole-word access goes through memcpy because rows may have any alignment.
uint32_t LoadPixel(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

void StorePixel(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

// over(a, b): a painted over b, colours premultiplied.
void PlainOver(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  // Counting from 256 turns the division into a shift and keeps b exact under a zero pixel. With
  // alpha 128 in a, colour 100 over 200 gives 100 + (200 * 128 >> 8) = 200.
  const unsigned inverse = 256 - a[3];
  uint8_t result[4];
  for (int c = 0; c < 3; ++c) {
    result[c] = static_cast<uint8_t>(std::min(255u, a[c] + ((b[c] * inverse) >> 8)));
  }
  // Works on 255 - alpha, so an opaque b stays at exactly 255 whatever a is.
  result[3] = static_cast<uint8_t>(255 - (((255u - b[3]) * inverse) >> 8));
  std::memcpy(out, result, 4);
}

void PlainHalve32(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, top += 8, bottom += 8) {
    for (int c = 0; c < 4; ++c) {
      // Rounds down at each of the three means: 0, 1 above 1, 2 gives 0 and 1, then 0, where one
      // sum of 4 shifted by 2 would give 1. The other levels must round in the same order.
      const unsigned upper = (top[c] + top[c + 4]) >> 1;
      const unsigned lower = (bottom[c] + bottom[c + 4]) >> 1;
      dst[c] = static_cast<uint8_t>((upper + lower) >> 1);
    }
  }
}

void PlainHalve8(uint8_t* dst, const uint8_t* top, const uint8_t* bottom, size_t count) {
  for (size_t i = 0; i < count; ++i, top += 2, bottom += 2) {
    dst[i] = static_cast<uint8_t>((top[0] + top[1] + bottom[0] + bottom[1]) >> 2);
  }
}

void PlainBlend(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const uint32_t s = LoadPixel(src);
    // Both shortcuts give what PlainOver would: a zero source leaves dst unchanged, an opaque one
    // replaces it.
    if (s == 0) {
      continue;
    }
    if (src[3] == 255) {
      StorePixel(dst, s);
      continue;
    }
    PlainOver(dst, src, dst);
  }
}

void PlainBlendBack(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const uint32_t d = LoadPixel(dst);
    // An all-zero destination takes the source whole; an opaque one, below, hides it.
    if (d == 0) {
      std::memcpy(dst, src, 4);
      continue;
    }
    if (dst[3] == 255) {
      continue;
    }
    PlainOver(dst, dst, src);
  }
}

void PlainBlendAdditional(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    if (LoadPixel(src) == 0) {
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      dst[c] = static_cast<uint8_t>(std::min(255, dst[c] + src[c]));
    }
  }
}

void PlainBlendMultiplier(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    if (LoadPixel(src) == 0xFFFFFFFFu) {
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      // The + 1 makes 255 neutral on either side: (100 + 1) * 255 >> 8 is 100, so skipping white
      // sources above changes no result.
      dst[c] = static_cast<uint8_t>(((dst[c] + 1u) * src[c]) >> 8);
    }
  }
}

void PlainSetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    std::memmove(dst, src, 3);
    dst[3] = 255;
  }
}

void PlainSwapRedBlue(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    // All channels are read before the first write, so dst may equal src.
    const uint8_t b = src[0], g = src[1], r = src[2], a = src[3];
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = a;
  }
}

void PlainSwapRedBlueSetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const uint8_t b = src[0], g = src[1], r = src[2];
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
    dst[3] = 255;
  }
}

void PlainPremultiply(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const unsigned a = src[3];
    for (int c = 0; c < 3; ++c) {
      // Alpha 255 multiplies by 256 and keeps the colour exact; 200 at alpha 127 becomes 200 * 128
      // >> 8 = 100.
      dst[c] = static_cast<uint8_t>((src[c] * (a + 1)) >> 8);
    }
    dst[3] = static_cast<uint8_t>(a);
  }
}

// Not for use in place: each output pixel is a byte wider and would overwrite source bytes not yet
// read.
void PlainUnpack24(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}

void PlainPack24(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 3, src += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

PixelKernelLevel DetectBestPixelKernelLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3")) {
    return PixelKernelLevel::AVX2;
  }
  return PixelKernelLevel::SSE2;
}

const ZGLPixelKernels* KernelsOfLevel(PixelKernelLevel level) {
  switch (level) {
    case PixelKernelLevel::Plain:
      return &g_pixelKernelsPlain;
    case PixelKernelLevel::SSE2:
      return &g_pixelKernelsSSE2;
    case PixelKernelLevel::AVX2:
      return &g_pixelKernelsAVX2;
  }
  return &g_pixelKernelsPlain;
}

struct PixelKernelChoice {
  std::atomic<PixelKernelLevel> level;
  std::atomic<const ZGLPixelKernels*> kernels;
};

PixelKernelChoice& CurrentPixelKernels() {
  static PixelKernelChoice choice{DetectBestPixelKernelLevel(), KernelsOfLevel(DetectBestPixelKernelLevel())};
  return choice;
}

}  // namespace

// Entries are positional and must follow the field order of ZGLPixelKernels; the row kernels share
// one type, so a swapped pair would still compile.
const ZGLPixelKernels g_pixelKernelsPlain = {
    PlainHalve32,    PlainHalve8,         PlainBlend,    PlainBlendBack,
    PlainBlendAdditional, PlainBlendMultiplier, PlainSetAlpha, PlainSwapRedBlue,
    PlainSwapRedBlueSetAlpha, PlainPremultiply, PlainUnpack24, PlainPack24,
    MoveImageBytes,
};

void MoveImageBytes(uint8_t* dst, const uint8_t* src, size_t count) { std::memmove(dst, src, count); }

const ZGLPixelKernels& GetPixelKernels() {
  return *CurrentPixelKernels().kernels.load(std::memory_order_acquire);
}

PixelKernelLevel GetPixelKernelLevel() { return CurrentPixelKernels().level.load(std::memory_order_acquire); }

PixelKernelLevel GetBestPixelKernelLevel() {
  static const PixelKernelLevel best = DetectBestPixelKernelLevel();
  return best;
}

PixelKernelLevel SetPixelKernelLevel(PixelKernelLevel level) {
  // Lowering by std::min relies on the enumerators rising from Plain to AVX2.
  level = std::min(level, GetBestPixelKernelLevel());
  PixelKernelChoice& choice = CurrentPixelKernels();
  // The kernels go first, so a thread that reads the new level also finds its kernels.
  choice.kernels.store(KernelsOfLevel(level), std::memory_order_release);
  choice.level.store(level, std::memory_order_release);
  return level;
}

}  // namespace ZorvikGL
