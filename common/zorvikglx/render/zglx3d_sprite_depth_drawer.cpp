// ZorvikGL::ZGLSpriteDepthDrawer.
#include "common/zorvikglx/render/zglx3d_sprite_depth_drawer.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikglx/sprite/zglx_sprite_multi_view.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteDepthDrawer, "ZorvikGL::ZGLSpriteDepthDrawer", ZGLSpriteDrawer,
                        zglNewSpriteDepthDrawer)

namespace {

// Texture coordinates of a picture are its texels; the depth image under it
// is sampled in its unit square, texel for texel (identity without one).
void DepthSampling(ZGLImageObject* depth, float (&out)[16]) {
  // For a depth image of 800 x 600 the scales become 1/800 and 1/600, so texel (400, 300) is
  // sampled at (0.5, 0.5). An empty image keeps the identity, which also avoids dividing by zero.
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(kIdentity, kIdentity + 16, out);
  const ZGLSize size = depth != nullptr ? depth->GetSize() : ZGLSize{0, 0};
  if (size.w > 0 && size.h > 0) {
    out[0] = 1.0f / float(size.w);
    out[5] = 1.0f / float(size.h);
  }
}

}  // namespace

// Only the source sprite is copied. The device, program and interface start as null and are looked
// up at the copy's first Draw.
ZGLObject* ZGLSpriteDepthDrawer::Duplicate() {
  auto* copy = new ZGLSpriteDepthDrawer;
  copy->SetSourceSprite(GetSourceSprite());
  return copy;
}

// Looked up again for each draw, because the view being drawn changes. A source that is gone or
// not a multi-view sprite, or a view without a buffer, gives null.
ZGLImageObject* ZGLSpriteDepthDrawer::FindDepth() {
  auto* source = vkl_cast<ZGLSpriteMultiView>(m_refSource.Get());
  ZGLSpriteMultiView::SecondaryBuffer* buffer =
      source != nullptr ? source->FindViewBuffer(ZGLSecondaryViewProducer::Current()) : nullptr;
  return buffer != nullptr ? buffer->GetDepthImage() : nullptr;
}

void ZGLSpriteDepthDrawer::Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                ZGLImageObject* image) {
  if (image == nullptr) {
    return;
  }
  auto* renderer = vkl_cast<S3DRenderContextInterface>(context);
  S3DRenderDevice* device = renderer != nullptr ? renderer->GetRenderDevice(0, 0) : nullptr;
  // The program is looked up once per device and kept until another device draws. A failed lookup
  // is kept too: the same device is not asked again.
  if (device != m_pDevice) {
    m_pDevice = device;
    m_pShader = device != nullptr ? device->BuildCustomShader(u"DRAW_WITH_DEPTH", nullptr, nullptr, nullptr) : nullptr;
    m_pInterface = vkl_cast<S3DDrawWithDepthShaderInterface>(m_pShader);
    // Dropping a program without the interface keeps a rule that the drawing below relies on: if
    // m_pShader is set, m_pInterface is set as well.
    if (m_pInterface == nullptr) {
      m_pShader = nullptr;
    }
  }
  ZGLImageObject* depth = FindDepth();
  context->PushTransformation();
  const bool withDepth = depth != nullptr && m_pShader != nullptr && renderer != nullptr;
  S3DCustomShader* previous = withDepth ? renderer->GetCustomShader() : nullptr;
  if (withDepth) {
    renderer->AttachCustomShader(m_pShader);
    float sampling[16];
    DepthSampling(depth, sampling);
    // Held until the uniforms are stored, so that another user of the same interface who takes
    // this lock cannot change the values in between.
    SSystem::SCriticalSection::Scope hold(m_pInterface->GetParameterLock());
    m_pInterface->SetDepthImage(depth);
    m_pInterface->SetSamplePerspective(sampling);
    m_pInterface->StoreUniformsTo(renderer);
  }
  context->DrawImage(param, image, nullptr);
  if (withDepth) {
    // Puts back the program the context had before, which may be none, so later drawing is not
    // affected.
    renderer->AttachCustomShader(previous);
  }
  context->PopTransformation();
}

}  // namespace ZorvikGL
