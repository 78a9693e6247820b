// The OpenGL window producer on the test desktop with Mesa's software
// renderer: a window's device, where posted GL work runs, the two contexts
// and their attachment, the offload service, windows that close with work
// pending, and windows without GL.
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_gl.h"
#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"
#include "support/scoped_env.h"
#include "support/blocking_closer.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::ZGLOpenGLContext;
using ZorvikGL::ZGLOpenGLWindowProducer;
using ZorvikGL::ZGLWindow;
using ZorvikTest::WaitUntil;

// Runs a function and notes where it ran.
class GLWork : public SSystem::SProcedure {
 public:
  // The context is borrowed and must outlive the procedure. With no work given, Run just notes its
  // thread, which is enough for tests that ask where a post ended up.
  GLWork(ZGLOpenGLContext* context, std::function<void()> work = {}) : m_pContext(context), m_work(std::move(work)) {}
  // The thread facts are taken before the work and the run is counted last. A test that reads runs
  // as 1 through the atomic therefore also sees the flags and whatever the work wrote.
  void Run() override {
    thread = ZPlatform::CurrentThreadId();
    onRenderThread = m_pContext->IsOnRenderThread();
    onAttachedThread = m_pContext->IsOnAttachedThread();
    if (m_work) {
      m_work();
    }
    runs.fetch_add(1);
  }
  // Until the first run the flags below are false and the thread is 0, which looks the same as a
  // run without a context. That is why tests check runs along with a false flag.
  std::atomic<int> runs{0};
  std::atomic<uint32_t> thread{0};
  std::atomic<bool> onRenderThread{false};
  std::atomic<bool> onAttachedThread{false};

 private:
  ZGLOpenGLContext* m_pContext;
  std::function<void()> m_work;
};

// The RGBA bytes of pixel (1, 1) of the current drawable after a clear.
uint32_t ClearAndReadPixel(float r, float g, float b) {
  // Needs a current context on the calling thread. GL writes the bytes in the order R, G, B, A, so
  // on a little-endian machine the result reads as 0xAABBGGRR: a green clear (0, 1, 0) gives
  // 0xFF00FF00 and a blue one 0xFFFF0000. glReadPixels into client memory returns after the clear
  // has taken effect, so no glFinish is needed.
  g_gl.glClearColor(r, g, b, 1.0f);
  g_gl.glClear(GL_COLOR_BUFFER_BIT);
  uint32_t pixel = 0;
  g_gl.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  return pixel;
}

// Waits until the device has no asynchronous work left: its wrappers are
// done with the procedures they ran, which may then go.
bool AsyncWorkDone(ZGLOpenGLContext* context) { return context->WaitUntilAsyncAllProcedures(20000) == 0; }

// The id travels through the int that the callback returns, and GLWindow casts it back to
// uint32_t, which restores the same value.
int UIThreadIdOf(ZorvikGL::ZGLGenericWindow* window, void*) { return int(ZPlatform::CurrentThreadId()); }

// The fresh thread holds no context, so the post cannot count as made by the holder. The join
// makes the plain int readable here. After procedureSync the procedure has run by then; with the
// asynchronous priorities it may still be pending, and the caller has to wait with AsyncWorkDone
// before the procedure goes out of scope.
int PostFromAnotherThread(ZGLOpenGLContext* context, SSystem::SProcedure* procedure, int priority) {
  int result = -1;
  std::thread poster([&] { result = context->PostProcedure(procedure, priority); });
  poster.join();
  return result;
}

class OpenGLWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
  }
  // GoogleTest calls TearDown even when SetUp skipped, so the same check is repeated here: without
  // it Finalize would run with no Initialize before it.
  void TearDown() override {
    if (ZPlatform::IsWindowSystemAvailable()) {
      // Single tests replace the library names or hide pbuffers. Undoing that here, and not at the
      // end of those tests, also covers a test that leaves early through a failed ASSERT.
      ZPlatform::SetGLLibraryNames(nullptr, nullptr);
      ZPlatform::SetGLPbuffersHidden(false);
      SSystem::Finalize();
    }
  }

  // A ZGLWindow with its device, created on its UI thread.
  struct GLWindow {
    ZGLWindow window;
    // Both pointers are casts of the window object itself, not things it hands over, so there is
    // nothing to release. They stay usable after CloseWindow for as long as the window member
    // lives.
    ZGLOpenGLContext* context = nullptr;
    ZGLOpenGLWindowProducer* producer = nullptr;
    uint32_t uiThread = 0;
    int created = 1;
    GLWindow() {
      created = window.CreateWindow(u"OpenGL", 160, 120, 0, nullptr);
      context = vkl_cast<ZGLOpenGLContext>(&window);
      producer = vkl_cast<ZGLOpenGLWindowProducer>(&window);
      // Created is 0 on success. The UI thread is asked for its id only then; otherwise uiThread
      // stays 0.
      uiThread = created == 0 ? uint32_t(window.CallMethodOnUIThread(UIThreadIdOf, nullptr)) : 0;
    }
    // Tests declare their procedures after the GLWindow, so those are destroyed before this close
    // runs. Posted work therefore has to be finished by the end of the test body and cannot be
    // left for the close to sort out.
    ~GLWindow() { window.CloseWindow(); }
  };
};

TEST_F(OpenGLWindowTest, AWindowIsAnOpenGLDeviceWhoseProbeIsTracedAndMatchesGL) {
  // The capture has to start before the window is created, because the lines looked for below are
  // traced while the device comes up.
  ZorvikTest::TraceCapture trace;
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  ASSERT_NE(w.context, nullptr);
  ASSERT_NE(w.producer, nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DRenderDevice>(&w.window), nullptr);
  EXPECT_TRUE(w.window.IsKindOf(&ZorvikGL::ZGLOpenGLWindow::m_RuntimeClass));
  EXPECT_EQ(w.window.GetViewProducer(), static_cast<VKLObject*>(w.context));
  // Major times ten plus minor makes one comparable number: 3.3 gives 33 and passes, 3.2 gives 32
  // and fails.
  EXPECT_GE(w.context->GetVersionMajor() * 10 + w.context->GetVersionMinor(), 33);
  for (const char* line : {"OpenGL version: ", "identified OpenGL version: ", "max texture size: ",
                           "max combined texture images: ", "max color attachments: "}) {
    EXPECT_TRUE(trace.Contains(line)) << line;
  }
  EXPECT_TRUE(w.producer->IsAsyncSurfaceShared());
  EXPECT_EQ(w.producer->GetDisplayFlags() & 1, 1u);
  ZorvikGL::S3DRenderDevice::DeviceCapability capability{};
  ASSERT_EQ(w.context->GetDeviceCapability(&capability), 0);
  GLint direct[4] = {};
  // glGetIntegerv needs a current context, which the test thread lacks, so the limits are read in
  // posted work. The synchronous post has filled the array by the time it returns.
  GLWork query(w.context, [&] {
    g_gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &direct[0]);
    g_gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &direct[1]);
    g_gl.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &direct[2]);
    g_gl.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &direct[3]);
  });
  ASSERT_EQ(PostFromAnotherThread(w.context, &query, ZorvikGL::procedureSync), 0);
  EXPECT_EQ(capability.textureSize, direct[0]);
  EXPECT_EQ(capability.vertexAttributes, direct[1]);
  EXPECT_EQ(capability.drawBuffers, direct[2]);
  EXPECT_EQ(capability.combinedTextureImageUnits, direct[3]);
  const uint32_t expected = ZorvikGL::S3DRenderDevice::DeviceCapability::kShaderObject |
                            ZorvikGL::S3DRenderDevice::DeviceCapability::kGeometryShader |
                            ZorvikGL::S3DRenderDevice::DeviceCapability::kInstancing;
  EXPECT_EQ(capability.flags & expected, expected);
}

