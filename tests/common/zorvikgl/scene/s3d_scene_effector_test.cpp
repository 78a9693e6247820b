// The post-effectors without a device: their defaults and class chains,
// the layers they ask for, the glow's composite transparency, the curtain's
// fill colour, the scene's frame update reaching every registered effector,
// and nothing drawn through a context that has no device (the pictures are
// drawn on Mesa in the OpenGL tests).
#include <gtest/gtest.h>

#include "common/zorvikgl/scene/s3d_scene_curtain_effector.h"
#include "common/zorvikgl/scene/s3d_scene_depth_of_field_effector.h"
#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"
#include "common/zorvikgl/zgl_image.h"
#include "scene_test_support.h"

namespace s3d_scene_effector_test {

using namespace ZorvikGL;

// The curtain is a glow with three inherited settings changed: source layer 1 becomes 0, intensity
// 0.25 becomes 1, and blending is no longer additive. Its layer requirement of 0 follows from
// source layer 0, which never needs a layer of its own.
TEST(SceneEffectorTest, DefaultsAndClassChains) {
  S3DScene::DepthOfFieldEffector blur;
  EXPECT_EQ(blur.GetLayerOrder(), 0);
  EXPECT_EQ(blur.GetLayerRequirements(), 0u);
  EXPECT_EQ(blur.m_fpBlurDeviation, 4.0f);
  EXPECT_EQ(blur.m_fpFocusDepth, 1000.0f);
  EXPECT_EQ(blur.m_fpFarFocusRange, 2000.0f);
  EXPECT_TRUE(blur.IsKindOf(&S3DScene::Effector::m_RuntimeClass));
  S3DScene::EmissiveGlowEffector glow;
  EXPECT_EQ(glow.m_nSourceLayer, 1);
  EXPECT_EQ(glow.m_fpBlurDeviation, 12.0f);
  EXPECT_EQ(glow.m_fpReductionDivisor, 2.0f);
  EXPECT_EQ(glow.m_fpIntensity, 0.25f);
  EXPECT_TRUE(glow.m_bAdditive);
  S3DScene::CurtainEffector curtain;
  EXPECT_TRUE(curtain.IsKindOf(&S3DScene::EmissiveGlowEffector::m_RuntimeClass));
  EXPECT_EQ(curtain.m_argbCurtain, 0xFFFFFFu);
  EXPECT_EQ(curtain.m_nStrength, 0);
  EXPECT_EQ(curtain.m_nSourceLayer, 0);
  EXPECT_EQ(curtain.m_fpIntensity, 1.0f);
  EXPECT_FALSE(curtain.m_bAdditive);
  EXPECT_EQ(curtain.GetLayerRequirements(), 0u);
}

// The expected masks follow 1 << (layer modulo 32) with bit 0 dropped. Layer 33 wraps to bit 1 and
// gives 0x2, −1 wraps to bit 31, and both 0 and 32 land on the dropped bit and ask for nothing.
TEST(SceneEffectorTest, TheGlowAsksForItsSourceLayerOnly) {
  struct Case {
    int32_t layer;
    uint32_t requirements;
  } cases[] = {{0, 0}, {1, 0x2}, {3, 0x8}, {31, 0x80000000u}, {32, 0}, {33, 0x2}, {-1, 0x80000000u}};
  for (const Case& c : cases) {
    S3DScene::EmissiveGlowEffector glow;
    glow.m_nSourceLayer = c.layer;
    EXPECT_EQ(glow.GetLayerRequirements(), c.requirements) << c.layer;
  }
}

// Transparency runs opposite to intensity on a scale of 256, clamped at both ends: 0.25 gives 256
// − 64 = 192, and 2.0 stops at 0. The 0.998 case pins the fraction: 0.998 · 256 = 255.488 must
// still leave 1, not 0.
TEST(SceneEffectorTest, GlowIntensityGivesTheCompositeTransparency) {
  struct Case {
    float intensity;
    uint32_t transparency;
  } cases[] = {{0.25f, 192}, {1.0f, 0}, {0.0f, 256}, {0.5f, 128}, {2.0f, 0}, {-1.0f, 256}, {0.998f, 1}};
  for (const Case& c : cases) {
    S3DScene::EmissiveGlowEffector glow;
    glow.m_fpIntensity = c.intensity;
    EXPECT_EQ(glow.GetGlowTransparency(), c.transparency) << c.intensity;
  }
}

// Strength is clamped to 0..256 and scales all four channels, alpha included: at 128, 0xFF8040C0
// becomes 0x7F402060, because 255 · 128 / 256 = 127.5 drops to 0x7F. An opaque second colour then
// hides the curtain completely.
TEST(SceneEffectorTest, TheCurtainColourIsFadedThenPutBehindTheSecond) {
  struct Case {
    uint32_t curtain;
    int32_t strength;
    uint32_t second;
    uint32_t fill;
  } cases[] = {
      {0xFFFFFFFF, 0, 0, 0},
      {0xFFFFFFFF, -5, 0, 0},
      {0xFF8040C0, 256, 0, 0xFF8040C0},
      {0xFF8040C0, 999, 0, 0xFF8040C0},
      {0xFF8040C0, 128, 0, 0x7F402060},
      {0xFF8040C0, 256, 0xFF00FF00, 0xFF00FF00},
      {0, 256, 0x80102030, 0x80102030},
  };
  for (const Case& c : cases) {
    S3DScene::CurtainEffector curtain;
    curtain.m_argbCurtain = c.curtain;
    curtain.m_nStrength = c.strength;
    curtain.m_argbSecond = c.second;
    EXPECT_EQ(curtain.GetFillColor(), c.fill) << std::hex << c.curtain << " " << c.strength << " " << c.second;
  }
  // Half a red curtain behind a half green second colour: the green over
  // the red, alpha 1 − ½·½.
  S3DScene::CurtainEffector mixed;
  mixed.m_argbCurtain = 0xFFFF0000;
  mixed.m_nStrength = 256;
  mixed.m_argbSecond = 0x80008000;
  const uint32_t fill = mixed.GetFillColor();
  // At strength 256 the red stays opaque, so the alpha stays near 255. The second colour's alpha
  // of 128 lets 255 − 128 = 127 of the red through, and its green of 128 is added unscaled. The
  // tolerances allow for integer rounding.
  EXPECT_NEAR(int(fill >> 24), 255, 1);
  EXPECT_NEAR(int((fill >> 16) & 0xFF), 127, 2);
  EXPECT_NEAR(int((fill >> 8) & 0xFF), 128, 2);
}

class CountingEffector : public S3DScene::Effector {
 public:
  uint32_t GetLayerRequirements() override { return 0; }
  void ApplyLayer(S3DScene*, S3DRenderContextInterface*, ZGLImageObject* const*, unsigned, ZGLImageObject*) override {}
  void Update(S3DScene* scene, uint32_t elapsedMs) override {
    updates.push_back(elapsedMs);
    // The parameter hides the member of the same name, so the this-> is needed to store it.
    this->scene = scene;
  }
  std::vector<uint32_t> updates;
  S3DScene* scene = nullptr;
};

TEST(SceneEffectorTest, TheFrameUpdateAdvancesEveryRegisteredEffector) {
  CountingEffector first;
  CountingEffector second;
  // Declared after the effectors, the scene is destroyed first, so the pointers it holds never
  // outlive their objects.
  S3DScene scene;
  scene.AddEffectorA(&first);
  // A null effector must neither crash the update nor stop the ones registered after it.
  scene.AddEffectorA(nullptr);
  scene.AddEffectorB(&second);
  scene.UpdateScene(16);
  scene.UpdateScene(20);
  EXPECT_EQ(first.updates, (std::vector<uint32_t>{16, 20}));
  EXPECT_EQ(second.updates, (std::vector<uint32_t>{16, 20}));
  EXPECT_EQ(first.scene, &scene);
}

TEST(SceneEffectorTest, WithoutADeviceNothingIsDrawnAndNoWorkImageMade) {
  ZGLImage layer;
  ASSERT_EQ(layer.CreateBuffer(8, 8, formatARGB, 32), 0);
  ZGLImage depth;
  ASSERT_EQ(depth.CreateBuffer(8, 8, formatARGB, 32), 0);
  // Two entries are needed because the glow reads layer 1 by default; both may point to the same
  // image.
  ZGLImageObject* layers[2] = {&layer, &layer};
  S3DScene scene;
  ZorvikTest::RecordingContext context;
  S3DScene::EmissiveGlowEffector glow;
  glow.ApplyLayer(&scene, &context, layers, 2, &depth);
  S3DScene::DepthOfFieldEffector blur;
  blur.ApplyLayer(&scene, &context, layers, 2, &depth);
  S3DScene::CurtainEffector curtain;
  curtain.ApplyLayer(&scene, &context, layers, 2, &depth);
  EXPECT_TRUE(context.images.empty());
  // A width of 0 shows that the work image was never created.
  EXPECT_EQ(glow.GetWork().GetImage(0).GetSize().w, 0);
  EXPECT_EQ(blur.GetWork().GetImage(0).GetSize().w, 0);
}

}  // namespace s3d_scene_effector_test
