// The direct OpenGL renderer on Mesa (EGL surfaceless): clears into an
// image target read back from GL, the blend table, the state cache that
// issues one glBlendFunc for equal draws, the program chosen by the
// shading flags (none without programs), and z-ordered planes in the 3D
// frame.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

namespace {

using ZorvikGL::S3DOpenGLDirectlyRenderer;

// Counts glBlendFunc calls on the real GL.
struct BlendSpy {
  BlendSpy() {
    s_real = ZorvikGL::g_gl.glBlendFunc;
    s_calls.clear();
    ZorvikGL::g_gl.glBlendFunc = [](GLenum source, GLenum destination) {
      s_calls.push_back({source, destination});
      s_real(source, destination);
    };
  }
  ~BlendSpy() { ZorvikGL::g_gl.glBlendFunc = s_real; }
  static inline decltype(ZorvikGL::g_gl.glBlendFunc) s_real = nullptr;
  static inline std::vector<std::array<GLenum, 2>> s_calls;
};

TEST(DirectlyRendererBlendTest, PaintFlagsGiveTheBlendFactors) {
  const struct {
    uint64_t flags;
    GLenum source, destination;
  } kCases[] = {
      {ZorvikGL::paintFunctionAdd | ZorvikGL::paintApplyAlphaMul, GL_SRC_ALPHA, GL_ONE},
      {ZorvikGL::paintFunctionAdd, GL_ONE, GL_ONE},
      {ZorvikGL::paintFunctionMul, GL_ZERO, GL_SRC_COLOR},
      {ZorvikGL::paintFunctionMul | ZorvikGL::paintApplyAlphaMul, GL_ZERO, GL_SRC_COLOR},
      {ZorvikGL::paintFunctionMove, GL_ONE, GL_ZERO},
      {ZorvikGL::paintFunctionMove | ZorvikGL::paintApplyAlphaMul, GL_ONE, GL_ZERO},
      {0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {ZorvikGL::paintApplyAlphaMul, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {ZorvikGL::paintApplyColorMul | ZorvikGL::paintFunctionSub, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
  };
  for (const auto& c : kCases) {
    uint32_t source = 0, destination = 0;
    S3DOpenGLDirectlyRenderer::BlendFactors(c.flags, source, destination);
    EXPECT_EQ(source, c.source) << std::hex << c.flags;
    EXPECT_EQ(destination, c.destination) << std::hex << c.flags;
  }
}

class DirectlyRendererTest : public ZorvikTest::DeviceFixture {
 protected:
  void BuildPrograms() {
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
  }
  // An 8 × 8 image target, attached.
  void AttachTarget(S3DOpenGLDirectlyRenderer& renderer) {
    m_target = std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), kSide, kSide,
                                                             [](int, int) { return 0xFF000000u; });
    ASSERT_EQ(renderer.AttachTargetImage(&m_target->image, nullptr, nullptr), 0);
  }
  // RGBA bytes of pixel (x, y) of the bound frame buffer.
  static std::array<uint8_t, 4> Pixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    ZorvikGL::g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  void ReleaseBeforeFinalize() override { m_target.reset(); }

  static constexpr int kSide = 8;
  std::unique_ptr<ZorvikTest::ShaderTestImage> m_target;
};

TEST_F(DirectlyRendererTest, AHalfTransparentRedClearClearsColourAndDepth) {
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  EXPECT_FALSE(renderer.IsTargetDrawn());
  ASSERT_EQ(renderer.FillClearTarget(0x80FF0000u, 0), 0);
  EXPECT_TRUE(renderer.IsTargetDrawn());
  EXPECT_EQ(Pixel(3, 3), (std::array<uint8_t, 4>{255, 0, 0, 128}));
  GLfloat clear[4] = {};
  ZorvikGL::g_gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 1.0f);
  EXPECT_FLOAT_EQ(clear[1], 0.0f);
  EXPECT_FLOAT_EQ(clear[3], 128.0f / 255.0f);
  EXPECT_EQ(m_context->GetDepthMode(), ZorvikGL::ZGLOpenGLContext::kDepthTestWrite);
  renderer.Finish();
  EXPECT_FALSE(renderer.IsTargetDrawn());
  renderer.DetachTargetImage();
}

TEST_F(DirectlyRendererTest, ProgramsFollowTheShadingFlags) {
  {
    // A context that offers no programs: the fixed-function path.
    S3DOpenGLDirectlyRenderer renderer(m_context.get());
    EXPECT_EQ(renderer.GetCurrentProgram(), nullptr);
    EXPECT_EQ(renderer.SelectShaderProgram(0x404), nullptr);
  }
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  const struct {
    uint64_t flags;
    int index;
  } kCases[] = {{0x402, 1}, {0x404, 2}, {0x408, 2}, {0x400, 0}, {0x406, 2}};
  for (const auto& c : kCases) {
    renderer.SetShadingFlag(c.flags);
    EXPECT_EQ(static_cast<VKLObject*>(renderer.GetCurrentProgram()), m_context->GetDefaultShader(c.index))
        << std::hex << c.flags;
    EXPECT_EQ(m_context->GetCurrentProgram(), renderer.GetCurrentProgram());
  }
}

TEST_F(DirectlyRendererTest, EqualDrawsIssueOneBlendFunction) {
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  renderer.FillClearTarget(0xFF000000u, ZorvikGL::clearTargetColor);
  BlendSpy spy;
  const unsigned add = unsigned(ZorvikGL::paintFunctionAdd);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFF002000u, 0, add), 0);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFF002000u, 0, add), 0);
  EXPECT_EQ(BlendSpy::s_calls, (std::vector<std::array<GLenum, 2>>{{GL_ONE, GL_ONE}}));
  // Two greens added onto black.
  const std::array<uint8_t, 4> pixel = Pixel(4, 4);
  EXPECT_NEAR(pixel[1], 0x40, 1);
  EXPECT_EQ(pixel[0], 0);
  const unsigned mul = unsigned(ZorvikGL::paintFunctionMul);
  ASSERT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0, mul), 0);
  EXPECT_EQ(BlendSpy::s_calls.size(), 2u);
  EXPECT_EQ(BlendSpy::s_calls.back(), (std::array<GLenum, 2>{GL_ZERO, GL_SRC_COLOR}));
  renderer.DetachTargetImage();
}

TEST_F(DirectlyRendererTest, AZOrderedPlaneInFrontOfTheScreenDrawsNothingIn3D) {
  BuildPrograms();
  S3DOpenGLDirectlyRenderer renderer(m_context.get());
  AttachTarget(renderer);
  renderer.FillClearTarget(0xFF000000u, 0);
  renderer.Finish();
  ASSERT_EQ(renderer.Begin3DRenderer(0), 0);
  EXPECT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0.5, ZorvikGL::paintWithZOrder), 0);
  EXPECT_FALSE(renderer.IsTargetDrawn());
  EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(renderer.End3DRenderer(0), 0);
  // Outside the frame the same plane is painted.
  EXPECT_EQ(renderer.FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFFu, 0.5, ZorvikGL::paintWithZOrder), 0);
  EXPECT_TRUE(renderer.IsTargetDrawn());
  EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(renderer.FillPolygon(nullptr, 0, 0, 0, 0), 3);
  renderer.DetachTargetImage();
}

}  // namespace
