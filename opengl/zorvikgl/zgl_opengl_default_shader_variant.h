// The variant of the default uber-shader: the limits and switches a build
// settles on (lights, bones, shadow maps, morphing, instancing, the vertex
// data texture, pre-filtered shadow depth), and the GLSL version line and
// #define switches that select it in the shader's source.
//
// Everything here is a pure function of the default-shader settings and of
// what the context offers, so the rules are testable without GL; the
// default shader keeps one variant and builds its program from the headers
// assembled here.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class S3DShaderBinary;

// What a variant depends on of the context.
struct ZGLDefaultShaderTarget {
  bool instancingEntryPoints;  // the instancing entry-point group is loaded
  bool multiVariantDraw;
  bool computeShader;
  bool geometryShader;
  bool cubeMap;
  bool multipleRenderTargets;
  int32_t glMajorVersion;
  int32_t drawBuffers;
  int32_t vertexAttributes;

  static ZGLDefaultShaderTarget Of(const ZGLOpenGLContext& context);
};

// The texts that open every stage's source.
struct ZGLDefaultShaderHeaders {
  SSystem::SString versionLine;
  SSystem::SString defines;
  SSystem::SString fragmentDeclarations;
  int32_t version = 0;        // the version number in force (0: none)
  bool geometryStage = false;  // the program links a geometry stage

  // Version line and defines (also the geometry stage's header).
  SSystem::SString VertexHeader() const;
  // Version line, defines and the fragment declarations.
  SSystem::SString FragmentHeader() const;
};

class ZORVIK_API ZGLDefaultShaderVariant {
 public:
  // Shading variants: the standard shaders DEFAULT_NON_SHADING,
  // DEFAULT_GOURAUD and DEFAULT_PHONG. Bit 1 selects Phong, else bit 0
  // Gouraud.
  static constexpr int shadingNone = 0;
  static constexpr int shadingGouraud = 1;
  static constexpr int shadingPhong = 2;
  // Caps of the limits.
  static constexpr uint32_t kMaxLights = 8;
  static constexpr uint32_t kMaxBones = 16;
  static constexpr uint32_t kMaxShadowMaps = 12;
  // The bone limits a failed compile falls back to, in order.
  static constexpr uint32_t kFallbackBoneLimits[3] = {8, 4, 0};

  // Resets the options for target (step 2 of a build), then appends every
  // switch of the shading variant to headers (which start empty).
  void Assemble(int shading, const ZGLDefaultShaderTarget& target, const ZGLDefaultShaderSettings& settings,
                ZGLDefaultShaderHeaders& headers);
  // The defines of fallback attempt (bone limit) after a failed compile,
  // from the defines a build assembled; the options follow only once the
  // attempt compiled (AcceptFallback).
  SSystem::SString FallbackDefines(const SSystem::SString& assembled, uint32_t boneLimit) const;
  void AcceptFallback(uint32_t boneLimit);
  // After a successful build: the bone limit no larger than the setting.
  void Settle(const ZGLDefaultShaderSettings& settings);

  // Cuts the bone limit to the smallest of 0, 4, 8 and 12 that holds limit
  // (nothing above 12), appending the one switch that says so; with the
  // vertex data texture the bone limit is 4 and nothing is appended.
  void LimitBoneCount(SSystem::SString& defines, uint32_t limit);
  // Fits morphing, bone weights and instancing into maxAttributes vertex
  // attributes.
  void FitVertexAttributes(SSystem::SString& defines, int32_t maxAttributes);
  // Leaves the morph inputs out (appending the switch that says so) when
  // they are in.
  void LeaveOutMorphing(SSystem::SString& defines);

  // The options in a program-binary record, and back. A record without
  // an option gives its start value; the two switches of the vertex data
  // texture and of pre-filtered shadow depth are stored too.
  void Store(S3DShaderBinary& record) const;
  void Restore(const S3DShaderBinary& record);
  // Whether a program built as this variant serves one that wants wanted:
  // the switches that change the program's inputs must agree.
  bool Serves(const ZGLDefaultShaderVariant& wanted) const;
  // Whether the record was stored from the program texts this engine
  // compiles: a cache written by an engine whose texts differ (an older
  // release under the same application version) holds other programs.
  static bool FromCurrentTexts(const S3DShaderBinary& record);
  // Marks the record as stored from this engine's texts (Store does it).
  static void MarkCurrentTexts(S3DShaderBinary& record);

  uint32_t lightLimit = kMaxLights;
  uint32_t boneLimit = kMaxBones;
  uint32_t shadowMapLimit = kMaxShadowMaps;
  bool morphing = true;
  bool instancing = false;
  bool extendedAttributes = false;
  bool preparedShadowDepth = false;
};

}  // namespace ZorvikGL
