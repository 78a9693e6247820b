// The default shader on a real context without a window (Mesa, EGL
// surfaceless): the three standard variants build and find their inputs,
// a build that never links tries every fallback and fetches no location,
// a cached binary comes back only for the variant it was built as, a
// flat-coloured quad drawn through the non-shading variant, and the
// standard shaders a context builds at start and loads from the program
// cache on its second start.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "default_shader_drawing.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::ZGLDefaultShaderAttribute;
using ZorvikGL::ZGLDefaultShaderUniform;
using ZorvikGL::ZGLDefaultShaderVariant;
using ZorvikGL::ZGLOpenGLDefaultShader;

// A default shader whose GL objects go with it.
using TestDefaultShader = ZorvikTest::OwnedShaderProgram<ZGLOpenGLDefaultShader>;

// Listens to program builds and tallies what they report. Tests read the counters afterwards to
// tell a compile from a load out of a cached binary, and one attempt from several.
class LinkCounter : public ZorvikGL::S3DShaderBuildListener {
 public:
  // Failed steps are reported too, so links counts attempts and failedLinks the part of them that
  // did not succeed. Four attempts that never link leave both at 4.
  void OnBuildStep(ZorvikGL::S3DCustomShader*, int step, bool succeeded) override {
    if (step == ZorvikGL::ZGLOpenGLShaderProgram::stepLink) {
      ++links;
      failedLinks += succeeded ? 0 : 1;
    }
    // Only the vertex stage is counted, so a program compiled once adds one here however many
    // stages it has. The outcome is not looked at.
    compiles += step == ZorvikGL::ZGLOpenGLShaderProgram::stepCompileVertex ? 1 : 0;
  }
  int compiles = 0;
  int links = 0;
  int failedLinks = 0;
};

// A 16 × 16 quad lit by an ambient and a vector light through shader.
std::vector<uint8_t> DrawLitQuad(ZGLOpenGLDefaultShader& shader) {
  // The target comes first so that it is in place for the drawing below, and it is read back
  // through the same object at the end.
  ZorvikTest::ShaderTestTarget target(16, 0, 0, 0, 0);
  EXPECT_EQ(shader.BeginRendering(), 0);
  shader.SetPerspectiveMatrix(ZorvikGL::S4DMatrix{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1});
  const ZorvikGL::S3DLightEntry lights[2] = {
      {ZorvikGL::lightTypeAmbient, 0x202020, 1, 0, {}, {}, 0, 0, {}},
      {ZorvikGL::lightTypeVector, 0xC08040, 1, 0, {}, {-1, 0, -1, 0}, 0, 0, {}}};
  // The count must match the array, which holds one ambient and one vector light.
  shader.SetLights(lights, 2);
  ZorvikGL::S3DMaterial material;
  material.front.flagsShading = ZorvikGL::shadingMethodPhong;
  ZorvikTest::LitSurface(material.front);
  shader.ApplyMaterial(&material, false, 0, 0, 0, 0);
  {
    // The inner block ends the mesh's life right after the draw; the pixels stay in the target.
    ZorvikTest::ShaderTestMesh mesh(shader, ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5));
    mesh.Draw();
  }
  // The material is a local of this function, so the shader is given null in its place before the
  // function returns.
  shader.ApplyMaterial(nullptr, false, 0, 0, 0, 0);
  return target.Read();
}

// Gives each test its own GL and its own engine context on the render thread. Tests may change the
// global settings and the context's capabilities freely: the settings are put back in TearDown,
// and the next test gets a new context.
class DefaultShaderTest : public ::testing::Test {
 protected:
  // The order matters. The settings are copied before a test can change them, and GL must be
  // current before the context is made and probes its capabilities. A skip here leaves the test
  // body out, but GoogleTest still calls TearDown.
  void SetUp() override {
    SSystem::Initialize();
    m_savedSettings = ZorvikGL::GetOpenGLSettings();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<ZorvikTest::TestGLContext>();
    m_context->TakeRenderThread();
    m_context->ProbeCapabilities();
  }
  void TearDown() override {
    // GetOpenGLSettings hands out the shared settings by reference, so this assignment undoes
    // whatever the test wrote there and keeps it from reaching later tests.
    ZorvikGL::GetOpenGLSettings() = m_savedSettings;
    // After a skipped SetUp there is no context, only the GL object that failed to become current.
    if (m_context != nullptr) {
      m_context->UseProgram(nullptr);
    }
    // Tears down in the reverse order of SetUp: no program in use, then the engine context, then
    // the GL context it runs on, and the system last.
    m_context.reset();
    m_gl.reset();
    SSystem::Finalize();
  }

