// A device of a real context without a window (Mesa, EGL surfaceless)
// whose capabilities a test may change, for the vertex-buffer and draw
// tests; the process-wide multi-variant switch comes back as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_vertex_buffer.h"

namespace ZorvikTest {

class ChangeableGLContext : public TestGLContext {
 public:
  Capabilities& Caps() { return ChangeCapabilities(); }
};

class VertexBufferFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_bSavedMultiVariant = ZorvikGL::ZGLOpenGLContext::m_bMultiVariantDraw.load();
    m_gl = std::make_unique<OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<ChangeableGLContext>();
    m_context->StartOnThisThread();
  }
  void TearDown() override {
    if (m_context != nullptr) {
      m_context->UseProgram(nullptr);
      m_context->UnlinkChain();
    }
    m_context.reset();
    m_gl.reset();
    ZorvikGL::ZGLOpenGLContext::m_bMultiVariantDraw.store(m_bSavedMultiVariant);
    SSystem::Finalize();
  }

  // Both the process-wide switch and the context's capability.
  void SetMultiVariant(bool on) {
    ZorvikGL::ZGLOpenGLContext::m_bMultiVariantDraw.store(on);
    m_context->Caps().multiVariantDraw = on;
  }

  // count bytes of a buffer object from offset.
  static std::vector<uint8_t> ReadBuffer(GLenum target, GLuint name, uint32_t offset, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    ZorvikGL::g_gl.glBindBuffer(target, name);
    ZorvikGL::g_gl.glGetBufferSubData(target, offset, count, bytes.data());
    ZorvikGL::g_gl.glBindBuffer(target, 0);
    return bytes;
  }
  template <class T>
  static std::vector<uint8_t> Bytes(const T* data, size_t count) {
    std::vector<uint8_t> bytes(count * sizeof(T));
    std::memcpy(bytes.data(), data, bytes.size());
    return bytes;
  }

  std::unique_ptr<OffscreenGL> m_gl;
  std::unique_ptr<ChangeableGLContext> m_context;
  bool m_bSavedMultiVariant = false;
};

}  // namespace ZorvikTest
