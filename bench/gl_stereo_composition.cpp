// The anaglyph composition of a stereo frame: two 1280 × 720 eye images
// into a 1280 × 720 target through the engine's anaglyph shader, against
// raw GL driving the same linked program over the same textures with a
// quad it keeps, on Mesa's software renderer (EGL surfaceless).
#include <benchmark/benchmark.h>

#include <memory>

#include "common/zorvikgl/zgl_image.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/default_shader_drawing.h"
#include "opengl/zorvikgl/gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"
#include "opengl/zorvikgl/zgl_opengl_stereo_shaders.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace {

using ZorvikGL::g_gl;

constexpr int kEyeWidth = 1280;
constexpr int kEyeHeight = 720;

struct StereoBench : ZorvikBench::GLBenchFixture {
  StereoBench() {
    if (context == nullptr) {
      return;
    }
    // A plain pointer that this fixture never deletes, unlike the target it owns.
    shader = ZorvikGL::zglProvideAnaglyphShader(context.get());
    if (shader == nullptr) {
      Fail();
      return;
    }
    right.CreateBuffer(kEyeWidth, kEyeHeight, ZorvikGL::formatABGR, 32);
    left.CreateBuffer(kEyeWidth, kEyeHeight, ZorvikGL::formatABGR, 32);
    target = std::make_unique<ZorvikTest::ShaderTestTarget>(kEyeWidth, 0, 0, 0, 1);
    // The target is given the width alone, so the viewport is what limits drawing to 720 rows. The
    // raw loop sets no viewport of its own.
    g_gl.glViewport(0, 0, kEyeWidth, kEyeHeight);
    // Both committed before the runs.
    shader->Compose(&right, &left, kEyeHeight);
    // Finishes the first composition here, so that its work does not run into the first timed
    // frame.
    g_gl.glFinish();
  }
  ~StereoBench() override {
    // The context is null when the fixture could not be set up, hence the check. The images'
    // device copies are released while both the images and the context still exist.
    target.reset();
    if (context != nullptr) {
      context->ReleaseDeviceImage(&right);
      context->ReleaseDeviceImage(&left);
    }
  }
  static StereoBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<StereoBench>(state, "no EGL surfaceless context or no anaglyph shader");
  }

  ZorvikGL::ZGLOpenGLAnaglyphShader* shader = nullptr;
  ZorvikGL::ZGLImage right;
  ZorvikGL::ZGLImage left;
  std::unique_ptr<ZorvikTest::ShaderTestTarget> target;
};

void BM_AnaglyphComposition_Engine(benchmark::State& state) {
  StereoBench* bench = StereoBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  for (auto _ : state) {
    bench->shader->Compose(&bench->right, &bench->left, kEyeHeight);
    g_gl.glFinish();
  }
  // One item is one composed frame, so the reported rate is frames per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AnaglyphComposition_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program, textures and quad set by hand each frame.
void BM_AnaglyphComposition_RawGL(benchmark::State& state) {
  StereoBench* bench = StereoBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  using A = ZorvikGL::ZGLDefaultShaderAttribute;
  const GLuint program = bench->shader->GetProgram();
  // Fetches the texture names of the images the constructor has already composed once. This
  // happens outside the loop, so the raw run times no lookup and depends on the names staying
  // valid throughout.
  ZorvikGL::ZGLOpenGLTextureBinding right{}, left{};
  ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(bench->context.get(), &bench->right, &right);
  ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(bench->context.get(), &bench->left, &left);
  // Locations are fixed once a program is linked, so a single query serves all frames.
  const GLint primary = g_gl.glGetUniformLocation(program, "u_samplerPrimaryEye");
  const GLint secondary = g_gl.glGetUniformLocation(program, "u_samplerSecondaryEye");
  const GLint position = bench->shader->m_attributeLocations[A::a_vVertexPosition];
  const GLint coordinate = bench->shader->m_attributeLocations[A::a_vTextureCoord];
  // Four corners of x, y, u, v, in order around the quad. The bottom edge, y = -1, has v = 1 and
  // the top has v = 0, so the first texture row appears at the top.
  const float corners[16] = {-1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0, -1, 1, 0, 0};
  GLuint buffer = 0;
  g_gl.glGenBuffers(1, &buffer);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  g_gl.glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  for (auto _ : state) {
    g_gl.glUseProgram(program);
    g_gl.glActiveTexture(GL_TEXTURE2);
    g_gl.glBindTexture(GL_TEXTURE_2D, right.name);
    g_gl.glActiveTexture(GL_TEXTURE3);
    g_gl.glBindTexture(GL_TEXTURE_2D, left.name);
    // A sampler takes the unit's number, not the GL_TEXTURE2 enum or the texture name. The right
    // image on unit 2 is therefore the primary eye and the left on unit 3 the secondary.
    g_gl.glUniform1i(primary, 2);
    g_gl.glUniform1i(secondary, 3);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Each corner is four floats, 16 bytes: the position starts at byte 0 and the texture
    // coordinate at byte 8. Both calls take the buffer bound just above as their source.
    g_gl.glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    g_gl.glVertexAttribPointer(GLuint(coordinate), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    g_gl.glEnableVertexAttribArray(GLuint(position));
    g_gl.glEnableVertexAttribArray(GLuint(coordinate));
    // The fan shares corner 0 and covers the target with triangles (0, 1, 2) and (0, 2, 3), which
    // is why the corners must go around the edge.
    g_gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    g_gl.glDisableVertexAttribArray(GLuint(position));
    g_gl.glDisableVertexAttribArray(GLuint(coordinate));
    g_gl.glFinish();
  }
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The quad belongs to this function alone and is deleted only after the last frame has finished.
  g_gl.glDeleteBuffers(1, &buffer);
  g_gl.glUseProgram(0);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AnaglyphComposition_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
