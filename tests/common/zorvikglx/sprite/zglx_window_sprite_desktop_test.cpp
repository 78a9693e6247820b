// A window sprite on an OpenGL window of the test desktop (Mesa's software
// renderer): what the screen shows of its tree matches the same tree drawn
// by the software painter; XTest clicks, wheel turns and keys reach the
// sprites under the pointer and in focus with their pointer indexes, hover
// leaves and capture; a scroller in press mode tells a click as one and
// drags its content; posted procedures and render-end events complete;
// a window closed from another thread stops the procedure queue cleanly;
// closing the window lets the GL objects of the buffers in its tree go on
// its GL thread, so sprites deleted after it leak nothing;
// images of every pixel size the engine keeps, at widths whose lines are and
// are not a whole number of 4-byte words, as a sprite's own image and as
// frames it shares with the image (an animation's, which the device cannot
// lay out anew), and 24-bit and 8-bit palette bitmap files as decoded, show
// as the software painter draws them.
// Its own desktop (OwnDesktop*): the tests move the pointer and the focus.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_procedure.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/bitmap_test_support.h"
#include "common/zorvikgl/image_formats_test_support.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_scroller.h"
#include "common/zorvikglx/sprite/zglx_sprite_multi_view.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "sprite_render_support.h"
#include "window_sprite_desktop_fixture.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

// Logs the events of the sprite it listens to as "name event detail".
class LogListener : public ZGLSpriteMouseListener {
 public:
  explicit LogListener(std::string name) : m_name(std::move(name)) {}
  bool OnButtonDown(ZGLSprite* sprite, double, double, uint64_t flags, uint64_t) override {
    Add("down " + std::to_string(flags));
    if (captureOnPress) {
      sprite->SetMouseCapture();
    }
    return true;
  }
  bool OnButtonUp(ZGLSprite* sprite, double, double, uint64_t flags, uint64_t) override {
    Add("up " + std::to_string(flags));
    if (captureOnPress) {
      sprite->ReleaseMouseCapture();
    }
    return true;
  }
  bool OnMouseMove(ZGLSprite*, double x, double, uint64_t, uint64_t) override {
    Add("move");
    lastX = x;
    return false;
  }
  void OnMouseLeave(ZGLSprite*, uint64_t, uint64_t) override { Add("leave"); }
  bool OnMouseWheel(ZGLSprite*, int delta, double, double, uint64_t, uint64_t) override {
    Add("wheel " + std::to_string(delta));
    return true;
  }
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.push_back(m_name + " " + text);
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& line : m_log) {
      if (line == text) {
        return true;
      }
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
  }
  bool captureOnPress = false;
  std::atomic<double> lastX{0};

 private:
  std::string m_name;
  std::mutex m_lock;
  std::vector<std::string> m_log;
};

class KeyLog : public ZGLSpriteKeyListener {
 public:
  bool OnKeyDown(ZGLSprite*, uint64_t key, uint64_t) override {
    keys.fetch_add(1);
    lastKey = key;
    return false;
  }
  std::atomic<int> keys{0};
  std::atomic<uint64_t> lastKey{0};
};

class FocusSprite : public ZGLSpriteRectangle {
 public:
  void OnSetKeyFocus() override { focused = true; }
  void OnKillKeyFocus() override {
    focused = false;
    ZGLSpriteRectangle::OnKillKeyFocus();
  }
  std::atomic<bool> focused{false};
};

template <class T = ZGLSpriteRectangle>
T* Rectangle(double x, double y, int width, int height, uint32_t argb) {
  auto* sprite = new T;
  sprite->SetRectStyle({width, height, argb});
  sprite->SetPosition(x, y);
  return sprite;
}

using sprite_desktop_test::OwnDesktopWindowSpriteTest;

