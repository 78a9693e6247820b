// A "mesh_editor" item of a document written here, its patch mesh given
// vertex colours and drawn at two instances on Mesa (EGL surfaceless)
// through the OpenGL buffered renderer, gives the picture of the same
// triangles put by hand into a vertex buffer and drawn straight through the
// render context at the same instance matrices; the hand-made triangles
// moved by half a unit do not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "scene_picture_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_mesh_editor_picture_test {

using namespace ZorvikGL;
using ComposerTest::TestComposer;
using Patch = S3DMeshEditor::Patch;

constexpr uint32_t kColumns = 4, kLines = 3;

// Grid point (l, c): on a bent sheet in front of the camera, its colour
// (an adder, so no light is needed) its own.
S3DVertexPosition Point(uint32_t l, uint32_t c) {
  return {-30.0f + 15.0f * float(c), -20.0f + 18.0f * float(l), 100.0f + 4.0f * float(c % 2), 1};
}
uint32_t Colour(uint32_t l, uint32_t c) { return (0x40 + 0x30 * c) << 16 | (0x30 + 0x50 * l) << 8 | 0x80; }

S4DMatrix Translation(float x, float y) {
  S4DMatrix m{};
  m.m11 = m.m22 = m.m33 = m.m44 = 1.0f;
  m.m14 = x, m.m24 = y;
  return m;
}

// The instance data text of two instances at x = -60 and x = +60.
std::string InstanceText() {
  std::vector<uint8_t> data(20 + 72 * 2);
  auto put = [&data](size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); };
  put(0, 256);
  put(8, 4 + 72 * 2);
  put(16, 2);
  for (uint32_t i = 0; i < 2; ++i) {
    const S4DMatrix m = Translation(i == 0 ? -60.0f : 60.0f, 0);
    std::memcpy(data.data() + 20 + 72 * i, &m, 64);
    put(20 + 72 * i + 64, 0xFFFFFFFF);
  }
  SSystem::SString text;
  text.EncodeBase64(data.data(), unsigned(data.size()));
  return ComposerTest::Utf8(text.GetString());
}

// The grid's quads as the triangles (a, c, d), (a, d, b) of corners a = (l,
// c), b = (l, c + 1), c = (l + 1, c), d = (l + 1, c + 1), drawn at each of
// the instance matrices, moved by dx.
class HandMadeItem : public S3DScene::Item {
 public:
  HandMadeItem(S3DMaterial* paint, float dx) : m_paint(paint) {
    m_nRenderClass = S3DScene::classDynamicItem1;
    std::vector<S3DVertexPosition> positions, normals;
    std::vector<S3DVertexColorPair> colours;
    for (uint32_t l = 0; l < kLines; ++l) {
      for (uint32_t c = 0; c < kColumns; ++c) {
        S3DVertexPosition p = Point(l, c);
        p.x += dx;
        positions.push_back(p);
        normals.push_back({0, 0, -1, 0});
        colours.push_back({0xFF000000, Colour(l, c)});
      }
    }
    std::vector<uint32_t> indices;
    for (uint32_t l = 0; l + 1 < kLines; ++l) {
      for (uint32_t c = 0; c + 1 < kColumns; ++c) {
        const uint32_t a = l * kColumns + c, b = a + 1, cc = a + kColumns, d = cc + 1;
        indices.insert(indices.end(), {a, cc, d, a, d, b});
      }
    }
    EXPECT_EQ(m_buffer.AddIndexedPrimitiveList(paint, 0, primitiveTriangle, uint32_t(indices.size()),
                                               uint32_t(positions.size()), positions.data(), normals.data(), nullptr,
                                               colours.data(), indices.data()),
              0);
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    const S4DMatrix matrices[2] = {Translation(-60, 0), Translation(60, 0)};
    const S3DVertexColorPair neutral[2] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
    return context->AddVertexBuffer(m_paint, 0, &m_buffer, 0, -1, 2, matrices, neutral);
  }

 private:
  S3DMaterial* m_paint;
  S3DVertexBuffer m_buffer;
};

class EditorComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"mesh_editor") {
      return vkl_cast<ItemSerializer>(S3DMeshEditorSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
};

class MeshEditorPictureTest : public ZorvikTest::ScenePictureFixture {
 protected:
  void SetUp() override {
    ScenePictureFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_document = std::make_unique<EditorComposer>();
    m_paint = new S3DMaterial;
    m_document->GetAssets().MaterialLibrary().AddMaterial(u"paint", m_paint);
  }
  void ReleaseBeforeFinalize() override {
    m_composition.reset();
    m_document.reset();
  }

  std::unique_ptr<EditorComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
  S3DMaterial* m_paint = nullptr;
};

TEST_F(MeshEditorPictureTest, TheItemDrawsItsPatchesAsTheSameTrianglesDrawnStraight) {
  m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
      "<mesh_editor id='sheet'><material0 value='paint'/><mesh_edge_method value='all_flat'/>"
      "<instancing value='" + InstanceText() + "'/></mesh_editor>")));
  ASSERT_NE(m_composition, nullptr);
  auto* sheet = vkl_cast<S3DMeshEditorSerializer>(m_composition->FindItem(u"sheet"));
  ASSERT_NE(sheet, nullptr);
  S3DMeshEditor& mesh = sheet->GetMeshHolder();
  auto* patch = new Patch(&mesh.SeamSets());
  patch->InsertVertices(0, kColumns * kLines);
  patch->InsertFaces(0, kColumns * kLines);
  patch->SetGridSize(kColumns, kLines);
  for (uint32_t l = 0; l < kLines; ++l) {
    for (uint32_t c = 0; c < kColumns; ++c) {
      const S3DVertexPosition p = Point(l, c);
      patch->Positions()[l * kColumns + c] = {p.x, p.y, p.z};
      patch->SetColors(c, l, ZGLPixelPair{0xFF000000, Colour(l, c)});
    }
  }
  ASSERT_EQ(mesh.InsertPatch(0, patch), 0);

  const std::vector<uint32_t> item = Picture({}, m_composition.get());
  ASSERT_EQ(sheet->GetPrimitiveCount(0), 1u);
  HandMadeItem straight(m_paint, 0.0f);
  size_t lit = 0;
  EXPECT_EQ(Apart(Picture({&straight}, nullptr), item, &lit), 0u);
  EXPECT_GT(lit, size_t(kWidth * kHeight / 12)) << "the two sheets cover a tenth of the picture";
  HandMadeItem moved(m_paint, 0.5f);
  EXPECT_GT(Apart(Picture({&moved}, nullptr), item, &lit), 100u) << "half a unit off is seen";
}

}  // namespace s3d_mesh_editor_picture_test
