// Two "billboard" items of a document written here (one turned in its
// plane, one anchored at a corner and stretched), drawn on Mesa (EGL
// surfaceless) through the OpenGL buffered renderer, give the picture of
// the same quads built directly by the mesh shaper from the camera's axes;
// the same quads moved by half a unit do not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_billboard_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_test_support.h"
#include "scene_picture_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_billboard_picture_test {

using namespace ZorvikGL;
using ComposerTest::TestComposer;


// The quads of the two items built by the mesh shaper at the origin: the
// camera looks along +z from the origin, so its axes are the identity and
// the quads are given at their global positions.
class ShaperItem : public S3DScene::Item {
 public:
  ShaperItem(ZGLImageObject* image, float dx) : m_image(image), m_dx(dx) {}
  int PrepareResources(S3DScene::ResourceTarget* target, int param) override {
    target->PrepareImage(m_image, S3DScene::ResourceTarget::kindPlain, 0);
    return Item::PrepareResources(target, param);
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    S3DFloatMatrix axes{};
    axes.At(0, 0) = axes.At(1, 1) = axes.At(2, 2) = 1.0f;
    const S3DFloatVector eye{0.0f, 0.0f, 0.0f};
    const S3DVertexPosition turn{0.0f, 0.0f, 1.0f, 0.0f};
    const uint32_t frame = 0;
    const float one = 1.0f;
    // 30 units wide at (−20, 0, 100), turned 30 degrees.
    S3DMeshShaper::BILLBOARD_IMAGE first{m_image, 4.0f, 4.0f, 30.0f / 8, 30.0f / 8, 30.0f, 0.0f};
    const S3DVertexPosition at1{-20.0f + m_dx, 0.0f, 100.0f, 0.0f};
    EXPECT_EQ(m_shaper.BuildBillboardQuads(context, axes, eye, uint32_t(shadingZBufferNoWrite), 0, first, 1, &at1,
                                           &frame, nullptr, &one, &turn, nullptr),
              0);
    // Anchored at its top left corner at (30, −10, 120), 20 by 40 units.
    S3DMeshShaper::BILLBOARD_IMAGE second{m_image, 0.0f, 0.0f, 20.0f / 8, 40.0f / 8, 0.0f, 0.0f};
    const S3DVertexPosition at2{30.0f + m_dx, -10.0f, 120.0f, 0.0f};
    EXPECT_EQ(m_shaper.BuildBillboardQuads(context, axes, eye, uint32_t(shadingZBufferNoWrite), 0, second, 1, &at2,
                                           &frame, nullptr, &one, &turn, nullptr),
              0);
    return 0;
  }

 private:
  ZGLImageObject* m_image;
  float m_dx;
  S3DMeshShaper m_shaper;
};

class BillboardComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"billboard") {
      return vkl_cast<ItemSerializer>(S3DBillboardSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
};

class BillboardPictureTest : public ZorvikTest::ScenePictureFixture {
 protected:
  void SetUp() override {
    ScenePictureFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_document = std::make_unique<BillboardComposer>();
    m_image = ZorvikTest::NewQuadrantImage();
    ASSERT_NE(m_image, nullptr);
    ASSERT_EQ(m_document->AddAssetObject(u"pic", static_cast<ZGLImageObject*>(m_image), u"image", u"", u"", nullptr),
              0);
  }
  void ReleaseBeforeFinalize() override {
    m_composition.reset();
    m_document.reset();
  }

  std::unique_ptr<BillboardComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
  ZGLImage* m_image = nullptr;  // owned by the document
};

TEST_F(BillboardPictureTest, TwoBillboardsDrawAsTheShapersOwnQuads) {
  m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
      "<billboard id='turned'><position value='-20 0 100'/><image value='pic'/><billboard_zoom_x value='30'/>"
      "<billboard_zoom_y value='30'/><billboard_angle value='30'/></billboard>"
      "<billboard id='corner'><position value='30 -10 120'/><image value='pic'/><billboard_center_x value='0'/>"
      "<billboard_center_y value='0'/><billboard_zoom_x value='20'/><billboard_zoom_y value='40'/></billboard>")));
  ASSERT_NE(m_composition, nullptr);
  ASSERT_NE(vkl_cast<S3DBillboardSerializer>(m_composition->FindItem(u"turned")), nullptr);
  const std::vector<uint32_t> items = Picture({}, m_composition.get());

  ShaperItem direct(m_image, 0.0f);
  const std::vector<uint32_t> shaper = Picture({&direct}, nullptr);
  size_t lit = 0;
  EXPECT_EQ(Apart(shaper, items, &lit), 0u);
  EXPECT_GT(lit, size_t(kWidth * kHeight / 25)) << "the quads cover part of the picture";

  ShaperItem moved(m_image, 0.5f);
  EXPECT_GT(Apart(Picture({&moved}, nullptr), items, &lit), 50u) << "half a unit off is seen";
}

}  // namespace s3d_billboard_picture_test