TEST_F(OpenGLWindowTest, ASyncProcedureFromAnotherThreadRendersWithTheWindowContext) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  uint32_t green = 0, blue = 0;
  // Two clears in different colours show that each pixel comes from its own clear and not from
  // what the drawable held before.
  GLWork work(w.context, [&] {
    green = ClearAndReadPixel(0, 1, 0);
    blue = ClearAndReadPixel(0, 0, 1);
  });
  EXPECT_EQ(PostFromAnotherThread(w.context, &work, ZorvikGL::procedureSync), 0);
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_TRUE(work.onRenderThread.load());
  EXPECT_EQ(green, 0xFF00FF00u);
  EXPECT_EQ(blue, 0xFFFF0000u);
  // The thread that ran it holds the context no longer (a frame the UI
  // thread presents meanwhile may hold it for a moment).
  ASSERT_TRUE(WaitUntil([&] { return w.producer->AttachGLCurrent() == 0; }));
  EXPECT_EQ(w.producer->DetachGLCurrent(), 0);
}

TEST_F(OpenGLWindowTest, LaterWaitsForTheUIThreadAndNoRenderRunsWithTheSharedContext) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  // Posted from the render thread, priority 3 still waits for the UI thread.
  GLWork later(w.context);
  std::atomic<int> runsRightAfterPost{-1};
  // The inner post is made while this procedure holds the context, the case in which a synchronous
  // post would run at once. The count read straight after it must still be 0.
  GLWork poster(w.context, [&] {
    w.context->PostProcedure(&later, ZorvikGL::procedureLater);
    runsRightAfterPost = later.runs.load();
  });
  ASSERT_EQ(PostFromAnotherThread(w.context, &poster, ZorvikGL::procedureSync), 0);
  EXPECT_TRUE(poster.onRenderThread.load());
  EXPECT_EQ(runsRightAfterPost.load(), 0);
  ASSERT_TRUE(AsyncWorkDone(w.context));
  EXPECT_EQ(later.runs.load(), 1);
  EXPECT_EQ(later.thread.load(), w.uiThread);
  EXPECT_TRUE(later.onRenderThread.load());
  // procedureNoRender runs on the render queue's thread, whose shared
  // context sees what the window context makes.
  GLuint texture = 0;
  GLWork upload(w.context, [&] {
    g_gl.glGenTextures(1, &texture);
    // A name from glGenTextures becomes a texture object only once it is bound. Without this bind
    // the glIsTexture call below would answer false even in the same context.
    g_gl.glBindTexture(GL_TEXTURE_2D, texture);
    const uint32_t pixel = 0xFF336699;
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    // Completes the upload in this context before the other context of the share group asks about
    // the texture.
    g_gl.glFinish();
  });
  EXPECT_EQ(PostFromAnotherThread(w.context, &upload, ZorvikGL::procedureNoRender), 0);
  ASSERT_TRUE(AsyncWorkDone(w.context));
  EXPECT_EQ(upload.runs.load(), 1);
  EXPECT_NE(upload.thread.load(), w.uiThread);
  EXPECT_TRUE(upload.onAttachedThread.load());
  EXPECT_TRUE(upload.onRenderThread.load());
  bool shared = false;
  GLWork check(w.context, [&] { shared = g_gl.glIsTexture(texture) == GL_TRUE; });
  EXPECT_EQ(PostFromAnotherThread(w.context, &check, ZorvikGL::procedureSync), 0);
  EXPECT_TRUE(shared);
  // Shows that the check ran with the window's context and not on the render queue's thread, so
  // the answer about the texture really crossed from one context to the other.
  EXPECT_FALSE(check.onAttachedThread.load());
}

