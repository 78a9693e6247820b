// The default shader's materials: shading switches, blend, culling and
// depth through the context's state cache, the colour and factor uniforms
// (each uploaded only when it changes), the shadow switch, the effect colour
// and the outline pass.
#include <cmath>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

namespace {

using U = ZGLDefaultShaderUniform;

// A packed colour's channel minus another's, over 255 (may be negative).
float MaterialChannelDifference(uint32_t a, uint32_t b, int shift) {
  // The bytes become signed before the subtraction; unsigned ones would wrap. A channel of 0x40
  // minus one of 0xC0 gives -128 / 255, about -0.502.
  return float(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) / 255.0f;
}

}  // namespace

// Brings the program's material uniforms and the members that mirror them to one known state. The
// program has to be the current one, as glUniform calls write into that.
void ZGLOpenGLDefaultShader::UploadMaterialStartValues() {
  for (const int u : {U::u_bMaterialShading, U::u_bMaterialToon, U::u_iMaterialTriming, U::u_bMaterialNoFogEffect,
                      U::u_bMaterialVertexAlpha, U::u_bMaterialDoubleSide, U::u_bMaterialTexture, U::u_bFlatColorPairs,
                      U::u_typeEnvironmentMapping, U::u_typeEnvironmentRefraction, U::u_bMaterialAlphaTexture,
                      U::u_bMaterialSpecularTexture, U::u_bMaterialGlobalAOTexture}) {
    Uniform1i(u, 0);
  }
  Uniform3f(U::u_vMaterialMulColor, 1, 1, 1);
  for (const int u : {U::u_vMaterialAddColor, U::u_vMaterialMulShade, U::u_vMaterialAddShade,
                      U::u_vMaterialBackLightMul, U::u_vMaterialBackLightAdd}) {
    Uniform3f(u, 0, 0, 0);
  }
  Uniform3f(U::u_vMaterialSpecularColor, 1, 1, 1);
  Uniform3f(U::u_vMaterialRimColor, 1, 1, 1);
  for (const int u : {U::u_fMaterialAmbient, U::u_fMaterialBackDiffusion, U::u_fMaterialSpecular,
                      U::u_fMaterialDeepness, U::u_fMaterialReflection, U::u_fMaterialEmission,
                      U::u_fMaterialRimLight, U::u_fpLuminousTexture, U::u_fpRefractionRatio,
                      U::u_fpNormalTexture, U::u_fpBumpHeight, U::u_fpAlphaBase}) {
    Uniform1f(u, 0.0f);
  }
  for (const int u : {U::u_fMaterialDiffusion, U::u_fMaterialSpecularPow, U::u_fMaterialAlpha,
                      U::u_fMaterialDeepnessPow, U::u_fpRefractionParam, U::u_fpAlphaCoefficient}) {
    Uniform1f(u, 1.0f);
  }
  Uniform2f(U::u_cosShadeCoefficient, 1.0f, 0.0f);
  Uniform2f(U::u_vViewportUnit, 0.0f, 0.0f);
  Uniform1f(U::u_fpToonShadeThreshold, 0.5f);
  Uniform1f(U::u_fpToonShadeBrightness, 0.5f);
  Uniform1f(U::u_fMaterialRimDeepness, 0.1f);
  static constexpr float kEnvironmentIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  g_gl.glUniformMatrix3fv(m_uniformLocations[U::u_mat3EnvironmentMapping], 1, GL_FALSE, kEnvironmentIdentity);
  zglTraceGLError(g_defaultShaderUniformLabels[U::u_mat3EnvironmentMapping]);
  // Mirrors the identity just uploaded, with a fourth column of zeros that the 3 by 3 uniform does
  // not have.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      m_matEnvironmentCache[r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  // NaN equals nothing, not even itself, so the next comparison with the cached value fails and
  // the sampler is uploaded.
  for (const int sampler : {U::u_samplerEnvironmentCube, U::u_samplerEnvironmentMapping, U::u_samplerViewportMapping}) {
    m_uniformCache[sampler].v[0] = NAN;
  }
  PointEnvironmentSamplers(false, -1, 0);
  m_fpMaterialTextureZ = NAN;
  // SetEffectColor uploads only what differs from these three, so they must agree with what the
  // program holds: white, nothing added and full opacity.
  m_rgbEffectMul = 0xFFFFFF;
  m_rgbEffectAdd = 0;
  m_nEffectTransparency = 0;
  // A null surface with both flag words at all ones means that nothing is applied. ApplyMaterial
  // tests for just this combination when it is given no material.
  m_pAppliedSurface = nullptr;
  m_nAppliedFlags = uint32_t(-1);
  m_nAppliedFlags2 = uint32_t(-1);
  // The other variants keep records of their own, and these are cleared too, so that none skips
  // its next material because of an old one.
  for (const auto& [features, variant] : m_variants) {
    if (variant != nullptr) {
      variant->ForgetAppliedMaterial();
    }
  }
}

