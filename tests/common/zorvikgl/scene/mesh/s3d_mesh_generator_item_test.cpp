// The generators as controllers of a "mesh_buffer" item in compositions
// built here: created by tag through the composition manager and by class
// name, their parameters read from the document and written back, the
// binary and selector rules, and their geometry in the item's slot buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_cascade_plane_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_polyhedron_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"
#include "mesh_item_test_support.h"

namespace {

using namespace MeshItemTest;
using ZorvikGL::S3DCascadePlaneMeshController;
using ZorvikGL::S3DPolyhedronMeshController;
using ZorvikGL::S3DStandardMeshController;

// The mesh items' document, whose controllers come from the composition
// manager's tag table.
class GeneratorComposer : public MeshComposer {
 public:
  Controller* CreateController(const char16_t* tag) override {
    if (Controller* controller = manager.CreateController(tag)) {
      return controller;
    }
    return MeshComposer::CreateController(tag);
  }
  ZorvikGL::S3DCompositionManager manager;
};

struct MeshGeneratorItem : ::testing::Test {
  EngineScope engine;
  GeneratorComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  S3DMeshBufferItemSerializer* Make(const std::string& generators) {
    compositions.emplace_back(
        document.Instantiate(CompositionWith("<mesh_buffer id='m'><controllers>" + generators + "</controllers>"
                                             "<material value='red'/></mesh_buffer>")));
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back() != nullptr ? vkl_cast<S3DMeshBufferItemSerializer>(compositions.back()->FindItem(u"m"))
                                          : nullptr;
  }
  static void Frame(S3DMeshBufferItemSerializer* m) {
    m->PrepareFrame(nullptr);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender2);
  }
};

TEST(MeshGeneratorTags, TheManagerCreatesEveryGeneratorByTag) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  const struct {
    const char16_t* tag;
    const VKLRuntimeClass* runtimeClass;
    const char* className;
  } rows[] = {
      {u"polyhedron", &S3DPolyhedronMeshController::m_RuntimeClass, "ZorvikGL::S3DPolyhedronMeshController"},
      {u"simple_mesh_builder", &S3DStandardMeshController::m_RuntimeClass, "ZorvikGL::S3DStandardMeshController"},
      {u"cascade_plane_mesh", &S3DCascadePlaneMeshController::m_RuntimeClass,
       "ZorvikGL::S3DCascadePlaneMeshController"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    std::unique_ptr<Controller> controller(manager.CreateController(row.tag));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsKindOf(row.runtimeClass));
    EXPECT_TRUE(controller->IsKindOf(&S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass));
    EXPECT_EQ(Utf8(controller->GetTag()), Utf8(row.tag));
    EXPECT_EQ(std::string(row.runtimeClass->m_pszClassName), row.className);
    ASSERT_NE(row.runtimeClass->m_pfnCreateObject, nullptr) << "created by class name as well";
    std::unique_ptr<VKLObject> byName(row.runtimeClass->m_pfnCreateObject());
    EXPECT_TRUE(byName->IsKindOf(row.runtimeClass));
  }
}

