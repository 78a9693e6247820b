// ZorvikGL::S3DSurfaceAttribute: how one side of a material shades: its
// switches, base and lit colours, the factors in 1/256 units, toon, outline,
// back-light and rim-light values. Scripts hold the same 124 bytes as the
// structure "SurfaceAttribute", so the layout never changes.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

// Shading switches (the low flag word).
inline constexpr uint32_t shadingMethodMask = 0xFF;
inline constexpr uint32_t shadingMethodNothing = 0;
inline constexpr uint32_t shadingMethodGouraud = 2;
inline constexpr uint32_t shadingMethodPhong = 4;
inline constexpr uint32_t shadingMethodToon = 8;
inline constexpr uint32_t shadingTextureTiling = 0x100;
inline constexpr uint32_t shadingTextureTriming = 0x200;
inline constexpr uint32_t shadingTextureSmoothing = 0x400;
inline constexpr uint32_t shadingTextureTrimingHalf = 0x800;
inline constexpr uint32_t shadingTextureMapping = 0x1000;
inline constexpr uint32_t shadingEnvironmentMapping = 0x2000;
inline constexpr uint32_t shadingGEnvironmentMapping = 0x4000;
inline constexpr uint32_t shadingNormalTexture = 0x8000;
inline constexpr uint32_t shadingSingleSidePlane = 0x10000;
inline constexpr uint32_t shadingNoZBuffer = 0x20000;
inline constexpr uint32_t shadingZBufferNoWrite = 0x40000;
inline constexpr uint32_t shadingLuminousTexture = 0x400000;
inline constexpr uint32_t shadingAlphaTexture = 0x800000;
inline constexpr uint32_t shadingNoDropShadow = 0x2000000;
inline constexpr uint32_t shadingNoFogEffect = 0x10000000;
inline constexpr uint32_t shadingVertexAlpha = 0x20000000;
inline constexpr uint32_t shadingHeightTexture = 0x40000000;
// The high flag word.
inline constexpr uint32_t shadingMakeBlendAdd = 0x8;
inline constexpr uint32_t shadingEmisiveTarget = 0x10;
inline constexpr uint32_t shadingRefractEnvMapping = 0x40;
inline constexpr uint32_t shadingSpecularMapping = 0x80;
inline constexpr uint32_t shadingNormalizedUVScale = 0x100;
inline constexpr uint32_t shadingGlobalAOTexture = 0x1000;
// nExFlags.
inline constexpr uint32_t shadingExVarietyShade = 1;
inline constexpr uint32_t shadingExBackDiffusion = 2;
inline constexpr uint32_t shadingExSpecularColor = 4;
inline constexpr uint32_t shadingExBorderParam = 8;
inline constexpr uint32_t shadingExBackLight = 16;
inline constexpr uint32_t shadingExRimLight = 32;

struct ZORVIK_API S3DSurfaceAttribute {
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  // The full colour, and the part of it that light falls on.
  ZGLPixelPair colorBase{0xFFFFFF, 0};
  ZGLPixelPair colorShade{0xFFFFFF, 0};
  int32_t nAmbient = 0;
  int32_t nDiffusion = 256;
  int32_t nSpecular = 0;
  int32_t nSpecularSize = 0;
  int32_t nTransparency = 0;
  int32_t nDeepness = 0;
  int32_t nDeepnessPower = 0;
  int32_t nReflection = 0;
  float fpRefraction = 0.0f;
  int32_t nEmission = 0;
  uint32_t nExFlags = 0;
  float cosShadeThreshold = 0.0f;
  float fpToonShadeThreshold = 0.5f;
  float fpToonShadeBrightness = 0.5f;
  uint32_t rgbSpecularColor = 0;
  uint32_t rgbBorderColor = 0;
  float fpBorderThicknessA = 0.0f;
  float fpBorderThicknessB = 1.0f;
  float fpBackLight = 0.0f;
  ZGLPixelPair colorBackLight{0xFFFFFF, 0};
  float fpRimLight = 0.0f;
  float fpRimLightDeepness = 0.1f;
  uint32_t rgbRimLightColor = 0;
  int32_t nBackDiffusion = 0;
};
static_assert(sizeof(S3DSurfaceAttribute) == 124, "scripts hold a surface attribute as 124 bytes");

}  // namespace ZorvikGL
