// The window list, capture and input injection of the display stand-in,
// checked against what the tests' own X client sees: titles and stacking
// order, window areas, activation of an iconified window, captured pixels
// against XGetImage and a covered window's own pattern, and the events that
// injected input delivers. Without a display every call fails quietly.
//
// OwnDesktop* tests move the pointer, type and change the focus: they run in
// a desktop session of their own (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_image_memory.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_display_capture.h"
#include "linux/platform/pf_display_input.h"
#include "linux/platform/pf_display_windows.h"
#include "linux/platform/pf_window_keys.h"
#include "linux/platform/pf_memory.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace {

using namespace ZPlatform;
using ZorvikTest::XFixture;
using ZorvikTest::XFixtureEvent;

// The title is a copy made from the pointer and length that the callback receives, so entries can
// be compared after the listing has ended.
struct ListedWindow {
  uint64_t window;
  std::string title;
};

std::vector<ListedWindow> ListWindows() {
  std::vector<ListedWindow> windows;
  // The lambda captures nothing, so that it converts to a plain function pointer, and the vector
  // travels through the context argument. The result is not looked at: a failed listing shows up
  // as an empty vector.
  ListDisplayWindows(
      [](uint64_t window, const char* title, size_t length, void* context) {
        static_cast<std::vector<ListedWindow>*>(context)->push_back({window, std::string(title, length)});
      },
      &windows);
  return windows;
}

// A capture target in shared pages (or private memory), rows from the top.
class CaptureBuffer {
 public:
  // A pitch of 0 means rows without padding, width * 4 bytes each. A larger pitch leaves a gap
  // after each row: 101 pixels take 404 bytes, so a pitch of 500 leaves 96.
  CaptureBuffer(int width, int height, bool shared, int64_t pitch = 0)
      : m_nPitch(pitch != 0 ? pitch : int64_t{width} * 4) {
    const size_t bytes = static_cast<size_t>(m_nPitch) * height;
    m_pPixels = static_cast<uint8_t*>(shared ? AllocateSharedPages(bytes, m_nId) : std::calloc(bytes, 1));
    // Set only when the shared allocation succeeded. After a failure the target has null pixels
    // and the id -1, and the destructor takes the free() branch, which accepts null.
    m_bShared = shared && m_pPixels != nullptr;
    // The image starts at the first byte of the shared block, so the pixel pointer serves as the
    // base too. Private memory is marked by the id -1 and a null base.
    m_target = {m_pPixels, width, height, m_nPitch, m_bShared ? m_nId : -1, m_bShared ? m_pPixels : nullptr};
  }
  // Each kind of memory has to go back to the allocator it came from.
  ~CaptureBuffer() {
    if (m_bShared) {
      FreeSharedPages(m_pPixels);
    } else {
      std::free(m_pPixels);
    }
  }
  const DisplayCaptureTarget& Target() const { return m_target; }
  bool IsShared() const { return m_bShared; }
  // Bytes lie in memory as blue, green, red and a fourth one that is left out, so its content
  // cannot upset a comparison. The bytes 99 66 33 (hex) give 0x336699.
  uint32_t Pixel(int x, int y) const {
    const uint8_t* p = m_pPixels + y * m_nPitch + x * 4;
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  // Rows are packed one after the other without the padding of the pitch, so the result compares
  // directly with the fixture's screen pixels whatever the pitch is.
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < m_target.height; ++y) {
      for (int x = 0; x < m_target.width; ++x) {
        pixels.push_back(Pixel(x, y));
      }
    }
    return pixels;
  }

 private:
  int64_t m_nPitch;
  int m_nId = -1;
  bool m_bShared = false;
  uint8_t* m_pPixels;
  DisplayCaptureTarget m_target;
};

