// The preamble of a custom program: from a shader feature and what the
// context offers, the GLSL version line and the #define switches in front
// of every stage, the fragment stage's extra declarations, the stage layout
// and the variant options the program keeps. A pure function of its
// inputs, so every rule is testable without GL.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_variant.h"

namespace ZorvikGL {

// What the preamble depends on of the context.
struct ZGLCustomShaderTarget {
  bool shaderPrograms;       // GLSL programs at all
  bool instancedDivisor;     // instanced draws with attribute divisors
  bool instancedDraw;        // instanced draw entry points
  bool geometryShader;
  bool cubeMap;
  bool preparedShadowDepth;  // shadow depth pre-filtered by a compute pass
  int32_t glMajorVersion;
  int32_t glMinorVersion;
  int32_t drawBuffers;
  int32_t vertexAttributes;

  static ZGLCustomShaderTarget Of(const ZGLOpenGLContext& context);
};

struct ZGLCustomShaderPreamble {
  // Feature switches.
  static constexpr int32_t kLuminousTexture = 0x1;
  static constexpr int32_t kNormalTexture = 0x2;
  static constexpr int32_t kAlphaTexture = 0x4;
  static constexpr int32_t kHeightTexture = 0x8;
  static constexpr int32_t kSpecularTexture = 0x10;
  static constexpr int32_t kLightMapTexture = 0x20;
  static constexpr int32_t kBaseShading = 0x100;
  static constexpr int32_t kLimitBone = 0x200;
  static constexpr int32_t kLimitLight = 0x400;
  static constexpr int32_t kLimitShadowMap = 0x800;
  static constexpr int32_t kEnvironment = 0x1000;
  static constexpr int32_t kRefraction = 0x2000;
  static constexpr int32_t kCubeMap = 0x4000;
  static constexpr int32_t kSphereMap = 0x8000;
  static constexpr int32_t kViewportMap = 0x10000;
  static constexpr int32_t kTexture3D = 0x20000;
  static constexpr int32_t kMorphingOff = 0x40000;
  static constexpr int32_t kInstanced = 0x80000;
  static constexpr int32_t kSingleShaped = 0x100000;
  static constexpr int32_t kOwnGeometry = 0x200000;
  static constexpr int32_t kStdGeometryOff = 0x400000;
  static constexpr int32_t kMultiTarget = 0x800000;
  static constexpr int32_t kExAttributes = 0x1000000;
  static constexpr int32_t kComputeDepth = 0x2000000;
  static constexpr int32_t kTextureArray = 0x4000000;

  // The GLSL version of a GL version (0 below GL 2).
  static int32_t ContextVersion(int32_t major, int32_t minor);
  // The version a feature asks for (0: none beyond the oldest).
  static int32_t WantedVersion(const S3DRenderDevice::ShaderFeature& feature);

  // Assembles everything for feature on target: false when the feature is
  // no GLSL shader program or the context has no programs.
  bool Assemble(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderTarget& target);

  int32_t version = 0;
  SSystem::SString vertexHeader;
  SSystem::SString fragmentHeader;
  // The fragment stage's own declarations (its colour outputs).
  SSystem::SString fragmentDeclarations;
  bool standardGeometry = false;  // the Phong stage's built-in geometry stage
  bool ownGeometry = false;       // the feature's geometry stage
  bool shadingDisabled = false;
  ZGLDefaultShaderVariant options;

 private:
  void AddVersion(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderTarget& target);
  void AddTextureSwitches(int32_t switches);
  void AddShadingSwitches(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderTarget& target);
  void AddVariantSwitches(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderTarget& target);
  void AddStageSwitches(const S3DRenderDevice::ShaderFeature& feature, const ZGLCustomShaderTarget& target);

  SSystem::SString m_defines;
  bool m_uvAxisWritten = false;
};

}  // namespace ZorvikGL
