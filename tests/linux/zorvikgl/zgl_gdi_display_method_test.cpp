// The GDI display methods: the anaglyph and interleaved compositions as
// tables on images (byte orders, odd widths, exchanged eyes), the
// interleaved parity that follows the window's place on the screen, frames
// presented through real windows and read back from the screen, and the
// window's switch to and from a display method by stereo method name.
#include "linux/zorvikgl/zgl_gdi_display_method.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "support/wait_until.h"
#include "window_test_support.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

// An image of one colour per pixel, given as bytes in memory order.
void FillImage(ZGLImage& image, int width, int height, uint32_t format, uint32_t (*pixel)(int x, int y)) {
  ASSERT_EQ(image.CreateBuffer(width, height, format, 32), 0);
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      reinterpret_cast<uint32_t*>(pixels + y * info.pitchLine)[x] = pixel(x, y);
    }
  }
  image.UnlockBuffer(lockWrite);
}

uint32_t PixelOf(ZGLImage& image, int x, int y) {
  ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, lockRead, nullptr);
  const uint32_t value = reinterpret_cast<const uint32_t*>(pixels + y * info.pitchLine)[x];
  image.UnlockBuffer(lockRead);
  return value;
}

class GdiMethodTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// Words are 0xAARRGGBB as B, G, R, A bytes; formatBGR words hold R in the
// low byte.
TEST_F(GdiMethodTest, AnaglyphTakesEachChannelFromItsEye) {
  struct Case {
    const char* what;
    uint32_t format;
    uint32_t right, left;  // first and second image, in the format's byte order
    uint32_t composed;     // B, G, R, A
  } cases[] = {
      {"white and white", formatARGB, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FDFFFF},
      {"black right, white left", formatARGB, 0xFF000000, 0xFFFFFFFF, 0x00FD007F},
      {"white and white, R G B A bytes", formatABGR, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FDFFFF},
      {"black right, white left, R G B A bytes", formatABGR, 0xFF000000, 0xFFFFFFFF, 0x00FD007F},
      // Red 200 right, blue 100 left: blue (0 + 100) / 2, green 0, red 100 / 4.
      {"colours", formatARGB, 0xFFC80000, 0xFF000064, 0x00190032},
      {"the same colours, R G B A bytes", formatABGR, 0xFF0000C8, 0xFF640000, 0x00190032},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static uint32_t right, left;
    right = c.right;
    left = c.left;
    ZGLImage first, second, composed;
    FillImage(first, 3, 2, c.format, [](int, int) { return right; });
    FillImage(second, 3, 2, c.format, [](int, int) { return left; });
    FillImage(composed, 3, 2, formatARGB, [](int, int) { return 0u; });
    ASSERT_TRUE(ZGLAnaglyphGDIDisplayMethod::Compose(composed, first, second));
    EXPECT_EQ(PixelOf(composed, 2, 1), c.composed);
  }
  // Sizes or depths that differ leave the composed image as it stands.
  ZGLImage first, second, composed;
  FillImage(first, 3, 2, formatARGB, [](int, int) { return 0xFFFFFFFFu; });
  FillImage(second, 4, 2, formatARGB, [](int, int) { return 0xFFFFFFFFu; });
  FillImage(composed, 3, 2, formatARGB, [](int, int) { return 0x12345678u; });
  EXPECT_FALSE(ZGLAnaglyphGDIDisplayMethod::Compose(composed, first, second));
  EXPECT_EQ(PixelOf(composed, 0, 0), 0x12345678u);
}

