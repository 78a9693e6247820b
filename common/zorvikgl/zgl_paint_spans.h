// Span lists of the software painter: for each target line at most one
// horizontal run of pixels with 16.16 fixed-point ends, built from convex
// polygons and from line segments inside an inclusive clip rectangle; and
// points of cubic Bezier segments.
//
// A span covers the pixels x of its line with (left + 0xFFFF) >> 16 <= x <=
// (right - 1) >> 16; a span whose right edge is an exact pixel end holds
// last * 65536 + 0xFFFF. An empty span (a line the shape does not reach
// between two lines it does) covers nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/zorvikgl/s2d_vector.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

// One line of a span list: 24 bytes.
struct ZGLSpan {
  int32_t left;   // 16.16
  int32_t right;  // 16.16
  ZGLPixelPair colorLeft;   // vertex colours interpolated to the ends, when given
  ZGLPixelPair colorRight;
};
static_assert(sizeof(ZGLSpan) == 24, "a span is 24 bytes");

// The header of a span list; the spans of the lines firstLine to lastLine
// follow it. Storage for a clip rectangle of height h holds
// ZGLSpanListBytes(h) bytes.
struct ZGLSpanList {
  int32_t firstLine;
  int32_t lastLine;
  uint32_t countPixels;  // the pixels the spans cover (chooses threading)
  uint32_t reserved;

  ZGLSpan* Spans() { return reinterpret_cast<ZGLSpan*>(this + 1); }
  const ZGLSpan* Spans() const { return reinterpret_cast<const ZGLSpan*>(this + 1); }
};
static_assert(sizeof(ZGLSpanList) == 16, "the span list header is four words");

inline constexpr size_t ZGLSpanListBytes(int64_t clipHeight) {
  return 24 * static_cast<size_t>(clipHeight > 0 ? clipHeight : 0) + 40;
}

// The pixels a span covers; first > last when none.
inline int32_t SpanFirstPixel(const ZGLSpan& span) { return static_cast<int32_t>((int64_t{span.left} + 0xFFFF) >> 16); }
inline int32_t SpanLastPixel(const ZGLSpan& span) { return static_cast<int32_t>((int64_t{span.right} - 1) >> 16); }

// Flags of zglBuildSegmentSpans.
inline constexpr unsigned segmentSkipStart = 1;  // leave out the start point's pixel
inline constexpr unsigned segmentSkipEnd = 2;    // leave out the end point's pixel

}  // namespace ZorvikGL

extern "C" {

// Spans of the convex polygon of count points (each walked down from the
// topmost as two chains; shapes are painted as y-monotone) inside clip,
// with colours interpolated from vertexColours (one pair per point) when
// given. The list must hold clip's height of spans; clip's edges lie
// within -32768 to 32767. False, with nothing to paint, when no pixel is
// covered: fewer than 3 points, a point that is not finite, or nothing
// inside clip.
ZORVIK_API bool zglBuildPolygonSpans(ZorvikGL::ZGLSpanList* list, const ZorvikGL::ZGLRect* clip,
                                     const ZorvikGL::S2DVector* points, unsigned count,
                                     const ZorvikGL::ZGLPixelPair* vertexColours);
// Spans of the thin line from start to end inside clip: every line it
// crosses gets the pixels it passes, both end points' own pixels included
// unless flags (segmentSkip...) leave them out, so that connected segments
// paint their shared point once. False when no pixel is left.
ZORVIK_API bool zglBuildSegmentSpans(ZorvikGL::ZGLSpanList* list, const ZorvikGL::ZGLRect* clip,
                                     const ZorvikGL::S2DVector* start, const ZorvikGL::S2DVector* end,
                                     unsigned flags);
// The point at t (0 to 1) of cubic segment `segment` of a chain of count
// points (segment s uses points 3s to 3s + 3): each term in double
// precision, summed in single precision. 0; 1, writing nothing, when the
// chain has fewer than 3 * segment + 4 points; 3 for a null argument.
ZORVIK_API int zglCubicBezierPoint(const ZorvikGL::S2DVector* points, unsigned count, unsigned segment, double t,
                                   ZorvikGL::S2DVector* out);

}  // extern "C"
