// The OpenGL device's shader factory: custom and compute programs, the
// built-in shaders by name, and the procedures that carry their builds to
// the GL thread.
#include "common/system/s_platform_services.h"
#include "common/system/s_signal_event.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

namespace {

// Runs a procedure on the GL thread and waits for it: false when no
// thread takes it.
bool RunOnGLThread(ZGLOpenGLContext* context, SSystem::SProcedure* procedure, SSystem::SSignalEvent& done) {
  // Create returns zero on success. The event has to exist before posting, because the GL thread
  // may finish the procedure at once.
  if (done.Create(false) != 0) {
    return false;
  }
  const bool posted = context->PostProcedure(procedure, procedureNoRender) == 0;
  if (posted) {
    // The procedure lives on the caller's stack, so the caller must not return before OnEnd has
    // signalled. If posting failed, no one would signal, hence the wait only after a successful
    // post.
    done.Wait(SSystem::WAIT_INFINITE);
  }
  done.Close();
  return posted;
}

}  // namespace

// Carries BuildDefaultShader to the GL thread. Run calls the same method again, which then takes
// its direct branch because it is on the render thread.
class ZGLOpenGLContext::CompileDefaultShaderProcedure : public SSystem::SProcedure {
 public:
  CompileDefaultShaderProcedure(ZGLOpenGLContext* context, int index) : m_pContext(context), m_nIndex(index) {}
  void Run() override { m_bResult = m_pContext->BuildDefaultShader(m_nIndex) ? 1 : 0; }
  void OnEnd() override {
    // The program becomes visible to the contexts that share it.
    g_gl.glFlush();
    // The signal comes last: once it is set, the waiting thread may read the result and destroy
    // this object.
    m_evDone.SetSignal();
  }

  SSystem::SSignalEvent m_evDone;
  // Stays at zero, meaning failure, until Run has stored a result.
  uint8_t m_bResult = 0;

 private:
  ZGLOpenGLContext* m_pContext;
  int m_nIndex;
};

// Carries CompileCustomShader to the GL thread. The shader and the listener are held as plain
// pointers, so both must outlive the wait.
class ZGLOpenGLContext::CompileCustomShaderProcedure : public SSystem::SProcedure {
 public:
  CompileCustomShaderProcedure(ZGLOpenGLContext* context, S3DCustomShader* shader, S3DShaderBuildListener* listener,
                               const ShaderFeature& description)
      : m_pContext(context), m_pShader(shader), m_pListener(listener), m_description(description) {}
  void Run() override { m_nResult = m_pContext->CompileCustomShader(m_pShader, m_description, m_pListener); }
  void OnEnd() override {
    g_gl.glFlush();
    m_evDone.SetSignal();
  }

  SSystem::SSignalEvent m_evDone;
  // Starts as 1, the general failure code, so a procedure that never ran does not look like
  // success.
  int m_nResult = 1;

 private:
  ZGLOpenGLContext* m_pContext;
  S3DCustomShader* m_pShader;
  S3DShaderBuildListener* m_pListener;
  ShaderFeature m_description;
};

// Carries LoadCustomShader to the GL thread. It has no event of its own because it is posted with
// procedureSync, and its caller reads the result as soon as PostProcedure returns.
class ZGLOpenGLContext::LoadCustomShaderProcedure : public SSystem::SProcedure {
 public:
  LoadCustomShaderProcedure(ZGLOpenGLContext* context, S3DCustomShader* shader, S3DShaderBuildListener* listener,
                            const S3DShaderBinary* binary)
      : m_pContext(context), m_pShader(shader), m_pListener(listener), m_pBinary(binary) {}
  void Run() override { m_nResult = m_pContext->LoadCustomShader(m_pShader, m_pBinary, m_pListener); }

  int m_nResult = 1;

 private:
  ZGLOpenGLContext* m_pContext;
  S3DCustomShader* m_pShader;
  S3DShaderBuildListener* m_pListener;
  const S3DShaderBinary* m_pBinary;
};

