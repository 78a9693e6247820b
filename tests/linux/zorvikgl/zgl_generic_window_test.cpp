// The generic window on the test desktop: creation, mapping, resizing,
// focus, closing from every kind of thread, the marshalled procedures, the
// post types and the frame loop.
#include "linux/zorvikgl/zgl_generic_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"
#include "support/blocking_closer.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"
#include "window_test_support.h"

namespace {

using ZorvikGL::ZGLGenericWindow;
using ZorvikTest::WaitUntil;

uint64_t XidOf(ZGLGenericWindow& window) {
  return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window.GetWindowHandle()));
}

bool Listed(ZorvikGL::ZGLAbstractWindow* window) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  return ZorvikGL::ZGLAbstractWindow::m_pFirstWindow == window;
}

// Records commands; a window may be given to close from inside the call.
class Commands : public ZorvikGL::ZGLCommandInterface {
 public:
  bool OnCommand(ZorvikGL::ZGLAbstractWindow* window, const char16_t* name, uint32_t a, uint32_t b, int64_t) override {
    std::string text;
    for (const char16_t* p = name; *p != 0; ++p) {
      text += char(*p);
    }
    if (text == "ID_WINDOW_SIZE_CHANGED") {
      text += " " + std::to_string(a) + "x" + std::to_string(b);
    }
    log.Add(window, text);
    if (text == "ID_APP_EXIT" && closeOnExit) {
      closeResult = window->CloseWindow();
    }
    return true;
  }
  ZorvikTest::CallLog log;
  bool closeOnExit = false;
  std::atomic<int> closeResult{-1};
};

class GenericWindowTest : public ZorvikTest::DesktopTest {};

