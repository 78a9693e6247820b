// ZorvikGL::ZGLSpriteDrawer: draws a sprite's image in place of the plain
// image draw, says how large the drawing is and answers hit tests. Filters,
// the rectangle sprite's drawer and the depth drawer derive from it.
#pragma once

#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

class ZGLImageObject;
class ZGLPaintContextInterface;
class ZGLSprite;

class ZORVIK_API ZGLSpriteDrawer : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteDrawer, ZGLObject)

 public:
  // A new plain drawer.
  ZGLObject* Duplicate() override;

  // Told when the drawer is attached to a sprite (and again after Relink).
  virtual void AttachSprite(ZGLSprite* sprite);
  // Draws image (nothing without one) with param.
  virtual void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image);
  // The drawing's rectangle in sprite coordinates: the image's (0, 0,
  // width, height). False, rect untouched, when the image cannot tell.
  virtual bool GetDrawRect(ZGLImageRect* rect, ZGLImageObject* image);
  // Whether (x, y) hits the image: inside it and, for 32-bit images with
  // alpha, an alpha of at least 128; for 8-bit clipping images, an index
  // other than the transparent one.
  virtual bool HitTestImage(ZGLImageObject* image, double x, double y);
};

// Whether pixel (x, y) of image, both truncated toward zero, counts as hit:
// never outside the image; for 32-bit images with alpha when the alpha is at
// least alphaLimit, for 8-bit clipping images when the index is not the
// transparent one, with grayTest for 8-bit grey images when the level is at
// least 0x80; any other image (or a pixel that cannot be read) is hit.
ZORVIK_API bool zglHitTestImagePixel(ZGLImageObject* image, double x, double y, uint8_t alphaLimit, bool grayTest);

}  // namespace ZorvikGL
