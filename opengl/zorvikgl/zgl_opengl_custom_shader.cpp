// Custom programs on the default shader, and compute programs.
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLCustomShader, "ZorvikGL::ZGLOpenGLCustomShader", ZGLOpenGLDefaultShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLComputeShader, "ZorvikGL::ZGLOpenGLComputeShader", ZGLOpenGLShaderProgram)

namespace {

// The default shader's pieces of a shading: the whole stage, and what is
// left of it as a library when the description gives the stage's own
// entry point.
struct CustomShaderLetters {
  const char* vertex;
  const char* vertexLibrary;
  const char* fragment;
  const char* fragmentLibrary;
};

CustomShaderLetters CustomLetters(int shading, bool baseShader) {
  if (!baseShader) {
    return {"BCDM", "BCD", "FCHON", "FCH"};
  }
  if ((shading & ZGLDefaultShaderVariant::shadingPhong) != 0) {
    return {"ABCDE", "ABCD", "AFCHIJKOL", "AFCHIJKO"};
  }
  if ((shading & ZGLDefaultShaderVariant::shadingGouraud) != 0) {
    return {"BCIKDM", "BCIKD", "FCHIJON", "FCHIJO"};
  }
  return {"BCDM", "BCD", "FCHON", "FCHO"};
}

int CustomShading(const S3DRenderDevice::ShaderDescription& description) {
  if ((description.variantFlags & ZGLOpenGLCustomShader::kFlagBaseShader) == 0) {
    return ZGLDefaultShaderVariant::shadingNone;
  }
  if (description.baseShader >= 4) {
    return ZGLDefaultShaderVariant::shadingPhong;
  }
  return description.baseShader >= 2 ? ZGLDefaultShaderVariant::shadingGouraud : ZGLDefaultShaderVariant::shadingNone;
}

bool CustomHasPiece(const ShaderSourcePiece& piece) { return piece.pszText != nullptr || piece.pCompressed != nullptr; }

// The settings a description's texture bits and limits stand for.
ZGLDefaultShaderSettings CustomSettings(const S3DRenderDevice::ShaderDescription& description) {
  ZGLDefaultShaderSettings settings = GetOpenGLSettings().defaultShader;
  const int32_t flags = description.variantFlags;
  settings.normalTexturesOff = (flags & 0x2) == 0;
  settings.heightTexturesOff = (flags & 0x8) == 0;
  settings.specularTexturesOff = (flags & 0x10) == 0;
  settings.lightMapAOTexturesOff = (flags & 0x20) == 0;
  settings.environmentMappingOff = (flags & 0x1F000) == 0;
  settings.refractionOff = (flags & 0x2000) == 0;
  settings.cubeMapsOff = (flags & 0x4000) == 0;
  settings.sphereMapsOff = (flags & 0x8000) == 0;
  settings.viewportMapsOff = (flags & 0x10000) == 0;
  if ((flags & ZGLOpenGLCustomShader::kFlagLimitBone) != 0) {
    settings.limitBone = description.limitBones;
  }
  if ((flags & ZGLOpenGLCustomShader::kFlagLimitShadowMap) != 0) {
    settings.limitShadowMap = description.limitShadowMaps;
  }
  return settings;
}

// What of the context a description lets the variant use.
ZGLDefaultShaderTarget CustomTarget(const ZGLOpenGLContext& context,
                                    const S3DRenderDevice::ShaderDescription& description) {
  ZGLDefaultShaderTarget target = ZGLDefaultShaderTarget::Of(context);
  const int32_t flags = description.variantFlags;
  target.instancingEntryPoints = target.instancingEntryPoints && (flags & ZGLOpenGLCustomShader::kFlagInstanced) != 0;
  target.multiVariantDraw = target.multiVariantDraw && (flags & ZGLOpenGLCustomShader::kFlagExAttributes) != 0;
  target.geometryShader = target.geometryShader && (flags & ZGLOpenGLCustomShader::kFlagStdGeometryOff) == 0;
  target.drawBuffers = (flags & ZGLOpenGLCustomShader::kFlagMultiTarget) != 0
                           ? std::clamp(description.renderTargets, 1, target.drawBuffers)
                           : 1;
  return target;
}

// Raises the headers' version to version (never lowers it).
void CustomRaiseVersion(ZGLDefaultShaderHeaders& headers, int32_t version) {
  if (version <= headers.version) {
    return;
  }
  if (version >= 130 && headers.version < 130) {
    headers.defines += u"#define _GLSL_VERSION_130_LATER_ 1\r\n";
  }
  SSystem::SString line;
  line.Format(version >= 150 ? u"#version %d core\r\n" : u"#version %d\r\n", version);
  headers.versionLine = line;
  headers.version = version;
}

void CustomAppendLetters(const char* letters, std::vector<ShaderSourcePiece>& out) {
  for (const char* letter = letters; *letter != '\0'; ++letter) {
    out.push_back(ShaderSourcePiece{zglDefaultShaderPieceText(*letter), nullptr, 0});
  }
}

}  // namespace

