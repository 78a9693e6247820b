// ZorvikGL::S3DSurfaceAttribute: how one side of a material shades: its
// 64-bit switch word, base and shade colours, the factors in 1/256 units,
// toon, outline, back-light and rim-light values. Scripts and model files
// hold the same 124 bytes (the 64-bit word first, then 29 four-byte values,
// packed to four bytes), so the layout never changes.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_pixel_pair.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

// The surface flag word flagsShading. The shading method is the field of
// bits 1 to 3.
inline constexpr uint64_t shadingMethodNothing = 0;
inline constexpr uint64_t shadingMethodGouraud = 0x2;
inline constexpr uint64_t shadingMethodPhong = 0x4;
inline constexpr uint64_t shadingMethodToon = 0x8;
inline constexpr uint64_t shadingMethodMask = 0xE;
inline constexpr uint64_t shadingRayShadowing = 0x10;
inline constexpr uint64_t shadingRayReflecting = 0x20;
inline constexpr uint64_t shadingRayRefracting = 0x40;
inline constexpr uint64_t shadingTextureTiling = 0x100;
inline constexpr uint64_t shadingTextureTriming = 0x200;
inline constexpr uint64_t shadingTextureSmoothing = 0x400;
inline constexpr uint64_t shadingTextureDithering = 0x800;
inline constexpr uint64_t shadingTextureMapping = 0x1000;
inline constexpr uint64_t shadingEnvironmentMapping = 0x2000;
inline constexpr uint64_t shadingGEnvironmentMapping = 0x4000;
inline constexpr uint64_t shadingNormalTexture = 0x8000;
inline constexpr uint64_t shadingSingleSidePlane = 0x10000;
inline constexpr uint64_t shadingNoZBuffer = 0x20000;
inline constexpr uint64_t shadingZBufferNoWrite = 0x40000;
inline constexpr uint64_t shadingDrawOffsetBorder = 0x80000;
inline constexpr uint64_t shadingHintPriority0 = 0;
inline constexpr uint64_t shadingHintPriority1 = 0x100000;
inline constexpr uint64_t shadingHintPriority2 = 0x200000;
inline constexpr uint64_t shadingHintPriority3 = 0x300000;
inline constexpr uint64_t shadingHintMask = 0x300000;
inline constexpr int shadingHintShifter = 20;
inline constexpr uint64_t shadingLuminousTexture = 0x400000;
inline constexpr uint64_t shadingAlphaTexture = 0x800000;
inline constexpr uint64_t shadingNoShadowObject = 0x1000000;
inline constexpr uint64_t shadingNoDropShadow = 0x2000000;
inline constexpr uint64_t shadingNoReflectObject = 0x4000000;
inline constexpr uint64_t shadingGlobalReflectObject = 0x8000000;
inline constexpr uint64_t shadingNoFogEffect = 0x10000000;
inline constexpr uint64_t shadingVertexAlpha = 0x20000000;
inline constexpr uint64_t shadingHeightTexture = 0x40000000;
inline constexpr uint64_t shadingHintNoZSort = 0x200000000;
inline constexpr uint64_t shadingMeshSurfaceOffset = 0x400000000;
inline constexpr uint64_t shadingMakeBlendAdd = 0x800000000;
inline constexpr uint64_t shadingEmisiveTarget = 0x1000000000;
inline constexpr uint64_t shadingNoDrawOffsetBorder = 0x2000000000;
inline constexpr uint64_t shadingRefractEnvMapping = 0x4000000000;
inline constexpr uint64_t shadingSpecularMapping = 0x8000000000;
inline constexpr uint64_t shadingNormalizedUVScale = 0x10000000000;
inline constexpr uint64_t shadingNoColorEffect = 0x20000000000;
inline constexpr uint64_t shadingGlobalAOLightmap = 0x100000000000;
inline constexpr uint64_t shadingAppExtension1 = 0x1000000000000;
inline constexpr uint64_t shadingAppExtension2 = 0x2000000000000;
inline constexpr uint64_t shadingAppExtension3 = 0x4000000000000;
inline constexpr uint64_t shadingAppExtension4 = 0x8000000000000;
// The bits a texture kind switches on (S3DMaterial::GetTextureFlag).
inline constexpr uint64_t shadingAllLocalTextureMask = 0x108040C0B000;

// The extended flag word nExFlags.
inline constexpr uint32_t shadingExVarietyShade = 0x1;
inline constexpr uint32_t shadingExBackDiffusion = 0x2;
inline constexpr uint32_t shadingExSpecularColor = 0x4;
inline constexpr uint32_t shadingExBorderParam = 0x8;
inline constexpr uint32_t shadingExBackLight = 0x10;
inline constexpr uint32_t shadingExRimLight = 0x20;

// The halves of a flag word, for code that keeps them apart (GL uniforms).
constexpr uint32_t ShadingLowWord(uint64_t flags) { return uint32_t(flags); }
constexpr uint32_t ShadingHighWord(uint64_t flags) { return uint32_t(flags >> 32); }

#pragma pack(push, 4)
struct ZORVIK_API S3DSurfaceAttribute {
  uint64_t flagsShading = 0;
  ZGLPixelPair colorBase{0xFFFFFF, 0};
  ZGLPixelPair colorShade{0, 0};
  int32_t nAmbient = 0;
  int32_t nDiffusion = 0;
  int32_t nSpecular = 0;
  int32_t nSpecularSize = 0;
  int32_t nTransparency = 0;
  int32_t nDeepness = 0;
  int32_t nDeepnessPower = 256;
  int32_t nReflection = 0;
  float fpRefraction = 0.0f;
  int32_t nEmission = 0;
  uint32_t nExFlags = 0;
  float cosShadeThreshold = 0.0f;
  float fpToonShadeThreshold = 0.5f;
  float fpToonShadeBrightness = 0.5f;
  uint32_t rgbSpecularColor = 0xFFFFFF;
  uint32_t rgbBorderColor = 0;
  float fpBorderThicknessA = 1.0f;
  float fpBorderThicknessB = 0.0f;
  float fpBackLight = 0.0f;
  ZGLPixelPair colorBackLight{0xFFFFFF, 0};
  float fpRimLight = 0.0f;
  float fpRimLightDeepness = 0.1f;
  uint32_t rgbRimLightColor = 0xFFFFFF;
  int32_t nBackDiffusion = 0;

  // Every field from the attributes of an "attribute" element: flag words
  // by name lists, colours in hexadecimal, integers in decimal, the rest as
  // reals. A missing or unparsable attribute, or a flag text longer than
  // the limits header allows (traced), gives the default. Always 0.
  int ReadXMLAttributes(SSystem::SXMLDocument& element);
  // All thirty attributes, always, in the reading order. Bits that no flag
  // name covers (bit 0 among them) are not written. Always 0.
  int WriteXMLAttributes(SSystem::SXMLDocument& element) const;
};
#pragma pack(pop)
static_assert(sizeof(S3DSurfaceAttribute) == 124, "scripts and files hold a surface attribute as 124 bytes");

}  // namespace ZorvikGL
