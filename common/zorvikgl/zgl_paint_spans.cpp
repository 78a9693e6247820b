// Span lists of convex polygons and thin line segments, and cubic Bezier
// points.
//
// Every coordinate is taken in double precision and clamped before it
// becomes an integer, so no value a script hands in (huge, infinite, not a
// number) reaches an integer conversion out of range.
#include "common/zorvikgl/zgl_paint_spans.h"

#include <algorithm>
#include <cmath>

namespace ZorvikGL {
namespace {

constexpr double kSpanEdgeLimit = 0x7FFF0000;
// Far beyond any image side in 16.16, yet far from the int64 limits.
constexpr double kSegmentFixedLimit = 4611686018427387904.0;  // 2^62

int64_t SpanFixed(double value, double limit) {
  return static_cast<int64_t>(std::nearbyint(std::clamp(value * 65536.0, -limit, limit)));
}

// The span list being written: lines from firstLine on, in order.
class SpanWriter {
 public:
  explicit SpanWriter(ZGLSpanList* list) : m_pList(list) {}

  bool Started() const { return m_bStarted; }
  // Writes the span of line (lines in between become empty spans).
  ZGLSpan& Write(int32_t line, int32_t left, int32_t right, uint32_t pixels) {
    if (!m_bStarted) {
      m_bStarted = true;
      m_pList->firstLine = line;
      m_pList->countPixels = 0;
      m_pList->reserved = 0;
      m_nNextLine = line;
    }
    ZGLSpan* spans = m_pList->Spans();
    for (; m_nNextLine < line; ++m_nNextLine) {
      spans[m_nNextLine - m_pList->firstLine] = {0x10000, 0, {0, 0}, {0, 0}};
    }
    m_nNextLine = line + 1;
    m_pList->lastLine = line;
    m_pList->countPixels += pixels;
    ZGLSpan& span = spans[line - m_pList->firstLine];
    span = {left, right, {0, 0}, {0, 0}};
    return span;
  }

 private:
  ZGLSpanList* m_pList;
  bool m_bStarted = false;
  int32_t m_nNextLine = 0;
};

// One chain of a polygon's outline from the top vertex down, walked in one
// direction (step +1 or -1 around the points).
struct PolygonChain {
  const S2DVector* points;
  unsigned count;
  bool forward;
  unsigned prev = 0;
  unsigned cur = 0;
  unsigned bottom = 0;

  unsigned Next(unsigned i) const {
    if (forward) {
      return i + 1 == count ? 0 : i + 1;
    }
    return i == 0 ? count - 1 : i - 1;
  }

  // The chain runs while y does not decrease; its bottom is the last vertex
  // at which y strictly increased.
  void Start(unsigned top) {
    prev = cur = bottom = top;
    unsigned i = top;
    for (unsigned steps = 0; steps + 1 < count; ++steps) {
      const unsigned n = Next(i);
      if (points[n].y < points[i].y) {
        break;
      }
      if (points[n].y > points[i].y) {
        bottom = n;
      }
      i = n;
    }
  }

  // Moves to the edge that holds line y; false once the chain has ended.
  bool Advance(double y) {
    while (y >= points[cur].y) {
      if (cur == bottom) {
        return false;
      }
      prev = cur;
      cur = Next(cur);
    }
    return true;
  }

  // The edge's position at line y, 0 to 1 from prev to cur.
  double Position(double y) const {
    const double height = double{points[cur].y} - points[prev].y;
    return height > 1e-6 ? (y - points[prev].y) / height : 0.0;
  }

  int32_t EdgeX(double t) const {
    const double x = points[prev].x + (double{points[cur].x} - points[prev].x) * t;
    return static_cast<int32_t>(std::clamp(x * 65536.0, -kSpanEdgeLimit, kSpanEdgeLimit));
  }

