// ZorvikGL::ZGLSpriteFilterShadingOff.
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Blurs an image in place and then washes it with the over colour, first trying the shader of a
// render device and otherwise working on the processor. The processor path shrinks the image twice
// into m_levels, blurs the quarter-size level and stretches it back over the original. It prefers
// one combined job on the painter's own pixels, falls back to a single job without the stretch,
// and at last to separate steps. Both paths share m_work[0] as scratch space, and it is resized
// whenever the size needed changes.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilterShadingOff, "ZorvikGL::ZGLSpriteFilterShadingOff", ZGLSpriteFilter,
                        zglNewSpriteFilterShadingOff)

namespace {

constexpr uint32_t kMoveWithoutBlending = 0x88000000;
constexpr uint32_t kBlurTaps = 8;
// Used by both paths, whose deviations differ by a factor of 4: with scale 32 and parameter 16 the
// device path computes 8 and the processor path 2.
constexpr double kDeviceRoundLimit = 8.0;

// Resizes image to width × height (format and depth of info, on the device
// only when deviceOnly) unless it has that size already.
void FitImage(ZGLImage& image, const ZGLImageInfo& info, uint64_t bufferFlags) {
  const ZGLSize size = image.GetSize();
  if (size.w != info.width || size.h != info.height) {
    image.CreateBuffer(info.width, info.height, info.format, info.depth, bufferFlags);
  }
}

// One pass of the device blur: source drawn into a cleared target.
void BlurPass(ZGLPaintContextInterface* context, ZGLImageObject* target, ZGLImageObject* source) {
  const ZGLPaintParam plain{};
  // Target and source have to be different images here, as the clear that follows would erase a
  // shared one before it is drawn.
  context->AttachTargetImage(target, nullptr, nullptr);
  context->FillClearTarget(0, 0);
  context->DrawImage(&plain, source, nullptr);
  context->DetachTargetImage();
}

}  // namespace

ZGLSpriteFilterShadingOff::ZGLSpriteFilterShadingOff(const ZGLSpriteFilterShadingOff& source)
    : ZGLSpriteFilter(source),
      m_nDeviationScale(source.m_nDeviationScale),
      m_bTransition(source.m_bTransition),
      m_argbOver(source.m_argbOver) {}

ZGLObject* ZGLSpriteFilterShadingOff::Duplicate() { return new ZGLSpriteFilterShadingOff(*this); }

int ZGLSpriteFilterShadingOff::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  StoreBody(writer);
  writer.U32(m_nDeviationScale).U32(m_argbOver).U32(m_bTransition ? 1 : 0);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteFilterShadingOff::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  // The body and three 32-bit values are loaded together, so short data returns before any setting
  // has changed.
  if (!reader.Load(file, kBodyBytes + 12)) {
    return 1;
  }
  LoadBody(reader);
  m_nDeviationScale = reader.U32();
  m_argbOver = reader.U32();
  m_bTransition = reader.U32() != 0;
  return 0;
}

bool ZGLSpriteFilterShadingOff::IsDrawingFilter() { return m_bTransition; }

void ZGLSpriteFilterShadingOff::Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                     ZGLImageObject* image) {
  ZGLPaintParam faded = *param;
  // Parameter 2 fades the drawing only in transition mode; otherwise it affects just the over
  // colour.
  if (m_bTransition && m_nParam2 > 0) {
    if (m_nParam2 >= 256 || param->nTransparency >= 256) {
      return;
    }
    faded.nTransparency = CombineTransparency(static_cast<int>(param->nTransparency), m_nParam2);
  }
  if (image != nullptr) {
    context->DrawImage(&faded, image, nullptr);
  }
}

uint32_t ZGLSpriteFilterShadingOff::FadeOverColor(uint32_t argb, int param2) {
  // The cast makes a negative parameter huge, so the minimum turns it into 256. Channels round
  // down: 0x80FF4020 at 128 becomes 0x407F2010, where 255 × 128 / 256 gives 127.
  const uint32_t k = std::min(static_cast<uint32_t>(param2), 256u);
  uint32_t faded = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    faded |= ((((argb >> shift) & 0xFF) * k) / 256) << shift;
  }
  return faded;
}

void ZGLSpriteFilterShadingOff::FillOverColor(ZGLPaintContextInterface* context, int width, int height) {
  if (m_argbOver == 0) {
    return;
  }
  context->FillRectangle(0, 0, width, height, FadeOverColor(m_argbOver, m_nParam2), 0.0, 0);
}

