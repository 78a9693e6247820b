// The default shader's variant rules: bone, shadow-map and attribute
// budgets, the texture and environment switches, the version line, the
// fallback defines and the options kept with a program binary.
#include "opengl/zorvikgl/zgl_opengl_default_shader_variant.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

namespace {

// The bone-limit thresholds and the switch that names each.
constexpr uint32_t kVariantBoneThresholds[4] = {0, 4, 8, 12};
// Upper bound on the buffers a build declares. Assemble takes the smaller of this and the
// context's draw buffers, so 8 offered gives 6 and 4 offered gives 4.
constexpr int32_t kVariantMaxDrawBuffers = 6;
// Vertex attributes: position, normal, texture coordinates and the two
// colours, a group of five for a morph target, five for an instance; the
// two texture axes where the per-pixel stage reads them.
constexpr int32_t kVariantBaseAttributes = 5;
constexpr int32_t kVariantGroupAttributes = 5;
constexpr int32_t kVariantAxisAttributes = 2;

// Each call adds a line and takes none away, so defines cut twice carry both switches: a build
// limited to 8 that falls back to 4 holds _DISABLE_BONE_OVER_8 and then _DISABLE_BONE_OVER_4.
void AppendBoneSwitch(SSystem::SString& defines, uint32_t threshold) {
  SSystem::SString line;
  line.Format(u"#define _DISABLE_BONE_OVER_%d 1\r\n", threshold);
  defines += line;
}

// The smallest threshold that holds limit, or none above 12.
bool VariantBoneThreshold(uint32_t limit, uint32_t& threshold) {
  // The first match wins, so the table has to stay in ascending order. A limit of 5 gives 8, 0
  // gives 0, and 13 finds nothing and leaves threshold as it was.
  for (const uint32_t candidate : kVariantBoneThresholds) {
    if (candidate >= limit) {
      threshold = candidate;
      return true;
    }
  }
  return false;
}

uint32_t VariantClampedSetting(int32_t value, uint32_t cap) {
  // Clamping in 64 bits keeps a negative setting negative until it is cut to 0; compared as
  // unsigned it would come out as the cap. With a cap of 16, -1 gives 0 and 20 gives 16.
  return uint32_t(std::clamp<int64_t>(value, 0, cap));
}

// Raises the version to 130 (with the switch that says the source may use
// its syntax) unless it is there already.
void RaiseToVersion130(ZGLDefaultShaderHeaders& headers) {
  // A version 150 line chosen earlier for the geometry stage stays, and its branch has already
  // written the syntax switch, so the define does not appear twice.
  if (headers.version >= 130) {
    return;
  }
  headers.versionLine = u"#version 130\r\n";
  headers.version = 130;
  headers.defines += u"#define _GLSL_VERSION_130_LATER_ 1\r\n";
}

// Reads an option as a decimal number. Both a missing option and text that does not start with a
// number give absent; trailing characters are ignored, so "12x" reads as 12.
int64_t VariantOption(const S3DShaderBinary& record, const char16_t* name, int64_t absent) {
  const SSystem::SString* text = record.GetOption(name);
  if (text == nullptr) {
    return absent;
  }
  // A named copy, because end points into its characters and is compared with them after the
  // parse.
  const std::string bytes = text->GetMultiByte();
  char* end = nullptr;
  const long long value = std::strtoll(bytes.c_str(), &end, 10);
  return end != bytes.c_str() ? int64_t(value) : absent;
}

}  // namespace

ZGLDefaultShaderTarget ZGLDefaultShaderTarget::Of(const ZGLOpenGLContext& context) {
  const ZGLOpenGLContext::Capabilities& caps = context.GetCapabilities();
  // The values are matched to the struct's fields by position. Six bools in a row convert
  // silently, so a reordered field has to be moved here as well.
  return {zglHasEntryGroup(ZGLOpenGLEntryGroup::Instancing),
          caps.multiVariantDraw,
          caps.computeShader,
          caps.geometryShader,
          caps.cubeMap,
          caps.multipleRenderTargets,
          context.GetVersionMajor(),
          caps.drawBuffers,
          caps.vertexAttributes};
}

SSystem::SString ZGLDefaultShaderHeaders::VertexHeader() const {
  // GLSL wants #version ahead of everything but comments and white space, so the version line goes
  // in before the defines.
  SSystem::SString header = versionLine;
  header += defines;
  return header;
}