  // Text for a failed build: the build log followed by the source the error was found in.
  // Assertions stream it after their condition, so it is put together only when one fails.
  static std::string Log(const ZGLOpenGLDefaultShader& shader) {
    return std::string(shader.GetBuildLog().GetMultiByte()) + "\n" + shader.GetErrorSource().GetMultiByte();
  }

  // A copy by value of the settings as they stood before the test.
  ZorvikGL::ZGLOpenGLSettings m_savedSettings;
  // Declared before m_context, so that even the implicit destruction order would take the engine
  // context down before the GL context beneath it.
  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<ZorvikTest::TestGLContext> m_context;
};

TEST_F(DefaultShaderTest, TheThreeStandardVariantsBuildAndFindTheirInputs) {
  // A shading method and whether a program built with it is expected to take lights.
  struct Case {
    int shading;
    bool lights;
  };
  for (const Case c : {Case{ZGLDefaultShaderVariant::shadingNone, false},
                       Case{ZGLDefaultShaderVariant::shadingGouraud, true},
                       Case{ZGLDefaultShaderVariant::shadingPhong, true}}) {
    SCOPED_TRACE(c.shading);
    TestDefaultShader shader(m_context.get());
    // Zero is success. The assertion ends the test on a failed build, since the location tables
    // checked below would then hold nothing of use.
    ASSERT_EQ(shader.CreateProgram(c.shading, nullptr), 0) << Log(shader);
    EXPECT_TRUE(shader.IsKindOf(&ZorvikGL::ZGLOpenGLShaderProgram::m_RuntimeClass));
    EXPECT_GE(shader.m_attributeLocations[ZGLDefaultShaderAttribute::a_vVertexPosition], 0);
    EXPECT_GE(shader.m_uniformLocations[ZGLDefaultShaderUniform::u_mat4PerspectiveView], 0);
    EXPECT_GE(shader.m_uniformLocations[ZGLDefaultShaderUniform::u_vMaterialMulColor], 0);
    // GL gives -1 for a uniform that is not active in the linked program, so the light count must
    // have a location in the two lit variants and none in the unlit one.
    EXPECT_EQ(shader.m_uniformLocations[ZGLDefaultShaderUniform::u_countLight] >= 0, c.lights);
    // Settings at their start values: twelve bones at most, six shadow maps.
    EXPECT_LE(shader.GetVariant().boneLimit, 12u);
    const std::string defines = shader.GetHeaders().defines.GetMultiByte();
    // The line end is part of the searched text on purpose: without it a limit of 60 would match
    // as well as 6.
    EXPECT_NE(defines.find("#define _LIMIT_SHADOWMAP_COUNT 6\r\n"), std::string::npos) << defines;
    EXPECT_EQ(defines.find("_DISABLE_SHADING") != std::string::npos, !c.lights);
  }
}