// Collects the program features a material needs. Without a material nothing can be ruled out, so
// every feature named in this method is asked for.
uint32_t ZGLOpenGLDefaultShader::MaterialFeatures(const S3DMaterial* material) {
  if (material == nullptr) {
    return fragmentSurfaceMaps | fragmentBackLight | fragmentSpecular | fragmentRimLight | fragmentToon |
           fragmentTexture | fragmentDeepness | fragmentTrimming | vertexBorderOffset | vertexDeformation;
  }
  // A 64-bit mask, because flagsShading is wider than one word: ApplyMaterial splits it into a low
  // and a high half.
  static constexpr uint64_t kSurfaceMaps = shadingEnvironmentMapping | shadingGEnvironmentMapping |
                                           shadingNormalTexture | shadingLuminousTexture | shadingAlphaTexture |
                                           shadingHeightTexture | shadingRefractEnvMapping | shadingSpecularMapping |
                                           shadingGlobalAOLightmap;
  uint32_t features = 0;
  // Both sides are joined because the outline and back-side passes draw the back surface with the
  // same program as the front.
  for (const S3DSurfaceAttribute* surface : {&material->front, &material->back}) {
    features |= (surface->flagsShading & kSurfaceMaps) != 0 ? uint32_t(fragmentSurfaceMaps) : 0u;
    features |= (surface->nExFlags & shadingExBackLight) != 0 ? uint32_t(fragmentBackLight) : 0u;
    features |= surface->nSpecular > 0 ? uint32_t(fragmentSpecular) : 0u;
    // The flag alone is not enough: a rim light of strength 0 shows nothing and does not call for
    // the feature.
    features |= (surface->nExFlags & shadingExRimLight) != 0 && surface->fpRimLight > 0.0f ? uint32_t(fragmentRimLight) : 0u;
    features |= (surface->flagsShading & shadingMethodToon) != 0 ? uint32_t(fragmentToon) : 0u;
    features |= (surface->flagsShading & shadingTextureMapping) != 0 ? uint32_t(fragmentTexture) : 0u;
    features |= surface->nDeepness != 0 ? uint32_t(fragmentDeepness) : 0u;
    features |= (surface->flagsShading & shadingTextureTriming) != 0 ? uint32_t(fragmentTrimming) : 0u;
  }
  // The outline pass is drawn trimmed and pushed out.
  features |= (material->front.flagsShading & shadingDrawOffsetBorder) != 0
                  ? uint32_t(fragmentTrimming | vertexBorderOffset)
                  : 0u;
  return features;
}

// Samplers 0 and 1 go to units 2 and 3, and sampler 2 to unit 5, so unit 4 is left out; sampler 31
// gets unit 34. An index of 32 or more yields unit 0.
uint32_t ZGLOpenGLDefaultShader::GetTextureUnit(uint32_t samplerIndex) const {
  if (samplerIndex >= 32) {
    return 0;
  }
  return samplerIndex < 2 ? samplerIndex + 2 : samplerIndex + 3;
}

// Unbinds nothing: only the records are cleared, so that the next ApplyMaterial goes through in
// full.
void ZGLOpenGLDefaultShader::ForgetAppliedMaterial() {
  GetContext()->SetUploadTextureUnit(0);
  m_pAppliedSurface = nullptr;
  m_nAppliedFlags = uint32_t(-1);
  m_nAppliedFlags2 = uint32_t(-1);
}

