// Stereo output of an OpenGL window on the test desktop: the methods a
// window switches between, and what the screen shows when the frame loop
// composes the two eye images (read back with XGetImage); and the window's
// render contexts: a painter's frame lands the same pixels from the frame
// loop, from a thread that paints directly and from one that paints
// off-screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/window/zgl_window_interfaces.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "gl_test_support.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace {

using ZorvikGL::ZGLOpenGLWindowProducer;
using ZorvikTest::WaitUntil;

// Clears the right view one colour and the left another through the render
// context the window's frame hands it; a mono frame gets a third.
class EyeViewPaint : public ZorvikGL::ZGLPaintInterface {
 public:
  static constexpr uint32_t kMono = 0x40A040;
  static constexpr uint32_t kRight = 0x30C060;
  static constexpr uint32_t kLeft = 0xE04080;
  void Paint(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface* context) override {
    const int view = context->CurrentParallaxView();
    const uint32_t rgb = view == ZorvikGL::s3dRightView ? kRight : view == ZorvikGL::s3dLeftView ? kLeft : kMono;
    context->FillClearTarget(0xFF000000 | rgb, 0);
  }
};

// A background and a rectangle (0xRRGGBB) in a mono frame.
class RectanglePaint : public ZorvikGL::ZGLPaintInterface {
 public:
  static constexpr uint32_t kBackground = 0x305070;
  static constexpr uint32_t kRectangle = 0xE0A040;
  RectanglePaint(uint32_t background, uint32_t rectangle) : m_background(background), m_rectangle(rectangle) {}
  void Paint(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface* context) override {
    while (hold.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    context->FillClearTarget(0xFF000000 | m_background, 0);
    context->FillRectangle(10, 20, 30, 40, 0xFF000000 | m_rectangle, 0, 0);
  }
  static uint32_t Expected(int x, int y) { return x >= 10 && x < 40 && y >= 20 && y < 60 ? kRectangle : kBackground; }
  // While set, a frame that paints waits here (before it draws anything).
  std::atomic<bool> hold{false};

 private:
  uint32_t m_background;
  uint32_t m_rectangle;
};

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
    ASSERT_EQ(Window().CreateWindow(u"stereo", m_nWidth, m_nHeight, 0, nullptr), 0);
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
      SetPaint(nullptr);
      m_pWindow->CloseWindow();
      m_pWindow.reset();
      SSystem::Finalize();
    }
  }
  ZorvikGL::ZGLWindow& Window() { return *m_pWindow; }
  // The painter of the window's frames (the painters outlive them:
  // TearDown takes the painter away).
  void SetPaint(ZorvikGL::ZGLPaintInterface* paint) {
    ASSERT_EQ(Window().Lock(SSystem::WAIT_INFINITE), 0);
    Window().SetPaintInterface(paint);
    Window().Unlock();
    Window().PostUpdate(nullptr);
  }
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
  // Until the client area shows what expected(x, y) gives at every pixel
  // (asking for frames meanwhile).
  template <class Expected>
  bool ScreenShows(Expected expected) {
    return WaitUntil([&] {
      Window().PostUpdate(nullptr);
      int area[4] = {};
      const std::vector<uint32_t> pixels = Screen(area);
      if (pixels.size() != size_t(area[2]) * size_t(area[3]) || pixels.empty()) {
        return false;
      }
      for (int y = 0; y < area[3]; ++y) {
        for (int x = 0; x < area[2]; ++x) {
          if (!Near(pixels[size_t(y * area[2] + x)], expected(x, y))) {
            return false;
          }
        }
      }
      return true;
    });
  }

  int32_t m_nWidth = kWidth;
  int32_t m_nHeight = kHeight;
  EyeViewPaint m_eyes;
  RectanglePaint m_frame{RectanglePaint::kBackground, RectanglePaint::kRectangle};
  RectanglePaint m_grey{0x808080, 0x808080};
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
  // A thread that holds no lock of the window's reads the parity while the
  // window's thread changes it, and sees it turn over too.
  std::atomic<bool> stop{false}, turned{false};
  std::thread watcher([&] {
    while (!stop.load() && !turned.load()) {
      turned = m_producer->GetStereoLineParity() != parity;
      std::this_thread::yield();
    }
  });
  MoveTo(100, 101);
  const bool moved = WaitUntil([&] { return m_x.WindowArea(m_xid, area) && area[1] == top + 1; });
  const bool seen = moved && WaitUntil([&] { return turned.load(); });
  stop = true;
  watcher.join();
  ASSERT_TRUE(moved);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(WaitUntil([&] { return m_producer->GetStereoLineParity() != parity; }));
  EXPECT_TRUE(WaitUntil(rowsFollowTheScreen));
}