SSystem::SString ZGLDefaultShaderHeaders::FragmentHeader() const {
  SSystem::SString header = VertexHeader();
  header += fragmentDeclarations;
  return header;
}

void ZGLDefaultShaderVariant::LimitBoneCount(SSystem::SString& defines, uint32_t limit) {
  // Assemble sets extendedAttributes before it calls this; the limit argument has no effect in
  // that case.
  if (extendedAttributes) {
    boneLimit = 4;
    return;
  }
  uint32_t threshold = 0;
  // A limit of 13 or more has no threshold and leaves the bone limit alone. The second test means
  // the limit can only shrink: from 16, a limit of 5 cuts it to 8, and a later call with 10
  // changes nothing.
  if (!VariantBoneThreshold(limit, threshold) || boneLimit <= threshold) {
    return;
  }
  AppendBoneSwitch(defines, threshold);
  boneLimit = threshold;
}

void ZGLDefaultShaderVariant::FitVertexAttributes(SSystem::SString& defines, int32_t maxAttributes) {
  if (extendedAttributes) {
    morphing = false;
    // Ten attributes hold the base five and the five of an instance; bone weights are not counted
    // on this path.
    if (maxAttributes >= 2 * kVariantGroupAttributes) {
      instancing = true;
      defines += u"#define _ENABLE_INSTANCING 1\r\n#define _ENABLE_VT_INSTANCING 1\r\n";
      return;
    }
    instancing = false;
    // Below ten attributes the vertex data texture is given up too. Assemble tests this flag again
    // after the call, so the version 140 line and its switch are then left out.
    extendedAttributes = false;
    if (boneLimit > 0) {
      AppendBoneSwitch(defines, 0);
      boneLimit = 0;
    }
    defines += u"#define _DISABLE_MORPHING 1\r\n";
    return;
  }
  // One attribute carries the weights of four bones, rounded up: 16 bones take 4 attributes. With
  // morphing and instancing the full need is 5 + 4 + 5 + 5 = 19.
  const int32_t bones = int32_t((boneLimit + 3) / 4);
  int32_t need = kVariantBaseAttributes + bones + (morphing ? kVariantGroupAttributes : 0) +
                 (instancing ? kVariantGroupAttributes : 0);
  // Morphing is the first to go. With 16 attributes the need of 19 drops to 14, which fits, so
  // bones and instancing stay whole.
  if (need > maxAttributes && morphing) {
    morphing = false;
    defines += u"#define _DISABLE_MORPHING 1\r\n";
    need -= kVariantGroupAttributes;
  }
  if (need > maxAttributes) {
    if (maxAttributes < 2 * kVariantGroupAttributes && instancing) {
      instancing = false;
      need -= kVariantGroupAttributes;
    } else {
      // Whatever the other inputs leave free goes to bones, four to an attribute. With 12
      // attributes and a need of 14, of which 4 are bones, room is 4 * (12 - 10) = 8; the limit
      // becomes 8 and the need 10 + 2 = 12.
      const int32_t room = std::max(4 * (maxAttributes - (need - bones)), 0);
      uint32_t threshold = 0;
      if (VariantBoneThreshold(uint32_t(room), threshold) && boneLimit > threshold) {
        AppendBoneSwitch(defines, threshold);
        boneLimit = threshold;
      }
      need = need - bones + int32_t(boneLimit / 4);
    }
  }
  if (need > maxAttributes) {
    instancing = false;
  }
  // Instancing is announced by an enabling switch, so it is written only here, once no later step
  // can withdraw it.
  if (instancing) {
    defines += u"#define _ENABLE_INSTANCING 1\r\n";
  }
}

