// The class "WindowSprite" through scripts. Without a window: its
// constants and nested classes, the this-checks (and the lock methods'
// fall-back on the engine-wide mutex), the structure arguments, and
// runnables that a window without its window refuses and releases. On the
// test desktop (OwnDesktop*: the windows take the focus): what a script's
// window shows of a rectangle and a text sprite, pixel for pixel against the
// same tree built in C++; the frame pacing of updateWindow; the threads that
// posted runnables run on; a close that flushes queued runnables out
// without running them, leaking none; displays in modes a script chose from
// the mode provider's list, with the answers of a display already open or
// closed; a full-screen display's exterior margins and the cursor in its
// picture's coordinates; and the stereo methods the window answers for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_window_sprite_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_initialize.h"
#include "common/system/s_procedure.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "common/zorvikgl/zgl_display_mode_provider.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_window.h"
#include "pl_script_support.h"
#include "support/gl_drivers.h"
#include "support/presented_frame.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace window_sprite_class_test {

using ZorvikGL::ZGLWindowSprite;
using ZorvikTest::WaitUntil;

// What the scripts' runnables tell through the class WinProbe: each run
// with its tag, thread and whether the script saw a current thread, and how
// many runnables were finalized.
struct ProbeRun {
  std::string tag;
  uint32_t thread;
  bool noCurrentThread;
};

std::mutex g_probeLock;
std::vector<ProbeRun> g_runs;
std::atomic<int> g_freed{0};

std::vector<ProbeRun> Runs() {
  std::lock_guard<std::mutex> guard(g_probeLock);
  return g_runs;
}

void ForgetProbeRuns() {
  std::lock_guard<std::mutex> guard(g_probeLock);
  g_runs.clear();
  g_freed = 0;
}

Palimor::PLObject* ProbeRan(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const* args,
                            int count) {
  const Palimor::PLArguments arguments(args, count);
  std::lock_guard<std::mutex> guard(g_probeLock);
  g_runs.push_back({ZorvikTest::Utf8(arguments.GetString(0)), ZPlatform::CurrentThreadId(), arguments.GetTruth(1)});
  return nullptr;
}

Palimor::PLObject* ProbeFreed(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  g_freed.fetch_add(1);
  return nullptr;
}

// A Runnable class that reports its runs (tag set by the script) and its
// end.
constexpr const char* kRunnableScript =
    "class WinProbe { static native var ran(tag, noThread); static native var freed(); }"
    "class R extends Runnable { var tag = 'none';"
    " function run() { WinProbe.ran(tag, Thread.currentThread() == null); }"
    " function finalize() { WinProbe.freed(); } }"
    "function tagged(t) { var r = new R(); r.tag = t; return r; }";

class PLWindowSpriteTest : public PalimorTest::ScriptTest {
 protected:
  // The probe's log belongs to one test, over all its machines.
  PLWindowSpriteTest() { ForgetProbeRuns(); }
  void SetUp() override {
    SSystem::Initialize();
    machine = new Palimor::PLVirtualMachine;
    // The value, 2D and sprite groups, and "Window" for the interface.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x53));
    context = new Palimor::PLContext(machine);
    LoadProbe();
  }
  // Nothing to end for a fixture skipped before its set-up.
  void TearDown() override {
    if (machine == nullptr) {
      return;
    }
    ScriptTest::TearDown();
    SSystem::Finalize();
  }
  void LoadProbe() {
    static Palimor::PLNativeEntryRecord records[] = {{u"WinProbe_ran", &ProbeRan, nullptr},
                                                     {u"WinProbe_freed", &ProbeFreed, nullptr}};
    static bool registered = false;
    if (!registered) {
      for (auto& record : records) {
        Palimor::PLVirtualMachine::RegisterNativeEntry(&record);
      }
      registered = true;
    }
    machine->LoadNativeEntries();
    ASSERT_EQ(Run(kRunnableScript, false).rfind('!', 0), std::string::npos);
  }
  // The engine window sprite of a script global.
  ZGLWindowSprite* WindowOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    ZGLWindowSprite* window = Palimor::PLWindowSpriteClass::GetWindowSpriteArg(value);
    context->ReleaseObject(value);
    return window;
  }
};

