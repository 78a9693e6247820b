// The built-in effect shaders: their parameters, start values and setters.
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/zgl_image.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_variant.h"

namespace ZorvikGL {

// Each entry gives the class, its name as a string and its parent, and these must agree with the
// class declaration. The 5x5 depth filter is the one whose parent is the compute shader class and
// not ZGLOpenGLEffectShader.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLEffectShader, "ZorvikGL::ZGLOpenGLEffectShader", ZGLOpenGLCustomShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLDrawWithDepthShader, "ZorvikGL::ZGLOpenGLDrawWithDepthShader",
                            ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLGaussianBlurShader, "ZorvikGL::ZGLOpenGLGaussianBlurShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLGaussianRadialBlurShader, "ZorvikGL::ZGLOpenGLGaussianRadialBlurShader",
                            ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLDepthBlenderShader, "ZorvikGL::ZGLOpenGLDepthBlenderShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLDelayLightShader, "ZorvikGL::ZGLOpenGLDelayLightShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLSSGISamplingShader, "ZorvikGL::ZGLOpenGLSSGISamplingShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLSSGIComposerShader, "ZorvikGL::ZGLOpenGLSSGIComposerShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLSimpleWaterShader, "ZorvikGL::ZGLOpenGLSimpleWaterShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLSimpleMosaicShader, "ZorvikGL::ZGLOpenGLSimpleMosaicShader", ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLSimpleTriangle2LineShader, "ZorvikGL::ZGLOpenGLSimpleTriangle2LineShader",
                            ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLSimpleTriangle2UVLineShader, "ZorvikGL::ZGLOpenGLSimpleTriangle2UVLineShader",
                            ZGLOpenGLEffectShader)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DOpenGLShadowmapDepthFilter5x5Shader, "ZorvikGL::S3DOpenGLShadowmapDepthFilter5x5Shader",
                            ZGLOpenGLComputeShader)

namespace {

// Start value of the matrix uniforms. An identity reads the same by rows and by columns, so the
// storage order does not matter here.
constexpr float kEffectIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A named constant and not a literal, because Define takes the address of the start value.
constexpr float kEffectOne = 1.0f;
// Serves vec3 uniforms in full and vec2 uniforms with its first two elements.
constexpr float kEffectOnes[3] = {1.0f, 1.0f, 1.0f};

// The entry of a render-target image list, or none past count.
ZGLImageObject* EffectTarget(ZGLImageObject* const* images, unsigned count, unsigned entry) {
  // A short list is allowed: with a count of 3, entry 2 is returned and entry 5 gives null, so the
  // sampler for the missing layer is set to null. An entry inside the list may be null as well.
  return images != nullptr && entry < count ? images[entry] : nullptr;
}

}  // namespace

ZGLOpenGLEffectShader::ZGLOpenGLEffectShader(ZGLOpenGLContext* context) : ZGLOpenGLCustomShader(context) {}

// Passes on whatever the derived constructor put into m_parameters, so a uniform has to be defined
// there before this runs.
void ZGLOpenGLEffectShader::DeclareUniforms() { m_parameters.Declare(this); }

// DRAW_WITH_DEPTH
namespace {
// These numbers are the slots of m_parameters. Define and SetParameter must use the same one for a
// uniform, or a setter would write to another uniform.
enum : int { dwdDepth, dwdSamplePers };
}  // namespace

ZGLOpenGLDrawWithDepthShader::ZGLOpenGLDrawWithDepthShader(ZGLOpenGLContext* context)
    : ZGLOpenGLEffectShader(context) {
  // Samplers have no start value; the image arrives through SetDepthImage.
  m_parameters.Define(dwdDepth, u"u_samplerDepth", uniformSampler, 1, nullptr);
  m_parameters.Define(dwdSamplePers, u"u_mat4SamplePers", uniformMat4, 1, kEffectIdentity);
}

// The value of a sampler parameter is the image pointer itself, so its address is passed. That
// address belongs to the argument and is valid during this call only.
int ZGLOpenGLDrawWithDepthShader::SetDepthImage(ZGLImageObject* image) { return SetParameter(dwdDepth, &image); }

// Expects 16 floats. The matrix takes the drawn image's texture coordinate to a coordinate of the
// depth image, with a division by w in the shader.
int ZGLOpenGLDrawWithDepthShader::SetSamplePerspective(const float* matrix) {
  return SetParameter(dwdSamplePers, matrix);
}

// GAUSSIAN_BLUR_1X9
namespace {
enum : int { gbWeights, gbDirection };
}  // namespace