// Program type 1 is a compute program; every other value gives a drawing shader. The object is
// only created here, not compiled, and the caller receives the pointer from new.
S3DCustomShader* ZGLOpenGLContext::CreateCustomShader(int programType) {
  if (programType == 1) {
    return new ZGLOpenGLComputeShader(this);
  }
  return new ZGLOpenGLCustomShader(this);
}

// Builds one of the three standard shaders, index 0 to 2, if it does not exist yet. The existence
// check runs again on the GL thread, so a shader finished in the meantime is not built twice.
bool ZGLOpenGLContext::BuildDefaultShader(int index) {
  if (index < 0 || index > 2) {
    return false;
  }
  if (GetDefaultShader(index) != nullptr) {
    return true;
  }
  if (!IsOnRenderThread()) {
    CompileDefaultShaderProcedure procedure(this, index);
    // The order of the operands matters: m_bResult is read only after the wait has succeeded.
    return RunOnGLThread(this, &procedure, procedure.m_evDone) && procedure.m_bResult != 0;
  }
  return ZGLOpenGLDefaultShader::BuildStandardShader(this, index);
}

// Compiles on the GL thread, wherever it is called from. Zero is success, 1 means a wrong shader
// class or a failed hand-off, and -1 means that compute programs or the source language are not
// supported; other codes come from the compile itself.
int ZGLOpenGLContext::CompileCustomShader(S3DCustomShader* shader, const ShaderFeature& description,
                                          S3DShaderBuildListener* listener) {
  // The default listener is resolved before the hand-off, so the procedure carries the final one.
  if (listener == nullptr) {
    listener = GetShaderBuildListener();
  }
  if (!IsOnRenderThread()) {
    CompileCustomShaderProcedure procedure(this, shader, listener, description);
    return RunOnGLThread(this, &procedure, procedure.m_evDone) ? procedure.m_nResult : 1;
  }
  if (description.programType == 1) {
    auto* compute = vkl_cast<ZGLOpenGLComputeShader>(shader);
    if (compute == nullptr) {
      return 1;
    }
    if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader) || description.language != 1) {
      return -1;
    }
    // A work group has at least one invocation on each axis.
    const uint32_t size[3] = {uint32_t(description.localSizeX < 1 ? 1 : description.localSizeX),
                              uint32_t(description.localSizeY < 1 ? 1 : description.localSizeY),
                              uint32_t(description.localSizeZ < 1 ? 1 : description.localSizeZ)};
    // GLSL wants #version ahead of everything but comments and white space, so this generated
    // header goes in as the first piece. Sizes of 16, 16 and 0 become "local_size_x = 16,
    // local_size_y = 16, local_size_z = 1".
    SSystem::SString header(u"#version ");
    header += u"430 core\r\n";
    SSystem::SString layout;
    layout.Format(u"layout(local_size_x = %d, local_size_y = %d, local_size_z = %d) in;\r\n", int(size[0]),
                  int(size[1]), int(size[2]));
    header += layout;
    SSystem::SArray<char> text;
    header.ToMultiByteString(text);
    // The first piece points into text, which therefore has to stay alive until the compile call
    // returns.
    const ShaderSourcePiece pieces[2] = {{text.GetData(), nullptr, 0}, description.compute};
    const int result = compute->CompileComputeProgram(pieces, 2, size, listener);
    if (result != 0) {
      return result;
    }
    // Reached only after a successful compile.
    compute->DeclareUniforms();
    return 0;
  }
  auto* custom = vkl_cast<ZGLOpenGLCustomShader>(shader);
  return custom != nullptr ? custom->CompileShaderFeature(description, listener) : 1;
}

// Loads a ready-made program binary, on the GL thread like the compile path. It casts to the
// common program class, where StoreCustomShader asks for ZGLOpenGLCustomShader. A shader of
// another class gives 1.
int ZGLOpenGLContext::LoadCustomShader(S3DCustomShader* shader, const S3DShaderBinary* binary,
                                       S3DShaderBuildListener* listener) {
  if (listener == nullptr) {
    listener = GetShaderBuildListener();
  }
  if (!IsOnRenderThread()) {
    LoadCustomShaderProcedure procedure(this, shader, listener, binary);
    return PostProcedure(&procedure, procedureSync) == 0 ? procedure.m_nResult : 1;
  }
  auto* program = vkl_cast<ZGLOpenGLShaderProgram>(shader);
  return program != nullptr ? program->LoadProgramBinary(binary, listener) : 1;
}

int ZGLOpenGLContext::StoreCustomShader(S3DShaderBinary* binary, S3DCustomShader* shader) {
  auto* custom = vkl_cast<ZGLOpenGLCustomShader>(shader);
  return custom != nullptr ? custom->StoreBinary(binary) : 1;
}

namespace {

// The built-in shaders of the table: their class and description.
struct BuiltInShaderEntry {
  const char16_t* name;
  S3DCustomShader* (*create)(ZGLOpenGLContext* context);
  int32_t programType;
  int32_t baseShader;
  // A value of -1 in this and the two limit fields marks a number that BuiltInDescription fetches
  // when the shader is requested, so the table itself can stay constant.
  int32_t variantFlags;  // -1: the water's, from the settings
  int32_t renderTargets;
  int32_t limitBones;
  int32_t limitLights;  // -1: the "limit_light" setting
  int32_t limitShadowMaps;  // -1: the "limit_shadowmap" setting
};

// Gives each shader class a creation function with the same signature, so the table can hold plain
// function pointers.
template <class Shader>
S3DCustomShader* CreateBuiltIn(ZGLOpenGLContext* context) {
  return new Shader(context);
}

// The numbers follow the field order of BuiltInShaderEntry. SIMPLE_MOSAIC, for example, has
// program type 0, base shader 4, flags 0x13E00, no extra render targets or bones, one light and no
// shadow maps. The names are also the keys for zglEffectShaderSources.
const BuiltInShaderEntry kBuiltInShaders[] = {
    {u"DRAW_WITH_DEPTH", CreateBuiltIn<ZGLOpenGLDrawWithDepthShader>, 0, 0, 0x600, 0, 0, 0, 0},
    {u"DELAY_LIGHT", CreateBuiltIn<ZGLOpenGLDelayLightShader>, 0, 0, 0x800E00, 2, 0, 0, 0},
    {u"DEFAULT_SSGI_SAMPPLER", CreateBuiltIn<ZGLOpenGLSSGISamplingShader>, 0, 0, 0xE00, 0, 0, 0, 0},
    {u"DEFAULT_SSGI_COMPOSER", CreateBuiltIn<ZGLOpenGLSSGIComposerShader>, 0, 0, 0x800E00, 2, 0, 0, 0},
    {u"GAUSSIAN_BLUR_1X9", CreateBuiltIn<ZGLOpenGLGaussianBlurShader>, 0, 0, 0x600, 0, 0, 0, 0},
    {u"GAUSSIAN_RADIAL_BLUR_X9", CreateBuiltIn<ZGLOpenGLGaussianRadialBlurShader>, 0, 0, 0x600, 0, 0, 0, 0},
    {u"DEPTH_BLENDER", CreateBuiltIn<ZGLOpenGLDepthBlenderShader>, 0, 0, 0x600, 0, 0, 0, 0},
    {u"SIMPLE_MOSAIC", CreateBuiltIn<ZGLOpenGLSimpleMosaicShader>, 0, 4, 0x13E00, 0, 0, 1, 0},
    {u"SIMPLE_WATER", CreateBuiltIn<ZGLOpenGLSimpleWaterShader>, 0, 4, -1, 4, 0, -1, -1},
    {u"SHADOWMAP_FILTER_5X5", CreateBuiltIn<S3DOpenGLShadowmapDepthFilter5x5Shader>, 1, 0, 0, 0, 0, 0, 0},
    {u"SIMPLE_WIRE_FRAME", CreateBuiltIn<ZGLOpenGLSimpleTriangle2LineShader>, 0, 0, 0x200700, 0, 16, 0, 0},
    {u"SIMPLE_UV_WIRE_FRAME", CreateBuiltIn<ZGLOpenGLSimpleTriangle2UVLineShader>, 0, 0, 0x200700, 0, 16, 0, 0},
};

// The position is the index passed to BuildDefaultShader, so the order must not change.
constexpr const char16_t* kBuiltInStandardNames[3] = {u"DEFAULT_NON_SHADING", u"DEFAULT_GOURAUD", u"DEFAULT_PHONG"};

ShaderSourcePiece BuiltInPiece(const char* text) { return ShaderSourcePiece{text, nullptr, 0}; }

// Expands a table row into a full description. Rows with -1 read the settings at this moment:
// SIMPLE_WATER takes its light and shadow map limits from defaultShader, while SIMPLE_MOSAIC keeps
// its fixed 1 and 0.
S3DRenderDevice::ShaderFeature BuiltInDescription(const BuiltInShaderEntry& entry) {
  S3DRenderDevice::ShaderFeature description{};
  description.programType = entry.programType;
  description.language = 1;
  description.baseShader = entry.baseShader;
  description.variantFlags = entry.variantFlags >= 0 ? entry.variantFlags : ZGLOpenGLSimpleWaterShader::VariantFlags();
  description.renderTargets = entry.renderTargets;
  description.limitBones = entry.limitBones;
  description.limitLights = entry.limitLights >= 0 ? entry.limitLights : GetOpenGLSettings().defaultShader.limitLight;
  description.limitShadowMaps =
      entry.limitShadowMaps >= 0 ? entry.limitShadowMaps : GetOpenGLSettings().defaultShader.limitShadowMap;
  const ZGLEffectShaderSources sources = zglEffectShaderSources(entry.name);
  description.vertex = BuiltInPiece(sources.vertex);
  description.fragment = BuiltInPiece(sources.fragment);
  description.geometry = BuiltInPiece(sources.geometry);
  description.compute = BuiltInPiece(sources.compute);
  if (entry.programType == 1) {
    // Compute entries run in work groups of 16 by 16 by 1, or 256 invocations; CompileCustomShader
    // writes these sizes into the generated layout line.
    description.localSizeX = 16;
    description.localSizeY = 16;
    description.localSizeZ = 1;
  }
  return description;
}

}  // namespace

// Looks a shader up by name, creating it on first use. Registered shaders come first, then the
// three standard names, then the table. An unknown name or a failed build gives null.
S3DCustomShader* ZGLOpenGLContext::CreateBuiltInShader(const char16_t* name) {
  if (S3DCustomShader* registered = GetCustomShaderAs(name)) {
    return registered;
  }
  for (int index = 0; index < 3; ++index) {
    if (SSystem::SString::Compare(name, kBuiltInStandardNames[index]) == 0) {
      return BuildDefaultShader(index) ? vkl_cast<S3DCustomShader>(GetDefaultShader(index)) : nullptr;
    }
  }
  for (const BuiltInShaderEntry& entry : kBuiltInShaders) {
    if (SSystem::SString::Compare(name, entry.name) != 0) {
      continue;
    }
    S3DCustomShader* shader = entry.create(this);
    // Registration takes the name, the new object and its description, and zero means success.
    // After that the object stays registered, so the caller must not delete it.
    if (RegisterCustomShader(name, shader, BuiltInDescription(entry), nullptr) == 0) {
      return shader;
    }
    // A refused shader is still owned here, so its program is released before the object is
    // deleted.
    shader->DeleteProgram();
    delete shader;
    return nullptr;
  }
  return nullptr;
}

}  // namespace ZorvikGL