TEST_F(PLWindowSpriteTest, ConstantsNestedClassesAndKinds) {
  const Row rows[] = {
      {"result = '' + WindowSprite.modeWindow + WindowSprite.modeNormal + WindowSprite.modeFullScreen"
       " + WindowSprite.modeExclusive;",
       "0137"},
      {"var w = WindowSprite; result = '' + w.flagUseDblClick + ',' + w.flagAllowClose"
       " + ',' + w.flagBlackBack + ',' + w.flagEnableIME"
       " + ',' + w.flagAllowMinimize + ',' + w.flagGrantScreenSave + ',' + w.flagGrantMonitorSave"
       " + ',' + w.flagGrantPowerSuspend"
       " + ',' + w.flagVariableWindowSize + ',' + w.flagAllowMaximize + ',' + w.flagChildWindow"
       " + ',' + w.flagPopupWindow"
       " + ',' + w.flagInvisibleWindow + ',' + w.flagOpenIME + ',' + w.flagDoMinimize"
       " + ',' + w.flagDoMaximize + ',' + w.flagDoNormalize"
       " + ',' + w.flagLayeredWindow;",
       "1,2,4,8,16,32,64,128,256,512,4096,8192,16384,65536,131072,262144,524288,1"},
      {"var w = WindowSprite; result = '' + w.layoutNothing + ',' + w.layoutOffsetClient + ',' + w.layoutDockingLeft"
       " + ',' + w.layoutDockingRight + ',' + w.layoutDockingUpper + ',' + w.layoutDockingUnder"
       " + ',' + w.layoutDockingMask + ',' + w.layoutAlignLeft"
       " + ',' + w.layoutAlignTop + ',' + w.layoutAlignCenter + ',' + w.layoutAlignRight"
       " + ',' + w.layoutAlignBottom + ',' + w.layoutAlignAccording"
       " + ',' + w.layoutAlignMask + ',' + w.layoutTypeClient + ',' + w.layoutTypeWindow"
       " + ',' + w.exteriorFillColor + ',' + w.exteriorStretch"
       " + ',' + w.updateVSync + ',' + w.updateWaitFrames + ',' + w.postNormal + ',' + w.postDelay"
       " + ',' + w.postAsyncNoRender;",
       "0,1,2,3,4,5,15,0,0,16,32,32,48,48,0,64,1,2,1,2,0,1,2"},
      {"var s = WindowSprite.Stereo3D; result = '' + s.AnaglyphView + ',' + s.DDStereoscopic"
       " + ',' + s.OpenGLQuadBuffer"
       " + ',' + s.NVStereoBLT + ',' + s.InterleavedView + '|' + s.MonoView + '|' + s.MonoView.length();",
       "AnaglyphView,DDStereoscopic,OpenGLQuadBuffer,NVStereoBLT,InterleavedView||0"},
      {"var p = new WindowSprite.UpdateParameter();"
       "result = '' + p.flagsUpdate + p.framesPerSec + p.framesPast + p.msecLastUpdate + p.msecRendering"
       " + p.msecFrameError;",
       "000000"},
      {"var w = new WindowSprite(); result = '' + (w instanceof Sprite) + (w instanceof Window) + w.isVisible();",
       "truetruetrue"},
      // Sprite members act on the window sprite.
      {"var w = new WindowSprite(); var r = new RectangleSprite(); w.addChild(r); w.setPosition(3, 4);"
       "result = '' + w.getChildCount() + w.getPosition().x + (r.getParent() instanceof WindowSprite);",
       "13.true"},
  };
  RunRows(rows, std::size(rows));
}

// The record is the engine's: 32 bytes, the pacing's fields in place.
TEST_F(PLWindowSpriteTest, UpdateParameterHasTheEngineLayout) {
  ASSERT_EQ(Run("var p = new WindowSprite.UpdateParameter(); p.flagsUpdate = 0x300000002;"
                "p.framesPerSec = 60; p.framesPast = 2; p.msecLastUpdate = 0x123456789;"
                "p.msecRendering = -5; p.msecFrameError = 7;"
                "var q = new WindowSprite.UpdateParameter(new ArrayBuffer(24)); result = 'made';"),
            "made");
  Palimor::PLObject* value = machine->GetMember(context, u"p");
  const uint8_t* bytes = Palimor::GetStructureArgumentBytes(value, 32);
  ASSERT_NE(bytes, nullptr);
  ZorvikGL::ZGLUpdateParameter parameter;
  std::memcpy(&parameter, bytes, sizeof parameter);
  EXPECT_EQ(parameter.flags, 2u);
  EXPECT_EQ(parameter.reserved, 3u);
  EXPECT_EQ(parameter.frameRate, 60);
  EXPECT_EQ(parameter.framesPerUpdate, 2);
  EXPECT_EQ(parameter.previousTime, 0x123456789u);
  EXPECT_EQ(static_cast<int32_t>(parameter.previousDuration), -5);
  EXPECT_EQ(parameter.error, 7);
  context->ReleaseObject(value);
  value = machine->GetMember(context, u"q");
  EXPECT_EQ(Palimor::GetStructureArgumentBytes(value, 32), nullptr);
  context->ReleaseObject(value);
}

