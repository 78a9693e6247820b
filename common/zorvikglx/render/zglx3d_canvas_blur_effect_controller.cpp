// ZorvikGL::S3DCanvasBlurEffectController: shift, blur and colour passes.
#include "common/zorvikglx/render/zglx3d_canvas_blur_effect_controller.h"

#include <cmath>
#include <limits>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Applies up to three stages to an image: a shift by the offset, a blur of the selected type, and
// a multiplied and an added colour. ApplyEffect runs them in this order, and each stage takes the
// current image and returns the one that now holds the result, or the same one if it had nothing
// to do. Passes that read an image write to another, alternating between the caller's target and
// m_imageWork through SelectTarget. The caller must therefore go on with the returned image, which
// can be the source, the target or the work image.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasBlurEffectController, "ZorvikGL::S3DCanvasBlurEffectController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DCanvasBlurEffectController::CreateObject)

const char16_t* const S3DCanvasBlurEffectController::kBlurNames[4] = {u"no", u"biaxial", u"vector", u"radial"};

namespace {

using C = S3DSceneComposer;
// Both the multiply colour that changes nothing and the mask that keeps the 24 colour bits.
constexpr uint32_t kWhite = 0xFFFFFF;

// Converts to fixed point with 16 fraction bits: 1.5 gives 98304. Values out of range are held at
// the limits, as 40000 would need 2621440000, and not a number gives 0; casting either of them
// directly would be undefined.
int32_t SaturatedFixed(double value) {
  const double scaled = std::nearbyint(value * 65536.0);
  if (std::isnan(scaled)) {
    return 0;
  }
  if (scaled <= std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return scaled >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(scaled);
}

}  // namespace

S3DCanvasBlurEffectController::S3DCanvasBlurEffectController() : Controller(u"canvas_blur_effector") {
  AddParameterDescriptor(u"blur_type", C::typeSelector, 0x1D, u"ぼかしの種類");
  AddParameterDescriptor(u"center_pos", C::typePosition, C::attrGlobalTransform, u"中心位置");
  AddParameterDescriptor(u"blur_direction", C::typeVector2, 0, u"ぼかし方向");
  AddParameterDescriptor(u"blur_offset", C::typeVector2, 0, u"オフセット");
  AddParameterDescriptor(u"blur_gauss", C::typeScalar, C::attrUIScalarSlider, u"ガウス", nullptr, 0.0, 20.0);
  AddParameterDescriptor(u"blur_unit", C::typeScalar, C::attrUIScalarSlider, u"サンプリング単位",
                         u"サンプリング距離の単位", 1.0, 4.0);
  AddParameterDescriptor(u"blur_power", C::typeScalar, C::attrUIScalarSlider, u"距離係数", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"brightness", C::typeScalar, C::attrUIScalarSlider, u"輝度", nullptr, 0.0, 2.0);
  AddParameterDescriptor(u"color_mul", C::typeColor, 0, u"乗算色");
  AddParameterDescriptor(u"color_add", C::typeColor, 0, u"加算色");
}

S3DCanvasBlurEffectController::~S3DCanvasBlurEffectController() { m_imageWork.ReleaseBuffer(); }

VKLObject* S3DCanvasBlurEffectController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasBlurEffectController);
}

S3DVector S3DCanvasBlurEffectController::GetVectorParameter(uint32_t index) {
  S3DVector rgb{0.0, 0.0, 0.0};
  switch (index) {
    case rowCenter: return m_vCenter;
    case rowColorMul: return ZGLColor::ToVector(rgb, m_rgbMul);
    case rowColorAdd: return ZGLColor::ToVector(rgb, m_rgbAdd);
    default: return rgb;
  }
}

double S3DCanvasBlurEffectController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowGauss: return m_dGauss;
    case rowUnit: return m_dUnit;
    case rowPower: return m_dPower;
    case rowBrightness: return m_dBrightness;
    default: return 0.0;
  }
}

const char16_t* S3DCanvasBlurEffectController::GetCommandParameter(uint32_t index) {
  if (index != rowBlurType) {
    return nullptr;
  }
  // The range test keeps the index within the four names; any other type reads as null.
  return m_nBlurType >= 0 && m_nBlurType < 4 ? kBlurNames[m_nBlurType] : nullptr;
}

uint32_t S3DCanvasBlurEffectController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  switch (index) {
    case rowDirection: return S3DCanvasSerializer::GetPointBinary(m_ptDirection, buffer, bytes);
    case rowOffset: return S3DCanvasSerializer::GetPointBinary(m_ptOffset, buffer, bytes);
    default: return 0;
  }
}

void S3DCanvasBlurEffectController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowCenter: m_vCenter = value; return;
    case rowColorMul: ZGLColor::FromVector(m_rgbMul, value); return;
    case rowColorAdd: ZGLColor::FromVector(m_rgbAdd, value); return;
    default: return;
  }
}

