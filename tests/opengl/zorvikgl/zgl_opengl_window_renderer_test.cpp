// The window producer's render context on its own: what it refuses before
// it records (sizes GL cannot take, devices that are not OpenGL), and on a
// real context without a window (Mesa, EGL surfaceless) a replay that keeps
// drawing while a flush it shares fails to post, and a frame-buffer record
// the context stops pointing at before it goes (or its GL goes).
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "device_fixture.h"
#include "lit_scene.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_window_renderer.h"

namespace {

using namespace ZorvikGL;

constexpr int32_t kWindowRendererSide = 8;

void MakeWindowRendererImage(ZGLImage& image, int32_t side) {
  ZGLImageInfo info{};
  info.format = formatABGR;
  info.depth = 32;
  info.width = info.height = side;
  ASSERT_EQ(image.CreateBuffer(&info, 0, 1, 0), 0);
}

// A device that is no OpenGL context.
class PlainRenderDevice : public S3DRenderDevice {
 public:
  bool IsOnRenderThread() override { return false; }
  int PostProcedure(SSystem::SProcedure*, int) override { return 1; }
  int WaitUntilAsyncAllProcedures(int64_t) override { return 0; }
  S3DOpenGLBufferedRenderer* CreateBufferedRenderer() override { return nullptr; }
  int CommitDeviceImage(ZGLImageObject*, int64_t) override { return 1; }
  int CommitDeviceVertexBuffer(S3DVertexBufferInterface*, int64_t) override { return 1; }
  int ReleaseDeviceImage(ZGLImageObject*) override { return 1; }
  int ReleaseDeviceVertexBuffer(S3DVertexBufferInterface*) override { return 1; }
  int GetDeviceCapability(DeviceCapability*) override { return 1; }
  void BeginFrameLog() override {}
  void EndFrameLog() override {}
  void FlushFrameLog(ZGLFrameStatistics*) override {}
};

// Without a context every call is recorded: what is refused records
// nothing.
class WindowRendererRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    MakeWindowRendererImage(m_target, kWindowRendererSide);
    MakeWindowRendererImage(m_source, 4);
    m_renderer = std::make_unique<ZGLOpenGLWindowRenderer>(nullptr);
    ASSERT_EQ(m_renderer->AttachTargetImage(&m_target, nullptr, nullptr), 0);
  }
  void TearDown() override {
    m_renderer.reset();
    SSystem::Finalize();
  }

  ZGLImage m_target;
  ZGLImage m_source;
  std::unique_ptr<ZGLOpenGLWindowRenderer> m_renderer;
};

TEST_F(WindowRendererRecordingTest, SourceClipsReachingPastTheInt32RangeAreCutToTheImage) {
  struct Case {
    const char* name;
    ZGLImageRect clip;
    unsigned recorded;
  };
  const Case cases[] = {
      {"from (1, 1) to the end of the range", {1, 1, INT32_MAX, INT32_MAX}, 1},
      {"from the image's left edge", {0, 0, INT32_MAX, 2}, 1},
      {"starting past the image", {INT32_MAX - 1, 0, 10, 4}, 0},
      {"ending before the image", {-4, INT32_MIN, 4, INT32_MIN}, 0},
  };
  ZGLPaintParam param{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_renderer->Finish();
    EXPECT_EQ(m_renderer->DrawImage(&param, &m_source, &c.clip), 0);
    EXPECT_EQ(m_renderer->GetRecordedCount(), c.recorded);
  }
}

