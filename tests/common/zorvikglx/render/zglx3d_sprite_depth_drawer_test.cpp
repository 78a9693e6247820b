// The depth drawer without a device: made by class name, it draws nothing
// without an image and the image plainly (no program) where no device
// gives the depth program, whatever depth its source has.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikglx/render/zglx3d_sprite_depth_drawer.h"
#include "scene_sprite_test_support.h"

namespace {

using namespace ZorvikGL;
using scene_sprite_test::SceneSpriteFixture;

class DrawLog : public S3DRenderParameterContext {
 public:
  int DrawImage(const ZGLPaintParam*, ZGLImageObject* image, const ZGLImageRect*) override {
    images.push_back(image);
    return 0;
  }
  int AttachCustomShader(S3DCustomShader* shader) override {
    shaders.push_back(shader);
    return S3DRenderParameterContext::AttachCustomShader(shader);
  }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  std::vector<ZGLImageObject*> images;
  std::vector<S3DCustomShader*> shaders;
};

TEST(SpriteDepthDrawerTest, WithoutADeviceTheImageIsDrawnPlainly) {
  SceneSpriteFixture f;
  std::unique_ptr<VKLObject> made(ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteDepthDrawer"))());
  auto* drawer = vkl_cast<ZGLSpriteDepthDrawer>(made.get());
  ASSERT_NE(drawer, nullptr);
  std::unique_ptr<ZGLMultiImage> image = paint_test::MakePaintImage(8, 8, 0xFFFFFFFF);
  const ZGLPaintParam param{};
  DrawLog context;
  drawer->Draw(&context, &param, nullptr);
  EXPECT_TRUE(context.images.empty()) << "nothing without an image";
  // A source whose view has a depth image: still no program to write it.
  ASSERT_EQ(f.scene->CreateBuffer(16, 16, formatARGB, 32, 0, true, false, 2), 0);
  ASSERT_NE(f.scene->GetBuffer()->GetDepthImage(), nullptr);
  for (ZGLSprite* source : {static_cast<ZGLSprite*>(nullptr), static_cast<ZGLSprite*>(f.scene.get())}) {
    drawer->SetSourceSprite(source);
    context.images.clear();
    drawer->Draw(&context, &param, image.get());
    ASSERT_EQ(context.images.size(), 1u);
    EXPECT_EQ(context.images[0], image.get());
    EXPECT_TRUE(context.shaders.empty());
    EXPECT_EQ(drawer->GetShader(), nullptr);
  }
  std::unique_ptr<ZGLObject> copy(drawer->Duplicate());
  EXPECT_EQ(vkl_cast<ZGLSpriteDepthDrawer>(copy.get())->GetSourceSprite(), static_cast<ZGLSprite*>(f.scene.get()));
}

}  // namespace
