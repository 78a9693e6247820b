// The custom program's preamble rules.
#include "opengl/zorvikgl/zgl_opengl_custom_shader_preamble.h"

#include <algorithm>

#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

namespace {

using Preamble = ZGLCustomShaderPreamble;

// Base shadings of a feature.
constexpr int32_t kBaseGouraud = 2;
constexpr int32_t kBasePhong = 4;

bool Has(int32_t switches, int32_t bit) { return (switches & bit) != 0; }

// Formats into a line of its own and then appends, because Format on the text itself would replace
// what has been gathered so far.
void AppendNumberLine(SSystem::SString& text, const char16_t* format, int32_t number) {
  SSystem::SString line;
  line.Format(format, int(number));
  text += line;
}

}  // namespace

ZGLCustomShaderTarget ZGLCustomShaderTarget::Of(const ZGLOpenGLContext& context) {
  const ZGLOpenGLContext::Capabilities& caps = context.GetCapabilities();
  // These are the same three entry groups that the default shader's CreateProgram asks for.
  const bool programs = zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture) &&
                        zglHasEntryGroup(ZGLOpenGLEntryGroup::BufferObject) &&
                        zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject);
  const bool instanced = zglHasEntryGroup(ZGLOpenGLEntryGroup::Instancing);
  // Filled by position, so the order has to follow the struct's fields. Swapping two of the bools
  // would still compile. The compute capability lands in preparedShadowDepth, as the pre-filtering
  // is a compute pass.
  return {programs,
          instanced && caps.multiVariantDraw,
          instanced,
          caps.geometryShader,
          caps.cubeMap,
          caps.computeShader,
          context.GetVersionMajor(),
          context.GetVersionMinor(),
          caps.drawBuffers,
          caps.vertexAttributes};
}

int32_t ZGLCustomShaderPreamble::ContextVersion(int32_t major, int32_t minor) {
  if (major < 2) {
    return 0;
  }
  if (major == 2) {
    return minor == 0 ? 110 : 120;
  }
  // Up to GL 3.2 the GLSL numbers run on their own: 3.0 gives 130, 3.1 gives 140 and 3.2 gives
  // 150. From 3.3 on they follow the GL version, so 3.3 gives 330 and 4.6 gives 460.
  if (major == 3 && minor <= 2) {
    return 130 + 10 * minor;
  }
  return major * 100 + (minor < 10 ? minor * 10 : minor);
}

int32_t ZGLCustomShaderPreamble::WantedVersion(const S3DRenderDevice::ShaderFeature& feature) {
  const int32_t switches = feature.variantFlags;
  // The tests run from the highest need to the lowest and the first match wins; a version the
  // feature names itself comes before them all.
  if (feature.version != 0) {
    return feature.version;
  }
  if (Has(switches, kOwnGeometry) || (feature.baseShader == kBasePhong && !Has(switches, kStdGeometryOff))) {
    return 150;
  }
  if (!Has(switches, kSingleShaped)) {
    return 140;
  }
  return Has(switches, kMultiTarget) || Has(switches, kComputeDepth) ? 130 : 0;
}

bool ZGLCustomShaderPreamble::Assemble(const S3DRenderDevice::ShaderFeature& feature,
                                       const ZGLCustomShaderTarget& target) {
  *this = ZGLCustomShaderPreamble{};
  // The members have been reset by now, so a refused feature leaves an empty preamble and nothing
  // of an earlier one.
  if (!target.shaderPrograms || feature.programType != 0 || feature.language != 1) {
    return false;
  }
  if (target.instancedDivisor && !Has(feature.variantFlags, kSingleShaped)) {
    options.instancing = true;
    options.extendedAttributes = true;
  }
  // The order of these steps counts. AddVersion has to be first, since GLSL wants the #version
  // line ahead of all other code and later steps test the version. AddTextureSwitches sets
  // m_uvAxisWritten for the two last steps, and AddVariantSwitches settles the geometry stage that
  // AddStageSwitches reads.
  AddVersion(feature, target);
  AddTextureSwitches(feature.variantFlags);
  if (Has(feature.variantFlags, kLimitBone)) {
    options.LimitBoneCount(m_defines, uint32_t(std::clamp<int32_t>(feature.limitBones, 0,
                                                                   ZGLDefaultShaderVariant::kMaxBones)));
  }
  if (Has(feature.variantFlags, kLimitLight)) {
    options.lightLimit =
        uint32_t(std::clamp<int32_t>(feature.limitLights, 0, ZGLDefaultShaderVariant::kMaxLights));
  }
  AddShadingSwitches(feature, target);
  AddVariantSwitches(feature, target);
  AddStageSwitches(feature, target);
  // Taken once all switches are in; a define added to m_defines after this would reach no stage.
  // The declarations follow the defines so that the #version line stays first.
  vertexHeader = m_defines;
  fragmentHeader = m_defines;
  fragmentHeader += fragmentDeclarations;
  return true;
}