  ZGLPixelPair EdgeColour(const ZGLPixelPair* colours, double t) const {
    const unsigned w = static_cast<unsigned>(std::nearbyint(std::clamp(t, 0.0, 1.0) * 256.0));
    ZGLPixelPair a, b;
    colours[cur].Scale(a, w);
    colours[prev].Scale(b, 256 - w);
    return a.Add(a, b);
  }
};

// The colour at weight w (0 to 256) from a towards b.
ZGLPixelPair MixPair(const ZGLPixelPair& a, const ZGLPixelPair& b, unsigned w) {
  ZGLPixelPair x, y;
  a.Scale(x, 256 - w);
  b.Scale(y, w);
  return x.Add(x, y);
}

// Clip rectangles whose edges 16.16 values can hold.
bool IsSpanClip(const ZGLRect& clip) {
  constexpr int32_t kLow = -32768;
  constexpr int32_t kHigh = 32767;
  return clip.left <= clip.right && clip.top <= clip.bottom && clip.left >= kLow && clip.top >= kLow &&
         clip.right <= kHigh && clip.bottom <= kHigh;
}

bool AllFinite(const S2DVector* points, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
      return false;
    }
  }
  return true;
}

// Clips the segment to the window (Liang-Barsky); false when nothing is
// left. moved0 and moved1 tell which ends were cut.
struct SegmentWindow {
  double xmin, ymin, xmax, ymax;
};

// Clamps the point into the window; true when it moved.
bool HoldInWindow(double& x, double& y, const SegmentWindow& w) {
  const double cx = std::clamp(x, w.xmin, w.xmax);
  const double cy = std::clamp(y, w.ymin, w.ymax);
  const bool moved = cx != x || cy != y;
  x = cx;
  y = cy;
  return moved;
}

bool ClipSegmentToWindow(double& x0, double& y0, double& x1, double& y1, const SegmentWindow& w, bool& moved0,
                         bool& moved1) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - w.xmin, w.xmax - x0, y0 - w.ymin, w.ymax - y0};
  double t0 = 0.0;
  double t1 = 1.0;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) {
        return false;
      }
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0.0) {
      if (r > t1) {
        return false;
      }
      t0 = std::max(t0, r);
    } else {
      if (r < t0) {
        return false;
      }
      t1 = std::min(t1, r);
    }
  }
  const double sx = x0;
  const double sy = y0;
  if (t1 < 1.0) {
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
  }
  if (t0 > 0.0) {
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
  }
  // Far-away ends leave the parameters and the cut points only as exact as
  // the ends' own magnitude: the points are held inside the window, and an
  // end that moved at all counts as cut.
  moved0 = HoldInWindow(x0, y0, w) || t0 > 0.0;
  moved1 = HoldInWindow(x1, y1, w) || t1 < 1.0;
  return true;
}

// The segment inside one line: both ends' pixels as given.
bool BuildOneLineSegment(SpanWriter& writer, const ZGLRect& clip, double sx, double ex, int64_t line,
                         bool skipStart, bool skipEnd) {
  if (line < clip.top || line > clip.bottom) {
    return false;
  }
  const int64_t startPixel = static_cast<int64_t>(std::floor(sx));
  const int64_t endPixel = static_cast<int64_t>(std::floor(ex));
  int64_t x0 = std::min(startPixel, endPixel);
  int64_t x1 = std::max(startPixel, endPixel);
  const bool startIsLeft = sx <= ex;
  if (startIsLeft ? skipStart : skipEnd) {
    ++x0;
  }
  if (startIsLeft ? skipEnd : skipStart) {
    --x1;
  }
  x0 = std::max<int64_t>(x0, clip.left);
  x1 = std::min<int64_t>(x1, clip.right);
  if (x0 > x1) {
    return false;
  }
  writer.Write(static_cast<int32_t>(line), static_cast<int32_t>(x0 * 65536), static_cast<int32_t>(x1 * 65536 + 0xFFFF),
               static_cast<uint32_t>(x1 - x0 + 1));
  return true;
}

// The segment from the upper point U to the lower point L, both inside the
// clip's window so that every 16.16 value fits easily in 64 bits.
class SegmentStepper {
 public:
  SegmentStepper(double ux, double uy, double lx, double ly)
      : m_xU(SpanFixed(ux, kSegmentFixedLimit)),
        m_yU(SpanFixed(uy, kSegmentFixedLimit)),
        m_xL(SpanFixed(lx, kSegmentFixedLimit)),
        m_slope(SpanFixed((lx - ux) / (ly - uy), kSegmentFixedLimit)),
        m_xMin(std::min(m_xU, m_xL)),
        m_xMax(std::max(m_xU, m_xL)) {}

