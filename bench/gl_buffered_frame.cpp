// A frame of 1,000 textured meshes (8 × 8 grids, 98 triangles each) into a
// 256 × 256 image with depth, on Mesa's software renderer (EGL
// surfaceless): recorded by a client thread into the OpenGL buffered
// renderer and replayed on the GL thread, against raw GL drawing the same
// meshes from the same client arrays with the same linked default program
// on one thread (per mesh a model-view matrix and one indexed draw).
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#include "gl_bench_support.h"
#include "gl_mesh_frame.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"

namespace {

using namespace ZorvikGL;
using ZorvikBench::kFrameMeshes;
using ZorvikBench::kFrameSide;
using U = ZGLDefaultShaderUniform;

struct BufferedFrameBench : ZorvikBench::GLBenchFixture {
  BufferedFrameBench() {
    if (context == nullptr) {
      return;
    }
    renderer.reset(context->CreateBufferedRenderer());
  }
  ~BufferedFrameBench() override { renderer.reset(); }
  static BufferedFrameBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<BufferedFrameBench>(state, "no EGL surfaceless context");
  }

  // The calls a client thread makes for one frame.
  void Record() {
    renderer->AttachTargetImage(&scene.target, &scene.depth, nullptr);
    renderer->FillClearTarget(0xFF000000, 0);
    S3DMatrix identity;
    identity.SetIdentity();
    renderer->SetCamera(identity, S3DVector{0, 0, 0});
    const float screen[3] = {kFrameSide / 2, kFrameSide / 2, 300};
    renderer->SetProjectionScreen(screen, 1.0, 1.0);
    renderer->SetZClipRange(10, 1000);
    renderer->Begin3DRenderer(0);
    scene.AddMeshes(*renderer);
    renderer->End3DRenderer(0);
    renderer->Flush();
  }

  ZorvikBench::MeshFrame scene;
  std::unique_ptr<S3DOpenGLBufferedRenderer> renderer;
};

void BM_BufferedFrame_Engine(benchmark::State& state) {
  BufferedFrameBench* bench = BufferedFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  for (auto _ : state) {
    std::thread client([bench] { bench->Record(); });
    client.join();
    bench->context->RunPosted();
    // Ends the frame on the GL thread: the recording is let go.
    bench->renderer->Finish();
    g_gl.glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrameMeshes);
}
BENCHMARK(BM_BufferedFrame_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program the engine's frame used, its uniforms left as that frame set
// them (the model-view and normal matrices read back from it); the texture
// the engine made of the image bound once. The raw frame must draw the
// engine's picture, or the case is refused.
void BM_BufferedFrame_RawGL(benchmark::State& state) {
  BufferedFrameBench* bench = BufferedFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  bench->Record();
  bench->context->RunPosted();
  bench->renderer->Finish();
  auto* shader = vkl_cast<ZGLOpenGLDefaultShader>(bench->context->GetDefaultShader(0));
  ZGLOpenGLTextureBinding binding{};
  if (shader == nullptr ||
      !g_openGLDeviceHooks.pfnGetImageTexture(bench->context.get(), &bench->scene.texture, &binding)) {
    state.SkipWithError("the engine's frame left no program or texture");
    return;
  }
  const int32_t* u = shader->m_uniformLocations;
  float modelView[16] = {}, normal[9] = {};
  g_gl.glGetUniformfv(shader->GetProgram(), u[U::u_mat4ModelView], modelView);
  g_gl.glGetUniformfv(shader->GetProgram(), u[U::u_mat3ModelViewForNormal], normal);
  const ZorvikBench::RawStateGuard guard(shader->GetProgram(), shader->m_attributeLocations);
  // The replay ends with the material let go: the texture the draws had is
  // turned on again, on unit 0, its texel coordinates scaled to the image.
  ZorvikBench::ProgramUniforms uniforms(shader->GetProgram());
  uniforms.Set("u_bMaterialTexture", {1});
  uniforms.Set("u_samplerMaterialTexture", {0});
  uniforms.Set("u_vMaterialTextureScale", {1.0f / 64, 1.0f / 64});
  uniforms.Set("u_vMaterialTextureBase", {0, 0});
  const std::vector<uint32_t> picture = ZorvikTest::ReadImageTexels(bench->context.get(), &bench->scene.target);
  bench->scene.DrawRaw(*shader, binding, uniforms, modelView, normal);
  if (!ZorvikBench::SamePicture(picture, bench->scene.ReadRaw())) {
    state.SkipWithError("the raw frame does not draw the engine's picture");
    return;
  }
  for (auto _ : state) {
    bench->scene.DrawRaw(*shader, binding, uniforms, modelView, normal);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrameMeshes);
}
BENCHMARK(BM_BufferedFrame_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