void ZGLCustomShaderPreamble::AddVersion(const S3DRenderDevice::ShaderFeature& feature,
                                         const ZGLCustomShaderTarget& target) {
  // The lower of what the feature wants and what the context has. A feature wanting 150 on GL 3.1
  // gets 140, and AddVariantSwitches then leaves the geometry stages out because they need 150.
  version = std::min(WantedVersion(feature),
                     ContextVersion(target.glMajorVersion, target.glMinorVersion));
  const int32_t switches = feature.variantFlags;
  // A feature that asks for nothing has a wanted version of 0 and ends here too, without the
  // texture array extension or output declarations.
  if (version <= 100) {
    version = 100;
    m_defines = u"#version 100\r\n";
    return;
  }
  // The feature's count is capped by the context's draw buffers and then raised to 2 where the
  // context allows it. With 0 targets asked for and 8 draw buffers it becomes 2; with a single
  // draw buffer it stays below 2 and no output array is declared.
  int32_t targets = std::min(feature.renderTargets, target.drawBuffers);
  if (version >= 120 && targets < 2) {
    targets = std::min(2, target.drawBuffers);
  }
  AppendNumberLine(m_defines, u"#version %d\r\n", version);
  if (Has(switches, kTextureArray)) {
    m_defines += u"#extension GL_EXT_texture_array : enable\r\n";
  }
  if (version < 130) {
    return;
  }
  m_defines += u"#define _GLSL_VERSION_130_LATER_ 1\r\n";
  if (targets >= 2) {
    AppendNumberLine(m_defines, u"#define _MULTIPLE_RENDER_TARGET %d\r\n", targets);
    fragmentDeclarations.Format(u"out %s vec4 fr_FragData[%d] ;\r\n", u"", int(targets));
  }
  if (Has(switches, kComputeDepth)) {
    m_defines += u"#define _ENABLE_COMPUTE_DEPTH_ 1\r\n";
  }
}

void ZGLCustomShaderPreamble::AddTextureSwitches(int32_t switches) {
  if (!Has(switches, kLuminousTexture)) {
    m_defines += u"#define _DISABLE_LUMINOUS_TEXTURE 1\r\n";
  }
  if (!Has(switches, kNormalTexture)) {
    m_defines += u"#define _DISABLE_NORMAL_TEXTURE 1\r\n#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n";
    // Tells the later steps that the axis attributes are already switched off, so that the define
    // is not written again and no attributes are set aside for them.
    m_uvAxisWritten = true;
  }
  if (!Has(switches, kAlphaTexture)) {
    m_defines += u"#define _DISABLE_ALPHA_MAPPING 1\r\n";
  }
  if (!Has(switches, kHeightTexture)) {
    m_defines += u"#define _DISABLE_HEIGHT_TEXTURE 1\r\n";
  }
  if (!Has(switches, kSpecularTexture)) {
    m_defines += u"#define _DISABLE_SPECULAR_TEXTURE 1\r\n";
  }
  if (!Has(switches, kLightMapTexture)) {
    m_defines += u"#define _DISABLE_LIGHTMAP_AO_TEXTURE 1\r\n";
  }
  // The vertex data texture needs 1.40 and a feature that asks for extended
  // attributes: a program without the switch must not be drawn as if it
  // had them.
  options.extendedAttributes = options.extendedAttributes && version >= 140 &&
                               (Has(switches, kLightMapTexture) || Has(switches, kExAttributes));
  if (options.extendedAttributes) {
    m_defines += u"#define _ENABLE_EXTEND_ATTR_ 1\r\n";
  }
}