TEST_F(OpenGLWindowTest, WaitingForAsynchronousWorkTimesOutUntilItHasRun) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  EXPECT_EQ(w.context->WaitUntilAsyncAllProcedures(0), 0);
  SSystem::SSignalEvent release;
  release.Create(false);
  // Parks the render queue's thread inside the procedure. The event is declared first and so
  // outlives the procedure that waits on it.
  GLWork blocked(w.context, [&] { release.Wait(SSystem::WAIT_INFINITE); });
  EXPECT_EQ(PostFromAnotherThread(w.context, &blocked, ZorvikGL::procedureNoRender), 0);
  // A timeout of 0 only polls. The blocked procedure counts as pending until it has finished, so
  // the poll times out and the count below is 1.
  EXPECT_EQ(w.context->WaitUntilAsyncAllProcedures(0), SSystem::WAIT_TIMEOUT);
  EXPECT_EQ(w.producer->GetPendingAsyncCount(), 1);
  release.SetSignal();
  EXPECT_EQ(w.context->WaitUntilAsyncAllProcedures(20000), 0);
  EXPECT_EQ(w.context->WaitUntilAsyncAllProcedures(0), 0);
  EXPECT_EQ(blocked.runs.load(), 1);
}

// Probes whether the context is free: 0 if this thread could attach, 1 if another holds it. The
// detach has to happen on the same thread that attached, and it leaves the levels as they were.
int AttachFromAnotherThread(ZGLOpenGLWindowProducer* producer) {
  int result = -1;
  std::thread other([&] {
    result = producer->AttachGLCurrent();
    if (result == 0) {
      producer->DetachGLCurrent();
    }
  });
  other.join();
  return result;
}

int DetachFromAnotherThread(ZGLOpenGLWindowProducer* producer, int (ZGLOpenGLWindowProducer::*detach)()) {
  int result = -1;
  std::thread other([&] { result = (producer->*detach)(); });
  other.join();
  return result;
}

TEST_F(OpenGLWindowTest, NestedAttachesNeedAsManyDetachesBeforeAnotherThreadAttaches) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  ZGLOpenGLWindowProducer* p = w.producer;
  // The UI thread may hold the context for a frame, so the first attach is retried. The second
  // needs no retry, since this thread is by then the holder and only adds a level.
  ASSERT_TRUE(WaitUntil([&] { return p->AttachGLCurrent() == 0; }));
  ASSERT_EQ(p->AttachGLCurrent(), 0);
  EXPECT_TRUE(w.context->IsOnRenderThread());
  EXPECT_FALSE(w.context->IsOnAttachedThread());
  EXPECT_EQ(AttachFromAnotherThread(p), 1);
  // Neither context is another thread's to let go.
  EXPECT_EQ(DetachFromAnotherThread(p, &ZGLOpenGLWindowProducer::DetachGLCurrent), 1);
  EXPECT_EQ(DetachFromAnotherThread(p, &ZGLOpenGLWindowProducer::DetachGLCurrentANR), 1);
  // The holder's synchronous work runs at once, on the holder.
  GLWork sync(w.context);
  EXPECT_EQ(w.context->PostProcedure(&sync, ZorvikGL::procedureSync), 0);
  EXPECT_EQ(sync.runs.load(), 1);
  EXPECT_EQ(sync.thread.load(), ZPlatform::CurrentThreadId());
  // Two attaches made two levels. This detach brings them to one, so the other thread is still
  // refused with 1; the next brings them to none and the context is let go.
  EXPECT_EQ(p->DetachGLCurrent(), 0);
  EXPECT_EQ(AttachFromAnotherThread(p), 1);
  EXPECT_TRUE(w.context->IsOnRenderThread());
  EXPECT_EQ(p->DetachGLCurrent(), 0);
  EXPECT_FALSE(w.context->IsOnRenderThread());
  EXPECT_TRUE(WaitUntil([&] { return AttachFromAnotherThread(p) == 0; }));
  // A third detach has nothing to let go, even while the UI thread holds
  // the context for a frame.
  EXPECT_EQ(p->DetachGLCurrent(), 1);
  // The render queue's thread kept the shared context.
  GLWork upload(w.context);
  EXPECT_EQ(PostFromAnotherThread(w.context, &upload, ZorvikGL::procedureNoRender), 0);
  ASSERT_TRUE(AsyncWorkDone(w.context));
  EXPECT_EQ(upload.runs.load(), 1);
  EXPECT_TRUE(upload.onAttachedThread.load());
}

