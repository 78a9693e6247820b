// Pixel comparison of the OpenGL tests: it reports through the test framework,
// so it lives apart from the GL helpers that the benchmarks link too.
#pragma once

#include <cstdint>
#include <vector>

namespace ZorvikTest {

// How many pixels of got (rows of side pixels, 0xRRGGBB) differ from want's
// by more than tolerance in a channel; the first four fail the test with
// their place.
int PixelsApart(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int side, int tolerance);

}  // namespace ZorvikTest
