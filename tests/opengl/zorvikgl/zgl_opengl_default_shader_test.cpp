// The default shader on a real context without a window (Mesa, EGL
// surfaceless): the three standard variants build and find their inputs,
// a build that never links tries every fallback and fetches no location,
// a cached binary comes back only for the variant it was built as, and a
// flat-coloured quad drawn through the non-shading variant.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/system/s_initialize.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::ZGLDefaultShaderAttribute;
using ZorvikGL::ZGLDefaultShaderUniform;
using ZorvikGL::ZGLDefaultShaderVariant;
using ZorvikGL::ZGLOpenGLDefaultShader;

// A default shader whose GL objects go with it.
using TestDefaultShader = ZorvikTest::OwnedShaderProgram<ZGLOpenGLDefaultShader>;

class LinkCounter : public ZorvikGL::S3DShaderBuildListener {
 public:
  void OnBuildStep(ZorvikGL::S3DCustomShader*, int step, bool succeeded) override {
    if (step == ZorvikGL::ZGLOpenGLShaderProgram::stepLink) {
      ++links;
      failedLinks += succeeded ? 0 : 1;
    }
    compiles += step == ZorvikGL::ZGLOpenGLShaderProgram::stepCompileVertex ? 1 : 0;
  }
  int compiles = 0;
  int links = 0;
  int failedLinks = 0;
};

class DefaultShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    m_savedSettings = ZorvikGL::g_defaultShaderSettings;
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<ZorvikTest::TestGLContext>();
    m_context->TakeRenderThread();
    m_context->ProbeCapabilities();
  }
  void TearDown() override {
    ZorvikGL::g_defaultShaderSettings = m_savedSettings;
    if (m_context != nullptr) {
      m_context->UseProgram(nullptr);
    }
    m_context.reset();
    m_gl.reset();
    SSystem::Finalize();
  }

  static std::string Log(const ZGLOpenGLDefaultShader& shader) {
    return std::string(shader.GetBuildLog().GetMultiByte()) + "\n" + shader.GetErrorSource().GetMultiByte();
  }

  ZorvikGL::ZGLDefaultShaderSettings m_savedSettings;
  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<ZorvikTest::TestGLContext> m_context;
};

TEST_F(DefaultShaderTest, TheThreeStandardVariantsBuildAndFindTheirInputs) {
  struct Case {
    int shading;
    bool lights;
  };
  for (const Case c : {Case{ZGLDefaultShaderVariant::shadingNone, false},
                       Case{ZGLDefaultShaderVariant::shadingGouraud, true},
                       Case{ZGLDefaultShaderVariant::shadingPhong, true}}) {
    SCOPED_TRACE(c.shading);
    TestDefaultShader shader(m_context.get());
    ASSERT_EQ(shader.CreateProgram(c.shading, nullptr), 0) << Log(shader);
    EXPECT_TRUE(shader.IsKindOf(&ZorvikGL::ZGLOpenGLShaderProgram::m_RuntimeClass));
    EXPECT_GE(shader.m_attributeLocations[ZGLDefaultShaderAttribute::a_vVertexPosition], 0);
    EXPECT_GE(shader.m_uniformLocations[ZGLDefaultShaderUniform::u_mat4PerspectiveView], 0);
    EXPECT_GE(shader.m_uniformLocations[ZGLDefaultShaderUniform::u_vMaterialMulColor], 0);
    EXPECT_EQ(shader.m_uniformLocations[ZGLDefaultShaderUniform::u_countLight] >= 0, c.lights);
    // Settings at their start values: twelve bones at most, six shadow maps.
    EXPECT_LE(shader.GetVariant().boneLimit, 12u);
    const std::string defines = shader.GetHeaders().defines.GetMultiByte();
    EXPECT_NE(defines.find("#define _LIMIT_SHADOWMAP_COUNT 6\r\n"), std::string::npos) << defines;
    EXPECT_EQ(defines.find("_DISABLE_SHADING") != std::string::npos, !c.lights);
  }
}

TEST_F(DefaultShaderTest, EverySwitchOfTheSettingsStillBuilds) {
  ZorvikGL::ZGLDefaultShaderSettings& settings = ZorvikGL::g_defaultShaderSettings;
  settings.normalTexturesOff = false;
  settings.environmentMappingOff = false;
  settings.limitBone = 16;
  settings.limitShadowMap = 40;
  for (const int shading : {ZGLDefaultShaderVariant::shadingNone, ZGLDefaultShaderVariant::shadingGouraud,
                            ZGLDefaultShaderVariant::shadingPhong}) {
    SCOPED_TRACE(shading);
    TestDefaultShader shader(m_context.get());
    ASSERT_EQ(shader.CreateProgram(shading, nullptr), 0) << Log(shader);
    const std::string defines = shader.GetHeaders().defines.GetMultiByte();
    EXPECT_NE(defines.find("#define _LIMIT_SHADOWMAP_COUNT 12\r\n"), std::string::npos) << defines;
  }
}