// Without a window every operation fails as false; structures that are
// missing or too short are not read; runnables are refused, never run, and
// released.
TEST_F(PLWindowSpriteTest, WithoutAWindowOperationsFailAndRunnablesAreReleased) {
  const Row rows[] = {
      {"var w = new WindowSprite(); result = '' + w.closeWindow() + ',' + w.closeDisplay()"
       " + ',' + w.getDisplaySize(new Size())"
       " + ',' + w.getDisplaySize(null) + ',' + w.getWindowClientRect(new Rect()) + ',' + w.getCursorPosition(null)"
       " + ',' + w.getNormalWindowPosition(null) + ',' + w.getInternalDisplayPosition(new Rect(), null)"
       " + ',' + w.updateWindow(new WindowSprite.UpdateParameter()) + ',' + w.processUserInput()"
       " + ',' + w.setWindowCaption('x')"
       " + ',' + w.isWindowActive();",
       "false,false,false,false,false,false,false,false,false,false,false,false"},
      {"var w = new WindowSprite(); var v = new Vector2D(1.5, 2); var u = w.screenPositionFromClient(v); u.x = 9;"
       "result = '' + v.x + w.clientPositionFromScreen(null);",
       "9.null"},
      // The window lock, which a window sprite has before its window.
      {"var w = new WindowSprite(); w.lock(); w.lock(); var a = w.testLocked(); w.unlock(); var b = w.testLocked();"
       "w.unlock(); result = '' + a + b + w.testLocked();",
       "210"},
  };
  RunRows(rows, std::size(rows));
  EXPECT_EQ(Run("var x = new WindowSprite(); result = '' + x.postUIThread(null) + x.postUIThread(tagged('a'))"
                " + x.postRenderingThread(tagged('b'), 0) + x.postRenderingThread(tagged('c'), 2)"
                " + x.postRenderingThread(null, 1);",
                false),
            "falsefalsefalsefalsefalse");
  EXPECT_TRUE(Runs().empty());
  // The three refused runnables, each released once, with the machine
  // still running.
  EXPECT_EQ(g_freed.load(), 3);
}

// `this` values a script cannot pass, as engine-side callers may hand them.
TEST_F(PLWindowSpriteTest, ThisChecksAndTheLockFallBack) {
  ZorvikGL::ZGLSprite plain;
  Palimor::PLObject* self = Palimor::PLSpriteClass::NewBorrowedSprite(context, &plain);
  for (const char16_t* method : {u"createWindow", u"closeWindow", u"postUIThread", u"getOptionalFlags",
                                 u"screenPositionFromClient", u"postUpdate"}) {
    EXPECT_EQ(CallDirectly(u"WindowSprite", method, self, {}), "raised: this が WindowSprite ではありません")
        << ZorvikTest::Utf8(method);
  }
  // The lock methods still act on the engine-wide mutex.
  const int before = SSystem::g_mutexGlobal->GetLockCount();
  EXPECT_EQ(CallDirectly(u"WindowSprite", u"lock", self, {}), "raised: this が WindowSprite ではありません");
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), before + 1);
  // The depth comes back, the raised text with it.
  EXPECT_EQ(CallDirectly(u"WindowSprite", u"testLocked", self, {}), std::to_string(before + 1));
  EXPECT_EQ(TakeMessage(), "this が WindowSprite ではありません");
  EXPECT_EQ(CallDirectly(u"WindowSprite", u"unlock", self, {}), "raised: this が WindowSprite ではありません");
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), before);
  context->ReleaseObject(self);
  Palimor::PLObject* number = context->NewInteger(1, Palimor::integerInt64);
  EXPECT_EQ(CallDirectly(u"WindowSprite", u"<init>", number, {}),
            "raised: WindowSprite.<init> の this が WindowSprite ではありません");
  context->ReleaseObject(number);
}

// --- on the test desktop

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr uint32_t kBack = 0x203040;
constexpr uint32_t kRectColor = 0xE04020;
constexpr int kRect[4] = {20, 30, 60, 40};  // x, y, w, h
constexpr int kText[4] = {20, 90, 160, 40};

// Runs a procedure's body on the thread that takes it and records that
// thread.
class ThreadRecorder : public SSystem::SProcedure {
 public:
  ThreadRecorder() { done.Create(false); }
  void Run() override { thread = ZPlatform::CurrentThreadId(); }
  void OnEnd() override { done.SetSignal(); }
  std::atomic<uint32_t> thread{0};
  SSystem::SSignalEvent done;
};