TEST_F(DefaultShaderTest, EverySwitchOfTheSettingsStillBuilds) {
  // A reference to the shared settings, so the assignments below take effect for each
  // CreateProgram that follows.
  ZorvikGL::ZGLDefaultShaderSettings& settings = ZorvikGL::GetOpenGLSettings().defaultShader;
  settings.normalTexturesOff = false;
  settings.environmentMappingOff = false;
  settings.limitBone = 16;
  // More than the shader takes: the generated define is expected to hold 12, not 40.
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

TEST_F(DefaultShaderTest, EveryVariantBuildsInTheFirstShadingLanguageOnALesserContext) {
  // Without several render targets, geometry shaders or the vertex data
  // texture nothing raises the version: the source is read as the first
  // shading language, with every feature switch off and on.
  ZorvikGL::ZGLOpenGLContext::Capabilities& caps = m_context->ChangeCapabilities();
  caps.multipleRenderTargets = false;
  caps.geometryShader = false;
  caps.multiVariantDraw = false;
  // Starts from the default settings and clears the listed off switches, so a false here means the
  // feature is compiled in.
  ZorvikGL::ZGLDefaultShaderSettings everything;
  everything.normalTexturesOff = everything.heightTexturesOff = everything.specularTexturesOff = false;
  everything.lightMapAOTexturesOff = everything.environmentMappingOff = everything.cubeMapsOff = false;
  everything.sphereMapsOff = everything.viewportMapsOff = everything.refractionOff = false;
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "every feature" : "start settings");
    // The whole structure is replaced in each round, so nothing set in one round carries over to
    // the other.
    ZorvikGL::GetOpenGLSettings().defaultShader = on ? everything : ZorvikGL::ZGLDefaultShaderSettings{};
    for (const int shading : {ZGLDefaultShaderVariant::shadingNone, ZGLDefaultShaderVariant::shadingGouraud,
                              ZGLDefaultShaderVariant::shadingPhong}) {
      SCOPED_TRACE(shading);
      TestDefaultShader shader(m_context.get());
      ASSERT_EQ(shader.CreateProgram(shading, nullptr), 0) << Log(shader);
      // An empty version line means the source has no version directive, which is what makes the
      // compiler fall back to the first language version.
      EXPECT_TRUE(shader.GetHeaders().versionLine.IsEmpty());
    }
  }
}

TEST_F(DefaultShaderTest, ProgramsOnThePiecesReadEachVertexsExtendedAttributes) {
  // A program of the default vertex pieces and a main of its own that
  // shows texel 1 of each vertex's extended attributes (three texels a
  // vertex from row 1 of a texture 8 wide): the texels hold the vertex's
  // place, so the quad shows x and y as red and green rising across it.
  TestDefaultShader shader(m_context.get());
  // This first build is only there to make the variant and the headers that suit the context. Its
  // program is deleted further down and the object is used again for the test's own program.
  ASSERT_EQ(shader.CreateProgram(ZGLDefaultShaderVariant::shadingNone, nullptr), 0) << Log(shader);
  if (!shader.GetVariant().extendedAttributes) {
    GTEST_SKIP() << "the context draws no variants through a vertex data texture";
  }
  // The headers are kept in local strings because the source pieces below hold plain pointers into
  // them, which must stay valid until CompileProgram has run.
  const std::string vertexHeader = shader.GetHeaders().VertexHeader().GetMultiByte();
  const std::string fragmentHeader = shader.GetHeaders().FragmentHeader().GetMultiByte();
  // Of the values zglVertexInView fills in, only the position is used. The extended attribute goes
  // to the fragment stage in a varying, so it is interpolated over each triangle.
  const char* vertexMain = R"GLSL(
ZGL_VARYING vec4 v_vTestExAttribute;
void main() {
  vec4 position;
  vec3 normal;
  vec2 uv;
  vec4 mulColor;
  vec4 addColor;
  mat3 toView;
  zglVertexInView(position, normal, uv, mulColor, addColor, toView);
  v_vTestExAttribute = zglVertexExAttribute(1);
  gl_Position = u_mat4PerspectiveView * position;
}
)GLSL";
  const char* fragmentMain = R"GLSL(