// What the software painter draws of the window's tree (0xAARRGGBB). The
// window's frames walk the same tree: the painting takes the lock they take.
std::vector<uint32_t> SoftwarePicture(ZGLWindowSprite& window, int width, int height) {
  sprite_test::PaintingRenderer painter;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(width, height);
  painter.AttachTargetImage(target.get(), nullptr, nullptr);
  if (window.Lock(SSystem::WAIT_INFINITE) != 0) {
    return {};
  }
  ZGLSpriteWindowPaintInterface::PaintSprite(&window, &painter, true);
  window.Unlock();
  painter.DetachTargetImage();
  return paint_test::ReadPaintPixels(*target);
}

TEST_F(OwnDesktopWindowSpriteTest, TheScreenShowsTheTreeAsTheSoftwarePainterDrawsIt) {
  m_window->SetFillBackColor(0xFF203040, true);
  m_window->AddOwnedChild(Rectangle(20, 30, 60, 40, 0xFFE04020));
  ZGLSprite* turned = Rectangle(120, 40, 50, 30, 0xFF30C060);
  turned->SetCenterPosition(25, 15);
  turned->SetRotation(30);
  m_window->AddOwnedChild(turned);
  ZGLSprite* faded = Rectangle(60, 90, 100, 40, 0xFF4060F0);
  faded->SetTransparency(128);
  m_window->AddOwnedChild(faded);
  Open();
  ASSERT_TRUE(WaitForPresentedFrame());
  int area[4] = {};
  ASSERT_TRUE(m_x.WindowArea(m_xid, area));
  ASSERT_EQ(area[2], kWidth);
  ASSERT_EQ(area[3], kHeight);
  const std::vector<uint32_t> screen = m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));

  const std::vector<uint32_t> expected = SoftwarePicture(*m_window, kWidth, kHeight);
  ASSERT_EQ(expected.size(), screen.size());

  // Edges of the turned rectangle may round to the neighbouring pixel;
  // everything else is the same colour within a step of rounding.
  int differences = 0;
  for (size_t i = 0; i < screen.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((screen[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)) > 2) {
        ++differences;
        break;
      }
    }
  }
  EXPECT_LT(differences, 120) << "of " << screen.size();
  const struct {
    int x, y;
  } inside[] = {{5, 5}, {50, 50}, {145, 55}, {100, 110}, {190, 140}};
  for (const auto& p : inside) {
    const size_t i = size_t(p.y) * kWidth + p.x;
    EXPECT_EQ(screen[i] & 0xFFFFFF, expected[i] & 0xFFFFFF) << p.x << "," << p.y;
  }
  EXPECT_EQ(screen[5 * kWidth + 5] & 0xFFFFFF, 0x203040u);
}

TEST_F(OwnDesktopWindowSpriteTest, ClicksWheelAndHoverReachTheSpriteUnderThePointer) {
  ZGLSprite* left = Rectangle(10, 10, 80, 80, 0xFFE04020);
  ZGLSprite* right = Rectangle(110, 10, 80, 80, 0xFF30C060);
  LogListener leftLog("left"), rightLog("right");
  left->SetMouseListener(&leftLog);
  right->SetMouseListener(&rightLog);
  m_window->AddOwnedChild(left);
  m_window->AddOwnedChild(right);
  Open();
  PointAt(50, 50);
  ASSERT_TRUE(WaitUntil([&] { return leftLog.Has("left move"); }));
  Click(1);
  EXPECT_TRUE(WaitUntil([&] { return leftLog.Has("left down 0") && leftLog.Has("left up 0"); }));
  Click(3);
  EXPECT_TRUE(WaitUntil([&] { return leftLog.Has("left down 65536"); }));
  Click(4);  // one notch away from the user
  EXPECT_TRUE(WaitUntil([&] { return leftLog.Has("left wheel 256"); }));
  PointAt(150, 50);
  EXPECT_TRUE(WaitUntil([&] { return leftLog.Has("left leave") && rightLog.Has("right move"); }));
  Click(1);
  EXPECT_TRUE(WaitUntil([&] { return rightLog.Has("right down 0"); }));
  EXPECT_FALSE(leftLog.Has("left down 0") && rightLog.Has("right leave"));
  left->SetMouseListener(nullptr);
  right->SetMouseListener(nullptr);
}

