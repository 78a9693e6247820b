// The OpenGL window producer's render contexts without a window (Mesa, EGL
// surfaceless; the frame's images given as targets): a frame painted on the
// rendering thread and one painted off-screen by a thread without the GL
// context land the same pixels, the pending off-screen frame stands in for
// the next one, and in a stereo method each parallax view paints its eye.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_test_support.h"
#include "linux/platform/pf_thread.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"

namespace {

using namespace ZorvikGL;

constexpr int kProducerSide = 32;

// A producer whose rendering thread is the test's and whose posts from
// other threads wait for the test to run them; it cannot render on a
// calling thread (display flags 0).
class TestWindowProducer : public ZGLOpenGLWindowProducer {
 public:
  bool IsOnRenderThread() override { return ZPlatform::CurrentThreadId() == m_idRender; }
  int PostProcedure(SSystem::SProcedure* procedure, int priority) override {
    if (priority < procedureLater && IsOnRenderThread()) {
      RunProcedureNow(procedure);
      return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.push_back(procedure);
    return 0;
  }
  uint64_t GetDisplayFlags() override { return 0; }
  void RunPosted() {
    for (;;) {
      SSystem::SProcedure* procedure;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_posted.empty()) {
          return;
        }
        procedure = m_posted.front();
        m_posted.pop_front();
      }
      RunProcedureNow(procedure);
    }
  }

  uint32_t m_idRender = ZPlatform::CurrentThreadId();

 private:
  std::mutex m_lock;
  std::deque<SSystem::SProcedure*> m_posted;
};

// A background and a rectangle; in a stereo view the view's colour.
void PaintProducerFrame(S3DRenderContextInterface* context) {
  const int view = context->CurrentParallaxView();
  if (view != s3dMonoview) {
    context->FillClearTarget(view == s3dRightView ? 0xFFFF0000 : 0xFF0000FF, 0);
    return;
  }
  context->FillClearTarget(0xFF305070, 0);
  context->FillRectangle(4, 6, 12, 9, 0xFFE0A040, 0, 0);
}

class ProducerRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    ZGLOpenGLTextureBuffer::InstallDeviceHooks();
    m_producer = std::make_unique<TestWindowProducer>();
    m_producer->LinkChain();
    m_producer->ProbeCapabilities();
    m_producer->SetDefaultState();
    m_producer->OnDisplaySizeChanged(nullptr, kProducerSide, kProducerSide);
    m_producer->OnClientSizeChanged(nullptr, kProducerSide, kProducerSide);
  }
  void TearDown() override {
    if (m_producer != nullptr) {
      m_producer->ReleaseGLContext();
      m_producer->UnlinkChain();
    }
    m_producer.reset();
    m_images.clear();
    m_gl.reset();
    SSystem::Finalize();
  }
  ZGLImage* NewTarget() {
    m_images.push_back(std::make_unique<ZGLImage>());
    ZGLImageInfo info{};
    info.format = formatABGR;
    info.depth = 32;
    info.width = info.height = kProducerSide;
    EXPECT_EQ(m_images.back()->CreateBuffer(&info, 0, 1, 0), 0);
    return m_images.back().get();
  }
  std::vector<uint32_t> Pixels(ZGLImageObject* image) { return ZorvikTest::ReadImageTexels(m_producer.get(), image); }
  static int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 2) {
          ++count;
          break;
        }
      }
    }
    return count + int(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }

  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<TestWindowProducer> m_producer;
  std::vector<std::unique_ptr<ZGLImage>> m_images;
};

