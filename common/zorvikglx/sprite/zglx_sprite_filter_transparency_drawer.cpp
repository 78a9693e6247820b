// ZorvikGL::ZGLSpriteFilterTransparencyDrawer.
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"

#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace ZorvikGL {

// Draws the sprite's image through the paint context with the effective parameter folded into the
// transparency. Draw changes a copy of the paint parameters, since the caller's are const, and
// makes no draw call at all from 256 up.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilterTransparencyDrawer, "ZorvikGL::ZGLSpriteFilterTransparencyDrawer",
                        ZGLSpriteFilter, zglNewSpriteFilterTransparencyDrawer)

ZGLObject* ZGLSpriteFilterTransparencyDrawer::Duplicate() { return new ZGLSpriteFilterTransparencyDrawer(*this); }

bool ZGLSpriteFilterTransparencyDrawer::IsDrawingFilter() { return true; }

void ZGLSpriteFilterTransparencyDrawer::Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                             ZGLImageObject* image) {
  const int effect = m_nParam1;
  if (image == nullptr || effect >= 256) {
    return;
  }
  ZGLPaintParam faded = *param;
  // For zero or less the combination is skipped, so the caller's transparency is used exactly as
  // given.
  if (effect > 0) {
    faded.nTransparency = CombineTransparency(param->nTransparency, effect);
  }
  context->DrawImage(&faded, image, nullptr);
}

}  // namespace ZorvikGL
