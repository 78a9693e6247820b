// The display side of a generic window on the test desktop: the monitor's
// display mode changed for full screen and put back, where windows are
// created and reported, the pointer in display coordinates, the icon from
// the settings, layered windows and full screen given up to other programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/system/s_environment.h"
#include "common/system/s_initialize.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_display_windows.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "support/wait_until.h"
#include "window_test_support.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

class WindowDisplayTest : public ZorvikTest::DesktopTest {
 protected:
  uint64_t XidOf(ZGLGenericWindow& window) {
    return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window.GetWindowHandle()));
  }
  bool HasState(uint64_t xid, const char* state) {
    const std::vector<uint64_t> states = m_display.Property32(xid, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), m_display.AtomOf(state)) != states.end();
  }
  bool Covers(uint64_t xid, int width, int height) {
    int x = 0, y = 0, w = 0, h = 0;
    const bool covers = WaitUntil([&] {
      m_display.ClientOrigin(xid, x, y);
      return m_display.Size(xid, w, h) && x == 0 && y == 0 && w == width && h == height;
    });
    if (!covers) {
      ADD_FAILURE() << "window at " << x << "," << y << " " << w << "x" << h << (HasState(xid, "_NET_WM_STATE_FULLSCREEN") ? " full screen" : "") << (HasState(xid, "_NET_WM_STATE_HIDDEN") ? " hidden" : "");
    }
    return covers;
  }
  static bool ScreenIs(int width, int height) {
    return WaitUntil([&] {
      int32_t w = 0, h = 0;
      return ZPlatform::ReadDisplayScreenSize(w, h) && w == width && h == height;
    });
  }
};

// The test desktop's screen has one mode; the test lends it a second one of
// 800 x 600 at 60 Hz for its own time.
class LentDisplayMode {
 public:
  LentDisplayMode() {
    m_ok = Run("xrandr --newmode zorvik_800x600 40 800 840 968 1056 600 601 605 628") &&
           Run("xrandr --addmode screen zorvik_800x600");
  }
  ~LentDisplayMode() {
    Run("xrandr --output screen --mode 1920x1080");
    Run("xrandr --delmode screen zorvik_800x600");
    Run("xrandr --rmmode zorvik_800x600");
  }
  bool ok() const { return m_ok; }

 private:
  static bool Run(const char* command) {
    return std::system((std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
  }
  bool m_ok;
};

TEST_F(WindowDisplayTest, FullScreenChangesTheDisplayModeOnlyWhenAllowedAndAlwaysPutsItBack) {
  LentDisplayMode mode;
  ASSERT_TRUE(mode.ok()) << "xrandr could not add a mode to the test screen";
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateDisplay(u"mode", modeWindow, 800, 600, 0, 0), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  EXPECT_EQ(window.GetMonitorFrequency(), 0);  // the screen's own mode has no timings

  // Not allowed: the window covers the monitor as it is.
  EXPECT_EQ(window.ChangeCooperationLevel(modeFullScreen), 0);
  EXPECT_TRUE(Covers(xid, 1920, 1080));
  EXPECT_EQ(window.ChangeCooperationLevel(modeWindow), 0);

  // Allowed while in full screen: it enters again, at the display's size.
  EXPECT_EQ(window.ChangeCooperationLevel(modeFullScreen), 0);
  EXPECT_EQ(window.EnableChangePhysicalMode(true), 0);
  EXPECT_TRUE(ScreenIs(800, 600));
  EXPECT_TRUE(Covers(xid, 800, 600));
  EXPECT_EQ(window.GetMonitorFrequency(), 60);
  EXPECT_EQ(window.ChangeCooperationLevel(modeWindow), 0);
  EXPECT_TRUE(ScreenIs(1920, 1080));

  // A window that goes in full screen gives the mode back too.
  EXPECT_EQ(window.ChangeCooperationLevel(modeExclusive), 0);
  EXPECT_TRUE(ScreenIs(800, 600));
  EXPECT_EQ(window.CloseWindow(), 0);
  EXPECT_TRUE(ScreenIs(1920, 1080));
  // The window manager has the whole screen again before the next test.
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<uint64_t> area = m_display.Property32(m_display.Root(), "_NET_WORKAREA");
    return area.size() >= 4 && area[2] == 1920 && area[3] == 1080;
  }));
}