TEST_F(OpenGLWindowTest, WorkThatCouldNotAttachLeavesTheHoldersLevelsAlone) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  ZGLOpenGLWindowProducer* p = w.producer;
  ASSERT_TRUE(WaitUntil([&] { return p->AttachGLCurrent() == 0; }));
  ZorvikTest::TraceCapture trace;
  GLWork async(w.context);
  // The procedure goes to the UI thread, which cannot attach while this thread holds the context.
  // It runs all the same, without a context, and the failed attach shows only in the trace.
  EXPECT_EQ(PostFromAnotherThread(w.context, &async, ZorvikGL::procedureAsync), 0);
  ASSERT_TRUE(AsyncWorkDone(w.context));
  EXPECT_EQ(async.runs.load(), 1);
  EXPECT_EQ(async.thread.load(), w.uiThread);
  EXPECT_FALSE(async.onRenderThread.load());
  EXPECT_TRUE(trace.Contains("Failed to AttachGLCurrent.\n"));
  EXPECT_TRUE(w.context->IsOnRenderThread());
  // One attach is matched by one detach. Had the failed attach on the UI thread added a level, the
  // context would stay held and the probe below would never get 0; had it dropped one, this detach
  // would return 1.
  EXPECT_EQ(p->DetachGLCurrent(), 0);
  EXPECT_TRUE(WaitUntil([&] { return AttachFromAnotherThread(p) == 0; }));
}

// The offload service of the window's device: the function runs on the
// worker while the GL thread serves what is posted meanwhile.
struct WindowOffload {
  ZGLOpenGLContext* context;
  GLWork* served;
  uint32_t worker = 0;
  int posted = -1;
};

int RunWindowOffload(void* argument) {
  auto* offload = static_cast<WindowOffload*>(argument);
  offload->worker = ZPlatform::CurrentThreadId();
  // Returns only after the GL thread has run the procedure. If that thread merely waited for this
  // worker to end, the two would wait for each other forever.
  offload->posted = offload->context->PostProcedure(offload->served, ZorvikGL::procedureSync);
  return 0;
}

TEST_F(OpenGLWindowTest, TheOffloadServiceServesWorkPostedMeanwhileAndRunsNestedCallsInline) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  uint32_t glThread = 0;
  int nestedResult = -1;
  uint32_t nestedThread = 0;
  const GLubyte* version = nullptr;
  GLWork served(w.context, [&] {
    version = g_gl.glGetString(GL_VERSION);
    // This call is made by a procedure that the GL thread is serving for the outer offload, so it
    // runs on that same thread and hands back the function's own result, 5. The lambda captures
    // nothing, so it converts to a plain function pointer, and its output goes through the
    // argument.
    nestedResult = ZGLOpenGLContext::RunWithGLService(
        w.context,
        [](void* thread) {
          *static_cast<uint32_t*>(thread) = ZPlatform::CurrentThreadId();
          return 5;
        },
        &nestedThread);
  });
  WindowOffload offload{w.context, &served};
  GLWork host(w.context, [&] {
    glThread = ZPlatform::CurrentThreadId();
    ZGLOpenGLContext::RunWithGLService(w.context, RunWindowOffload, &offload);
  });
  ASSERT_EQ(PostFromAnotherThread(w.context, &host, ZorvikGL::procedureSync), 0);
  EXPECT_TRUE(host.onRenderThread.load());
  EXPECT_NE(offload.worker, glThread);
  EXPECT_EQ(offload.posted, 0);
  EXPECT_EQ(served.runs.load(), 1);
  EXPECT_EQ(served.thread.load(), glThread);
  EXPECT_TRUE(served.onRenderThread.load());
  EXPECT_NE(version, nullptr);
  EXPECT_EQ(nestedResult, 5);
  EXPECT_EQ(nestedThread, glThread);
}

