// Before each of 10,000 draws a user shader controller applies a shader of
// 32 float uniforms through the direct OpenGL renderer (the program made
// current, then every uniform; "timer" uniforms, so that every value
// changes from one draw to the next and reaches GL), against raw GL making
// the same calls from C++: glUseProgram and 32 glUniform1f with the same
// values. The draw after them is the same raw point draw on both sides.
// Mesa's software renderer, EGL surfaceless.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"

namespace {

using namespace ZorvikGL;

constexpr int kDraws = 10000;
constexpr int kUniforms = 32;
// Each draw advances the controller's clock by a millisecond.
constexpr uint32_t kStepMs = 1;

std::string Descriptor() {
  std::string uniforms;
  std::string declarations;
  std::string sum = "0.0";
  for (int k = 0; k < kUniforms; ++k) {
    const std::string name = "u" + std::to_string(k);
    uniforms += "<uniform type='float' name='" + name + "' sub_type='timer'><default>" + std::to_string(k * 0.01) +
                "</default></uniform>";
    declarations += "uniform float " + name + ";\n";
    sum += " + " + name;
  }
  return "<shader><feature base_shader='nothing'/><uniforms>" + uniforms + "</uniforms><fragment_shader><![CDATA[" +
         declarations + "void main() { ZGL_FRAG_COLOR = vec4(" + sum + "); }]]></fragment_shader></shader>";
}

struct UserShaderBench : ZorvikBench::GLBenchFixture {
  UserShaderBench() {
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
    target.CreateBuffer(16, 16, formatABGR, 32);
    const std::string text = Descriptor();
    SSystem::SXMLDocument xml;
    xml.ReadDocument(text.data(), text.size(), nullptr);
    shader = new S3DSceneComposer::UserShader;
    shader->SetName(u"bench");
    const int element = xml.FindChild(SSystem::SXMLDocument::nodeElement, u"shader");
    if (element < 0 || shader->ReadDescriptor(xml.m_arrayChildren[unsigned(element)]) != 0) {
      delete shader;
      Fail();
      return;
    }
    auto* container = new S3DSceneComposer::ResourceContainer(u"shader_def", u"", u"", nullptr);
    document.GetAssets().SetContainer(u"bench", container);
    document.GetAssets().SetResourceObject(container, shader);
    controller.BuildParameters(&controller, &document, u"bench", shader, true);
    renderer->AttachTargetImage(&target, nullptr, nullptr);
    controller.ApplyShader(nullptr, S3DScene::classStaticItem1, renderer.get());
    auto* built = vkl_cast<ZGLOpenGLShaderProgram>(shader->GetShader(context.get(), nullptr, nullptr));
    if (built == nullptr || controller.GetParameterCount() != 2 + kUniforms) {
      Fail();
      return;
    }
    program = built->GetProgram();
    for (int k = 0; k < kUniforms; ++k) {
      locations[k] = g_gl.glGetUniformLocation(program, ("u" + std::to_string(k)).c_str());
      values[k] = float(k * 0.01);
    }
  }
  ~UserShaderBench() override {
    if (renderer != nullptr) {
      renderer->AttachCustomShader(nullptr);
      renderer->DetachTargetImage();
    }
    renderer.reset();
  }
  static UserShaderBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<UserShaderBench>(state, "no EGL surfaceless context or the shader did not build");
  }

  std::unique_ptr<S3DOpenGLDirectlyRenderer> renderer;
  ZGLImage target;
  S3DCompositionManager manager;
  S3DSceneComposer document{&manager};
  S3DSceneComposer::UserShader* shader = nullptr;  // the document's
  S3DUserShaderController controller;
  GLuint program = 0;
  GLint locations[kUniforms] = {};
  float values[kUniforms] = {};
};

void BM_UserShaderDraws_Engine(benchmark::State& state) {
  UserShaderBench* bench = UserShaderBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  for (auto _ : state) {
    for (int draw = 0; draw < kDraws; ++draw) {
      bench->controller.OnUpdate(nullptr, nullptr, kStepMs);
      bench->controller.ApplyShader(nullptr, S3DScene::classStaticItem1, bench->renderer.get());
      g_gl.glDrawArrays(GL_POINTS, 0, 1);
    }
    g_gl.glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_UserShaderDraws_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program and values by hand: the clock as the controller keeps
// it (seconds in double, added to each value in float).
void BM_UserShaderDraws_RawGL(benchmark::State& state) {
  UserShaderBench* bench = UserShaderBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  double elapsed = 0.0;
  for (auto _ : state) {
    for (int draw = 0; draw < kDraws; ++draw) {
      elapsed += kStepMs / 1000.0;
      const float time = float(elapsed);
      g_gl.glUseProgram(bench->program);
      for (int k = 0; k < kUniforms; ++k) {
        g_gl.glUniform1f(bench->locations[k], time + bench->values[k]);
      }
      g_gl.glDrawArrays(GL_POINTS, 0, 1);
    }
    g_gl.glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_UserShaderDraws_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
