// The effect items drawn by the scene on Mesa (EGL surfaceless) through the
// OpenGL buffered renderer: the box scene with a glow item or a curtain
// item created by its tag agrees with the same scene whose effector was
// handed to the scene by hand, and differs from the scene without one
// where the effect shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_scene_curtain_effector.h"
#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_effect_item_picture_test {

using namespace ZorvikGL;
using ZorvikTest::kBoxSceneHeight;
using ZorvikTest::kBoxSceneWidth;

class EffectItemPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (m_context == nullptr) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
  }

  // The box scene drawn once with effector registered by hand (may be
  // null) and item (may be null) among its items.
  std::vector<uint32_t> Draw(S3DScene::DrawLayerEffector* effector, S3DScene::Item* item) {
    ZGLImage target;
    ZGLImage work;
    EXPECT_EQ(target.CreateBuffer(kBoxSceneWidth, kBoxSceneHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      S3DOpenGLBufferedRenderer renderer(m_context.get());
      ZorvikTest::BoxScene boxes(&renderer, 0, &target);
      boxes.scene.SetRenderContexts(&renderer, &renderer, &renderer);
      boxes.scene.SetPostProcessImages(&target, &work, nullptr);
      if (effector != nullptr) {
        boxes.scene.AddEffectorB(effector);
      }
      if (item != nullptr) {
        boxes.scene.GetRootSpace().AddItem(item);
      }
      boxes.Draw();
      if (item != nullptr) {
        boxes.scene.GetRootSpace().RemoveItem(item);
      }
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  // An item made by its tag with its rows set as a document would.
  std::unique_ptr<S3DCommonEffectorItemSerializer> Make(const char16_t* tag) {
    S3DSceneComposer::ItemSerializer* item = manager.CreateItem(tag);
    return std::unique_ptr<S3DCommonEffectorItemSerializer>(vkl_cast<S3DCommonEffectorItemSerializer>(item));
  }
  static uint32_t Row(S3DCommonEffectorItemSerializer& item, const char16_t* id) {
    const int32_t row = item.FindParameterID(id);
    EXPECT_GE(row, 0) << "no row";
    return static_cast<uint32_t>(row);
  }

  S3DCompositionManager manager;
};

// The pixels of a and b more than tolerance apart in some channel.
int PixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  int apart = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > tolerance) {
        ++apart;
        break;
      }
    }
  }
  return apart;
}

TEST_F(EffectItemPictureTest, AGlowItemGlowsAsTheSameGlowHandedToTheScene) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  const std::vector<uint32_t> plain = Draw(nullptr, nullptr);
  ASSERT_EQ(plain.size(), size_t(kBoxSceneWidth * kBoxSceneHeight));
  S3DScene::EmissiveGlowEffector byHand;
  byHand.m_nSourceLayer = 0;
  byHand.m_fpIntensity = 0.75f;
  byHand.m_fpBlurDeviation = 4.0f;
  const std::vector<uint32_t> want = Draw(&byHand, nullptr);
  auto glow = Make(u"glow_effector");
  ASSERT_NE(glow, nullptr);
  glow->SetCommandParameter(Row(*glow, u"glow_source"), u"composed");
  glow->SetScalarParameter(Row(*glow, u"effect_alpha"), 0.75);
  glow->SetScalarParameter(Row(*glow, u"glow_gauss"), 4.0);
  const std::vector<uint32_t> got = Draw(nullptr, vkl_cast<S3DScene::Item>(glow.get()));
  EXPECT_GT(PixelsApart(want, plain, 8), 100) << "the glow shows";
  EXPECT_EQ(PixelsApart(got, want, 2), 0);
  // Hidden, the item leaves the picture as it was.
  glow->SetBooleanParameter(S3DSceneComposer::CommonSerializer::rowVisible, false);
  EXPECT_EQ(PixelsApart(Draw(nullptr, vkl_cast<S3DScene::Item>(glow.get())), plain, 2), 0);
}

TEST_F(EffectItemPictureTest, ACurtainItemFillsAsTheSameCurtainHandedToTheScene) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  const std::vector<uint32_t> plain = Draw(nullptr, nullptr);
  S3DScene::CurtainEffector byHand;
  byHand.m_argbCurtain = 0xFF2040C0;
  byHand.m_nStrength = 128;
  byHand.m_nLayerOrder = 20;
  const std::vector<uint32_t> want = Draw(&byHand, nullptr);
  auto curtain = Make(u"shading_effector");
  ASSERT_NE(curtain, nullptr);
  curtain->SetVectorParameter(Row(*curtain, u"curtain_color"), {0x20, 0x40, 0xC0});
  curtain->SetScalarParameter(Row(*curtain, u"curtain_alpha"), 1.0);
  curtain->SetScalarParameter(Row(*curtain, u"curtain_fade"), 0.5);
  const std::vector<uint32_t> got = Draw(nullptr, vkl_cast<S3DScene::Item>(curtain.get()));
  EXPECT_GT(PixelsApart(want, plain, 8), kBoxSceneWidth * kBoxSceneHeight / 2) << "the curtain covers the frame";
  EXPECT_EQ(PixelsApart(got, want, 2), 0);
  // A black corner under a half-strength blue curtain.
  const uint32_t corner = got[4 * kBoxSceneWidth + 4];
  EXPECT_NEAR(int(corner & 0xFF), 0x60, 3);
  EXPECT_NEAR(int((corner >> 8) & 0xFF), 0x20, 3);
  EXPECT_NEAR(int((corner >> 16) & 0xFF), 0x10, 3);
}

}  // namespace s3d_effect_item_picture_test