// Applies one side of a material, skipping the work when the same side was the last applied. The
// clear masks act before the set masks, so a bit named in both ends up set.
void ZGLOpenGLDefaultShader::ApplyMaterial(const S3DMaterial* material, bool backSide, uint32_t clearFlags,
                                           uint32_t clearFlags2, uint32_t setFlags, uint32_t setFlags2) {
  if (material == nullptr) {
    // The textures are taken off only if something was applied since the last reset. Blend,
    // culling and depth stay as the previous draw left them.
    if (m_pAppliedSurface != nullptr || m_nAppliedFlags != uint32_t(-1) || m_nAppliedFlags2 != uint32_t(-1)) {
      BindMaterialTexture(nullptr, nullptr, 0, 0);
      BindLuminousTexture(2, nullptr, 0, 0, 0, 0.0f);
      BindEnvironmentTexture(2, nullptr, 0, false, nullptr);
      BindRefractionTexture(2, nullptr, 0, false, nullptr, 0.0f);
      BindViewportDepthTexture(2, nullptr, false);
      BindNormalTexture(2, nullptr, 0, 0, 0, 0.0f);
      BindHeightTexture(2, nullptr, 0, 0, 0, 0.0f);
      BindAlphaTexture(2, nullptr, 0, 0, 0, 1.0f, 0.0f);
      BindSpecularTexture(2, nullptr, 0, 0, 0);
      BindGlobalAOTexture(2, nullptr, 0, 0);
    }
    GetContext()->SetUploadTextureUnit(0);
    m_pAppliedSurface = nullptr;
    m_nAppliedFlags = uint32_t(-1);
    m_nAppliedFlags2 = uint32_t(-1);
    return;
  }
  const S3DSurfaceAttribute& surface = material->Surface(backSide);
  const uint32_t flags = (ShadingLowWord(surface.flagsShading) & ~clearFlags) | setFlags;
  const uint32_t flags2 = (ShadingHighWord(surface.flagsShading) & ~clearFlags2) | setFlags2;
  // The side drawn counts too (one surface drawn as front and as back side
  // culls differently), and so do the renderers' overrides, which they
  // write directly.
  const uint32_t overrides =
      uint32_t(m_faceCulling & 0xFF) | uint32_t(m_depthMask & 0xFF) << 8 | uint32_t(m_blendMode & 0xFF) << 16;
  // The surface is compared by address, not by contents. A surface whose colours or factors change
  // in place under the same flags is not uploaded again until another one is applied or
  // ForgetAppliedMaterial is called.
  if (&surface == m_pAppliedSurface && flags == m_nAppliedFlags && flags2 == m_nAppliedFlags2 &&
      backSide == m_bAppliedBackSide && overrides == m_nAppliedOverrides) {
    // The sub-texture z is no switch of the surface: it may have moved.
    UploadMaterialTextureZ(*material);
    return;
  }
  m_pAppliedSurface = &surface;
  m_bAppliedBackSide = backSide;
  m_nAppliedOverrides = overrides;
  m_nAppliedFlags = flags;
  m_nAppliedFlags2 = flags2;
  ++GetContext()->FrameCounters().materialSwitches;

  CachedUniform1i(U::u_bMaterialShading, (flags & shadingMethodMask) != 0 ? 1 : 0);
  CachedUniform1i(U::u_bMaterialToon, m_switches.toon || (flags & shadingMethodToon) != 0 ? 1 : 0);
  // 0 is no trimming, 1 plain and 2 dithered. The dithering flag without the trimming flag counts
  // for nothing.
  const int trimming = (flags & shadingTextureTriming) == 0 ? 0 : (flags & shadingTextureDithering) != 0 ? 2 : 1;
  CachedUniform1i(U::u_iMaterialTriming, trimming);
  CachedUniform1i(U::u_bMaterialNoFogEffect, int32_t((flags >> 28) & 1));
  CachedUniform1i(U::u_bMaterialVertexAlpha, int32_t((flags >> 29) & 1));
  g_gl.glEnable(GL_BLEND);
  zglTraceGLError("glEnable(GL_BLEND)");
  ApplyCulling(backSide, flags);
  ApplyDepth(flags);
  ApplyMaterialFactors(surface, flags, flags2);
  // The shadow table is swapped for one of empty slots, each -1, when the surface takes no part in
  // shadows. m_bShadowTableLive remembers which table the program holds, so a run of similar
  // materials uploads nothing.
  if ((flags & shadingNoDropShadow) != 0 && m_bShadowTableLive) {
    int32_t none[kShadowMapSlots];
    for (int32_t& slot : none) {
      slot = -1;
    }
    UploadShadowTable(none);
    m_bShadowTableLive = false;
  } else if ((flags & shadingNoDropShadow) == 0 && !m_bShadowTableLive) {
    UploadShadowTable(m_shadows.slot);
    m_bShadowTableLive = true;
  }
  ApplyMaterialTextures(*material, backSide, flags, flags2);
}

