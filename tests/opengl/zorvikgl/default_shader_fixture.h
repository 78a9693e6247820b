// A default shader built on a real context without a window (Mesa, EGL
// surfaceless) and made current, with read-backs of its uniforms.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikTest {

// Gives a test a Phong default shader that is built, current and ready for uniform checks. SetUp
// brings up the engine, the GL context, the test device and the shader in that order, and TearDown
// takes them down in reverse, since the later ones are built on the earlier. Without a current GL
// context the test is skipped before the device exists, so TearDown has to cope with empty
// pointers. Floats and Int read back from the linked program by uniform name.
class DefaultShaderFixture : public ::testing::Test {
 protected:
  using Shader = OwnedShaderProgram<ZorvikGL::ZGLOpenGLDefaultShader>;

  void SetUp() override {
    SSystem::Initialize();
    m_gl = std::make_unique<OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<TestGLContext>();
    m_context->StartOnThisThread();
    m_shader = std::make_unique<Shader>(m_context.get());
    ASSERT_EQ(m_shader->CreateProgram(ZorvikGL::ZGLDefaultShaderVariant::shadingPhong, nullptr), 0)
        << m_shader->GetBuildLog().GetMultiByte();
    ASSERT_EQ(m_shader->BeginRendering(), 0);
  }
  void TearDown() override {
    // The shader goes first, as it was built with a pointer to the context.
    m_shader.reset();
    if (m_context != nullptr) {
      m_context->UseProgram(nullptr);
      m_context->UnlinkChain();
    }
    m_context.reset();
    m_gl.reset();
    SSystem::Finalize();
  }

  // The first count floats of a uniform (-99 where GL wrote nothing).
  std::vector<float> Floats(const std::string& name, int count) const {
    // Sixteen floats hold a 4 × 4 matrix, the largest uniform glGetUniformfv writes, whatever
    // count asks for.
    std::vector<float> values(16, -99.0f);
    const GLint location = ZorvikGL::g_gl.glGetUniformLocation(m_shader->GetProgram(), name.c_str());
    EXPECT_GE(location, 0) << name;
    ZorvikGL::g_gl.glGetUniformfv(m_shader->GetProgram(), location, values.data());
    values.resize(size_t(count));
    return values;
  }
  int Int(const std::string& name) const {
    GLint value = -99;
    const GLint location = ZorvikGL::g_gl.glGetUniformLocation(m_shader->GetProgram(), name.c_str());
    EXPECT_GE(location, 0) << name;
    ZorvikGL::g_gl.glGetUniformiv(m_shader->GetProgram(), location, &value);
    return value;
  }

  std::unique_ptr<OffscreenGL> m_gl;
  std::unique_ptr<TestGLContext> m_context;
  std::unique_ptr<Shader> m_shader;
};

}  // namespace ZorvikTest
