// ZorvikGL::S3DScene::CurtainEffector: the glow, then a colour drawn over
// the whole frame: the curtain colour faded by its strength (0 … 256) and
// put behind the second colour. A curtain of strength 0 and second colour
// 0 fills nothing. Its defaults are those of the composer's curtain item:
// white, strength 0, second colour 0, the glow of the main image at full
// intensity, blended.
#pragma once

#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DScene::CurtainEffector : public S3DScene::EmissiveGlowEffector {
  VKL_DECLARE_RUNTIME_CLASS(CurtainEffector, S3DScene::EmissiveGlowEffector)

 public:
  CurtainEffector();
  ~CurtainEffector() override;

  void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                  unsigned layerCount, ZGLImageObject* depth) override;

  // The colour filled over the frame (0xAARRGGBB; 0: none).
  uint32_t GetFillColor() const;
  // Each byte of argb times level / 256, truncated.
  static uint32_t Faded(uint32_t argb, uint32_t level);
  // The premultiplied pixel back put behind front.
  static uint32_t Behind(uint32_t back, uint32_t front);

  uint32_t m_argbCurtain = 0xFFFFFF;
  int32_t m_nStrength = 0;
  uint32_t m_argbSecond = 0;
};

}  // namespace ZorvikGL
