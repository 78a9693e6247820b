// What the window tests share: a producer that records the frames it is
// asked for, interfaces that record their calls with the lock depth they
// were made under, and a small X client of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "support/null_render_context.h"

struct _XDisplay;

namespace ZorvikTest {

// Renders nothing; counts the frames and can make each paint slow.
class RecordingProducer : public ZorvikGL::ZGLWindowViewProducer {
 public:
  uint64_t GetDisplayFlags() override { return displayFlags; }
  void OnDisplaySizeChanged(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t) override {}
  void OnClientSizeChanged(ZorvikGL::ZGLAbstractWindow*, int32_t, int32_t) override {}
  void OnWindowCreated(ZorvikGL::ZGLAbstractWindow*) override { ++created; }
  void OnWindowDestroyed(ZorvikGL::ZGLAbstractWindow*) override { ++destroyed; }
  void OnWindowMoved(ZorvikGL::ZGLAbstractWindow*) override {}
  bool EnterFullScreen(ZorvikGL::ZGLAbstractWindow*, uint32_t, uint32_t, bool, const char*) override { return false; }
  void LeaveFullScreen(ZorvikGL::ZGLAbstractWindow*) override {}
  void GetViewportRect(int32_t rect[4]) override { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
  bool GetInternalDisplayRect(int32_t*) override { return false; }
  void GetDisplayToClientTransform(float affine[6]) override {
    for (int i = 0; i < 6; ++i) {
      affine[i] = transform[i];
    }
  }
  int BeginRender(ZorvikGL::ZGLAbstractWindow*) override { return 0; }
  int EndRender(ZorvikGL::ZGLAbstractWindow*) override { return 0; }
  ZorvikGL::S3DRenderContextInterface* GetRenderContext(ZorvikGL::ZGLAbstractWindow*, bool, const int32_t*,
                                                        ZorvikGL::ZGLImage*, ZorvikGL::ZGLImage*, ZorvikGL::ZGLImage*,
                                                        ZorvikGL::ZGLImage*) override {
    return &context;
  }
  void ReleaseRenderContext(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface*, bool) override {}
  ZorvikGL::S3DRenderContextInterface* GetClientRenderContext(ZorvikGL::ZGLAbstractWindow*, bool, const int32_t*,
                                                              ZorvikGL::ZGLImage*, ZorvikGL::ZGLImage*,
                                                              ZorvikGL::ZGLImage*, ZorvikGL::ZGLImage*) override {
    return nullptr;
  }
  void ReleaseClientRenderContext(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface*, bool) override {}
  void EndFrame(ZorvikGL::ZGLAbstractWindow*, bool verticalSync, bool) override {
    lastVerticalSync = verticalSync;
    frames.fetch_add(1);
  }
  int EnableZBuffer(ZorvikGL::ZGLAbstractWindow*, bool) override { return 0; }
  int EnableLayered(ZorvikGL::ZGLAbstractWindow*, bool) override { return 1; }
  int SetStereoDisplayMode(ZorvikGL::ZGLAbstractWindow*, const char16_t*, uint64_t, uint64_t) override { return 1; }
  bool IsStereoDisplayActive() override { return false; }
  bool IsSupportedStereoDisplayMode(ZorvikGL::ZGLAbstractWindow*, const char16_t*) override { return false; }
  int32_t* GetDisplaySize(int32_t size[2]) override { return size; }
  VKLObject* GetViewProducer() override { return nullptr; }

  std::atomic<int> frames{0};
  std::atomic<bool> lastVerticalSync{false};
  uint64_t displayFlags = 0;
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  float transform[6] = {1, 0, 0, 1, 0, 0};
  NullRenderContext context;
};

// One call of an interface: its text and the window lock depth it saw.
struct Call {
  std::string text;
  int lockDepth;
};

class CallLog {
 public:
  void Add(ZorvikGL::ZGLAbstractWindow* window, const std::string& text) {
    const int depth = window->GetLockCount();
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back({text, depth});
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Call& c : m_calls) {
      if (c.text == text) {
        return true;
      }
    }
    return false;
  }
  // The calls made without the window lock held (empty when all had it).
  std::string Unlocked() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string texts;
    for (const Call& c : m_calls) {
      texts += c.lockDepth >= 1 ? "" : c.text + "; ";
    }
    return texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<Call> m_calls;
};

// The test's own connection to the display, apart from the engine's.
class TestDisplay {
 public:
  TestDisplay();
  ~TestDisplay();
  bool IsOpen() const { return m_display != nullptr; }
  // XGetWindowAttributes: whether the window is viewable; its size.
  bool IsShown(uint64_t window);
  bool Size(uint64_t window, int& width, int& height);
  // Whether the window manager manages the window (its client list has it).
  bool IsManaged(uint64_t window);
  // Whether the window manager manages no window at all.
  bool ManagesNone();
  // Waits until the window manager manages no window and has finished with
  // those that went.
  bool WaitForWindowManager();
  void Resize(uint64_t window, int width, int height);
  void Move(uint64_t window, int x, int y);
  // Asks the window manager to close the window (WM_DELETE_WINDOW).
  void SendDelete(uint64_t window);
  // Maps a window of the test's own and gives it the focus.
  uint64_t CreateFocusedWindow();
  void Focus(uint64_t window);
  // Asks the window manager to activate the window (as a pager does; it
  // brings back a minimised window).
  void Activate(uint64_t window);
  // The window's depth; a pixel of it as 0xAARRGGBB (alpha only at depth 32).
  int Depth(uint64_t window);
  uint32_t Pixel(uint64_t window, int x, int y);
  uint64_t FocusedWindow();
  // XTest input.
  void MovePointer(int x, int y);
  void Button(unsigned button, bool press);
  // Presses and releases the button COUNT times in one batch of requests,
  // so the server stamps the presses close together however loaded the
  // machine is (a double click must fall within its interval).
  void Click(unsigned button, int count);
  void Key(uint32_t keysym, bool press);
  // Lends a spare key code to a symbol and returns it (0 when none is free).
  unsigned LendKeyCode(uint32_t keysym);
  void PressCode(unsigned code);
  void ClientOrigin(uint64_t window, int& x, int& y);
  // A property of 32-bit items as the server holds it (empty when absent).
  std::vector<uint64_t> Property32(uint64_t window, const char* name);
  uint64_t AtomOf(const char* name);
  // A property of bytes (text) as the server holds it.
  std::string PropertyBytes(uint64_t window, const char* name);
  uint64_t Root();
  void Sync();

 private:
  std::vector<uint64_t> ManagedWindows();
  std::string ReadProperty(uint64_t window, const char* name, int format);

  _XDisplay* m_display = nullptr;
};

// A test on the test desktop: skipped without it; the engine is up and the
// window manager has let go of earlier tests' windows (a closed connection's
// window ids come again with the next one, and a request the window manager
// still makes for an old window would meet the new one).
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestDisplay m_display;
};

}  // namespace ZorvikTest