void ZGLDefaultShaderVariant::Assemble(int shading, const ZGLDefaultShaderTarget& target,
                                       const ZGLDefaultShaderSettings& settings, ZGLDefaultShaderHeaders& headers) {
  // Every option is reset before any rule runs, so an object can be assembled again. The order
  // matters: LimitBoneCount reads boneLimit and extendedAttributes, and the geometry choice must
  // precede both the version raise and the attribute budget.
  instancing = target.instancingEntryPoints;
  lightLimit = kMaxLights;
  boneLimit = kMaxBones;
  shadowMapLimit = kMaxShadowMaps;
  morphing = true;
  extendedAttributes = target.multiVariantDraw;
  preparedShadowDepth = false;
  headers = ZGLDefaultShaderHeaders{};
  SSystem::SString& defines = headers.defines;
  // Settings reach the source text only inside their ranges.
  LimitBoneCount(defines, VariantClampedSetting(settings.limitBone, kMaxBones));
  shadowMapLimit = VariantClampedSetting(settings.limitShadowMap, kMaxShadowMaps);
  SSystem::SString line;
  line.Format(u"#define _LIMIT_SHADOWMAP_COUNT %d\r\n", shadowMapLimit);
  defines += line;
  if (target.computeShader) {
    defines += u"#define _PREPARED_SHADOW_DEPTH_BUFFER 1\r\n";
    preparedShadowDepth = true;
  }
  if (settings.normalTexturesOff) {
    defines += u"#define _DISABLE_NORMAL_TEXTURE 1\r\n";
  }
  if (settings.heightTexturesOff) {
    defines += u"#define _DISABLE_HEIGHT_TEXTURE 1\r\n";
  }
  if (settings.specularTexturesOff) {
    defines += u"#define _DISABLE_SPECULAR_TEXTURE 1\r\n";
  }
  if (settings.lightMapAOTexturesOff) {
    defines += u"#define _DISABLE_LIGHTMAP_AO_TEXTURE 1\r\n";
  }
  // With normal and height textures both off the axes are not needed, so no geometry stage is
  // linked even where the context offers one.
  if (settings.normalTexturesOff && settings.heightTexturesOff) {
    defines += u"#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n";
  } else if (target.geometryShader && (shading & shadingPhong) != 0) {
    // Geometry shaders entered core GLSL with version 150. The axis attribute is switched off here
    // as well, because the geometry stage supplies the axes.
    headers.versionLine = u"#version 150 core\r\n";
    headers.version = 150;
    defines += u"#define _GLSL_VERSION_130_LATER_ 1\r\n#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n"
               u"#define _LINK_GEOMETRY_SHADER 1\r\n";
    headers.geometryStage = true;
  }
  if (settings.environmentMappingOff) {
    defines += u"#define _DISABLE_ENVIRONMENT_MAPPING 1\r\n";
  } else {
    if (settings.cubeMapsOff || !target.cubeMap) {
      defines += u"#define _DISABLE_ENVIRONMENT_CUBMAP 1\r\n";
    }
    if (settings.sphereMapsOff) {
      defines += u"#define _DISABLE_ENVIRONMENT_SPHERE 1\r\n";
    }
    if (settings.viewportMapsOff) {
      defines += u"#define _DISABLE_ENVIRONMENT_VIEWPORT 1\r\n";
    }
    if (settings.refractionOff) {
      defines += u"#define _DISABLE_REFRACTION_MAPPING 1\r\n";
    }
  }
  if (target.multipleRenderTargets && target.glMajorVersion >= 3) {
    // The version goes up even when fewer than two buffers follow; only the buffer switch and the
    // output array depend on the count.
    RaiseToVersion130(headers);
    const int32_t buffers = std::min(target.drawBuffers, kVariantMaxDrawBuffers);
    if (buffers >= 2) {
      line.Format(u"#define _MULTIPLE_RENDER_TARGET %d\r\n", buffers);
      defines += line;
      line.Format(u"out %s vec4 fr_FragData[%d] ;\r\n", u"", buffers);
      headers.fragmentDeclarations += line;
    }
  }
  // The per-pixel stage reads the texture axes as inputs unless a geometry
  // stage derives them: they take room from the budget, or the program
  // would not link before its fallbacks.
  const bool axisInputs = (shading & shadingPhong) != 0 && !headers.geometryStage &&
                          !(settings.normalTexturesOff && settings.heightTexturesOff);
  // For Phong without a geometry stage, 16 attributes leave a budget of 14, exactly what the base,
  // 16 bones and instancing take.
  FitVertexAttributes(defines, target.vertexAttributes - (axisInputs ? kVariantAxisAttributes : 0));
  if (extendedAttributes) {
    // A version of 150 is kept. From 130 on the syntax switch is already in the defines, so it is
    // added only below that.
    if (headers.version < 140) {
      if (headers.version < 130) {
        defines += u"#define _GLSL_VERSION_130_LATER_ 1\r\n";
      }
      headers.versionLine = u"#version 140\r\n";
      headers.version = 140;
    }
    defines += u"#define _ENABLE_EXTEND_ATTR_ 1\r\n";
  }
  if ((shading & (shadingGouraud | shadingPhong)) == 0) {
    defines += u"#define _DISABLE_SHADING 1\r\n";
  }
}