TEST_F(GdiMethodTest, InterleavingTakesRowsOrColumnsAlternately) {
  ZGLImage even, odd, evenRGB, composed;
  FillImage(even, 5, 4, formatARGB, [](int x, int y) { return 0xFF000000u | uint32_t(y << 8 | x); });
  FillImage(odd, 5, 4, formatARGB, [](int x, int y) { return 0xFF800000u | uint32_t(y << 8 | x); });
  // R, G, B, A bytes: red in the low byte.
  FillImage(evenRGB, 5, 4, formatABGR, [](int x, int) { return 0xFF000000u | uint32_t(x); });
  FillImage(composed, 5, 4, formatARGB, [](int, int) { return 0u; });
  auto run = [&](bool columns, ZGLImage& e) {
    ZGLImageInfo oi{}, ei{}, di{};
    uint8_t* out = composed.LockBuffer(&oi, lockReadWrite, nullptr);
    const uint8_t* ep = e.LockBuffer(&ei, lockRead, nullptr);
    const uint8_t* dp = odd.LockBuffer(&di, lockRead, nullptr);
    if (columns) {
      ZGLInterleavedGDIDisplayMethod::InterleaveColumns(oi, out, ei, ep, di, dp);
    } else {
      ZGLInterleavedGDIDisplayMethod::InterleaveRows(oi, out, ei, ep, di, dp);
    }
    composed.UnlockBuffer(lockReadWrite);
    e.UnlockBuffer(lockRead);
    odd.UnlockBuffer(lockRead);
  };
  run(false, even);
  EXPECT_EQ(PixelOf(composed, 3, 0), 0xFF000003u);
  EXPECT_EQ(PixelOf(composed, 3, 1), 0xFF800103u);
  EXPECT_EQ(PixelOf(composed, 3, 2), 0xFF000203u);
  run(true, even);
  EXPECT_EQ(PixelOf(composed, 0, 1), 0xFF000100u);
  EXPECT_EQ(PixelOf(composed, 1, 1), 0xFF800101u);
  EXPECT_EQ(PixelOf(composed, 4, 3), 0xFF000304u) << "an odd width ends with the even source";
  // An R, G, B, A even source comes out B, G, R, A.
  run(true, evenRGB);
  EXPECT_EQ(PixelOf(composed, 2, 0), 0xFF020000u);
}

class GdiMethodDesktopTest : public ZorvikTest::DesktopTest {
 protected:
  uint64_t XidOf(ZGLGenericWindow& window) {
    return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window.GetWindowHandle()));
  }
};

// Counts the updates posted to it.
class CountingWindow : public ZGLGenericWindow {
 public:
  int PostUpdate(const int32_t* rect) override {
    updates.fetch_add(1);
    return ZGLGenericWindow::PostUpdate(rect);
  }
  std::atomic<int> updates{0};
};

