// The OpenGL device without a driver: the chain of live contexts, the
// worker's hand-off, the commits and their budget, the transfer buffer,
// notify objects, and the probe's rules over a fake GL.
#include "opengl/zorvikgl/zgl_opengl_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "gl_test_support.h"
#include "linux/platform/pf_thread.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using ZorvikGL::ZGLOpenGLContext;
using ZorvikTest::FakeGL;
using ZorvikTest::TestGLContext;

// The tests drive a device context on the test's own thread and decide by TakeRenderThread and
// LeaveRenderThread whether that thread counts as the render thread. Work posted elsewhere waits
// in the test context until RunPosted, so a test can look at the queue before anything runs.
// Service calls made on the render thread go to a worker while the caller runs what the worker
// posts. The probe tests build on the same fixture, set a fake GL's answers first and then read
// the capabilities, traces or call counts.
class OpenGLContextTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
  ZorvikTest::DeviceHooksGuard m_hooks;
};

// Counts its runs and remembers the thread and whether it was on the
// device's render thread.
class ProbeProcedure : public SSystem::SProcedure {
 public:
  explicit ProbeProcedure(ZGLOpenGLContext* context = nullptr) : m_pContext(context) {}
  // The run count rises last, so a thread that sees it has the other two values as well.
  void Run() override {
    thread = ZPlatform::CurrentThreadId();
    onRenderThread = m_pContext != nullptr && m_pContext->IsOnRenderThread();
    runs.fetch_add(1);
  }
  std::atomic<int> runs{0};
  std::atomic<uint32_t> thread{0};
  std::atomic<bool> onRenderThread{false};

 private:
  ZGLOpenGLContext* m_pContext;
};

TEST_F(OpenGLContextTest, VersionTextsParseToMajorAndMinor) {
  struct Case {
    const char* text;
    int major, minor;
  };
  const Case cases[] = {{"2.1.2 NVIDIA 340.108", 2, 1},
                        {"OpenGL ES 3.0 Mesa 22.3.6", 3, 0},
                        {nullptr, 1, 0},
                        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
                        {"10.25", 10, 25},
                        {"3", 3, 0},
                        {"no digits", 0, 0}};
  for (const Case& c : cases) {
    // The start value of -1 exposes a parser that leaves its outputs untouched.
    int major = -1, minor = -1;
    ZGLOpenGLContext::ParseGLVersion(c.text, major, minor);
    EXPECT_EQ(major, c.major) << (c.text != nullptr ? c.text : "null");
    EXPECT_EQ(minor, c.minor) << (c.text != nullptr ? c.text : "null");
  }
}

// Under 2 ms the budget grows fourfold, and from 2 to 16 ms it stays. Beyond that it shrinks with
// the time: 17 ms gives a half, 40 ms a third. The result stays between 0x4000 and 0x7FFFFFFF;
// four times 0x40000000 would wrap to 0 in 32 bits.
TEST_F(OpenGLContextTest, CommitBudgetFollowsTheTimeOfTheLastSlice) {
  struct Case {
    uint32_t budget;
    int64_t ms;
    uint32_t next;
  };
  const Case cases[] = {{0x100000, 40, 0x100000 / 3},  {0x100000, 1, 0x400000}, {0x100000, 0, 0x400000},
                        {0x100000, 2, 0x100000},       {0x100000, 16, 0x100000}, {0x100000, 17, 0x100000 / 2},
                        {0x8000, 1000, 0x4000},        {0x4000, 40, 0x4000},     {0x40000000, 1, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZGLOpenGLContext::AdaptCommitBudget(c.budget, c.ms), c.next) << c.budget << " after " << c.ms << " ms";
  }
}

