// The script host's render contexts on the OpenGL renderer: the lit,
// fogged, textured cube a module of the machine draws through the OpenGL
// kind looks as the same calls made directly on the engine draw it, on a
// device of Mesa's software renderer without a window (EGL surfaceless).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "common/script_vm/qys_render_context_fixture.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "gl_pixels_apart.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace {

using ZorvikTest::kSceneClear;
using ZorvikTest::kSceneSide;

// The device the OpenGL renderers of the factory replay on: the test's
// thread is its render thread, so what they post runs at once.
class ScriptCubeOnOpenGL : public ZorvikTest::CubeScene {
 protected:
  void SetUp() override {
    CubeScene::SetUp();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<ZorvikTest::TestGLContext>();
    m_context->StartOnThisThread();
    // Other device tests clear the hook that makes the renderers.
    ZorvikGL::g_openGLDeviceHooks.pfnCreateBufferedRenderer = ZorvikGL::S3DOpenGLBufferedRenderer::Create;
  }
  // The machine's images and renderers went first, on this thread, while
  // the context still held their GL objects.
  void ReleaseBeforeFinalize() override {
    if (m_context != nullptr) {
      m_context->RunPosted();
      m_context->ReleaseGLContext();
      m_context->UnlinkChain();
    }
    m_context.reset();
    m_gl.reset();
  }

  ZorvikTest::DeviceHooksGuard m_hooks;
  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<ZorvikTest::TestGLContext> m_context;
};

TEST_F(ScriptCubeOnOpenGL, TheOpenGLRendererDrawsTheModulesCubeAsTheEngineCalledDirectly) {
  const ZorvikTest::CubeSceneState scene;
  const ZorvikTest::CubeMesh cube;
  ZorvikGL::ZGLMultiImage texture;
  ZorvikTest::PaintTexture(texture);
  ZorvikGL::ZGLMultiImage target;
  ASSERT_EQ(target.CreateBuffer(kSceneSide, kSceneSide, ZorvikGL::formatARGB, 32), 0);
  DrawDirectly(ZorvikGL::s3dRendererOpenGL, scene, cube, target, texture);
  m_context->RunPosted();
  const std::vector<uint32_t> direct = ZorvikTest::ReadImageTexels(m_context.get(), &target);
  QYSZorvik2::QYSImageObject* scriptTarget = DrawByScript(ZorvikGL::s3dRendererOpenGL, scene, cube);
  m_context->RunPosted();
  const std::vector<uint32_t> script = ZorvikTest::ReadImageTexels(m_context.get(), scriptTarget);
  ASSERT_EQ(direct.size(), size_t(kSceneSide * kSceneSide));
  ASSERT_EQ(script.size(), direct.size());
  EXPECT_EQ(ZorvikTest::PixelsApart(script, direct, kSceneSide, 2), 0);
  int drawn = 0;
  for (uint32_t pixel : direct) {
    drawn += pixel != (kSceneClear & 0xFFFFFF) ? 1 : 0;
  }
  // The cube covers a good part of the frame, lit and textured: the
  // comparison compares a picture.
  EXPECT_GT(drawn, kSceneSide * kSceneSide / 6);
  EXPECT_GT(std::set<uint32_t>(direct.begin(), direct.end()).size(), 40u);
}

}  // namespace
