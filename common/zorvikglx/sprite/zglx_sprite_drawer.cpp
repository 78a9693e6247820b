// ZorvikGL::ZGLSpriteDrawer.
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"

#include <cmath>

#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

// Draws a sprite's image unchanged through the paint context and answers size and hit questions
// from the image itself. Derived drawers replace single steps, while zglHitTestImagePixel is a
// free function so that the pixel test can be used with other limits.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteDrawer, "ZorvikGL::ZGLSpriteDrawer", ZGLObject, zglNewSpriteDrawer)

ZGLObject* ZGLSpriteDrawer::Duplicate() { return new ZGLSpriteDrawer; }

void ZGLSpriteDrawer::AttachSprite(ZGLSprite* sprite) {}

void ZGLSpriteDrawer::Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) {
  if (image != nullptr) {
    context->DrawImage(param, image, nullptr);
  }
}

bool ZGLSpriteDrawer::GetDrawRect(ZGLImageRect* rect, ZGLImageObject* image) {
  ZGLImageInfo info;
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    return false;
  }
  *rect = {0, 0, info.width, info.height};
  return true;
}

bool ZGLSpriteDrawer::HitTestImage(ZGLImageObject* image, double x, double y) {
  return zglHitTestImagePixel(image, x, y, 128, false);
}

bool zglHitTestImagePixel(ZGLImageObject* image, double x, double y, uint8_t alphaLimit, bool grayTest) {
  // Written with negations so that NaN fails too. Values between -1 and 0 pass and truncate to
  // pixel 0: -0.5 is tested as 0, -1 is rejected.
  if (!(x > -1.0) || !(y > -1.0) || image == nullptr) {
    return false;
  }
  const double xt = std::trunc(x);
  const double yt = std::trunc(y);
  ZGLImageInfo info;
  // Compared as doubles, before the casts to int below, so a huge coordinate is rejected and not
  // cast out of range.
  if (image->GetImageInfo(&info) != 0 || xt >= info.width || yt >= info.height) {
    return false;
  }
  const bool alpha = (info.format & formatFlagAlpha) != 0 && info.depth == 32;
  const bool clipping = (info.format & formatFlagClipping) != 0 && info.depth == 8;
  const bool gray = grayTest && info.format == formatGray && info.depth == 8;
  if (!alpha && !clipping && !gray) {
    return true;
  }
  // Locks a single pixel, so p points at that pixel and needs no offset. The result is taken
  // before UnlockBuffer, after which p must not be read.
  const ZGLImageRect pixel = {static_cast<int>(xt), static_cast<int>(yt), 1, 1};
  ZGLImageInfo locked;
  const uint8_t* p = image->LockBuffer(&locked, lockRead, &pixel);
  if (p == nullptr) {
    return true;
  }
  bool hit;
  if (alpha) {
    hit = p[3] >= alphaLimit;
  } else if (clipping) {
    hit = p[0] != static_cast<uint8_t>(info.colorClip);
  } else {
    hit = p[0] >= 0x80;
  }
  image->UnlockBuffer(lockRead);
  return hit;
}

}  // namespace ZorvikGL