// Ten by ten pixels need just 400 bytes, yet the block holds 64 KiB. Growth may move the block, so
// the pointer has to be taken from the record again after a successful call.
TEST_F(OpenGLContextTest, TransferBufferGrowsInPowersOfTwoAndRefusesWhatNoImageHolds) {
  TestGLContext context;
  ZorvikGL::ZGLImageBuffer record{};
  ASSERT_EQ(context.PrepareTransferBuffer(&record, ZorvikGL::formatARGB, 32, 10, 10), 0);
  EXPECT_EQ(record.pitchPixel, 4);
  EXPECT_EQ(record.pitchLine, 40);
  EXPECT_EQ(record.width, 10);
  ASSERT_NE(record.pPixels, nullptr);
  uint8_t* small = static_cast<uint8_t*>(record.pPixels);
  small[0x10000 - 1] = 1;  // 64 KiB at least
  ASSERT_EQ(context.PrepareTransferBuffer(&record, ZorvikGL::formatARGB, 32, 300, 300), 0);
  static_cast<uint8_t*>(record.pPixels)[0x80000 - 1] = 1;  // 360000 bytes give 512 KiB
  ZorvikGL::ZGLImageBuffer before = record;
  // Sizes whose product wrapped in 32 bits, and one beyond an image block.
  EXPECT_EQ(context.PrepareTransferBuffer(&record, ZorvikGL::formatARGB, 32, 0x40000000, 4), 1);
  // The byte count is 2^34, which is 0 in 32 bits; a check made after such a multiplication would
  // let the request through.
  EXPECT_EQ(context.PrepareTransferBuffer(&record, ZorvikGL::formatARGB, 32, 65536, 65536), 1);
  // This one does not wrap: 3,200,000,000 bytes fit in 32 unsigned bits but exceed the signed
  // range, so the size limit itself has to refuse it.
  EXPECT_EQ(context.PrepareTransferBuffer(&record, ZorvikGL::formatARGB, 32, 40000, 20000), 1);
  EXPECT_EQ(context.PrepareTransferBuffer(&record, ZorvikGL::formatARGB, 32, -1, 4), 1);
  // A refused request leaves the record and its block as they were, so the caller can go on using
  // the earlier buffer.
  EXPECT_EQ(record.width, before.width);
  EXPECT_EQ(record.pPixels, before.pPixels);
}

TEST_F(OpenGLContextTest, TheFirstContextOnItsRenderThreadIsCurrentAndRunsWorkAtOnce) {
  EXPECT_EQ(ZGLOpenGLContext::GetCurrentContext(), nullptr);
  // With no live context there is nobody to take the work: the call answers 1 and the procedure
  // stays unrun.
  ProbeProcedure lost;
  EXPECT_EQ(ZGLOpenGLContext::RunOrPostProcedure(&lost), 1);
  EXPECT_EQ(lost.runs.load(), 0);
  TestGLContext first, second;
  // Being on its render thread decides which context is current, not the order of creation.
  second.TakeRenderThread();
  EXPECT_EQ(ZGLOpenGLContext::GetCurrentContext(), &second);
  ProbeProcedure now;
  EXPECT_EQ(ZGLOpenGLContext::RunOrPostProcedure(&now), 0);
  EXPECT_EQ(now.runs.load(), 1);
  second.LeaveRenderThread();
  ProbeProcedure later;
  EXPECT_EQ(ZGLOpenGLContext::RunOrPostProcedure(&later), 0);
  EXPECT_EQ(later.runs.load(), 0);
  // Once no context is on its render thread, the work goes to the first one in the chain, with the
  // delayable priority, and waits there.
  EXPECT_EQ(first.PostedPriorities(), std::vector<int>{ZorvikGL::procedureDelayable});
  EXPECT_TRUE(second.PostedPriorities().empty());
  EXPECT_EQ(first.RunPosted(), 1);
  EXPECT_EQ(later.runs.load(), 1);
}

// On the render thread priorities 0 to 2 run inside PostProcedure itself, while 3 and 4 are queued
// in the order they came.
TEST_F(OpenGLContextTest, OnTheRenderThreadThreePrioritiesRunAtOnceAndLaterWaits) {
  TestGLContext context;
  context.TakeRenderThread();
  ProbeProcedure procedures[5];
  for (int priority = 0; priority < 5; ++priority) {
    EXPECT_EQ(context.PostProcedure(&procedures[priority], priority), 0);
  }
  EXPECT_EQ(procedures[0].runs + procedures[1].runs + procedures[2].runs, 3);
  EXPECT_EQ(procedures[3].runs + procedures[4].runs, 0);
  EXPECT_EQ(context.PostedPriorities(), (std::vector<int>{3, 4}));
  // The qualified call goes past the test context's queue to the base class, which has no place
  // for waiting work and answers 1.
  EXPECT_EQ(context.ZGLOpenGLContext::PostProcedure(&procedures[3], 3), 1);
  EXPECT_EQ(context.PostProcedure(nullptr, 0), 1);
  // The queue holds plain pointers into the local array, so it is emptied while the array still
  // exists.
  context.RunPosted();
}