TEST_F(OwnDesktopWindowSpriteTest, ACapturingSpriteKeepsThePointerUntilItReleasesIt) {
  ZGLSprite* left = Rectangle(10, 10, 80, 80, 0xFFE04020);
  ZGLSprite* right = Rectangle(110, 10, 80, 80, 0xFF30C060);
  LogListener leftLog("left"), rightLog("right");
  leftLog.captureOnPress = true;
  left->SetMouseListener(&leftLog);
  right->SetMouseListener(&rightLog);
  m_window->AddOwnedChild(left);
  m_window->AddOwnedChild(right);
  Open();
  PointAt(50, 50);
  m_display.Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return leftLog.Has("left down 0"); }));
  PointAt(150, 60);
  // The move over the right sprite still goes to the left one, in its own
  // coordinates (140 = 150 - 10).
  EXPECT_TRUE(WaitUntil([&] { return leftLog.lastX.load() == 140.0; }));
  EXPECT_FALSE(rightLog.Has("right move"));
  m_display.Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return leftLog.Has("left up 0"); }));
  PointAt(160, 60);
  EXPECT_TRUE(WaitUntil([&] { return rightLog.Has("right move"); }));
  left->SetMouseListener(nullptr);
  right->SetMouseListener(nullptr);
}

TEST_F(OwnDesktopWindowSpriteTest, TabMovesTheKeyFocusAndKeysReachTheFocusedSprite) {
  m_window->AddOwnedChild(Rectangle<FocusSprite>(10, 10, 40, 40, 0xFFE04020));
  m_window->AddOwnedChild(Rectangle<FocusSprite>(60, 10, 40, 40, 0xFF30C060));
  // Tab goes through the children in list order.
  auto* first = static_cast<FocusSprite*>(m_window->GetChildAt(0));
  auto* second = static_cast<FocusSprite*>(m_window->GetChildAt(1));
  KeyLog firstKeys, secondKeys;
  for (auto [sprite, keys] : {std::pair{first, &firstKeys}, std::pair{second, &secondKeys}}) {
    sprite->ModifyUIFlags(ZGLSprite::uiFocusable, 0);
    sprite->SetKeyListener(keys);
  }
  Open();
  const auto press = [&](uint32_t keysym) {
    m_display.Key(keysym, true);
    m_display.Key(keysym, false);
  };
  press(XK_Tab);
  ASSERT_TRUE(WaitUntil([&] { return first->focused.load(); }));
  press(XK_a);
  EXPECT_TRUE(WaitUntil([&] { return firstKeys.lastKey.load() == uint64_t('A'); }));
  EXPECT_EQ(secondKeys.keys.load(), 0);
  press(XK_Tab);
  ASSERT_TRUE(WaitUntil([&] { return second->focused.load() && !first->focused.load(); }));
  press(XK_b);
  EXPECT_TRUE(WaitUntil([&] { return secondKeys.lastKey.load() == uint64_t('B'); }));
  first->SetKeyListener(nullptr);
  second->SetKeyListener(nullptr);
}

// A child of scrolled content: counts the left presses it sees and the
// leaves that tell it to drop one.
class PressedChild : public ZGLSpriteRectangle {
 public:
  bool OnLButtonDown(double, double, uint64_t, uint64_t) override {
    presses.fetch_add(1);
    return false;
  }
  void OnMouseLeave(uint64_t flags, uint64_t extra) override {
    if ((flags & ZGLSprite::pointerSkipListener) != 0) {
      letGo.fetch_add(1);
    }
    ZGLSpriteRectangle::OnMouseLeave(flags, extra);
  }
  std::atomic<int> presses{0};
  std::atomic<int> letGo{0};
};

// What the scroller tells its listener: clicks as "up" and "down", and the
// number of scroll steps.
class ScrollLog : public ZGLSpriteMouseScrollerListener {
 public:
  bool OnButtonUp(ZGLSprite*, double, double, uint64_t, uint64_t) override {
    Add("up");
    return true;
  }
  bool OnButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override {
    Add("down");
    return true;
  }
  void OnScrolled(ZGLSprite*) override { scrolled.fetch_add(1); }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
  }
  std::atomic<int> scrolled{0};

 private:
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.push_back(text);
  }
  std::mutex m_lock;
  std::vector<std::string> m_log;
};

