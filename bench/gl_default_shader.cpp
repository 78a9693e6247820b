// One frame of 1,000 lit, textured quads through the default shader
// against raw GL driving the same linked program with the same state, on
// Mesa's software renderer (EGL surfaceless): per frame the lights, the
// material and its texture; per quad a model-view matrix and a draw.
// The engine applies the material before every quad, as a renderer does for
// each mesh; a repeated material costs it no GL call.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/default_shader_drawing.h"
#include "opengl/zorvikgl/gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::S4DMatrix;
using U = ZorvikGL::ZGLDefaultShaderUniform;

constexpr int kQuads = 1000;
constexpr int kTargetSide = 256;
constexpr S4DMatrix kBenchOrtho{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1};

struct DefaultShaderBench : ZorvikBench::GLBenchFixture {
  DefaultShaderBench() {
    if (context == nullptr) {
      return;
    }
    shader = std::make_unique<ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLDefaultShader>>(context.get());
    if (shader->CreateProgram(ZorvikGL::ZGLDefaultShaderVariant::shadingPhong, nullptr) != 0) {
      Fail();
      return;
    }
    image.CreateBuffer(64, 64, ZorvikGL::formatARGB, 32);
    ZorvikGL::ZGLOpenGLTextureBinding binding{};
    ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(context.get(), &image, &binding);
    texture = binding.name;
    material.front.flagsShading = ZorvikGL::shadingMethodPhong | ZorvikGL::shadingTextureMapping |
                           ZorvikGL::shadingTextureSmoothing | ZorvikGL::shadingSingleSidePlane;
    material.front.nSpecular = 64;
    material.front.nSpecularSize = 16;
    material.frontTextures[0] = {&image, {}, ZorvikGL::textureMain, 1.0f, 0.0f};
    lights[0] = ZorvikGL::S3DLightEntry{ZorvikGL::lightTypeAmbient, 0x202020, 1, 0, {}, {}, 0, 0, {}};
    lights[1] = ZorvikGL::S3DLightEntry{ZorvikGL::lightTypeVector, 0xFFFFFF, 1, 0, {}, {0, 0, -1, 0}, 0, 0, {}};
    for (int i = 0; i < kQuads; ++i) {
      const float x = float(i % 40) * 0.1f - 2.0f, y = float(i / 40) * 0.16f - 2.0f;
      matrices.push_back(S4DMatrix{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    target = std::make_unique<ZorvikTest::ShaderTestTarget>(kTargetSide, 0, 0, 0, 0);
    mesh = std::make_unique<ZorvikTest::ShaderTestMesh>(*shader,
                                                        ZorvikTest::ShaderTestQuad(0, 0, 0.08f, 0.12f, -5, 64, 64));
  }
  ~DefaultShaderBench() override {
    mesh.reset();
    target.reset();
    if (context != nullptr) {
      context->ReleaseDeviceImage(&image);
    }
  }
  static DefaultShaderBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<DefaultShaderBench>(state, "no EGL surfaceless context or no default shader");
  }

  std::unique_ptr<ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLDefaultShader>> shader;
  ZorvikGL::ZGLImage image;
  GLuint texture = 0;
  ZorvikGL::S3DMaterial material;
  ZorvikGL::S3DLightEntry lights[2];
  std::vector<S4DMatrix> matrices;
  std::unique_ptr<ZorvikTest::ShaderTestTarget> target;
  std::unique_ptr<ZorvikTest::ShaderTestMesh> mesh;
};

void BM_LitTexturedQuads_Engine(benchmark::State& state) {
  DefaultShaderBench* bench = DefaultShaderBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  ZorvikGL::ZGLOpenGLDefaultShader& shader = *bench->shader;
  for (auto _ : state) {
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shader.BeginRendering();
    shader.SetPerspectiveMatrix(kBenchOrtho);
    shader.SetLights(bench->lights, 2);
    for (const S4DMatrix& matrix : bench->matrices) {
      shader.ApplyMaterial(&bench->material, false, 0, 0, 0, 0);
      shader.SetModelViewMatrix(matrix, 0);
      bench->mesh->Draw();
    }
    g_gl.glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_LitTexturedQuads_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program and state set by hand: the uniforms of the lights and
// the material that differ from their start values and the texture, then
// per quad the model-view matrix, its rotation and the normal sign, and the
// draw.
void BM_LitTexturedQuads_RawGL(benchmark::State& state) {
  DefaultShaderBench* bench = DefaultShaderBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  const int32_t* u = bench->shader->m_uniformLocations;
  const GLuint program = bench->shader->GetProgram();
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int32_t types[8] = {2, 0, 0, 0, 0, 0, 0, 0};
  const float colours[24] = {1, 1, 1};
  const float brightness[8] = {1};
  const float directions[24] = {0, 0, -1};
  // The program's uniforms and GL's state as the engine's frame leaves
  // them; the loop then sets again by hand what a frame sets.
  bench->shader->BeginRendering();
  bench->shader->SetLights(bench->lights, 2);
  bench->shader->ApplyMaterial(&bench->material, false, 0, 0, 0, 0);
  for (auto _ : state) {
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_gl.glUseProgram(program);
    g_gl.glUniformMatrix4fv(u[U::u_mat4PerspectiveView], 1, GL_TRUE, &kBenchOrtho.m11);
    g_gl.glUniform3f(u[U::u_vLightAmbientColor], 0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f);
    g_gl.glUniform1i(u[U::u_countLight], 1);
    g_gl.glUniform1iv(u[U::u_typeLighting], 8, types);
    g_gl.glUniform3fv(u[U::u_vLightColor], 8, colours);
    g_gl.glUniform1fv(u[U::u_fpLightBrightness], 8, brightness);
    g_gl.glUniform3fv(u[U::u_vLightDirection], 8, directions);
    g_gl.glUniform1i(u[U::u_bMaterialShading], 1);
    g_gl.glUniform3f(u[U::u_vMaterialMulColor], 0, 0, 0);
    g_gl.glUniform3f(u[U::u_vMaterialMulShade], 1, 1, 1);
    g_gl.glUniform1f(u[U::u_fMaterialSpecular], 0.25f);
    g_gl.glUniform1f(u[U::u_fMaterialSpecularPow], 16.0f);
    g_gl.glUniform1i(u[U::u_bMaterialTexture], 1);
    g_gl.glUniform1i(u[U::u_samplerMaterialTexture], 0);
    g_gl.glUniform2f(u[U::u_vMaterialTextureScale], 1 / 64.0f, 1 / 64.0f);
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glBindTexture(GL_TEXTURE_2D, bench->texture);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (const S4DMatrix& matrix : bench->matrices) {
      g_gl.glUniformMatrix4fv(u[U::u_mat4ModelView], 1, GL_TRUE, &matrix.m11);
      g_gl.glUniformMatrix3fv(u[U::u_mat3ModelViewForNormal], 1, GL_FALSE, identity3);
      g_gl.glUniform1f(u[U::u_fpInverseNormal], 1.0f);
      bench->mesh->Draw();
    }
    g_gl.glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_LitTexturedQuads_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