// Passed to RunWithGLService: posts work to the device from the worker and
// checks that it ran on the serving thread.
struct OffloadWork {
  TestGLContext* context;
  uint32_t worker = 0;
  ProbeProcedure* sync = nullptr;
  ProbeProcedure* async = nullptr;
  int result = 0;
};

// The result 7 is a mark: a caller that gets it knows that the function's own result came through.
// Procedures left null are not posted, which lets a test use this just to learn the thread.
int RunOffloadWork(void* argument) {
  auto* work = static_cast<OffloadWork*>(argument);
  work->worker = ZPlatform::CurrentThreadId();
  if (work->sync != nullptr) {
    work->result = work->context->PostProcedure(work->sync, ZorvikGL::procedureSync);
  }
  if (work->async != nullptr) {
    work->context->PostProcedure(work->async, ZorvikGL::procedureAsync);
  }
  return 7;
}

// No thread was taken as the render thread here, so there is nothing to serve. The function runs
// on the caller, its result is passed on and no worker is started, with or without a context.
TEST_F(OpenGLContextTest, OffTheRenderThreadTheServiceRunsTheFunctionDirectly) {
  TestGLContext context;
  OffloadWork work{&context};
  EXPECT_EQ(ZGLOpenGLContext::RunWithGLService(&context, RunOffloadWork, &work), 7);
  EXPECT_EQ(work.worker, ZPlatform::CurrentThreadId());
  EXPECT_EQ(ZGLOpenGLContext::RunWithGLService(nullptr, RunOffloadWork, &work), 7);
  EXPECT_FALSE(context.IsWorkerStarted());
}

// On the render thread the function moves to the worker, and the calling thread runs what the
// worker posts until the function ends. Both procedures must therefore report the caller's thread,
// while the function reports another.
TEST_F(OpenGLContextTest, TheServingThreadRunsWhatTheWorkerPostsMeanwhile) {
  TestGLContext context;
  context.TakeRenderThread();
  ProbeProcedure sync(&context), async(&context);
  OffloadWork work{&context};
  work.sync = &sync;
  work.async = &async;
  // A served call does not return the function's 7 but the count of its final run, which is 0 or 1
  // depending on whether the asynchronous procedure was already served.
  const int lastRun = ZGLOpenGLContext::RunWithGLService(&context, RunOffloadWork, &work);
  EXPECT_NE(work.worker, ZPlatform::CurrentThreadId());
  EXPECT_NE(work.worker, 0u);
  EXPECT_EQ(work.result, 0);
  EXPECT_EQ(sync.runs.load(), 1);
  EXPECT_EQ(sync.thread.load(), ZPlatform::CurrentThreadId());
  EXPECT_TRUE(sync.onRenderThread.load());
  // The asynchronous one ran either while served or in the final run.
  EXPECT_EQ(async.runs.load(), 1);
  EXPECT_EQ(async.thread.load(), ZPlatform::CurrentThreadId());
  EXPECT_LE(lastRun, 1);
  // The service took both procedures itself, and nothing was left to the test's own queue.
  EXPECT_TRUE(context.PostedPriorities().empty());
  // The worker ends the offload under the context lock, after the stop.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !context.IsOffloadRunning(); }));
  // The worker stays for the next offload.
  EXPECT_TRUE(context.IsWorkerStarted());
  OffloadWork again{&context};
  ZGLOpenGLContext::RunWithGLService(&context, RunOffloadWork, &again);
  // The same thread number shows that the second offload reused the waiting worker.
  EXPECT_EQ(again.worker, work.worker);
}

// Run by the serving thread during an offload: calls the service again.
class NestedServiceCall : public SSystem::SProcedure {
 public:
  explicit NestedServiceCall(TestGLContext* context) : m_pContext(context) {}
  void Run() override {
    nested.context = m_pContext;
    // This runs on the serving thread in the middle of the outer offload. The nested work carries
    // no procedures, so it just records its thread and returns 7.
    result = ZGLOpenGLContext::RunWithGLService(m_pContext, RunOffloadWork, &nested);
    thread = ZPlatform::CurrentThreadId();
  }
  OffloadWork nested{nullptr};
  int result = 0;
  uint32_t thread = 0;

