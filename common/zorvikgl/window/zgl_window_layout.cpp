/*
 * Pure arithmetic on the values passed in: one function turns option flags into style switches,
 * the other turns layout flags and rectangles into an exterior position and size. Neither keeps
 * state or calls the platform.
 */
#include "common/zorvikgl/window/zgl_window_layout.h"

namespace ZorvikGL {

ZGLWindowStyle ZGLComputeWindowStyle(uint64_t flags, bool fullScreen, int level) {
  ZGLWindowStyle style{};
  style.child = (flags & flagChildWindow) != 0;
  style.popup = (flags & flagPopupWindow) != 0;
  style.caption = !style.popup && !fullScreen;
  style.visible = (flags & flagInvisibleWindow) == 0;
  style.closeBox = (flags & flagAllowClose) != 0;
  style.minimizeBox = (flags & flagAllowMinimize) != 0;
  const bool resizable = !fullScreen && (flags & flagVariableWindowSize) != 0;
  style.sizingBorder = resizable;
  // Maximizing needs a resizable window as well as its own flag, whereas the system menu below
  // looks at the flag alone.
  style.maximizeBox = resizable && (flags & flagAllowMaximize) != 0;
  style.systemMenu = (flags & (flagAllowClose | flagAllowMinimize | flagAllowMaximize)) != 0;
  // Level 7 in full screen is on top, level 3 is not; a windowed one never is.
  style.topMost = fullScreen && level > 6;
  return style;
}

namespace {

// The length scaled by numerator / denominator in 64 bits, unchanged when
// there is nothing to divide by.
int32_t LayoutScaleOf(int32_t length, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return length;
  // Multiplying in 64 bits keeps a large length from overflowing before the division.
  return static_cast<int32_t>(static_cast<int64_t>(length) * numerator / denominator);
}

// Start of a span of `size` aligned in `extent` from offset `offset`.
int32_t LayoutAlignedStart(uint64_t alignment, int32_t offset, int32_t extent, int32_t size) {
  // A span larger than the extent starts before the offset: extent 100 and size 130 give offset -
  // 15.
  if (alignment == layoutAlignCenter) return offset + (extent - size) / 2;
  if (alignment == layoutAlignRight) return offset + extent - size;
  return offset;
}

}  // namespace

bool ZGLComputeWindowLayout(const ZGLWindowLayoutInput& in, ZGLWindowPlacement& out) {
  const uint64_t type = in.flags & layoutDockingMask;
  if (type < layoutOffsetClient || type > layoutDockingUnder) return false;
  const bool onWindow = (in.flags & layoutTypeWindow) != 0;
  const uint64_t alignment = in.flags & layoutAlignMask;
  const ZGLLayoutRect& p = in.parentWindow;
  const ZGLLayoutRect& a = onWindow ? in.parentWindow : in.parentClient;
  const int32_t aw = a.right - a.left;
  const int32_t ah = a.bottom - a.top;
  const ZGLLayoutRect& b = in.borders;
  int32_t w = in.width;
  int32_t h = in.height;
  int32_t x = 0;
  int32_t y = 0;
  if (type == layoutOffsetClient) {
    x = a.left + in.x;
    y = a.top + in.y;
    w = in.clientWidth;
    h = in.clientHeight;
  } else if (type == layoutDockingLeft || type == layoutDockingRight) {
    if (alignment == layoutAlignAccording) {
      // The width must be scaled before h is replaced, as it divides by the old height: 200 by 100
      // against a parent height of 300 becomes 600 by 300.
      w = LayoutScaleOf(w, ah, h);
      if (h != 0) h = ah;
    }
    // Against the client area, the top border is subtracted so that the client edges line up, not
    // the frames.
    y = LayoutAlignedStart(alignment, in.y, ah, h) + a.top - (onWindow ? 0 : b.top);
    // The full exterior width is taken off, so the frames touch: parent left 500, width 200 and
    // borders of 8 give x 284 and exterior width 216.
    x = type == layoutDockingLeft ? p.left - w - b.left - b.right : p.right;
  } else {
    if (alignment == layoutAlignAccording) {
      h = LayoutScaleOf(h, aw, w);
      if (w != 0) w = aw;
    }
    x = LayoutAlignedStart(alignment, in.x, aw, w) + a.left - (onWindow ? 0 : b.left);
    y = type == layoutDockingUnder ? p.top - h - b.top - b.bottom : p.bottom;
  }
  out = {x, y, w + b.left + b.right, h + b.top + b.bottom};
  return true;
}

}  // namespace ZorvikGL