// A driver that never links: glLinkProgram does nothing, so the link
// status stays false.
void APIENTRY DefaultShaderTestNoLink(GLuint) {}

TEST_F(DefaultShaderTest, ABuildThatNeverLinksTriesEveryFallbackAndFetchesNoLocation) {
  const auto link = g_gl.glLinkProgram;
  g_gl.glLinkProgram = DefaultShaderTestNoLink;
  TestDefaultShader shader(m_context.get());
  LinkCounter counter;
  const int result = shader.CreateProgram(ZGLDefaultShaderVariant::shadingPhong, &counter);
  g_gl.glLinkProgram = link;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(counter.links, 4);
  EXPECT_EQ(counter.failedLinks, 4);
  for (const int32_t location : shader.m_attributeLocations) {
    EXPECT_EQ(location, -1);
  }
  for (const int32_t location : shader.m_uniformLocations) {
    EXPECT_EQ(location, -1);
  }
  // The last attempt asked for no bones above 0 and no morphing.
  const std::string defines = shader.GetHeaders().defines.GetMultiByte();
  EXPECT_NE(defines.find("#define _DISABLE_BONE_OVER_0 1\r\n"), std::string::npos) << defines;
}

TEST_F(DefaultShaderTest, ANonShadingQuadTakesTheVertexMaterialAndEffectColours) {
  constexpr int kSize = 8;
  GLuint frame = 0;
  GLuint colour = 0;
  g_gl.glGenFramebuffers(1, &frame);
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
  g_gl.glGenRenderbuffers(1, &colour);
  g_gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
  g_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
  g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  ASSERT_EQ(g_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  g_gl.glViewport(0, 0, kSize, kSize);
  g_gl.glClearColor(0, 0, 0, 0);
  g_gl.glClear(GL_COLOR_BUFFER_BIT);

  TestDefaultShader shader(m_context.get());
  ASSERT_EQ(shader.CreateProgram(ZGLDefaultShaderVariant::shadingNone, nullptr), 0) << Log(shader);
  g_gl.glUseProgram(shader.GetProgram());
  const int32_t* u = shader.m_uniformLocations;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  g_gl.glUniformMatrix4fv(u[ZGLDefaultShaderUniform::u_mat4PerspectiveView], 1, GL_FALSE, identity);
  g_gl.glUniformMatrix4fv(u[ZGLDefaultShaderUniform::u_mat4ModelView], 1, GL_FALSE, identity);
  g_gl.glUniform1f(u[ZGLDefaultShaderUniform::u_fpInverseNormal], 1.0f);
  g_gl.glUniform3f(u[ZGLDefaultShaderUniform::u_vMaterialMulColor], 0.5f, 1.0f, 1.0f);
  g_gl.glUniform3f(u[ZGLDefaultShaderUniform::u_vMaterialAddColor], 0.0f, 0.0f, 0.25f);
  g_gl.glUniform3f(u[ZGLDefaultShaderUniform::u_vEffectMulColor], 1.0f, 0.5f, 1.0f);
  g_gl.glUniform3f(u[ZGLDefaultShaderUniform::u_vEffectAddColor], 0.0f, 0.0f, 0.0f);
  g_gl.glUniform1f(u[ZGLDefaultShaderUniform::u_fpEffectAlpha], 1.0f);
  g_gl.glUniform1f(u[ZGLDefaultShaderUniform::u_fMaterialAlpha], 1.0f);

  // Two triangles over the whole view; vertex colour (1, 0.8, 0.2), adding nothing.
  const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  const uint8_t mul[] = {255, 204, 51, 255, 255, 204, 51, 255, 255, 204, 51, 255, 255, 204, 51, 255};
  const uint8_t add[16] = {};
  const int32_t* a = shader.m_attributeLocations;
  const GLuint position = GLuint(a[ZGLDefaultShaderAttribute::a_vVertexPosition]);
  const GLuint mulColour = GLuint(a[ZGLDefaultShaderAttribute::a_vVertexMulColor]);
  const GLuint addColour = GLuint(a[ZGLDefaultShaderAttribute::a_vVertexAddColor]);
  // Without an instance buffer a program that instances reads one
  // instance's constants: the identity rows and neutral colours.
  using A = ZGLDefaultShaderAttribute;
  const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const int rowAttributes[3] = {A::a_matInstancingModelView0, A::a_matInstancingModelView1,
                                A::a_matInstancingModelView2};
  for (int row = 0; row < 3; ++row) {
    if (a[rowAttributes[row]] >= 0) {
      g_gl.glVertexAttrib4fv(GLuint(a[rowAttributes[row]]), rows[row]);
    }
  }
  if (a[A::a_vInstancingMulColor] >= 0) {
    g_gl.glVertexAttrib4f(GLuint(a[A::a_vInstancingMulColor]), 1, 1, 1, 1);
    g_gl.glVertexAttrib4f(GLuint(a[A::a_vInstancingAddColor]), 0, 0, 0, 0);
  }
  // One buffer: positions, then both colours.
  GLuint buffer = 0;
  g_gl.glGenBuffers(1, &buffer);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  g_gl.glBufferData(GL_ARRAY_BUFFER, sizeof positions + sizeof mul + sizeof add, nullptr, GL_STATIC_DRAW);
  g_gl.glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof positions, positions);
  g_gl.glBufferSubData(GL_ARRAY_BUFFER, sizeof positions, sizeof mul, mul);
  g_gl.glBufferSubData(GL_ARRAY_BUFFER, sizeof positions + sizeof mul, sizeof add, add);
  g_gl.glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  g_gl.glVertexAttribPointer(mulColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reinterpret_cast<void*>(sizeof positions));
  g_gl.glVertexAttribPointer(addColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                             reinterpret_cast<void*>(sizeof positions + sizeof mul));
  for (const GLuint index : {position, mulColour, addColour}) {
    g_gl.glEnableVertexAttribArray(index);
  }
  g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  for (const GLuint index : {position, mulColour, addColour}) {
    g_gl.glDisableVertexAttribArray(index);
  }

  uint8_t pixels[kSize * kSize * 4];
  g_gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // (1 × 0.5, 0.8 × 0.5, 0.2 + 0.25) = (128, 102, 115), opaque.
  const int expected[4] = {128, 102, 115, 255};
  for (int i = 0; i < kSize * kSize; ++i) {
    for (int channel = 0; channel < 4; ++channel) {
      ASSERT_NEAR(pixels[i * 4 + channel], expected[channel], 2) << "pixel " << i << " channel " << channel;
    }
  }
  g_gl.glUseProgram(0);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  g_gl.glDeleteBuffers(1, &buffer);
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.glDeleteRenderbuffers(1, &colour);
  g_gl.glDeleteFramebuffers(1, &frame);
}