TEST_F(WindowRendererRecordingTest, MeshesAndShapesWhoseCountsOverflow32BitsAreRefused) {
  struct Case {
    const char* name;
    unsigned width;
    unsigned height;
    int result;
  };
  // The mesh arrays hold a 2 × 2 mesh: the refused sizes never read them.
  const Case cases[] = {
      {"2 x 2", 2, 2, 0},
      {"65536 x 65536 points wrap the point count", 65536, 65536, 3},
      {"the widest row wraps the stride", UINT_MAX, 1, 3},
      {"30000 x 30000 cells wrap the index count", 30000, 30000, 3},
  };
  std::vector<S2DVector> mesh(9);
  for (unsigned i = 0; i < mesh.size(); ++i) {
    mesh[i] = {float(i % 3) * 2, float(i / 3) * 2};
  }
  ZGLPaintParam param{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_renderer->Finish();
    EXPECT_EQ(m_renderer->DrawMesh(mesh.data(), nullptr, c.width, c.height, &param, &m_source, nullptr), c.result);
    EXPECT_EQ(m_renderer->GetRecordedCount(), c.result == 0 ? 1u : 0u);
  }
  m_renderer->Finish();
  param.nFlags = paintPolygonShaped;
  param.pVertices = mesh.data();
  param.countVertex = UINT_MAX;
  EXPECT_EQ(m_renderer->DrawImage(&param, &m_source, nullptr), 3);
  EXPECT_EQ(m_renderer->FillPolygon(mesh.data(), UINT_MAX, 0xFFFFFFFF, 0, 0), 3);
  const uint32_t indices[3] = {0, 1, 2};
  const S3DVertexPosition positions[3] = {};
  EXPECT_EQ(m_renderer->AddIndexedTriangleList(nullptr, 0, UINT_MAX, 3, positions, nullptr, nullptr, nullptr,
                                               indices),
            3);
  EXPECT_EQ(m_renderer->GetRecordedCount(), 0u);
}

TEST_F(WindowRendererRecordingTest, ADeviceThatIsNoOpenGLContextIsRefusedAndTheBindingKept) {
  PlainRenderDevice device;
  m_renderer->FillClearTarget(0xFF102030, 0);
  EXPECT_EQ(m_renderer->SetRenderDevice(&device, 0, 0), 3);
  EXPECT_EQ(m_renderer->SetRenderDevice(nullptr, 0, 0), 3);
  EXPECT_EQ(m_renderer->GetRenderDevice(0, 0), nullptr);
  EXPECT_EQ(m_renderer->GetRecordedCount(), 1u);
}

// A device that can hold the GL thread inside a replay (in the first
// commit of an image after Hold) and refuse posts.
class HoldingGLContext : public ZorvikTest::TestGLContext {
 public:
  int PostProcedure(SSystem::SProcedure* procedure, int priority) override {
    return m_bRefuse.load() ? 1 : TestGLContext::PostProcedure(procedure, priority);
  }
  int CommitDeviceImage(ZGLImageObject* image, int64_t timeout) override {
    if (m_bHold.exchange(false)) {
      m_held.set_value();
      m_go.get_future().wait();
    }
    return TestGLContext::CommitDeviceImage(image, timeout);
  }
  std::future<void> Hold() {
    m_bHold = true;
    return m_held.get_future();
  }
  void Go() { m_go.set_value(); }
  void Refuse(bool refuse) { m_bRefuse = refuse; }

 private:
  std::atomic<bool> m_bRefuse{false};
  std::atomic<bool> m_bHold{false};
  std::promise<void> m_held;
  std::promise<void> m_go;
};

class WindowRendererGLTest : public ZorvikTest::DeviceFixture {
 protected:
  std::unique_ptr<ZorvikTest::TestGLContext> NewContext() override { return std::make_unique<HoldingGLContext>(); }
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_target = std::make_unique<ZGLImage>();
    MakeWindowRendererImage(*m_target, kWindowRendererSide);
    m_renderer = std::make_unique<ZGLOpenGLWindowRenderer>(m_context.get());
    ASSERT_EQ(m_renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
  }
  void TearDown() override {
    m_renderer.reset();
    m_target.reset();
    DeviceFixture::TearDown();
  }
  HoldingGLContext& Context() { return static_cast<HoldingGLContext&>(*m_context); }
  int PixelsOtherThan(uint32_t rgb) {
    int count = 0;
    for (const uint32_t pixel : ZorvikTest::ReadImageTexels(m_context.get(), m_target.get())) {
      count += pixel != rgb ? 1 : 0;
    }
    return count;
  }