TEST(MeshGeneratorParameters, RowsInOrder) {
  EngineScope engine;
  S3DStandardMeshController latlong;
  const char* latlongIds[] = {"shape_type", "back_face", "position", "rotation", "zoom", "radius", "horz_div",
                              "vert_div", "start_latitude", "range_latitude", "start_longitude", "range_longitude",
                              "uv_atlas", "uv_scale", "uv_offset", "color_mul", "color_add", "alpha_master",
                              "alpha_center", "alpha_top", "alpha_bottom", "alpha_left", "alpha_right"};
  ASSERT_EQ(latlong.GetParameterCount(), std::size(latlongIds));
  for (uint32_t i = 0; i < std::size(latlongIds); ++i) {
    EXPECT_EQ(Utf8(latlong.GetParameterID(i)), latlongIds[i]);
  }
  EXPECT_EQ(latlong.GetParameterAttributes(S3DStandardMeshController::rowShapeType), 0xdu);
  EXPECT_EQ(latlong.GetParameterAttributes(S3DStandardMeshController::rowUVAtlas), 0x5u);
  double low = 0, high = 0;
  EXPECT_TRUE(latlong.GetParameterRange(S3DStandardMeshController::rowRangeLatitude, low, high));
  EXPECT_EQ(high, 360.0);
  EXPECT_EQ(Utf8(latlong.GetParameterDescription(S3DStandardMeshController::rowHorzDiv)), "回転／ｘ方向分割数");
  EXPECT_EQ(Utf8(latlong.GetCategoryName(3)), "形状");

  S3DPolyhedronMeshController polyhedron;
  const char* polyhedronIds[] = {"shape_type", "uv_projection", "back_face", "position", "rotation",
                                 "zoom", "uv_atlas", "uv_position", "uv_scale", "bevel_type",
                                 "bevel_size", "bevel_depth", "swelling", "swell_div"};
  ASSERT_EQ(polyhedron.GetParameterCount(), std::size(polyhedronIds));
  for (uint32_t i = 0; i < std::size(polyhedronIds); ++i) {
    EXPECT_EQ(Utf8(polyhedron.GetParameterID(i)), polyhedronIds[i]);
  }
  EXPECT_EQ(polyhedron.GetParameterAttributes(S3DPolyhedronMeshController::rowBevelType), 0xcu);
  EXPECT_TRUE(polyhedron.GetParameterRange(S3DPolyhedronMeshController::rowSwelling, low, high));
  EXPECT_EQ(low, -1.0);
  EXPECT_EQ(Utf8(polyhedron.GetCategoryName(0)), "多角形・多面体");

  S3DCascadePlaneMeshController cascade;
  ASSERT_EQ(cascade.GetParameterCount(), 4u);
  EXPECT_EQ(Utf8(cascade.GetParameterID(3)), "cascade");
  EXPECT_EQ(cascade.GetParameterAttributes(S3DCascadePlaneMeshController::rowDivision), 0x1u);
}

TEST(MeshGeneratorParameters, SelectorsBinaryPairsAndDivisions) {
  EngineScope engine;
  S3DStandardMeshController latlong;
  EXPECT_EQ(Utf8(latlong.GetCommandParameter(S3DStandardMeshController::rowShapeType)), "sphere");
  latlong.SetCommandParameter(S3DStandardMeshController::rowShapeType, u"torus");
  latlong.SetCommandParameter(S3DStandardMeshController::rowShapeType, u"doughnut");
  EXPECT_EQ(Utf8(latlong.GetCommandParameter(S3DStandardMeshController::rowShapeType)), "torus");
  latlong.SetIntegerParameter(S3DStandardMeshController::rowHorzDiv, -3);
  EXPECT_EQ(latlong.GetIntegerParameter(S3DStandardMeshController::rowHorzDiv), 1);
  latlong.SetIntegerParameter(S3DStandardMeshController::rowVertDiv, INT32_MAX);
  EXPECT_EQ(latlong.GetIntegerParameter(S3DStandardMeshController::rowVertDiv), 4096);

  // Pairs of doubles: 0 asks for the size, 16 copies, other sizes answer 0.
  const double pair[2] = {0.25, 4.0};
  double back[3] = {0, 0, 7};
  EXPECT_EQ(latlong.SetBinaryParameter(S3DStandardMeshController::rowUVOffset, pair, 0), 16u);
  EXPECT_EQ(latlong.SetBinaryParameter(S3DStandardMeshController::rowUVOffset, pair, 8), 0u);
  EXPECT_EQ(latlong.SetBinaryParameter(S3DStandardMeshController::rowUVOffset, pair, 16), 16u);
  EXPECT_EQ(latlong.GetBinaryParameter(back, 0, S3DStandardMeshController::rowUVOffset), 16u);
  EXPECT_EQ(latlong.GetBinaryParameter(back, 24, S3DStandardMeshController::rowUVOffset), 0u);
  EXPECT_EQ(back[0], 0.0);
  EXPECT_EQ(latlong.GetBinaryParameter(back, 16, S3DStandardMeshController::rowUVOffset), 16u);
  EXPECT_EQ(back[0], 0.25);
  EXPECT_EQ(back[1], 4.0);
  EXPECT_EQ(back[2], 7.0);

  // Colours: red, green and blue from 0 to 255; the multiplier's alpha is
  // the blend's.
  EXPECT_EQ(latlong.GetVectorParameter(S3DStandardMeshController::rowColorMul).x, 255.0);
  latlong.SetVectorParameter(S3DStandardMeshController::rowColorMul, {300.0, 128.4, -5.0});
  EXPECT_EQ(latlong.GetSurface().colorMul & 0xFFFFFF, 0xFF8000u);
  latlong.SetVectorParameter(S3DStandardMeshController::rowColorAdd, {1.0, 2.0, 3.0});
  EXPECT_EQ(latlong.GetSurface().colorAdd, 0x010203u);

  // An atlas that cannot be looked up keeps the rectangle; an empty name
  // resets it.
  latlong.GetSurface().atlas[2] = 5;
  latlong.SetCommandParameter(S3DStandardMeshController::rowUVAtlas, u"nowhere");
  EXPECT_EQ(latlong.GetSurface().atlas[2], 5);
  latlong.SetCommandParameter(S3DStandardMeshController::rowUVAtlas, u"");
  EXPECT_EQ(latlong.GetSurface().atlas[2], 1);

  S3DPolyhedronMeshController polyhedron;
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowShapeType, u"squeare");
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowBevelType, u"curved");
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowBevelType, u"round");
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowUVProjection, nullptr);
  EXPECT_EQ(Utf8(polyhedron.GetCommandParameter(S3DPolyhedronMeshController::rowShapeType)), "squeare");
  EXPECT_EQ(Utf8(polyhedron.GetCommandParameter(S3DPolyhedronMeshController::rowBevelType)), "curved");
  EXPECT_EQ(Utf8(polyhedron.GetCommandParameter(S3DPolyhedronMeshController::rowUVProjection)), "orthogonal");
  EXPECT_EQ(polyhedron.SetBinaryParameter(S3DPolyhedronMeshController::rowUVPosition, pair, 16), 16u);
  EXPECT_EQ(polyhedron.GetSolid().uvPosition[1], 4.0);
  EXPECT_EQ(polyhedron.GetBinaryParameter(back, 15, S3DPolyhedronMeshController::rowUVScale), 0u);
  polyhedron.SetIntegerParameter(S3DPolyhedronMeshController::rowSwellDiv, -4);
  EXPECT_EQ(polyhedron.GetIntegerParameter(S3DPolyhedronMeshController::rowSwellDiv), -4) << "stored as given";
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(polyhedron.GetParameterEnumeration(S3DPolyhedronMeshController::rowShapeType, names));
  EXPECT_EQ(names.GetLength(), 13u);
}