void ZGLSpriteFilterShadingOff::ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) {
  if (m_nParam1 == 0 || image == nullptr) {
    return;
  }
  // The device path returns false before it has drawn anything, so the processor path starts from
  // an untouched image.
  if (!ApplyDeviceBlur(context, image)) {
    ApplySoftwareBlur(context, image);
  }
}

bool ZGLSpriteFilterShadingOff::ApplyDeviceBlur(ZGLPaintContextInterface* context, ZGLImageObject* image) {
  auto* renderer = vkl_cast<S3DRenderContextInterface>(context);
  S3DRenderDevice* device = renderer != nullptr ? renderer->GetRenderDevice(0, 0) : nullptr;
  S3DCustomShader* shader =
      device != nullptr ? device->BuildCustomShader(u"GAUSSIAN_BLUR_1X9", nullptr, nullptr, nullptr) : nullptr;
  // A failed step above leaves a null pointer that is passed along, so this one cast result stands
  // for a missing renderer, device or shader.
  auto* blur = vkl_cast<S3DGaussianBlurShaderInterface>(shader);
  ZGLImageInfo info{};
  if (blur == nullptr || image->GetImageInfo(&info) != 0) {
    return false;
  }
  // With scale 32, parameter 16 gives 512 / 256 × 4 = 8 and stays at one round; parameter 64 gives
  // 32 and takes two.
  const double deviation = static_cast<double>(m_nDeviationScale * static_cast<uint32_t>(m_nParam1)) / 256.0 * 4.0;
  const bool twoRounds = deviation > kDeviceRoundLimit;
  FitImage(m_work[0], info, bufferOnDeviceOnly);
  if (twoRounds) {
    FitImage(m_work[1], info, bufferOnDeviceOnly);
  }
  context->PushTransformation();
  blur->SetBlurRadius(twoRounds ? kDeviceRoundLimit : deviation);
  blur->SetSamplingDirection(1.0, 0.0);
  renderer->AttachCustomShader(shader);
  BlurPass(context, &m_work[0], image);
  blur->SetSamplingDirection(0.0, 1.0);
  // The passes alternate between images so that none reads its own target. One round goes image,
  // m_work[0], image; two rounds go image, m_work[0], m_work[1], m_work[0], image.
  BlurPass(context, twoRounds ? static_cast<ZGLImageObject*>(&m_work[1]) : image, &m_work[0]);
  if (twoRounds) {
    // The second round takes an eighth of the deviation at a sampling step of 3: a deviation of 32
    // is done as radius 8, then radius 4.
    blur->SetBlurRadius(deviation * 0.125);
    blur->SetSamplingDirection(3.0, 0.0);
    BlurPass(context, &m_work[0], &m_work[1]);
    blur->SetSamplingDirection(0.0, 3.0);
    BlurPass(context, image, &m_work[0]);
  }
  // Detached before the fill, which would otherwise be drawn with the blur shader still attached.
  renderer->AttachCustomShader(nullptr);
  if (m_argbOver != 0) {
    context->AttachTargetImage(image, nullptr, nullptr);
    FillOverColor(context, info.width, info.height);
    context->DetachTargetImage();
  }
  context->PopTransformation();
  return true;
}

namespace {

// The size of the half-size reduction of an image of info's size, in its
// format and depth.
ZGLImageInfo HalfSizeOf(ZGLImageInfo info) {
  // Rounds up, so a side of 1 stays 1 and never becomes 0; 101 gives 51 and then 26.
  info.width = (info.width + 1) / 2;
  info.height = (info.height + 1) / 2;
  return info;
}

}  // namespace

int ZGLSpriteFilterShadingOff::ReduceHalf(ZGLImage& level, ZGLImageObject* source) {
  ZGLImageInfo info{};
  if (source->GetImageInfo(&info) != 0) {
    return 1;
  }
  // The level is fitted before it is locked, because fitting may replace its buffer.
  FitImage(level, HalfSizeOf(info), 0);
  ZGLSpriteFilterLock from(source, lockRead);
  ZGLSpriteFilterLock to(&level, lockWrite);
  if (!from.ok() || !to.ok()) {
    return 1;
  }
  return zglEnlargeHalfImageBuffer(to.record(), from.record());
}