ZGL_VARYING vec4 v_vTestExAttribute;
void main() { ZGL_FRAG_COLOR = v_vTestExAttribute; }
)GLSL";
  // The pieces are joined in this order: the header with its defines first, as the later texts
  // depend on them, and main last, since GLSL wants functions declared before they are called.
  const ZorvikGL::ShaderSourcePiece vertex[] = {{vertexHeader.c_str(), nullptr, 0},
                                                {ZorvikGL::zglDefaultShaderPieceText('B'), nullptr, 0},
                                                {ZorvikGL::zglDefaultShaderPieceText('C'), nullptr, 0},
                                                {ZorvikGL::zglDefaultShaderPieceText('D'), nullptr, 0},
                                                {vertexMain, nullptr, 0}};
  const ZorvikGL::ShaderSourcePiece fragment[] = {{fragmentHeader.c_str(), nullptr, 0},
                                                  {ZorvikGL::zglDefaultShaderPieceText('F'), nullptr, 0},
                                                  {fragmentMain, nullptr, 0}};
  shader.DeleteProgram();
  // The counts 5 and 3 are the lengths of the two arrays and must change with them.
  ASSERT_EQ(shader.CompileProgram(vertex, 5, nullptr, 0, fragment, 3, nullptr), 0) << Log(shader);
  const GLuint program = shader.GetProgram();
  // A new link assigns locations afresh, so the tables filled by the first build no longer hold
  // and are fetched again before a mesh is drawn with this shader.
  ZorvikGL::zglGetDefaultShaderLocations(program, shader.m_attributeLocations, shader.m_uniformLocations);
  const std::vector<ZorvikTest::ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-2, -2, 2, 2, -5);
  constexpr int kWidth = 8, kStride = 3;
  // Every texel starts at -1. A read from a wrong place would then show as black with alpha 0
  // instead of a plausible colour.
  std::vector<float> texels(size_t(kWidth) * kWidth * 4, -1.0f);
  for (size_t v = 0; v < quad.size(); ++v) {
    // Skips row 0, then three texels per vertex, then one more for texel 1. Vertex 0 lands on 8 +
    // 0 + 1 = 9, vertex 2 on 15, the last of row 1, and vertex 3 on 18, which is column 2 of row
    // 2, so the data also runs over a row's end.
    const size_t texel = kWidth + v * kStride + 1;
    // Maps the quad's range of -2 to 2 onto 0 to 1: a corner at x = -2 stores 0 and one at x = 2
    // stores 1.
    const float place[4] = {(quad[v].position[0] + 2) / 4, (quad[v].position[1] + 2) / 4, 0, 1};
    std::copy(place, place + 4, texels.begin() + texel * 4);
  }
  // The texture is bound to this unit and u_samplerVertex is set to the same number below; the two
  // must agree.
  constexpr GLint kUnit = 3;
  const ZorvikTest::ShaderTestVertexTexture texture(kWidth, kUnit, texels);
  constexpr int kSide = 16;
  ZorvikTest::ShaderTestTarget target(kSide, 0, 0, 0, 0);
  // With culling off the quad's winding does not matter, and with blending off the fragment colour
  // is written as it is.
  g_gl.glDisable(GL_CULL_FACE);
  g_gl.glDisable(GL_BLEND);
  // The glUniform calls act on the program in use, so this has to come before them.
  g_gl.glUseProgram(program);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Uploaded with the transpose flag, so each group of four is a row. A corner (-2, -2, -5)
  // becomes x = y = -1, z = -0.2 × -5 - 1 = 0 and w = 1, and the quad fills the view exactly.
  const float ortho[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1};
  g_gl.glUniformMatrix4fv(g_gl.glGetUniformLocation(program, "u_mat4PerspectiveView"), 1, GL_TRUE, ortho);
  g_gl.glUniformMatrix4fv(g_gl.glGetUniformLocation(program, "u_mat4ModelView"), 1, GL_TRUE, identity);
  g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_fpInverseNormal"), 1);
  g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "u_samplerVertex"), kUnit);
  // One texel is 1/8 of the texture in either direction.
  g_gl.glUniform2f(g_gl.glGetUniformLocation(program, "u_vVertexTextureScale"), 1.0f / kWidth, 1.0f / kWidth);
  // The attributes begin at row 1, which is 1/8 in texture coordinates; this matches the kWidth
  // term in the texel index above.
  g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_yVertexExAttrElements"), 1.0f / kWidth);
  g_gl.glUniform1f(g_gl.glGetUniformLocation(program, "u_xVertexExAttrStride"), float(kStride));
  {
    ZorvikTest::ShaderTestMesh mesh(shader, quad);
    mesh.Draw();
    // GL keeps an error flag until it is read, so this also catches an error raised by the uniform
    // and state calls before the draw.
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
  }
  const std::vector<uint8_t> drawn = target.Read();
  g_gl.glUseProgram(0);
  for (int py = 0; py < kSide; ++py) {
    for (int px = 0; px < kSide; ++px) {
      const uint8_t* pixel = &drawn[(size_t(py) * kSide + size_t(px)) * 4];
      // The value at the pixel's centre, rounded: column 0 gives 0.5 / 16 × 255, about 8, and
      // column 15 gives about 247. Green rises with py in the same way, so row 0 is the bottom of
      // the quad.
      const int red = int((px + 0.5) / kSide * 255 + 0.5), green = int((py + 0.5) / kSide * 255 + 0.5);
      ASSERT_NEAR(pixel[0], red, 2) << px << "," << py;
      ASSERT_NEAR(pixel[1], green, 2) << px << "," << py;
      ASSERT_EQ(pixel[3], 255) << px << "," << py;
    }
  }
}