TEST_F(GdiMethodDesktopTest, InterleavedParityFollowsTheWindowsScreenRow) {
  CountingWindow window;
  ASSERT_EQ(window.InitWindowPosition(200, 100, nullptr), 0);
  ASSERT_EQ(window.CreateWindow(u"parity", 64, 48, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  ZGLInterleavedGDIDisplayMethod method;
  auto moved = [&] {
    window.CallMethodOnUIThread(
        [](ZGLGenericWindow* w, void* m) {
          static_cast<ZGLInterleavedGDIDisplayMethod*>(m)->OnWindowMoved(w);
          return 0;
        },
        &method);
  };
  int x = 0, y = 0;
  m_display.ClientOrigin(xid, x, y);
  moved();
  EXPECT_EQ(method.GetParity(), uint32_t(y & 1) * 2);
  const int before = window.updates.load();
  moved();
  EXPECT_EQ(window.updates.load(), before) << "the same place repaints nothing";
  EXPECT_EQ(method.SetStereoDisplayMode(&window, u"InterleavedView", 0, 0), 0);
  EXPECT_EQ(window.updates.load(), before) << "nor does the same parameter";
  EXPECT_EQ(method.SetStereoDisplayMode(&window, u"AnaglyphView", 0, 0), -1);
  // One row down: the eyes change rows, with one update.
  m_display.Move(xid, 200, 101);
  ASSERT_TRUE(WaitUntil([&] {
    int nx = 0, ny = 0;
    m_display.ClientOrigin(xid, nx, ny);
    return ny == y + 1;
  }));
  moved();
  EXPECT_EQ(method.GetParity(), uint32_t((y + 1) & 1) * 2);
  EXPECT_EQ(window.updates.load(), before + 1);
  // High bits recompute and repaint.
  EXPECT_EQ(method.SetStereoDisplayMode(&window, u"InterleavedView", 0, 1), 0);
  EXPECT_GE(window.updates.load(), before + 2);
  EXPECT_EQ(window.CloseWindow(), 0);
}

// Frames composed and put into the window, read back from the screen.
TEST_F(GdiMethodDesktopTest, PresentedFramesReachTheScreen) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"present", 8, 6, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  ZGLAnaglyphGDIDisplayMethod anaglyph;
  ZGLInterleavedGDIDisplayMethod interleaved;
  ZGLImage white, black;
  FillImage(white, 8, 6, formatARGB, [](int, int) { return 0xFFFFFFFFu; });
  FillImage(black, 8, 6, formatARGB, [](int, int) { return 0xFF000000u; });
  struct Call {
    ZGLWindowDisplayMethod* method;
    ZGLImage* first;
    ZGLImage* second;
  };
  auto present = [&](ZGLWindowDisplayMethod* method, ZGLImage* first, ZGLImage* second) {
    Call call{method, first, second};
    return window.CallMethodOnUIThread(
        [](ZGLGenericWindow* w, void* argument) {
          auto* c = static_cast<Call*>(argument);
          c->method->OnClientSizeChanged(w, 8, 6);
          c->method->OnWindowMoved(w);
          return c->method->Present(w, c->first, c->second);
        },
        &call);
  };
  EXPECT_EQ(present(&anaglyph, &black, &white), 0);
  EXPECT_TRUE(WaitUntil([&] { return m_display.Pixel(xid, 3, 3) == 0xFFFD007Fu; }));
  // Without a second image the first shows as it is.
  EXPECT_EQ(present(&anaglyph, &white, nullptr), 0);
  EXPECT_TRUE(WaitUntil([&] { return m_display.Pixel(xid, 3, 3) == 0xFFFFFFFFu; }));
  int x = 0, y = 0;
  m_display.ClientOrigin(xid, x, y);
  EXPECT_EQ(present(&interleaved, &black, &white), 0);
  // Even screen rows show the right eye (black), odd ones the left.
  const uint32_t rowZero = y % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
  const uint32_t rowOne = y % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
  EXPECT_TRUE(WaitUntil([&] { return m_display.Pixel(xid, 2, 0) == rowZero && m_display.Pixel(xid, 2, 1) == rowOne; }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

// A stereo method the producer cannot show: the window wraps its producer
// in a display-method producer; a name without a method unwraps it.
TEST_F(GdiMethodDesktopTest, WindowSwitchesToAndFromADisplayMethodByName) {
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  EXPECT_FALSE(window.IsSupportedStereoDisplayMode(u"AnaglyphView"));
  ASSERT_EQ(window.CreateWindow(u"stereo", 64, 48, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(XidOf(window)); }));
  EXPECT_EQ(window.SetStereoDisplayMode(u"AnaglyphView", 0), 0);
  EXPECT_TRUE(window.IsSupportedStereoDisplayMode(u"AnaglyphView"));
  EXPECT_FALSE(window.IsSupportedStereoDisplayMode(u"InterleavedView"));
  EXPECT_EQ(window.SetStereoDisplayMode(u"InterleavedView", 1), 0);
  EXPECT_TRUE(window.IsSupportedStereoDisplayMode(u"InterleavedView"));
  // No method of that name (no device for it here): back to the producer alone.
  EXPECT_NE(window.SetStereoDisplayMode(u"NVStereoBLT", 0), 0);
  EXPECT_FALSE(window.IsSupportedStereoDisplayMode(u"InterleavedView"));
  const int frames = producer->frames.load();
  window.PostUpdate(nullptr);
  EXPECT_TRUE(WaitUntil([&] { return producer->frames.load() > frames; }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace
