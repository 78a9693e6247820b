// ZorvikGL::S3DMaterial: what a mesh is drawn with: a front surface, a back
// surface used when enabled, and per side five texture slots, each an image
// of a kind (main, normal, luminous, environment, alpha, height, specular,
// global ambient occlusion) with its application factor and parameter.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace ZorvikGL {

class ZGLImageObject;

// Texture kinds: the low byte of a slot's flags.
inline constexpr uint32_t textureKindMask = 0xFF;
inline constexpr uint32_t textureDiffusion = 0;
inline constexpr uint32_t textureMain = 0;
inline constexpr uint32_t textureSub = 1;
inline constexpr uint32_t textureNormal = 2;
inline constexpr uint32_t textureLuminous = 3;
inline constexpr uint32_t textureEnvironment = 4;
inline constexpr uint32_t textureAlpha = 5;
inline constexpr uint32_t textureHeight = 6;
inline constexpr uint32_t textureSpecular = 7;
inline constexpr uint32_t textureGlobalAO = 8;
inline constexpr int textureMaxCount = 5;

struct S3DMaterialTexture {
  ZGLImageObject* image = nullptr;  // not owned here
  uint32_t flags = 0;
  float fpApplication = 1.0f;
  float fpParameter = 0.0f;
};

class ZORVIK_API S3DMaterial {
 public:
  S3DSurfaceAttribute front;
  S3DSurfaceAttribute back;
  bool backEnabled = false;
  S3DMaterialTexture textures[2][textureMaxCount];  // front, back

  // The side drawn: the back one only when asked for and enabled.
  bool UsesBack(bool backSide) const { return backSide && backEnabled; }
  const S3DSurfaceAttribute& Surface(bool backSide) const { return UsesBack(backSide) ? back : front; }
  // The first slot of the side with an image of the kind, or null.
  const S3DMaterialTexture* FindTexture(bool backSide, uint32_t kind) const;
};

}  // namespace ZorvikGL