// Tall content under a vertical scroller in press mode: a press and release
// in place reaches the child and is told to the listener as a click; a
// press dragged 60 pixels up moves the content and makes the child let go,
// and its release reaches the listener as a plain button-up.
TEST_F(OwnDesktopWindowSpriteTest, AScrollerInPressModeTellsClicksAndDragsItsContent) {
  ZGLSprite* content = Rectangle(0, 0, kWidth, 600, 0xFF304050);
  auto* child = Rectangle<PressedChild>(20, 20, 80, 80, 0xFFE04020);
  content->AddOwnedChild(child);
  ScrollLog log;
  // Deleted under the window lock before the log goes, whatever fails.
  const auto unhook = [this](ZGLSpriteMouseScroller* scroller) {
    m_window->Lock(SSystem::WAIT_INFINITE);
    delete static_cast<ZGLSpriteMouseListener*>(scroller);
    m_window->Unlock();
  };
  std::unique_ptr<ZGLSpriteMouseScroller, decltype(unhook)> owned(new ZGLSpriteMouseScroller, unhook);
  ZGLSpriteMouseScroller* scroller = owned.get();
  scroller->SetPressMode(true);
  scroller->SetScrollFlags(ZGLSpriteMouseScroller::scrollVertical);
  scroller->SetBounds(0, kHeight - 600, 0, 0);
  scroller->SetFriction(0);  // no glide after the release
  scroller->SetListener(&log);
  content->SetMouseListener(scroller);
  m_window->AddOwnedChild(content);
  Open();
  const auto contentY = [&] {
    m_window->Lock(SSystem::WAIT_INFINITE);
    const double y = content->GetParameter().vDst.y;
    m_window->Unlock();
    return y;
  };

  PointAt(50, 60);
  Click(1);
  ASSERT_TRUE(WaitUntil([&] { return log.Log().size() == 2; }));
  EXPECT_EQ(log.Log(), (std::vector<std::string>{"up", "down"}));
  EXPECT_EQ(child->presses.load(), 1) << "the child saw the press";
  EXPECT_EQ(child->letGo.load(), 0);
  EXPECT_EQ(contentY(), 0.0);

  log.Clear();
  PointAt(50, 90);
  m_display.Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return child->presses.load() == 2; }));
  PointAt(50, 60);
  PointAt(50, 30);
  ASSERT_TRUE(WaitUntil([&] { return contentY() == -60.0; })) << contentY();
  EXPECT_EQ(child->letGo.load(), 1) << "past the click threshold the child lets go, once";
  m_display.Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    m_window->Lock(SSystem::WAIT_INFINITE);
    const bool dragging = scroller->IsDragging();
    m_window->Unlock();
    return !dragging;
  }));
  // The release is passed on as it came, not told as a click.
  EXPECT_EQ(log.Log(), std::vector<std::string>{"up"});
  EXPECT_GE(log.scrolled.load(), 2);
  EXPECT_EQ(contentY(), -60.0);
}

// Adds a child under the window sprite's lock, as a script thread would.
class AddChildProcedure : public SSystem::SProcedure {
 public:
  explicit AddChildProcedure(ZGLWindowSprite* window) : m_pWindow(window) {}
  void Run() override {
    m_pWindow->Lock(SSystem::WAIT_INFINITE);
    m_pWindow->AddOwnedChild(Rectangle(0, 0, 10, 10, 0xFFFFFFFF));
    m_pWindow->Unlock();
  }

 private:
  ZGLWindowSprite* m_pWindow;
};