void ZGLCustomShaderPreamble::AddShadingSwitches(const S3DRenderDevice::ShaderFeature& feature,
                                                 const ZGLCustomShaderTarget& target) {
  const int32_t switches = feature.variantFlags;
  // Without base shading nothing further down applies, so the environment, shadow and sub-shader
  // switches are passed over. The flag keeps AddStageSwitches from writing the shading define a
  // second time.
  if (!Has(switches, kBaseShading)) {
    m_defines += u"#define _DISABLE_SHADING 1\r\n#define _DISABLE_SHADOWMAPPING 1\r\n#define _LIMIT_SHADOWMAP_COUNT 0\r\n";
    options.shadowMapLimit = 0;
    shadingDisabled = true;
    return;
  }
  // The narrower environment switches matter only while environment mapping itself is on. The cube
  // map needs both the feature's switch and a context that has cube maps.
  if (!Has(switches, kEnvironment)) {
    m_defines += u"#define _DISABLE_ENVIRONMENT_MAPPING 1\r\n";
  } else {
    if (!Has(switches, kRefraction)) {
      m_defines += u"#define _DISABLE_REFRACTION_MAPPING 1\r\n";
    }
    if (!Has(switches, kCubeMap) || !target.cubeMap) {
      m_defines += u"#define _DISABLE_ENVIRONMENT_CUBMAP 1\r\n";
    }
    if (!Has(switches, kSphereMap)) {
      m_defines += u"#define _DISABLE_ENVIRONMENT_SPHERE 1\r\n";
    }
    if (!Has(switches, kViewportMap)) {
      m_defines += u"#define _DISABLE_ENVIRONMENT_VIEWPORT 1\r\n";
    }
  }
  if (Has(switches, kLimitShadowMap)) {
    // Zero and below are handled before the cast, because -1 as an unsigned number would look like
    // a huge limit. A limit can lower the variant's default but not raise it, and the define
    // carries the settled count.
    if (feature.limitShadowMaps <= 0) {
      m_defines += u"#define _DISABLE_SHADOWMAPPING 1\r\n";
      options.shadowMapLimit = 0;
    } else if (uint32_t(feature.limitShadowMaps) < options.shadowMapLimit) {
      options.shadowMapLimit = uint32_t(feature.limitShadowMaps);
    }
    AppendNumberLine(m_defines, u"#define _LIMIT_SHADOWMAP_COUNT %d\r\n", int32_t(options.shadowMapLimit));
  }
  if (target.preparedShadowDepth) {
    m_defines += u"#define _PREPARED_SHADOW_DEPTH_BUFFER 1\r\n";
    options.preparedShadowDepth = true;
  }
  // The sub-shader defines announce functions that the lighting piece supplies, so without that
  // piece they would make the library call something undefined.
  if (feature.lighting.pszText == nullptr && feature.lighting.pCompressed == nullptr) {
    return;
  }
  static constexpr struct {
    int32_t bit;
    const char16_t* line;
  } kSubShaders[] = {
      {0x1, u"#define _USER_SUB_LIGHTING 1\r\n"},  {0x2, u"#define _USER_SUB_SHADING 1\r\n"},
      {0x4, u"#define _USER_SUB_FOGGING 1\r\n"},   {0x10, u"#define _USER_SUB_DIFFUSION 1\r\n"},
      {0x20, u"#define _USER_SUB_EMISSION 1\r\n"}, {0x40, u"#define _USER_SUB_NORMAL 1\r\n"},
  };
  // Each bit is independent: a subShader of 0x21 writes the lighting and the emission lines.
  for (const auto& sub : kSubShaders) {
    if (Has(feature.subShader, sub.bit)) {
      m_defines += sub.line;
    }
  }
}

void ZGLCustomShaderPreamble::AddVariantSwitches(const S3DRenderDevice::ShaderFeature& feature,
                                                 const ZGLCustomShaderTarget& target) {
  const int32_t switches = feature.variantFlags;
  // A texture array also needs the 3D switch, so it writes both lines and takes precedence when
  // both bits are set.
  if (Has(switches, kTextureArray)) {
    m_defines += u"#define _ENABLE_MATERIAL_TEXTURE_3D 1\r\n#define _ENABLE_MATERIAL_TEXTURE_ARRAY 1\r\n";
  } else if (Has(switches, kTexture3D)) {
    m_defines += u"#define _ENABLE_MATERIAL_TEXTURE_3D 1\r\n";
  }
  // Replaces the choice made at the start of Assemble: here plain instanced entry points are
  // enough, while the earlier one also asked for attribute divisors.
  if (Has(switches, kInstanced)) {
    options.instancing = target.instancedDraw;
  }
  if (Has(switches, kMorphingOff)) {
    options.morphing = false;
    m_defines += u"#define _DISABLE_MORPHING 1\r\n";
  }
  standardGeometry = feature.baseShader == kBasePhong && target.geometryShader && version >= 150 &&
                     !Has(switches, kStdGeometryOff);
  ownGeometry = Has(switches, kOwnGeometry) && target.geometryShader && version >= 150;
  // The per-pixel stage reads the texture axes as attributes unless a
  // geometry stage derives them.
  const bool axisInputs = feature.baseShader == kBasePhong && !standardGeometry && !m_uvAxisWritten;
  // Two attributes are held back for the axes before the variant is fitted, so with 16 available
  // and axis inputs in use it has 14 to work with.
  options.FitVertexAttributes(m_defines, target.vertexAttributes - (axisInputs ? 2 : 0));
}

void ZGLCustomShaderPreamble::AddStageSwitches(const S3DRenderDevice::ShaderFeature& feature,
                                               const ZGLCustomShaderTarget&) {
  // The fragment stage's inputs follow the geometry stage too, so the
  // switch goes in front of every stage.
  if (standardGeometry && !m_uvAxisWritten) {
    m_defines += u"#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n";
  }
  if (standardGeometry || ownGeometry) {
    m_defines += u"#define _LINK_GEOMETRY_SHADER 1\r\n";
  }
  // Base shaders other than the two known ones have no library shading stage, so shading is
  // switched off for them even when the feature asked for it.
  if (feature.baseShader != kBasePhong && feature.baseShader != kBaseGouraud && !shadingDisabled) {
    m_defines += u"#define _DISABLE_SHADING 1\r\n";
    shadingDisabled = true;
  }
}

}  // namespace ZorvikGL