TEST_F(GenericWindowTest, CreatedMappedListedClosedFromAnotherThreadAndCreatedAgain) {
  ZGLGenericWindow window;
  for (int round = 0; round < 2; ++round) {
    // A plain window first, then a display of the same size.
    ASSERT_EQ(round == 0 ? window.CreateWindow(u"ウィンドウ", 320, 240, 0, nullptr)
                         : window.CreateDisplay(u"ディスプレイ", 0, 320, 240, 0, 0),
              0);
    EXPECT_EQ(window.CreateWindow(u"again", 320, 240, 0, nullptr), 1);
    EXPECT_EQ(window.CreateDisplay(u"again", 0, 320, 240, 0, 0), 1);
    const uint64_t xid = XidOf(window);
    ASSERT_NE(xid, 0u);
    EXPECT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
    int width = 0, height = 0;
    EXPECT_TRUE(m_display.Size(xid, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_TRUE(Listed(&window));
    int closed = -1;
    std::thread closer([&] { closed = window.CloseWindow(); });
    closer.join();
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(Listed(&window));
    EXPECT_EQ(window.GetWindowHandle(), nullptr);
    EXPECT_EQ(window.CloseWindow(), 1);
    // The next round's window may get the same id.
    EXPECT_TRUE(m_display.WaitForWindowManager());
  }
}

TEST_F(GenericWindowTest, ResizeSendsTheNewClientSize) {
  Commands commands;
  ZGLGenericWindow window;
  window.SetCommandInterface(&commands);
  // Only a resizable window lets the window manager resize it.
  window.SetOptionalFlags(ZorvikGL::flagVariableWindowSize);
  ASSERT_EQ(window.CreateWindow(u"size", 300, 200, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  m_display.Resize(xid, 410, 290);
  EXPECT_TRUE(WaitUntil([&] { return commands.log.Has("ID_WINDOW_SIZE_CHANGED 410x290"); }));
  EXPECT_EQ(commands.log.Unlocked(), "");
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(GenericWindowTest, ActiveThenInactiveWhenAnotherWindowTakesTheFocus) {
  Commands commands;
  ZGLGenericWindow window;
  window.SetCommandInterface(&commands);
  ASSERT_EQ(window.CreateWindow(u"focus", 300, 200, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  m_display.Focus(xid);
  EXPECT_TRUE(WaitUntil([&] { return commands.log.Has("ID_WINDOW_ACTIVE"); }));
  EXPECT_TRUE(window.IsWindowActive());
  m_display.CreateFocusedWindow();
  EXPECT_TRUE(WaitUntil([&] { return commands.log.Has("ID_WINDOW_INACTIVE"); }));
  EXPECT_FALSE(window.IsWindowActive());
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(GenericWindowTest, ClosedFromItsOwnCommandReturnsWithoutWaiting) {
  Commands commands;
  commands.closeOnExit = true;
  ZGLGenericWindow window;
  window.SetCommandInterface(&commands);
  ASSERT_EQ(window.CreateWindow(u"close me", 300, 200, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  m_display.SendDelete(xid);
  ASSERT_TRUE(WaitUntil([&] { return commands.closeResult.load() != -1; }));
  EXPECT_EQ(commands.closeResult.load(), 0);
  EXPECT_TRUE(WaitUntil([&] { return window.GetWindowHandle() == nullptr; }));
  EXPECT_FALSE(Listed(&window));
  // The window can be made again once its old thread is done.
  ASSERT_EQ(window.CreateWindow(u"again", 200, 100, 0, nullptr), 0);
  EXPECT_EQ(window.CloseWindow(), 0);
}

int ThreadIdOf(ZGLGenericWindow*, void*) { return int(ZPlatform::CurrentThreadId()); }

TEST_F(GenericWindowTest, ChildLivesOnItsParentsThreadAndClosesAlone) {
  ZGLGenericWindow parent, child;
  ASSERT_EQ(parent.CreateWindow(u"parent", 300, 200, 0, nullptr), 0);
  ASSERT_EQ(child.CreateWindow(u"child", 100, 80, 0, &parent), 0);
  const int parentThread = parent.CallMethodOnUIThread(ThreadIdOf, nullptr);
  EXPECT_EQ(child.CallMethodOnUIThread(ThreadIdOf, nullptr), parentThread);
  EXPECT_NE(parentThread, int(ZPlatform::CurrentThreadId()));
  EXPECT_EQ(child.CloseWindow(), 0);
  EXPECT_EQ(child.GetWindowHandle(), nullptr);
  EXPECT_NE(parent.GetWindowHandle(), nullptr);
  // The parent still serves, and a child made again goes with it.
  EXPECT_EQ(parent.CallMethodOnUIThread(ThreadIdOf, nullptr), parentThread);
  ASSERT_EQ(child.CreateWindow(u"child", 100, 80, 0, &parent), 0);
  EXPECT_EQ(parent.CloseWindow(), 0);
  EXPECT_EQ(child.GetWindowHandle(), nullptr);
  EXPECT_EQ(child.CloseWindow(), 1);
}

TEST_F(GenericWindowTest, MarshalledCallRunsInlineOnTheUIThreadAndReturnsItsValue) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"calls", 200, 100, 0, nullptr), 0);
  int half = 21;
  EXPECT_EQ(window.CallMethodOnUIThread([](ZGLGenericWindow*, void* a) { return *static_cast<int*>(a) * 2; }, &half),
            42);
  // From inside a marshalled call, a nested one runs at once.
  EXPECT_EQ(window.CallMethodOnUIThread(
                [](ZGLGenericWindow* w, void*) {
                  return w->CallMethodOnUIThread([](ZGLGenericWindow*, void*) { return 7; }, nullptr) + 1;
                },
                nullptr),
            8);
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(GenericWindowTest, MarshalledCallReleasesTheCallersLockAfter100Ms) {
  ZorvikTest::TraceCapture trace;
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"lock", 200, 100, 0, nullptr), 0);
  ASSERT_EQ(window.Lock(-1), 0);
  ASSERT_EQ(window.Lock(-1), 0);
  // The call needs the lock this thread holds twice.
  const int result = window.CallMethodOnUIThread(
      [](ZGLGenericWindow* w, void*) {
        const int taken = w->Lock(-1);
        w->Unlock();
        return taken == 0 ? 5 : 6;
      },
      nullptr);
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(trace.Contains("Timeout for ZGLGenericWindow::CallMethodOnUIThread.\n"));
  EXPECT_EQ(window.GetLockCount(), 2);
  window.Unlock();
  window.Unlock();
  EXPECT_EQ(window.CloseWindow(), 0);
}

// Counts its runs and where they happened.
class CountingProcedure : public SSystem::SProcedure {
 public:
  void OnBegin() override { begun.fetch_add(1); }
  void Run() override {
    runs.fetch_add(1);
    thread.store(ZPlatform::CurrentThreadId());
  }
  void OnEnd() override { ended.fetch_add(1); }
  std::atomic<int> begun{0}, runs{0}, ended{0};
  std::atomic<uint32_t> thread{0};
};

TEST_F(GenericWindowTest, PostTypesRunWhereTheyBelong) {
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  ASSERT_EQ(window.CreateWindow(u"posts", 200, 100, 0, nullptr), 0);
  const uint32_t ui = uint32_t(window.CallMethodOnUIThread(ThreadIdOf, nullptr));
  CountingProcedure normal, delayed, async, atClose;
  // Type 0 from another thread behaves as type 1: the UI thread runs it.
  EXPECT_EQ(window.PostRenderingThread(&normal, ZorvikGL::postNormal), 0);
  EXPECT_EQ(window.PostRenderingThread(&delayed, ZorvikGL::postDelay), 0);
  EXPECT_EQ(window.PostRenderingThread(&async, ZorvikGL::postAsyncNoRender), 0);
  EXPECT_EQ(window.PostRenderingThread(&atClose, 3), 0);
  EXPECT_EQ(window.PostRenderingThread(&atClose, 3), 0);
  EXPECT_EQ(window.PostRenderingThread(nullptr, 0), 1);
  EXPECT_TRUE(WaitUntil([&] { return normal.ended.load() == 1 && delayed.ended.load() == 1; }));
  EXPECT_EQ(normal.thread.load(), ui);
  EXPECT_EQ(delayed.thread.load(), ui);
  EXPECT_TRUE(WaitUntil([&] { return async.ended.load() == 1; }));
  EXPECT_NE(async.thread.load(), ui);
  EXPECT_NE(async.thread.load(), ZPlatform::CurrentThreadId());
  EXPECT_EQ(atClose.runs.load(), 0);
  // On the UI thread type 0 runs at once, inside a render bracket.
  CountingProcedure inline0;
  window.CallMethodOnUIThread(
      [](ZGLGenericWindow* w, void* p) {
        return w->PostRenderingThread(static_cast<SSystem::SProcedure*>(p), ZorvikGL::postNormal);
      },
      &inline0);
  EXPECT_EQ(inline0.runs.load(), 1);
  EXPECT_EQ(window.CloseWindow(), 0);
  EXPECT_EQ(atClose.runs.load(), 1);
  EXPECT_EQ(window.PostRenderingThread(&normal, 1), 1);
  // Made again, the window's render queue serves again.
  ASSERT_EQ(window.CreateWindow(u"posts again", 200, 100, 0, nullptr), 0);
  CountingProcedure asyncAgain;
  EXPECT_EQ(window.PostRenderingThread(&asyncAgain, ZorvikGL::postAsyncNoRender), 0);
  EXPECT_TRUE(WaitUntil([&] { return asyncAgain.ended.load() == 1; }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(GenericWindowTest, ProcessUserInputWithTimeOutZeroDispatchesOneMessage) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"pump", 200, 100, 0, nullptr), 0);
  struct Pump {
    CountingProcedure procedures[3];
    int afterZero = -1, afterAll = -1;
    int Runs() { return procedures[0].runs + procedures[1].runs + procedures[2].runs; }
  } pump;
  // On the UI thread, with three procedures waiting in its queue.
  window.CallMethodOnUIThread(
      [](ZGLGenericWindow* w, void* p) {
        auto& pump = *static_cast<Pump*>(p);
        const uint32_t message = ZPlatform::RegisterWindowMessage("ZKT4_WINDOW_CALL_UI_PROCEDURE");
        auto* handle = static_cast<ZPlatform::NativeWindow*>(w->GetWindowHandle());
        for (CountingProcedure& procedure : pump.procedures) {
          ZPlatform::PostWindowMessage(handle, message, 0, reinterpret_cast<intptr_t>(&procedure));
        }
        w->ProcessUserInput(0);
        pump.afterZero = pump.Runs();
        w->ProcessUserInput(1000);
        pump.afterAll = pump.Runs();
        return 0;
      },
      &pump);
  EXPECT_EQ(pump.afterZero, 1);
  EXPECT_EQ(pump.afterAll, 3);
  EXPECT_EQ(window.CloseWindow(), 0);
  EXPECT_EQ(window.ProcessUserInput(0), 1);
}

using ZorvikTest::BlockingCloser;

TEST_F(GenericWindowTest, WorkQueuedForAWindowThatGoesStillRunsAndNoCallerHangs) {
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"leftovers", 200, 100, 0, nullptr), 0);
  BlockingCloser closer(window);
  ASSERT_EQ(window.PostUIThread(&closer), 0);
  ASSERT_TRUE(WaitUntil([&] { return closer.started.load(); }));
  CountingProcedure queued, delayed;
  ASSERT_EQ(window.PostUIThread(&queued), 0);
  ASSERT_EQ(window.PostRenderingThread(&delayed, ZorvikGL::postDelay), 0);
  std::atomic<int> marshalled{-1};
  std::atomic<bool> ran{false};
  std::thread caller([&] {
    marshalled = window.CallMethodOnUIThread(
        [](ZGLGenericWindow*, void* flag) {
          static_cast<std::atomic<bool>*>(flag)->store(true);
          return 0;
        },
        &ran);
  });
  // Give the caller time to post; then the UI thread closes the window.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  closer.release.SetSignal();
  caller.join();
  // The UI thread runs them while it destroys the window, after the
  // marshalled call has answered.
  EXPECT_TRUE(WaitUntil([&] { return queued.ended.load() == 1 && delayed.ended.load() == 1; }));
  EXPECT_EQ(queued.begun.load(), 1);
  EXPECT_EQ(delayed.runs.load(), 1);
  EXPECT_EQ(marshalled.load(), 1);
  EXPECT_FALSE(ran.load());
  // Gone, the window keeps no more work: it refuses a late procedure, or
  // runs it at once on the poster's thread while still marked active (the
  // window manager may or may not have given it the focus, and a window
  // that goes keeps the mark).
  const int late = window.PostUIThread(&queued);
  EXPECT_EQ(queued.ended.load(), late == 0 ? 2 : 1);
  if (late == 0) {
    EXPECT_EQ(queued.thread.load(), ZPlatform::CurrentThreadId());
  }
  // One that never was refuses it.
  ZGLGenericWindow never;
  EXPECT_EQ(never.PostUIThread(&delayed), 1);
  EXPECT_EQ(delayed.begun.load(), 1);
}

// Holds the UI thread until released.
class HoldingProcedure : public SSystem::SProcedure {
 public:
  HoldingProcedure() { release.Create(false); }
  void Run() override {
    started = true;
    release.Wait(SSystem::WAIT_INFINITE);
  }
  std::atomic<bool> started{false};
  SSystem::SSignalEvent release;
};

// A close from another thread returns only once the window has run all it
// still held (its posted procedures, left behind its destroy step, and the
// delayed queue), so the closer may let its procedures go at once.
TEST_F(GenericWindowTest, CloseFromAnotherThreadReturnsAfterAllItHeldHasRun) {
  ZorvikTest::TraceCapture trace;
  ZGLGenericWindow window;
  ASSERT_EQ(window.CreateWindow(u"close waits", 200, 100, 0, nullptr), 0);
  HoldingProcedure holder;
  ASSERT_EQ(window.PostUIThread(&holder), 0);
  ASSERT_TRUE(WaitUntil([&] { return holder.started.load(); }));
  CountingProcedure delayed, left;
  ASSERT_EQ(window.PostRenderingThread(&delayed, ZorvikGL::postDelay), 0);
  // The close has posted its destroy step once its wait traces; what is
  // posted after it is left for the destroy.
  std::thread poster([&] {
    WaitUntil([&] { return trace.Contains("Timeout for ZGLGenericWindow::CallMethodOnUIThread.\n"); });
    window.PostUIThread(&left);
    holder.release.SetSignal();
  });
  EXPECT_EQ(window.CloseWindow(), 0);
  EXPECT_EQ(left.ended.load(), 1);
  EXPECT_EQ(delayed.ended.load(), 1);
  poster.join();
}

// Blocks in the frame tick until the test thread holds the window lock.
class LockWaitingTimer : public ZorvikGL::ZGLTimerInterface {
 public:
  void OnTimer(ZorvikGL::ZGLAbstractWindow*, uint32_t, uint32_t) override { ticks.fetch_add(1); }
  std::atomic<int> ticks{0};
};

TEST_F(GenericWindowTest, ClosingWhileHoldingTheLockThatTheFrameTickWaitsFor) {
  LockWaitingTimer timer;
  ZGLGenericWindow window;
  window.SetTimerInterface(&timer);
  ASSERT_EQ(window.CreateWindow(u"tick", 200, 100, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return timer.ticks.load() > 0; }));
  ASSERT_EQ(window.Lock(-1), 0);
  const int ticks = timer.ticks.load();
  // The UI thread's next tick now waits for this thread's lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(timer.ticks.load(), ticks);
  EXPECT_EQ(window.CloseWindow(), 0);
  EXPECT_EQ(window.GetLockCount(), 1);
  window.Unlock();
}

// Paints slowly when asked.
class FramePaint : public ZorvikGL::ZGLPaintInterface {
 public:
  void Paint(ZorvikGL::ZGLAbstractWindow* window, ZorvikGL::S3DRenderContextInterface*) override {
    lockDepth = window->GetLockCount();
    if (slow.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (throwing.load()) {
      throw std::runtime_error("paint failed");
    }
    if (updateWhileDrawing.exchange(false)) {
      window->PostUpdate(nullptr);
    }
    paints.fetch_add(1);
  }
  std::atomic<bool> slow{false}, throwing{false}, updateWhileDrawing{false};
  std::atomic<int> paints{0};
  std::atomic<int> lockDepth{0};
};

// Waits until no frame has come for 150 ms.
bool FramesStop(ZorvikTest::RecordingProducer& producer) {
  return WaitUntil([&] {
    const int seen = producer.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return producer.frames.load() == seen;
  });
}

TEST_F(GenericWindowTest, FramesComeByTimeUntilAFrameCostsMoreThanThePeriod) {
  FramePaint paint;
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  window.SetPaintInterface(&paint);
  ASSERT_EQ(window.CreateWindow(u"frames", 200, 100, 0, nullptr), 0);
  // Shown first: the paint of its first exposure is none of the counted ones.
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(XidOf(window)); }));
  EXPECT_TRUE(WaitUntil([&] { return producer->frames.load() >= 30; }));
  EXPECT_GE(paint.lockDepth.load(), 1);
  // One slow present lifts the smoothed cost above the period: no frame
  // starts by time any more.
  paint.slow = true;
  ASSERT_EQ(window.PostUpdate(nullptr), 0);
  const int before = paint.paints.load();
  ASSERT_TRUE(WaitUntil([&] { return paint.paints.load() > before; }));
  ASSERT_TRUE(FramesStop(*producer));
  const int still = producer->frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(producer->frames.load(), still);
  // Each update gives one frame.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(window.PostUpdate(nullptr), 0);
    EXPECT_TRUE(WaitUntil([&] { return producer->frames.load() == still + i; })) << i;
  }
  EXPECT_EQ(window.CloseWindow(), 0);
}