TEST_F(OwnDesktopWindowSpriteTest, PostedProceduresAndRenderEndEventsCompleteWhileTheWindowRuns) {
  Open();
  for (int i = 0; i < 20; ++i) {
    m_window->PostProcedure(new AddChildProcedure(m_window.get()), nullptr, true, false);
  }
  EXPECT_EQ(m_window->WaitProcedureIdle(20000), 0);
  EXPECT_EQ(m_window->GetChildCount(), 20u);
  SSystem::SSignalEvent ended;
  ended.Create(false);
  m_window->PostMonitorEvent(&ended);
  m_window->PostUpdateRect(nullptr);
  EXPECT_EQ(ended.Wait(20000), 0);
  double since = -1;
  m_window->IsRenderingBusy(&since);
  EXPECT_GE(since, 0.0);
}

// Locks and unlocks the window sprite until it is asked to stop.
class LockingLoop : public SSystem::SProcedure {
 public:
  explicit LockingLoop(ZGLWindowSprite* window) : m_pWindow(window) {}
  void Run() override {
    started = true;
    while (!m_bStop.load()) {
      m_pWindow->Lock(SSystem::WAIT_INFINITE);
      m_pWindow->Unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ended = true;
  }
  void OnRequestStop(int) override { m_bStop = true; }
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};

 private:
  ZGLWindowSprite* m_pWindow;
  std::atomic<bool> m_bStop{false};
};

TEST_F(OwnDesktopWindowSpriteTest, ClosingFromAnotherThreadStopsTheQueueAndJoins) {
  Open();
  LockingLoop loop(m_window.get());
  m_window->PostProcedure(&loop, nullptr, false, false);
  ASSERT_TRUE(WaitUntil([&] { return loop.started.load(); }));
  // The closing thread holds the window lock: the stop lets it go while it
  // waits, or the loop could never finish.
  std::atomic<int> result{-1};
  std::thread closer([&] {
    m_window->Lock(SSystem::WAIT_INFINITE);
    result = m_window->CloseWindow();
    m_window->Unlock();
  });
  closer.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(loop.ended.load());
  EXPECT_FALSE(m_window->IsProcedureQueueStarted());
  EXPECT_EQ(m_window->GetWindowHandle(), nullptr);
}

// A sprite with a buffer of kind drawing a rectangle, at (x, y).
ZGLSprite* BufferedSprite(double x, double y, int kind, ZGLSprite* content) {
  auto* sprite = new ZGLSprite;
  EXPECT_EQ(sprite->CreateBuffer(40, 40, formatARGB, 32, 0, false, false, kind), 0);
  sprite->SetPosition(x, y);
  sprite->AddOwnedChild(content);
  return sprite;
}

// The buffered renderer's direct part, made on its first replay (null for
// other renderers).
S3DOpenGLDirectlyRenderer* DirectPart(ZGLSprite* sprite) {
  auto* renderer = vkl_cast<S3DOpenGLBufferedRenderer>(sprite->GetBufferContext());
  return renderer != nullptr ? renderer->GetDirectRenderer() : nullptr;
}

// The sprites go after the window, as they do when the window sprite is
// deleted (its sprite part goes last): their renderers' GL objects went
// on the window's GL thread while it closed, and a window made again
// renders them anew. Buffers of the OpenGL kinds, one inside the other and
// one on the direct layer.
TEST_F(OwnDesktopWindowSpriteTest, ClosingLetsTheBuffersOfTheTreeGoOnTheGLThread) {
  ZGLSprite* inner = BufferedSprite(4, 4, s3dRendererOpenGL, Rectangle(2, 2, 20, 20, 0xFFE04020));
  ZGLSprite* outer = BufferedSprite(10, 10, 4, inner);
  ZGLSprite* overlay = BufferedSprite(100, 10, s3dRendererOpenGL, Rectangle(0, 0, 30, 30, 0xFF30C060));
  m_window->AddOwnedChild(outer);
  m_window->GetDirectSprite().AddOwnedChild(overlay);
  Open();
  ASSERT_TRUE(WaitForPresentedFrame());
  m_window->Lock(SSystem::WAIT_INFINITE);
  const bool drawn = DirectPart(inner) != nullptr && DirectPart(overlay) != nullptr;
  m_window->Unlock();
  ASSERT_TRUE(drawn) << "the buffers were not rendered on the window's context";
  ZorvikTest::TraceCapture trace;
  ASSERT_EQ(m_window->CloseWindow(), 0);
  EXPECT_EQ(DirectPart(inner), nullptr);
  EXPECT_EQ(DirectPart(overlay), nullptr);
  // Drawn in full when a window shows them again.
  EXPECT_EQ(inner->GetUpdateState(), ZGLSprite::updateAll);
  Open();
  ASSERT_TRUE(WaitForPresentedFrame());
  m_window->Lock(SSystem::WAIT_INFINITE);
  EXPECT_NE(DirectPart(inner), nullptr);
  EXPECT_EQ(inner->GetUpdateState(), ZGLSprite::updateNone);
  m_window->Unlock();
  ASSERT_EQ(m_window->CloseWindow(), 0);
  delete outer;
  delete overlay;
  EXPECT_FALSE(trace.Contains("leaked")) << trace.All();
}

