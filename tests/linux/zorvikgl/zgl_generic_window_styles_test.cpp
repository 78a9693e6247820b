// The optional flags of a generic window as the window manager sees them:
// the frame hints read back from the server, the frame the window manager
// draws, fixed sizes, invisible windows and the one-shot flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "support/wait_until.h"
#include "window_test_support.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

// _MOTIF_WM_HINTS items and bits as the window manager reads them.
constexpr size_t kMotifFunctions = 1, kMotifDecorations = 2;
// Each constant is a single bit, so an expected mask is an OR of them compared for exact equality:
// close alone gives 4 | 32 = 36.
constexpr uint64_t kFnResize = 2, kFnMove = 4, kFnMinimize = 8, kFnMaximize = 16, kFnClose = 32;
// The numbering differs from the function bits above: minimise is 8 there and 32 here, so the two
// sets must not be mixed.
constexpr uint64_t kDecBorder = 2, kDecResize = 4, kDecTitle = 8, kDecMenu = 16, kDecMinimize = 32,
                   kDecMaximize = 64;
// WM_NORMAL_HINTS items.
constexpr size_t kHintFlags = 0, kHintMinWidth = 5, kHintMinHeight = 6, kHintMaxWidth = 7, kHintMaxHeight = 8;
// These are the PMinSize and PMaxSize bits. The window manager heeds the minimum and maximum items
// only while their bits are set, so the tests look at the flags as well as the sizes.
constexpr uint64_t kHintMinMax = 16 | 32;

class WindowStylesTest : public ZorvikTest::DesktopTest {
 protected:
  // Call this while the window is open and keep the result, because the id is taken from the live
  // native handle.
  uint64_t XidOf(ZGLGenericWindow& window) {
    return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window.GetWindowHandle()));
  }
  // The frame the window manager drew: left, right, top, bottom.
  std::vector<uint64_t> FrameExtents(uint64_t xid) { return m_display.Property32(xid, "_NET_FRAME_EXTENTS"); }
};

