// A render device on a real context without a window (Mesa, EGL
// surfaceless): probed, with its GL state set and the calling thread as
// its render thread; its shaders and GL objects go with it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/system/s_initialize.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikTest {

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_gl = std::make_unique<OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    ZorvikGL::ZGLOpenGLTextureBuffer::InstallDeviceHooks();
    m_context = NewContext();
    m_context->TakeRenderThread();
    m_context->LinkChain();
    m_context->ProbeCapabilities();
    m_context->SetDefaultState();
  }
  void TearDown() override {
    if (m_context != nullptr) {
      m_context->ReleaseGLContext();
      m_context->UnlinkChain();
    }
    m_context.reset();
    m_gl.reset();
    ReleaseBeforeFinalize();
    SSystem::Finalize();
  }
  // The device; a test may give one that also records or holds back what
  // it is asked.
  virtual std::unique_ptr<TestGLContext> NewContext() { return std::make_unique<TestGLContext>(); }
  // What a test keeps beyond the device, released before the engine ends.
  virtual void ReleaseBeforeFinalize() {}

  std::unique_ptr<OffscreenGL> m_gl;
  std::unique_ptr<TestGLContext> m_context;
};

}  // namespace ZorvikTest