// A view of its own for the multi-view sprite below.
class SecondView : public ZorvikGL::ZGLSecondaryViewProducer {
 public:
  S3DRenderContextInterface* GetRenderContext(ZorvikGL::ZGLAbstractWindow*) override { return nullptr; }
  void ReleaseRenderContext(ZorvikGL::ZGLAbstractWindow*, S3DRenderContextInterface*) override {}
  bool IsStereo() override { return false; }
  bool IsExclusive() override { return false; }
  bool IsActive() override { return true; }
};

// A multi-view sprite's view buffers draw on the window's device too: they
// are given new renderers while the window closes, and drawn in full when
// the view is next shown.
TEST_F(OwnDesktopWindowSpriteTest, ClosingLetsTheViewBuffersOfAMultiViewSpriteGo) {
  SecondView view;
  auto* multi = new ZorvikGL::ZGLSpriteMultiView;
  ASSERT_EQ(multi->CreateBuffer(40, 40, formatARGB, 32, 0, false, false, s3dRendererOpenGL), 0);
  ZorvikGL::ZGLSecondaryViewProducer::SetCurrent(&view);
  multi->SelectView(&view);
  const int created = multi->CreateBuffer(40, 40, formatARGB, 32, 0, false, false, s3dRendererOpenGL);
  multi->SelectView(nullptr);
  ZorvikGL::ZGLSecondaryViewProducer::SetCurrent(nullptr);
  ASSERT_EQ(created, 0);
  multi->AddOwnedChild(Rectangle(2, 2, 20, 20, 0xFF2040E0));
  m_window->AddOwnedChild(multi);
  Open();
  ASSERT_TRUE(WaitForPresentedFrame());
  m_window->Lock(SSystem::WAIT_INFINITE);
  S3DRenderDevice* device = multi->GetBufferRenderDevice();
  multi->ConfigureBufferContext(device);
  ZorvikGL::ZGLSpriteMultiView::SecondaryBuffer* buffer = multi->FindViewBuffer(&view);
  S3DRenderContextInterface* before = buffer != nullptr ? buffer->GetRenderer() : nullptr;
  m_window->Unlock();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(m_window->CloseWindow(), 0);
  EXPECT_NE(buffer->GetRenderer(), before);
  EXPECT_EQ(buffer->savedUpdateState, ZGLSprite::updateAll);
}

// --- Images of every pixel size.

using namespace image_formats_test;

constexpr int kRowPitch = kImageHeight + 3;

// One row of images, one a width.
struct FormatRow {
  std::string name;
  bool shared;
  std::vector<std::unique_ptr<ZGLMultiImage>> images;
};

// Where the image of a row and width column is placed.
int FormatPlaceX(size_t column) {
  int x = 4;
  for (size_t i = 0; i < column; ++i) {
    x += kWidths[i] + 4;
  }
  return x;
}
int FormatPlaceY(size_t row) { return 4 + int(row) * kRowPitch; }

int FormatChannelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {0, 8, 16}) {
    gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return gap;
}

