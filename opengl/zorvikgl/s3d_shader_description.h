// What describes a shader program: its source pieces (plain text, or
// OXMIRN-compressed UTF-8) and the description record that shader
// descriptor documents fill and procedures copy whole.
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/s3d_render_device.h"

namespace SSystem {
class SString;
}

namespace ZorvikGL {

// One piece of a stage's source; a stage's source is an array of pieces
// joined in order. Compressed data, when present, is used and the text
// ignored.
struct ZORVIK_API ShaderSourcePiece {
  const char* pszText;
  const void* pCompressed;
  uint32_t nCompressedBytes;

  // The piece's text; of compressed data, what decodes of it (damaged data
  // gives the text before the damage, data that expands past
  // kMaxShaderSourcePieceBytes no text, with a trace).
  void Expand(SSystem::SString& out) const;
};

struct ZORVIK_API S3DRenderDevice::ShaderFeature {
  int32_t programType;  // 0 built on the default shader, 1 compute
  int32_t language;     // 1 GLSL
  int32_t version;
  int32_t baseShader;
  int32_t variantFlags;
  int32_t renderTargets;
  int32_t limitBones;
  int32_t limitLights;
  int32_t limitShadowMaps;
  int32_t subShader;
  ShaderSourcePiece lighting;
  ShaderSourcePiece vertex;
  ShaderSourcePiece fragment;
  ShaderSourcePiece geometry;
  ShaderSourcePiece compute;
  int32_t localSizeX;
  int32_t localSizeY;
  int32_t localSizeZ;

  // Empties the five pieces and sets the local size to 1, 1, 1.
  void Reset();
};

}  // namespace ZorvikGL