// The radius and the weight total are read here before a setter can have run, so both members need
// their initial values from the class. The uniforms then start out consistent with the members.
ZGLOpenGLGaussianBlurShader::ZGLOpenGLGaussianBlurShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  float weights[9];
  ComputeGaussianWeights(m_fpBlurRadius, m_fpWeightTotal, weights);
  // The first blur runs along x; for the other axis the caller sets (0, 1).
  const float direction[2] = {1.0f, 0.0f};
  // The count of 9 has to match both the local array and the array size in the GLSL.
  m_parameters.Define(gbWeights, u"u_fpGaussianWeight", uniformFloat, 9, weights);
  m_parameters.Define(gbDirection, u"u_vSamplingDirection", uniformVec2, 1, direction);
}

// Recomputes all nine weights, as each depends on the radius. The radius is kept in the member so
// that SetWeightTotal can repeat the computation later.
int ZGLOpenGLGaussianBlurShader::SetBlurRadius(double radius) {
  m_fpBlurRadius = radius;
  float weights[9];
  ComputeGaussianWeights(m_fpBlurRadius, m_fpWeightTotal, weights);
  return SetParameter(gbWeights, weights);
}

// The vector is the distance between neighbouring reads, not just a direction, so its length
// widens or narrows the blur. It is narrowed to float for the uniform.
int ZGLOpenGLGaussianBlurShader::SetSamplingDirection(double x, double y) {
  const float direction[2] = {float(x), float(y)};
  return SetParameter(gbDirection, direction);
}

// An unchanged total returns 0 without recomputing or setting anything. The comparison is exact,
// so even a tiny difference leads to new weights.
int ZGLOpenGLGaussianBlurShader::SetWeightTotal(double total) {
  if (total == m_fpWeightTotal) {
    return 0;
  }
  // Must be stored before SetBlurRadius is called, which reads the total from the member.
  m_fpWeightTotal = total;
  return SetBlurRadius(m_fpBlurRadius);
}

// GAUSSIAN_RADIAL_BLUR_X9
namespace {
enum : int { grbWeights, grbCenter, grbUnit, grbScale, grbPower };
}  // namespace