// A bitmap file of width x kImageHeight pixels of bitCount bits, decoded.
std::unique_ptr<ZGLMultiImage> DecodedBitmap(int width, uint16_t bitCount) {
  bitmap_test::BitmapFields fields;
  fields.width = width;
  fields.height = kImageHeight;
  fields.bitCount = bitCount;
  if (bitCount == 8) {
    fields.palette = Palette();
  }
  SSystem::SSmartBuffer file;
  bitmap_test::Fill(file, bitmap_test::MakeBitmap(fields));
  auto image = std::make_unique<ZGLMultiImage>();
  EXPECT_EQ(ZGLImageDecoderManager::DecodeImageFile(image.get(), &file, u"image/bmp"), 0);
  return image;
}

std::vector<FormatRow> FormatRows() {
  std::vector<FormatRow> rows;
  for (const ImageFormatCase& c : kFormats) {
    for (bool shared : {false, true}) {
      FormatRow& row = rows.emplace_back(FormatRow{std::string(c.name) + (shared ? ", shared" : ""), shared, {}});
      for (int width : kWidths) {
        row.images.push_back(MakeImage(c, width));
      }
    }
  }
  for (uint16_t bitCount : {uint16_t(24), uint16_t(8)}) {
    FormatRow& row = rows.emplace_back(FormatRow{std::to_string(bitCount) + "-bit bitmap file", true, {}});
    for (int width : kWidths) {
      row.images.push_back(DecodedBitmap(width, bitCount));
    }
  }
  return rows;
}

TEST_F(OwnDesktopWindowSpriteTest, ImagesOfEveryPixelSizeShowAsTheSoftwarePainterDrawsThem) {
  constexpr uint32_t kBack = 0x203040;
  ZGLImageDecoderManager::RegisterDefaultDecoders();
  std::vector<FormatRow> rows = FormatRows();
  ASSERT_LE(FormatPlaceY(rows.size()), kHeight);
  ASSERT_LE(FormatPlaceX(std::size(kWidths)), kWidth);
  m_window->SetFillBackColor(0xFF000000 | kBack, true);
  Open();
  ASSERT_TRUE(WaitForPresentedFrame());
  ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < std::size(kWidths); ++column) {
      auto* sprite = new ZGLSprite;
      ZGLImageObject* image = rows[row].images[column].get();
      if (rows[row].shared) {
        sprite->AttachAnimation(image, nullptr);
      } else {
        sprite->SetImage(image, nullptr);
      }
      sprite->SetPosition(FormatPlaceX(column), FormatPlaceY(row));
      m_window->AddOwnedChild(sprite);
    }
  }
  m_window->Unlock();
  ASSERT_TRUE(WaitForPresentedFrame());
  int area[4] = {};
  ASSERT_TRUE(m_x.WindowArea(m_xid, area));
  const std::vector<uint32_t> screen = m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));

  const std::vector<uint32_t> expected = SoftwarePicture(*m_window, kWidth, kHeight);
  ASSERT_EQ(expected.size(), screen.size());

  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < std::size(kWidths); ++column) {
      SCOPED_TRACE(rows[row].name + ", " + std::to_string(kWidths[column]) + " pixels wide");
      const int x0 = FormatPlaceX(column), y0 = FormatPlaceY(row);
      // The painter shows the image; the screen shows it alike, and the
      // fill round it.
      EXPECT_NE(expected[size_t(y0) * kWidth + x0] & 0xFFFFFF, kBack);
      int bad = 0;
      for (int y = y0 - 1; y <= y0 + kImageHeight; ++y) {
        for (int x = x0 - 1; x <= x0 + kWidths[column]; ++x) {
          const size_t i = size_t(y) * kWidth + x;
          if (FormatChannelGap(screen[i], expected[i]) > 3 && bad++ < 3) {
            ADD_FAILURE() << "at " << x - x0 << ", " << y - y0 << ": " << std::hex << (screen[i] & 0xFFFFFF) << " for "
                          << (expected[i] & 0xFFFFFF);
          }
        }
      }
      EXPECT_EQ(bad, 0);
    }
  }
  // The sprites go before the images they show.
  ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
  while (m_window->GetChildCount() > 0) {
    m_window->RemoveChild(m_window->GetChildAt(0));
  }
  m_window->Unlock();
}

}  // namespace
