// The names the default shader's GLSL declares: its vertex attributes and
// uniforms, in the order of the location tables the shader fills after a
// link (and the effect shaders after theirs). A name a program lacks gets
// location -1, which GL ignores on upload.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// X(name) for each vertex attribute, in table order.
#define ZGL_DEFAULT_SHADER_ATTRIBUTES(X) \
  X(a_vVertexPosition) \
  X(a_vVertexNormal) \
  X(a_vVertexMappingX) \
  X(a_vVertexMappingY) \
  X(a_vTextureCoord) \
  X(a_vVertexMulColor) \
  X(a_vVertexAddColor) \
  X(a_vMorphPosition) \
  X(a_vMorphNormal) \
  X(a_vMorphMappingX) \
  X(a_vMorphMappingY) \
  X(a_vMorphTextureCoord) \
  X(a_vMorphMulColor) \
  X(a_vMorphAddColor) \
  X(a_vVertexBoneWeight0) \
  X(a_vVertexBoneWeight4) \
  X(a_vVertexBoneWeight8) \
  X(a_vVertexBoneWeight12) \
  X(a_matInstancingModelView0) \
  X(a_matInstancingModelView1) \
  X(a_matInstancingModelView2) \
  X(a_vInstancingMulColor) \
  X(a_vInstancingAddColor)

// X(name) for each uniform, in table order.
#define ZGL_DEFAULT_SHADER_UNIFORMS(X) \
  X(u_mat4PerspectiveView) \
  X(u_mat4CameraView) \
  X(u_mat3CameraViewForNormal) \
  X(u_mat4ICameraView) \
  X(u_mat3ICameraViewForNormal) \
  X(u_mat4ModelView) \
  X(u_mat3ModelViewForNormal) \
  X(u_fpInverseNormal) \
  X(u_fpBorderOffset) \
  X(u_fpMorphApplication) \
  X(u_nBoneCount) \
  X(u_mat3BoneRotation) \
  X(u_vBoneTranslate) \
  X(u_samplerVertex) \
  X(u_vVertexTextureScale) \
  X(u_bVertexMorphing) \
  X(u_bVertexBoneInstance) \
  X(u_yVertexMorphingFirst) \
  X(u_yNormalMorphingFirst) \
  X(u_yVertexMorphingStride) \
  X(u_yVertexMorphingInstance) \
  X(u_xVertexMorphingInstanceStride) \
  X(u_yVertexBoneWeight) \
  X(u_yVertexBoneIndex) \
  X(u_yVertexBoneMatrix) \
  X(u_yVertexBoneMatrixStride) \
  X(u_yVertexExAttrElements) \
  X(u_xVertexExAttrStride) \
  X(u_vLightAmbientColor) \
  X(u_vLightAmbientColorMul) \
  X(u_countLight) \
  X(u_typeLighting) \
  X(u_vLightColor) \
  X(u_fpLightBrightness) \
  X(u_fpLightAttenuationPower) \
  X(u_vLightPosition) \
  X(u_vLightDirection) \
  X(u_fpLightAngle) \
  X(u_fpLightGradation) \
  X(u_bEnableFog) \
  X(u_rgbFogColor) \
  X(u_zFogNear) \
  X(u_zFogDistance) \
  X(u_iEnableShadowmap) \
  X(u_mat4PerspectiveShadowmap) \
  X(u_mat4ModelViewShadowmap) \
  X(u_samplerShadowmap) \
  X(u_iShadowmapDepthLayer) \
  X(u_vShadowmapUnit) \
  X(u_fpShadowmapFixErrorGap) \
  X(u_fpShadowmapVarErrorGap) \
  X(u_vEffectMulColor) \
  X(u_vEffectAddColor) \
  X(u_fpEffectAlpha) \
  X(u_bMaterialShading) \
  X(u_bMaterialToon) \
  X(u_bMaterialDoubleSide) \
  X(u_iMaterialTriming) \
  X(u_bMaterialNoFogEffect) \
  X(u_bMaterialVertexAlpha) \
  X(u_vMaterialMulColor) \
  X(u_vMaterialAddColor) \
  X(u_vMaterialMulShade) \
  X(u_vMaterialAddShade) \
  X(u_vMaterialSpecularColor) \
  X(u_fMaterialAmbient) \
  X(u_fMaterialDiffusion) \
  X(u_fMaterialBackDiffusion) \
  X(u_fMaterialSpecular) \
  X(u_fMaterialSpecularPow) \
  X(u_fMaterialAlpha) \
  X(u_fMaterialDeepness) \
  X(u_fMaterialDeepnessPow) \
  X(u_fMaterialReflection) \
  X(u_fMaterialEmission) \
  X(u_vMaterialBackLightMul) \
  X(u_vMaterialBackLightAdd) \
  X(u_cosShadeCoefficient) \
  X(u_fpToonShadeThreshold) \
  X(u_fpToonShadeBrightness) \
  X(u_fMaterialRimLight) \
  X(u_fMaterialRimDeepness) \
  X(u_vMaterialRimColor) \
  X(u_bMaterialTexture) \
  X(u_samplerMaterialTexture) \
  X(u_vMaterialTextureScale) \
  X(u_vMaterialTextureBase) \
  X(u_fpLuminousTexture) \
  X(u_samplerLuminousTexture) \
  X(u_vLuminousTextureScale) \
  X(u_vLuminousTextureBase) \
  X(u_typeEnvironmentMapping) \
  X(u_typeEnvironmentRefraction) \
  X(u_fpRefractionRatio) \
  X(u_fpRefractionParam) \
  X(u_samplerEnvironmentCube) \
  X(u_samplerEnvironmentMapping) \
  X(u_samplerViewportMapping) \
  X(u_samplerViewportDepth) \
  X(u_vViewportUnit) \
  X(u_mat3EnvironmentMapping) \
  X(u_vEnvMapingTextureScale) \
  X(u_vEnvMapingTextureBase) \
  X(u_fpNormalTexture) \
  X(u_samplerNormalTexture) \
  X(u_vNormalTextureScale) \
  X(u_vNormalTextureBase) \
  X(u_fpBumpHeight) \
  X(u_samplerHeightTexture) \
  X(u_vHeightTextureScale) \
  X(u_vHeightTextureBase) \
  X(u_bMaterialAlphaTexture) \
  X(u_fpAlphaCoefficient) \
  X(u_fpAlphaBase) \
  X(u_samplerAlphaMapping) \
  X(u_vAlphaMapingTextureScale) \
  X(u_vAlphaMapingTextureBase) \
  X(u_bMaterialSpecularTexture) \
  X(u_samplerSpecularTexture) \
  X(u_vSpecularTextureScale) \
  X(u_vSpecularTextureBase) \
  X(u_bMaterialGlobalAOTexture) \
  X(u_samplerGlobalAOTexture) \
  X(u_bShadowmapMoments) \
  X(u_bFlatColorPairs)