// Stores the value as given, without holding it to the slider range of its descriptor.
void S3DCanvasBlurEffectController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowGauss: m_dGauss = value; return;
    case rowUnit: m_dUnit = value; return;
    case rowPower: m_dPower = value; return;
    case rowBrightness: m_dBrightness = value; return;
    default: return;
  }
}

void S3DCanvasBlurEffectController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowBlurType || text == nullptr) {
    return;
  }
  // The position in kBlurNames becomes the type, so "vector" gives 2, and the order of the names
  // must agree with the blur constants tested elsewhere. An unknown name leaves the type as it
  // was.
  for (int32_t type = 0; type < 4; ++type) {
    if (SSystem::SString::Compare(kBlurNames[type], text) == 0) {
      m_nBlurType = type;
      return;
    }
  }
}

uint32_t S3DCanvasBlurEffectController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  switch (index) {
    case rowDirection: return S3DCanvasSerializer::SetPointBinary(m_ptDirection, data, bytes);
    case rowOffset: return S3DCanvasSerializer::SetPointBinary(m_ptOffset, data, bytes);
    default: return 0;
  }
}

bool S3DCanvasBlurEffectController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowBlurType) {
    return false;
  }
  for (const char16_t* name : kBlurNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

// Tells which rows matter for the current type, in step with what Blur reads: the center and power
// only for radial, the direction only for vector, as the biaxial blur has fixed axes. The type,
// offset and colours do not depend on the blur.
bool S3DCanvasBlurEffectController::IsParameterValidation(uint32_t index) {
  switch (index) {
    case rowCenter:
    case rowPower: return m_nBlurType == blurRadial;
    case rowDirection: return m_nBlurType == blurVector;
    case rowGauss:
    case rowUnit:
    case rowBrightness: return m_nBlurType != blurNone;
    default: return index < kBlurRowCount;
  }
}

bool S3DCanvasBlurEffectController::IsEffective() {
  // Has to cover the stages of ApplyEffect, with the same offset threshold. A blur counts only
  // with a radius other than 0, so brightness alone does not make the effect effective.
  return m_rgbMul != kWhite || m_rgbAdd != 0 || (m_nBlurType != blurNone && m_dGauss != 0.0) ||
         std::hypot(m_ptOffset.x, m_ptOffset.y) > kLeastOffset;
}

ZGLDoublePoint S3DCanvasBlurEffectController::GetBlurStep() const {
  const double length = std::hypot(m_ptDirection.x, m_ptDirection.y);
  // Only the angle of the direction counts, as its length is replaced by the unit: (3, 4) with
  // unit 2 is scaled by 0.4 to (1.2, 1.6). A zero direction skips the division and gives a zero
  // step.
  const double scale = length != 0.0 ? m_dUnit / length : m_dUnit;
  return {m_ptDirection.x * scale, m_ptDirection.y * scale};
}

ZGLPoint S3DCanvasBlurEffectController::GetFixedOffset() const {
  return {SaturatedFixed(m_ptOffset.x), SaturatedFixed(m_ptOffset.y)};
}

// Chooses an image to draw into that is not the one being read. With source and target distinct, a
// shift and a biaxial blur go source, target, work image, target, and a multiply colour then ends
// in the work image. Calling it with any other image than the caller's target as spare would break
// this alternation.
ZGLImageObject* S3DCanvasBlurEffectController::SelectTarget(ZGLImageObject* spare, ZGLImageObject* current) {
  if (spare != current) {
    return spare;
  }
  ZGLImageInfo info{};
  spare->GetImageInfo(&info);
  // The work image is kept between calls and made anew only when the size of spare differs.
  if (m_imageWork.GetWidth() != info.width || m_imageWork.GetHeight() != info.height) {
    m_imageWork.ReleaseBuffer();
    m_imageWork.CreateBuffer(info.width, info.height, 0, 32, bufferOnDeviceOnly);
  }
  return &m_imageWork;
}

ZGLImageObject* S3DCanvasBlurEffectController::DrawPass(S3DRenderContextInterface* context, ZGLImageObject* spare,
                                                        ZGLImageObject* current, const ZGLPaintParam& param) {
  ZGLImageObject* target = SelectTarget(spare, current);
  context->AttachTargetImage(target, nullptr, nullptr);
  // The image may still hold an earlier pass, so it is cleared before drawing.
  context->FillClearTarget(0, 0);
  context->DrawImage(&param, current, nullptr);
  // Detached before returning, because the next pass may read this image as its current one.
  context->DetachTargetImage();
  return target;
}

ZGLImageObject* S3DCanvasBlurEffectController::Blur(S3DRenderContextInterface* context, ZGLImageObject* spare,
                                                    ZGLImageObject* current) {
  // Without a blur the device is not even asked for. A missing device, or a shader that lacks the
  // expected interface, also leaves the image unblurred, and the colours are still applied.
  S3DRenderDevice* device = m_nBlurType != blurNone ? context->GetRenderDevice(0, 0) : nullptr;
  if (device == nullptr) {
    return current;
  }
  ZGLPaintParam param{};
  param.nFlags = kBlurFlags;
  if (m_nBlurType == blurRadial) {
    S3DCustomShader* shader = device->BuildCustomShader(u"GAUSSIAN_RADIAL_BLUR_X9", nullptr, nullptr, nullptr);
    auto* radial = vkl_cast<S3DGaussianRadialBlurShaderInterface>(shader);
    if (radial == nullptr) {
      return current;
    }
    radial->SetBlurRadius(m_dGauss);
    radial->SetRadialCenter(m_vCenter.x, m_vCenter.y);
    radial->SetWeightTotal(m_dBrightness);
    radial->SetSamplingUnit(1.0);
    // For the radial blur the unit goes in here together with the power, while the sampling unit
    // above stays at 1.
    radial->SetBlurScale(m_dUnit, m_dPower);
    context->AttachCustomShader(shader);
    current = DrawPass(context, spare, current, param);
    context->AttachCustomShader(nullptr);
    return current;
  }
  S3DCustomShader* shader = device->BuildCustomShader(u"GAUSSIAN_BLUR_1X9", nullptr, nullptr, nullptr);
  auto* blur = vkl_cast<S3DGaussianBlurShaderInterface>(shader);
  if (blur == nullptr) {
    return current;
  }
  const ZGLDoublePoint step = GetBlurStep();
  blur->SetBlurRadius(m_dGauss);
  // This step serves the vector type; the biaxial type replaces it before its first draw.
  blur->SetSamplingDirection(step.x, step.y);
  blur->SetWeightTotal(m_dBrightness);
  context->AttachCustomShader(shader);
  if (m_nBlurType == blurBiaxial) {
    // First pass of two, along y. The direction is then set along x and the draw shared with the
    // vector type makes the second pass, which reads the result of the first.
    blur->SetSamplingDirection(0.0, m_dUnit);
    current = DrawPass(context, spare, current, param);
    blur->SetSamplingDirection(m_dUnit, 0.0);
  }
  current = DrawPass(context, spare, current, param);
  // Taken off again, so that the draws of ApplyColors do not run through the blur shader.
  context->AttachCustomShader(nullptr);
  return current;
}

ZGLImageObject* S3DCanvasBlurEffectController::ApplyColors(S3DRenderContextInterface* context, ZGLImageObject* spare,
                                                           ZGLImageObject* current) {
  const uint32_t mul = m_rgbMul & kWhite, add = m_rgbAdd & kWhite;
  if (mul == kWhite && add == 0) {
    return current;
  }
  ZGLImageObject* target = current;
  // The multiply reads current, so it needs another image to draw into. It comes before the add,
  // so the added colour is not multiplied.
  if (mul != kWhite) {
    target = SelectTarget(spare, current);
    context->AttachTargetImage(target, nullptr, nullptr);
    context->FillClearTarget(0, 0);
    ZGLPaintParam param{};
    param.nFlags = kMultiplyFlags;
    // The mask cleared the top byte, which is set in full here.
    param.rgbColorParam = 0xFF000000 | mul;
    context->DrawImage(&param, current, nullptr);
  } else {
    // An add alone reads no image, so it is filled straight onto current, whichever image that is
    // by now.
    context->AttachTargetImage(target, nullptr, nullptr);
  }
  if (add != 0) {
    ZGLImageInfo info{};
    // The size is taken from the image being filled, which can be any of the three.
    target->GetImageInfo(&info);
    context->FillRectangle(0, 0, info.width, info.height, add, 0.0, kAddFlags);
  }
  context->DetachTargetImage();
  return target;
}

ZGLImageObject* S3DCanvasBlurEffectController::ApplyEffect(ZGLPaintContextInterface* paint, ZGLImageObject* target,
                                                           ZGLImageObject* source) {
  auto* context = vkl_cast<S3DRenderContextInterface>(paint);
  // With another kind of paint context, or a null image, source comes back untouched.
  if (context == nullptr || source == nullptr || target == nullptr) {
    return source;
  }
  ZGLImageObject* current = source;
  if (std::hypot(m_ptOffset.x, m_ptOffset.y) > kLeastOffset) {
    ZGLPaintParam param{};
    param.nFlags = kShiftFlags;
    param.ptPaint = GetFixedOffset();
    // The shift comes first, so the blur samples the image already moved. target is passed on as
    // the spare of every stage, even once it holds the current result.
    current = DrawPass(context, target, current, param);
  }
  current = Blur(context, target, current);
  return ApplyColors(context, target, current);
}

}  // namespace ZorvikGL