// InitWindowPosition places the frame's corner, sizes a resizable window
// and is kept inside the work area; GetNormalWindowPosition reports the
// whole window, also while it is in full screen.
TEST_F(WindowDisplayTest, GivenPositionPlacesTheWindowAndTheNormalPositionReportsIt) {
  ZGLGenericWindow window;
  int32_t point[2] = {-1, -1}, size[2] = {-1, -1};
  EXPECT_EQ(window.GetNormalWindowPosition(point, size), 1);
  const int32_t exterior[2] = {500, 400};
  window.SetOptionalFlags(flagVariableWindowSize);
  EXPECT_EQ(window.InitWindowPosition(100, 80, exterior), 0);
  ASSERT_EQ(window.CreateWindow(u"placed", 320, 240, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid) && m_display.Property32(xid, "_NET_FRAME_EXTENTS").size() == 4; }));
  const std::vector<uint64_t> frame = m_display.Property32(xid, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  int cx = 0, cy = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m_display.ClientOrigin(xid, cx, cy);
    return cx == 100 + int(frame[0]) && cy == 80 + int(frame[2]);
  })) << "client at " << cx << "," << cy;
  int w = 0, h = 0;
  EXPECT_TRUE(m_display.Size(xid, w, h));
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 400);
  const int32_t whole[2] = {500 + int32_t(frame[0] + frame[1]), 400 + int32_t(frame[2] + frame[3])};
  for (int level : {modeWindow, modeFullScreen}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(window.ChangeCooperationLevel(level), 0);
    if (level > 2) {
      EXPECT_TRUE(Covers(xid, 1920, 1080));
    }
    EXPECT_EQ(window.GetNormalWindowPosition(point, size), 0);
    EXPECT_EQ(point[0], 100);
    EXPECT_EQ(point[1], 80);
    EXPECT_EQ(size[0], whole[0]);
    EXPECT_EQ(size[1], whole[1]);
  }
  EXPECT_EQ(window.CloseWindow(), 0);

  // Given beyond the screen's corner, the window comes back inside.
  ASSERT_TRUE(m_display.WaitForWindowManager());
  ZGLGenericWindow outside;
  EXPECT_EQ(outside.InitWindowPosition(1800, 1000, nullptr), 0);
  ASSERT_EQ(outside.CreateWindow(u"outside", 640, 480, 0, nullptr), 0);
  const uint64_t other = XidOf(outside);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(other); }));
  EXPECT_TRUE(WaitUntil([&] {
    m_display.ClientOrigin(other, cx, cy);
    // The frame widens the window by a few pixels.
    return cx >= 1920 - 640 && cx <= 1920 - 640 + 16 && cy >= 1080 - 480 && cy <= 1080 - 480 + 40;
  })) << "client at " << cx << "," << cy;
  EXPECT_EQ(outside.CloseWindow(), 0);
}

// The pointer in display coordinates: the producer's transform maps them
// to client pixels, the window's place to the screen.
TEST_F(WindowDisplayTest, CursorPositionGoesThroughTheDisplayTransform) {
  auto* producer = new ZorvikTest::RecordingProducer;
  producer->transform[0] = producer->transform[3] = 2;  // display x 2 = client
  ZGLGenericWindow window(producer);
  ASSERT_EQ(window.CreateWindow(u"cursor", 640, 480, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  int cx = 0, cy = 0;
  m_display.ClientOrigin(xid, cx, cy);
  EXPECT_EQ(window.MoveCursorPosition(10, 20, 0), 0);
  int32_t screen[2] = {0, 0};
  EXPECT_TRUE(WaitUntil([&] {
    ZPlatform::ReadDisplayPointer(screen[0], screen[1]);
    return screen[0] == cx + 20 && screen[1] == cy + 40;
  })) << screen[0] << "," << screen[1];
  int32_t point[2] = {0, 0};
  EXPECT_EQ(window.GetCursorPosition(point, 0), 0);
  EXPECT_EQ(point[0], 10);
  EXPECT_EQ(point[1], 20);
  double display[2] = {5, 7};
  window.ScreenPositionFromClient(display);
  EXPECT_EQ(display[0], cx + 10);
  EXPECT_EQ(display[1], cy + 14);
  window.ClientPositionFromScreen(display);
  EXPECT_EQ(display[0], 5);
  EXPECT_EQ(display[1], 7);
  EXPECT_EQ(window.CloseWindow(), 0);

  // Without a window the point is the screen's.
  ZGLGenericWindow none;
  EXPECT_EQ(none.MoveCursorPosition(300, 200, 0), 0);
  EXPECT_TRUE(WaitUntil([&] {
    none.GetCursorPosition(point, 0);
    return point[0] == 300 && point[1] == 200;
  }));
}

// The settings name the icon file; the window manager gets its pixels.
class IconEnvironment : public SSystem::SEnvironment {
 public:
  bool GetEnvironmentString(SSystem::SString& value, const char16_t* path) override {
    if (SSystem::SString(path) != u"veldrin\\icon\\src") {
      return false;
    }
    value = m_path;
    return true;
  }
  SSystem::SString m_path;
};

TEST_F(WindowDisplayTest, IconFromTheSettingsReachesTheWindowManager) {
  const std::string file = ::testing::TempDir() + "zorvik_window_icon.png";
  ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZGLImageEncoderManager::RegisterDefaultEncoders();
  {
    ZGLImage icon;
    ASSERT_EQ(icon.CreateBuffer(4, 2, formatARGB, 32), 0);
    ZGLImageInfo info{};
    uint8_t* pixels = icon.LockBuffer(&info, lockWrite, nullptr);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 2; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(pixels + y * info.pitchLine);
      for (int x = 0; x < 4; ++x) {
        row[x] = 0xFF000000u | uint32_t(x * 0x40) << 16 | uint32_t(y * 0x80);
      }
    }
    icon.UnlockBuffer(lockWrite);
    ASSERT_EQ(icon.SaveImageFile(SSystem::SString(file.c_str()).GetString()), 0);
  }
  auto* environment = new IconEnvironment;
  environment->m_path = SSystem::SString(file.c_str());
  ASSERT_TRUE(SSystem::SEnvironmentInterface::SetDefault(environment));
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"icon", 320, 240, 0, nullptr), 0);
  std::vector<uint64_t> icon;
  EXPECT_TRUE(WaitUntil([&] {
    icon = m_display.Property32(XidOf(window), "_NET_WM_ICON");
    return icon.size() == 2u + 8u;
  }));
  ASSERT_EQ(icon.size(), 2u + 8u);
  EXPECT_EQ(icon[0], 4u);
  EXPECT_EQ(icon[1], 2u);
  // Xlib hands 32-bit items over as (sign-extended) longs.
  EXPECT_EQ(icon[2 + 3] & 0xFFFFFFFFu, 0xFFC00000u);
  EXPECT_EQ(icon[2 + 4 + 1] & 0xFFFFFFFFu, 0xFF400080u);
  EXPECT_EQ(window.CloseWindow(), 0);
  delete environment;
  std::filesystem::remove(file);
  ZGLImageDecoderManager::DeleteDecoders();
  ZGLImageEncoderManager::DeleteEncoders();

  // No setting: not that icon (the window manager may give one of its own).
  ZGLGenericWindow plain;
  ASSERT_EQ(plain.CreateWindow(u"no icon", 320, 240, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(XidOf(plain)); }));
  const std::vector<uint64_t> other = m_display.Property32(XidOf(plain), "_NET_WM_ICON");
  EXPECT_TRUE(other.size() < 2 || other[0] != 4u);
  EXPECT_EQ(plain.CloseWindow(), 0);
}