 private:
  TestGLContext* m_pContext;
};

struct NestedOffload {
  TestGLContext* context;
  NestedServiceCall* call;
};

// Executed by the worker, so the posted call comes back to the thread that serves it. The call
// object lives on the test's stack, which stays in place until the outer service call returns.
int RunNestedOffload(void* argument) {
  auto* offload = static_cast<NestedOffload*>(argument);
  offload->context->PostProcedure(offload->call, ZorvikGL::procedureSync);
  return 0;
}

TEST_F(OpenGLContextTest, ANestedServiceCallWhileServingRunsInline) {
  TestGLContext context;
  context.TakeRenderThread();
  NestedServiceCall call(&context);
  NestedOffload offload{&context, &call};
  ZGLOpenGLContext::RunWithGLService(&context, RunNestedOffload, &offload);
  EXPECT_EQ(call.thread, ZPlatform::CurrentThreadId());
  // Inline: the function ran on the serving thread and gave its own result.
  EXPECT_EQ(call.result, 7);
  EXPECT_EQ(call.nested.worker, ZPlatform::CurrentThreadId());
}

// There is no check after the deletes: the test passes when both destructors return. The first
// context has no worker to wait for, while the second has one standing by for more work that must
// be ended.
TEST_F(OpenGLContextTest, ContextsEndTheirWorkerOrHaveNoneToWaitFor) {
  auto* idle = new TestGLContext;
  delete idle;
  auto* busy = new TestGLContext;
  busy->TakeRenderThread();
  OffloadWork work{busy};
  ZGLOpenGLContext::RunWithGLService(busy, RunOffloadWork, &work);
  EXPECT_TRUE(busy->IsWorkerStarted());
  delete busy;
}

// Notes its visits; some unlink themselves or delete another when told.
class CountingNotify : public ZorvikGL::S3DRenderDevice::Notify {
 public:
  // Unlinking here changes the list during the walk that made this call, so the walk cannot rely
  // on this object's links afterwards.
  void OnReleaseDevice(ZorvikGL::S3DRenderDevice*) override {
    ++released;
    if (unlinkSelf) {
      ZorvikGL::S3DRenderDevice::RemoveNotify(this);
    }
  }
  void OnCreateDevice(ZorvikGL::S3DRenderDevice*) override { ++created; }
  int released = 0;
  int created = 0;
  bool unlinkSelf = false;
};

TEST_F(OpenGLContextTest, ReleaseVisitsNotifyObjectsThatUnlinkThemselvesOnce) {
  TestGLContext context;
  CountingNotify a, b, c;
  // Two neighbours unlink themselves, so the object that follows the first one disappears in turn.
  // Both must still be visited, and neither of them twice.
  b.unlinkSelf = c.unlinkSelf = true;
  context.AddNotify(&a);
  context.AddNotify(&b);
  context.AddNotify(&c);
  context.ReleaseGLContext();
  EXPECT_EQ(a.released, 1);
  EXPECT_EQ(b.released, 1);
  EXPECT_EQ(c.released, 1);
  EXPECT_EQ(b.m_pPrevNotify, nullptr);
  EXPECT_EQ(c.m_pNextNotify, nullptr);
  // Just the object that stayed linked hears of the second release.
  context.ReleaseGLContext();
  EXPECT_EQ(a.released, 2);
  EXPECT_EQ(b.released, 1);
}

// Three lifetimes are covered: an object that outlives the device, one destroyed while linked, and
// one that goes after the release but before the device.
TEST_F(OpenGLContextTest, ANotifyObjectOutlivesItsDeviceAndOneDestroyedFirstLeavesTheList) {
  CountingNotify kept;
  {
    TestGLContext context;
    CountingNotify gone;
    context.AddNotify(&kept);
    {
      CountingNotify temporary;
      // The object dies at the end of this block while linked. Its destructor has to take it out,
      // or the release below would visit a dead object.
      context.AddNotify(&temporary);
    }
    context.AddNotify(&gone);
    context.ReleaseGLContext();
    EXPECT_EQ(kept.released, 1);
    EXPECT_EQ(gone.released, 1);
  }
  EXPECT_EQ(kept.m_pPrevNotify, nullptr);
  // Removing an object that is in no list has to do nothing.
  ZorvikGL::S3DRenderDevice::RemoveNotify(&kept);
}

