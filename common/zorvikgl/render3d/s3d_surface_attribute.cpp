// The surface attribute's XML form: its ordered flag tables and the thirty
// attributes in their fixed order.
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL {
namespace {

using NamedValue = SSystem::SXMLDocument::NAMED_VALUE;

// The flag word's names in their order: the writer walks it greedily, so
// the order decides which names a value is written with.
constexpr NamedValue kSurfaceShadingNames[] = {
    {u"no_shading", shadingMethodNothing},
    {u"gouraud_shading", shadingMethodGouraud},
    {u"phong_shading", shadingMethodPhong},
    {u"toon_shading", shadingMethodToon},
    {u"ray_shadowing", shadingRayShadowing},
    {u"ray_reflecting", shadingRayReflecting},
    {u"ray_refracting", shadingRayRefracting},
    {u"texture_tiling", shadingTextureTiling},
    {u"texture_triming", shadingTextureTriming},
    {u"texture_smoothing", shadingTextureSmoothing},
    {u"texture_dithering", shadingTextureDithering},
    {u"texture_mapping", shadingTextureMapping},
    {u"environment_mapping", shadingEnvironmentMapping},
    {u"global_environment_mapping", shadingGEnvironmentMapping},
    {u"normal_texture", shadingNormalTexture},
    {u"luminous_texture", shadingLuminousTexture},
    {u"alpha_texture", shadingAlphaTexture},
    {u"height_texture", shadingHeightTexture},
    {u"refract_env_mapping", shadingRefractEnvMapping},
    {u"specular_mapping", shadingSpecularMapping},
    {u"global_ao_lightmap", shadingGlobalAOLightmap},
    {u"normalized_uv", shadingNormalizedUVScale},
    {u"single_side", shadingSingleSidePlane},
    {u"no_zbuffer", shadingNoZBuffer},
    {u"no_write_zbuffer", shadingZBufferNoWrite},
    {u"offset_border", shadingDrawOffsetBorder},
    {u"surface_offset", shadingMeshSurfaceOffset},
    {u"hint_of_unknown", shadingHintPriority0},
    {u"hint_of_full_alpha", shadingHintPriority1},
    {u"hint_of_alpha", shadingHintPriority2},
    {u"hint_of_half_alpha", shadingHintPriority3},
    {u"hint_no_z_soft", shadingHintNoZSort},
    {u"no_shadow_object", shadingNoShadowObject},
    {u"no_drop_shadow", shadingNoDropShadow},
    {u"no_reflect_object", shadingNoReflectObject},
    {u"global_reflect_object", shadingGlobalReflectObject},
    {u"no_fog_effect", shadingNoFogEffect},
    {u"vertex_alpha", shadingVertexAlpha},
    {u"blend_add", shadingMakeBlendAdd},
    {u"emisive_target", shadingEmisiveTarget},
    {u"no_offset_border", shadingNoDrawOffsetBorder},
    {u"no_color_effect", shadingNoColorEffect},
    {u"app_extension1", shadingAppExtension1},
    {u"app_extension2", shadingAppExtension2},
    {u"app_extension3", shadingAppExtension3},
    {u"app_extension4", shadingAppExtension4},
    {nullptr, 0},
};

// Each name has one bit of its own, from 0x1 to 0x20, so 0x21 is variety_shade with rim_light
// whatever the order of the rows. The null name ends the list and must stay last.
constexpr NamedValue kSurfaceExNames[] = {
    {u"variety_shade", shadingExVarietyShade}, {u"back_diffusion", shadingExBackDiffusion},
    {u"specular_color", shadingExSpecularColor}, {u"border_param", shadingExBorderParam},
    {u"back_light", shadingExBackLight},       {u"rim_light", shadingExRimLight},
    {nullptr, 0},
};

// A flag attribute by its names; a text past the cap is refused (traced)
// and reads as 0.
uint64_t SurfaceFlags(const SSystem::SXMLDocument& element, const char16_t* name, const NamedValue* table) {
  // The raw attribute is looked up first because its length has to be known before the text is
  // parsed. A missing attribute gives null here and passes on to the parse below, which has 0 as
  // its fallback.
  const auto* value = element.FindAttribute(name);
  // A text exactly as long as the cap is still parsed; one unit more refuses the whole list, not
  // just its tail. Only this flag word becomes 0, and the caller goes on with the other
  // attributes.
  if (value != nullptr && value->m_strText.GetLength() > SSystem::kMaxXMLFlagTextUnits) {
    SSystem::Trace("failed to GetAttrFlags at S3DSurfaceAttribute::ReadXMLAttributes\n");
    return 0;
  }
  return element.GetAttrFlags(name, table, 0);
}

// Reads a colour. The cast keeps the low 32 bits, so a parsed 0x100FFFFFF would be stored as
// 0xFFFFFF.
uint32_t SurfaceHex(SSystem::SXMLDocument& element, const char16_t* name, uint32_t fallback) {
  return uint32_t(element.GetAttrHexInteger(name, fallback));
}

// Reads a signed factor and does not clamp it: in 1/256 units 128 is one half, and 300 stays 300
// although it is above one.
int32_t SurfaceInteger(SSystem::SXMLDocument& element, const char16_t* name, int32_t fallback) {
  return int32_t(element.GetAttrInteger(name, fallback));
}

// Reads a real as a float. A default such as 0.1f comes back exactly, since widening a float to
// double and narrowing it again loses nothing.
float SurfaceReal(SSystem::SXMLDocument& element, const char16_t* name, float fallback) {
  return float(element.GetAttrReal(name, fallback));
}

}  // namespace

int S3DSurfaceAttribute::ReadXMLAttributes(SSystem::SXMLDocument& e) {
  // The fallbacks come from a fresh object, not from this one, so reading into an attribute
  // already in use resets each field the element lacks instead of keeping its old value.
  const S3DSurfaceAttribute d;
  flagsShading = SurfaceFlags(e, u"flags", kSurfaceShadingNames);
  // Narrowing to 32 bits loses no named flag, as the highest one in the table is 0x20.
  nExFlags = uint32_t(SurfaceFlags(e, u"ex_flags", kSurfaceExNames));
  // The multiplier comes first in each pair and the addend second. Without attributes the base
  // colour is 0xFFFFFF and 0, while the shade colour below is 0 and 0.
  colorBase = {SurfaceHex(e, u"color_mul", d.colorBase.rgbMul), SurfaceHex(e, u"color_add", d.colorBase.rgbAdd)};
  colorShade = {SurfaceHex(e, u"shade_mul", d.colorShade.rgbMul), SurfaceHex(e, u"shade_add", d.colorShade.rgbAdd)};
  nAmbient = SurfaceInteger(e, u"ambient", d.nAmbient);
  nDiffusion = SurfaceInteger(e, u"diffusion", d.nDiffusion);
  nSpecular = SurfaceInteger(e, u"specular", d.nSpecular);
  nSpecularSize = SurfaceInteger(e, u"specular_size", d.nSpecularSize);
  nTransparency = SurfaceInteger(e, u"transparency", d.nTransparency);
  nDeepness = SurfaceInteger(e, u"deepness", d.nDeepness);
  // This default is 256, not 0 as for the other integer factors, so an element without
  // deepness_pow gets a full 1.0 in 1/256 units.
  nDeepnessPower = SurfaceInteger(e, u"deepness_pow", d.nDeepnessPower);
  nReflection = SurfaceInteger(e, u"reflection", d.nReflection);
  fpRefraction = SurfaceReal(e, u"refraction", d.fpRefraction);
  nEmission = SurfaceInteger(e, u"emission", d.nEmission);
  cosShadeThreshold = SurfaceReal(e, u"shade_threshold", d.cosShadeThreshold);
  fpToonShadeThreshold = SurfaceReal(e, u"toon_shade_threshold", d.fpToonShadeThreshold);
  fpToonShadeBrightness = SurfaceReal(e, u"toon_shade_brightness", d.fpToonShadeBrightness);
  // This field is last in the struct but is read here, because attributes are found by name and
  // their order need not follow the memory layout.
  nBackDiffusion = SurfaceInteger(e, u"back_diffusion", d.nBackDiffusion);
  rgbSpecularColor = SurfaceHex(e, u"specular_color", d.rgbSpecularColor);
  rgbBorderColor = SurfaceHex(e, u"border_color", d.rgbBorderColor);
  fpBorderThicknessA = SurfaceReal(e, u"border_thickness_a", d.fpBorderThicknessA);
  fpBorderThicknessB = SurfaceReal(e, u"border_thickness_b", d.fpBorderThicknessB);
  fpBackLight = SurfaceReal(e, u"back_light", d.fpBackLight);
  colorBackLight = {SurfaceHex(e, u"back_light_mul", d.colorBackLight.rgbMul),
                    SurfaceHex(e, u"back_light_add", d.colorBackLight.rgbAdd)};
  fpRimLight = SurfaceReal(e, u"rim_light", d.fpRimLight);
  fpRimLightDeepness = SurfaceReal(e, u"rim_light_deepness", d.fpRimLightDeepness);
  rgbRimLightColor = SurfaceHex(e, u"rim_color", d.rgbRimLightColor);
  // The result does not tell whether fallbacks were used; a caller that must know has to look at
  // the element itself.
  return 0;
}

// Nothing is left out for being equal to its default, so a written element does not depend on the
// reader's fallbacks. Names and number forms must match ReadXMLAttributes: a field added on one
// side only would come back as its default.
int S3DSurfaceAttribute::WriteXMLAttributes(SSystem::SXMLDocument& e) const {
  // The greedy walk follows the table order. For hint bits 0x300000 it meets hint_of_full_alpha
  // (0x100000) and hint_of_alpha (0x200000) before hint_of_half_alpha, and those two already cover
  // both bits.
  e.SetAttrFlags(u"flags", kSurfaceShadingNames, flagsShading);
  e.SetAttrFlags(u"ex_flags", kSurfaceExNames, nExFlags);
  e.SetAttrHexInteger(u"color_mul", colorBase.rgbMul);
  e.SetAttrHexInteger(u"color_add", colorBase.rgbAdd);
  e.SetAttrHexInteger(u"shade_mul", colorShade.rgbMul);
  e.SetAttrHexInteger(u"shade_add", colorShade.rgbAdd);
  e.SetAttrInteger(u"ambient", nAmbient);
  e.SetAttrInteger(u"diffusion", nDiffusion);
  e.SetAttrInteger(u"specular", nSpecular);
  e.SetAttrInteger(u"specular_size", nSpecularSize);
  e.SetAttrInteger(u"transparency", nTransparency);
  e.SetAttrInteger(u"deepness", nDeepness);
  e.SetAttrInteger(u"deepness_pow", nDeepnessPower);
  // Reflection and emission are made unsigned before the call, unlike the other integers: -1 is
  // passed as 4294967295. The reader's cast to int32_t turns that number back into -1.
  e.SetAttrInteger(u"reflection", uint32_t(nReflection));
  e.SetAttrReal(u"refraction", fpRefraction);
  e.SetAttrInteger(u"emission", uint32_t(nEmission));
  e.SetAttrReal(u"shade_threshold", cosShadeThreshold);
  e.SetAttrReal(u"toon_shade_threshold", fpToonShadeThreshold);
  e.SetAttrReal(u"toon_shade_brightness", fpToonShadeBrightness);
  e.SetAttrInteger(u"back_diffusion", nBackDiffusion);
  // The colour is written whether or not its bit in ex_flags is set, as are the border, back-light
  // and rim-light values below, so a switched-off effect keeps its settings through a save and
  // load.
  e.SetAttrHexInteger(u"specular_color", rgbSpecularColor);
  e.SetAttrHexInteger(u"border_color", rgbBorderColor);
  e.SetAttrReal(u"border_thickness_a", fpBorderThicknessA);
  e.SetAttrReal(u"border_thickness_b", fpBorderThicknessB);
  e.SetAttrReal(u"back_light", fpBackLight);
  e.SetAttrHexInteger(u"back_light_mul", colorBackLight.rgbMul);
  e.SetAttrHexInteger(u"back_light_add", colorBackLight.rgbAdd);
  e.SetAttrReal(u"rim_light", fpRimLight);
  e.SetAttrReal(u"rim_light_deepness", fpRimLightDeepness);
  e.SetAttrHexInteger(u"rim_color", rgbRimLightColor);
  return 0;
}

}  // namespace ZorvikGL
