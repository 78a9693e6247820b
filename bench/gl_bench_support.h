// What the GL benchmarks share: the engine, an off-screen context current on
// the benchmark thread and the test device over it, made once at a
// benchmark's first use and let go at exit; a benchmark derives its own
// fixture with what it draws.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "common/system/s_initialize.h"
#include "opengl/zorvikgl/gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace ZorvikBench {

class GLBenchFixture {
 public:
  // The device starts as a device starts its own (with its default GL
  // state); a bare one keeps the GL state the context was made with.
  explicit GLBenchFixture(bool bare = false) {
    SSystem::Initialize();
    gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!gl->IsCurrent()) {
      return;
    }
    context = std::make_unique<ZorvikTest::TestGLContext>();
    if (!bare) {
      context->StartOnThisThread();
      return;
    }
    ZorvikGL::ZGLOpenGLTextureBuffer::InstallDeviceHooks();
    context->TakeRenderThread();
    context->LinkChain();
    context->ProbeCapabilities();
  }
  // What the derived fixture made is gone by now; the device's shaders go
  // while its context is still current.
  virtual ~GLBenchFixture() {
    if (context != nullptr) {
      context->UseProgram(nullptr);
      context->ReleaseGLContext();
      context->UnlinkChain();
    }
  }
  GLBenchFixture(const GLBenchFixture&) = delete;
  GLBenchFixture& operator=(const GLBenchFixture&) = delete;

  // A step of the derived fixture's set-up failed: its benchmarks skip.
  void Fail() { context.reset(); }

  std::unique_ptr<ZorvikTest::OffscreenGL> gl;
  std::unique_ptr<ZorvikTest::TestGLContext> context;
};

// The benchmark's fixture, made at the first call; null, with the run
// skipped for the reason given, when it has no device.
template <class Fixture>
Fixture* GLBenchReady(benchmark::State& state, const char* reason) {
  static Fixture fixture;
  if (fixture.context == nullptr) {
    state.SkipWithError(reason);
    return nullptr;
  }
  return &fixture;
}

}  // namespace ZorvikBench
