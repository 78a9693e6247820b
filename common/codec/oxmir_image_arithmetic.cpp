// Byte-wise image arithmetic of the OXQ codec.
#include "common/codec/oxmir_image_arithmetic.h"

#include <cstring>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"

namespace OXMIR {

namespace {

using ZorvikGL::ZGLImageBuffer;

// Clips source at (0, 0) against destination and combines the bytes of the
// common rectangle with combine(d, s).
template <class Combine>
int CombineImageBytes(ZGLImageBuffer& destination, ZGLImageBuffer& source, Combine combine) {
  // Refused before clipping because the loop below touches at least three bytes of each pixel;
  // with a smaller step the writes of neighbouring pixels would overlap. A negative pixel pitch is
  // refused here too.
  if (destination.pitchPixel < 3 || source.pitchPixel < 3) {
    return 3;
  }
  ZGLImageBuffer destinationView;
  ZGLImageBuffer sourceView;
  // A non-zero result is handed on unchanged before any byte is written. The loop takes its width
  // and height from destinationView alone, so it relies on both views covering the same rectangle.
  if (int nResult = ZorvikGL::ClipToPixelViews(destinationView, sourceView, &destination, &source, 0, 0, nullptr);
      nResult != 0) {
    return nResult;
  }
  // With a 3-byte source, s[3] would already belong to the next pixel, or lie behind the last one
  // of the row.
  const unsigned nBytes = destination.pitchPixel == 4 && source.pitchPixel == 4 ? 4 : 3;
  for (int32_t y = 0; y < destinationView.height; ++y) {
    // The signed, wide product lets a negative pitchLine step backwards through memory. Each row
    // starts afresh from y, so padding at the row ends is never combined.
    uint8_t* d = destinationView.pPixels + static_cast<ptrdiff_t>(destinationView.pitchLine) * y;
    const uint8_t* s = sourceView.pPixels + static_cast<ptrdiff_t>(sourceView.pitchLine) * y;
    for (int32_t x = 0; x < destinationView.width; ++x, d += destination.pitchPixel, s += source.pitchPixel) {
      for (unsigned k = 0; k < nBytes; ++k) {
        d[k] = combine(d[k], s[k]);
      }
    }
  }
  return 0;
}

}  // namespace

// The difference is formed as an int and cut to its low 8 bits: 10 - 20 = -10 becomes 246.
// AddImageBuffer with the same source gives 246 + 20 = 266, cut to 10, so the pair restores every
// combined byte.
int SubtractImageBuffer(ZGLImageBuffer& destination, ZGLImageBuffer& source) {
  return CombineImageBytes(destination, source, [](uint8_t d, uint8_t s) { return static_cast<uint8_t>(d - s); });
}

int AddImageBuffer(ZGLImageBuffer& destination, ZGLImageBuffer& source) {
  return CombineImageBytes(destination, source, [](uint8_t d, uint8_t s) { return static_cast<uint8_t>(d + s); });
}

void AverageImages(ZGLImageBuffer& destination, ZGLImageBuffer& first, ZGLImageBuffer& second) {
  const bool bSame = destination.width == first.width && destination.width == second.width &&
                     destination.height == first.height && destination.height == second.height &&
                     destination.depth == first.depth && destination.depth == second.depth;
  if (!bSame || (destination.depth != 24 && destination.depth != 32) || destination.width <= 0 ||
      destination.height <= 0) {
    return;
  }
  const size_t nPixelBytes = destination.depth / 8;
  // Rows are handled as one run of nRowBytes, which is right only when pixels lie without gaps and
  // all three buffers step alike.
  if (destination.pitchPixel != static_cast<int32_t>(nPixelBytes) ||
      first.pitchPixel != destination.pitchPixel || second.pitchPixel != destination.pitchPixel ||
      destination.pPixels == nullptr || first.pPixels == nullptr || second.pPixels == nullptr) {
    return;
  }
  const size_t nRowBytes = nPixelBytes * static_cast<size_t>(destination.width);
  for (int32_t y = 0; y < destination.height; ++y) {
    uint8_t* d = destination.pPixels + static_cast<ptrdiff_t>(destination.pitchLine) * y;
    const uint8_t* a = first.pPixels + static_cast<ptrdiff_t>(first.pitchLine) * y;
    const uint8_t* b = second.pPixels + static_cast<ptrdiff_t>(second.pitchLine) * y;
    if (destination.depth == 24) {
      // Nothing needs copying when the destination is the first source.
      if (d != a) {
        std::memmove(d, a, nRowBytes);
      }
      continue;
    }
    for (size_t i = 0; i < nRowBytes; ++i) {
      // The sum is an int of at most 510, so it cannot wrap before the shift: 255 and 254 give
      // 509, then 254. Each index is read before it is written, which is why the destination may
      // be a source.
      d[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
    }
  }
}

}  // namespace OXMIR