// A driver that never links: glLinkProgram does nothing, so the link
// status stays false.
void APIENTRY DefaultShaderTestNoLink(GLuint) {}

TEST_F(DefaultShaderTest, ABuildThatNeverLinksTriesEveryFallbackAndFetchesNoLocation) {
  // The entry points are a table shared by the whole process, so the real function is kept and put
  // back straight after the build, before any check is made.
  const auto link = g_gl.glLinkProgram;
  g_gl.glLinkProgram = DefaultShaderTestNoLink;
  TestDefaultShader shader(m_context.get());
  LinkCounter counter;
  const int result = shader.CreateProgram(ZGLDefaultShaderVariant::shadingPhong, &counter);
  g_gl.glLinkProgram = link;
  // The build has to report the failure through its result as well as through the listener.
  EXPECT_EQ(result, 1);
  // One link per attempt: the build retries with other options after a failed link and gives up
  // after the fourth.
  EXPECT_EQ(counter.links, 4);
  EXPECT_EQ(counter.failedLinks, 4);
  // With no linked program each entry must read -1, so that no number left in the tables can pass
  // for a real location.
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
  ZorvikTest::ShaderTestTarget target(kSize, 0, 0, 0, 0);
  // Pixels read from an incomplete framebuffer would mean nothing, so the test stops here in that
  // case.
  ASSERT_TRUE(target.IsComplete());
  TestDefaultShader shader(m_context.get());
  ASSERT_EQ(shader.CreateProgram(ZGLDefaultShaderVariant::shadingNone, nullptr), 0) << Log(shader);
  ASSERT_EQ(shader.BeginRendering(), 0);
  // The material's colour (0.5, 1, 1) plus (0, 0, 0.25), all of it unlit;
  // the effect halves green.
  ZorvikGL::S3DMaterial material;
  // The first value multiplies and the second adds: 0x80 in red is 128 / 255, and 0x40 in blue
  // adds 64 / 255.
  material.front.colorBase = {0x80FFFF, 0x000040};
  material.front.colorShade = {0, 0};
  shader.ApplyMaterial(&material, false, 0, 0, 0, 0);
  const ZorvikGL::ZGLPixelPair effect{0xFFFF80FF, 0};
  shader.SetEffectColor(&effect, 0);
  // Two triangles over the whole view; vertex colour (1, 0.8, 0.2), adding nothing.
  std::vector<ZorvikTest::ShaderTestVertex> quad = ZorvikTest::ShaderTestQuad(-1, -1, 1, 1, 0);
  for (ZorvikTest::ShaderTestVertex& vertex : quad) {
    vertex.mul[1] = 204;
    vertex.mul[2] = 51;
  }
  {
    ZorvikTest::ShaderTestMesh mesh(shader, quad);
    mesh.Draw();
  }
  const std::vector<uint8_t> pixels = target.Read();
  // 1 × 0.5, 0.8 × 0.5 (effect) and 0.2 + 0.25: (128, 102, 115), opaque.
  const int expected[4] = {128, 102, 115, 255};
  for (int i = 0; i < kSize * kSize; ++i) {
    for (int channel = 0; channel < 4; ++channel) {
      // In bytes, red is 255 × 128 / 255 = 128, green 204 × 128 / 255 = 102.4 and blue 51 + 64 =
      // 115. The tolerance of 2 leaves room for rounding on the way.
      ASSERT_NEAR(pixels[size_t(i * 4 + channel)], expected[channel], 2) << "pixel " << i << " channel " << channel;
    }
  }
}