TEST_F(MeshGeneratorItem, DocumentParametersReachTheGeometry) {
  S3DMeshBufferItemSerializer* m = Make(
      "<simple_mesh_builder><horz_div value='4'/><vert_div value='2'/><shape_type value='plane'/>"
      "</simple_mesh_builder>"
      "<polyhedron><shape_type value='tetrahedron'/><bevel_type value='flat'/></polyhedron>"
      "<cascade_plane_mesh><division value='1'/><cascade value='1'/></cascade_plane_mesh>");
  ASSERT_NE(m, nullptr);
  auto* latlong = vkl_cast<S3DStandardMeshController>(m->GetController(0));
  auto* polyhedron = vkl_cast<S3DPolyhedronMeshController>(m->GetController(1));
  auto* cascade = vkl_cast<S3DCascadePlaneMeshController>(m->GetController(2));
  ASSERT_NE(latlong, nullptr);
  ASSERT_NE(polyhedron, nullptr);
  ASSERT_NE(cascade, nullptr);
  EXPECT_EQ(latlong->GetSurface().shape, S3DStandardMeshController::shapePlane);
  EXPECT_EQ(polyhedron->GetSolid().bevel, S3DPolyhedronMeshController::bevelFlat);
  Frame(m);
  // 5 × 3 plane vertices, 4 tetrahedron faces of a 6-vertex strip and a
  // 4-vertex fan, and the 4 + 16 vertices of the plane with one ring.
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 15u + 4u * (6u + 4u) + 20u);
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 15u + 40u + 20u) << "the dynamic mode rebuilds, it does not append";
  // Disabled generators are skipped.
  polyhedron->SetFlags(polyhedron->GetFlags() | Controller::flagDisabled);
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 35u);

  const std::string written = ComposerTest::Written(*m);
  EXPECT_NE(written.find("<shape_type value=\"plane\""), std::string::npos) << written;
  EXPECT_NE(written.find("<bevel_type value=\"flat\""), std::string::npos) << written;
  EXPECT_NE(written.find("<cascade value=\"1\""), std::string::npos) << written;
}

}  // namespace