// The texture side of commits, as a test sees it.
struct CommitLog {
  std::atomic<int> whole{0};
  std::vector<uint32_t> budgets;
  int slicesLeft = 0;
};
// The hooks are plain functions without an argument for the test, so they reach the log through
// this pointer. It must be set before a commit can run.
CommitLog* g_pCommitLog = nullptr;

int LogWholeCommit(ZGLOpenGLContext*, ZorvikGL::ZGLImageObject*) {
  g_pCommitLog->whole.fetch_add(1);
  return 0;
}

int LogSliceCommit(ZGLOpenGLContext*, ZorvikGL::ZGLImageObject*, uint32_t budget) {
  g_pCommitLog->budgets.push_back(budget);
  // The answer 6 means that more slices follow and 0 that the image is complete; with slicesLeft
  // at 3 the answers are 6, 6, 0.
  return --g_pCommitLog->slicesLeft > 0 ? 6 : 0;
}

TEST_F(OpenGLContextTest, ImageCommitsRunWholeOnTheRenderThreadAndInSlicesFromOthers) {
  CommitLog log;
  g_pCommitLog = &log;
  // Separate hooks show which way a commit took: the counter rises for a whole upload, and the
  // list of budgets grows for slices.
  ZorvikGL::g_openGLDeviceHooks.pfnCommitImageTexture = LogWholeCommit;
  ZorvikGL::g_openGLDeviceHooks.pfnUploadImageSlice = LogSliceCommit;
  TestGLContext context;
  ZorvikGL::ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(64, 64, ZorvikGL::formatARGB, 32), 0);
  // Time-out 0: posted at once for a whole commit.
  EXPECT_EQ(context.CommitDeviceImage(&image, 0), 0);
  EXPECT_EQ(context.PostedPriorities(), std::vector<int>{ZorvikGL::procedureNoRender});
  EXPECT_EQ(context.RunPosted(), 1);
  EXPECT_EQ(log.whole.load(), 1);
  // With a time-out nobody serves: 4, and the slices still run later.
  log.slicesLeft = 3;
  // Nobody calls RunPosted during the 30 ms, so the wait must run out. The commit is not withdrawn
  // by that.
  EXPECT_EQ(context.CommitDeviceImage(&image, 30), ZGLOpenGLContext::kCommitTimedOut);
  // A slice that is not the last posts the next one, so the queue is run until it gives nothing
  // more.
  while (context.RunPosted() > 0) {
  }
  ASSERT_EQ(log.budgets.size(), 3u);
  EXPECT_EQ(log.budgets[0], ZGLOpenGLContext::kFirstCommitBudget);
  // The next budget follows how long the slice took: four times as much
  // under 2 ms, which a loaded machine need not give, else as much or less.
  EXPECT_TRUE(log.budgets[1] == ZGLOpenGLContext::AdaptCommitBudget(log.budgets[0], 0) ||
              log.budgets[1] <= log.budgets[0])
      << log.budgets[1];
  // An image gone before its slice ran: nothing is uploaded.
  log.budgets.clear();
  log.slicesLeft = 1;
  auto* doomed = new ZorvikGL::ZGLImage;
  ASSERT_EQ(doomed->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32), 0);
  EXPECT_EQ(context.CommitDeviceImage(doomed, 0), 0);
  delete doomed;
  // The queued commit has to notice that its image is gone, which the unchanged count of whole
  // commits proves.
  context.RunPosted();
  EXPECT_EQ(log.whole.load(), 1);
  // On the render thread: at once, whole.
  context.TakeRenderThread();
  // The time-out has no part here: the commit is done inside the call, without a queue or slices.
  EXPECT_EQ(context.CommitDeviceImage(&image, 1000), 0);
  EXPECT_EQ(log.whole.load(), 2);
  // The log is a local variable, so the pointer must not outlast it.
  g_pCommitLog = nullptr;
}

TEST_F(OpenGLContextTest, AVertexBufferWithoutGLBufferIsRefused) {
  // Nothing plugged in: the answers must not depend on whether an earlier
  // test of the run left the hooks cleared.
  ZorvikGL::g_openGLDeviceHooks = ZorvikGL::ZGLOpenGLDeviceHooks{};
  TestGLContext context;
  // Committing nothing is an error, while releasing nothing succeeds.
  EXPECT_EQ(context.CommitDeviceVertexBuffer(nullptr, 0), 1);
  EXPECT_EQ(context.ReleaseDeviceVertexBuffer(nullptr), 0);
  EXPECT_EQ(context.ReleaseDeviceImage(nullptr), 0);
  // Without a plugged-in creation hook the device answers null, which callers have to expect.
  EXPECT_EQ(context.CreateBufferedRenderer(), nullptr);
}