TEST_F(StereoWindowTest, APainterOfEachViewShowsMonoTheAnaglyphAndInterleavedRows) {
  SetPaint(&m_eyes);
  int area[4] = {};
  auto everywhere = [&](uint32_t expected) {
    return WaitUntil([&] {
      Window().PostUpdate(nullptr);
      const std::vector<uint32_t> pixels = Screen(area);
      return !pixels.empty() &&
             std::all_of(pixels.begin(), pixels.end(), [&](uint32_t pixel) { return Near(pixel, expected); });
    });
  };
  EXPECT_TRUE(everywhere(EyeViewPaint::kMono));
  // blue: the mean; green: the right eye's; red: the left eye's r/2 + g/4 + b/4.
  ASSERT_EQ(Window().SetStereoDisplayMode(u"AnaglyphView", 0), 0);
  EXPECT_TRUE(everywhere(uint32_t(0xE0 / 2 + 0x40 / 4 + 0x80 / 4) << 16 | 0xC0 << 8 | (0x60 + 0x80) / 2));
  // Interleaved: even screen rows show the right eye, odd ones the left,
  // wherever the client area starts.
  ASSERT_EQ(Window().SetStereoDisplayMode(u"InterleavedView", 0), 0);
  std::vector<uint32_t> pixels;
  auto rowsFollowTheScreen = [&] {
    Window().PostUpdate(nullptr);
    pixels = Screen(area);
    if (pixels.empty()) {
      return false;
    }
    for (int row = 0; row < area[3]; ++row) {
      const uint32_t expected = (area[1] + row) % 2 == 0 ? EyeViewPaint::kRight : EyeViewPaint::kLeft;
      if (!Near(pixels[size_t(row * area[2] + area[2] / 2)], expected)) {
        return false;
      }
    }
    return true;
  };
  MoveTo(100, 100);
  ASSERT_TRUE(SettledArea(area));
  ASSERT_TRUE(WaitUntil(rowsFollowTheScreen));
  const int top = area[1];
  const uint32_t firstRow = pixels[size_t(area[2] / 2)];
  // One row down: the window's rows toggle their eyes.
  MoveTo(100, 101);
  ASSERT_TRUE(WaitUntil([&] { return m_x.WindowArea(m_xid, area) && area[1] == top + 1; }));
  EXPECT_TRUE(WaitUntil(rowsFollowTheScreen));
  EXPECT_FALSE(Near(pixels[size_t(area[2] / 2)], firstRow));
}

// A window whose client area and display are 1280 × 720.
class WideStereoWindowTest : public StereoWindowTest {
 protected:
  WideStereoWindowTest() {
    m_nWidth = 1280;
    m_nHeight = 720;
  }
};

TEST_F(WideStereoWindowTest, SideBySideFitsEachEyeIntoItsHalfAndDoublesTheDisplayWidth) {
  SetPaint(&m_eyes);
  int32_t mono[2];
  m_producer->GetDisplaySize(mono);
  ASSERT_EQ(mono[0], 1280);
  ASSERT_EQ(Window().SetStereoDisplayMode(u"SideBySide", 0x04), 0);
  // The 1280 × 720 eye in its 640-wide half: 640 × 360 at (0, 180).
  const ZorvikGL::ZGLStereoEyeLayout& eye = m_producer->GetStereoLayout();
  EXPECT_EQ(eye.width, 640);
  EXPECT_EQ(eye.height, 360);
  EXPECT_EQ(eye.x, 0);
  EXPECT_EQ(eye.y, 180);
  int32_t doubled[2];
  m_producer->GetDisplaySize(doubled);
  EXPECT_EQ(doubled[0], 2 * mono[0]);
  EXPECT_EQ(doubled[1], mono[1]);
  int area[4] = {};
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(WaitUntil([&] {
    Window().PostUpdate(nullptr);
    pixels = Screen(area);
    if (area[2] != 1280 || area[3] != 720 || pixels.size() != size_t(1280) * 720) {
      return false;
    }
    auto at = [&](int x, int y) { return pixels[size_t(y * 1280 + x)]; };
    return Near(at(320, 179), 0) && Near(at(0, 180), EyeViewPaint::kLeft) && Near(at(639, 539), EyeViewPaint::kLeft) &&
           Near(at(640, 180), EyeViewPaint::kRight) && Near(at(1279, 539), EyeViewPaint::kRight) &&
           Near(at(960, 540), 0);
  }));
}

