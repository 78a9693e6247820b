// ZorvikGL::ZGLSpriteDepthDrawer: draws a sprite's image carrying the depth
// of a scene sprite's view, so that what is drawn with a depth test
// afterwards meets the scene's geometry. The source sprite's view buffer
// (of the view being drawn) gives the depth image, which lies texel for
// texel under its picture (the sampling transformation takes the picture's
// texel coordinates into the depth image's unit square); the device's
// "DRAW_WITH_DEPTH" program writes it as the fragments' depth, which the
// draw parameters' depth test (paintWithZOrder) compares and writes.
// Without a depth image or that program the image is drawn plainly.
#pragma once

#include "common/system/s_reference.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"

namespace ZorvikGL {

class S3DCustomShader;
class S3DDrawWithDepthShaderInterface;
class S3DRenderDevice;

class ZORVIK_API ZGLSpriteDepthDrawer : public ZGLSpriteDrawer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteDepthDrawer, ZGLSpriteDrawer)

 public:
  ZGLSpriteDepthDrawer() = default;
  ZGLSpriteDepthDrawer(const ZGLSpriteDepthDrawer&) = delete;
  ZGLSpriteDepthDrawer& operator=(const ZGLSpriteDepthDrawer&) = delete;

  // A drawer of the same source sprite.
  ZGLObject* Duplicate() override;
  void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;

  // The sprite whose view buffer gives the depth (held weakly).
  void SetSourceSprite(ZGLSprite* sprite) { m_refSource = sprite; }
  ZGLSprite* GetSourceSprite() const { return m_refSource.Get(); }
  // The program and its interface of the device drawn last (null without).
  S3DCustomShader* GetShader() const { return m_pShader; }

 private:
  // The source's depth image of the current view, or null.
  ZGLImageObject* FindDepth();

  SSystem::SSmartReference<ZGLSprite> m_refSource;
  S3DRenderDevice* m_pDevice = nullptr;
  S3DCustomShader* m_pShader = nullptr;
  S3DDrawWithDepthShaderInterface* m_pInterface = nullptr;
};

}  // namespace ZorvikGL