class OwnDesktopPLWindowSpriteTest : public PLWindowSpriteTest {
 protected:
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_x.Open()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    PLWindowSpriteTest::SetUp();
  }
  // Waits until the window is on the screen and a frame that began after
  // the call has been presented: the second render pass to end after it.
  bool WaitShown(ZGLWindowSprite* window) {
    const uint64_t xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()));
    if (xid == 0 || !m_x.WaitViewable(xid)) {
      return false;
    }
    ZorvikTest::KeepGLDriversLoaded();
    return ZorvikTest::WaitForPresentedFrame(window);
  }
  // The client area's pixels (0xRRGGBB) of a shown window.
  std::vector<uint32_t> ClientPixels(ZGLWindowSprite* window) {
    const uint64_t xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()));
    int area[4] = {};
    if (!m_x.WindowArea(xid, area) || area[2] != kWidth || area[3] != kHeight) {
      return {};
    }
    return m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  }
  // The UI thread of window, as a procedure posted there sees it.
  uint32_t UIThreadOf(ZGLWindowSprite* window) {
    ThreadRecorder recorder;
    if (window->PostUIThread(&recorder) != 0 || recorder.done.Wait(20000) != 0) {
      return 0;
    }
    return recorder.thread.load();
  }

  ZorvikTest::XFixture m_x;
};

TEST_F(OwnDesktopPLWindowSpriteTest, TheWindowShowsTheScriptsTreeAsTheSameTreeBuiltInCpp) {
  ASSERT_EQ(Run("var w = new WindowSprite(); w.setFillBackColor(0xFF203040);"
                "var r = new RectangleSprite(); r.setRectangleSize(60, 40); r.setRectangleColor(0xFFE04020);"
                "r.setPosition(20, 30); w.addChild(r);"
                "var t = new TextSprite(); var s = t.getTextStyle(); s.context.rectWritable = new Rect(0, 0, 160, 40);"
                "t.setTextStyle(s); t.setText('Window 42'); t.setPosition(20, 90); w.addChild(t);"
                "result = w.createWindow('script sprites', 200, 150, 0);"),
            "true");
  ZGLWindowSprite* scripted = WindowOf(u"w");
  ASSERT_NE(scripted, nullptr);
  ASSERT_TRUE(WaitShown(scripted));
  const std::vector<uint32_t> screen = ClientPixels(scripted);
  ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));
  ASSERT_EQ(Run("result = w.closeWindow();", false), "true");

  auto pixel = [&](int x, int y) { return screen[size_t(y) * kWidth + x] & 0xFFFFFF; };
  EXPECT_EQ(pixel(5, 5), kBack);
  for (const auto& [x, y] : {std::pair{kRect[0], kRect[1]}, std::pair{50, 50}, std::pair{79, 69}}) {
    EXPECT_EQ(pixel(x, y), kRectColor) << x << "," << y;
  }
  EXPECT_EQ(pixel(kRect[0] + kRect[2] + 1, kRect[1] + kRect[3] + 1), kBack);
  int textPixels = 0, strayPixels = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inRect = x >= kRect[0] && x < kRect[0] + kRect[2] && y >= kRect[1] && y < kRect[1] + kRect[3];
      const bool inText = x >= kText[0] && x < kText[0] + kText[2] && y >= kText[1] && y < kText[1] + kText[3];
      if (pixel(x, y) == kBack || inRect) {
        continue;
      }
      ++(inText ? textPixels : strayPixels);
    }
  }
  EXPECT_GT(textPixels, 50);
  EXPECT_EQ(strayPixels, 0);

  // The same tree from the engine records, in a window of its own.
  ZGLWindowSprite direct;
  direct.SetFillBackColor(0xFF203040, true);
  ZorvikGL::ZGLSpriteRectangle rectangle;
  rectangle.SetRectStyle({kRect[2], kRect[3], 0xFFE04020});
  rectangle.SetPosition(kRect[0], kRect[1]);
  direct.AddChild(&rectangle);
  ZorvikGL::ZGLSpriteText text;
  ZorvikGL::ZGLSpriteText::TextStyle style = text.GetTextStyle();
  style.context.rectWritable = {0, 0, kText[2] - 1, kText[3] - 1};
  text.SetTextStyle(style);
  text.SetText(u"Window 42");
  text.SetPosition(kText[0], kText[1]);
  direct.AddChild(&text);
  ASSERT_EQ(direct.CreateWindow(u"engine sprites", kWidth, kHeight, 0, nullptr), 0);
  ASSERT_TRUE(WaitShown(&direct));
  const std::vector<uint32_t> expected = ClientPixels(&direct);
  direct.CloseWindow();
  direct.RemoveChild(&text);
  direct.RemoveChild(&rectangle);
  ASSERT_EQ(expected.size(), screen.size());
  int differences = 0;
  for (size_t i = 0; i < screen.size(); ++i) {
    differences += (screen[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF);
  }
  EXPECT_EQ(differences, 0);
}