// The probe over a fake GL that answers as a test says.
class OpenGLProbeTest : public OpenGLContextTest {
 protected:
  void SetUp() override {
    OpenGLContextTest::SetUp();
    m_gl.SetString(GL_VENDOR, "Vendor");
    m_gl.SetString(GL_RENDERER, "Renderer");
    m_gl.SetString(GL_VERSION, "4.5 test");
    // The double space and the tab are deliberate test input: extension names must be separated
    // correctly by either.
    m_gl.SetString(GL_EXTENSIONS, "GL_ARB_texture_float  GL_ARB_depth_texture\tGL_EXT_texture_compression_s3tc");
    m_gl.SetInteger(GL_MAJOR_VERSION, 4);
    m_gl.SetInteger(GL_MINOR_VERSION, 5);
    for (GLenum name : {GL_MAX_TEXTURE_UNITS, GL_MAX_TEXTURE_IMAGE_UNITS, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS,
                        GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, GL_MAX_VERTEX_ATTRIBS, GL_MAX_DRAW_BUFFERS}) {
      m_gl.SetInteger(name, 16);
    }
    m_gl.SetInteger(GL_MAX_TEXTURE_SIZE, 8192);
    m_gl.SetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE, 8192);
  }

  // As a member the fake outlives the contexts that the test bodies create on it.
  FakeGL m_gl;
};

// When the major query fails, the minor number must come from the text too. The fake would still
// answer 5 for it, so "2.1.2" has to give 2.1 and not 2.5.
TEST_F(OpenGLProbeTest, AFailedVersionQueryFallsBackToTheVersionText) {
  struct Case {
    const char* text;
    int major, minor;
  };
  const Case cases[] = {{"2.1.2 Vendor words", 2, 1}, {"OpenGL ES 3.0 words", 3, 0}, {nullptr, 1, 0}};
  for (const Case& c : cases) {
    m_gl.FailQuery(GL_MAJOR_VERSION);
    m_gl.SetString(GL_VERSION, c.text);
    TestGLContext context;
    context.ProbeCapabilities();
    EXPECT_EQ(context.GetVersionMajor(), c.major);
    EXPECT_EQ(context.GetVersionMinor(), c.minor);
  }
}

TEST_F(OpenGLProbeTest, FeatureRulesOfVersionsSizesAndExtensions) {
  struct Case {
    int major, minor;
    GLint cubeMapSize;
    bool geometry, cubeMap;
  };
  // The cases sit on both sides of the limits: geometry shaders start at version 3.2, and cube
  // maps need a size of at least 16.
  const Case cases[] = {{3, 2, 8192, true, true}, {3, 1, 8192, false, true}, {4, 0, 16, true, true},
                        {2, 1, 15, false, false}};
  for (const Case& c : cases) {
    m_gl.SetInteger(GL_MAJOR_VERSION, c.major);
    m_gl.SetInteger(GL_MINOR_VERSION, c.minor);
    m_gl.SetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE, c.cubeMapSize);
    TestGLContext context;
    context.ProbeCapabilities();
    const auto& caps = context.GetCapabilities();
    EXPECT_EQ(caps.geometryShader, c.geometry) << c.major << "." << c.minor;
    EXPECT_EQ(caps.cubeMap, c.cubeMap) << c.cubeMapSize;
    EXPECT_TRUE(caps.floatTexture);
    EXPECT_TRUE(caps.depthTexture);
    EXPECT_TRUE(caps.s3tc);
    EXPECT_FALSE(caps.multisample);
    EXPECT_TRUE(caps.multipleRenderTargets);
  }
}

