// QYSZorvik2::RenderContextObject.
#include "common/script_vm/qys_render_context_object.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace QYSZorvik2 {

// Keeps a script-side record of the images handed to a borrowed render context, so that an image
// can be withdrawn before it is deleted. The two Note methods only record and do not call the
// renderer. ForgetImage later reads those records, after finishing pending drawing, to clear the
// paint target, shadow maps and environment slots that name the image.
S_IMPLEMENT_FORWARDING_CLASS(RenderContextObject, "QYSZorvik2::RenderContextObject", QYSVolatileObject,
                             ForwardTarget)

RenderContextObject::RenderContextObject(ZorvikGL::S3DRenderContextInterface* context,
                                         const char16_t* scriptClassName)
    : m_pContext(context), m_scriptClassName(scriptClassName) {}

const char* RenderContextObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* RenderContextObject::GetScriptClassName() { return m_scriptClassName.GetString(); }

void RenderContextObject::FinishPending() {
  if (m_pContext != nullptr) {
    m_pContext->Finish();
  }
}

namespace {

using ZorvikGL::ZGLImageObject;

// The slot SetEnvironmentMappingImage fills for flags.
int EnvironmentSlotOf(uint32_t flags) {
  // Bit 0x200 is tested first and wins when both are set: 0x300 gives slot 2, 0x100 gives 1, and
  // flags with neither bit give 0.
  if ((flags & 0x200) != 0) {
    return 2;
  }
  return (flags & 0x100) != 0 ? 1 : 0;
}

// Whether held is image or a facade's wrapper of it.
bool IsImage(ZGLImageObject* held, ZGLImageObject* image) {
  // Two different wrappers match when they share one underlying image object. image must not be
  // null here, while held may be.
  return held != nullptr && (held == image || held->GetImageObject() == image->GetImageObject());
}

}  // namespace

void RenderContextObject::NoteShadowMap(int32_t light, ZGLImageObject* depth,
                                        const ZorvikGL::S3DShadowMapInfo* info, ZGLImageObject* second) {
  if (depth == nullptr) {
    std::erase_if(m_shadowMaps, [light](const ShadowMap& map) { return map.light == light; });
    return;
  }
  ShadowMap map{light, depth, {}, info != nullptr, second};
  if (info != nullptr) {
    // The info is copied, so the caller's struct may go away; hasInfo lets a null info be replayed
    // as null.
    map.info = *info;
  }
  m_shadowMaps.push_back(map);
}

void RenderContextObject::NoteEnvironmentImage(ZGLImageObject* image, uint32_t flags) {
  m_environment[EnvironmentSlotOf(flags)] = {image, flags};
}

void RenderContextObject::ForgetImage(ZGLImageObject* image) {
  if (m_pContext == nullptr) {
    return;
  }
  FinishPending();
  ZorvikGL::ZGLPaintContextInterface& painter = *m_pContext;
  if (IsImage(painter.GetTargetImage(), image) || IsImage(painter.GetTargetZBuffer(), image)) {
    painter.DetachTargetImage();
  }
  ForgetShadowMaps(image);
  for (EnvironmentSlot& slot : m_environment) {
    if (slot.image == image) {
      // The recorded flags go back with the null image. The loop runs on, since one image may fill
      // several slots.
      m_pContext->SetEnvironmentMappingImage(nullptr, slot.flags);
      slot = {};
    }
  }
}

// The renderer removes shadow maps by light only, so each light that used
// the image loses its maps and gets back those whose depth image stays.
void RenderContextObject::ForgetShadowMaps(ZGLImageObject* image) {
  std::vector<int32_t> lights;
  for (const ShadowMap& map : m_shadowMaps) {
    if ((map.depth == image || map.second == image) &&
        std::find(lights.begin(), lights.end(), map.light) == lights.end()) {
      // Lights are gathered before the erase below, which drops the entries that name them.
      lights.push_back(map.light);
    }
  }
  std::erase_if(m_shadowMaps, [image](const ShadowMap& map) { return map.depth == image; });
  for (int32_t light : lights) {
    m_pContext->SetShadowMap(light, nullptr, nullptr, nullptr);
    for (ShadowMap& map : m_shadowMaps) {
      if (map.light != light) {
        continue;
      }
      if (map.second == image) {
        map.second = nullptr;
      }
      // For example, if light 3 has maps (A) and (B, second A), forgetting A clears light 3 and
      // sets only B again, with a null second.
      m_pContext->SetShadowMap(light, map.depth, map.hasInfo ? &map.info : nullptr, map.second);
    }
  }
}

// The context's paint side is its first VKLObject base.
VKLObject* RenderContextObject::ForwardTarget() const {
  return static_cast<ZorvikGL::ZGLPaintContextInterface*>(m_pContext);
}

}  // namespace QYSZorvik2