// 60 frames a second of updateWindow for 3 s of the script's clock: the
// frame steps the pacing reports add up to 180 within a quarter second. The
// first second is left out: the window's first frames (mapping, the
// software renderer's first shaders) stall for longer than the four frames
// one update may stand for.
TEST_F(OwnDesktopPLWindowSpriteTest, UpdateWindowPacesSixtyFramesASecond) {
  const std::string outcome =
      Run("var w = new WindowSprite(); var ok = w.createWindow('paced', 64, 48, 0);"
          "var r = new RectangleSprite(); r.setRectangleSize(20, 20); r.setRectangleColor(-1); w.addChild(r);"
          "var p = new WindowSprite.UpdateParameter(); p.flagsUpdate = WindowSprite.updateWaitFrames;"
          "p.framesPerSec = 60; var warm = System.currentTimeMillis();"
          "while (System.currentTimeMillis() - warm < 1000) w.updateWindow(p);"
          "var frames = 0; var updates = 0; var start = System.currentTimeMillis();"
          "while (System.currentTimeMillis() - start < 3000) {"
          " ok = w.updateWindow(p) && ok; frames += p.framesPast; updates += 1;"
          " r.setPosition(updates % 40, 10); }"
          "result = '' + ok + ',' + (p.msecLastUpdate > 0) + ',' + frames + ',' + updates; w.closeWindow();");
  ASSERT_EQ(outcome.substr(0, 10), "true,true,") << outcome;
  const int frames = std::atoi(outcome.substr(10).c_str());
  EXPECT_GE(frames, 165) << outcome;
  EXPECT_LE(frames, 195) << outcome;
}

// postUIThread runs on the window's UI thread; postRenderingThread's normal
// and delayed posts run in its frame loop there, the asynchronous one on
// the render queue's own thread. The poster is a script thread, which has
// a current thread; no posted runnable has one.
TEST_F(OwnDesktopPLWindowSpriteTest, PostedRunnablesRunOnTheWindowsThreadsWithoutACurrentThread) {
  ASSERT_EQ(Run("class Poster extends Runnable { function run() {"
                " var ok = w.postUIThread(tagged('ui')) && w.postRenderingThread(tagged('normal'))"
                " && w.postRenderingThread(tagged('delay'), WindowSprite.postDelay)"
                " && w.postRenderingThread(tagged('async'), WindowSprite.postAsyncNoRender);"
                " WinProbe.ran('poster ' + ok, Thread.currentThread() == null); } }"
                "var w = new WindowSprite(); result = w.createWindow('posting', 200, 150, 0);"
                "var t = new Thread(new Poster()); t.start(); t.join();"),
            "true");
  ZGLWindowSprite* window = WindowOf(u"w");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([] { return Runs().size() == 5; })) << Runs().size();
  const uint32_t ui = UIThreadOf(window);
  ASSERT_NE(ui, 0u);
  const uint32_t caller = ZPlatform::CurrentThreadId();
  ASSERT_NE(ui, caller);
  uint32_t poster = 0;
  std::string tags;
  for (const ProbeRun& run : Runs()) {
    tags += run.tag + ";";
    if (run.tag.rfind("poster", 0) == 0) {
      poster = run.thread;
      EXPECT_EQ(run.tag, "poster true");
      EXPECT_FALSE(run.noCurrentThread);
      continue;
    }
    EXPECT_TRUE(run.noCurrentThread) << run.tag;
    if (run.tag == "async") {
      EXPECT_NE(run.thread, ui);
    } else {
      EXPECT_EQ(run.thread, ui) << run.tag;
    }
  }
  ASSERT_NE(poster, 0u) << tags;
  EXPECT_NE(poster, ui);
  for (const ProbeRun& run : Runs()) {
    EXPECT_TRUE(run.tag == "poster true" || run.thread != poster) << run.tag;
  }
  // Each ran once and was released after.
  EXPECT_TRUE(WaitUntil([] { return g_freed.load() == 4; })) << g_freed.load();
  EXPECT_EQ(Run("result = w.closeWindow();", false), "true");
}

// The script holds the window lock, so the UI thread cannot take what is
// posted; the close flushes it all out. None of it runs against the going
// window and each runnable is released by the close. Posts after it are
// refused and what they carried is released, also when the window was the
// active one: a window that goes keeps that mark, and the window alone then
// runs a procedure at once, which would find its window gone and drop it.
TEST_F(OwnDesktopPLWindowSpriteTest, ClosingWithRunnablesQueuedReleasesThemUnrun) {
  ASSERT_EQ(Run("var w; var posted; var closed; var depth; var i;"), "null");
  for (const bool activeFirst : {false, true}) {
    SCOPED_TRACE(activeFirst ? "active before the close" : "as the window manager left it");
    ForgetProbeRuns();
    ASSERT_EQ(Run("w = new WindowSprite(); result = w.createWindow('queued', 200, 150, 0);", false), "true");
    ZGLWindowSprite* window = WindowOf(u"w");
    ASSERT_NE(window, nullptr);
    if (activeFirst) {
      ASSERT_TRUE(WaitUntil([window] { return window->IsWindowActive(); }));
    }
    const std::string result =
        Run("w.lock(); posted = 0;"
            "for (i = 0; i < 5; i++) {"
            " if (w.postUIThread(tagged('ui'))) posted++;"
            " if (w.postRenderingThread(tagged('normal'), 0)) posted++;"
            " if (w.postRenderingThread(tagged('delay'), 1)) posted++; }"
            "closed = w.closeWindow(); depth = w.testLocked(); w.unlock();"
            "result = '' + posted + ',' + closed + ',' + depth"
            " + ',' + w.postUIThread(tagged('late')) + ',' + w.postRenderingThread(tagged('late'), 0);",
            false);
    EXPECT_EQ(result, "15,true,1,false,false");
    EXPECT_TRUE(Runs().empty()) << Runs().size();
    EXPECT_TRUE(WaitUntil([] { return g_freed.load() == 17; })) << g_freed.load();
  }
}

