// A document written here, loaded by a composition manager's document (its
// policy), bakes the model asset of its "comp_baker" procedure from a
// composition holding a "mesh_editor" sheet with vertex colours at two
// instances. On Mesa (EGL surfaceless) through the OpenGL buffered renderer
// the baked model gives the picture of the composition's own item; the
// model moved by half a unit does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "scene_picture_fixture.h"
#include "support/temp_directory.h"

namespace s3d_composition_baker_picture_test {

using namespace ZorvikGL;
using Patch = S3DMeshEditor::Patch;

constexpr uint32_t kColumns = 4, kLines = 3;

// Columns run from x = -30 to 15 and lines from y = -20 to 16. Depth alternates between 100 and
// 104 from column to column, so the sheet is folded rather than flat.
S3DVertexPosition Point(uint32_t l, uint32_t c) {
  return {-30.0f + 15.0f * float(c), -20.0f + 18.0f * float(l), 100.0f + 4.0f * float(c % 2), 1};
}
uint32_t Colour(uint32_t l, uint32_t c) { return (0x40 + 0x30 * c) << 16 | (0x30 + 0x50 * l) << 8 | 0x80; }

S4DMatrix Translation(float x, float y) {
  S4DMatrix m{};
  m.m11 = m.m22 = m.m33 = m.m44 = 1.0f;
  // The offsets go in the fourth column of the matrix, and z is left unmoved.
  m.m14 = x, m.m24 = y;
  return m;
}

// The instance data text of two instances at x = -60 and x = +60.
std::string InstanceText() {
  // A 20-byte head is followed by 72 bytes an instance: a 64-byte matrix, then a colour at offset
  // 64. With two instances that makes 164 bytes, the second starting at 92 with its colour at 156.
  // The vector starts zeroed, so bytes not written below stay 0.
  std::vector<uint8_t> data(20 + 72 * 2);
  auto put = [&data](size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); };
  put(0, 256);
  // This length counts the 4-byte instance count at offset 16 as well as the records: 4 + 144 =
  // 148. It must change together with the count and the buffer size.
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

// The sheet's mesh as the "mesh_editor" value of a document.
std::string SheetText() {
  // The text is taken from a serializer filled in memory, so the test need not spell out the
  // format of the value itself.
  S3DMeshEditorSerializer item;
  S3DMeshEditor& mesh = item.GetMeshHolder();
  auto* patch = new Patch(&mesh.SeamSets());
  patch->InsertVertices(0, kColumns * kLines);
  patch->InsertFaces(0, kColumns * kLines);
  patch->SetGridSize(kColumns, kLines);
  for (uint32_t l = 0; l < kLines; ++l) {
    for (uint32_t c = 0; c < kColumns; ++c) {
      const S3DVertexPosition p = Point(l, c);
      patch->Positions()[l * kColumns + c] = {p.x, p.y, p.z};
      // SetColors takes the column first, while Point and Colour take the line first. Swapping
      // them would run past the 3 lines of the grid at column 3.
      patch->SetColors(c, l, ZGLPixelPair{0xFF000000, Colour(l, c)});
    }
  }
  EXPECT_EQ(mesh.InsertPatch(0, patch), 0);
  mesh.SetModified(true);
  return ComposerTest::Utf8(item.GetCommandParameter(S3DMeshEditorSerializer::rowMeshEditor));
}

// Draws the model at the identity, shifted by dx.
class ModelItem : public S3DScene::Item {
 public:
  // The model is borrowed and must outlive the item; in the test it belongs to the document's
  // assets. A dx of 0 gives the identity matrix.
  ModelItem(S3DModelBuffer* model, float dx) : m_model(model), m_matrix(Translation(dx, 0)) {
    m_nRenderClass = S3DScene::classDynamicItem1;
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    const S3DVertexColorPair neutral{0xFFFFFFFF, 0};
    // One instance is enough, because baking has already turned the sheet's two instances into
    // meshes of the model.
    return m_model->DrawInstances(context, 0, 0, 0, -1, 1, &m_matrix, &neutral);
  }

 private:
  S3DModelBuffer* m_model;
  S4DMatrix m_matrix;
};

class BakerPictureTest : public ZorvikTest::ScenePictureFixture {
 protected:
  // Release runs from the user to the used: the composition, the document that created it, then
  // the manager that created the document. The members are declared in the opposite order, so
  // plain destruction would follow the same sequence.
  void ReleaseBeforeFinalize() override {
    m_composition.reset();
    m_document.reset();
    m_manager.reset();
  }

  std::unique_ptr<S3DCompositionManager> m_manager;
  std::unique_ptr<S3DSceneComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
  ZorvikTest::TempDirectory m_dir;
};

TEST_F(BakerPictureTest, TheBakedModelDrawsAsTheCompositionsOwnItem) {
  const std::string sheet = "<mesh_editor id='sheet'><mesh_editor value='" + SheetText() +
                            "'/><mesh_edge_method value='all_flat'/><instancing value='" + InstanceText() +
                            "'/></mesh_editor>";
  std::filesystem::create_directories(m_dir / "doc");
  // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
  // closed before Load reads it.
  std::ofstream(m_dir / "doc/a.xml") << "<scene><compositions><composition id='c'><space><children>" << sheet
                                     << "</children></space></composition></compositions><assets>"
                                        "<model id='baked'><options proc_id='comp_baker'>"
                                        "<ref_composition value='c'/></options></model></assets></scene>";
  m_manager = std::make_unique<S3DCompositionManager>();
  m_document.reset(m_manager->CreateComposer());
  ASSERT_EQ(m_document->Load(SSystem::SString((m_dir / "doc/a.xml").c_str()).GetString()), 0);
  S3DModelBuffer* baked = m_document->GetAssets().GetModel(u"baked");
  ASSERT_NE(baked, nullptr);
  ASSERT_EQ(baked->GetMeshEntryCount(), 2u) << "one mesh an instance";

  S3DSceneComposer::CompositionInfo* info = m_document->FindComposition(u"c", false);
  ASSERT_NE(info, nullptr);
  m_composition.reset(m_document->CreateComposition(info, nullptr, false));
  ASSERT_NE(m_composition, nullptr);
  // This is the reference picture: the composition alone, drawing its sheet through the instancing
  // value, with no baked model in the scene.
  const std::vector<uint32_t> item = Picture({}, m_composition.get());

  ModelItem model(baked, 0.0f);
  size_t lit = 0;
  // Apart also fills lit, which the next check reads to rule out two blank pictures that agree.
  EXPECT_EQ(Apart(Picture({&model}, nullptr), item, &lit), 0u);
  EXPECT_GT(lit, size_t(kWidth * kHeight / 12)) << "the two sheets cover a tenth of the picture";
  // This is the control for the comparison: a shift of 0.5, small beside the 15-unit column
  // spacing, must change more than 100 pixels. Otherwise zero differences above would say little
  // about where the baked model lies.
  ModelItem moved(baked, 0.5f);
  EXPECT_GT(Apart(Picture({&moved}, nullptr), item, &lit), 100u) << "half a unit off is seen";
}

}  // namespace s3d_composition_baker_picture_test