// A renderer's override comes first. By default the back side culls front faces, a single-sided
// front culls back faces, and any other front culls nothing.
void ZGLOpenGLDefaultShader::ApplyCulling(bool backSide, uint32_t flags) {
  ZGLOpenGLContext* context = GetContext();
  int mode = m_faceCulling;
  if (mode == faceCullingDefault) {
    mode = backSide ? faceCullingFront : (flags & shadingSingleSidePlane) != 0 ? faceCullingBack : faceCullingNo;
  }
  if (mode == faceCullingNo) {
    CachedUniform1i(U::u_bMaterialDoubleSide, 1);
    // The culling state belongs to the GL context and outlives a change of program, so it is
    // tracked in the context object and not in this shader.
    if (!context->IsCullingDisabled()) {
      g_gl.glDisable(GL_CULL_FACE);
      zglTraceGLError("glDisable(GL_CULL_FACE)");
      context->SetCullingDisabled(true);
    }
    return;
  }
  CachedUniform1i(U::u_bMaterialDoubleSide, 0);
  if (context->IsCullingDisabled()) {
    g_gl.glEnable(GL_CULL_FACE);
    zglTraceGLError("glEnable(GL_CULL_FACE)");
    context->SetCullingDisabled(false);
  }
  const bool back = mode == faceCullingBack;
  // Reached only while culling is on. Which face to cull survives a spell of disabled culling, so
  // it is compared separately from the switch itself.
  if (context->IsCullBack() != back) {
    g_gl.glCullFace(back ? GL_BACK : GL_FRONT);
    zglTraceGLError("glCullFace");
    context->SetCullBack(back);
  }
}

// Works out one depth state and sets test, function and write mask together. By default the flag
// that turns the depth test off outranks the one that only stops writing.
void ZGLOpenGLDefaultShader::ApplyDepth(uint32_t flags) {
  int mode = m_depthMask;
  if (mode == depthMaskDefault) {
    mode = (flags & shadingNoZBuffer) != 0                                       ? depthMaskNoTest
           : (flags & shadingZBufferNoWrite) != 0 || m_switches.depthNoWrite ? depthMaskNoWrite
                                                                               : depthMaskEnable;
  }
  using C = ZGLOpenGLContext;
  // Any mode other than the three named here turns the depth test off.
  const uint32_t state = mode == depthMaskEnable      ? C::kDepthTestWrite
                         : mode == depthMaskNoWrite   ? C::kDepthTestNoWrite
                         : mode == depthMaskNoWriteGT ? C::kDepthGreaterNoWrite
                                                      : C::kDepthOff;
  ZGLOpenGLContext* context = GetContext();
  if (context->GetDepthMode() == state) {
    return;
  }
  if (state == C::kDepthOff) {
    g_gl.glDisable(GL_DEPTH_TEST);
  } else {
    g_gl.glEnable(GL_DEPTH_TEST);
    // GL_LEQUAL lets a surface drawn again at the same depth pass, as happens when a mesh is drawn
    // a second time over itself.
    g_gl.glDepthFunc(state == C::kDepthGreaterNoWrite ? GL_GREATER : GL_LEQUAL);
  }
  // GL applies this mask to depth clears as well, so a state without writes also holds back a
  // clear of the depth buffer.
  g_gl.glDepthMask(state == C::kDepthTestWrite ? GL_TRUE : GL_FALSE);
  zglTraceGLError("glDepthMask");
  context->SetDepthMode(state);
}

