// A "multi_model" item of a document written here, with 1,000 instances
// (turned, stretched, some far outside the view) culled "by_frustum" and
// sorted, drawn on Mesa (EGL surfaceless) through the OpenGL buffered
// renderer, gives the picture of the same instances drawn one by one, back
// to front, with S3DModelBuffer::DrawInstances; the same drawing moved by a
// tenth of a unit does not. A dynamic model naming the item as its variant
// target is drawn inside every instance, as its own model drawn one by one
// at each instance's matrix times its place relative to the item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "scene_picture_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_multi_model_picture_test {

using namespace ZorvikGL;
using ComposerTest::TestComposer;

constexpr uint32_t kInstances = 1000;

// A square of half size 1 facing the camera, its corners red, green,
// blue and white (vertex colours as adders, so no light is needed).
void AddSquare(S3DModelBuffer& model, S3DMaterial* paint, float x) {
  const S3DVertexPosition corners[] = {
      {x - 1.0f, -1.0f, 0, 1}, {x + 1.0f, -1.0f, 0, 1}, {x - 1.0f, 1.0f, 0, 1}, {x + 1.0f, 1.0f, 0, 1}};
  const S3DVertexPosition normals[] = {{0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}};
  const S3DVertexColorPair colours[] = {
      {0xFF000000, 0xFF0000}, {0xFF000000, 0x00FF00}, {0xFF000000, 0x0000FF}, {0xFF000000, 0xFFFFFF}};
  const uint32_t indices[] = {0, 1, 3, 0, 3, 2};
  ASSERT_EQ(model.AddIndexedTriangleList(paint, 0, 2, 4, corners, normals, nullptr, colours, indices), 0);
}

// Instance i: a cell of a grid of 40 × 25 on the screen at a depth of 90
// … 110 (so that no two squares overlap), turned about z and stretched
// along x by amounts of its own; every tenth moved far to the right, out of
// the view.
S4DMatrix InstanceMatrix(uint32_t i) {
  const double angle = 0.37 * i;
  const double stretch = 0.6 + 0.05 * (i % 9);
  S4DMatrix m{};
  m.m11 = float(std::cos(angle) * stretch), m.m12 = float(-std::sin(angle));
  m.m21 = float(std::sin(angle) * stretch), m.m22 = float(std::cos(angle));
  m.m33 = 1.0f;
  const double z = 90.0 + (i * 7) % 21;
  m.m14 = float((-97.5 + 5.0 * (i % 40)) * z / 100.0 + (i % 10 == 9 ? 400.0 : 0.0));
  m.m24 = float((-60.0 + 5.0 * (i / 40)) * z / 100.0);
  m.m34 = float(z);
  m.m44 = 1.0f;
  return m;
}

// The binary instance form of the instances as Base64 text.
std::string InstanceText() {
  std::vector<uint8_t> data(20 + 72 * size_t(kInstances));
  auto put = [&data](size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); };
  put(0, 256);
  put(8, 4 + 72 * kInstances);
  put(16, kInstances);
  for (uint32_t i = 0; i < kInstances; ++i) {
    const S4DMatrix m = InstanceMatrix(i);
    std::memcpy(data.data() + 20 + 72 * size_t(i), &m, 64);
    put(20 + 72 * size_t(i) + 64, 0xFFFFFFFF);
  }
  SSystem::SString text;
  text.EncodeBase64(data.data(), unsigned(data.size()));
  return ComposerTest::Utf8(text.GetString());
}

S4DMatrix Translation(float x, float y, float z) {
  S4DMatrix m{};
  m.m11 = m.m22 = m.m33 = m.m44 = 1.0f;
  m.m14 = x, m.m24 = y, m.m34 = z;
  return m;
}

// Draws model once per matrix, each through its own DrawInstances call.
class OneByOneItem : public S3DScene::Item {
 public:
  OneByOneItem(S3DModelBuffer* model, std::vector<S4DMatrix> matrices) : m_model(model), m_matrices(std::move(matrices)) {
    m_nRenderClass = S3DScene::classDynamicItem1;
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    const S3DVertexColorPair neutral{0xFFFFFFFF, 0};
    for (const S4DMatrix& m : m_matrices) {
      EXPECT_EQ(m_model->DrawInstances(context, 0, 0, 0, -1, 1, &m, &neutral), 0);
    }
    return 0;
  }

 private:
  S3DModelBuffer* m_model;
  std::vector<S4DMatrix> m_matrices;
};

class MultiComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"multi_model") {
      return vkl_cast<ItemSerializer>(S3DMultiModelSerializer::CreateObject());
    }
    if (name == u"dynamic_model") {
      return vkl_cast<ItemSerializer>(S3DDynamicModelSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
};

class MultiModelPictureTest : public ZorvikTest::ScenePictureFixture {
 protected:
  void SetUp() override {
    ScenePictureFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_paint = new S3DMaterial;
    m_asset.m_libMaterial.AddMaterial(u"paint", m_paint);
    AddSquare(m_asset, m_paint, 0.0f);
  }
  void ReleaseBeforeFinalize() override {
    m_composition.reset();
    m_document.reset();
  }

  S3DMultiModelSerializer* Load(const std::string& extra) {
    m_document = std::make_unique<MultiComposer>();
    m_document->models[u"square"] = &m_asset;
    m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
        "<multi_model id='crowd'><model value='square'/><instancing value='" + InstanceText() +
        "'/><sorting_method value='all_items'/><culling_method value='by_frustum'/></multi_model>" + extra)));
    return m_composition != nullptr ? vkl_cast<S3DMultiModelSerializer>(m_composition->FindItem(u"crowd")) : nullptr;
  }

  // The instances back to front (the picture has no depth buffer, so the
  // order decides where squares overlap), equal depths in their order.
  static std::vector<S4DMatrix> Matrices(float dx) {
    std::vector<S4DMatrix> out;
    for (uint32_t i = 0; i < kInstances; ++i) {
      out.push_back(InstanceMatrix(i));
      out.back().m14 += dx;
    }
    std::stable_sort(out.begin(), out.end(), [](const S4DMatrix& a, const S4DMatrix& b) { return a.m34 > b.m34; });
    return out;
  }

  S3DModelBuffer m_asset;
  S3DMaterial* m_paint = nullptr;
  std::unique_ptr<MultiComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
};

TEST_F(MultiModelPictureTest, AThousandCulledSortedInstancesDrawAsTheSameInstancesOneByOne) {
  S3DMultiModelSerializer* crowd = Load("");
  ASSERT_NE(crowd, nullptr);
  ASSERT_EQ(crowd->GetInstancingSerializer()->m_arrayMatrices.GetLength(), kInstances);
  const std::vector<uint32_t> multi = Picture({}, m_composition.get());
  const uint32_t drawn = crowd->GetInstancingSerializer()->m_arrayDrawMatrices.GetLength();
  EXPECT_EQ(drawn, kInstances - kInstances / 10) << "the instances out of the view were culled";

  OneByOneItem reference(crowd->GetOwnModel(), Matrices(0.0f));
  const std::vector<uint32_t> single = Picture({&reference}, nullptr);
  size_t lit = 0;
  EXPECT_EQ(Apart(single, multi, &lit), 0u);
  EXPECT_GT(lit, size_t(kWidth * kHeight / 15)) << "the squares cover much of the picture";

  OneByOneItem moved(crowd->GetOwnModel(), Matrices(0.1f));
  EXPECT_GT(Apart(Picture({&moved}, nullptr), multi, &lit), 1000u) << "a tenth of a unit off is seen";
}

TEST_F(MultiModelPictureTest, AVariantIsDrawnInsideEveryInstance) {
  S3DMultiModelSerializer* crowd =
      Load("<dynamic_model id='rider'><model value='square'/><position value='0.7 0.35 0'/>"
           "<vdraw_target value='crowd'/></dynamic_model>");
  ASSERT_NE(crowd, nullptr);
  auto* rider = vkl_cast<S3DDynamicModelSerializer>(m_composition->FindItem(u"rider"));
  ASSERT_NE(rider, nullptr);
  ASSERT_EQ(rider->GetVariantTarget(), static_cast<S3DSceneComposer::ItemSerializer*>(crowd));

  // The rider's own model at each instance's matrix times its place
  // relative to the crowd, and the plain instances.
  std::vector<S4DMatrix> inside = Matrices(0.0f);
  for (S4DMatrix& m : inside) {
    m = m * Translation(0.7f, 0.35f, 0.0f);
  }
  OneByOneItem reference(rider->GetOwnModel(), inside);
  const std::vector<uint32_t> expected = Picture({&reference}, nullptr);
  OneByOneItem plain(crowd->GetOwnModel(), Matrices(0.0f));
  const std::vector<uint32_t> instances = Picture({&plain}, nullptr);

  const std::vector<uint32_t> multi = Picture({}, m_composition.get());
  EXPECT_TRUE(crowd->HasVariants());
  EXPECT_EQ(crowd->GetModel()->GetInstanceCount(), 1u);
  size_t lit = 0;
  EXPECT_EQ(Apart(expected, multi, &lit), 0u);
  EXPECT_GT(lit, size_t(kWidth * kHeight / 15));
  EXPECT_GT(Apart(instances, multi, &lit), 1000u) << "the variant, not the plain instances";
}

}  // namespace s3d_multi_model_picture_test
