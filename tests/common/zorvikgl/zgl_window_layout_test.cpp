// The geometry rules of a generic window: the styles the optional flags ask
// for and where a docked or offset window goes against its parent.
#include "common/zorvikgl/window/zgl_window_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace ZorvikGL;

TEST(ZGLWindowStyleTest, FlagsGiveTheStylesAWindowManagerIsAskedFor) {
  struct Case {
    const char* what;
    uint64_t flags;
    bool fullScreen;
    int level;
    ZGLWindowStyle expected;  // caption, menu, close, min, max, sizing, popup, child, visible, top
  };
  // Close, minimise and maximise each bring the system menu, even where the maximise box itself is
  // dropped. That box needs a sizing border, and full screen takes the border, the box and the
  // caption away. The level counts just together with full screen: level 3 in full screen and
  // level 7 in a window are not on top, level 7 in full screen is.
  const Case cases[] = {
      {"default: captioned, fixed, no menu, visible", 0, false, 0,
       {true, false, false, false, false, false, false, false, true, false}},
      {"close only", flagAllowClose, false, 0, {true, true, true, false, false, false, false, false, true, false}},
      {"minimise brings the menu", flagAllowMinimize, false, 0,
       {true, true, false, true, false, false, false, false, true, false}},
      {"maximise without sizing is ignored but keeps the menu", flagAllowMaximize, false, 0,
       {true, true, false, false, false, false, false, false, true, false}},
      {"sizing and maximise", flagVariableWindowSize | flagAllowMaximize, false, 0,
       {true, true, false, false, true, true, false, false, true, false}},
      {"popup has no caption", flagPopupWindow, false, 0,
       {false, false, false, false, false, false, true, false, true, false}},
      {"child, invisible", flagChildWindow | flagInvisibleWindow, false, 0,
       {true, false, false, false, false, false, false, true, false, false}},
      {"full screen drops caption, sizing and maximise", flagVariableWindowSize | flagAllowMaximize | flagAllowClose,
       true, 3, {false, true, true, false, false, false, false, false, true, false}},
      {"exclusive full screen is on top", 0, true, 7,
       {false, false, false, false, false, false, false, false, true, true}},
      {"a level above 6 is only on top in full screen", 0, false, 7,
       {true, false, false, false, false, false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZGLWindowStyle s = ZGLComputeWindowStyle(c.flags, c.fullScreen, c.level);
    const ZGLWindowStyle& e = c.expected;
    // The fields are compared one by one, so a failure names the style that differs as well as the
    // case.
    EXPECT_EQ(s.caption, e.caption);
    EXPECT_EQ(s.systemMenu, e.systemMenu);
    EXPECT_EQ(s.closeBox, e.closeBox);
    EXPECT_EQ(s.minimizeBox, e.minimizeBox);
    EXPECT_EQ(s.maximizeBox, e.maximizeBox);
    EXPECT_EQ(s.sizingBorder, e.sizingBorder);
    EXPECT_EQ(s.popup, e.popup);
    EXPECT_EQ(s.child, e.child);
    EXPECT_EQ(s.visible, e.visible);
    EXPECT_EQ(s.topMost, e.topMost);
  }
}

// A parent whose client area is 640 x 480 at (100, 100) inside a frame of
// 3-pixel borders and a 19-pixel caption; the child has the same frame.
ZGLWindowLayoutInput LayoutAgainstParent(uint64_t flags, int32_t w, int32_t h, int32_t x = 0, int32_t y = 0) {
  // Builds a fresh input per call, so a test can change single fields without touching other
  // cases.
  ZGLWindowLayoutInput in{};
  in.flags = flags;
  in.x = x, in.y = y;
  in.width = w, in.height = h;
  // The child's present client size differs from the sizes most cases ask for, so the result shows
  // which one was used: 306 x 225 comes from here, 206 x 125 from a layout size of 200 x 100.
  in.clientWidth = 300, in.clientHeight = 200;
  // Rectangles are left, top, right, bottom. The window rectangle is the client area grown by the
  // frame: 100 - 3, 100 - 22, 740 + 3 and 580 + 3.
  in.parentWindow = {97, 78, 743, 583};
  in.parentClient = {100, 100, 740, 580};
  // The second value is the top edge, 3 of border plus 19 of caption. Together the frame adds 6 to
  // a width and 25 to a height.
  in.borders = {3, 22, 3, 3};
  return in;
}

TEST(ZGLWindowLayoutTest, DockingAndAlignmentPlaceTheWindowAgainstItsParent) {
  struct Case {
    const char* what;
    uint64_t flags;
    int32_t w, h, x, y;
    // Position and size of the outer window, frame included, so the expected sizes are the client
    // size plus 6 and plus 25.
    ZGLWindowPlacement expected;
  };
  // Docking uses the parent's window edges, while alignment uses its client area unless
  // layoutTypeWindow is given. Against the client area the child's own client is aligned, so its
  // frame is subtracted: centred, y = 100 + (480 - 100) / 2 - 22 = 268. "According" takes the
  // area's size on one axis and scales the other: 200 x 100 docked left becomes 480 high and 200 *
  // 480 / 100 = 960 wide, then the frame is added. In the last case (480 - 481) / 2 is 0, giving y
  // = 78, where rounding down would give 77.
  const Case cases[] = {
      {"offset from the client origin keeps the client size", layoutOffsetClient, 10, 10, 5, 7, {105, 107, 306, 225}},
      {"offset from the window origin", layoutOffsetClient | layoutTypeWindow, 10, 10, 5, 7, {102, 85, 306, 225}},
      {"right, centred: left edge at the parent's right edge", layoutDockingRight | layoutAlignCenter, 200, 100, 0, 0,
       {743, 100 + 190 - 22, 206, 125}},
      {"right, top, with an offset", layoutDockingRight | layoutAlignTop, 200, 100, 0, 4, {743, 82, 206, 125}},
      {"left, bottom: ends where the parent begins", layoutDockingLeft | layoutAlignBottom, 200, 100, 0, 0,
       {97 - 200 - 6, 100 + 380 - 22, 206, 125}},
      {"left, according: height of the area, width scaled", layoutDockingLeft | layoutAlignAccording, 200, 100, 0, 0,
       {97 - 960 - 6, 78, 966, 505}},
      {"upper docks at the parent's bottom edge", layoutDockingUpper | layoutAlignLeft, 200, 100, 0, 0,
       {97, 583, 206, 125}},
      {"upper, according: width of the area, height scaled by Aw / w", layoutDockingUpper | layoutAlignAccording, 320,
       100, 0, 0, {97, 583, 646, 225}},
      {"under, centred on the window rectangle", layoutDockingUnder | layoutAlignCenter | layoutTypeWindow, 200, 100, 0,
       0, {97 + 223, 78 - 100 - 25, 206, 125}},
      {"under, right aligned", layoutDockingUnder | layoutAlignRight, 200, 100, 0, 0, {537, -47, 206, 125}},
      {"centring rounds toward zero when the window is larger", layoutDockingRight | layoutAlignCenter, 10, 481, 0, 0,
       {743, 78, 16, 506}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLWindowPlacement p{};
    ASSERT_TRUE(ZGLComputeWindowLayout(LayoutAgainstParent(c.flags, c.w, c.h, c.x, c.y), p));
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

TEST(ZGLWindowLayoutTest, NoLayoutForTypeNothingOrUnknownTypes) {
  ZGLWindowPlacement p{1, 2, 3, 4};
  // An alignment without a docking type is no layout either, and neither are the type values 6 and
  // 15. The call then returns false and the caller keeps the placement it had.
  for (uint64_t flags : {layoutNothing, layoutAlignCenter | layoutTypeWindow, uint64_t{6}, uint64_t{15}}) {
    EXPECT_FALSE(ZGLComputeWindowLayout(LayoutAgainstParent(flags, 200, 100), p)) << flags;
  }
  // The first and the last field still hold their starting values after all four refusals.
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.height, 4);
}

// "According" alignment divides by the layout size: a size of 0 (a window
// laid out before it had a display size) keeps its size instead of faulting.
TEST(ZGLWindowLayoutTest, AccordingAlignmentWithAZeroLayoutSizeDoesNotScale) {
  ZGLWindowPlacement p{};
  // Docked right, the height would become 480 and the width 200 * 480 / 0. The layout size is kept
  // instead, so just the frame is added: 200 + 6 and 0 + 25.
  ASSERT_TRUE(ZGLComputeWindowLayout(LayoutAgainstParent(layoutDockingRight | layoutAlignAccording, 200, 0), p));
  EXPECT_EQ(p.width, 206);
  EXPECT_EQ(p.height, 25);
  // The same for the other axis, where the width is the divisor.
  ASSERT_TRUE(ZGLComputeWindowLayout(LayoutAgainstParent(layoutDockingUnder | layoutAlignAccording, 0, 100), p));
  EXPECT_EQ(p.width, 6);
  EXPECT_EQ(p.height, 125);
}

TEST(ZGLWindowLayoutTest, AccordingScalingDoesNotOverflowOnLargeSizes) {
  // The scaled height is 200000 * 20000 / 2. The product, 4000000000, is beyond the 32-bit signed
  // limit of 2147483647 although the quotient fits, so the multiplication has to be done in a
  // wider type.
  ZGLWindowLayoutInput in = LayoutAgainstParent(layoutDockingUpper | layoutAlignAccording, 2, 200000);
  in.parentClient = {0, 0, 20000, 480};
  ZGLWindowPlacement p{};
  ASSERT_TRUE(ZGLComputeWindowLayout(in, p));
  // Even with the frame added, the result stays below the 32-bit limit.
  EXPECT_EQ(p.height, 2000000000 + 25);
  EXPECT_EQ(p.width, 20006);
}

}  // namespace