// Most levels here are counted in 256ths and reach the program as fractions, 256 becoming 1.0.
// Each goes through the cached setters, so a change of material sends only the values that differ.
void ZGLOpenGLDefaultShader::ApplyMaterialFactors(const S3DSurfaceAttribute& s, uint32_t, uint32_t flags2) {
  const uint32_t baseMul = s.colorBase.rgbMul, shadeMul = s.colorShade.rgbMul;
  const uint32_t baseAdd = s.colorBase.rgbAdd, shadeAdd = s.colorShade.rgbAdd;
  // The shade colour is what the surface shows without light; light
  // brings the rest of its colour (colour minus shade), as the CPU
  // lighting computes it.
  CachedUniform3f(U::u_vMaterialMulColor, Red(shadeMul), Green(shadeMul), Blue(shadeMul));
  CachedUniform3f(U::u_vMaterialAddColor, Red(shadeAdd), Green(shadeAdd), Blue(shadeAdd));
  // A difference may be negative when the shade is brighter than the base. For a red of 200 over a
  // shade of 50 it is 150 / 255, about 0.588.
  CachedUniform3f(U::u_vMaterialMulShade, MaterialChannelDifference(baseMul, shadeMul, 16),
                  MaterialChannelDifference(baseMul, shadeMul, 8), MaterialChannelDifference(baseMul, shadeMul, 0));
  CachedUniform3f(U::u_vMaterialAddShade, MaterialChannelDifference(baseAdd, shadeAdd, 16),
                  MaterialChannelDifference(baseAdd, shadeAdd, 8), MaterialChannelDifference(baseAdd, shadeAdd, 0));
  const uint32_t specular = (s.nExFlags & shadingExSpecularColor) != 0 ? s.rgbSpecularColor : 0xFFFFFF;
  CachedUniform3f(U::u_vMaterialSpecularColor, Red(specular), Green(specular), Blue(specular));

  // Emission is added to the ambient part, so an ambient of 64 with an emission of 32 gives 0.375.
  // The sum may exceed 1.
  CachedUniform1f(U::u_fMaterialAmbient, float(s.nAmbient + s.nEmission) / 256.0f);
  CachedUniform1f(U::u_fMaterialDiffusion, float(s.nDiffusion) / 256.0f);
  CachedUniform1f(U::u_fMaterialBackDiffusion,
                  (s.nExFlags & shadingExBackDiffusion) != 0 ? float(s.nBackDiffusion) / 256.0f : 0.0f);
  CachedUniform1f(U::u_fMaterialSpecular, float(s.nSpecular) / 256.0f);
  // The highlight's size is turned into an exponent: 32 gives 8, and a larger size a lower
  // exponent and a wider spot. Sizes of 1 or less all give 256, which also avoids a division by
  // zero.
  CachedUniform1f(U::u_fMaterialSpecularPow, 256.0f / float(s.nSpecularSize > 1 ? s.nSpecularSize : 1));
  CachedUniform1f(U::u_fMaterialAlpha, 1.0f - float(s.nTransparency) / 256.0f);
  CachedUniform1f(U::u_fMaterialDeepness, float(s.nDeepness) / 256.0f);
  CachedUniform1f(U::u_fMaterialDeepnessPow, float(s.nDeepnessPower) / 256.0f);
  CachedUniform1f(U::u_fMaterialReflection, float(uint32_t(s.nReflection)) / 256.0f);
  // Either the shader's switch or the surface's flag sends full emission, whatever level the
  // surface has.
  const bool emissive = m_switches.emissiveTarget || (flags2 & ShadingHighWord(shadingEmisiveTarget)) != 0;
  CachedUniform1f(U::u_fMaterialEmission, emissive ? 1.0f : float(s.nEmission) / 256.0f);

  const bool variety = (s.nExFlags & shadingExVarietyShade) != 0;
  const float c = variety ? s.cosShadeThreshold : 0.0f;
  // A threshold of 0.5 gives the pair 2 and 1, and 0 gives 1 and 0, the same as the start values.
  // At 1 the division would be by zero and above it the sign would turn, so a fixed pair is sent.
  if (c < 1.0f) {
    CachedUniform2f(U::u_cosShadeCoefficient, 1.0f / (1.0f - c), c / (1.0f - c));
  } else {
    CachedUniform2f(U::u_cosShadeCoefficient, 1.0f, 1.0f);
  }
  CachedUniform1f(U::u_fpToonShadeThreshold, variety ? s.fpToonShadeThreshold : 0.5f);
  CachedUniform1f(U::u_fpToonShadeBrightness, variety ? s.fpToonShadeBrightness : 0.5f);

  // Stays black unless the flag is set, so a surface without back light clears what the one before
  // it uploaded.
  ZGLPixelPair back{0, 0};
  if ((s.nExFlags & shadingExBackLight) != 0) {
    long w = std::lround(double(s.fpBackLight) * 256.0);
    // The weight must lie between 0 and 256: a back light of 0.5 becomes 128, and 1.5 becomes 384
    // and is cut to 256.
    w = w < 0 ? 0 : w > 256 ? 256 : w;
    s.colorBackLight.Scale(back, unsigned(w));
  }
  CachedUniform3f(U::u_vMaterialBackLightMul, Red(back.rgbMul), Green(back.rgbMul), Blue(back.rgbMul));
  CachedUniform3f(U::u_vMaterialBackLightAdd, Red(back.rgbAdd), Green(back.rgbAdd), Blue(back.rgbAdd));

  const bool rim = (s.nExFlags & shadingExRimLight) != 0;
  // Without the flag the start values are sent again, strength 0, depth 0.1 and white, so nothing
  // of the previous material's rim light remains.
  CachedUniform1f(U::u_fMaterialRimLight, rim ? s.fpRimLight : 0.0f);
  CachedUniform1f(U::u_fMaterialRimDeepness, rim ? s.fpRimLightDeepness : 0.1f);
  const uint32_t rimColor = rim ? s.rgbRimLightColor : 0xFFFFFF;
  CachedUniform3f(U::u_vMaterialRimColor, Red(rimColor), Green(rimColor), Blue(rimColor));
}

// A null effect means white with nothing added. The top byte of each colour is dropped before
// comparing, so it has no influence; opacity comes from transparency alone.
void ZGLOpenGLDefaultShader::SetEffectColor(const ZGLPixelPair* effect, uint32_t transparency) {
  const uint32_t mul = effect != nullptr ? effect->rgbMul & 0xFFFFFF : 0xFFFFFF;
  const uint32_t add = effect != nullptr ? effect->rgbAdd & 0xFFFFFF : 0;
  if (mul != m_rgbEffectMul) {
    UniformRGB(U::u_vEffectMulColor, mul);
    m_rgbEffectMul = mul;
  }
  if (add != m_rgbEffectAdd) {
    UniformRGB(U::u_vEffectAddColor, add);
    m_rgbEffectAdd = add;
  }
  if (transparency != m_nEffectTransparency) {
    // Transparency runs from 0, opaque, to 256, invisible: 64 gives 0.75. Larger values stay at 0
    // instead of wrapping in the unsigned subtraction.
    const float alpha = transparency == 0     ? 1.0f
                        : transparency < 256 ? float(256 - transparency) / 256.0f
                                              : 0.0f;
    Uniform1f(U::u_fpEffectAlpha, alpha);
    m_nEffectTransparency = transparency;
  }
}

// Called once to set up the outline pass and again with on false to end it. Ending it leaves the
// effect colour alone, so the caller must set that again; distance, effect and surface are not
// read then.
void ZGLOpenGLDefaultShader::SetOffsetBorderPass(float distance, bool on, const ZGLPixelPair& effect,
                                                 const S3DSurfaceAttribute& surface) {
  if (!on) {
    m_fpInverseNormal = 1.0f;
    Uniform1f(U::u_fpInverseNormal, 1.0f);
    Uniform1f(U::u_fpBorderOffset, 0.0f);
    return;
  }
  uint32_t color = m_rgbBorderColor;
  float a = m_fpBorderCoefficientA, b = m_fpBorderCoefficientB;
  // A surface with its own border settings replaces colour and both thickness values together, not
  // one by one.
  if ((surface.nExFlags & shadingExBorderParam) != 0) {
    color = surface.rgbBorderColor;
    a = surface.fpBorderThicknessA;
    b = surface.fpBorderThicknessB;
  }
  // The multiplier is 0 and the border colour is the added part, so the material's own colours
  // drop out. The effect's added colour is still worked into the border's.
  const uint32_t add = ZGLColorEffect{0, color}.Apply(effect.rgbAdd) & 0xFFFFFF;
  Uniform3f(U::u_vEffectMulColor, 0, 0, 0);
  UniformRGB(U::u_vEffectAddColor, add);
  // The uploads above go round SetEffectColor, so its records are updated by hand; otherwise it
  // could take the mesh's colour for already set and leave the border's in place.
  m_rgbEffectMul = 0;
  m_rgbEffectAdd = add;
  // The member is kept as well as the uniform, because DrawEachInstance reads it to keep the
  // normals turned for each instance.
  m_fpInverseNormal = -1.0f;
  Uniform1f(U::u_fpInverseNormal, -1.0f);
  // Without a screen distance the width cannot grow with the distance.
  const float screen = m_screenParameters[2];
  // The width is a part that grows with distance plus the constant b: with a = 2, a screen
  // distance of 800, a distance of 400 and b = 1 it is 1 + 1, sent as -2. The minus sign goes with
  // the normals turned just above.
  Uniform1f(U::u_fpBorderOffset, -((screen != 0.0f ? a / screen * distance : 0.0f) + b));
}

}  // namespace ZorvikGL