using ZorvikTest::BlockingCloser;

TEST_F(OpenGLWindowTest, ASyncProcedureForAWindowThatClosesFirstCompletesWithOne) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  BlockingCloser closer(w.window);
  // The closer occupies the UI thread until it is released. Waiting for started makes sure that it
  // holds the thread before the work is posted.
  ASSERT_EQ(w.window.PostUIThread(&closer), 0);
  ASSERT_TRUE(WaitUntil([&] { return closer.started.load(); }));
  GLWork work(w.context);
  std::atomic<int> result{-1};
  std::thread poster([&] { result = w.context->PostProcedure(&work, ZorvikGL::procedureSync); });
  // The poster finds the window lock taken and posts to the UI thread.
  ASSERT_TRUE(WaitUntil([&] { return w.window.HasDelayedProcedures(); }));
  EXPECT_EQ(work.runs.load(), 0);
  // Released only once the post is known to be queued. Released earlier, the window might be
  // closed before the post arrives, and the post would be refused outright as in the last line of
  // this test.
  closer.release.SetSignal();
  poster.join();
  EXPECT_EQ(result.load(), 1);
  // The queued procedure is still run once, without a context, though its post reports 1. Anyone
  // waiting on the procedure is thus not left hanging.
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_FALSE(work.onRenderThread.load());
  EXPECT_EQ(w.context->PostProcedure(&work, ZorvikGL::procedureSync), 1);
}

TEST_F(OpenGLWindowTest, WithoutADisplayNoWindowOpensAndNothingBreaks) {
  // A local of the test body, so it is gone before TearDown asks again whether the window system
  // is there, and that answer decides whether Finalize runs.
  ZorvikTest::ScopedEnv noDisplay("DISPLAY", nullptr);
  ZGLWindow window;
  EXPECT_EQ(window.CreateWindow(u"no display", 160, 120, 0, nullptr), 1);
  auto* context = vkl_cast<ZGLOpenGLContext>(&window);
  // The device is part of the window object, so the cast succeeds although no window opened. Its
  // posts are refused with 1 and, unlike work queued before a close, the procedure is not run.
  ASSERT_NE(context, nullptr);
  GLWork work(context);
  EXPECT_EQ(context->PostProcedure(&work, ZorvikGL::procedureSync), 1);
  EXPECT_EQ(context->PostProcedure(&work, ZorvikGL::procedureNoRender), 1);
  EXPECT_EQ(work.runs.load(), 0);
  EXPECT_EQ(context->WaitUntilAsyncAllProcedures(0), 0);
}

TEST_F(OpenGLWindowTest, WithoutGLLibrariesTheWindowOpensWithoutAContextAndWorkStillRuns) {
  // Has to come before the window is created, which is when the libraries are needed. Neither
  // library can be loaded under these names.
  ZPlatform::SetGLLibraryNames("libEGL-hidden.so.1", "libGL-hidden.so.1");
  ZorvikTest::TraceCapture trace;
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  EXPECT_EQ(w.producer->GetWindowSurface().context, nullptr);
  EXPECT_EQ(w.producer->GetDisplayFlags(), 0u);
  GLWork work(w.context);
  // The post reports 0 because the procedure ran. That it ran without a context can be told only
  // from onRenderThread and the trace.
  EXPECT_EQ(PostFromAnotherThread(w.context, &work, ZorvikGL::procedureSync), 0);
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(work.thread.load(), w.uiThread);
  EXPECT_FALSE(work.onRenderThread.load());
  EXPECT_TRUE(trace.Contains("Failed to AttachGLCurrent.\n"));
}