bool ZGLSpriteFilterShadingOff::FitLevels(ZGLImageObject* image) {
  ZGLImageInfo info{};
  if (image->GetImageInfo(&info) != 0) {
    return false;
  }
  FitImage(m_levels[0], HalfSizeOf(info), 0);
  // Reads back the first level's own info, so the second is half of what was really created. The
  // work image comes last, since WorkInfo takes its size from the second level.
  if (m_levels[0].GetImageInfo(&info) != 0) {
    return false;
  }
  FitImage(m_levels[1], HalfSizeOf(info), 0);
  FitImage(m_work[0], WorkInfo(), 0);
  return true;
}

int ZGLSpriteFilterShadingOff::ReduceLevelsAndBlur(const ZGLImageBuffer* source, float sigma,
                                                   ReducedBlurFollower* follower) {
  ZGLSpriteFilterLock half(&m_levels[0], lockWrite);
  // Locked for both reading and writing because the second reduction lands here and the blur then
  // works on it; callers find the result in m_levels[1].
  ZGLSpriteFilterLock quarter(&m_levels[1], lockReadWrite);
  ZGLSpriteFilterLock scratch(&m_work[0], lockReadWrite);
  if (!half.ok() || !quarter.ok() || !scratch.ok()) {
    return 1;
  }
  return ReduceTwiceAndBlur(half.record(), quarter.record(), source, sigma, scratch.record(), kBlurTaps, 0,
                            follower);
}

bool ZGLSpriteFilterShadingOff::ReduceAndBlurAtOnce(ZGLImageObject* image, float sigma) {
  if (!FitLevels(image)) {
    return false;
  }
  ZGLSpriteFilterLock source(image, lockRead);
  return source.ok() && ReduceLevelsAndBlur(source.record(), sigma, nullptr) == 0;
}

namespace {

// The stretch back painted band by band as the blur's bands finish: the
// target rows of quarter lines [first, end) are those whose line at the
// quarter's scale (row × quarter height / height, rounded down) lies
// there, all within the rows the job lets a follower write.
class StretchFollower : public ReducedBlurFollower {
 public:
  StretchFollower(const ZGLPaintBuffer& painter, int32_t height, int32_t quarterHeight)
      : m_painter(painter), m_nHeight(height), m_nQuarterHeight(quarterHeight) {}

  void Follow(int32_t first, int32_t end) override { m_painter.PaintImageBand(RowOf(first), RowOf(end)); }

 private:
  int32_t RowOf(int32_t line) const {
    return static_cast<int32_t>((int64_t{line} * m_nHeight + m_nQuarterHeight - 1) / m_nQuarterHeight);
  }

  const ZGLPaintBuffer& m_painter;
  const int32_t m_nHeight;
  const int32_t m_nQuarterHeight;
};

}  // namespace

bool ZGLSpriteFilterShadingOff::BlurAndStretchAtOnce(ZGLPaintContextInterface* context, ZGLImageObject* image,
                                                     const ZGLPaintParam& stretch, float sigma) {
  auto* painter = vkl_cast<ZGLPaintBuffer>(context);
  ZGLImageInfo info{};
  if (painter == nullptr || image->GetImageInfo(&info) != 0 || !FitLevels(image)) {
    return false;
  }
  const ZGLSize small = m_levels[1].GetSize();
  // The attach is tested last, so the earlier refusals have nothing to detach; from here on each
  // failure has to detach the image itself.
  if (small.w < 2 || small.h < 2 || painter->AttachTargetImage(image, nullptr, nullptr) != 0) {
    return false;
  }
  // The reductions read the target's pixels as the painter holds them:
  // the whole image, in place.
  const ZGLPaintBuffer::LockedTarget target = painter->GetLockedTarget();
  int32_t first = 0, end = 0;
  if (target.rcClip.x != 0 || target.rcClip.y != 0 || target.rcClip.w != info.width ||
      target.rcClip.h != info.height || target.pitchPixel != 4 ||
      !painter->PrepareImageBands(&stretch, &m_levels[1], nullptr, &first, &end)) {
    painter->DetachTargetImage();
    return false;
  }
  ZGLImageInfo attached{};
  if (image->GetImageInfo(&attached) != 0) {
    painter->DetachTargetImage();
    return false;
  }
  // Describes the pixels the painter already holds, using its pointer and pitches, so the image is
  // not locked a second time while it is attached.
  ZGLImageBuffer source;
  source.InitFromInfo(attached);
  source.pPixels = target.pPixels;
  source.pitchLine = target.pitchLine;
  source.pitchPixel = target.pitchPixel;
  StretchFollower follower(*painter, info.height, small.h);
  if (ReduceLevelsAndBlur(&source, sigma, &follower) != 0) {
    painter->DetachTargetImage();
    return false;
  }
  // The image stays attached on success, and the caller detaches it after adding the over colour.
  return true;
}

