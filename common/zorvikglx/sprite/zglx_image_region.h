// ZorvikGL::ZGLImageRegion: an image with an optional source rectangle, as a
// skin's image source names it. The rectangle pointer is null (the whole
// image) or points at the record's own rectangle; copies point at their own.
#pragma once

#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

class ZGLImageObject;

struct ZORVIK_API ZGLImageRegion {
  ZGLImageObject* pImage = nullptr;
  ZGLImageRect* pRect = nullptr;
  ZGLImageRect rect = {0, 0, 0, 0};

  ZGLImageRegion() = default;
  ZGLImageRegion(const ZGLImageRegion& source) { *this = source; }
  ZGLImageRegion& operator=(const ZGLImageRegion& source) {
    pImage = source.pImage;
    rect = source.rect;
    pRect = source.pRect != nullptr ? &rect : nullptr;
    return *this;
  }
  // Shows part of image (the whole of it with a null part).
  void Set(ZGLImageObject* image, const ZGLImageRect* part) {
    pImage = image;
    rect = part != nullptr ? *part : ZGLImageRect{0, 0, 0, 0};
    pRect = part != nullptr ? &rect : nullptr;
  }
  // The drawn size: the rectangle's when there is one, else the image's;
  // (0, 0) without an image.
  ZGLSize GetSize() const;
};

}  // namespace ZorvikGL