ZGLOpenGLCustomShader::ZGLOpenGLCustomShader(ZGLOpenGLContext* context) : ZGLOpenGLDefaultShader(context) {}

int ZGLOpenGLCustomShader::BuildProgram(const S3DRenderDevice::ShaderDescription& description,
                                        S3DShaderBuildListener* listener) {
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture) || !zglHasEntryGroup(ZGLOpenGLEntryGroup::BufferObject) ||
      !zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject) || GetContext() == nullptr) {
    return -1;
  }
  const int shading = CustomShading(description);
  const int32_t flags = description.variantFlags;
  const ZGLDefaultShaderSettings settings = CustomSettings(description);
  ZGLDefaultShaderHeaders& headers = ChangeHeaders();
  ZGLDefaultShaderVariant& variant = ChangeVariant();
  variant.Assemble(shading, CustomTarget(*GetContext(), description), settings, headers);
  if ((flags & kFlagMorphingOff) != 0 && variant.morphing) {
    variant.morphing = false;
    headers.defines += u"#define _DISABLE_MORPHING 1\r\n";
  }
  if ((flags & kFlagLimitLight) != 0) {
    variant.lightLimit = uint32_t(std::clamp<int32_t>(description.limitLights, 0, ZGLDefaultShaderVariant::kMaxLights));
    SSystem::SString line;
    line.Format(u"#define _LIMIT_LIGHT_COUNT %d\r\n", int(variant.lightLimit));
    headers.defines += line;
  }
  const bool ownGeometry = (flags & kFlagGeometry) != 0 && CustomHasPiece(description.geometry);
  if (ownGeometry) {
    CustomRaiseVersion(headers, 150);
    if (!headers.geometryStage) {
      headers.defines += u"#define _LINK_GEOMETRY_SHADER 1\r\n";
    }
  }
  CustomRaiseVersion(headers, description.version);
  const bool ownLighting = CustomHasPiece(description.lighting);
  if (ownLighting) {
    SSystem::SString line;
    line.Format(u"#define _CUSTOM_LIGHTING_SHADER 1\r\n#define _CUSTOM_SUB_SHADER %d\r\n", description.subShader);
    headers.defines += line;
  }

  const std::string vertexHeader = headers.VertexHeader().GetMultiByte();
  const std::string fragmentHeader = headers.FragmentHeader().GetMultiByte();
  const CustomShaderLetters letters = CustomLetters(shading, (flags & kFlagBaseShader) != 0);
  // Lighting runs where the shading lights: per pixel with Phong, per
  // vertex otherwise.
  const bool lightingInFragment = (shading & ZGLDefaultShaderVariant::shadingPhong) != 0;
  std::vector<ShaderSourcePiece> vertex{ShaderSourcePiece{vertexHeader.c_str(), nullptr, 0}};
  std::vector<ShaderSourcePiece> geometry;
  std::vector<ShaderSourcePiece> fragment{ShaderSourcePiece{fragmentHeader.c_str(), nullptr, 0}};
  const bool ownVertex = CustomHasPiece(description.vertex);
  CustomAppendLetters(ownVertex ? letters.vertexLibrary : letters.vertex, vertex);
  if (ownVertex) {
    if (ownLighting && !lightingInFragment) {
      vertex.push_back(description.lighting);
    }
    vertex.push_back(description.vertex);
  }
  const bool ownFragment = CustomHasPiece(description.fragment);
  CustomAppendLetters(ownFragment ? letters.fragmentLibrary : letters.fragment, fragment);
  if (ownFragment) {
    if (ownLighting && lightingInFragment) {
      fragment.push_back(description.lighting);
    }
    fragment.push_back(description.fragment);
  }
  if (ownGeometry) {
    geometry = {ShaderSourcePiece{vertexHeader.c_str(), nullptr, 0}, description.geometry};
  } else if (headers.geometryStage && lightingInFragment) {
    geometry = {ShaderSourcePiece{vertexHeader.c_str(), nullptr, 0}};
    CustomAppendLetters("G", geometry);
  }
  const int result = CompileProgram(vertex.data(), unsigned(vertex.size()), geometry.empty() ? nullptr : geometry.data(),
                                    unsigned(geometry.size()), fragment.data(), unsigned(fragment.size()), listener);
  if (result != 0) {
    return result;
  }
  variant.Settle(settings);
  GetLocations();
  DeclareUniforms();
  return 0;
}

int ZGLOpenGLCustomShader::LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) {
  const int result = ZGLOpenGLShaderProgram::LoadProgramBinary(binary, listener);
  if (result != 0) {
    return result;
  }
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
  binary->SetOption(u"local_size_x", GetLocalSize()[0]);
  binary->SetOption(u"local_size_y", GetLocalSize()[1]);
  binary->SetOption(u"local_size_z", GetLocalSize()[2]);
  return 0;
}

int ZGLOpenGLComputeShader::LoadProgramBinary(const S3DShaderBinary*, S3DShaderBuildListener*) { return 1; }

}  // namespace ZorvikGL