bool ZGLSpriteFilterShadingOff::ReduceAndBlur(ZGLImageObject* image, float sigma) {
  if (ReduceAndBlurAtOnce(image, sigma)) {
    return true;
  }
  if (ReduceHalf(m_levels[0], image) != 0 || ReduceHalf(m_levels[1], &m_levels[0]) != 0) {
    return false;
  }
  // Has to follow the reductions, because WorkInfo reads the size of the second level.
  FitImage(m_work[0], WorkInfo(), 0);
  ZGLSpriteFilterLock level(&m_levels[1], lockReadWrite);
  ZGLSpriteFilterLock scratch(&m_work[0], lockReadWrite);
  if (!level.ok() || !scratch.ok()) {
    return false;
  }
  // Blurs in place, with the same record as target and source and m_work[0] as the scratch buffer.
  zglGaussianBlur(level.record(), level.record(), sigma, scratch.record(), kBlurTaps);
  return true;
}

ZGLImageInfo ZGLSpriteFilterShadingOff::WorkInfo() {
  const ZGLSize small = m_levels[1].GetSize();
  ZGLImageInfo info{};
  info.format = formatARGB;
  info.depth = 32;
  info.width = small.w;
  info.height = small.h;
  return info;
}

void ZGLSpriteFilterShadingOff::ApplySoftwareBlur(ZGLPaintContextInterface* context, ZGLImageObject* image) {
  if (m_nParam1 <= 0 || image == nullptr) {
    return;
  }
  const uint32_t product = m_nDeviationScale * static_cast<uint32_t>(m_nParam1);
  // A deviation below 1 changes nothing, and the over colour is skipped too. With scale 32 the
  // effect therefore starts at parameter 8, where the product reaches 256.
  if (product < 256) {
    return;
  }
  const double deviation = product / 256.0;
  // The blur runs at a quarter of the size, so it needs a quarter of the deviation. The floor of 2
  // holds up to deviation 8, where 8 × 0.25 reaches it; below that only the opacity varies.
  const float sigma = std::max(2.0f, static_cast<float>(deviation * 0.25));
  ZGLImageInfo info{};
  if (image->GetImageInfo(&info) != 0) {
    return;
  }
  // The quarter's size, as the levels will have it.
  const ZGLImageInfo quarter = HalfSizeOf(HalfSizeOf(info));
  const int32_t smallWidth = quarter.width;
  const int32_t smallHeight = quarter.height;
  // Maps the last small pixel onto the last full one: 101 columns shrink to 26, and 100 / 25 gives
  // a factor of 4. The maximum avoids dividing by 0 when the quarter is a single pixel wide or
  // high.
  const ZGLAffine stretch = {static_cast<float>(info.width - 1) / static_cast<float>(std::max(smallWidth - 1, 1)),
                             0.0f, 0.0f,
                             static_cast<float>(info.height - 1) / static_cast<float>(std::max(smallHeight - 1, 1)),
                             0.0f, 0.0f};
  ZGLPaintParam param{};
  param.nFlags = kMoveWithoutBlending;
  param.pAffine = &stretch;
  // Small blurs are blended over the sharp image: deviation 1 gives transparency 224, 4 gives 128
  // and 8 gives 0, where the growing sigma takes over.
  if (deviation <= kDeviceRoundLimit) {
    param.nTransparency = static_cast<uint32_t>(256 - std::lrint(deviation * 32.0));
  }
  // Both branches reach the fill below with the image attached, so one detach serves them; the
  // early return comes before the attach and needs none.
  if (!BlurAndStretchAtOnce(context, image, param, sigma)) {
    if (!ReduceAndBlur(image, sigma)) {
      return;
    }
    context->AttachTargetImage(image, nullptr, nullptr);
    // A quarter of a single line or column is not stretched back, so such an image gets only the
    // over colour.
    if (smallWidth > 1 && smallHeight > 1) {
      context->DrawImage(&param, &m_levels[1], nullptr);
    }
  }
  FillOverColor(context, info.width, info.height);
  context->DetachTargetImage();
}

}  // namespace ZorvikGL