TEST_F(DefaultShaderTest, ACachedBinaryComesBackOnlyForTheVariantItWasBuiltAs) {
  if (!m_context->GetCapabilities().programBinary) {
    GTEST_SKIP() << "the driver offers no program binary format";
  }
  TestDefaultShader built(m_context.get());
  ASSERT_EQ(built.CreateProgram(ZGLDefaultShaderVariant::shadingGouraud, nullptr), 0) << Log(built);
  auto* binary = new ZorvikGL::S3DShaderBinary;
  // The record is reference counted, so the owner gives up its reference with Release instead of
  // deleting it, also when an assertion leaves the test early.
  std::unique_ptr<ZorvikGL::S3DShaderBinary, void (*)(ZorvikGL::S3DShaderBinary*)> owner(
      binary, [](ZorvikGL::S3DShaderBinary* record) { record->Release(); });
  ZorvikGL::S3DShaderBinary& record = *binary;
  ASSERT_EQ(built.StoreBinary(&record), 0);
  // Checked apart from the value, because the next statement dereferences the option.
  ASSERT_NE(record.GetOption(u"max_bone"), nullptr);
  EXPECT_EQ(std::string(record.GetOption(u"max_bone")->GetMultiByte()),
            std::to_string(built.GetVariant().boneLimit));

  TestDefaultShader restored(m_context.get());
  LinkCounter counter;
  ASSERT_EQ(restored.LoadProgramBinary(&record, &counter), 0) << Log(restored);
  // A load that quietly fell back to compiling the sources would also return a working program;
  // the count of zero rules that out.
  EXPECT_EQ(counter.compiles, 0);
  EXPECT_EQ(restored.GetVariant().boneLimit, built.GetVariant().boneLimit);
  EXPECT_EQ(restored.GetVariant().extendedAttributes, built.GetVariant().extendedAttributes);
  // Compares the whole table, so a uniform that is inactive in one program must be inactive in the
  // other.
  for (int i = 0; i < ZGLDefaultShaderUniform::count; ++i) {
    EXPECT_EQ(restored.m_uniformLocations[i], built.m_uniformLocations[i]) << i;
  }

  // A record made for the other vertex-data-texture switch is refused.
  record.SetOption(u"extend_attr", built.GetVariant().extendedAttributes ? 0 : 1);
  TestDefaultShader mismatched(m_context.get());
  EXPECT_EQ(mismatched.LoadProgramBinary(&record, nullptr), 1);
  EXPECT_EQ(mismatched.GetProgram(), 0u);
  record.SetOption(u"extend_attr", built.GetVariant().extendedAttributes ? 1 : 0);

  // A record stored by an engine whose program texts read otherwise (a cache
  // an older release left under the same application version) is refused,
  // and so is one that does not say which texts it came from.
  const std::string current = record.GetOption(u"texts")->GetMultiByte();
  // Flipping the lowest bit always gives a different number: 10 becomes 11 and 11 becomes 10.
  record.SetOption(u"texts", std::stoll(current) ^ 1);
  TestDefaultShader older(m_context.get());
  EXPECT_EQ(older.LoadProgramBinary(&record, nullptr), 1);
  EXPECT_EQ(older.GetProgram(), 0u);
  auto* untold = new ZorvikGL::S3DShaderBinary;
  std::unique_ptr<ZorvikGL::S3DShaderBinary, void (*)(ZorvikGL::S3DShaderBinary*)> untoldOwner(
      untold, [](ZorvikGL::S3DShaderBinary* stored) { stored->Release(); });
  // Takes over the program data but none of the options, so the record has valid contents and no
  // word on their origin.
  untold->m_arrayHeader = record.m_arrayHeader;
  untold->m_arrayProgram = record.m_arrayProgram;
  TestDefaultShader unmarked(m_context.get());
  EXPECT_EQ(unmarked.LoadProgramBinary(untold, nullptr), 1);
  EXPECT_EQ(unmarked.GetProgram(), 0u);
  // Writes the variant's options into the same record. The load that now succeeds shows that the
  // missing options, not the program data, caused the refusal above.
  built.GetVariant().Store(*untold);
  ASSERT_NE(untold->GetOption(u"texts"), nullptr);
  EXPECT_EQ(std::string(untold->GetOption(u"texts")->GetMultiByte()), current);
  TestDefaultShader stillGood(m_context.get());
  EXPECT_EQ(stillGood.LoadProgramBinary(untold, nullptr), 0) << Log(stillGood);
}