  int64_t XU() const { return m_xU; }
  int64_t XL() const { return m_xL; }
  int64_t Step() const { return m_slope < 0 ? -1 : 1; }  // one 16.16 unit along the slope's direction
  // Where the segment meets the line edge at 16.16 height y, kept within
  // the segment's own x range.
  int64_t XAt(int64_t y) const {
    const __int128 offset = static_cast<__int128>(y - m_yU) * m_slope / 65536;
    const __int128 x = m_xU + offset;
    return static_cast<int64_t>(std::clamp<__int128>(x, m_xMin, m_xMax));
  }

 private:
  int64_t m_xU, m_yU, m_xL, m_slope, m_xMin, m_xMax;
};

// Leaves out the end point's pixel from the line's pixels [p0, p1]; false
// when nothing is left.
bool DropEndPixel(int64_t endX, int64_t& p0, int64_t& p1) {
  const int64_t pixel = endX >> 16;
  if (pixel == p0) {
    ++p0;
  } else if (pixel == p1) {
    --p1;
  }
  return p0 <= p1;
}

bool BuildSteppedSegment(SpanWriter& writer, const ZGLRect& clip, double ux, double uy, double lx, double ly,
                         bool skipU, bool skipL) {
  const int64_t lineU = static_cast<int64_t>(std::floor(uy));
  const int64_t lineL = static_cast<int64_t>(std::floor(ly));
  const int64_t first = std::max<int64_t>(lineU, clip.top);
  const int64_t last = std::min<int64_t>(lineL, clip.bottom);
  if (first > last) {
    return false;
  }
  const SegmentStepper stepper(ux, uy, lx, ly);
  int64_t u = first == lineU ? stepper.XU() : stepper.XAt(first * 65536);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t xb = stepper.XAt((i + 1) * 65536);  // where the segment leaves the line
    const int64_t uLine = u;
    const int64_t sLine = i == lineL ? stepper.XL() : xb - stepper.Step();
    u = xb;
    const int64_t lo = std::min(uLine, sLine);
    const int64_t hi = std::max(uLine, sLine);
    // The pixels whose left edge the line's part passes; a part within one
    // pixel, and an end point, keep their own pixel.
    const bool loIsEnd = (i == lineU && lo == uLine) || (i == lineL && lo == sLine);
    int64_t p0 = (lo >> 16) == (hi >> 16) || loIsEnd ? lo >> 16 : (lo + 0xFFFF) >> 16;
    int64_t p1 = hi >> 16;
    if (i == lineU && skipU && !DropEndPixel(stepper.XU(), p0, p1)) {
      continue;
    }
    if (i == lineL && skipL && !DropEndPixel(stepper.XL(), p0, p1)) {
      break;
    }
    p0 = std::max<int64_t>(p0, clip.left);
    p1 = std::min<int64_t>(p1, clip.right);
    if (p0 > p1) {
      continue;
    }
    writer.Write(static_cast<int32_t>(i), static_cast<int32_t>(p0 * 65536), static_cast<int32_t>(p1 * 65536 + 0xFFFF),
                 static_cast<uint32_t>(p1 - p0 + 1));
  }
  return writer.Started();
}

}  // namespace
}  // namespace ZorvikGL

using namespace ZorvikGL;