TEST_F(OpenGLWindowTest, WithoutLibEGLTheWindowRendersThroughGLX) {
  // Only the EGL name is replaced; the null leaves the GL library at its default, so a context can
  // still be made.
  ZPlatform::SetGLLibraryNames("libEGL-hidden.so.1", nullptr);
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  ASSERT_NE(w.producer->GetWindowSurface().context, nullptr);
  EXPECT_GE(w.context->GetVersionMajor() * 10 + w.context->GetVersionMinor(), 33);
  uint32_t red = 0;
  GLWork work(w.context, [&] { red = ClearAndReadPixel(1, 0, 0); });
  EXPECT_EQ(PostFromAnotherThread(w.context, &work, ZorvikGL::procedureSync), 0);
  EXPECT_EQ(red, 0xFF0000FFu);
}

TEST_F(OpenGLWindowTest, WithoutPbuffersNoRenderWorkGoesToTheUIThread) {
  ZPlatform::SetGLPbuffersHidden(true);
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  EXPECT_FALSE(w.producer->IsAsyncSurfaceShared());
  GLWork work(w.context);
  EXPECT_EQ(PostFromAnotherThread(w.context, &work, ZorvikGL::procedureNoRender), 0);
  ASSERT_TRUE(AsyncWorkDone(w.context));
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(work.thread.load(), w.uiThread);
  // Without a pbuffer there is no second surface for the render queue's thread. The work therefore
  // runs on the UI thread with the window's own context: on the render thread, but not on the
  // attached one.
  EXPECT_FALSE(work.onAttachedThread.load());
  EXPECT_TRUE(work.onRenderThread.load());
  // A layered window draws into a pbuffer, so with pbuffers hidden it is refused with -1.
  EXPECT_EQ(w.producer->EnableLayered(&w.window, true), -1);
}

TEST_F(OpenGLWindowTest, LayeredWindowsRenderOffScreenAndComeBack) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  EXPECT_EQ(w.producer->EnableLayered(&w.window, true), 0);
  EXPECT_TRUE(w.producer->GetWindowSurface().pbuffer);
  EXPECT_FALSE(w.producer->IsAsyncSurfaceShared());
  uint32_t pixel = 0;
  GLWork work(w.context, [&] { pixel = ClearAndReadPixel(1, 1, 0); });
  EXPECT_EQ(PostFromAnotherThread(w.context, &work, ZorvikGL::procedureSync), 0);
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(pixel, 0xFF00FFFFu);
  // Enabling again is accepted but not counted: the single disable that follows brings the window
  // surface back.
  EXPECT_EQ(w.producer->EnableLayered(&w.window, true), 0);
  EXPECT_EQ(w.producer->EnableLayered(&w.window, false), 0);
  EXPECT_FALSE(w.producer->GetWindowSurface().pbuffer);
  EXPECT_EQ(w.producer->GetDisplayFlags() & 1, 1u);
  EXPECT_TRUE(w.producer->IsAsyncSurfaceShared());
  // The render queue's thread has the new shared context again.
  GLWork upload(w.context, [&] { pixel = g_gl.glGetString(GL_VERSION) != nullptr ? 1 : 0; });
  EXPECT_EQ(PostFromAnotherThread(w.context, &upload, ZorvikGL::procedureNoRender), 0);
  ASSERT_TRUE(AsyncWorkDone(w.context));
  EXPECT_EQ(upload.runs.load(), 1);
  EXPECT_TRUE(upload.onAttachedThread.load());
  EXPECT_EQ(pixel, 1u);
}

// Offers formats only to requests that a display without stereo and
// without 32-bit depth can meet.
int ChooseWithoutStereoOrDeepDepth(void* calls, int32_t* list,
                                   const ZGLOpenGLWindowProducer::PixelFormatRequest& request) {
  // Every call is counted, refused or not, so the test can tell how many rungs were tried. An
  // accepted request returns 40 plus its depth, which shows in the result which rung was taken.
  ++*static_cast<int*>(calls);
  if ((request.flags & 1) != 0 || request.depthBits > 24) {
    return 0;
  }
  list[0] = 40 + request.depthBits;
  return list[0];
}

int ChooseNothing(void* calls, int32_t*, const ZGLOpenGLWindowProducer::PixelFormatRequest&) {
  ++*static_cast<int*>(calls);
  return 0;
}