// The nine weights come from the same computation as those of the straight blur. With scale 1 and
// power 0 the distance factor is 1, so the step between reads has the same length at every
// distance until SetBlurScale is called.
ZGLOpenGLGaussianRadialBlurShader::ZGLOpenGLGaussianRadialBlurShader(ZGLOpenGLContext* context)
    : ZGLOpenGLEffectShader(context) {
  float weights[9];
  S3DGaussianBlurShaderInterface::ComputeGaussianWeights(m_fpBlurRadius, m_fpWeightTotal, weights);
  const float center[2] = {0.0f, 0.0f};
  const float zero = 0.0f;
  m_parameters.Define(grbWeights, u"u_fpGaussianWeight", uniformFloat, 9, weights);
  m_parameters.Define(grbCenter, u"u_vRadialCenter", uniformVec2, 1, center);
  // The sampling unit reaches the program through its setter only.
  m_parameters.Define(grbUnit, u"u_fpSamplingUnit", uniformFloat, 1, &kEffectOne, false);
  m_parameters.Define(grbScale, u"u_fpBlurScale", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(grbPower, u"u_fpBlurPower", uniformFloat, 1, &zero);
}

// Keeps the radius for a later SetWeightTotal and sends a full new set of weights.
int ZGLOpenGLGaussianRadialBlurShader::SetBlurRadius(double radius) {
  m_fpBlurRadius = radius;
  float weights[9];
  S3DGaussianBlurShaderInterface::ComputeGaussianWeights(m_fpBlurRadius, m_fpWeightTotal, weights);
  return SetParameter(grbWeights, weights);
}

// The centre is in the units of the drawn image's texture coordinate, because the shader subtracts
// the two directly.
int ZGLOpenGLGaussianRadialBlurShader::SetRadialCenter(double x, double y) {
  const float center[2] = {float(x), float(y)};
  return SetParameter(grbCenter, center);
}

// Does nothing for an equal total; otherwise it stores the total first and lets SetBlurRadius
// compute the weights from both members.
int ZGLOpenGLGaussianRadialBlurShader::SetWeightTotal(double total) {
  if (total == m_fpWeightTotal) {
    return 0;
  }
  m_fpWeightTotal = total;
  return SetBlurRadius(m_fpBlurRadius);
}

// Length of one step where the distance factor is 1, so the outermost read then lies 8 such units
// away.
int ZGLOpenGLGaussianRadialBlurShader::SetSamplingUnit(double unit) {
  const float value = float(unit);
  return SetParameter(grbUnit, &value);
}

// The scale is the distance at which a step is exactly one sampling unit. With scale 200 and power
// 2, a pixel at distance 100 uses (100 / 200)² = 0.25 of the unit. The shader multiplies, so the
// inverse is sent, and the scale must not be zero.
int ZGLOpenGLGaussianRadialBlurShader::SetBlurScale(double scale, double power) {
  const float inverse = float(1.0 / scale);
  const float exponent = float(power);
  SetParameter(grbScale, &inverse);
  // The code returned is that of the last parameter set, here and in the other setters that set
  // several.
  return SetParameter(grbPower, &exponent);
}

// DEPTH_BLENDER
namespace {
enum : int { dbDepth, dbScale, dbFocus, dbNear, dbFar, dbM22, dbM23 };
}  // namespace

ZGLOpenGLDepthBlenderShader::ZGLOpenGLDepthBlenderShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  const float nearRange = 10.0f;
  const float farRange = 0.01f;
  m_parameters.Define(dbDepth, u"u_samplerDepth", uniformSampler, 1, nullptr);
  m_parameters.Define(dbScale, u"u_vDepthTextureScale", uniformVec2, 1, kEffectOnes);
  m_parameters.Define(dbFocus, u"u_fpFocusDepth", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(dbNear, u"u_fpFocusNearRange", uniformFloat, 1, &nearRange);
  m_parameters.Define(dbFar, u"u_fpFocusFarRange", uniformFloat, 1, &farRange);
  m_parameters.Define(dbM22, u"u_fpPersM22", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(dbM23, u"u_fpPersM23", uniformFloat, 1, &kEffectOne);
}

// Sets the image together with the factor that turns window pixels into its texture coordinates.
// For an image 1920 wide the factor is 1 / 1920, so the pixel centre 960.5 reads just past 0.5.
// The scale is taken when this is called, so an image whose size changes has to be set again.
int ZGLOpenGLDepthBlenderShader::SetDepthImage(ZGLImageObject* image) {
  float scale[2] = {1.0f, 1.0f};
  if (image != nullptr) {
    ZGLImageInfo info{};
    // The size is used only if the query succeeds and both sides are positive, which rules out a
    // division by zero. In the other cases, as for a null image, the scale stays 1.
    if (image->GetImageInfo(&info) == 0 && info.width > 0 && info.height > 0) {
      scale[0] = 1.0f / float(info.width);
      scale[1] = 1.0f / float(info.height);
    }
  }
  // Null is passed on too, which replaces the image set before.
  SetParameter(dbDepth, &image);
  return SetParameter(dbScale, scale);
}

// The depth is a view distance in the same units as the z the shader recovers, not a stored 0 to 1
// depth.
int ZGLOpenGLDepthBlenderShader::SetFocusDepth(double depth) {
  const float value = float(depth);
  return SetParameter(dbFocus, &value);
}

int ZGLOpenGLDepthBlenderShader::SetFocusRange(double nearRange, double farRange) {
  const float nearInverse = 1.0f / float(nearRange);
  const float farInverse = 1.0f / float(farRange);
  SetParameter(dbNear, &nearInverse);
  return SetParameter(dbFar, &farInverse);
}

// The two terms let the shader undo the projection as z = m23 / (ndc - m22). For a near plane of 1
// and a far plane of 101 they are 1.02 and -2.02; a stored depth of 0.5 is ndc 0 and gives z =
// 1.98. They must come from the perspective that drew the depth image.
int ZGLOpenGLDepthBlenderShader::SetPerspectiveDepth(double m22, double m23) {
  const float a = float(m22);
  const float b = float(m23);
  SetParameter(dbM22, &a);
  return SetParameter(dbM23, &b);
}

// DELAY_LIGHT
namespace {
enum : int {
  dlDepth,
  dlNormal,
  dlSpecular,
  dlSamplePers,
  dlDiffusion,
  dlSpecularFactor,
  dlAirScattering,
  dlAirRcpUnit,
  dlType,
  dlPosition,
  dlDirection,
  dlColor,
  dlBrightness,
  dlAttenuation,
  dlAngle,
  dlGradation
};
}  // namespace

// Type 0 makes the start light one with a direction and no position. Specular and air factors
// start at zero, so only the diffuse term contributes until SetReflectance or SetAirScattering is
// called.
ZGLOpenGLDelayLightShader::ZGLOpenGLDelayLightShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  const float zero = 0.0f;
  const int32_t type = 0;
  const float position[3] = {0.0f, 0.0f, 0.0f};
  // The direction is the way the light travels; the shader negates it to point at the light.
  const float direction[3] = {0.0f, 1.0f, 0.0f};
  m_parameters.Define(dlDepth, u"u_samplerDepth", uniformSampler, 1, nullptr);
  m_parameters.Define(dlNormal, u"u_samplerNormal", uniformSampler, 1, nullptr);
  m_parameters.Define(dlSpecular, u"u_samplerSpecular", uniformSampler, 1, nullptr);
  m_parameters.Define(dlSamplePers, u"u_mat4SamplePers", uniformMat4, 1, kEffectIdentity);
  m_parameters.Define(dlDiffusion, u"u_fpDiffusion", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(dlSpecularFactor, u"u_fpSpecular", uniformFloat, 1, &zero);
  m_parameters.Define(dlAirScattering, u"u_fpAirScattering", uniformFloat, 1, &zero);
  m_parameters.Define(dlAirRcpUnit, u"u_fpAirRcpUnit", uniformFloat, 1, &zero);
  m_parameters.Define(dlType, u"u_typeDLighting", uniformInt, 1, &type);
  m_parameters.Define(dlPosition, u"u_vDLPosition", uniformVec3, 1, position);
  m_parameters.Define(dlDirection, u"u_vDLDirection", uniformVec3, 1, direction);
  m_parameters.Define(dlColor, u"u_vDLColor", uniformVec3, 1, kEffectOnes);
  m_parameters.Define(dlBrightness, u"u_fpDLBrightness", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(dlAttenuation, u"u_fpDLAttenuationPower", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(dlAngle, u"u_fpDLAngle", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(dlGradation, u"u_fpDLGradation", uniformFloat, 1, &kEffectOne);
}

// Turns one light entry into the uniforms of one draw. Position and direction are passed without a
// transform, so they must already be in view space with y up, as the shader assumes.
int ZGLOpenGLDelayLightShader::SetLight(const S3DLightEntry& light) {
  // The shader branches on the low byte only; higher bits of typeLight are dropped here.
  const int32_t type = int32_t(light.typeLight & 0xFF);
  // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000
  // becomes about (1, 0.502, 0).
  const float color[3] = {float((light.rgbColor >> 16) & 0xFF) / 255.0f, float((light.rgbColor >> 8) & 0xFF) / 255.0f,
                          float(light.rgbColor & 0xFF) / 255.0f};
  // A copy is normalised, as the entry is const. The shader compares a dot product with a cosine,
  // which holds for unit vectors only.
  float direction[3] = {light.vecDirection[0], light.vecDirection[1], light.vecDirection[2]};
  const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                 direction[2] * direction[2]);
  // A zero direction is left as it is and not divided by zero. For a light without a position this
  // gives no diffuse light.
  if (length > 0.0f) {
    for (float& component : direction) {
      component /= length;
    }
  }
  // The cone's light reaches zero at this wider angle: with an angle of 0.5 and a gradation of
  // 0.1, nothing is lit from 0.6 radians on.
  const float angle = light.fpAngle + light.fpGradation;
  SetParameter(dlType, &type);
  SetParameter(dlColor, color);
  SetParameter(dlBrightness, &light.fpBrightness);
  SetParameter(dlAttenuation, &light.fpAttenuationPower);
  SetParameter(dlPosition, light.vecPosition);
  SetParameter(dlDirection, direction);
  SetParameter(dlAngle, &angle);
  return SetParameter(dlGradation, &light.fpGradation);
}

// Both are plain multipliers. The specular one is further scaled by the red channel of the
// specular layer.
int ZGLOpenGLDelayLightShader::SetReflectance(float diffusion, float specular) {
  SetParameter(dlDiffusion, &diffusion);
  return SetParameter(dlSpecularFactor, &specular);
}

// The unit is the distance at which the full scattering is added. With scattering 0.2 and a unit
// of 100, a point 50 from the eye gets 0.1 times the light's colour and brightness. The unit is a
// divisor and must not be zero.
int ZGLOpenGLDelayLightShader::SetAirScattering(float scattering, float unit) {
  const float inverse = 1.0f / unit;
  SetParameter(dlAirScattering, &scattering);
  return SetParameter(dlAirRcpUnit, &inverse);
}

// The shader solves this matrix backwards to turn a pixel and its depth into a view point, so it
// must be invertible and match the one the layers were drawn with.
int ZGLOpenGLDelayLightShader::SetSamplePerspective(const float* matrix) { return SetParameter(dlSamplePers, matrix); }

// Takes the normals from entry 2 and the specular layer from entry 5 of the render targets. The
// diffuse layer is not set here, because it is the image being drawn. A list with fewer than six
// entries leaves the specular sampler null.
int ZGLOpenGLDelayLightShader::SetSourceImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) {
  ZGLImageObject* normal = EffectTarget(images, count, 2);
  ZGLImageObject* specular = EffectTarget(images, count, 5);
  SetParameter(dlDepth, &depth);
  SetParameter(dlNormal, &normal);
  return SetParameter(dlSpecular, &specular);
}

// DEFAULT_SSGI_SAMPPLER
namespace {
enum : int {
  ssDepth,
  ssNormal,
  ssEmission,
  ssDiffusion,
  ssSpecular,
  ssSamplePers,
  ssReach,
  ssReachByZ,
  ssAOCount,
  ssGICount,
  ssLuminousness,
  ssWith3Way,
  ss3WayComposed,
  ss3WayEmission,
  ss3WayDepth,
  ss3WayPers
};
}  // namespace

// Starts with 8 probes for both occlusion and indirect light. A luminousness of zero means that
// only emission counts as indirect light, and the 3-way lookup is switched off.
ZGLOpenGLSSGISamplingShader::ZGLOpenGLSSGISamplingShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  const int32_t eight = 8;
  const int32_t off = 0;
  const float zero = 0.0f;
  m_parameters.Define(ssDepth, u"u_samplerDepth", uniformSampler, 1, nullptr);
  m_parameters.Define(ssNormal, u"u_samplerNormal", uniformSampler, 1, nullptr);
  m_parameters.Define(ssEmission, u"u_samplerEmission", uniformSampler, 1, nullptr);
  m_parameters.Define(ssDiffusion, u"u_samplerDiffusion", uniformSampler, 1, nullptr);
  m_parameters.Define(ssSpecular, u"u_samplerSpecular", uniformSampler, 1, nullptr);
  m_parameters.Define(ssSamplePers, u"u_mat4SamplePers", uniformMat4, 1, kEffectIdentity);
  m_parameters.Define(ssReach, u"u_fpReachAO", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(ssReachByZ, u"u_fpReachAObyZ", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(ssAOCount, u"u_nAOSamplingCount", uniformInt, 1, &eight);
  m_parameters.Define(ssGICount, u"u_nGISamplingCount", uniformInt, 1, &eight);
  m_parameters.Define(ssLuminousness, u"u_fpDiffusionLuminousness", uniformFloat, 1, &zero);
  m_parameters.Define(ssWith3Way, u"u_bWith3WayMapping", uniformInt, 1, &off);
  m_parameters.Define(ss3WayComposed, u"u_sampler3WayComposed", uniformSampler, 1, nullptr);
  m_parameters.Define(ss3WayEmission, u"u_sampler3WayEmission", uniformSampler, 1, nullptr);
  m_parameters.Define(ss3WayDepth, u"u_sampler3WayDepth", uniformSampler, 1, nullptr);
  m_parameters.Define(ss3WayPers, u"u_mat4Sample3WayPers", uniformMat4, 1, kEffectIdentity);
}

// The shader multiplies the two and divides by the first element of the sample perspective to get
// view units: 30 * 1 with an element of 600 is a reach of 0.05.
int ZGLOpenGLSSGISamplingShader::SetReach(float reach, float reachByZ) {
  SetParameter(ssReach, &reach);
  return SetParameter(ssReachByZ, &reachByZ);
}

// More probes cost more reads per pixel but give finer steps: with 8 probes occlusion moves in
// steps of 1/8. The shader raises a count below 1 to 1.
int ZGLOpenGLSSGISamplingShader::SetAOSamplingCount(int count) {
  const int32_t value = count;
  return SetParameter(ssAOCount, &value);
}

// These probes are taken from the front of the occlusion probes and add no positions of their own.
// Zero switches the probed light off, with the divisor held at 1.
int ZGLOpenGLSSGISamplingShader::SetGISamplingCount(int count) {
  const int32_t value = count;
  return SetParameter(ssGICount, &value);
}

// Share of a neighbour's diffuse colour that counts as light given off, so 0.5 adds half of it to
// that neighbour's emission.
int ZGLOpenGLSSGISamplingShader::SetDiffusionLuminousness(float luminousness) {
  return SetParameter(ssLuminousness, &luminousness);
}

int ZGLOpenGLSSGISamplingShader::SetSamplePerspective(const float* matrix) { return SetParameter(ssSamplePers, matrix); }

// Uses the same layer numbers as the delayed light, plus emission from entry 1 and diffusion from
// entry 3. Depth comes separately, as it is not part of the list.
int ZGLOpenGLSSGISamplingShader::SetSourceImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) {
  ZGLImageObject* normal = EffectTarget(images, count, 2);
  ZGLImageObject* emission = EffectTarget(images, count, 1);
  ZGLImageObject* diffusion = EffectTarget(images, count, 3);
  ZGLImageObject* specular = EffectTarget(images, count, 5);
  SetParameter(ssDepth, &depth);
  SetParameter(ssNormal, &normal);
  SetParameter(ssEmission, &emission);
  SetParameter(ssDiffusion, &diffusion);
  return SetParameter(ssSpecular, &specular);
}

// The uniform is an int that the shader tests against zero, so the bool is turned into 1 or 0.
int ZGLOpenGLSSGISamplingShader::Enable3WayMapping(bool with) {
  const int32_t value = with ? 1 : 0;
  return SetParameter(ssWith3Way, &value);
}

// This matrix must lead to the range -1 to 1 after the division by w, as the shader then applies *
// 0.5 + 0.5. SetSamplePerspective differs, since its matrix leads straight to pixels.
int ZGLOpenGLSSGISamplingShader::Set3WayPerspective(const float* matrix) { return SetParameter(ss3WayPers, matrix); }

// The list follows the same layer order, with the composed colour in entry 0 and emission in entry
// 1.
int ZGLOpenGLSSGISamplingShader::Set3WayImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) {
  ZGLImageObject* composed = EffectTarget(images, count, 0);
  ZGLImageObject* emission = EffectTarget(images, count, 1);
  SetParameter(ss3WayComposed, &composed);
  SetParameter(ss3WayDepth, &depth);
  return SetParameter(ss3WayEmission, &emission);
}

// DEFAULT_SSGI_COMPOSER
namespace {
enum : int { scComposed, scAmbient, scScale, scBlendAO, scBlendGI, scShade };
}  // namespace

// The shade colour starts white, so occlusion changes nothing until SetAOShadeColor is called,
// even with a blend of 0.5. Indirect light is added at full strength from the start.
ZGLOpenGLSSGIComposerShader::ZGLOpenGLSSGIComposerShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  const float half = 0.5f;
  m_parameters.Define(scComposed, u"u_samplerComposed", uniformSampler, 1, nullptr);
  m_parameters.Define(scAmbient, u"u_samplerAmbient", uniformSampler, 1, nullptr);
  m_parameters.Define(scScale, u"u_vSamplingScale", uniformVec2, 1, kEffectOnes);
  m_parameters.Define(scBlendAO, u"u_fpBlendAO", uniformFloat, 1, &half);
  m_parameters.Define(scBlendGI, u"u_fpBlendGI", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(scShade, u"u_rgbAOShadeColor", uniformVec3, 1, kEffectOnes);
}

// Number of layer pixels per pixel of the sampling result: for a result at half size, both are 2.
int ZGLOpenGLSSGIComposerShader::SetSamplingScale(float x, float y) {
  const float scale[2] = {x, y};
  return SetParameter(scScale, scale);
}

// The product of occlusion and ao is clamped to 0 to 1 in the shader, while gi is a free
// multiplier and may exceed 1.
int ZGLOpenGLSSGIComposerShader::SetBlend(float ao, float gi) {
  SetParameter(scBlendAO, &ao);
  return SetParameter(scBlendGI, &gi);
}

// The pointer is read at once and must not be null. The top byte is ignored: 0x804020 becomes
// about (0.502, 0.251, 0.125).
int ZGLOpenGLSSGIComposerShader::SetAOShadeColor(const uint32_t* rgb) {
  const float color[3] = {float((*rgb >> 16) & 0xFF) * (1.0f / 255.0f), float((*rgb >> 8) & 0xFF) * (1.0f / 255.0f),
                          float(*rgb & 0xFF) * (1.0f / 255.0f)};
  return SetParameter(scShade, color);
}

// Takes the composed colour from entry 0 and the ambient share from entry 4. The sampling result
// is not set here, because it is the image being drawn.
int ZGLOpenGLSSGIComposerShader::SetSourceImages(ZGLImageObject* const* images, unsigned count) {
  ZGLImageObject* composed = EffectTarget(images, count, 0);
  ZGLImageObject* ambient = EffectTarget(images, count, 4);
  SetParameter(scComposed, &composed);
  return SetParameter(scAmbient, &ambient);
}

// SIMPLE_WATER
namespace {
enum : int {
  swAmplitude,
  swNormalAmp,
  swAmplitudes,
  swBumpAmplitudes,
  swFrequencies,
  swBumpFrequencies,
  swTimes,
  swBumpTimes,
  swDirections,
  swBumpDirections,
  swAxisX,
  swAxisY,
  swCascadeFarZ,
  swCascadePhase1,
  swCascadeAmplitude1
};

// One field of the four waves as a vec4, and their directions as vec2s.
void WaterColumn(const S3DSimpleWaterShaderInterface::Wave (&waves)[4], float S3DSimpleWaterShaderInterface::Wave::*field,
                 float (&out)[4]) {
  for (int i = 0; i < 4; ++i) {
    // The pointer to member picks the field, so one loop serves amplitude, frequency and time
    // alike.
    out[i] = waves[i].*field;
  }
}
void WaterDirections(const S3DSimpleWaterShaderInterface::Wave (&waves)[4], float (&out)[8]) {
  for (int i = 0; i < 4; ++i) {
    // Packs x and y side by side, so wave 1 lies in out[2] and out[3], as the vec2 array of four
    // expects.
    out[2 * i] = waves[i].directionX;
    out[2 * i + 1] = waves[i].directionY;
  }
}
}  // namespace

// All amplitudes start at zero, so the surface is flat and its normals untouched until SetWaves is
// called.
ZGLOpenGLSimpleWaterShader::ZGLOpenGLSimpleWaterShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  // Eight elements are needed for the four vec2 directions; the vec4 uniforms use the first four.
  const float zeros[8] = {};
  const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float axisX[3] = {1.0f, 0.0f, 0.0f};
  // With x as the other axis the water lies in the xz plane, and the shader's cross(axisY, axisX)
  // gives (0, 1, 0) as its upward normal.
  const float axisY[3] = {0.0f, 0.0f, 1.0f};
  const float farZ = 300.0f;
  const float phase = 0.05f;
  const float cascade = 0.5f;
  m_parameters.Define(swAmplitude, u"u_fpAmplitude", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(swNormalAmp, u"u_fpNormalAmp", uniformFloat, 1, &kEffectOne);
  m_parameters.Define(swAmplitudes, u"u_vAmplitude", uniformVec4, 1, zeros);
  m_parameters.Define(swBumpAmplitudes, u"u_vBumpAmplitude", uniformVec4, 1, zeros);
  m_parameters.Define(swFrequencies, u"u_vFrequency", uniformVec4, 1, ones);
  m_parameters.Define(swBumpFrequencies, u"u_vBumpFrequency", uniformVec4, 1, ones);
  m_parameters.Define(swTimes, u"u_vTime", uniformVec4, 1, zeros);
  m_parameters.Define(swBumpTimes, u"u_vBumpTime", uniformVec4, 1, zeros);
  m_parameters.Define(swDirections, u"u_vDirection", uniformVec2, 4, zeros);
  m_parameters.Define(swBumpDirections, u"u_vBumpDirection", uniformVec2, 4, zeros);
  m_parameters.Define(swAxisX, u"u_vWaterAxisX", uniformVec3, 1, axisX);
  m_parameters.Define(swAxisY, u"u_vWaterAxisY", uniformVec3, 1, axisY);
  m_parameters.Define(swCascadeFarZ, u"u_fpCascadeFarZ", uniformFloat, 1, &farZ);
  m_parameters.Define(swCascadePhase1, u"u_fpCascadePhase1", uniformFloat, 1, &phase);
  m_parameters.Define(swCascadeAmplitude1, u"u_fpCascadeAmplitude1", uniformFloat, 1, &cascade);
}

// Turns the waves from one struct per wave into one vector per field, first for the main waves
// that move vertices, then for the bump waves that tilt normals per pixel. One buffer serves all
// six columns, so each must be handed over before the next fill overwrites it. The times are
// replaced as well, so a SetWaveTime meant to last has to come after this call.
int ZGLOpenGLSimpleWaterShader::SetWaves(const WaveParameters& parameters) {
  float column[4];
  float directions[8];
  WaterColumn(parameters.main, &Wave::amplitude, column);
  SetParameter(swAmplitudes, column);
  WaterColumn(parameters.main, &Wave::frequency, column);
  SetParameter(swFrequencies, column);
  WaterColumn(parameters.main, &Wave::time, column);
  SetParameter(swTimes, column);
  WaterDirections(parameters.main, directions);
  SetParameter(swDirections, directions);
  WaterColumn(parameters.bump, &Wave::amplitude, column);
  SetParameter(swBumpAmplitudes, column);
  WaterColumn(parameters.bump, &Wave::frequency, column);
  SetParameter(swBumpFrequencies, column);
  WaterColumn(parameters.bump, &Wave::time, column);
  SetParameter(swBumpTimes, column);
  WaterDirections(parameters.bump, directions);
  SetParameter(swBumpDirections, directions);
  SetParameter(swAxisX, parameters.axisX);
  SetParameter(swAxisY, parameters.axisY);
  SetParameter(swAmplitude, &parameters.amplitude);
  SetParameter(swNormalAmp, &parameters.normalAmplitude);
  SetParameter(swCascadeFarZ, &parameters.cascadeFarZ);
  SetParameter(swCascadePhase1, &parameters.cascadePhase1);
  return SetParameter(swCascadeAmplitude1, &parameters.cascadeAmplitude1);
}

// Moves the waves without touching their shape. Both pointers must lead to four floats, one per
// wave. The values are added to the phase, so they are radians and not seconds, and adding 2π to
// one gives the same wave again.
int ZGLOpenGLSimpleWaterShader::SetWaveTime(const float* times, const float* bumpTimes) {
  SetParameter(swTimes, times);
  return SetParameter(swBumpTimes, bumpTimes);
}

// Builds the flags afresh from the current settings on each call. The fixed part holds none of the
// optional bits. With nothing switched off and a light limit of 8 or more the result is 0xC1FB3B;
// with all seven options off it is 0xC12B01.
int32_t ZGLOpenGLSimpleWaterShader::VariantFlags() {
  const ZGLDefaultShaderSettings& settings = GetOpenGLSettings().defaultShader;
  int32_t flags = 0xC12B01;
  // Set for a light limit below 8 only, so the first result above would become 0xC1FF3B for a
  // limit of 4.
  if (settings.limitLight < 8) {
    flags |= 0x400;
  }
  // The settings say what is off while the flags say what is on, so the loop below sets a bit when
  // its setting is zero.
  const struct {
    uint8_t off;
    int32_t bit;
  } options[] = {{settings.environmentMappingOff, 0x1000}, {settings.cubeMapsOff, 0x4000},
                 {settings.sphereMapsOff, 0x8000},         {settings.normalTexturesOff, 0x2},
                 {settings.heightTexturesOff, 0x8},        {settings.specularTexturesOff, 0x10},
                 {settings.lightMapAOTexturesOff, 0x20}};
  for (const auto& option : options) {
    if (!option.off) {
      flags |= option.bit;
    }
  }
  return flags;
}

// SIMPLE_MOSAIC and the wire frames
ZGLOpenGLSimpleMosaicShader::ZGLOpenGLSimpleMosaicShader(ZGLOpenGLContext* context) : ZGLOpenGLEffectShader(context) {
  const float size[2] = {0.05f, 0.05f};
  // The shader has a single parameter, so slot 0 is written out here and in SetMosaicSize without
  // an enum.
  m_parameters.Define(0, u"u_vMosaicSize", uniformVec2, 1, size);
}

// The size of a cell in units of the drawn image's texture coordinate, separately for each axis.
// The shader raises values below 1e-6, zero included, to 1e-6.
int ZGLOpenGLSimpleMosaicShader::SetMosaicSize(float x, float y) {
  const float size[2] = {x, y};
  return SetParameter(0, size);
}

// Defines no parameters; the line colour comes from the vertices' multiply and add colours.
ZGLOpenGLSimpleTriangle2LineShader::ZGLOpenGLSimpleTriangle2LineShader(ZGLOpenGLContext* context)
    : ZGLOpenGLEffectShader(context) {}

// Also without parameters. The vertex text places each vertex by its texture coordinate alone: (0,
// 0) lands at clip position (-1, -1) and (1, 1) at (1, 1), whatever the view.
ZGLOpenGLSimpleTriangle2UVLineShader::ZGLOpenGLSimpleTriangle2UVLineShader(ZGLOpenGLContext* context)
    : ZGLOpenGLEffectShader(context) {}

}  // namespace ZorvikGL
