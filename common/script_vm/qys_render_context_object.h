// QYSZorvik2::RenderContextObject: a script object that lends scripts an
// engine render context it does not own (the one a window paints with, or
// one a window handed out). Class questions go to the context, so the paint
// context natives (which cast "this" to ZGLPaintContextInterface) draw
// through it. The context is borrowed: whoever lends it changes or clears
// it, and a script uses the wrapper only while the context is lent.
#pragma once

#include <cstdint>
#include <vector>

#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"

namespace ZorvikGL {
class S3DRenderContextInterface;
class ZGLImageObject;
}  // namespace ZorvikGL

namespace QYSZorvik2 {

class ZORVIK_API RenderContextObject : public QYSVolatileObject {
  VKL_DECLARE_RUNTIME_CLASS(RenderContextObject, QYSVolatileObject)

 public:
  // context may be null (nothing lent yet).
  RenderContextObject(ZorvikGL::S3DRenderContextInterface* context, const char16_t* scriptClassName);
  RenderContextObject(const RenderContextObject&) = delete;
  RenderContextObject& operator=(const RenderContextObject&) = delete;
  const char* GetClassName() const override;
  const char16_t* GetScriptClassName() override;

  ZorvikGL::S3DRenderContextInterface* GetRenderContext() const { return m_pContext; }
  // Draws what the context recorded and waits for it, so that no list it
  // holds still names an object a script is deleting.
  void FinishPending();
  void SetRenderContext(ZorvikGL::S3DRenderContextInterface* context) { m_pContext = context; }

  // What a script set through this wrapper, kept so that deleting an image
  // the renderer holds as a shadow map or environment map empties that
  // slot: a light's shadow maps as the renderer keeps them (a null depth
  // image removes the light's), the environment images by their slot.
  void NoteShadowMap(int32_t light, ZorvikGL::ZGLImageObject* depth,
                     const ZorvikGL::S3DShadowMapInfo* info, ZorvikGL::ZGLImageObject* second);
  void NoteEnvironmentImage(ZorvikGL::ZGLImageObject* image, uint32_t flags);
  // The image is going: the context draws what it recorded, then lets go
  // of it as a paint target, a shadow map (a light keeps its maps whose
  // depth image stays, without the image) and an environment map.
  void ForgetImage(ZorvikGL::ZGLImageObject* image);

 private:
  struct ShadowMap {
    int32_t light;
    ZorvikGL::ZGLImageObject* depth;
    ZorvikGL::S3DShadowMapInfo info;
    bool hasInfo;
    ZorvikGL::ZGLImageObject* second;
  };
  // The environment slots: the map, the refraction map, the global image.
  struct EnvironmentSlot {
    ZorvikGL::ZGLImageObject* image = nullptr;
    uint32_t flags = 0;
  };
  static constexpr int kEnvironmentSlots = 3;

  VKLObject* ForwardTarget() const;
  void ForgetShadowMaps(ZorvikGL::ZGLImageObject* image);

  ZorvikGL::S3DRenderContextInterface* m_pContext;
  SSystem::SString m_scriptClassName;
  std::vector<ShadowMap> m_shadowMaps;
  EnvironmentSlot m_environment[kEnvironmentSlots];
};

}  // namespace QYSZorvik2