// --- display modes, the exterior frame, the cursor and stereo on the test
// desktop's one monitor

class OwnDesktopPLWindowDisplayTest : public OwnDesktopPLWindowSpriteTest {
 protected:
  void SetUp() override {
    OwnDesktopPLWindowSpriteTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    const std::vector<ZorvikTest::XFixtureMonitor> monitors = m_x.Monitors();
    ASSERT_EQ(monitors.size(), 1u);
    m_monitor = monitors[0];
  }
  // A script's window sprite w over the background kBack with one
  // rectangle r of kRectColor.
  static std::string WindowWithRectangle(int width, int height, int x, int y) {
    return "var w = new WindowSprite(); w.setFillBackColor(0xFF203040); var r = new RectangleSprite();"
           "r.setRectangleColor(0xFFE04020); r.setRectangleSize(" +
           std::to_string(width) + ", " + std::to_string(height) + "); r.setPosition(" + std::to_string(x) + ", " +
           std::to_string(y) + "); w.addChild(r);";
  }
  // Runs source after the scripts before it (their globals stay).
  std::string Then(const std::string& source) { return Run(source, false); }
  uint64_t XidOf(ZGLWindowSprite* window) {
    return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()));
  }
  // Waits until the window covers the monitor (the window manager made it
  // full screen) and a frame drawn after that is on the screen.
  bool WaitCoversMonitor(ZGLWindowSprite* window) {
    const uint64_t xid = XidOf(window);
    const bool covers = WaitUntil([&] {
      int area[4] = {};
      return m_x.WindowArea(xid, area) && area[0] == m_monitor.x && area[1] == m_monitor.y &&
             area[2] == m_monitor.width && area[3] == m_monitor.height;
    });
    return covers && WaitShown(window);
  }
  bool ScreenIsTheMonitor() {
    int32_t width = 0, height = 0;
    return ZPlatform::ReadDisplayScreenSize(width, height) && width == m_monitor.width && height == m_monitor.height;
  }
  uint32_t ScreenPixel(int x, int y) {
    const std::vector<uint32_t> pixels = m_x.ScreenPixels(m_monitor.x + x, m_monitor.y + y, 1, 1);
    return pixels.empty() ? 0xFFFFFFFFu : pixels[0] & 0xFFFFFF;
  }
  // Waits until the monitor's pixel (x, y) shows rgb, asking the window for
  // frames meanwhile: the software renderer takes a few frames to follow
  // the window into full screen.
  bool WaitPixel(ZGLWindowSprite* window, int x, int y, uint32_t rgb) {
    const bool shown = WaitUntil([&] {
      window->ZGLWindow::PostUpdate(nullptr);
      return ScreenPixel(x, y) == rgb;
    });
    if (!shown) {
      ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << ScreenPixel(x, y) << ", not " << rgb;
    }
    return shown;
  }

  ZorvikTest::XFixtureMonitor m_monitor{};
};