// Indexes of the attribute location table.
struct ZGLDefaultShaderAttribute {
#define ZGL_DEFAULT_SHADER_ENUMERATOR(name) name,
  enum : int { ZGL_DEFAULT_SHADER_ATTRIBUTES(ZGL_DEFAULT_SHADER_ENUMERATOR) count };
};

// Indexes of the uniform location table.
struct ZGLDefaultShaderUniform {
  enum : int { ZGL_DEFAULT_SHADER_UNIFORMS(ZGL_DEFAULT_SHADER_ENUMERATOR) count };
#undef ZGL_DEFAULT_SHADER_ENUMERATOR
};

ZORVIK_API extern const char* const g_defaultShaderAttributeNames[ZGLDefaultShaderAttribute::count];
ZORVIK_API extern const char* const g_defaultShaderUniformNames[ZGLDefaultShaderUniform::count];
// The GL error check's label of each uniform's upload: "glUniform(name)".
ZORVIK_API extern const char* const g_defaultShaderUniformLabels[ZGLDefaultShaderUniform::count];

// Fills both tables from the linked program (no GL error check: a missing
// name is no error).
ZORVIK_API void zglGetDefaultShaderLocations(uint32_t program, int32_t (&attributes)[ZGLDefaultShaderAttribute::count],
                                             int32_t (&uniforms)[ZGLDefaultShaderUniform::count]);

// What the program's material lookup reads: the texture target its
// sampler takes (GL_TEXTURE_2D, GL_TEXTURE_3D or GL_TEXTURE_2D_ARRAY;
// GL_TEXTURE_2D without the sampler) and the location of the lookup's
// third coordinate, u_fpMaterialTextureZ (-1 without one). Neither is in
// the table: only programs of volume or layered lookups declare them.
struct ZGLMaterialTextureLookup {
  uint32_t target;
  int32_t zLocation;
};
ZORVIK_API ZGLMaterialTextureLookup zglGetMaterialTextureLookup(uint32_t program);

}  // namespace ZorvikGL