// A rate set while the loop runs holds from its next frame: a window at one
// frame a second that is set to 60 gets its frames by time at once, not at
// one a second until its loop starts anew.
TEST_F(GenericWindowTest, AFrameRateSetWhileTheLoopRunsHoldsFromTheNextFrame) {
  FramePaint paint;
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  window.SetPaintInterface(&paint);
  window.SetFrameRate(1);
  ASSERT_EQ(window.CreateWindow(u"rate", 200, 100, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(XidOf(window)); }));
  // At one a second, however fast the machine: the exposures' paints and
  // at most two by time within 1.2 s.
  const int before = producer->frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_LE(producer->frames.load() - before, 4);
  window.SetFrameRate(60);
  const int set = producer->frames.load();
  // Twenty by time at 60 a second, had at one a second only after 20 s.
  EXPECT_TRUE(WaitUntil([&] { return producer->frames.load() >= set + 20; }, std::chrono::seconds(10)))
      << producer->frames.load() - set;
  EXPECT_EQ(window.CloseWindow(), 0);
}

// An update posted while a frame draws is not taken by that frame: it gives
// the next one.
TEST_F(GenericWindowTest, AnUpdatePostedWhileAFrameDrawsGivesTheNextFrame) {
  FramePaint paint;
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  window.SetPaintInterface(&paint);
  ASSERT_EQ(window.CreateWindow(u"update while drawing", 200, 100, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(XidOf(window)); }));
  // Slow paints: no frame starts by time, only updates give frames.
  paint.slow = true;
  ASSERT_EQ(window.PostUpdate(nullptr), 0);
  ASSERT_TRUE(FramesStop(*producer));
  const int still = producer->frames.load();
  paint.updateWhileDrawing = true;
  ASSERT_EQ(window.PostUpdate(nullptr), 0);
  EXPECT_TRUE(WaitUntil([&] { return producer->frames.load() == still + 2; })) << producer->frames.load() - still;
  EXPECT_EQ(window.CloseWindow(), 0);
}