void ZGLDefaultShaderVariant::LeaveOutMorphing(SSystem::SString& defines) {
  if (morphing) {
    morphing = false;
    defines += u"#define _DISABLE_MORPHING 1\r\n";
  }
}

// Changes no option and starts from the assembled text each time, so the switches of a failed
// attempt do not reach the next one.
SSystem::SString ZGLDefaultShaderVariant::FallbackDefines(const SSystem::SString& assembled,
                                                          uint32_t attemptBoneLimit) const {
  SSystem::SString defines = assembled;
  if (boneLimit > attemptBoneLimit) {
    AppendBoneSwitch(defines, attemptBoneLimit);
  }
  if (morphing) {
    defines += u"#define _DISABLE_MORPHING 1\r\n";
  }
  return defines;
}

void ZGLDefaultShaderVariant::AcceptFallback(uint32_t attemptBoneLimit) {
  boneLimit = attemptBoneLimit;
  morphing = false;
}

// Thresholds are coarse: a setting of 5 assembles with 8 bones, and this brings the limit down to
// 5 without touching the defines.
void ZGLDefaultShaderVariant::Settle(const ZGLDefaultShaderSettings& settings) {
  boneLimit = std::min(boneLimit, VariantClampedSetting(settings.limitBone, kMaxBones));
}

void ZGLDefaultShaderVariant::Store(S3DShaderBinary& record) const {
  record.SetOption(u"max_light", lightLimit);
  record.SetOption(u"max_bone", boneLimit);
  record.SetOption(u"shadowmapping", shadowMapLimit);
  record.SetOption(u"morphing", morphing ? 1 : 0);
  record.SetOption(u"instancing", instancing ? 1 : 0);
  record.SetOption(u"extend_attr", extendedAttributes ? 1 : 0);
  record.SetOption(u"prepared_shadow_depth", preparedShadowDepth ? 1 : 0);
  MarkCurrentTexts(record);
}

void ZGLDefaultShaderVariant::Restore(const S3DShaderBinary& record) {
  // A record's limits come from a file: they stay inside the caps too.
  lightLimit = uint32_t(std::clamp<int64_t>(VariantOption(record, u"max_light", kMaxLights), 0, kMaxLights));
  // Absent or unreadable text gives the cap, "-3" gives 0 and "40" gives 16. A number too long for
  // strtoll saturates and is clamped likewise.
  boneLimit = uint32_t(std::clamp<int64_t>(VariantOption(record, u"max_bone", kMaxBones), 0, kMaxBones));
  shadowMapLimit =
      uint32_t(std::clamp<int64_t>(VariantOption(record, u"shadowmapping", kMaxShadowMaps), 0, kMaxShadowMaps));
  morphing = VariantOption(record, u"morphing", 1) != 0;
  instancing = VariantOption(record, u"instancing", 1) != 0;
  extendedAttributes = VariantOption(record, u"extend_attr", 0) != 0;
  preparedShadowDepth = VariantOption(record, u"prepared_shadow_depth", 0) != 0;
}

// Light, bone and shadow-map limits, morphing and instancing are not compared, so a program that
// differs in those still serves.
bool ZGLDefaultShaderVariant::Serves(const ZGLDefaultShaderVariant& wanted) const {
  return extendedAttributes == wanted.extendedAttributes && preparedShadowDepth == wanted.preparedShadowDepth;
}

void ZGLDefaultShaderVariant::MarkCurrentTexts(S3DShaderBinary& record) {
  // The digest goes through int64_t here and in FromCurrentTexts; both must convert alike, or a
  // digest with its top bit set would be written and compared as different numbers.
  record.SetOption(u"texts", int64_t(zglBuiltInShaderTextsDigest()));
}

bool ZGLDefaultShaderVariant::FromCurrentTexts(const S3DShaderBinary& record) {
  const SSystem::SString* text = record.GetOption(u"texts");
  // A record without the mark counts as not current. The comparison is on the whole text, so a
  // value that merely begins with the right digits does not pass.
  return text != nullptr &&
         std::string(text->GetMultiByte()) == std::to_string(int64_t(zglBuiltInShaderTextsDigest()));
}

}  // namespace ZorvikGL