  std::unique_ptr<ZGLImage> m_target;
  std::unique_ptr<ZGLOpenGLWindowRenderer> m_renderer;
};

// While the GL thread replays one flush, a Finish whose post is refused
// loses its own recording, and a flush made after it still rides on the
// running replay: drawn, and posted no second time.
TEST_F(WindowRendererGLTest, AFlushMadeWhileAReplayRunsIsDrawnAfterAFailedFinishDiscarded) {
  std::thread([&] {
    m_renderer->FillClearTarget(0xFFFF0000, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
  }).join();
  std::future<void> held = Context().Hold();
  std::thread client([&] {
    held.wait();
    Context().Refuse(true);
    m_renderer->FillClearTarget(0xFF0000FF, 0);
    EXPECT_EQ(m_renderer->Finish(), 1);
    Context().Refuse(false);
    m_renderer->FillClearTarget(0xFF00FF00, 0);
    EXPECT_EQ(m_renderer->Flush(), 0);
    Context().Go();
  });
  EXPECT_EQ(Context().RunPosted(), 1);
  client.join();
  EXPECT_EQ(Context().RunPosted(), 0);
  EXPECT_EQ(m_renderer->GetReplayCount(), 2u);
  EXPECT_EQ(m_renderer->GetRecordedCount(), 0u);
  EXPECT_EQ(PixelsOtherThan(0x00FF00), 0);
}

// The context's bound frame buffer is the renderer's record after a draw:
// when the renderer goes, on the GL thread or off it, the context is
// unbound from the record first (off it, on the GL thread's next turn);
// when the context's GL goes first, it is unbound then, and the renderer
// that goes later has nothing left to post.
TEST_F(WindowRendererGLTest, ARendererThatGoesLeavesTheContextBoundToNoRecordOfIts) {
  enum class Going { kOnTheGLThread, kOffIt, kAfterTheContextsGL };
  struct Case {
    const char* name;
    Going going;
    int posted;
  };
  const Case cases[] = {
      {"on the GL thread", Going::kOnTheGLThread, 0},
      {"off the GL thread", Going::kOffIt, 1},
      {"after the context's GL went", Going::kAfterTheContextsGL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto renderer = std::make_unique<ZGLOpenGLWindowRenderer>(m_context.get());
    ASSERT_EQ(renderer->AttachTargetImage(m_target.get(), nullptr, nullptr), 0);
    ASSERT_EQ(renderer->FillClearTarget(0xFF204060, 0), 0);
    const ZGLOpenGLFrameBuffer* frame = m_context->GetCurrentFrameBuffer();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PixelsOtherThan(0x204060), 0);
    if (c.going == Going::kAfterTheContextsGL) {
      m_context->ReleaseGLContext();
      EXPECT_EQ(m_context->GetCurrentFrameBuffer(), nullptr);
    }
    if (c.going == Going::kOnTheGLThread) {
      renderer.reset();
    } else {
      std::thread([&] { renderer.reset(); }).join();
    }
    EXPECT_EQ(Context().RunPosted(), c.posted);
    EXPECT_EQ(m_context->GetCurrentFrameBuffer(), nullptr);
    if (c.going == Going::kAfterTheContextsGL) {
      m_context->LinkChain();
      m_context->ProbeCapabilities();
      m_context->SetDefaultState();
    }
  }
}

TEST_F(WindowRendererGLTest, ADeviceThatIsNoOpenGLContextLeavesTheRendererDrawingOnItsOwn) {
  PlainRenderDevice device;
  EXPECT_EQ(m_renderer->SetRenderDevice(&device, 0, 0), 3);
  EXPECT_EQ(m_renderer->GetRenderDevice(0, 0), static_cast<S3DRenderDevice*>(m_context.get()));
  std::thread([&] { m_renderer->FillClearTarget(0xFF306090, 0); }).join();
  std::thread finisher([&] { EXPECT_EQ(m_renderer->Finish(), 0); });
  while (Context().RunPosted() == 0) {
    std::this_thread::yield();
  }
  finisher.join();
  EXPECT_EQ(PixelsOtherThan(0x306090), 0);
}

// A source clip as wide as the int32 range draws what the image holds past
// its corner, the same as the clip cut to the image.
TEST_F(WindowRendererGLTest, AClipToTheEndOfTheInt32RangeDrawsAsTheClipCutToTheImage) {
  ZGLImage source;
  MakeWindowRendererImage(source, 4);
  ZGLImageBuffer* buffer = source.GetImageBuffer();
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint8_t bytes[4] = {uint8_t(x * 60), uint8_t(y * 60), 0x80, 0xFF};
      std::memcpy(buffer->pPixels + int64_t(y) * buffer->pitchLine + x * 4, bytes, 4);
    }
  }
  ZGLPaintParam param{};
  param.nFlags = paintUnsmoothStretch;
  std::vector<uint32_t> pictures[2];
  const ZGLImageRect clips[2] = {{1, 1, INT32_MAX, INT32_MAX}, {1, 1, 3, 3}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(m_renderer->FillClearTarget(0xFF000000, 0), 0);
    ASSERT_EQ(m_renderer->DrawImage(&param, &source, &clips[i]), 0);
    pictures[i] = ZorvikTest::ReadImageTexels(m_context.get(), m_target.get());
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0][0], 0x3C3C80u);
}