TEST_F(OpenGLWindowTest, TheFormatLadderDropsStereoThenDepth) {
  int32_t list[ZGLOpenGLWindowProducer::kMaxPixelFormats] = {};
  ZGLOpenGLWindowProducer::PixelFormatRequest request{};
  int calls = 0;
  // The request goes in zeroed and the ladder fills it. The first call is refused for the stereo
  // bit, the second for a depth above 24, and the third, at 24 bits, returns 40 + 24 = 64.
  EXPECT_EQ(ZGLOpenGLWindowProducer::ChooseFormatLadder(list, request, ChooseWithoutStereoOrDeepDepth, &calls), 64);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(request.flags, 2u);
  EXPECT_EQ(request.depthBits, 24);
  calls = 0;
  EXPECT_EQ(ZGLOpenGLWindowProducer::ChooseFormatLadder(list, request, ChooseNothing, &calls), 0);
  // The request still held 24 bits from the run before. Four calls, down to 16 bits, show that the
  // ladder starts from its top again and does not go on from what it was given.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(request.depthBits, 16);
}

// Counts the frames the window paints and whether the device's context was
// current in them.
class FrameCounter : public ZorvikGL::ZGLPaintInterface {
 public:
  explicit FrameCounter(ZGLOpenGLContext* context) : m_pContext(context) {}
  // Called by the window while it paints, and read by the test thread at the same time, hence the
  // atomic counters.
  void PrePaint(ZorvikGL::ZGLAbstractWindow*) override {
    prePaints.fetch_add(1);
    if (!m_pContext->IsOnRenderThread()) {
      withoutContext.fetch_add(1);
    }
  }
  std::atomic<int> prePaints{0};
  std::atomic<int> withoutContext{0};

 private:
  ZGLOpenGLContext* m_pContext;
};

TEST_F(OpenGLWindowTest, FramesPresentThroughTheProducerAndTheDeviceFollowsTheWindow) {
  GLWindow w;
  ASSERT_EQ(w.created, 0);
  // Frames come and present (a failed present would clear the flag); the
  // context is current around each paint.
  FrameCounter frames(w.context);
  w.window.SetPaintInterface(&frames);
  ASSERT_TRUE(WaitUntil([&] { return frames.prePaints.load() >= 3; }));
  // The counter is declared after the window and is destroyed before it closes, so the window has
  // to let go of it first. Otherwise a later frame would call into an object that is gone.
  w.window.SetPaintInterface(nullptr);
  EXPECT_EQ(frames.withoutContext.load(), 0);
  EXPECT_EQ(w.producer->GetDisplayFlags() & 1, 1u);
  int32_t viewport[4] = {};
  w.producer->GetViewportRect(viewport);
  EXPECT_EQ(viewport[2], 160);
  EXPECT_EQ(viewport[3], 120);
  int32_t size[2] = {};
  EXPECT_EQ(w.producer->GetDisplaySize(size)[0], 160);
  // Created again, the window has a device again.
  EXPECT_EQ(w.window.CloseWindow(), 0);
  EXPECT_EQ(w.producer->GetWindowSurface().context, nullptr);
  // The producer and context pointers taken at the first opening are used again after this. The
  // uiThread in GLWindow is not refreshed and belongs to the first opening only.
  ASSERT_EQ(w.window.CreateWindow(u"again", 100, 80, 0, nullptr), 0);
  uint32_t pixel = 0;
  GLWork work(w.context, [&] { pixel = ClearAndReadPixel(1, 0, 1); });
  EXPECT_EQ(PostFromAnotherThread(w.context, &work, ZorvikGL::procedureSync), 0);
  // Magenta has full red and blue: FF in the lowest byte, 00 for green, FF for blue and FF for
  // alpha.
  EXPECT_EQ(pixel, 0xFFFF00FFu);
  EXPECT_TRUE(w.producer->IsAsyncSurfaceShared());
}

}  // namespace
