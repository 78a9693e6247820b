// The curtain effector: the glow, then a faded colour over the frame.
#include "common/zorvikgl/scene/s3d_scene_curtain_effector.h"

#include <cstring>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikGL {

// Lays the inherited glow and then a flat colour over the target. GetFillColor works that colour
// out from the fields through Faded and Behind, and ApplyLayer draws it unless it comes out 0. The
// constructor replaces the glow's own defaults, so a new object reads layer 0 and asks for no
// extra layer.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene::CurtainEffector, "ZorvikGL::S3DScene::CurtainEffector",
                            S3DScene::EmissiveGlowEffector)

namespace {

// How far the fill reaches past the frame on each side.
constexpr int32_t kFillMargin = 10;

}  // namespace

S3DScene::CurtainEffector::CurtainEffector() {
  m_nSourceLayer = 0;
  m_fpIntensity = 1.0f;
  m_bAdditive = false;
}

S3DScene::CurtainEffector::~CurtainEffector() = default;

uint32_t S3DScene::CurtainEffector::Faded(uint32_t argb, uint32_t level) {
  uint32_t out = 0;
  // At level 256 a byte keeps its value; 0xFF at level 128 becomes 127. A larger level could carry
  // into the next byte, so GetFillColor clamps the strength first.
  for (int shift = 0; shift < 32; shift += 8) {
    out |= ((((argb >> shift) & 0xFF) * level) / 256) << shift;
  }
  return out;
}

uint32_t S3DScene::CurtainEffector::Behind(uint32_t back, uint32_t front) {
  uint8_t dst[4];
  uint8_t src[4];
  std::memcpy(dst, &front, 4);
  std::memcpy(src, &back, 4);
  GetPixelKernels().blendBack(dst, src, 1);
  uint32_t out;
  std::memcpy(&out, dst, 4);
  return out;
}

uint32_t S3DScene::CurtainEffector::GetFillColor() const {
  const uint32_t strength = m_nStrength < 0 ? 0u : m_nStrength > 256 ? 256u : static_cast<uint32_t>(m_nStrength);
  return Behind(Faded(m_argbCurtain, strength), m_argbSecond);
}

void S3DScene::CurtainEffector::ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context,
                                           ZGLImageObject* const* layers, unsigned layerCount,
                                           ZGLImageObject* depth) {
  // An early return inside the base glow does not stop the fill below.
  EmissiveGlowEffector::ApplyLayer(scene, context, layers, layerCount, depth);
  const uint32_t fill = GetFillColor();
  if (fill == 0 || context == nullptr || layerCount == 0 || layers == nullptr || layers[0] == nullptr) {
    return;
  }
  const ZGLSize size = S3DSceneEffectWork::SizeOf(layers[0]);
  // A 1920-wide frame is filled from x = -10 to x = 1930.
  context->FillRectangle(-kFillMargin, -kFillMargin, size.w + 2 * kFillMargin, size.h + 2 * kFillMargin, fill, 0.0, 0);
}

}  // namespace ZorvikGL