// Each row goes through a whole window life: flags set before creation, hints read back, the drawn
// frame and client size measured, then closed. The hints show what the window asked for, the frame
// extents what the window manager made of it.
TEST_F(WindowStylesTest, OptionalFlagsBecomeFrameHintsTheWindowManagerFollows) {
  struct Case {
    const char* what;
    uint64_t flags;
    uint64_t functions, decorations;
    bool fixedSize;
    bool framed;
  };
  // The menu decoration comes with any of close, minimise or maximise. The minimise row, for
  // example, expects functions 4 | 8 = 12 and decorations 2 | 8 | 16 | 32 = 58. The popup row
  // keeps its close function although its decorations are 0, so the two masks have to be checked
  // separately.
  const Case cases[] = {
      {"default: caption, fixed size, no close", 0, kFnMove, kDecBorder | kDecTitle, true, true},
      {"close", flagAllowClose, kFnMove | kFnClose, kDecBorder | kDecTitle | kDecMenu, true, true},
      {"minimise", flagAllowMinimize, kFnMove | kFnMinimize, kDecBorder | kDecTitle | kDecMenu | kDecMinimize, true,
       true},
      {"sizing and maximise", flagVariableWindowSize | flagAllowMaximize, kFnMove | kFnResize | kFnMaximize,
       kDecBorder | kDecTitle | kDecMenu | kDecResize | kDecMaximize, false, true},
      {"popup: no frame at all", flagPopupWindow | flagAllowClose, kFnMove | kFnClose, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLGenericWindow window;
    // With no window yet the call answers with the flags themselves; on a live window the tests
    // below expect 0 instead.
    EXPECT_EQ(window.SetOptionalFlags(c.flags), c.flags);
    ASSERT_EQ(window.CreateWindow(u"styles", 320, 240, 0, nullptr), 0);
    const uint64_t xid = XidOf(window);
    ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
    const std::vector<uint64_t> motif = m_display.Property32(xid, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[kMotifFunctions], c.functions);
    EXPECT_EQ(motif[kMotifDecorations], c.decorations);
    const std::vector<uint64_t> hints = m_display.Property32(xid, "WM_NORMAL_HINTS");
    // Index 8 is the highest one read below, so at least nine items are needed. The assertion
    // stops the test before an out-of-range read.
    ASSERT_GT(hints.size(), kHintMaxHeight);
    // A row that is not fixed passes here if either bit is missing; the test on a live window
    // below demands that both are clear.
    EXPECT_EQ((hints[kHintFlags] & kHintMinMax) == kHintMinMax, c.fixedSize);
    if (c.fixedSize) {
      EXPECT_EQ(hints[kHintMinWidth], 320u);
      EXPECT_EQ(hints[kHintMaxWidth], 320u);
      EXPECT_EQ(hints[kHintMinHeight], 240u);
      EXPECT_EQ(hints[kHintMaxHeight], 240u);
    }
    // The window manager's frame: a title bar above a captioned window,
    // nothing around a popup.
    ASSERT_TRUE(WaitUntil([&] { return FrameExtents(xid).size() == 4; }));
    const std::vector<uint64_t> frame = FrameExtents(xid);
    if (c.framed) {
      EXPECT_GT(frame[2], 0u);
    } else {
      EXPECT_EQ(frame, (std::vector<uint64_t>{0, 0, 0, 0}));
    }
    int width = 0, height = 0;
    // The size read is that of the client area, so a drawn frame must not have taken anything from
    // the 320 x 240 asked for.
    EXPECT_TRUE(m_display.Size(xid, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(window.CloseWindow(), 0);
    // The next round's window may get the same id, so the window manager has to be done with this
    // one first.
    ASSERT_TRUE(m_display.WaitForWindowManager());
  }
}

TEST_F(WindowStylesTest, FlagsChangedOnALiveWindowFromAnotherThreadTakeEffect) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"restyled", 300, 200, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  uint64_t result = 1;
  // The join makes the plain variable readable here without a lock. It starts at 1, so the 0
  // expected below can only come from the call.
  std::thread other([&] { result = window.SetOptionalFlags(flagVariableWindowSize | flagAllowClose); });
  other.join();
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(window.GetOptionalFlags(), flagVariableWindowSize | flagAllowClose);
  // Read once, without polling: the new hints must be at the server by the time SetOptionalFlags
  // has returned.
  const std::vector<uint64_t> motif = m_display.Property32(xid, "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[kMotifFunctions], kFnMove | kFnResize | kFnClose);
  const std::vector<uint64_t> hints = m_display.Property32(xid, "WM_NORMAL_HINTS");
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[kHintFlags] & kHintMinMax, 0u);
  // Now resizable, the user's resize goes through.
  m_display.Resize(xid, 360, 250);
  EXPECT_TRUE(WaitUntil([&] {
    int width = 0, height = 0;
    return m_display.Size(xid, width, height) && width == 360 && height == 250;
  }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(WindowStylesTest, InvisibleWindowStaysUnmappedUntilTheFlagGoes) {
  ZGLGenericWindow window;
  window.SetOptionalFlags(flagInvisibleWindow);
  ASSERT_EQ(window.CreateWindow(u"hidden", 200, 150, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  // Absence cannot be polled for, since a wait for "not shown" would succeed at once. The state is
  // therefore read a single time, after the sync.
  m_display.Sync();
  EXPECT_FALSE(m_display.IsShown(xid));
  EXPECT_EQ(window.SetOptionalFlags(0), 0u);
  EXPECT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(WindowStylesTest, DoMinimizeActsOnceAndIsConsumed) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"minimised", 200, 150, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  // The 0 reports success on a live window and is not the resulting flag set. The next line reads
  // that set, where flagDoMinimize is gone and flagAllowMinimize stays.
  EXPECT_EQ(window.SetOptionalFlags(flagAllowMinimize | flagDoMinimize), 0u);
  EXPECT_EQ(window.GetOptionalFlags(), flagAllowMinimize);
  // The first item of WM_STATE holds the state, and 3 is the iconic one. The property may not be
  // there yet, hence the check for empty before the index.
  constexpr uint64_t kIconicState = 3;
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<uint64_t> state = m_display.Property32(xid, "WM_STATE");
    return !state.empty() && state[0] == kIconicState;
  }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace

namespace {

// Docked against a parent: the child's frame touches the parent's frame,
// its client area aligned on the parent's.
TEST_F(WindowStylesTest, DockedChildSitsAgainstItsParentOnTheDesktop) {
  ZGLGenericWindow parent;
  ASSERT_EQ(parent.CreateWindow(u"parent", 400, 300, 0, nullptr), 0);
  const uint64_t parentXid = XidOf(parent);
  // The parent's extents enter the expected positions below, so its frame must be complete before
  // any child is placed.
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(parentXid) && FrameExtents(parentXid).size() == 4; }));
  struct Case {
    const char* what;
    uint64_t flags;
    int x, y;
  };
  const Case cases[] = {
      {"right, centred", layoutDockingRight | layoutAlignCenter, 0, 0},
      {"under, right aligned", layoutDockingUnder | layoutAlignRight, 0, 0},
      {"offset in the client area", layoutOffsetClient, 30, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLGenericWindow child;
    ASSERT_EQ(child.CreateWindow(u"child", 200, 100, 0, &parent), 0);
    const uint64_t xid = XidOf(child);
    ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid) && FrameExtents(xid).size() == 4; }));
    // The layout is applied after the child's own frame is known, because the expected client
    // origin depends on the borders of both windows.
    EXPECT_EQ(child.SetWindowLayout(c.flags, c.x, c.y), 0);
    int px = 0, py = 0;
    m_display.ClientOrigin(parentXid, px, py);
    const std::vector<uint64_t> pf = FrameExtents(parentXid);  // left, right, top, bottom
    const std::vector<uint64_t> cf = FrameExtents(xid);
    int ex = 0, ey = 0;
    if (c.flags == (layoutDockingRight | layoutAlignCenter)) {
      // The parent's right border and the child's left border lie between the two client areas.
      // With borders of 1 the child's client starts at px + 402, and its top is at py + 100.
      ex = px + 400 + int(pf[1]) + int(cf[0]);
      ey = py + (300 - 100) / 2;
    } else if (c.flags == (layoutDockingUnder | layoutAlignRight)) {
      ex = px + 400 - 200;
      // Root coordinates grow downwards, so this position is above the parent's title bar, with
      // the child's bottom border touching it. With a parent top of 20 and a child bottom of 1, ey
      // is py - 121.
      ey = py - int(pf[2]) - int(cf[3]) - 100;
    } else {
      // The offset places the outer corner of the child's frame, so its client lies further in by
      // its own left and top borders. With 1 and 20 that is px + 31 and py + 60.
      ex = px + c.x + int(cf[0]);
      ey = py + c.y + int(cf[2]);
    }
    // Declared outside the lambda so that the failure message can show the last position polled.
    int cx = 0, cy = 0;
    EXPECT_TRUE(WaitUntil([&] {
      m_display.ClientOrigin(xid, cx, cy);
      return cx == ex && cy == ey;
    })) << "client at " << cx << "," << cy << ", expected " << ex << "," << ey;
    int width = 0, height = 0;
    EXPECT_TRUE(m_display.Size(xid, width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(child.CloseWindow(), 0);
  }
  EXPECT_EQ(parent.CloseWindow(), 0);
}

}  // namespace

namespace {

// The property is a list of atoms in no fixed order, so the name is turned into its atom and
// searched for. An empty list gives false.
bool HasState(ZorvikTest::TestDisplay& display, uint64_t xid, const char* state) {
  const std::vector<uint64_t> states = display.Property32(xid, "_NET_WM_STATE");
  return std::find(states.begin(), states.end(), display.AtomOf(state)) != states.end();
}

// Full screen covers the monitor of the test desktop (1920 x 1080); a
// window again, it has its place and size back. Above level 6 it is also
// kept above other windows.
TEST_F(WindowStylesTest, CooperationLevelsEnterAndLeaveFullScreen) {
  ZGLGenericWindow window;
  // Without a window the change is refused with 1; the same call answers 0 once the window exists.
  EXPECT_EQ(window.ChangeCooperationLevel(modeFullScreen), 1);
  ASSERT_EQ(window.CreateWindow(u"full screen", 640, 480, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid) && FrameExtents(xid).size() == 4; }));
  // This is the place that leaving full screen has to restore, taken once the frame is there.
  int x0 = 0, y0 = 0;
  m_display.ClientOrigin(xid, x0, y0);
  // Position and size must match in the same poll, so a window that has moved but not yet resized
  // does not pass.
  auto placed = [&](int x, int y, int width, int height) {
    return WaitUntil([&] {
      int cx = 0, cy = 0, w = 0, h = 0;
      m_display.ClientOrigin(xid, cx, cy);
      return m_display.Size(xid, w, h) && cx == x && cy == y && w == width && h == height;
    });
  };
  for (int level : {modeFullScreen, modeExclusive}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(window.ChangeCooperationLevel(level), 0);
    EXPECT_EQ(window.GetCooperationLevel(), level);
    EXPECT_TRUE(placed(0, 0, 1920, 1080));
    EXPECT_TRUE(WaitUntil([&] { return HasState(m_display, xid, "_NET_WM_STATE_FULLSCREEN"); }));
    // One comparison covers both levels: the state has to be present above 6 and absent otherwise.
    EXPECT_TRUE(WaitUntil([&] { return HasState(m_display, xid, "_NET_WM_STATE_ABOVE") == (level > 6); }));
    // Entering the level it already has is accepted, and a single change to modeWindow still
    // leaves it.
    EXPECT_EQ(window.ChangeCooperationLevel(level), 0);
    EXPECT_EQ(window.ChangeCooperationLevel(modeWindow), 0);
    EXPECT_TRUE(placed(x0, y0, 640, 480));
    EXPECT_TRUE(WaitUntil([&] { return !HasState(m_display, xid, "_NET_WM_STATE_FULLSCREEN"); }));
    // Fixed size again once windowed.
    const std::vector<uint64_t> hints = m_display.Property32(xid, "WM_NORMAL_HINTS");
    ASSERT_GT(hints.size(), kHintMaxHeight);
    EXPECT_EQ(hints[kHintMaxWidth], 640u);
  }
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(WindowStylesTest, DisplayCreatedFullScreenCoversTheMonitorFromTheStart) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateDisplay(u"display", modeFullScreen, 800, 600, 0, 0), 0);
  const uint64_t xid = XidOf(window);
  EXPECT_TRUE(WaitUntil([&] {
    int w = 0, h = 0;
    return m_display.IsShown(xid) && m_display.Size(xid, w, h) && w == 1920 && h == 1080;
  }));
  // Read without waiting, so the state must already be set when the window is seen at the
  // monitor's size. The 800 x 600 asked for does not show.
  EXPECT_TRUE(HasState(m_display, xid, "_NET_WM_STATE_FULLSCREEN"));
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace

namespace {

// A new top-level window is centred on the work area, and carries the
// engine's window class for the window manager's rules.
TEST_F(WindowStylesTest, NewWindowIsCentredAndNamesItsClass) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"centred", 640, 480, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid) && FrameExtents(xid).size() == 4; }));
  const std::string names = m_display.PropertyBytes(xid, "WM_CLASS");
  const size_t split = names.find('\0');
  ASSERT_NE(split, std::string::npos);
  // WM_CLASS holds two strings, instance then class, each ended by a nul. What follows the first
  // nul still has the closing one, which the expected value must include.
  EXPECT_EQ(names.substr(split + 1), std::string("KeltoZKT4_ZGLGenericWindow") + '\0');
  const std::vector<uint64_t> area = m_display.Property32(m_display.Root(), "_NET_WORKAREA");
  ASSERT_GE(area.size(), 4u);
  const std::vector<uint64_t> frame = FrameExtents(xid);  // left, right, top, bottom
  // The client size is centred and the frame's outer corner put there, which shifts the client by
  // its borders. For a work area of 1920 x 1080 at 0,0 with a left border of 1, ex is 640 + 1 =
  // 641.
  const int ex = int(area[0]) + (int(area[2]) - 640) / 2 + int(frame[0]);
  const int ey = int(area[1]) + (int(area[3]) - 480) / 2 + int(frame[2]);
  int cx = 0, cy = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m_display.ClientOrigin(xid, cx, cy);
    return cx == ex && cy == ey;
  })) << "client at " << cx << "," << cy << ", expected " << ex << "," << ey;
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace

namespace {

TEST_F(WindowStylesTest, DisplaySizeAndCaptionChangeTheLiveWindow) {
  ZGLGenericWindow window;
  int32_t size[2] = {-1, -1};
  // Size query, size change and caption all answer 1 while there is no window, and 0 after its
  // creation.
  EXPECT_EQ(window.GetDisplaySize(size), 1);
  EXPECT_EQ(window.ChangeDisplaySize(800, 600, 0, 0), 1);
  EXPECT_EQ(window.SetWindowCaption(u"none"), 1);
  ASSERT_EQ(window.CreateWindow(u"sized", 320, 240, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  EXPECT_EQ(window.ChangeDisplaySize(800, 600, 0, 0), 0);
  // The window reports the new size at once, while the server's view of it is polled for below.
  EXPECT_EQ(window.GetDisplaySize(size), 0);
  EXPECT_EQ(size[0], 800);
  EXPECT_EQ(size[1], 600);
  EXPECT_TRUE(WaitUntil([&] {
    int w = 0, h = 0;
    return m_display.Size(xid, w, h) && w == 800 && h == 600;
  }));
  // Still fixed, at the new size.
  const std::vector<uint64_t> hints = m_display.Property32(xid, "WM_NORMAL_HINTS");
  ASSERT_GT(hints.size(), kHintMaxHeight);
  EXPECT_EQ(hints[kHintMaxWidth], 800u);
  EXPECT_EQ(hints[kHintMaxHeight], 600u);
  // The caption goes in as UTF-16 and is compared below with the UTF-8 bytes of _NET_WM_NAME;
  // characters outside ASCII make the conversion count.
  EXPECT_EQ(window.SetWindowCaption(u"ウィンドウ"), 0);
  // The caption reaches the server when the window's connection next flushes.
  EXPECT_TRUE(WaitUntil([&] { return m_display.PropertyBytes(xid, "_NET_WM_NAME") == "ウィンドウ"; }))
      << m_display.PropertyBytes(xid, "_NET_WM_NAME");
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace

namespace {

// A maximise request is honoured only for a resizable window; either way
// the flag is consumed.
TEST_F(WindowStylesTest, DoMaximizeMaximisesOnlyResizableWindows) {
  for (bool resizable : {true, false}) {
    SCOPED_TRACE(resizable);
    ZGLGenericWindow window;
    // The one-shot flag is left out of the base, so the base is also what must remain after the
    // request has been consumed.
    const uint64_t base = flagAllowMaximize | (resizable ? flagVariableWindowSize : 0);
    window.SetOptionalFlags(base);
    ASSERT_EQ(window.CreateWindow(u"maximised", 320, 240, 0, nullptr), 0);
    const uint64_t xid = XidOf(window);
    ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
    EXPECT_EQ(window.SetOptionalFlags(base | flagDoMaximize), 0u);
    EXPECT_EQ(window.GetOptionalFlags(), base);
    if (resizable) {
      EXPECT_TRUE(WaitUntil([&] {
        // Maximised means both directions; one of them alone would be a window stretched along a
        // single axis.
        return HasState(m_display, xid, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               HasState(m_display, xid, "_NET_WM_STATE_MAXIMIZED_HORZ");
      }));
      EXPECT_TRUE(WaitUntil([&] {
        int w = 0, h = 0;
        // The exact size depends on the work area and the frame, so only growth in both directions
        // is asked for.
        return m_display.Size(xid, w, h) && w > 320 && h > 240;
      }));
    } else {
      m_display.Sync();
      EXPECT_FALSE(HasState(m_display, xid, "_NET_WM_STATE_MAXIMIZED_VERT"));
      int w = 0, h = 0;
      EXPECT_TRUE(m_display.Size(xid, w, h));
      EXPECT_EQ(w, 320);
    }
    EXPECT_EQ(window.CloseWindow(), 0);
    ASSERT_TRUE(m_display.WaitForWindowManager());
  }
}

}  // namespace
