// ZorvikGL::ZGLSpriteFilter: the base of the filters a sprite lists. A filter
// may change the sprite's rendered image in place (ApplyFilter, during the
// off-screen buffer's redraw), draw the image itself (a drawing filter) and
// animate once a frame. This base does none of that: its operations are the
// points at which the sprite calls its filters.
#pragma once

#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"

namespace ZorvikGL {

struct ZGLImageInfo;

class ZORVIK_API ZGLSpriteFilter : public ZGLSpriteDrawer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilter, ZGLSpriteDrawer)

 public:
  // Whether Draw replaces the sprite's image draw. False here.
  virtual bool IsDrawingFilter();
  // A work image of the given format and size; null here.
  virtual ZGLImageObject* GetWorkImage(const ZGLImageInfo* info);
  // Changes image in place; nothing here.
  virtual void ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image);
  // The sprite's two filter parameters, handed over right before ApplyFilter.
  virtual void SetFilterParameter(int param1, int param2);
  // Once a frame, before the sprite's timers; nothing here.
  virtual void FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed);

  int GetFilterParameter1() const { return m_nParam1; }
  int GetFilterParameter2() const { return m_nParam2; }

 protected:
  ZGLAffine m_affineParam = kIdentityAffine;
  int m_nParam1 = 0;
  int m_nParam2 = 0;
};

}  // namespace ZorvikGL