// A context whose environment asks for the Gouraud and Phong shaders at the
// start builds the three standard shaders; with a program cache the second
// start of a context loads them from it without a compile and they draw the
// same pixels.
TEST_F(DefaultShaderTest, TheStandardShadersBuildAtStartAndComeBackFromTheCache) {
  if (!m_context->GetCapabilities().programBinary) {
    GTEST_SKIP() << "the driver offers no program binary format";
  }
  auto* library = new ZorvikGL::S3DShaderBinaryLibrary;
  // SetCache returns the library that was in place, and the caller is then responsible for it.
  // This one is kept, to be put back at the end.
  ZorvikGL::S3DShaderBinaryLibrary* previous = ZorvikGL::S3DShaderBinaryLibrary::SetCache(library);
  auto* const build = ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders;
  // The hook must be set before a context starts, since it is through it that the context builds
  // its standard shaders.
  ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders = ZGLOpenGLDefaultShader::BuildStandardShaders;
  ZorvikGL::GetOpenGLSettings().disableStdGouraudShader = 0;
  ZorvikGL::GetOpenGLSettings().disableStdPhongShader = 0;
  std::vector<uint8_t> pixels[2];
  int compiles[2] = {};
  for (int start = 0; start < 2; ++start) {
    if (start == 1) {
      // The second start reads the cache the first one wrote.
      SSystem::SSmartBuffer saved;
      // The cache goes through its stored form instead of being handed on as an object, so saving
      // and loading are tested too. Save and Load are given the same number.
      ASSERT_EQ(library->Save(saved.GetOutputStream(), 1), 0);
      std::vector<uint8_t> bytes(size_t(saved.GetLength()));
      // The bytes were just written through this buffer, so reading has to begin again from the
      // start.
      saved.Seek(0, SSystem::SFileInterface::SeekBegin);
      saved.Read(bytes.data(), unsigned(bytes.size()));
      EXPECT_EQ(library->GetBinaryCount(), 3u);
      library = new ZorvikGL::S3DShaderBinaryLibrary;
      SSystem::SMemoryReferenceFile file(bytes.data(), unsigned(bytes.size()));
      ASSERT_EQ(library->Load(&file, 1), 0);
      // Puts the reloaded library in place and deletes the first one, which SetCache returns.
      delete ZorvikGL::S3DShaderBinaryLibrary::SetCache(library);
    }
    SCOPED_TRACE(start);
    // Declared before the context that holds a pointer to it, and so destroyed after it.
    LinkCounter counter;
    ZorvikTest::TestGLContext context;
    context.TakeRenderThread();
    // Set before the calls that bring the context up, or the builds they cause would go uncounted.
    context.SetShaderBuildListener(&counter);
    context.ProbeCapabilities();
    context.SetDefaultState();
    for (int index = 0; index < 3; ++index) {
      ASSERT_NE(context.GetDefaultShader(index), nullptr) << index;
    }
    // Taken before anything is drawn, so it covers the context's start alone.
    compiles[start] = counter.compiles;
    auto* phong = static_cast<ZGLOpenGLDefaultShader*>(context.GetDefaultShader(2));
    pixels[start] = DrawLitQuad(*phong);
    // The programs are deleted while their context still exists, and the context is told to use
    // none before it goes out of scope.
    for (int index = 0; index < 3; ++index) {
      static_cast<ZorvikGL::ZGLOpenGLShaderProgram*>(context.GetDefaultShader(index))->DeleteProgram();
    }
    context.UseProgram(nullptr);
  }
  ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders = build;
  // Puts the earlier cache back and deletes the library that served the second start.
  delete ZorvikGL::S3DShaderBinaryLibrary::SetCache(previous);
  // One compile for each of the three shaders, so none of them needed a second attempt.
  EXPECT_EQ(compiles[0], 3);
  EXPECT_EQ(compiles[1], 0);
  // Compared without a tolerance: the restored program must draw exactly what the compiled one
  // drew.
  EXPECT_EQ(pixels[0], pixels[1]);
  // Not a blank target: the lit quad is there.
  ASSERT_FALSE(pixels[0].empty());
  // The red of a corner pixel. The ambient light's red is only 0x20 = 32, so a value over 100
  // points to the vector light, whose red is 0xC0 = 192.
  EXPECT_GT(int(pixels[0][0]), 100);
}

}  // namespace
