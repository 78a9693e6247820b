// The image-buffer functions of scripts: the engine's pixel functions run on
// image-buffer records in script memory (qys_image_buffer_record.h). Every
// record a function takes is required; a record whose pixels do not lie in
// script memory for their whole area makes the call return 3 without
// touching anything. Results are the engine function's.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
class Context;
}

#define QYS_IMAGE_BUFFER_NATIVE(Name)                                                             \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_##Name(QYSZorvik2Processor::Context* context, \
                                                           uint64_t* arguments)

extern "C" {
// (imgbuf, pixel value, rectangle)
QYS_IMAGE_BUFFER_NATIVE(zglFillImageBuffer);
// (imgDst, imgSrc, x, y, source rectangle)
QYS_IMAGE_BUFFER_NATIVE(zglCopyImageBuffer);
QYS_IMAGE_BUFFER_NATIVE(zglBlendImageBuffer);
QYS_IMAGE_BUFFER_NATIVE(zglBlendBackImageBuffer);
QYS_IMAGE_BUFFER_NATIVE(zglAdditionalBlendImageBuffer);
QYS_IMAGE_BUFFER_NATIVE(zglMultiplierBlendImageBuffer);
QYS_IMAGE_BUFFER_NATIVE(zglConvertImageBuffer);
// (imgDst, imgSrc)
QYS_IMAGE_BUFFER_NATIVE(zglEnlargeHalfImageBuffer);
// (imgDst, imgSrc, degrees)
QYS_IMAGE_BUFFER_NATIVE(zglOrthogonalRotateImageBuffer);
// (imgDst)
QYS_IMAGE_BUFFER_NATIVE(zglMultiplyImageRGBAlpha);
QYS_IMAGE_BUFFER_NATIVE(zglMakeGrayImageFromRGB);
// (imgDst, channel, imgSrc, channel, x, y, source rectangle)
QYS_IMAGE_BUFFER_NATIVE(zglPutImageChannelTo);
// (imgbuf, rectangle, red, green, blue and alpha tables of 256 bytes)
QYS_IMAGE_BUFFER_NATIVE(zglApplyToneImageFilter);
// (imgDst, imgAlpha, coefficient, intercept, x, y, source rectangle)
QYS_IMAGE_BUFFER_NATIVE(zglBlendWithAlphaChannel);
// (imgDst, imgSrc, imgTemp, deviation, radius limit: at most 126 is used)
QYS_IMAGE_BUFFER_NATIVE(zglGaussianBlur);
}

#undef QYS_IMAGE_BUFFER_NATIVE
