// Gaussian blur of 32-bit image buffer records with a separable kernel of
// 8-bit fixed-point weights: a horizontal pass from the source into a
// temporary buffer the caller supplies, then a vertical pass into the
// destination, each spread over the processors. Edge pixels repeat.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

// The most taps either side of the centre.
inline constexpr unsigned kMaxGaussianHalfWidth = 126;

// Fills kernel (2 * kMaxGaussianHalfWidth + 1 entries) with the weights in
// 1/256 of the blur of deviation and radius, centred at
// kMaxGaussianHalfWidth, and returns the half-width m the passes use (the
// taps centre - m to centre + m). Raw weights exp(-(2i + 1)^2 / (2 d)) * 256
// are at least 1; each is normalised by their total and truncated, and the
// kernel ends before the first weight that becomes 0. A deviation that is
// not above 0 (or not a number) gives the single weight 256.
unsigned BuildGaussianKernel(uint32_t* kernel, float deviation, unsigned radius);

// The two half-size reductions of zglEnlargeHalfImageBuffer (source into
// half, half into quarter) and zglGaussianBlur of the quarter in place
// (temp its temporary), as one job: the quarter's lines go out in bands of
// bandLines (0: chosen for the processors), and each band reduces and blurs
// across the lines its blur down reads itself, so that no band waits for
// another. All four records end as the three steps in turn leave them. 0; 3 when a record is missing, has no pixels or
// not 4 whole bytes a pixel, the sizes do not halve ((w + 1) / 2 by
// (h + 1) / 2, temp the quarter's size) or two records share pixels.
//
// A follower continues the work within the same job, in pieces: it is
// called once for each piece [first, end) of quarter lines (the pieces
// cover the quarter, each within one band), on any of the job's threads,
// once the bands within reach of the piece's band are done. By then the
// quarter lines from first
// - kReducedBlurFollowReach to end + kReducedBlurFollowReach are final, and
// no band reads the source rows from 4 (first - kReducedBlurFollowReach) to
// 4 (end + kReducedBlurFollowReach) any more, so that the follower may read
// those quarter lines and write those source rows (the source then changes
// under the job: the caller hands the source's pixels, knowingly, to both).
class ReducedBlurFollower {
 public:
  virtual ~ReducedBlurFollower() = default;
  virtual void Follow(int32_t first, int32_t end) = 0;
};
inline constexpr int32_t kReducedBlurFollowReach = 4;

int ReduceTwiceAndBlur(ZGLImageBuffer* half, ZGLImageBuffer* quarter, const ZGLImageBuffer* source,
                       float deviation, ZGLImageBuffer* temp, unsigned radius, int32_t bandLines = 0,
                       ReducedBlurFollower* follower = nullptr);

}  // namespace ZorvikGL

extern "C" {

// Blurs imgSrc into imgDst through imgTemp (three distinct buffers of the
// source's size). 0; -1 when a buffer of a pass does not have pitchPixel 4;
// 3 when the two buffers of a pass differ in size, or one is missing or
// has no pixels. A failed first pass leaves the destination untouched.
ZORVIK_API int zglGaussianBlur(ZorvikGL::ZGLImageBuffer* imgDst, const ZorvikGL::ZGLImageBuffer* imgSrc,
                               float deviation, ZorvikGL::ZGLImageBuffer* imgTemp, unsigned radius);

}  // extern "C"