// A producer that can draw on the calling thread: the update draws there,
// ends the frame with the record's vertical-sync flag and paces.
TEST_F(GenericWindowTest, UpdateWindowDrawsOnTheCallerWhenTheProducerCan) {
  // The UI thread paints its own frames meanwhile: only the caller's count.
  struct CallerPaint : ZorvikGL::ZGLPaintInterface {
    void Paint(ZorvikGL::ZGLAbstractWindow* window, ZorvikGL::S3DRenderContextInterface*) override {
      if (ZPlatform::CurrentThreadId() == caller) {
        lockDepth.store(window->GetLockCount());
        paints.fetch_add(1);
      }
    }
    const uint32_t caller = ZPlatform::CurrentThreadId();
    std::atomic<int> paints{0}, lockDepth{0};
  } paint;
  auto* producer = new ZorvikTest::RecordingProducer;
  producer->displayFlags = ZorvikGL::ZGL_DISPLAY_RENDER_ON_CALLER;
  ZGLGenericWindow window(producer);
  ZorvikGL::ZGLUpdateParameter record{};
  EXPECT_EQ(window.UpdateWindow(&record), 1);
  ASSERT_EQ(window.CreateWindow(u"update", 200, 100, 0, nullptr), 0);
  ASSERT_EQ(window.CallMethodOnUIThread([](ZGLGenericWindow*, void*) { return 0; }, nullptr), 0);
  window.SetPaintInterface(&paint);
  record.flags = ZorvikGL::ZGLUpdateParameter::flagVerticalSync;
  ASSERT_EQ(window.UpdateWindow(&record), 0);
  EXPECT_EQ(paint.paints.load(), 1);
  EXPECT_GE(paint.lockDepth.load(), 1);
  EXPECT_NE(record.previousTime, 0u);
  window.SetPaintInterface(nullptr);
  EXPECT_EQ(window.CloseWindow(), 0);
}

