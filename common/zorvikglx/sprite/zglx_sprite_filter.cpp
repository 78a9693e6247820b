// ZorvikGL::ZGLSpriteFilter.
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteFilter, "ZorvikGL::ZGLSpriteFilter", ZGLSpriteDrawer)

bool ZGLSpriteFilter::IsDrawingFilter() { return false; }

ZGLImageObject* ZGLSpriteFilter::GetWorkImage(const ZGLImageInfo* info) { return nullptr; }

void ZGLSpriteFilter::ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) {}

void ZGLSpriteFilter::SetFilterParameter(int param1, int param2) {
  m_nParam1 = param1;
  m_nParam2 = param2;
}

void ZGLSpriteFilter::FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) {}

}  // namespace ZorvikGL