TEST_F(ProducerRenderTest, AFramePaintedOffScreenIsTheNextFrameWithTheSamePixels) {
  ZGLImage* direct = NewTarget();
  S3DRenderContextInterface* context =
      m_producer->GetRenderContext(nullptr, true, nullptr, direct, nullptr, nullptr, nullptr);
  ASSERT_EQ(context, m_producer->GetRenderer(ZGLOpenGLWindowProducer::rendererScene));
  PaintProducerFrame(context);
  m_producer->ReleaseRenderContext(nullptr, context, true);
  const std::vector<uint32_t> expected = Pixels(direct);
  EXPECT_EQ(expected[size_t(10 * kProducerSide + 8)], 0xE0A040u);
  EXPECT_EQ(expected[0], 0x305070u);

  // Off the rendering thread: recorded, drawn on it when released (the
  // painter waits), and pending for the next frame once the painter ends
  // its frame, even when the rendering thread ended one in between.
  std::atomic<bool> done{false};
  std::thread painter([&] {
    S3DRenderContextInterface* recorded =
        m_producer->GetRenderContext(nullptr, false, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(recorded, m_producer->GetRenderer(ZGLOpenGLWindowProducer::rendererOffscreen));
    if (recorded != nullptr) {
      PaintProducerFrame(recorded);
      m_producer->ReleaseRenderContext(nullptr, recorded, false);
    }
    done = true;
  });
  while (!done.load()) {
    m_producer->RunPosted();
    std::this_thread::yield();
  }
  painter.join();
  m_producer->EndFrame(nullptr, false, true);
  EXPECT_FALSE(m_producer->IsFramePending());
  std::thread([&] { m_producer->EndFrame(nullptr, false, false); }).join();
  EXPECT_TRUE(m_producer->IsFramePending());

  // The next frame on the rendering thread is the pending one: drawn, and
  // nothing for the caller to paint.
  ZGLImage* next = NewTarget();
  EXPECT_EQ(m_producer->GetRenderContext(nullptr, true, nullptr, next, nullptr, nullptr, nullptr), nullptr);
  EXPECT_FALSE(m_producer->IsFramePending());
  EXPECT_EQ(Differences(Pixels(next), expected), 0);
  context = m_producer->GetRenderContext(nullptr, true, nullptr, next, nullptr, nullptr, nullptr);
  EXPECT_NE(context, nullptr);
  m_producer->ReleaseRenderContext(nullptr, context, true);
  // A client context needs a thread that can paint: none here off it.
  EXPECT_EQ(m_producer->GetClientRenderContext(nullptr, false, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// The scene's context paints in display pixels, fitted into the client
// area (the frame's image stands for it): a display half the client's
// size paints twice as large, a wide one is letterboxed; the projection
// screen is in display pixels too.
TEST_F(ProducerRenderTest, PaintingAndTheScreenAreInDisplayPixelsFittedIntoTheClientArea) {
  const struct {
    const char* name;
    int32_t width, height;
    int32_t scale, top;  // client pixels a display pixel, first row of the display
  } kCases[] = {{"half the client's size", 16, 16, 2, 0}, {"wide", 16, 8, 2, 8}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    m_producer->OnDisplaySizeChanged(nullptr, c.width, c.height);
    ZGLImage* target = NewTarget();
    S3DRenderContextInterface* context =
        m_producer->GetRenderContext(nullptr, true, nullptr, target, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    // The screen (which also places what 2D painting records) first.
    const float screen[3] = {float(c.width) / 2, float(c.height) / 2, 20.0f};
    context->SetProjectionScreen(screen, 1.0, 1.0);
    context->SetZClipRange(1.0, 100.0);
    context->FillClearTarget(0xFF305070, 0);
    context->FillRectangle(1, 0, 3, 2, 0xFFE0A040, 0, 0);
    // A square of 2 × 2 view units at depth 10 round the screen's centre:
    // 4 × 4 display pixels on a screen of distance 20.
    context->Begin3DRenderer(0);
    S3DMaterial material;
    const S3DVertexPosition square[4] = {{-1, -1, 10, 1}, {1, -1, 10, 1}, {1, 1, 10, 1}, {-1, 1, 10, 1}};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(context->AddIndexedTriangleList(&material, 2, 2, 4, square, nullptr, nullptr, nullptr, indices), 0);
    context->End3DRenderer(0);
    m_producer->ReleaseRenderContext(nullptr, context, true);
    const std::vector<uint32_t> pixels = Pixels(target);
    ASSERT_EQ(pixels.size(), size_t(kProducerSide) * kProducerSide);
    auto at = [&](int x, int y) { return pixels[size_t(y * kProducerSide + x)]; };
    const int s = c.scale, top = c.top;
    EXPECT_EQ(at(1 * s, top), 0xE0A040u);
    EXPECT_EQ(at(4 * s - 1, top + 2 * s - 1), 0xE0A040u);
    EXPECT_EQ(at(4 * s, top + 2 * s - 1), 0x305070u);
    EXPECT_EQ(at(1 * s - 1, top), 0x305070u);
    EXPECT_EQ(at(1 * s, top + 2 * s), 0x305070u);
    const int cx = c.width / 2 * s, cy = top + c.height / 2 * s;
    EXPECT_NE(at(cx - 2 * s, cy - 2 * s), 0x305070u);
    EXPECT_NE(at(cx + 2 * s - 1, cy + 2 * s - 1), 0x305070u);
    EXPECT_EQ(at(cx + 2 * s, cy), 0x305070u);
    EXPECT_EQ(at(cx - 2 * s - 1, cy), 0x305070u);
    if (top > 0) {
      EXPECT_NE(at(0, top - 1), 0x305070u) << "the rows above the display are not the display's";
    }
  }
}

TEST_F(ProducerRenderTest, InAStereoMethodEachViewPaintsItsEyeAndBothViewsPaintBoth) {
  ASSERT_EQ(m_producer->SetStereoDisplayMode(nullptr, u"AnaglyphView", 0, 0), 0);
  S3DRenderContextInterface* context =
      m_producer->GetRenderContext(nullptr, true, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->CurrentParallaxView(), s3dMonoview);
  for (const int view : {s3dRightView, s3dLeftView}) {
    context->SelectParallaxView(view);
    PaintProducerFrame(context);
  }
  context->SelectParallaxView(s3dMonoview);
  context->FillRectangle(0, 0, 4, 4, 0xFF00FF00, 0, 0);
  m_producer->ReleaseRenderContext(nullptr, context, true);
  // The client area of the anaglyph lies in the eyes too.
  S3DRenderContextInterface* client =
      m_producer->GetClientRenderContext(nullptr, true, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(client, m_producer->GetRenderer(ZGLOpenGLWindowProducer::rendererClient));
  client->SelectParallaxView(s3dLeftView);
  client->FillRectangle(8, 8, 4, 4, 0xFFFFFFFF, 0, 0);
  m_producer->ReleaseClientRenderContext(nullptr, client, true);
  const std::vector<uint32_t> right = Pixels(m_producer->GetStereoEyeImage(ZGLOpenGLWindowProducer::stereoRightColor));
  const std::vector<uint32_t> left = Pixels(m_producer->GetStereoEyeImage(ZGLOpenGLWindowProducer::stereoLeftColor));
  auto at = [](const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y * kProducerSide + x)]; };
  EXPECT_EQ(at(right, 20, 20), 0xFF0000u);
  EXPECT_EQ(at(left, 20, 20), 0x0000FFu);
  EXPECT_EQ(at(right, 1, 1), 0x00FF00u);
  EXPECT_EQ(at(left, 1, 1), 0x00FF00u);
  EXPECT_EQ(at(left, 9, 9), 0xFFFFFFu);
  EXPECT_EQ(at(right, 9, 9), 0xFF0000u);
  // Side by side: the client area is drawn by the scene's context.
  ASSERT_EQ(m_producer->SetStereoDisplayMode(nullptr, u"SideBySide", 0x04, 0), 0);
  client = m_producer->GetClientRenderContext(nullptr, true, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(client, m_producer->GetRenderer(ZGLOpenGLWindowProducer::rendererScene));
  m_producer->ReleaseClientRenderContext(nullptr, client, true);
}

}  // namespace