// The modes come from the mode provider (Xvfb lists one, without timings)
// as a script array; the script opens an exclusive display, with the
// physical mode change allowed, in the largest, in a size that mode covers
// and in one no mode covers. Each display covers the monitor, reports the
// size asked for, and leaves the monitor in its one mode.
TEST_F(OwnDesktopPLWindowDisplayTest, ADisplayOpensInTheModeTheScriptChoseAndKeepsTheMonitorsMode) {
  ZorvikGL::ZGLDisplayModeProviderRandR provider;
  ZorvikGL::ZGLDisplayModeRecord mode{};
  std::string list;
  for (int i = 0; provider.EnumDisplaySettings(nullptr, i, mode) == 0; ++i) {
    list += (i == 0 ? "[" : ", [") + std::to_string(mode.width) + ", " + std::to_string(mode.height) + ", " +
            std::to_string(mode.bits) + ", " + std::to_string(mode.frequency) + "]";
  }
  ASSERT_FALSE(list.empty());
  ASSERT_EQ(Run("var modes = [" + list + "]; var best = modes[0];"
                "for (var i = 1; i < modes.length(); i++) {"
                " if (modes[i][0] * modes[i][1] > best[0] * best[1]) best = modes[i]; }"
                "result = '' + best[0] + 'x' + best[1];"),
            std::to_string(m_monitor.width) + "x" + std::to_string(m_monitor.height));
  const struct {
    const char* size;  // script expressions: width, height, bpp, frequency
    const char* expected;
  } cases[] = {
      {"best[0], best[1], best[2], best[3]", ""},
      {"1024, 768", "1024x768"},
      {"4000, 3000", "4000x3000"},
  };
  ASSERT_EQ(Then("var w; var changing; var ok; var size; var sized; var f; result = 'declared';"), "declared");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string wanted = *c.expected != 0 ? c.expected : std::to_string(m_monitor.width) + "x" +
                                                                    std::to_string(m_monitor.height);
    ASSERT_EQ(Then("w = new WindowSprite(); w.setFillBackColor(0xFF203040);"
                   "changing = w.enableChangePhysicalMode(true);"
                   "ok = w.createDisplay('chosen', WindowSprite.modeExclusive, " +
                   std::string(c.size) +
                   ");"
                   "size = new Size(); sized = w.getDisplaySize(size);"
                   "result = '' + changing + ok + sized + ' ' + size.w + 'x' + size.h;"),
              "truetruetrue " + wanted);
    ZGLWindowSprite* window = WindowOf(u"w");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(WaitCoversMonitor(window));
    EXPECT_TRUE(ScreenIsTheMonitor());
    // No timings on the monitor: rate 0.
    EXPECT_EQ(Then("result = w.getMonitorFrequency();"), "0");
    EXPECT_TRUE(WaitPixel(window, m_monitor.width / 2, m_monitor.height / 2, kBack));
    // Open once: a second display or window is refused, the first stays.
    EXPECT_EQ(Then("result = '' + w.createDisplay('again', WindowSprite.modeWindow, 320, 240)"
                   " + w.createWindow('again', 320, 240, 0) + w.getDisplaySize(null) + w.getDisplaySize(size)"
                   " + ' ' + size.w + 'x' + size.h;"),
              "falsefalsefalsetrue " + wanted);
    EXPECT_EQ(Then("result = '' + w.closeDisplay() + w.closeDisplay() + w.changeCooperationLevel(WindowSprite.modeWindow)"
                   " + w.changeDisplaySize(640, 480) + w.getDisplaySize(new Size()) + w.getMonitorFrequency();"),
              "truefalsefalsefalsefalse0");
    EXPECT_TRUE(WaitUntil([&] { return ScreenIsTheMonitor(); }));
  }
}