// Core profiles reject the single extension text, so the probe asks for the count and then for the
// names by index. The fake's count has to agree with its list.
TEST_F(OpenGLProbeTest, ACoreProfileListsItsExtensionsOneByOne) {
  m_gl.FailQuery(GL_EXTENSIONS);
  m_gl.SetInteger(GL_NUM_EXTENSIONS, 2);
  m_gl.extensionsByIndex = {"GL_ARB_texture_float", "GL_ARB_vertex_array_object"};
  TestGLContext context;
  ZorvikTest::TraceCapture trace;
  context.ProbeCapabilities();
  EXPECT_EQ(context.GetExtensionCount(), 2u);
  EXPECT_TRUE(context.HasExtension("GL_ARB_vertex_array_object"));
  EXPECT_TRUE(context.GetCapabilities().vertexArrayObject);
  // The number is GL_INVALID_ENUM, the error of the rejected query; the probe traces it and
  // carries on.
  EXPECT_TRUE(trace.Contains("failed to glGetString(GL_EXTENSIONS) (00000500)"));
}

TEST_F(OpenGLProbeTest, TheProbeAlignsTheProgramCacheWithTheImplementation) {
  auto* cache = new ZorvikGL::S3DShaderBinaryLibrary;
  // SetCache hands back the previous cache, and the caller deletes it.
  delete ZorvikGL::S3DShaderBinaryLibrary::SetCache(cache);
  auto add = [&](const char16_t* name, uint32_t kind) {
    auto* binary = new ZorvikGL::S3DShaderBinary;
    binary->m_strName = name;
    binary->m_arrayHeader.SetLength(16);
    std::memset(binary->m_arrayHeader.GetData(), 0, 16);
    // The first header byte carries the kind by which FindBinary looks a record up; the other
    // fifteen stay zero.
    binary->m_arrayHeader[0] = static_cast<uint8_t>(kind);
    ASSERT_EQ(cache->AddBinary(binary), 0);
  };
  m_gl.SetString(GL_VENDOR, "Vendor");
  m_gl.SetString(GL_RENDERER, "Renderer A");
  {
    TestGLContext context;
    // This first probe records the implementation in the cache, so the binaries added next belong
    // to Renderer A.
    context.ProbeCapabilities();
  }
  add(u"DEFAULT_PHONG", 1);
  add(u"effect", 2);
  {
    // The same implementation keeps the binaries.
    TestGLContext context;
    context.ProbeCapabilities();
    EXPECT_EQ(cache->GetBinaryCount(), 2u);
  }
  m_gl.SetString(GL_RENDERER, "Renderer B");
  TestGLContext context;
  context.ProbeCapabilities();
  // A changed renderer drops the default shader's binary and keeps the one named effect, so one of
  // two is left.
  EXPECT_EQ(cache->GetBinaryCount(), 1u);
  EXPECT_FALSE(cache->FindBinary(u"DEFAULT_PHONG", 1));
  ZorvikGL::S3DShaderBinaryLibrary::DeviceRecord device;
  ASSERT_TRUE(cache->FindDeviceRecord(device));
  EXPECT_EQ(device.renderer, u"Renderer B");
  EXPECT_EQ(device.vendor, u"Vendor");
  // The cache is process-wide; taking it out and deleting it keeps it away from the probes of
  // later tests.
  delete ZorvikGL::S3DShaderBinaryLibrary::SetCache(nullptr);
}