TEST(DisplayDesktopFallback, WithoutADisplayNothingHappens) {
  ZorvikTest::ScopedEnv noDisplay("DISPLAY", nullptr);
  // An earlier test may have left a connection open; it is closed so that the calls below have to
  // look for a display again and find none.
  CloseDisplay();
  EXPECT_EQ(ListWindows().size(), 0u);
  // ListWindows drops the return value, so the -1 that tells a failure from an empty desktop needs
  // a direct call.
  EXPECT_EQ(ListDisplayWindows([](uint64_t, const char*, size_t, void*) {}, nullptr), -1);
  int32_t area[4], x = 0, y = 0;
  EXPECT_FALSE(ReadDisplayWindowArea(1, area));
  EXPECT_FALSE(ActivateDisplayWindow(1));
  EXPECT_FALSE(IsDisplayWindowIconic(1));
  EXPECT_FALSE(ReadDisplayPointer(x, y));
  EXPECT_FALSE(InjectPointerMove(1, 1));
  EXPECT_FALSE(InjectPointerMoveBy(1, 1));
  EXPECT_FALSE(InjectPointerButton(1, true));
  EXPECT_FALSE(InjectVirtualKey(0x41, true));
  CaptureBuffer buffer(16, 16, false);
  // Constructing a capture without a display is allowed; the lack of one is reported by the status
  // of each call.
  DisplayCapture capture;
  EXPECT_EQ(capture.CaptureArea(0, 0, buffer.Target()), displayCaptureUnavailable);
  EXPECT_EQ(capture.CaptureWindow(1, buffer.Target()), displayCaptureUnavailable);
  CloseDisplay();
}

TEST(DisplayDesktopFallback, VirtualKeyTable) {
  // Several codes may share one symbol (0x2A and 0x2C are both Print), so the table cannot be read
  // backwards. A code without a symbol gives 0. 0x141 is 0x41 plus 256: a lookup that kept only
  // the low byte would return XK_a for it.
  const struct {
    uint32_t code;
    uint32_t keysym;
  } cases[] = {
      {0x41, XK_a},        {0x5A, XK_z},          {0x30, XK_0},          {0x0D, XK_Return},   {0x10, XK_Shift_L},
      {0xA1, XK_Shift_R},  {0xA3, XK_Control_R},  {0x70, XK_F1},         {0x87, XK_F24},      {0x60, XK_KP_0},
      {0xBA, XK_semicolon}, {0xDE, XK_apostrophe}, {0x1C, XK_Henkan_Mode}, {0x1D, XK_Muhenkan}, {0xF3, XK_Zenkaku_Hankaku},
      {0x2A, XK_Print},    {0x2C, XK_Print},      {0x0C, XK_Clear},      {0xFE, XK_Clear},    {0x24, XK_Home},
      {0x12, XK_Alt_L},    {0x09, XK_Tab},        {0xB3, XF86XK_AudioPlay},
      {0x07, 0},           {0xFF, 0},             {256, 0},              {0x141, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeySymbol(c.code), c.keysym) << std::hex << c.code;
  }
}

// Base of the tests that need a real desktop. Windows are made and checked through m_fixture,
// while the code under test uses its own connection, closed before and after each test so that no
// state is carried over.
class OwnDesktopDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      // Skipping inside SetUp keeps the test body from running; TearDown is still called.
      GTEST_SKIP() << "no display: run inside scripts/desktop-session.sh";
    }
    CloseDisplay();
    ASSERT_TRUE(m_fixture.Open());
  }
  void TearDown() override { CloseDisplay(); }

  XFixture m_fixture;
};

TEST_F(OwnDesktopDisplay, WindowListFollowsTheStackingOrderWithTitles) {
  const uint64_t ascii = m_fixture.CreateWindow("plain title", 50, 60, 200, 100, 1);
  const uint64_t japanese = m_fixture.CreateWindow("日本語のタイトル", 300, 60, 200, 100, 2);
  const uint64_t lines = m_fixture.CreateWindow("first line\nsecond line", 550, 60, 200, 100, 3);
  ASSERT_NE(ascii, 0u);
  ASSERT_NE(japanese, 0u);
  ASSERT_NE(lines, 0u);
  // The window manager may still be raising the window mapped last: compare
  // once it is on top and the order holds still between two readings.
  std::vector<uint64_t> stacking;
  std::vector<ListedWindow> listed;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    stacking = m_fixture.StackingTopFirst();
    listed = ListWindows();
    // All three must hold in the same round: a list exists, the last window is on top, and a
    // second reading of the order equals the one taken before ListWindows. The listing thus lies
    // between two equal readings.
    return !stacking.empty() && stacking[0] == lines && stacking == m_fixture.StackingTopFirst();
  }));
  // Stops the test on a mismatch, since the loop indexes both vectors with one counter.
  ASSERT_EQ(listed.size(), stacking.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].window, stacking[i]);
    EXPECT_EQ(listed[i].title, m_fixture.TitleOf(stacking[i]));
  }
  // The last mapped is on top.
  ASSERT_GE(listed.size(), 3u);
  // The windows were mapped in the order ascii, japanese, lines, so they appear in reverse. The
  // line break and the multi-byte characters have to come through unchanged.
  EXPECT_EQ(listed[0].title, "first line\nsecond line");
  EXPECT_EQ(listed[1].title, "日本語のタイトル");
  EXPECT_EQ(listed[2].title, "plain title");

  int32_t area[4];
  int expected[4];
  ASSERT_TRUE(ReadDisplayWindowArea(japanese, area));
  ASSERT_TRUE(m_fixture.WindowArea(japanese, expected));
  // The four values are x, y, width and height. The position is compared with the fixture's
  // reading because the window manager may move the window; the size must be the 200 by 100 asked
  // for, without the frame.
  EXPECT_EQ(std::vector<int>(area, area + 4), std::vector<int>(expected, expected + 4));
  EXPECT_EQ(area[2], 200);
  EXPECT_EQ(area[3], 100);
  m_fixture.DestroyWindow(lines);
  // From here on the handle is stale: reading and activating have to return false.
  EXPECT_FALSE(ReadDisplayWindowArea(lines, area));
  EXPECT_FALSE(ActivateDisplayWindow(lines));
}