// A 640 x 480 display in full screen is drawn scaled into the middle of the
// monitor: the exterior frame's colour (0xRRGGBB) fills the margins, and the
// cursor and position methods speak the picture's coordinates. Back in a
// window there are no margins. The cursor's shape is not read back (the
// tests' X client has no cursor reader); showCursor only keeps its flag.
TEST_F(OwnDesktopPLWindowDisplayTest, AFullScreenDisplayHasItsMarginsAndMapsTheCursor) {
  ASSERT_EQ(Run(WindowWithRectangle(64, 48, 0, 0) +
                "var framed = w.setExteriorBackgroundFrame(WindowSprite.exteriorFillColor, 0x10C030, null);"
                "result = '' + framed + w.createDisplay('framed', WindowSprite.modeFullScreen, 640, 480);"),
            "truetrue");
  ZGLWindowSprite* window = WindowOf(u"w");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitCoversMonitor(window));
  const double scale = std::min(m_monitor.width / 640.0, m_monitor.height / 480.0);
  const int shownWidth = int(std::lround(640 * scale)), shownHeight = int(std::lround(480 * scale));
  const int left = (m_monitor.width - shownWidth) / 2, top = (m_monitor.height - shownHeight) / 2;
  ASSERT_GT(left, 0) << "the monitor is not wider than 4:3";
  EXPECT_EQ(Then("var client = new Rect(); var shown = new Rect(); var placed = w.getInternalDisplayPosition(client, shown);"
                 "result = '' + placed + ' ' + client.x + ',' + client.y + ',' + client.w + ',' + client.h"
                 " + ' ' + shown.x + ',' + shown.y + ',' + shown.w + ',' + shown.h;"),
            "true 0,0," + std::to_string(m_monitor.width) + "," + std::to_string(m_monitor.height) + " " +
                std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(shownWidth) + "," +
                std::to_string(shownHeight));
  const int middle = m_monitor.height / 2;
  ASSERT_TRUE(WaitPixel(window, left / 2, middle, 0x10C030u));
  EXPECT_EQ(ScreenPixel(m_monitor.width - left / 2, middle), 0x10C030u);
  EXPECT_EQ(ScreenPixel(m_monitor.width / 2, middle), kBack);
  EXPECT_EQ(ScreenPixel(left + int(30 * scale), top + int(20 * scale)), kRectColor);
  EXPECT_EQ(ScreenPixel(left + int(70 * scale), top + int(20 * scale)), kBack);

  // The picture's point (100, 100) on the screen, there and back.
  const int screenX = left + int(std::lround(100 * scale)), screenY = top + int(std::lround(100 * scale));
  const std::string onScreen = std::to_string(screenX) + "," + std::to_string(screenY);
  EXPECT_EQ(Then("var v = new Vector2D(100, 100); var same = w.screenPositionFromClient(v) == v;"
                 "result = '' + same + ' ' + v.x + ',' + v.y; w.clientPositionFromScreen(v);"
                 "result += ' ' + v.x + ',' + v.y;"),
            "true " + std::to_string(screenX) + ".," + std::to_string(screenY) + ". 100.,100.");
  EXPECT_EQ(Then("result = '' + w.moveCursorPosition(100, 100);"), "true");
  int px = 0, py = 0;
  EXPECT_TRUE(WaitUntil([&] {
    m_x.PointerPosition(px, py);
    return px == m_monitor.x + screenX && py == m_monitor.y + screenY;
  })) << px << "," << py << " for " << onScreen;
  EXPECT_EQ(Then("var p = new Point(); result = '' + w.getCursorPosition(p) + ' ' + p.x + ',' + p.y;"), "true 100,100");
  EXPECT_EQ(Then("result = '' + w.showCursor(false) + w.isShowCursor() + w.showCursor(true) + w.isShowCursor()"
                 " + w.setCursor('IDC_HAND') + w.setCursor(null);"),
            "truefalsetruetruetruetrue");

  // In a window the picture is the client area again.
  EXPECT_EQ(Then("result = '' + w.changeCooperationLevel(WindowSprite.modeWindow);"), "true");
  int area[4] = {};
  EXPECT_TRUE(WaitUntil([&] { return m_x.WindowArea(XidOf(window), area) && area[2] == 640 && area[3] == 480; }));
  // The producer takes the new size with the window's next frames.
  std::string placed;
  EXPECT_TRUE(WaitUntil([&] {
    window->ZGLWindow::PostUpdate(nullptr);
    placed = Then("w.getInternalDisplayPosition(client, shown); result = '' + client.w + 'x' + client.h"
                  " + ' ' + shown.x + ',' + shown.y + ',' + shown.w + 'x' + shown.h;");
    return placed == "640x480 0,0,640x480";
  })) << placed;
  EXPECT_EQ(Then("result = w.closeDisplay();"), "true");
}

// Each stereo method name: what the window sprite's OpenGL producer
// answers (no quad buffer on the software renderer, no device for the
// blit methods) and setting it agree; mono draws the tree as before.
TEST_F(OwnDesktopPLWindowDisplayTest, StereoMethodsAnswerAsTheProducerSupportsThem) {
  ASSERT_EQ(Run(WindowWithRectangle(40, 40, 10, 10) + "result = w.createWindow('stereo', 200, 150, 0);"),
            "true");
  ZGLWindowSprite* window = WindowOf(u"w");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitShown(window));
  const bool quadBuffer = window->IsSupportedStereoDisplayMode(u"OpenGLQuadBuffer");
  const struct {
    const char* name;
    bool supported;
  } methods[] = {
      {"AnaglyphView", true},  {"InterleavedView", true}, {"OpenGLQuadBuffer", quadBuffer},
      {"DDStereoscopic", false}, {"NVStereoBLT", false},    {"MonoView", true},
  };
  ASSERT_EQ(Then("var m; result = 'declared';"), "declared");
  for (const auto& method : methods) {
    const std::string answer = method.supported ? "true" : "false";
    EXPECT_EQ(Then(std::string("m = WindowSprite.Stereo3D.") + method.name +
                   "; result = '' + w.isSupportedStereoDisplayMode(m) + w.setStereoDisplayMode(m, 0);"),
              answer + answer)
        << method.name;
  }
  ASSERT_TRUE(WaitShown(window));
  int area[4] = {};
  ASSERT_TRUE(m_x.WindowArea(XidOf(window), area));
  EXPECT_EQ(m_x.ScreenPixels(area[0] + 20, area[1] + 20, 1, 1)[0] & 0xFFFFFF, kRectColor);
  EXPECT_EQ(m_x.ScreenPixels(area[0] + 100, area[1] + 100, 1, 1)[0] & 0xFFFFFF, kBack);
  // Without a window nothing is switched.
  EXPECT_EQ(Then("result = '' + w.closeWindow() + w.setStereoDisplayMode(WindowSprite.Stereo3D.AnaglyphView);"),
            "truefalse");
}

}  // namespace window_sprite_class_test
