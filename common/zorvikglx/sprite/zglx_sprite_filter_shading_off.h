// ZorvikGL::ZGLSpriteFilterShadingOff: blurs the sprite's rendered image out
// as effective parameter 1 grows (deviation scale × parameter / 256 × 4 on
// the render device, a quarter of that at a quarter of the size on the
// processor), washes it with the over colour faded by parameter 2, and with
// the transition flag draws itself faded by parameter 2.
//
// The render device's "GAUSSIAN_BLUR_1X9" shader does one round up to
// deviation 8 and a second round of stride 3 beyond; without that shader
// the processor path runs: two half-size reductions, an 8-tap blur, the
// result stretched back over the image (small blurs faded in over it).
//
// Stored data: the filter body, deviation scale (u32), over colour (u32
// ARGB), transition flag (u32 1 or 0).
#pragma once

#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteFilterShadingOff : public ZGLSpriteFilter {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilterShadingOff, ZGLSpriteFilter)

 public:
  ZGLSpriteFilterShadingOff() = default;
  // Settings only; work images and levels start empty.
  ZGLSpriteFilterShadingOff(const ZGLSpriteFilterShadingOff& source);

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;
  // The transition flag.
  bool IsDrawingFilter() override;
  void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;
  void ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) override;

  // The processor path.
  void ApplySoftwareBlur(ZGLPaintContextInterface* context, ZGLImageObject* image);

  uint32_t GetDeviationScale() const { return m_nDeviationScale; }
  void SetDeviationScale(uint32_t scale) { m_nDeviationScale = scale; }
  uint32_t GetOverColor() const { return m_argbOver; }
  void SetOverColor(uint32_t argb) { m_argbOver = argb; }
  bool GetTransition() const { return m_bTransition; }
  void SetTransition(bool transition) { m_bTransition = transition; }

  // The over colour with each channel scaled by k / 256 (k = parameter 2,
  // taken as 256 when it is 256 or more, or negative).
  static uint32_t FadeOverColor(uint32_t argb, int param2);

 private:
  // The render-device path; false when the context has no device with the
  // blur shader (the processor path is to run).
  bool ApplyDeviceBlur(ZGLPaintContextInterface* context, ZGLImageObject* image);
  // Fills the attached target (width × height) with the faded over colour.
  void FillOverColor(ZGLPaintContextInterface* context, int width, int height);
  // The half-size copy of source in level, which keeps its buffer while the
  // size fits. 0, or nonzero when it cannot be made.
  static int ReduceHalf(ZGLImage& level, ZGLImageObject* source);
  // Both levels of image and the second blurred by sigma; false when they
  // cannot be made. Images of 4-byte pixels take one job for all of it
  // (ReduceAndBlurAtOnce, false for other pixels), others the steps in turn.
  bool ReduceAndBlur(ZGLImageObject* image, float sigma);
  bool ReduceAndBlurAtOnce(ZGLImageObject* image, float sigma);
  // Both levels sized for image (and the first work image for the blur);
  // false when image has no size.
  bool FitLevels(ZGLImageObject* image);
  // The one job over the fitted levels from source (ReduceTwiceAndBlur's
  // result, 1 when a level cannot be locked), follower as it takes one.
  int ReduceLevelsAndBlur(const ZGLImageBuffer* source, float sigma, ReducedBlurFollower* follower);
  // On a ZGLPaintBuffer context, the levels, the blur and the stretch
  // (drawn with stretch) as one job: each band of the stretch painted as
  // soon as the blur's bands it needs are done and no band reads its rows
  // any more. True with image attached as the target and stretched; false,
  // with nothing changed or attached, when it cannot be done so (the
  // context's clip is not the whole image, its pixels are not 4 bytes, the
  // quarter is a single line or column, or the draw is not a span draw).
  bool BlurAndStretchAtOnce(ZGLPaintContextInterface* context, ZGLImageObject* image, const ZGLPaintParam& stretch,
                            float sigma);
  // The first work image's record for the blur of the second level: its
  // size, ARGB, 32 bits.
  ZGLImageInfo WorkInfo();

  ZGLImage m_levels[2];
  ZGLImage m_work[2];
  uint32_t m_nDeviationScale = 32;
  bool m_bTransition = false;
  uint32_t m_argbOver = 0;
};

}  // namespace ZorvikGL
