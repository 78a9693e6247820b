// Pixel comparison of the OpenGL tests.
#include "gl_pixels_apart.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ZorvikTest {

// Walks both images up to the end of the shorter one and compares blue, green and red as separate
// 8-bit values; the top byte plays no part.
int PixelsApart(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int side, int tolerance) {
  int apart = 0;
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((got[i] >> shift) & 0xFF) - int((want[i] >> shift) & 0xFF)) > tolerance) {
        if (apart++ < 4) {
          ADD_FAILURE() << "at " << i % size_t(side) << ", " << i / size_t(side) << ": " << std::hex << got[i]
                        << " for " << want[i];
        }
        // One channel is enough, so a pixel counts once.
        break;
      }
    }
  }
  return apart;
}

}  // namespace ZorvikTest