TEST_F(OpenGLProbeTest, LimitsAndTheirTraceLinesAndFailedQueriesKeepStartValues) {
  m_gl.FailQuery(GL_MAX_TEXTURE_IMAGE_UNITS);
  m_gl.FailQuery(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
  m_gl.SetInteger(GL_MAX_TEXTURE_UNITS, 4);
  ZorvikTest::TraceCapture trace;
  TestGLContext context;
  context.ProbeCapabilities();
  const auto& caps = context.GetCapabilities();
  // The failed query for image units falls back on the 4 multi-texture units, while the vertex
  // stage keeps its start value of 0.
  EXPECT_EQ(caps.textureImageUnits, 4);
  EXPECT_EQ(caps.vertexTextureImageUnits, 0);
  // The fake was given no value for the 3D size or the colour attachments, and both end as 1.
  EXPECT_EQ(caps.texture3DSize, 1);
  EXPECT_EQ(caps.colorAttachments, 1);
  for (const char* line : {"identified OpenGL version: 4.5\n", "max multi texture units: 4\n",
                           "max texture images: 4\n", "max vertex shader texture images: 0\n",
                           "max texture size: 8192\n", "max 3D texture size: 1\n", "max Cubemap texture size: 8192\n",
                           "max draw buffers: 16\n", "max color attachments: 1\n"}) {
    EXPECT_TRUE(trace.Contains(line)) << line;
  }
  // The multi-variant rule wants four image units in the vertex stage.
  EXPECT_FALSE(caps.multiVariantDraw);
}

TEST_F(OpenGLProbeTest, TheStateCacheSkipsWhatGLAlreadyHas) {
  TestGLContext context;
  context.SetDefaultState();
  EXPECT_EQ(context.GetBlendMode(), 2);
  EXPECT_EQ(context.GetDepthMode(), ZGLOpenGLContext::kDepthOff);
  // SetDefaultState has already made calls of its own, so the later checks count from here.
  const int blends = m_gl.Calls("glBlendFunc");
  context.SetBlendMode(2);
  EXPECT_EQ(m_gl.Calls("glBlendFunc"), blends);
  context.SetBlendMode(3);
  context.SetBlendMode(3);
  EXPECT_EQ(m_gl.Calls("glBlendFunc"), blends + 1);
  // Mode 8 is out of range: it is ignored and mode 3 stays in force.
  context.SetBlendMode(8);
  EXPECT_EQ(context.GetBlendMode(), 3);
  context.BindFrameBuffer(nullptr);
  // The count is absolute, so nothing before this bind may have touched the frame buffer.
  EXPECT_EQ(m_gl.Calls("glBindFramebuffer"), 1);
  // With the function groups switched off, UseProgram must not reach GL.
  m_gl.SetGroups(false);
  context.UseProgram(nullptr);
  EXPECT_EQ(m_gl.Calls("glUseProgram"), 0);
}

// With 0 frames there is nothing to divide by, so the totals are printed undivided and the lines
// show 0.0. Passing null for the statistics is allowed.
TEST_F(OpenGLProbeTest, AFlushWithoutFramesTracesTheTotalsAsAverages) {
  TestGLContext context;
  ZorvikTest::TraceCapture trace;
  context.FlushFrameLog(nullptr);
  EXPECT_EQ(trace.All(),
            "OpenGL log during 0 frames;\n"
            "  draw call:              0.0 (max 0) [count/frame]\n"
            "  instance count:         0.0 (max 0) [count/frame]\n"
            "  transmit vertex:        0.0 (max 0) [count/frame]\n"
            "  switch render context:  0.0 (max 0) [count/frame]\n"
            "  switch shader:          0.0 (max 0) [count/frame]\n"
            "  switch material:        0.0 (max 0) [count/frame]\n"
            "  shape processed by CPU: 0.0 (max 0) [count/frame]\n"
            "  shape processed time:   0.0 (max 0.000000) [ms]\n");
}

TEST_F(OpenGLProbeTest, FramesFoldIntoMaximaAndTotalsUntilTheFlush) {
  TestGLContext context;
  for (uint32_t draws : {3u, 7u, 2u}) {
    context.BeginFrameLog();
    context.FrameCounters().drawCalls = draws;
    context.FrameCounters().vertices = draws * 10;
    context.EndFrameLog();
  }
  ZorvikGL::ZGLFrameStatistics statistics{};
  context.FlushFrameLog(&statistics);
  // The draws 3, 7 and 2 fold into a maximum of 7 and a total of 12, and the vertices into 30 + 70
  // + 20 = 120.
  EXPECT_EQ(statistics.frames, 3u);
  EXPECT_EQ(statistics.maxima.drawCalls, 7u);
  EXPECT_EQ(statistics.totals.drawCalls, 12u);
  EXPECT_EQ(statistics.totals.vertices, 120u);
  // The frames may pass within one tick of the clock, so a period of 0 is accepted.
  EXPECT_GE(statistics.periodSeconds, 0.0);
  ZorvikTest::TraceCapture trace;
  context.BeginFrameLog();
  context.FrameCounters().drawCalls = 5;
  context.EndFrameLog();
  context.BeginFrameLog();
  context.FrameCounters().drawCalls = 2;
  context.EndFrameLog();
  context.FlushFrameLog(nullptr);
  // The flush above started a new period: the average is (5 + 2) / 2 = 3.5 over two frames, and
  // the maximum is 5, not the 7 from before.
  EXPECT_TRUE(trace.Contains("OpenGL log during 2 frames;\n  draw call:              3.5 (max 5)"));
}

}  // namespace