// The monitor's rate is asked (from the UI thread and the X server) only by
// an update paced to the vertical sync, the one pacing that uses it.
TEST_F(GenericWindowTest, UpdateWindowAsksTheMonitorRateOnlyForPacingToTheVerticalSync) {
  struct CountingWindow : ZGLGenericWindow {
    using ZGLGenericWindow::ZGLGenericWindow;
    int GetMonitorFrequency() override {
      asked.fetch_add(1);
      return ZGLGenericWindow::GetMonitorFrequency();
    }
    std::atomic<int> asked{0};
  };
  using Record = ZorvikGL::ZGLUpdateParameter;
  struct Case {
    uint32_t flags;
    int32_t frameRate;
    int asked;
  };
  const Case cases[] = {
      {0, 0, 0},
      {Record::flagVerticalSync, 0, 0},
      {Record::flagVerticalSync, 200, 0},
      {Record::flagWaitFrames, 200, 0},
      {Record::flagWaitFrames | Record::flagVerticalSync, 0, 0},
      {Record::flagWaitFrames | Record::flagVerticalSync, -5, 0},
      {Record::flagWaitFrames | Record::flagVerticalSync, 200, 1},
  };
  auto* producer = new ZorvikTest::RecordingProducer;
  producer->displayFlags = ZorvikGL::ZGL_DISPLAY_RENDER_ON_CALLER;
  CountingWindow window(producer);
  ASSERT_EQ(window.CreateWindow(u"monitor rate", 200, 100, 0, nullptr), 0);
  for (const Case& c : cases) {
    Record record{};
    record.flags = c.flags;
    record.frameRate = c.frameRate;
    const int before = window.asked.load();
    const int frames = producer->frames.load();
    ASSERT_EQ(window.UpdateWindow(&record), 0);
    EXPECT_GT(producer->frames.load(), frames) << "flags " << c.flags << ", rate " << c.frameRate;
    EXPECT_EQ(window.asked.load() - before, c.asked) << "flags " << c.flags << ", rate " << c.frameRate;
  }
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(GenericWindowTest, APaintThatThrowsLosesItsFrameNotTheWindow) {
  ZorvikTest::TraceCapture trace;
  FramePaint paint;
  paint.throwing = true;
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  window.SetPaintInterface(&paint);
  ASSERT_EQ(window.CreateWindow(u"throws", 200, 100, 0, nullptr), 0);
  EXPECT_TRUE(WaitUntil([&] { return producer->frames.load() >= 3; }));
  EXPECT_TRUE(trace.Contains("paint failed"));
  paint.throwing = false;
  const int painted = paint.paints.load();
  EXPECT_TRUE(WaitUntil([&] { return paint.paints.load() > painted; }));
  EXPECT_EQ(window.GetLockCount(), 0);
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(GenericWindowTest, ClassQuestionsGoOnToTheProducer) {
  auto* producer = new ZorvikTest::RecordingProducer;
  ZorvikGL::ZGLWindow window(producer);
  EXPECT_TRUE(window.IsKindOf(&ZorvikGL::ZGLOpenGLWindow::m_RuntimeClass));
  EXPECT_TRUE(window.IsKindOf(&ZGLGenericWindow::m_RuntimeClass));
  EXPECT_EQ(vkl_cast<ZorvikGL::ZGLWindowViewProducer>(&window), producer);
  ZGLGenericWindow bare;
  EXPECT_EQ(vkl_cast<ZorvikGL::ZGLWindowViewProducer>(&bare), nullptr);
  EXPECT_FALSE(bare.IsKindOf(&ZorvikGL::ZGLWindow::m_RuntimeClass));
}

}  // namespace

namespace {

// Counts frame ticks and paints.
class TickCounter : public ZorvikGL::ZGLTimerInterface, public ZorvikGL::ZGLPaintInterface {
 public:
  void OnTimer(ZorvikGL::ZGLAbstractWindow*, uint32_t, uint32_t) override { ticks.fetch_add(1); }
  void Paint(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface*) override { paints.fetch_add(1); }
  std::atomic<int> ticks{0}, paints{0};
};

// Posts updates until frames come by time: ten within half a second, more
// than the updates can give.
bool FramesComeByTime(ZGLGenericWindow& window, std::atomic<int>& paints) {
  return WaitUntil([&] {
    const int seen = paints.load();
    window.PostUpdate(nullptr);
    return WaitUntil([&] { return paints.load() >= seen + 10; }, std::chrono::milliseconds(500));
  });
}

// Over a span of the test's own clock, however loaded the machine: no frame
// that comes by time goes without a tick since the one before, and ticks
// never come faster than the pacing lets them: those that are not a frame's
// own keep G = 1000 / 60 - 1 ms apart. (The rate itself is measured by
// bench/window_frames.cpp.)
TEST_F(GenericWindowTest, FrameTicksArePacedAndEveryFrameByTimeHasOne) {
  TickCounter counter;
  auto* producer = new ZorvikTest::RecordingProducer;
  ZGLGenericWindow window(producer);
  window.SetTimerInterface(&counter);
  window.SetPaintInterface(&counter);
  ASSERT_EQ(window.CreateWindow(u"ticks", 200, 100, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return counter.ticks.load() > 10; }));
  ASSERT_TRUE(FramesComeByTime(window, counter.paints));
  const auto start = std::chrono::steady_clock::now();
  const int ticksBefore = counter.ticks.load(), paintsBefore = counter.paints.load();
  // Ticks go on while a loaded machine stops the frames that come by time.
  ASSERT_TRUE(WaitUntil([&] { return counter.ticks.load() >= ticksBefore + 120; }, std::chrono::minutes(2)));
  const int ticks = counter.ticks.load() - ticksBefore, paints = counter.paints.load() - paintsBefore;
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double gap = 1000.0 / 60 - 1;
  // Slack: the first frame's tick may come before the span, the last one's
  // paint after the tick count was read, and an exposure paints once more.
  EXPECT_LE(paints, ticks + 3);
  EXPECT_LE(ticks, int(elapsed / gap) + paints + 3) << elapsed << " ms";
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace
