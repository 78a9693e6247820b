// A frame of 1,000 lit, textured meshes (8 × 8 grids, 98 triangles each)
// into a 256 × 256 image with depth through the direct OpenGL renderer on
// the GL thread (target, clear, camera, screen, lights, Gouraud shading,
// one triangle list a mesh), against raw GL drawing the same meshes from
// the same client arrays with the same linked program and the uniforms the
// renderer's draws gave it (per mesh a model-view matrix and one indexed
// draw); Mesa's software renderer, EGL surfaceless.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "gl_bench_support.h"
#include "gl_mesh_frame.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace {

using namespace ZorvikGL;
using ZorvikBench::kFrameMeshes;
using ZorvikBench::kFrameSide;
using U = ZGLDefaultShaderUniform;

constexpr uint64_t kGouraud = 0x402;

struct DirectFrameBench : ZorvikBench::GLBenchFixture {
  DirectFrameBench() {
    if (context == nullptr) {
      return;
    }
    for (int index = 0; index < 3; ++index) {
      if (!context->BuildDefaultShader(index)) {
        Fail();
        return;
      }
    }
    renderer = std::make_unique<S3DOpenGLDirectlyRenderer>(context.get());
    scene.material.front.flagsShading = shadingMethodGouraud | shadingTextureMapping | shadingSingleSidePlane;
    scene.material.front.nDiffusion = 256;
    lights[0] = S3DLightEntry{lightTypeVector, 0xFFFFFF, 0.8f, 0, {}, {0.3f, -0.4f, 0.8f, 0}, 0, 0, {}};
    lights[1] = S3DLightEntry{lightTypeAmbient, 0x303030, 1.0f, 0, {}, {}, 0, 0, {}};
  }
  ~DirectFrameBench() override { renderer.reset(); }
  static DirectFrameBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<DirectFrameBench>(state, "no EGL surfaceless context or no default programs");
  }

  // The calls a replay makes for one frame, then the wait for GL; drawn,
  // when given, takes the program's uniforms as the meshes were drawn with
  // them (the frame's end lets the material go).
  void DrawFrame(std::unique_ptr<ZorvikBench::ProgramUniforms>* drawn = nullptr) {
    renderer->AttachTargetImage(&scene.target, &scene.depth, nullptr);
    renderer->FillClearTarget(0xFF000000, 0);
    renderer->SetCamera(S3DMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, S3DVector{0, 0, 0});
    const float screen[3] = {kFrameSide / 2, kFrameSide / 2, 300};
    renderer->SetProjectionScreen(screen, 1.0, 1.0);
    renderer->SetZClipRange(10, 1000);
    renderer->SetLightEntries(lights, 2);
    renderer->SetShadingFlag(kGouraud);
    renderer->Begin3DRenderer(0);
    scene.AddMeshes(*renderer);
    if (drawn != nullptr) {
      GLint program = 0;
      g_gl.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      *drawn = std::make_unique<ZorvikBench::ProgramUniforms>(GLuint(program));
    }
    renderer->End3DRenderer(0);
    renderer->Finish();
    g_gl.glFinish();
  }

  ZorvikBench::MeshFrame scene;
  std::unique_ptr<S3DOpenGLDirectlyRenderer> renderer;
  S3DLightEntry lights[2];
};

void BM_DirectFrame_Engine(benchmark::State& state) {
  DirectFrameBench* bench = DirectFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  for (auto _ : state) {
    bench->DrawFrame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrameMeshes);
}
BENCHMARK(BM_DirectFrame_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Gouraud program with the uniforms the renderer's draws gave it (its
// lights, material, projection and texture), the model-view matrices read
// back from it. The raw frame must draw the renderer's picture, or the case
// is refused.
void BM_DirectFrame_RawGL(benchmark::State& state) {
  DirectFrameBench* bench = DirectFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  std::unique_ptr<ZorvikBench::ProgramUniforms> uniforms;
  bench->DrawFrame(&uniforms);
  // The Gouraud program, or the variant of it without the fragment
  // features the frame does not use (which it draws with).
  auto* gouraud = vkl_cast<ZGLOpenGLDefaultShader>(bench->context->GetDefaultShader(1));
  ZGLOpenGLDefaultShader* shader = bench->renderer->GetCurrentProgram();
  ZGLOpenGLTextureBinding binding{};
  if (gouraud == nullptr || shader == nullptr || (shader != gouraud && !shader->IsTwinOf(*gouraud)) ||
      uniforms == nullptr ||
      uniforms->GetProgram() != shader->GetProgram() ||
      !g_openGLDeviceHooks.pfnGetImageTexture(bench->context.get(), &bench->scene.texture, &binding)) {
    state.SkipWithError("the renderer's frame left no Gouraud program or texture");
    return;
  }
  const int32_t* u = shader->m_uniformLocations;
  float modelView[16] = {}, normal[9] = {};
  g_gl.glGetUniformfv(shader->GetProgram(), u[U::u_mat4ModelView], modelView);
  g_gl.glGetUniformfv(shader->GetProgram(), u[U::u_mat3ModelViewForNormal], normal);
  const ZorvikBench::RawStateGuard guard(shader->GetProgram(), shader->m_attributeLocations);
  const std::vector<uint32_t> picture = ZorvikTest::ReadImageTexels(bench->context.get(), &bench->scene.target);
  bench->scene.DrawRaw(*shader, binding, *uniforms, modelView, normal);
  if (!ZorvikBench::SamePicture(picture, bench->scene.ReadRaw())) {
    state.SkipWithError("the raw frame does not draw the renderer's picture");
    return;
  }
  for (auto _ : state) {
    bench->scene.DrawRaw(*shader, binding, *uniforms, modelView, normal);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrameMeshes);
}
BENCHMARK(BM_DirectFrame_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