TEST_F(StereoWindowTest, APaintersFrameIsTheSameFromTheFrameLoopDirectAndOffScreen) {
  SetPaint(&m_frame);
  ASSERT_TRUE(ScreenShows(RectanglePaint::Expected));

  // This thread, holding the window while the frame loop waits for it,
  // attaches the window's context, paints and presents the frame itself.
  SetPaint(&m_grey);
  ASSERT_TRUE(ScreenShows([](int, int) { return 0x808080u; }));
  ASSERT_EQ(Window().Lock(SSystem::WAIT_INFINITE), 0);
  ZorvikGL::S3DRenderContextInterface* context =
      m_producer->GetRenderContext(&Window(), false, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(context, m_producer->GetRenderer(ZGLOpenGLWindowProducer::rendererScene));
  if (context != nullptr) {
    m_frame.Paint(&Window(), context);
    m_producer->ReleaseRenderContext(&Window(), context, false);
  }
  m_producer->EndFrame(&Window(), false, false);
  EXPECT_TRUE(ScreenShows(RectanglePaint::Expected));
  Window().Unlock();

  // While this thread holds the context, a painter on another thread
  // records off-screen. Released here, its frame is drawn at once and shown
  // by the frame loop's next frame; the frame after that waits in its
  // painter until the screen was read.
  ASSERT_TRUE(ScreenShows([](int, int) { return 0x808080u; }));
  // (Between two frames of the frame loop.)
  ASSERT_TRUE(WaitUntil([&] { return m_producer->AttachGLCurrent() == 0; }));
  ZorvikGL::S3DRenderContextInterface* recorded = nullptr;
  std::thread painter([&] {
    recorded = m_producer->GetRenderContext(&Window(), false, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (recorded != nullptr) {
      m_frame.Paint(&Window(), recorded);
    }
  });
  painter.join();
  EXPECT_EQ(recorded, m_producer->GetRenderer(ZGLOpenGLWindowProducer::rendererOffscreen));
  m_producer->ReleaseRenderContext(&Window(), recorded, false);
  m_producer->EndFrame(&Window(), false, false);
  EXPECT_TRUE(m_producer->IsFramePending());
  m_grey.hold = true;
  EXPECT_EQ(m_producer->DetachGLCurrent(), 0);
  EXPECT_TRUE(WaitUntil([&] {
    Window().PostUpdate(nullptr);
    return !m_producer->IsFramePending();
  }));
  EXPECT_TRUE(ScreenShows(RectanglePaint::Expected));
  m_grey.hold = false;
}

TEST_F(StereoWindowTest, SideBySideShowsEachEyeInItsHalfFittedAndThroughTheLens) {
  SetPaint(&m_eyes);
  // Fitted: the 160 × 120 eye in an 80-wide half is 80 × 60 at (0, 30);
  // the left eye on the left, the right one on the right.
  ASSERT_EQ(Window().SetStereoDisplayMode(u"SideBySide", 0x04), 0);
  EXPECT_TRUE(ScreenShows([](int x, int y) -> uint32_t {
    if (y < 30 || y >= 90) {
      return 0;
    }
    return x < 80 ? EyeViewPaint::kLeft : EyeViewPaint::kRight;
  }));
  // Through the lens (k0 1.1, k1 -0.1): the middle of each eye's top edge
  // moves up from row 30 to 27.75, the corners stay; the rows above stay
  // black.
  ASSERT_EQ(Window().SetStereoDisplayMode(u"SideBySide", 0x24), 0);
  ASSERT_GT(m_producer->GetStereoLayout().columns, 0);
  EXPECT_TRUE(WaitUntil([&] {
    Window().PostUpdate(nullptr);
    int area[4] = {};
    const std::vector<uint32_t> pixels = Screen(area);
    if (area[2] != kWidth || area[3] != kHeight || pixels.size() != size_t(kWidth) * kHeight) {
      return false;
    }
    auto at = [&](int x, int y) { return pixels[size_t(y * kWidth + x)]; };
    return Near(at(40, 60), EyeViewPaint::kLeft) && Near(at(120, 60), EyeViewPaint::kRight) &&
           Near(at(40, 28), EyeViewPaint::kLeft) && Near(at(120, 28), EyeViewPaint::kRight) && Near(at(40, 25), 0) &&
           Near(at(120, 110), 0);
  }));
}

}  // namespace