// A layered window has an alpha channel; its colour image, at the client
// size, reaches the window with its alpha.
TEST_F(WindowDisplayTest, LayeredWindowShowsItsColourImageWithAlpha) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"layered", 64, 48, flagLayeredWindow, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  EXPECT_EQ(m_display.Depth(xid), 32);
  ZGLImage* color = window.GetLayeredColorImage();
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetWidth(), 64);
  EXPECT_EQ(color->GetHeight(), 48);
  EXPECT_EQ(window.GetLayeredSecondImage()->GetWidth(), 64);
  ZGLImageInfo info{};
  uint8_t* pixels = color->LockBuffer(&info, lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 48; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * info.pitchLine);
    for (int x = 0; x < 64; ++x) {
      row[x] = x < 32 ? 0x80402010u : 0xFF00FF00u;  // premultiplied half-transparent, opaque green
    }
  }
  color->UnlockBuffer(lockWrite);
  window.CallMethodOnUIThread(
      [](ZGLGenericWindow* w, void*) {
        w->UpdateLayeredWindow();
        return 0;
      },
      nullptr);
  EXPECT_TRUE(WaitUntil([&] { return m_display.Pixel(xid, 5, 5) == 0x80402010u; }));
  EXPECT_EQ(m_display.Pixel(xid, 40, 30), 0xFF00FF00u);
  EXPECT_EQ(window.CloseWindow(), 0);

  ZGLGenericWindow plain;
  ASSERT_EQ(plain.CreateWindow(u"plain", 64, 48, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(XidOf(plain)); }));
  EXPECT_EQ(m_display.Depth(XidOf(plain)), 24);
  EXPECT_EQ(plain.GetLayeredColorImage(), nullptr);
  EXPECT_EQ(plain.CloseWindow(), 0);
}

// Another program taking the focus ends full screen and minimises the
// window; activated again, it is in full screen again.
TEST_F(WindowDisplayTest, FullScreenGivesWayToAnotherProgramAndComesBack) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateDisplay(u"give way", modeFullScreen, 640, 480, 0, 0), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  ASSERT_TRUE(Covers(xid, 1920, 1080));
  m_display.Focus(xid);
  ASSERT_TRUE(WaitUntil([&] { return window.IsWindowActive(); }));
  m_display.CreateFocusedWindow();
  EXPECT_TRUE(WaitUntil([&] { return !window.IsWindowActive(); }));
  EXPECT_TRUE(WaitUntil([&] { return HasState(xid, "_NET_WM_STATE_HIDDEN"); }));
  EXPECT_FALSE(HasState(xid, "_NET_WM_STATE_FULLSCREEN"));
  EXPECT_EQ(window.GetCooperationLevel(), modeFullScreen);
  m_display.Activate(xid);
  EXPECT_TRUE(WaitUntil([&] { return window.IsWindowActive(); }));
  EXPECT_TRUE(WaitUntil([&] { return HasState(xid, "_NET_WM_STATE_FULLSCREEN"); }));
  EXPECT_TRUE(Covers(xid, 1920, 1080));
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace
