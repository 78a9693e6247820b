// Custom programs on the default shader, and compute programs.
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader_preamble.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

// Turns a shader feature into a linked GLSL program, and loads, stores and runs compute programs.
// For a feature, the preamble first settles the version, the switches and the stage layout, then
// CustomStages joins library pieces with the feature's own, and CompileProgram builds the result.
// Headers, variant options, locations and uniforms are replaced after a successful build, in that
// order. Both classes test a program binary against the built-in texts before loading it and
// answer 1 when they differ, so a caller can tell that from a load that worked.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLCustomShader, "ZorvikGL::ZGLOpenGLCustomShader", ZGLOpenGLDefaultShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLComputeShader, "ZorvikGL::ZGLOpenGLComputeShader", ZGLOpenGLShaderProgram)

namespace {

// A piece may come as plain text or as compressed data, and either one counts as present.
bool CustomHasPiece(const ShaderSourcePiece& piece) { return piece.pszText != nullptr || piece.pCompressed != nullptr; }

void CustomAppendLetters(const char* letters, std::vector<ShaderSourcePiece>& out) {
  for (const char* letter = letters; *letter != '\0'; ++letter) {
    out.push_back(ShaderSourcePiece{zglDefaultShaderPieceText(*letter), nullptr, 0});
  }
}

// The stages of a feature: the library pieces its base shading links in
// (one letter a piece), with the feature's lighting piece between the
// lighting pieces when it has a base shading, and its own entry point or
// the library's.
struct CustomStages {
  std::vector<ShaderSourcePiece> vertex;
  std::vector<ShaderSourcePiece> geometry;
  std::vector<ShaderSourcePiece> fragment;

  CustomStages(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderPreamble& preamble,
               const ShaderSourcePiece& vertexHeader, const ShaderSourcePiece& fragmentHeader) {
    // The lighting piece plugs into the library's shading pieces, so without base shading it is
    // left out even when the feature gives one.
    const bool lighting = (feature.variantFlags & ZGLCustomShaderPreamble::kBaseShading) != 0 &&
                          CustomHasPiece(feature.lighting);
    const bool ownVertex = CustomHasPiece(feature.vertex);
    const bool ownFragment = CustomHasPiece(feature.fragment);
    vertex.push_back(vertexHeader);
    fragment.push_back(fragmentHeader);
    // With base shader 4 the shading runs per fragment. A feature with its own lighting and no
    // fragment entry gives the header, A F C H I, the lighting piece, J K O and then L. The order
    // matters because GLSL needs a function declared before it is called.
    if (feature.baseShader == 4) {
      CustomAppendLetters("ABCD", vertex);
      CustomAppendLetters("AFCHI", fragment);
      AddLighting(lighting, feature.lighting, fragment);
      CustomAppendLetters("JKO", fragment);
    } else {
      CustomAppendLetters("BCD", vertex);
      if (feature.baseShader == 2 && (feature.variantFlags & ZGLCustomShaderPreamble::kBaseShading) != 0) {
        CustomAppendLetters("I", vertex);
        AddLighting(lighting, feature.lighting, vertex);
        CustomAppendLetters("K", vertex);
      }
      CustomAppendLetters("FCHIJO", fragment);
    }
    const bool phong = feature.baseShader == 4;
    // The entry goes last, so that a feature's own entry can call everything the library pieces
    // define. Linking both entries would define main twice.
    AddEntry(ownVertex, feature.vertex, phong ? "E" : "M", vertex);
    AddEntry(ownFragment, feature.fragment, phong ? "L" : "N", fragment);
    // A geometry stage of the feature's own wins over the built-in one. When neither applies the
    // list stays empty, which the caller reads as a program without a geometry stage. Both use the
    // vertex header, because the fragment header also carries the colour outputs.
    if (preamble.ownGeometry && CustomHasPiece(feature.geometry)) {
      geometry = {vertexHeader, feature.geometry};
    } else if (preamble.standardGeometry) {
      geometry = {vertexHeader};
      CustomAppendLetters("G", geometry);
    }
  }

  static void AddLighting(bool lighting, const ShaderSourcePiece& piece, std::vector<ShaderSourcePiece>& out) {
    if (lighting) {
      out.push_back(piece);
    }
  }
  static void AddEntry(bool own, const ShaderSourcePiece& piece, const char* library,
                       std::vector<ShaderSourcePiece>& out) {
    if (own) {
      out.push_back(piece);
    } else {
      CustomAppendLetters(library, out);
    }
  }
};

}  // namespace

ZGLOpenGLCustomShader::ZGLOpenGLCustomShader(ZGLOpenGLContext* context) : ZGLOpenGLDefaultShader(context) {}

int ZGLOpenGLCustomShader::CompileShaderFeature(const S3DRenderDevice::ShaderFeature& feature,
                                                S3DShaderBuildListener* listener) {
  // The capabilities are read through the context, so a missing one has to be answered before Of
  // is called.
  if (GetContext() == nullptr) {
    return -1;
  }
  return CompileShaderFeatureFor(feature, ZGLCustomShaderTarget::Of(*GetContext()), listener);
}

int ZGLOpenGLCustomShader::CompileShaderFeatureFor(const S3DRenderDevice::ShaderFeature& feature,
                                                   const ZGLCustomShaderTarget& target,
                                                   S3DShaderBuildListener* listener) {
  ZGLCustomShaderPreamble preamble;
  if (!preamble.Assemble(feature, target)) {
    return -1;
  }
  // These strings own the header text that the first piece of each stage points into, so they have
  // to live until CompileProgram returns.
  const std::string vertexHeader = preamble.vertexHeader.GetMultiByte();
  const std::string fragmentHeader = preamble.fragmentHeader.GetMultiByte();
  CustomStages stages(feature, preamble, ShaderSourcePiece{vertexHeader.c_str(), nullptr, 0},
                      ShaderSourcePiece{fragmentHeader.c_str(), nullptr, 0});
  const int result = CompileProgram(stages.vertex.data(), unsigned(stages.vertex.size()),
                                    stages.geometry.empty() ? nullptr : stages.geometry.data(),
                                    unsigned(stages.geometry.size()), stages.fragment.data(),
                                    unsigned(stages.fragment.size()), listener);
  // A failed build returns before the stored headers and variant are touched. There is no second
  // attempt with fewer bones here, unlike in CreateProgram of the default shader.
  if (result != 0) {
    return result;
  }
  // The defines and the fragment declarations are kept apart, so the vertex header, which is the
  // defines alone, is stored and not the fragment header. Storing the latter would repeat the
  // declarations when the headers are joined again.
  ZGLDefaultShaderHeaders& headers = ChangeHeaders();
  headers = ZGLDefaultShaderHeaders{};
  headers.defines = preamble.vertexHeader;
  headers.fragmentDeclarations = preamble.fragmentDeclarations;
  headers.version = preamble.version;
  headers.geometryStage = !stages.geometry.empty();
  ChangeVariant() = preamble.options;
  GetLocations();
  DeclareUniforms();
  return 0;
}

int ZGLOpenGLCustomShader::LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) {
  // Its stages include the default shader's pieces, and an effect's its own.
  if (binary != nullptr && !ZGLDefaultShaderVariant::FromCurrentTexts(*binary)) {
    return 1;
  }
  // Calls the program class directly and passes over the default shader's own load, so the stored
  // options are taken as they are and not compared with the variant the context's settings would
  // give.
  const int result = ZGLOpenGLShaderProgram::LoadProgramBinary(binary, listener);
  if (result != 0) {
    return result;
  }
  // The options kept with the binary replace the current ones once the program has loaded, and the
  // locations are then read from that new program.
  ChangeVariant().Restore(*binary);
  GetLocations();
  DeclareUniforms();
  return 0;
}

ZGLOpenGLComputeShader::ZGLOpenGLComputeShader(ZGLOpenGLContext* context) : ZGLOpenGLShaderProgram(context) {}

int ZGLOpenGLComputeShader::StoreBinary(S3DShaderBinary* binary) {
  const int result = ZGLOpenGLShaderProgram::StoreBinary(binary);
  if (result != 0) {
    return result;
  }
  // The call is qualified because the three-argument GetLocalSize of this class hides the base's.
  // The raw size is stored, so a 0 is kept as 0 and raised to 1 on loading.
  binary->SetOption(u"local_size_x", ZGLOpenGLShaderProgram::GetLocalSize()[0]);
  binary->SetOption(u"local_size_y", ZGLOpenGLShaderProgram::GetLocalSize()[1]);
  binary->SetOption(u"local_size_z", ZGLOpenGLShaderProgram::GetLocalSize()[2]);
  // Pairs with the FromCurrentTexts test in LoadProgramBinary.
  ZGLDefaultShaderVariant::MarkCurrentTexts(*binary);
  return 0;
}

int ZGLOpenGLComputeShader::LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) {
  // The shadow-map filter is one of the built-in texts.
  if (binary != nullptr && !ZGLDefaultShaderVariant::FromCurrentTexts(*binary)) {
    return 1;
  }
  const int result = ZGLOpenGLShaderProgram::LoadProgramBinary(binary, listener);
  if (result != 0) {
    return result;
  }
  static constexpr const char16_t* kOptions[3] = {u"local_size_x", u"local_size_y", u"local_size_z"};
  uint32_t size[3];
  for (int axis = 0; axis < 3; ++axis) {
    const SSystem::SString* text = binary->GetOption(kOptions[axis]);
    // Parsed as a wide signed number and then clamped, so that bad text cannot wrap around: "16"
    // gives 16, "-3" and text without digits give 1, and a value beyond 32 bits gives UINT32_MAX.
    const long long value = text != nullptr ? std::strtoll(text->GetMultiByte(), nullptr, 10) : ZGLOpenGLShaderProgram::GetLocalSize()[axis];
    size[axis] = uint32_t(std::clamp<long long>(value, 1, UINT32_MAX));
  }
  SetComputeLocalSize(size);
  DeclareUniforms();
  return 0;
}

void ZGLOpenGLComputeShader::GetLocalSize(uint32_t& x, uint32_t& y, uint32_t& z) {
  const uint32_t* size = ZGLOpenGLShaderProgram::GetLocalSize();
  x = std::max(size[0], 1u);
  y = std::max(size[1], 1u);
  z = std::max(size[2], 1u);
}

uint32_t ZGLOpenGLComputeShader::BarrierMask(uint32_t barrierFlags) {
  // Image access, vertex attributes, element arrays, uniforms, texture
  // fetches.
  static constexpr uint32_t kBits[5] = {0x20, 0x1, 0x2, 0x4, 0x8};
  uint32_t mask = 0;
  for (int bit = 0; bit < 5; ++bit) {
    if ((barrierFlags & (1u << bit)) != 0) {
      mask |= kBits[bit];
    }
  }
  return mask;
}

int ZGLOpenGLComputeShader::Dispatch(S3DRenderDevice*, const DispatchRequest& request) {
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader)) {
    return -1;
  }
  ZGLOpenGLContext* context = GetContext();
  // Held until the function returns, so the uniforms set below cannot be mixed with those of
  // another dispatch that takes the same lock.
  SSystem::SCriticalSection::Scope scope(m_lockShader);
  // Remembered so that both ways out after this point can make it current again; a new early
  // return has to do the same.
  ZGLOpenGLShaderProgram* previous = context->GetCurrentProgram();
  context->UseProgram(this);
  if (request.uniforms != nullptr) {
    for (unsigned i = 0; i < request.uniforms->GetLength(); ++i) {
      const int index = FindUniform(request.uniforms->GetKeyAt(i));
      const UniformValue* value = request.uniforms->GetValueAt(i);
      if (index >= 0 && value != nullptr && value->HasValue()) {
        SetUniform(index, value->GetType(), value->GetData(), value->GetCount());
      }
    }
  }
  UpdateUniforms();
  // Clears errors left by earlier calls, which the check after the dispatch would otherwise take
  // for its own.
  zglClearGLErrors();
  g_gl.glDispatchCompute(request.groupsX, request.groupsY, request.groupsZ);
  if (zglCheckGLError("glDispatchCompute") != 0) {
    context->UseProgram(previous);
    return 1;
  }
  const uint32_t mask = BarrierMask(request.barrierFlags);
  // With no known flag set the barrier call is skipped altogether.
  if (mask != 0) {
    g_gl.glMemoryBarrier(mask);
    // A failed barrier is reported; the dispatch itself ran.
    zglTraceGLError("glMemoryBarrier");
  }
  context->UseProgram(previous);
  return 0;
}

}  // namespace ZorvikGL