TEST_F(DefaultShaderTest, ACachedBinaryComesBackOnlyForTheVariantItWasBuiltAs) {
  if (!m_context->GetCapabilities().programBinary) {
    GTEST_SKIP() << "the driver offers no program binary format";
  }
  TestDefaultShader built(m_context.get());
  ASSERT_EQ(built.CreateProgram(ZGLDefaultShaderVariant::shadingGouraud, nullptr), 0) << Log(built);
  auto* binary = new ZorvikGL::S3DShaderBinary;
  std::unique_ptr<ZorvikGL::S3DShaderBinary, void (*)(ZorvikGL::S3DShaderBinary*)> owner(
      binary, [](ZorvikGL::S3DShaderBinary* record) { record->Release(); });
  ZorvikGL::S3DShaderBinary& record = *binary;
  ASSERT_EQ(built.StoreBinary(&record), 0);
  ASSERT_NE(record.GetOption(u"max_bone"), nullptr);
  EXPECT_EQ(std::string(record.GetOption(u"max_bone")->GetMultiByte()),
            std::to_string(built.GetVariant().boneLimit));

  TestDefaultShader restored(m_context.get());
  LinkCounter counter;
  ASSERT_EQ(restored.LoadProgramBinary(&record, &counter), 0) << Log(restored);
  EXPECT_EQ(counter.compiles, 0);
  EXPECT_EQ(restored.GetVariant().boneLimit, built.GetVariant().boneLimit);
  EXPECT_EQ(restored.GetVariant().extendedAttributes, built.GetVariant().extendedAttributes);
  for (int i = 0; i < ZGLDefaultShaderUniform::count; ++i) {
    EXPECT_EQ(restored.m_uniformLocations[i], built.m_uniformLocations[i]) << i;
  }

  // A record made for the other vertex-data-texture switch is refused.
  record.SetOption(u"extend_attr", built.GetVariant().extendedAttributes ? 0 : 1);
  TestDefaultShader mismatched(m_context.get());
  EXPECT_EQ(mismatched.LoadProgramBinary(&record, nullptr), 1);
  EXPECT_EQ(mismatched.GetProgram(), 0u);
}

}  // namespace