// The direct renderer's fogged frame leaves the fog on in the context's
// default program, which the window renderer draws through too: the window
// renderer's next draw of the same white square comes out white, unfogged.
TEST_F(WindowRendererGLTest, ADrawAfterAFoggedOneOnTheSharedProgramIsUnfogged) {
  ASSERT_TRUE(m_context->BuildDefaultShader(0));
  ZorvikTest::LitSceneCalls scene(nullptr);
  // Unlit and untextured, without vertex alpha: the default program draws
  // it on both renderers, never the light plane program.
  scene.material.front.flagsShading = shadingSingleSidePlane;
  const auto draw = [&](S3DRenderContextInterface& renderer, ZGLImage& target, bool fog) {
    ASSERT_EQ(renderer.AttachTargetImage(&target, nullptr, nullptr), 0);
    EXPECT_EQ(renderer.FillClearTarget(0xFF000000, 0), 0);
    scene.Setup(renderer, 0, fog);
    // Fog whole from 99 units behind the eye on, whichever way a renderer
    // counts depth.
    renderer.SetFog(0x4060A0, -100.0, -99.0);
    ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
    S3DMaterial material = scene.material;
    EXPECT_EQ(renderer.AddIndexedTriangleList(&material, 0, 2, 4, scene.positions.data(), nullptr, nullptr,
                                              nullptr, scene.indices.data()),
              0);
    renderer.End3DRenderer(0);
    EXPECT_EQ(renderer.Finish(), 0);
    renderer.DetachTargetImage();
  };
  const auto centre = [&](ZGLImage& target) {
    const std::vector<uint32_t> texels = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    return texels.empty() ? 0u : texels[size_t(ZorvikTest::kLitSceneSide / 2) * ZorvikTest::kLitSceneSide +
                                        ZorvikTest::kLitSceneSide / 2];
  };
  ZGLImage fogged;
  MakeWindowRendererImage(fogged, ZorvikTest::kLitSceneSide);
  {
    S3DOpenGLDirectlyRenderer direct(m_context.get());
    draw(direct, fogged, true);
    EXPECT_EQ(static_cast<VKLObject*>(direct.GetCurrentProgram()), m_context->GetDefaultShader(0));
  }
  EXPECT_EQ(centre(fogged), 0x4060A0u);

  ZGLImage plain;
  MakeWindowRendererImage(plain, ZorvikTest::kLitSceneSide);
  draw(*m_renderer, plain, false);
  EXPECT_EQ(m_context->GetCurrentProgram(), m_context->GetDefaultShader(0));
  EXPECT_EQ(centre(plain), 0xFFFFFFu);
}

}  // namespace
