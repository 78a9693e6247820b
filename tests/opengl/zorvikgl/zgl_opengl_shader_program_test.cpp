// GLSL programs on a real context without a window (Mesa, EGL
// surfaceless): builds that fail with the driver's message, the listener's
// steps, uniforms of every type read back from GL, sampler units, lazy
// uploads, and a program stored in the binary cache and loaded again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"
#include "support/trace_capture.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::ShaderSourcePiece;
using ZorvikGL::ZGLOpenGLShaderProgram;
using Steps = std::vector<std::pair<int, bool>>;

using TestProgram = ZorvikTest::TestShaderProgram<ZGLOpenGLShaderProgram>;

// Keeps the steps in the order they are told. Tests compare whole lists, so a missing, extra or
// reordered step fails as surely as a wrong result.
class StepListener : public ZorvikGL::S3DShaderBuildListener {
 public:
  void OnBuildStep(ZorvikGL::S3DCustomShader*, int step, bool succeeded) override {
    steps.emplace_back(step, succeeded);
  }
  Steps steps;
};

ShaderSourcePiece Piece(const char* text) { return ShaderSourcePiece{text, nullptr, 0}; }

// GLSL wants #version ahead of everything else, so this is the first piece of each build that uses
// it. The compatibility profile is needed for gl_Vertex in the vertex shader.
const char* const kVersion = "#version 330 compatibility\n";
const char* const kVertex =
    "uniform mat4 u_mat4Model;\n"
    "void main() { gl_Position = u_mat4Model * gl_Vertex; }\n";
// Each uniform except u_fUnused feeds the output colour, because a linker may drop what has no
// effect and its location would then be -1. u_fUnused is left unread to get exactly that.
const char* const kFragment =
    "uniform int u_nCount;\n"
    "uniform float u_fAlpha;\n"
    "uniform vec2 u_vOffset;\n"
    "uniform vec3 u_vLight;\n"
    "uniform vec4 u_vColor;\n"
    "uniform mat2 u_mat2Rotate;\n"
    "uniform mat3 u_mat3Normal;\n"
    "uniform int u_iSteps[3];\n"
    "uniform float u_fWeights[2];\n"
    "uniform sampler2D u_samplerPair[2];\n"
    "uniform sampler2D u_samplerOne;\n"
    "uniform float u_fUnused;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  vec2 r = u_mat2Rotate * u_vOffset;\n"
    "  vec3 n = u_mat3Normal * u_vLight;\n"
    "  float w = u_fWeights[0] + u_fWeights[1] + float(u_iSteps[0] + u_iSteps[1] + u_iSteps[2] + u_nCount);\n"
    "  color = u_vColor * u_fAlpha + vec4(r, n.x + w, 0.0)\n"
    "      + texture(u_samplerPair[0], r) + texture(u_samplerPair[1], r) + texture(u_samplerOne, r);\n"
    "}\n";

class ShaderProgramTest : public ::testing::Test {
 protected:
  // One test replaces a global device hook. As a member, this guard is destroyed after TearDown
  // has run, so it spans the whole test.
  ZorvikTest::DeviceHooksGuard m_hooks;
  void SetUp() override {
    SSystem::Initialize();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    // After a skip in SetUp the test body does not run but TearDown does, with m_context still
    // null; hence the check there.
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<ZorvikTest::TestGLContext>();
    // The thread is claimed and the capabilities are probed once GL is current, since probing has
    // to ask the driver. Tests read the result to decide whether they can run.
    m_context->TakeRenderThread();
    m_context->ProbeCapabilities();
  }
  void TearDown() override {
    if (m_context != nullptr) {
      m_context->UseProgram(nullptr);
    }
    // The reverse of SetUp: the context object goes while its GL context still exists, and the
    // system is finalized last.
    m_context.reset();
    m_gl.reset();
    // SetCache hands back the cache that was set before, and the caller has to delete it. With
    // none set this deletes null, which does nothing.
    delete ZorvikGL::S3DShaderBinaryLibrary::SetCache(nullptr);
    SSystem::Finalize();
  }

