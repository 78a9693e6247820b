// ZorvikGL::ZGLSpriteFilterTransparencyDrawer: a drawing filter that fades
// the sprite by its effective parameter 1 (0 unchanged, 256 invisible).
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteFilterTransparencyDrawer : public ZGLSpriteFilter {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilterTransparencyDrawer, ZGLSpriteFilter)

 public:
  ZGLObject* Duplicate() override;
  bool IsDrawingFilter() override;
  // Nothing at parameter 256 or more; the sprite's transparency faded by a
  // positive parameter; unchanged for 0 or a negative one.
  void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;
};

}  // namespace ZorvikGL