extern "C" {

bool zglBuildPolygonSpans(ZGLSpanList* list, const ZGLRect* clip, const S2DVector* points, unsigned count,
                          const ZGLPixelPair* vertexColours) {
  if (list == nullptr || clip == nullptr || points == nullptr || count < 3 || !IsSpanClip(*clip) ||
      !AllFinite(points, count)) {
    return false;
  }
  unsigned top = 0;
  for (unsigned i = 1; i < count; ++i) {
    if (points[i].y < points[top].y) {
      top = i;
    }
  }
  PolygonChain chains[2] = {{points, count, true}, {points, count, false}};
  chains[0].Start(top);
  chains[1].Start(top);
  if (points[top].y > clip->bottom ||
      (points[chains[0].bottom].y <= clip->top && points[chains[1].bottom].y <= clip->top)) {
    return false;
  }
  const int64_t topFixed = SpanFixed(points[top].y, kSegmentFixedLimit);
  const int64_t first = std::max<int64_t>(std::max<int64_t>((topFixed + 0xFFFF) >> 16, 0), clip->top);
  SpanWriter writer(list);
  for (int64_t line = first; line <= clip->bottom; ++line) {
    const double y = static_cast<double>(line);
    if (!chains[0].Advance(y) || !chains[1].Advance(y)) {
      break;
    }
    const double t0 = chains[0].Position(y);
    const double t1 = chains[1].Position(y);
    int32_t x0 = chains[0].EdgeX(t0);
    int32_t x1 = chains[1].EdgeX(t1);
    const bool swap = x1 < x0;
    const int32_t left = swap ? x1 : x0;
    const int32_t right = swap ? x0 : x1;
    const int64_t firstPixel = (int64_t{left} + 0xFFFF) >> 16;
    const int64_t lastPixel = (int64_t{right} - 1) >> 16;
    if (lastPixel < clip->left || firstPixel > clip->right) {
      if (writer.Started()) {
        break;  // shapes are convex: nothing more below
      }
      continue;
    }
    const int64_t clippedFirst = std::max<int64_t>(firstPixel, clip->left);
    const int64_t clippedLast = std::min<int64_t>(lastPixel, clip->right);
    ZGLSpan& span = writer.Write(static_cast<int32_t>(line), firstPixel < clip->left ? clip->left * 65536 : left,
                                 lastPixel > clip->right ? clip->right * 65536 + 0xFFFF : right,
                                 static_cast<uint32_t>(std::max<int64_t>(clippedLast - clippedFirst + 1, 0)));
    if (vertexColours == nullptr) {
      continue;
    }
    ZGLPixelPair colourLeft = chains[swap ? 1 : 0].EdgeColour(vertexColours, swap ? t1 : t0);
    ZGLPixelPair colourRight = chains[swap ? 0 : 1].EdgeColour(vertexColours, swap ? t0 : t1);
    const int64_t width = lastPixel - firstPixel;
    span.colorLeft = firstPixel < clip->left
                         ? MixPair(colourLeft, colourRight, static_cast<unsigned>(((clip->left - firstPixel) << 8) / width))
                         : colourLeft;
    span.colorRight = lastPixel > clip->right
                          ? MixPair(colourRight, colourLeft, static_cast<unsigned>(((lastPixel - clip->right) << 8) / width))
                          : colourRight;
  }
  return writer.Started() && list->countPixels != 0;
}

bool zglBuildSegmentSpans(ZGLSpanList* list, const ZGLRect* clip, const S2DVector* start, const S2DVector* end,
                          unsigned flags) {
  if (list == nullptr || clip == nullptr || start == nullptr || end == nullptr || !IsSpanClip(*clip) ||
      !AllFinite(start, 1) || !AllFinite(end, 1)) {
    return false;
  }
  // Cut to a window one pixel wider than the clip on every side: the
  // pixels inside the clip stay those of the whole segment, and every
  // value stepped below stays near the image's range.
  double sx = start->x, sy = start->y, ex = end->x, ey = end->y;
  bool startCut = false, endCut = false;
  const SegmentWindow window = {clip->left - 1.0, clip->top - 1.0, clip->right + 2.0, clip->bottom + 2.0};
  if (!ClipSegmentToWindow(sx, sy, ex, ey, window, startCut, endCut)) {
    return false;
  }
  // A cut end lies outside the clip: its pixel is never painted anyway.
  const bool skipStart = (flags & segmentSkipStart) != 0 && !startCut;
  const bool skipEnd = (flags & segmentSkipEnd) != 0 && !endCut;
  SpanWriter writer(list);
  const double startLine = std::floor(sy);
  if (startLine == std::floor(ey)) {
    return BuildOneLineSegment(writer, *clip, sx, ex, static_cast<int64_t>(startLine), skipStart, skipEnd);
  }
  if (sy <= ey) {
    return BuildSteppedSegment(writer, *clip, sx, sy, ex, ey, skipStart, skipEnd);
  }
  return BuildSteppedSegment(writer, *clip, ex, ey, sx, sy, skipEnd, skipStart);
}

int zglCubicBezierPoint(const S2DVector* points, unsigned count, unsigned segment, double t, S2DVector* out) {
  if (points == nullptr || out == nullptr) {
    return 3;
  }
  if (uint64_t{count} < uint64_t{segment} * 3 + 4) {
    return 1;
  }
  const S2DVector* p = points + size_t{segment} * 3;
  const double s = 1.0 - t;
  const double weights[4] = {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
  float x = 0.0f;
  float y = 0.0f;
  for (int k = 0; k < 4; ++k) {
    x += static_cast<float>(p[k].x * weights[k]);
    y += static_cast<float>(p[k].y * weights[k]);
  }
  *out = {x, y};
  return 0;
}

}  // extern "C"