  // Returns CompileProgram's result, 0 for success. The vertex shader is fixed and there is no
  // geometry stage; a null listener is allowed.
  int Build(ZGLOpenGLShaderProgram& program, const char* fragment, StepListener* listener = nullptr) {
    const ShaderSourcePiece vertex[] = {Piece(kVersion), Piece(kVertex)};
    const ShaderSourcePiece pieces[] = {Piece(kVersion), Piece(fragment)};
    return program.CompileProgram(vertex, 2, nullptr, 0, pieces, 2, listener);
  }
  // The order of this table matters: sampler units are handed out as uniforms are declared, so
  // u_samplerPair takes sampler indices 0 and 1 and u_samplerOne takes 2. The last entry names a
  // uniform that the linker removed.
  void DeclareAll(ZGLOpenGLShaderProgram& program) {
    const std::pair<const char16_t*, std::pair<uint32_t, uint32_t>> uniforms[] = {
        {u"u_nCount", {ZorvikGL::uniformInt, 1}},       {u"u_fAlpha", {ZorvikGL::uniformFloat, 1}},
        {u"u_vOffset", {ZorvikGL::uniformVec2, 1}},     {u"u_vLight", {ZorvikGL::uniformVec3, 1}},
        {u"u_vColor", {ZorvikGL::uniformVec4, 1}},      {u"u_mat2Rotate", {ZorvikGL::uniformMat2, 1}},
        {u"u_mat3Normal", {ZorvikGL::uniformMat3, 1}},  {u"u_mat4Model", {ZorvikGL::uniformMat4, 1}},
        {u"u_iSteps", {ZorvikGL::uniformInt, 3}},       {u"u_fWeights", {ZorvikGL::uniformFloat, 2}},
        {u"u_samplerPair", {ZorvikGL::uniformSampler, 2}}, {u"u_samplerOne", {ZorvikGL::uniformSampler, 1}},
        {u"u_fUnused", {ZorvikGL::uniformFloat, 1}},
    };
    for (const auto& [name, type] : uniforms) {
      program.AddUniform(name, type.first, type.second);
    }
  }
  static GLint Location(const ZGLOpenGLShaderProgram& program, const char* name) {
    return g_gl.glGetUniformLocation(program.GetProgram(), name);
  }
  // GL writes as many floats as the uniform's type has and knows nothing of the vector's size, so
  // count must not be smaller: 9 for a mat3, 16 for a mat4. The program need not be current to be
  // read.
  static std::vector<float> Floats(const ZGLOpenGLShaderProgram& program, const char* name, size_t count) {
    std::vector<float> out(count);
    g_gl.glGetUniformfv(program.GetProgram(), Location(program, name), out.data());
    return out;
  }
  static GLint Int(const ZGLOpenGLShaderProgram& program, const char* name) {
    // If GL refuses the name, nothing is written and -1 remains, which none of the tests expects
    // as a value.
    GLint out = -1;
    g_gl.glGetUniformiv(program.GetProgram(), Location(program, name), &out);
    return out;
  }

  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<ZorvikTest::TestGLContext> m_context;
};

TEST_F(ShaderProgramTest, ASyntaxErrorKeepsTheDriversMessageAndTheJoinedSource) {
  TestProgram program(m_context.get());
  StepListener listener;
  ZorvikTest::TraceCapture trace;
  const ShaderSourcePiece vertex[] = {Piece(kVersion), Piece("void main() {\n  gl_Position = vec4(0.0)\n}\n")};
  const ShaderSourcePiece fragment[] = {Piece(kVersion), Piece(kFragment)};
  EXPECT_EQ(program.CompileProgram(vertex, 2, nullptr, 0, fragment, 2, &listener), 1);
  // Mesa names the line of the error as 0:<line>(<column>).
  const std::string log = program.GetBuildLog().GetMultiByte();
  EXPECT_NE(log.find("0:4("), std::string::npos) << log;
  EXPECT_NE(log.find("error"), std::string::npos) << log;
  EXPECT_EQ(program.GetErrorSource(), SSystem::SString((std::string(kVersion) + "void main() {\n  gl_Position = vec4(0.0)\n}\n").c_str()));
  // Step 2 is the last one told: the build stops at the vertex shader and the fragment shader is
  // not reached.
  EXPECT_EQ(listener.steps, (Steps{{0, true}, {1, true}, {2, false}}));
  EXPECT_TRUE(trace.Contains("failed to compile GLSL vertex shader.\n"));
  EXPECT_TRUE(trace.Contains("GLSL compile log:\n"));
  // Objects of the failed build stay until DeleteProgram.
  EXPECT_EQ(program.CompileProgram(vertex, 2, nullptr, 0, fragment, 2, nullptr), 1);
  program.DeleteProgram();
  // The same object builds a correct program once DeleteProgram has cleared what the failed one
  // left.
  EXPECT_EQ(Build(program, kFragment), 0);
}

TEST_F(ShaderProgramTest, AGoodProgramLinksAndReportsItsSteps) {
  TestProgram program(m_context.get());
  StepListener listener;
  ASSERT_EQ(Build(program, kFragment, &listener), 0) << program.GetBuildLog().GetMultiByte();
  EXPECT_NE(program.GetProgram(), 0u);
  // No geometry stage: steps 3 and 4 are not told, 5 is.
  EXPECT_EQ(listener.steps, (Steps{{0, true}, {1, true}, {2, true}, {5, true}, {6, true}, {10, true}, {11, true},
                                   {12, true}}));
  // A program that is already built refuses a second build; it has to be deleted first.
  EXPECT_EQ(Build(program, kFragment), 1);
}

TEST_F(ShaderProgramTest, UniformsOfEveryTypeReachGLWithSamplerUnitsInDeclarationOrder) {
  TestProgram program(m_context.get());
  ASSERT_EQ(Build(program, kFragment), 0) << program.GetBuildLog().GetMultiByte();
  DeclareAll(program);
  // The linker removed u_fUnused: it is not declared.
  EXPECT_EQ(program.FindUniform(u"u_fUnused"), -1);
  // An index of -1, which FindUniform gives for an unknown name, is refused with 1, here even with
  // null data.
  EXPECT_EQ(program.SetUniform(-1, ZorvikGL::uniformFloat, nullptr, 1), 1);
  EXPECT_EQ(program.GetTextureUnitCount(), 3u);

  // A misspelt name becomes index -1 and thus a return of 1, so the checks for 0 below also catch
  // names that were not found.
  auto set = [&](const char16_t* name, uint32_t type, const void* data, uint32_t count) {
    return program.SetUniform(program.FindUniform(name), type, data, count);
  };
  const int32_t count = 7;
  const float alpha = 0.25f;
  const float offset[2] = {1, 2};
  const float light[3] = {3, 4, 5};
  const float colour[4] = {6, 7, 8, 9};
  // The numbers within each matrix all differ, so a swapped row and column or a shifted element
  // cannot go unnoticed.
  const float rotate[4] = {1, 2, 3, 4};
  const float normal[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  float model[16];
  for (int i = 0; i < 16; ++i) {
    model[i] = static_cast<float>(i + 1);
  }
  const int32_t steps[3] = {10, 20, 30};
  const float weights[2] = {0.5f, 1.5f};
  // Set while the program is not current: nothing reaches GL yet.
  EXPECT_EQ(set(u"u_fAlpha", ZorvikGL::uniformFloat, &alpha, 1), 0);
  // GL sets uniforms to zero when it links, so 0 here means that the new value is still waiting in
  // the program object.
  EXPECT_EQ(Floats(program, "u_fAlpha", 1)[0], 0.0f);
  EXPECT_EQ(set(u"u_nCount", ZorvikGL::uniformInt, &count, 1), 0);
  // A type that differs from the declared one is refused.
  EXPECT_EQ(set(u"u_fAlpha", ZorvikGL::uniformInt, &count, 1), 1);
  m_context->UseProgram(&program);
  // Making the program current sends the waiting values. Reading 0.25 also shows that the refused
  // int of 7 did not overwrite the stored float.
  EXPECT_EQ(Floats(program, "u_fAlpha", 1)[0], alpha);
  EXPECT_EQ(Int(program, "u_nCount"), 7);
  // Current on its GL thread: each value goes at once.
  EXPECT_EQ(set(u"u_vOffset", ZorvikGL::uniformVec2, offset, 1), 0);
  EXPECT_EQ(set(u"u_vLight", ZorvikGL::uniformVec3, light, 1), 0);
  EXPECT_EQ(set(u"u_vColor", ZorvikGL::uniformVec4, colour, 1), 0);
  EXPECT_EQ(set(u"u_mat2Rotate", ZorvikGL::uniformMat2, rotate, 1), 0);
  EXPECT_EQ(set(u"u_mat3Normal", ZorvikGL::uniformMat3, normal, 1), 0);
  EXPECT_EQ(set(u"u_mat4Model", ZorvikGL::uniformMat4, model, 1), 0);
  EXPECT_EQ(set(u"u_iSteps", ZorvikGL::uniformInt, steps, 3), 0);
  EXPECT_EQ(set(u"u_fWeights", ZorvikGL::uniformFloat, weights, 2), 0);
  EXPECT_EQ(Floats(program, "u_vOffset", 2), std::vector<float>(offset, offset + 2));
  EXPECT_EQ(Floats(program, "u_vLight", 3), std::vector<float>(light, light + 3));
  EXPECT_EQ(Floats(program, "u_vColor", 4), std::vector<float>(colour, colour + 4));
  // Matrices are kept row after row and reach GL as the same matrix, which
  // GL gives back column after column.
  auto transposed = [](const float* rows, unsigned n) {
    // Turns rows into the column order that GL reports: {1, 2, 3, 4} becomes {1, 3, 2, 4}.
    std::vector<float> out(n * n);
    for (unsigned r = 0; r < n; ++r) {
      for (unsigned c = 0; c < n; ++c) {
        out[c * n + r] = rows[r * n + c];
      }
    }
    return out;
  };
  EXPECT_EQ(Floats(program, "u_mat2Rotate", 4), transposed(rotate, 2));
  EXPECT_EQ(Floats(program, "u_mat3Normal", 9), transposed(normal, 3));
  EXPECT_EQ(Floats(program, "u_mat4Model", 16), transposed(model, 4));
  // GL returns one array element per query, so the elements are read by their indexed names.
  EXPECT_EQ(Int(program, "u_iSteps[0]"), 10);
  EXPECT_EQ(Int(program, "u_iSteps[2]"), 30);
  EXPECT_EQ(Floats(program, "u_fWeights[1]", 1)[0], 1.5f);

  // Samplers: sampler indices 0, 1 and 2 are texture units 1, 2 and 3.
  const void* none[2] = {nullptr, nullptr};
  EXPECT_EQ(set(u"u_samplerPair", ZorvikGL::uniformSampler, none, 2), 0);
  EXPECT_EQ(set(u"u_samplerOne", ZorvikGL::uniformSampler, none, 1), 0);
  EXPECT_EQ(Int(program, "u_samplerPair[0]"), 1);
  EXPECT_EQ(Int(program, "u_samplerPair[1]"), 2);
  EXPECT_EQ(Int(program, "u_samplerOne"), 3);
  // GL holds an error until it is asked for, so this one check covers the calls made since the
  // last query.
  EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The texture a test gives every image.
GLuint g_sampledTexture = 0;

// The hook receives nothing that belongs to the test, so the texture name has to come from the
// global. It answers true whatever image it is asked for and never looks at the pointer.
bool GiveSampledTexture(ZorvikGL::ZGLOpenGLContext*, ZorvikGL::ZGLImageObject*, ZorvikGL::ZGLOpenGLTextureBinding* out) {
  *out = {GL_TEXTURE_2D, g_sampledTexture, GL_NEAREST, GL_REPEAT, false, false};
  return true;
}

TEST_F(ShaderProgramTest, SamplersBindTheirImagesTexturesUntilEndUse) {
  TestProgram program(m_context.get());
  ASSERT_EQ(Build(program, kFragment), 0) << program.GetBuildLog().GetMultiByte();
  DeclareAll(program);
  // The texture must have its name before UseProgram or SetUniform can call the hook, which copies
  // that name into the binding.
  g_gl.glGenTextures(1, &g_sampledTexture);
  ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture = GiveSampledTexture;
  m_context->UseProgram(&program);
  // Any address stands for an image: the hook answers for all of them.
  int image = 0;
  const void* one = &image;
  const int index = program.FindUniform(u"u_samplerOne");
  // Sampler data is an array of image pointers, so the address of the pointer is passed, not the
  // image itself.
  ASSERT_EQ(program.SetUniform(index, ZorvikGL::uniformSampler, &one, 1), 0);
  EXPECT_EQ(Int(program, "u_samplerOne"), 3);
  EXPECT_EQ(m_context->GetTextureUnitBinding(3).name, g_sampledTexture);
  // GL answers GL_TEXTURE_BINDING_2D for the active unit, so unit 3 is chosen first. This checks
  // GL itself, where the line above checked the context's own record.
  g_gl.glActiveTexture(GL_TEXTURE3);
  GLint bound = 0;
  g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), g_sampledTexture);
  g_gl.glActiveTexture(GL_TEXTURE0);

  // EndUse lets every image and unit go.
  m_context->UseProgram(nullptr);
  EXPECT_EQ(m_context->GetTextureUnitBinding(3).name, 0u);
  const void* held = nullptr;
  // The uniform's storage is untyped bytes holding an image pointer, so it is copied out. It must
  // be null by now: an image may be destroyed once the program is no longer in use.
  std::memcpy(&held, program.GetUniformAt(static_cast<unsigned>(index))->GetData(), sizeof held);
  EXPECT_EQ(held, nullptr);
  g_gl.glActiveTexture(GL_TEXTURE3);
  g_gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  g_gl.glActiveTexture(GL_TEXTURE0);
  g_gl.glDeleteTextures(1, &g_sampledTexture);
}

TEST_F(ShaderProgramTest, AProgramComesBackFromTheBinaryCacheWithoutCompiling) {
  if (!m_context->GetCapabilities().programBinary) {
    GTEST_SKIP() << "the driver offers no program binary format";
  }
  TestProgram first(m_context.get());
  auto* record = new ZorvikGL::S3DShaderBinary;
  // Before a build there is nothing to store, and the call returns 1; the same record is filled
  // further down.
  EXPECT_EQ(first.StoreBinary(record), 1);
  ASSERT_EQ(Build(first, kFragment), 0);
  ASSERT_TRUE(first.IsBinaryRetrieved());
  // The name is the key that FindBinary looks up, so it has to be set before the record goes into
  // the library.
  record->m_strName = u"test_program";
  ASSERT_EQ(first.StoreBinary(record), 0);
  EXPECT_EQ(record->GetKind(), ZorvikGL::S3DShaderBinary::kindOpenGL);

  // Through the cache file, as a second start would find it.
  ZorvikGL::S3DShaderBinaryLibrary library;
  // A program binary is good just for the driver that made it, so the library is told which driver
  // this is before it takes a record.
  library.AlignDevice(m_context->GetVendor(), m_context->GetRenderer(), m_context->GetVersion());
  ASSERT_EQ(library.AddBinary(record), 0);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(library.Save(file.GetOutputStream(), 3), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  // Writing left the file position at the end, so it goes back to the start before the bytes are
  // read.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZorvikGL::S3DShaderBinaryLibrary loaded;
  SSystem::SMemoryReferenceFile input(bytes.data(), static_cast<unsigned>(bytes.size()));
  ASSERT_EQ(loaded.Load(&input, 3), 0);
  // Looks the record up in the second library, so what follows depends on the saved bytes and not
  // on the record made above.
  ZorvikGL::S3DShaderBinaryRef found = loaded.FindBinary(u"test_program", ZorvikGL::S3DShaderBinary::kindOpenGL);
  ASSERT_TRUE(found);

  TestProgram second(m_context.get());
  StepListener listener;
  ASSERT_EQ(second.LoadProgramBinary(found.Get(), &listener), 0) << second.GetBuildLog().GetMultiByte();
  // Step 9 takes the place of the compile steps 0 to 6; from 10 on the steps are those of an
  // ordinary build.
  EXPECT_EQ(listener.steps, (Steps{{9, true}, {10, true}, {11, true}, {12, true}}));
  // Uniforms are declared again on the loaded program, just as after a compile.
  second.AddUniform(u"u_fAlpha", ZorvikGL::uniformFloat, 1);
  ASSERT_GE(second.FindUniform(u"u_fAlpha"), 0);
  m_context->UseProgram(&second);
  const float alpha = 0.75f;
  EXPECT_EQ(second.SetUniform(second.FindUniform(u"u_fAlpha"), ZorvikGL::uniformFloat, &alpha, 1), 0);
  EXPECT_EQ(Floats(second, "u_fAlpha", 1)[0], alpha);
  // A program object exists: no second load.
  EXPECT_EQ(second.LoadProgramBinary(found.Get(), nullptr), 1);

  // Damaged program bytes are refused by the driver.
  TestProgram third(m_context.get());
  auto* damaged = new ZorvikGL::S3DShaderBinary;
  // The header is the real one, so a refusal can be put down to the 16 meaningless program bytes.
  damaged->m_arrayHeader = found->m_arrayHeader;
  damaged->m_arrayProgram.SetLength(16);
  std::memset(damaged->m_arrayProgram.GetData(), 0x5A, 16);
  StepListener failing;
  EXPECT_EQ(third.LoadProgramBinary(damaged, &failing), 1);
  ASSERT_FALSE(failing.steps.empty());
  // Which step fails is left open; what counts is that the last one told is a failure.
  EXPECT_FALSE(failing.steps.back().second);
  // This record was not handed to a library, so the test drops its own reference.
  damaged->Release();
}

TEST_F(ShaderProgramTest, AComputeProgramTakesItsLocalSizeOnlyWhenBuilt) {
  if (!m_context->GetCapabilities().computeShader) {
    GTEST_SKIP() << "no compute shaders";
  }
  TestProgram program(m_context.get());
  // The size is passed beside the source and matches the layout of the good source below, 8 by 4
  // by 2.
  const uint32_t size[3] = {8, 4, 2};
  const ShaderSourcePiece bad[] = {Piece("#version 430\nlayout(local_size_x = 8) in;\nvoid main() { x }\n")};
  StepListener listener;
  EXPECT_EQ(program.CompileComputeProgram(bad, 1, size, &listener), 1);
  EXPECT_EQ(listener.steps, (Steps{{7, true}, {8, false}}));
  // A failed build leaves the object as it was: not a compute program, with a local size of 1
  // instead of the 8 that was passed.
  EXPECT_FALSE(program.IsCompute());
  EXPECT_EQ(program.GetLocalSize()[0], 1u);
  program.DeleteProgram();
  // The shader writes to u_image so that the linker keeps it; otherwise FindUniform below would
  // give -1.
  const ShaderSourcePiece good[] = {
      Piece("#version 430\nlayout(local_size_x = 8, local_size_y = 4, local_size_z = 2) in;\n"),
      Piece("layout(r32f, binding = 0) uniform image2D u_image;\n"
            "void main() { imageStore(u_image, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }\n")};
  ASSERT_EQ(program.CompileComputeProgram(good, 2, size, nullptr), 0) << program.GetBuildLog().GetMultiByte();
  EXPECT_TRUE(program.IsCompute());
  EXPECT_EQ(program.GetLocalSize()[1], 4u);
  program.AddUniform(u"u_image", ZorvikGL::uniformImageWrite, 1);
  const int index = program.FindUniform(u"u_image");
  ASSERT_GE(index, 0);
  // An image given as a plain sampler value is accepted; an int is not.
  const void* none = nullptr;
  // The declared type is uniformImageWrite, so this is an exception to the rule that a differing
  // type is refused. The null pointer stands for no image.
  EXPECT_EQ(program.SetUniform(index, ZorvikGL::uniformSampler, &none, 1), 0);
  const int32_t integer = 0;
  EXPECT_EQ(program.SetUniform(index, ZorvikGL::uniformInt, &integer, 1), 1);
}

}  // namespace
