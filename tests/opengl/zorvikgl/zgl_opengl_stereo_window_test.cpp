// Stereo output of an OpenGL window on the test desktop: the methods a
// window switches between, and what the screen shows when the frame loop
// composes the two eye images (read back with XGetImage).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "gl_test_support.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace {

using ZorvikGL::ZGLOpenGLWindowProducer;
using ZorvikTest::WaitUntil;

class StereoWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_x.Open()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    m_pWindow = std::make_unique<ZorvikGL::ZGLWindow>();
    ASSERT_EQ(Window().CreateWindow(u"stereo", kWidth, kHeight, 0, nullptr), 0);
    m_producer = vkl_cast<ZGLOpenGLWindowProducer>(m_pWindow.get());
    ASSERT_NE(m_producer, nullptr);
    m_xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(Window().GetWindowHandle()));
    ASSERT_TRUE(m_x.WaitViewable(m_xid));
    // The window's display has loaded the driver: it stays for the leak
    // check at exit.
    ZorvikTest::KeepGLDriversLoaded();
  }
  void TearDown() override {
    if (m_pWindow != nullptr) {
      m_pWindow->CloseWindow();
      m_pWindow.reset();
      SSystem::Finalize();
    }
  }
  ZorvikGL::ZGLWindow& Window() { return *m_pWindow; }

  // Paints an eye image one colour (0xRRGGBB) under the window lock.
  void PaintEye(int index, uint32_t rgb) {
    ASSERT_EQ(Window().Lock(SSystem::WAIT_INFINITE), 0);
    ZorvikGL::ZGLImageObject* image = m_producer->GetStereoEyeImage(index);
    ZorvikGL::ZGLImageBuffer* buffer = image != nullptr ? image->GetImageBuffer() : nullptr;
    if (buffer != nullptr) {
      const uint8_t bytes[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF};
      for (int32_t y = 0; y < buffer->height; ++y) {
        for (int32_t x = 0; x < buffer->width; ++x) {
          std::memcpy(buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, bytes, 4);
        }
      }
      image->NotifyBufferUpdate(nullptr);
    }
    Window().Unlock();
    ASSERT_NE(buffer, nullptr);
    Window().PostUpdate(nullptr);
  }
  // The window's client area as the screen shows it (0xRRGGBB, rows from
  // the top).
  std::vector<uint32_t> Screen(int area[4]) {
    if (!m_x.WindowArea(m_xid, area)) {
      return {};
    }
    return m_x.ScreenPixels(area[0], area[1], area[2], area[3]);
  }
  // Moves the window (its frame) on its UI thread.
  void MoveTo(int32_t x, int32_t y) {
    struct Place {
      int32_t x, y;
    } place{x, y};
    Window().CallMethodOnUIThread(
        [](ZorvikGL::ZGLGenericWindow* window, void* argument) {
          const auto* p = static_cast<Place*>(argument);
          ZPlatform::MoveNativeWindow(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()), p->x, p->y);
          return 0;
        },
        &place);
  }
  // The client area once the window manager has stopped moving it: the
  // same in two reads 200 ms apart.
  bool SettledArea(int area[4]) {
    return WaitUntil([&] {
      int first[4] = {};
      if (!m_x.WindowArea(m_xid, first)) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return m_x.WindowArea(m_xid, area) && std::equal(first, first + 4, area);
    });
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
        return false;
      }
    }
    return true;
  }

  ZorvikTest::XFixture m_x;
  std::unique_ptr<ZorvikGL::ZGLWindow> m_pWindow;
  ZGLOpenGLWindowProducer* m_producer = nullptr;
  uint64_t m_xid = 0;
};