TEST_F(OwnDesktopDisplay, ActivatingAnIconifiedWindowShowsIt) {
  const uint64_t window = m_fixture.CreateWindow("to restore", 100, 100, 150, 120, 4);
  // A second window gives the desktop something else to have active, so the wait for the first one
  // to become active below means more.
  const uint64_t other = m_fixture.CreateWindow("on top", 300, 100, 150, 120, 5);
  ASSERT_NE(window, 0u);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(m_fixture.Iconify(window));
  EXPECT_TRUE(IsDisplayWindowIconic(window));
  ASSERT_TRUE(ActivateDisplayWindow(window));
  EXPECT_TRUE(m_fixture.WaitViewable(window));
  EXPECT_TRUE(m_fixture.WaitActive(window));
  // The iconic state is kept by the window manager and may change later than the mapping and the
  // focus, so it is polled too.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !IsDisplayWindowIconic(window); }));
}

TEST_F(OwnDesktopDisplay, DesktopCaptureEqualsTheScreen) {
  ASSERT_NE(m_fixture.CreateWindow("pattern", 100, 80, 300, 200, 6), 0u);
  // Covers the whole screen and odd-sized parts around the window, in shared and private memory,
  // once with padded rows. The full-size cases fit a screen of 1920 by 1080.
  const struct {
    int x, y, width, height;
    bool shared;
    int64_t pitch;
  } cases[] = {
      {0, 0, 1920, 1080, true, 0},  {90, 70, 333, 211, true, 0},    {90, 70, 333, 211, false, 0},
      {91, 71, 101, 51, true, 500}, {0, 0, 1920, 1080, false, 0},
  };
  // One capture serves all the cases, so it also has to cope with targets that change in size,
  // pitch and kind of memory from call to call.
  DisplayCapture capture;
  for (const auto& c : cases) {
    CaptureBuffer buffer(c.width, c.height, c.shared, c.pitch);
    // The window manager may still be drawing the new window's frame: the
    // two reads agree once the screen is still.
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
      // Both reads are repeated in each round, as a screen reading from an earlier round could be
      // out of date.
      return capture.CaptureArea(c.x, c.y, buffer.Target()) == displayCaptured &&
             buffer.Pixels() == m_fixture.ScreenPixels(c.x, c.y, c.width, c.height);
    })) << c.x << "," << c.width;
  }
}

TEST_F(OwnDesktopDisplay, AreaPartlyOffTheScreenIsBlackThere) {
  ASSERT_NE(m_fixture.CreateWindow("corner", 0, 0, 100, 100, 7), 0u);
  CaptureBuffer buffer(200, 100, true);
  DisplayCapture capture;
  auto matches = [&] {
    // From (1820, 1030) a screen of 1920 by 1080 has only 100 columns and 50 rows left; the other
    // pixels of the 200 by 100 target lie outside it.
    const std::vector<uint32_t> screen = m_fixture.ScreenPixels(1820, 1030, 100, 50);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        // The screen block is 100 pixels wide and the buffer 200, so the index uses 100 as its row
        // length. The condition is tested first and keeps the index inside the block.
        const uint32_t expected = x < 100 && y < 50 ? screen[static_cast<size_t>(y) * 100 + x] : 0;
        if (buffer.Pixel(x, y) != expected) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(ZorvikTest::WaitUntil(
      [&] { return capture.CaptureArea(1820, 1030, buffer.Target()) == displayCaptured && matches(); }));
  // The left edge plus the width of 200 exceeds the 32-bit range, so the overlap cannot be worked
  // out in plain int. An area wholly off the screen still counts as captured, and it is black.
  ASSERT_EQ(capture.CaptureArea(INT32_MAX - 10, -5000, buffer.Target()), displayCaptured);
  EXPECT_EQ(buffer.Pixel(0, 0), 0u);
}

// The colour expected at a pixel depends on the seed and on its place in the window, so a shifted
// capture or pixels of another window fail. The buffer must be the size of the window.
bool HasPattern(const CaptureBuffer& buffer, uint32_t seed) {
  for (int y = 0; y < buffer.Target().height; ++y) {
    for (int x = 0; x < buffer.Target().width; ++x) {
      if (buffer.Pixel(x, y) != XFixture::PatternPixel(seed, x, y)) {
        return false;
      }
    }
  }
  return true;
}

TEST_F(OwnDesktopDisplay, CoveredWindowCapturesItsOwnPixels) {
  const uint64_t covered = m_fixture.CreateWindow("covered", 200, 200, 240, 160, 8);
  ASSERT_NE(covered, 0u);
  // As placed, the second window hides 220 by 140 pixels of the first, from (220, 220) to the
  // first one's lower right corner. A copy of the screen would show seed 9 there.
  ASSERT_NE(m_fixture.CreateWindow("cover", 220, 220, 300, 200, 9), 0u);
  for (bool shared : {true, false}) {
    CaptureBuffer buffer(240, 160, shared);
    DisplayCapture capture;
    // The window repaints what was covered once it is kept off screen.
    EXPECT_TRUE(ZorvikTest::WaitUntil(
        [&] { return capture.CaptureWindow(covered, buffer.Target()) == displayCaptured && HasPattern(buffer, 8); }))
        << "shared " << shared;
    // A target of another size is refused until it fits again.
    CaptureBuffer wrong(100, 100, shared);
    EXPECT_EQ(capture.CaptureWindow(covered, wrong.Target()), displayCaptureFailed);
  }
  DisplayCapture capture;
  CaptureBuffer buffer(240, 160, true);
  m_fixture.DestroyWindow(covered);
  // A window that no longer exists, or never did, has a status of its own, apart from the failure
  // given for a target of the wrong size.
  EXPECT_EQ(capture.CaptureWindow(covered, buffer.Target()), displayWindowGone);
  EXPECT_EQ(capture.CaptureWindow(0x7FFFFFF, buffer.Target()), displayWindowGone);
}

// Fills a rectangle of window with a connection of the test's own (the
// fixture repaints whole windows).
void DrawRect(uint64_t window, int x, int y, int width, int height, unsigned long rgb) {
  // A failed assertion leaves only this function, not the calling test. Coordinates count from the
  // window's own corner.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  GC gc = XCreateGC(display, static_cast<Window>(window), 0, nullptr);
  // The colour is used directly as a pixel value, which fits a display with red, green and blue in
  // the three low bytes, the layout Pixel() reads too.
  XSetForeground(display, gc, rgb);
  XFillRectangle(display, static_cast<Window>(window), gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XFreeGC(display, gc);
  // Waits until the server has handled the drawing, so the rectangle is on its way to the watchers
  // when the function returns.
  XSync(display, False);
  XCloseDisplay(display);
}

// Waits until the display reports no more changes of the target.
// The target shows no change for 300 ms on end: the window manager redraws
// a new window's frame when it gives it the focus, which on a loaded
// machine may come well after the first quiet reading.
bool WaitForNoChanges(DisplayCapture& capture, uint64_t window, int x, int y, int width, int height) {
  auto quietSince = std::chrono::steady_clock::now();
  return ZorvikTest::WaitUntil([&] {
    std::vector<DisplayRect> changes;
    const auto now = std::chrono::steady_clock::now();
    // A false result, such as that of the call which starts a watch, restarts the 300 ms just as a
    // reported change does. The changes read here are used up, so after success the next ones come
    // from later drawing.
    if (!capture.TakeChanges(window, x, y, width, height, changes) || !changes.empty()) {
      quietSince = now;
      return false;
    }
    return now - quietSince >= std::chrono::milliseconds(300);
  });
}

// Whether the changes cover the rectangle.
bool Covers(const std::vector<DisplayRect>& changes, int x, int y, int width, int height) {
  // Tested pixel by pixel, because several rectangles may cover the area together while none does
  // so alone. Right and lower edges are exclusive: x = 10 with width 30 covers columns 10 to 39.
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      bool inside = false;
      for (const DisplayRect& change : changes) {
        inside |= column >= change.x && column < change.x + change.width && row >= change.y &&
                  row < change.y + change.height;
      }
      if (!inside) {
        return false;
      }
    }
  }
  return true;
}

TEST_F(OwnDesktopDisplay, ChangesOfAnAreaAndOfAWindowAreWhatWasDrawn) {
  const uint64_t window = m_fixture.CreateWindow("changes", 300, 200, 240, 160, 12);
  ASSERT_NE(window, 0u);
  int area[4];
  // The window manager may have put the window elsewhere than asked, so the expected place is
  // worked out from the real area.
  ASSERT_TRUE(m_fixture.WindowArea(window, area));
  DisplayCapture capture;
  std::vector<DisplayRect> changes;
  // The first call of a target starts the watch: read it all.
  EXPECT_FALSE(capture.TakeChanges(0, 200, 100, 800, 600, changes));
  ASSERT_TRUE(WaitForNoChanges(capture, 0, 200, 100, 800, 600));
  // A rectangle drawn in the window: its place in the area's coordinates,
  // clipped to the area, and only around it.
  DrawRect(window, 10, 20, 30, 40, 0x336699);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    // Screen position of the window, minus the corner of the watched area, plus the offset of the
    // drawing. For a window that stayed at (300, 200) this gives 300 - 200 + 10 = 110 and 200 -
    // 100 + 20 = 120.
    return capture.TakeChanges(0, 200, 100, 800, 600, changes) && Covers(changes, area[0] - 200 + 10, area[1] - 100 + 20, 30, 40);
  }));
  for (const DisplayRect& change : changes) {
    EXPECT_GE(change.x, 0);
    EXPECT_GE(change.y, 0);
    EXPECT_LE(change.x + change.width, 800);
    EXPECT_LE(change.y + change.height, 600);
    // No rectangle may exceed the 1200 pixels drawn, so reporting the whole window, 38400 pixels,
    // would fail.
    EXPECT_LE(change.width * change.height, 30 * 40) << change.x << "," << change.y;
  }
  ASSERT_TRUE(WaitForNoChanges(capture, 0, 200, 100, 800, 600));

  // The window as the target: in its own coordinates. Rows of it read alone
  // leave the others as they were.
  changes.clear();
  // Changing the target from the screen area to the window begins a new watch, so the first call
  // returns false again and the quiet wait has to be repeated.
  EXPECT_FALSE(capture.TakeChanges(window, 0, 0, 240, 160, changes));
  ASSERT_TRUE(WaitForNoChanges(capture, window, 0, 0, 240, 160));
  DrawRect(window, 100, 50, 20, 10, 0xCC8800);
  changes.clear();
  ASSERT_TRUE(ZorvikTest::WaitUntil(
      [&] { return capture.TakeChanges(window, 0, 0, 240, 160, changes) && Covers(changes, 100, 50, 20, 10); }));
  CaptureBuffer buffer(240, 160, true);
  // The last two arguments are the first row and the number of rows: 50 and 10 read rows 50 to 59,
  // exactly those of the rectangle. Rows 49 and 60 of the fresh buffer therefore stay 0.
  ASSERT_EQ(capture.CaptureWindow(window, buffer.Target(), 50, 10), displayCaptured);
  EXPECT_EQ(buffer.Pixel(105, 55), 0xCC8800u);
  for (const DisplayRect& change : changes) {
    EXPECT_LE(change.width * change.height, 30 * 40) << change.x << "," << change.y;
  }
  EXPECT_EQ(buffer.Pixel(105, 49), 0u);
  EXPECT_EQ(buffer.Pixel(105, 60), 0u);
  // The area starts at the window's corner, so buffer and window coordinates agree. Rows 0 to 59
  // are filled this time and row 60 stays as it was.
  ASSERT_EQ(capture.CaptureArea(area[0], area[1], buffer.Target(), 0, 60), displayCaptured);
  EXPECT_EQ(buffer.Pixel(5, 5), XFixture::PatternPixel(12, 5, 5));
  EXPECT_EQ(buffer.Pixel(105, 55), 0xCC8800u);
  EXPECT_EQ(buffer.Pixel(5, 60), 0u);
  // 150 + 11 is 161, one row more than the target has, so the call is refused.
  EXPECT_EQ(capture.CaptureArea(0, 0, buffer.Target(), 150, 11), displayCaptureFailed);
  // A window that does not exist cannot be watched.
  EXPECT_FALSE(capture.TakeChanges(0x7FFFFFF, 0, 0, 240, 160, changes));
  // The second call is the telling one: the first returns false for a good target as well.
  EXPECT_FALSE(capture.TakeChanges(0x7FFFFFF, 0, 0, 240, 160, changes));
}

TEST_F(OwnDesktopDisplay, WithoutDamageChangesCannotBeTold) {
  // The setting outlives this test, so it is put back at the end. The inner block destroys the
  // capture before that happens.
  SetCaptureDamageLibrary("libXdamage-absent.so");
  {
    DisplayCapture capture;
    std::vector<DisplayRect> changes;
    CaptureBuffer buffer(16, 16, true);
    EXPECT_EQ(capture.CaptureArea(0, 0, buffer.Target()), displayCaptured);
    EXPECT_FALSE(capture.TakeChanges(0, 0, 0, 16, 16, changes));
    // Called twice because a first call returns false even when changes can be watched. Capturing
    // itself works without the library.
    EXPECT_FALSE(capture.TakeChanges(0, 0, 0, 16, 16, changes));
    EXPECT_EQ(capture.ReadChangeState(), displayChangesUnknown);
  }
  SetCaptureDamageLibrary(nullptr);
}

TEST_F(OwnDesktopDisplay, TheListenerHearsOfAChangeWithoutACallOfTheCapture) {
  const uint64_t window = m_fixture.CreateWindow("listener", 300, 200, 240, 160, 14);
  ASSERT_NE(window, 0u);
  DisplayCapture capture;
  // Atomic because the count goes up while the test thread is only waiting, outside any call of
  // the capture.
  std::atomic<int> heard{0};
  capture.SetChangeListener([](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &heard);
  std::vector<DisplayRect> changes;
  // Nothing to tell before the watch begins.
  EXPECT_EQ(capture.ReadChangeState(), displayChangesUnknown);
  EXPECT_FALSE(capture.TakeChanges(window, 0, 0, 240, 160, changes));
  ASSERT_TRUE(WaitForNoChanges(capture, window, 0, 0, 240, 160));
  EXPECT_EQ(capture.ReadChangeState(), displayUnchanged);
  // The notice reader hears the drawing while the test waits without a
  // call of the capture; the change then waits for TakeChanges.
  const int before = heard.load();
  DrawRect(window, 10, 10, 8, 8, 0x446688);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return heard.load() > before; }));
  EXPECT_EQ(capture.ReadChangeState(), displayChanged);
  // Takes the change just reported. Otherwise the displayChanged awaited after the next drawing
  // could still be the old one.
  ASSERT_TRUE(WaitForNoChanges(capture, window, 0, 0, 240, 160));
  // Stopped: a change is still told, but no longer heard.
  capture.SetChangeListener(nullptr, nullptr);
  // Read after the listener is removed, so notices that came in before that are part of the number
  // compared at the end.
  const int stopped = heard.load();
  DrawRect(window, 30, 10, 8, 8, 0x886644);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return capture.ReadChangeState() == displayChanged; }));
  EXPECT_EQ(heard.load(), stopped);
}

TEST_F(OwnDesktopDisplay, TheCaptureConnectionWatchesTheCursor) {
  const uint64_t window = m_fixture.CreateWindow("cursor", 100, 100, 200, 150, 13);
  ASSERT_NE(window, 0u);
  int area[4];
  ASSERT_TRUE(m_fixture.WindowArea(window, area));
  uint64_t serial = 0;
  // No serial can be read before a capture has made its connection; the first CaptureArea below
  // does that.
  EXPECT_FALSE(ReadCapturedCursorSerial(serial));
  DisplayCapture capture;
  CaptureBuffer buffer(16, 16, true);
  ASSERT_EQ(capture.CaptureArea(0, 0, buffer.Target()), displayCaptured);
  ASSERT_TRUE(ReadCapturedCursorSerial(serial));
  DisplayCursorImage image;
  // The pixels are allocated with the function passed in, so the caller owns them and releases
  // them with its counterpart, free.
  ASSERT_TRUE(ReadDisplayCursor(image, std::malloc));
  std::free(image.pixels);
  EXPECT_EQ(serial, image.serial);
  // A cursor of the window's own under the pointer: the display reports it.
  std::vector<uint32_t> pixels(24 * 24, 0xFF00FF00u);
  ASSERT_TRUE(m_fixture.SetCursor(window, pixels.data(), 24, 24, 1, 2));
  // A window's cursor shows only while the pointer is over it; (50, 50) lies well inside the 200
  // by 150 window.
  m_fixture.WarpPointer(area[0] + 50, area[1] + 50);
  uint64_t changed = serial;
  // The notice arrives some time after the move, so the serial is polled until it can be read and
  // differs from the first.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return ReadCapturedCursorSerial(changed) && changed != serial; }));
  ASSERT_TRUE(ReadDisplayCursor(image, std::malloc));
  std::free(image.pixels);
  EXPECT_EQ(changed, image.serial);
}

TEST_F(OwnDesktopDisplay, IconifiedWindowIsNotCaptured) {
  const uint64_t window = m_fixture.CreateWindow("iconic", 200, 200, 64, 64, 10);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(m_fixture.Iconify(window));
  CaptureBuffer buffer(64, 64, true);
  DisplayCapture capture;
  // The window still exists, so the status is the general failure and not displayWindowGone.
  EXPECT_EQ(capture.CaptureWindow(window, buffer.Target()), displayCaptureFailed);
}

TEST_F(OwnDesktopDisplay, SharedImageMemoryIsCapturedInPlace) {
  void* data = zglAllocSharedImageMemory(64 * 32 * 4);
  int id = -1;
  const void* base = nullptr;
  ASSERT_TRUE(zglGetSharedImageMemory(data, &id, &base));
  EXPECT_GE(id, 0);
  EXPECT_EQ(zglGetImageMemorySize(data), 64 * 32 * 4);
  ASSERT_NE(m_fixture.CreateWindow("memory", 0, 0, 64, 32, 11), 0u);
  int area[4];
  // The window just created is taken to be the topmost one; its real position is read since a
  // frame may have shifted it from (0, 0).
  ASSERT_TRUE(m_fixture.WindowArea(m_fixture.StackingTopFirst()[0], area));
  DisplayCapture capture;
  // The pitch of 256 is 64 pixels of 4 bytes. Id and base come from the lookup above, so the
  // capture can write straight into the image memory.
  const DisplayCaptureTarget target{static_cast<uint8_t*>(data), 64, 32, 256, id, base};
  ASSERT_EQ(capture.CaptureArea(area[0], area[1], target), displayCaptured);
  // Last pixel of the image: 31 * 256 + 63 * 4 = 8188, the final four of its 8192 bytes. It
  // matches only if pitch and row order are right.
  const uint8_t* p = static_cast<uint8_t*>(data) + 31 * 256 + 63 * 4;
  EXPECT_EQ(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], XFixture::PatternPixel(11, 63, 31));
  zglReleaseImageMemory(data);
  void* plain = zglAllocImageMemory(16);
  // Ordinary image memory has no shared id, and the lookup has to say so instead of failing in
  // another way; null gets the same answer.
  EXPECT_FALSE(zglGetSharedImageMemory(plain, &id, &base));
  EXPECT_FALSE(zglGetSharedImageMemory(nullptr, &id, &base));
  zglReleaseImageMemory(plain);
}

// Adds a raised and focused window that receives the injected input and logs it. Tests start with
// an empty event log, so they can count events from zero.
class OwnDesktopInput : public OwnDesktopDisplay {
 protected:
  void SetUp() override {
    OwnDesktopDisplay::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be asked for here
    // before the fixture is used.
    if (IsSkipped()) {
      return;
    }
    m_window = m_fixture.CreateWindow("input", 400, 300, 320, 240, 12);
    ASSERT_NE(m_window, 0u);
    m_fixture.Raise(m_window);
    ASSERT_TRUE(m_fixture.WaitActive(m_window));
    ASSERT_TRUE(m_fixture.WindowArea(m_window, m_area));
    // Focus arrives before the first key can.
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
      for (const XFixtureEvent& e : m_fixture.Events()) {
        if (e.type == XFixtureEvent::focusIn && e.window == m_window) {
          return true;
        }
      }
      return false;
    }));
    m_fixture.ClearEvents();
  }

  // The events of the window of the given types, in order.
  std::vector<XFixtureEvent> Logged(size_t count, std::vector<XFixtureEvent::Type> types) {
    std::vector<XFixtureEvent> matching;
    // The list is rebuilt from the whole log in each round, so no event is counted twice. The wait
    // ends at count events or more, and on a timeout what was found is returned, so callers must
    // check the size themselves.
    ZorvikTest::WaitUntil([&] {
      matching.clear();
      for (const XFixtureEvent& e : m_fixture.Events()) {
        if (e.window == m_window && std::find(types.begin(), types.end(), e.type) != types.end()) {
          matching.push_back(e);
        }
      }
      return matching.size() >= count;
    });
    return matching;
  }

  uint64_t m_window = 0;
  int m_area[4] = {};
};

TEST_F(OwnDesktopInput, PointerMovesAndButtons) {
  ASSERT_TRUE(InjectPointerMove(m_area[0] + 10, m_area[1] + 20));
  std::vector<XFixtureEvent> motion = Logged(1, {XFixtureEvent::motion});
  ASSERT_FALSE(motion.empty());
  // Events carry positions within the window, while the injection takes screen positions; the
  // window's corner makes the difference.
  EXPECT_EQ(motion.back().x, 10);
  EXPECT_EQ(motion.back().y, 20);
  ASSERT_TRUE(InjectPointerMoveBy(5, -3));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    const std::vector<XFixtureEvent> all = Logged(2, {XFixtureEvent::motion});
    // The relative move starts from (10, 20): 10 + 5 = 15 and 20 - 3 = 17.
    return all.size() >= 2 && all.back().x == 15 && all.back().y == 17;
  }));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ReadDisplayPointer(x, y));
  EXPECT_EQ(x, m_area[0] + 15);
  EXPECT_EQ(y, m_area[1] + 17);
  // X button numbers: 2 is the middle button, 3 the right one, and 4 a step of the wheel, which is
  // also sent as a press and a release. Six buttons make the 12 events expected below.
  for (unsigned button : {1u, 3u, 2u, 8u, 9u, 4u}) {
    ASSERT_TRUE(InjectPointerButton(button, true));
    ASSERT_TRUE(InjectPointerButton(button, false));
  }
  const std::vector<XFixtureEvent> buttons = Logged(12, {XFixtureEvent::buttonPress, XFixtureEvent::buttonRelease});
  ASSERT_EQ(buttons.size(), 12u);
  const unsigned order[] = {1, 3, 2, 8, 9, 4};
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Two events belong to each button, so event 5 is order[2], button 2, and its odd index makes
    // it the release.
    EXPECT_EQ(buttons[i].button, order[i / 2]);
    EXPECT_EQ(buttons[i].type, i % 2 == 0 ? XFixtureEvent::buttonPress : XFixtureEvent::buttonRelease);
  }
}

TEST_F(OwnDesktopInput, KeysIncludingOnesTheMapLacks) {
  // A key symbol that no key carries gets a spare key code while it is used.
  const uint32_t lacking = VirtualKeySymbol(0xF3);
  ASSERT_TRUE(InjectVirtualKey(0x41, true));
  ASSERT_TRUE(InjectVirtualKey(0x41, false));
  ASSERT_TRUE(InjectVirtualKey(0xF3, true));
  ASSERT_TRUE(InjectVirtualKey(0xF3, false));
  // The code of the right Shift key must arrive as XK_Shift_R and not as the left one.
  ASSERT_TRUE(InjectVirtualKey(0xA1, true));
  ASSERT_TRUE(InjectVirtualKey(0xA1, false));
  // Releases of keys that are up are not sent.
  EXPECT_FALSE(InjectVirtualKey(0xA1, false));
  // This code has no key symbol, as the table test shows, so there is nothing to send.
  EXPECT_FALSE(InjectVirtualKey(0x07, true));
  const std::vector<XFixtureEvent> keys = Logged(6, {XFixtureEvent::keyPress, XFixtureEvent::keyRelease});
  // Three keys, pressed and released, give six events. One more would mean that a refused call had
  // reached the window.
  ASSERT_EQ(keys.size(), 6u);
  const uint32_t expected[] = {XK_a, XK_a, lacking, lacking, XK_Shift_R, XK_Shift_R};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].keysym, expected[i]) << i;
    EXPECT_EQ(keys[i].type, i % 2 == 0 ? XFixtureEvent::keyPress : XFixtureEvent::keyRelease);
  }
}

}  // namespace