TEST_F(StereoWindowTest, MethodsSwitchAndUnknownOnesLeaveTheWindowMono) {
  EXPECT_TRUE(Window().IsSupportedStereoDisplayMode(u"AnaglyphView"));
  EXPECT_TRUE(Window().IsSupportedStereoDisplayMode(u"SideBySide"));
  EXPECT_TRUE(Window().IsSupportedStereoDisplayMode(u""));
  EXPECT_FALSE(Window().IsSupportedStereoDisplayMode(u"Hologram"));
  if (!m_producer->GetCapabilities().quadBufferStereo) {
    // Nothing can be switched on without stereo buffers: no success.
    EXPECT_FALSE(Window().IsSupportedStereoDisplayMode(u"OpenGLQuadBuffer"));
    EXPECT_EQ(m_producer->SetStereoDisplayMode(&Window(), u"OpenGLQuadBuffer", 0, 0), -1);
    EXPECT_FALSE(m_producer->IsStereoDisplayActive());
  }
  EXPECT_EQ(Window().SetStereoDisplayMode(u"AnaglyphView", 0), 0);
  EXPECT_EQ(m_producer->GetStereoMode(), ZGLOpenGLWindowProducer::stereoAnaglyph);
  EXPECT_TRUE(m_producer->IsStereoDisplayActive());
  EXPECT_NE(m_producer->GetStereoEyeImage(ZGLOpenGLWindowProducer::stereoLeftColor), nullptr);
  EXPECT_EQ(m_producer->SetStereoDisplayMode(&Window(), u"", 0, 0), 0);
  EXPECT_EQ(m_producer->GetStereoMode(), ZGLOpenGLWindowProducer::stereoNone);
  EXPECT_EQ(Window().SetStereoDisplayMode(u"InterleavedView", 0), 0);
  EXPECT_EQ(m_producer->SetStereoDisplayMode(&Window(), u"Hologram", 0, 0), -1);
  EXPECT_EQ(m_producer->GetStereoMode(), ZGLOpenGLWindowProducer::stereoNone);
  EXPECT_FALSE(m_producer->IsStereoDisplayActive());
  // Side by side fitting the eye: the display reports twice its width.
  int32_t mono[2];
  m_producer->GetDisplaySize(mono);
  EXPECT_EQ(Window().SetStereoDisplayMode(u"SideBySide", 0x04), 0);
  int32_t doubled[2];
  m_producer->GetDisplaySize(doubled);
  EXPECT_EQ(doubled[0], 2 * mono[0]);
  EXPECT_EQ(doubled[1], mono[1]);
  int32_t rect[4];
  EXPECT_TRUE(m_producer->GetInternalDisplayRect(rect));
}

TEST_F(StereoWindowTest, TheAnaglyphOnTheScreenHasTheGDIAnaglyphsColours) {
  ASSERT_EQ(Window().SetStereoDisplayMode(u"AnaglyphView", 0), 0);
  PaintEye(ZGLOpenGLWindowProducer::stereoRightColor, 0x30C060);
  PaintEye(ZGLOpenGLWindowProducer::stereoLeftColor, 0xE04080);
  const uint32_t expected = uint32_t(0xE0 / 2 + 0x40 / 4 + 0x80 / 4) << 16 | 0xC0 << 8 | (0x60 + 0x80) / 2;
  int area[4] = {};
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(WaitUntil([&] {
    Window().PostUpdate(nullptr);
    pixels = Screen(area);
    return !pixels.empty() && Near(pixels[pixels.size() / 2 + 5], expected) && Near(pixels[3], expected);
  })) << std::hex << (pixels.empty() ? 0 : pixels[pixels.size() / 2 + 5]) << " " << expected;
  // Back to mono: the composition stops.
  EXPECT_EQ(Window().SetStereoDisplayMode(u"", 0), 0);
  EXPECT_FALSE(m_producer->IsStereoDisplayActive());
}

TEST_F(StereoWindowTest, InterleavedRowsFollowTheScreenRowsAsTheWindowMoves) {
  ASSERT_EQ(Window().SetStereoDisplayMode(u"InterleavedView", 0), 0);
  PaintEye(ZGLOpenGLWindowProducer::stereoRightColor, 0xFF0000);
  PaintEye(ZGLOpenGLWindowProducer::stereoLeftColor, 0x0000FF);
  // Even screen rows show the right eye, odd ones the left, wherever the
  // client area starts.
  auto rowsFollowTheScreen = [&] {
    Window().PostUpdate(nullptr);
    int area[4] = {};
    const std::vector<uint32_t> pixels = Screen(area);
    if (pixels.empty()) {
      return false;
    }
    for (int row = 2; row < 6; ++row) {
      const uint32_t expected = (area[1] + row) % 2 == 0 ? 0xFF0000u : 0x0000FFu;
      if (!Near(pixels[size_t(row * area[2] + 4)], expected)) {
        return false;
      }
    }
    return true;
  };
  // Moved to a known place, then one row down: the parity turns over and
  // the screen rows keep their eyes.
  int area[4] = {};
  MoveTo(100, 100);
  ASSERT_TRUE(SettledArea(area));
  EXPECT_TRUE(WaitUntil(rowsFollowTheScreen));
  const int top = area[1];
  const uint32_t parity = m_producer->GetStereoLineParity();
  MoveTo(100, 101);
  ASSERT_TRUE(WaitUntil([&] { return m_x.WindowArea(m_xid, area) && area[1] == top + 1; }));
  EXPECT_TRUE(WaitUntil([&] { return m_producer->GetStereoLineParity() != parity; }));
  EXPECT_TRUE(WaitUntil(rowsFollowTheScreen));
}

}  // namespace
