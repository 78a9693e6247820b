// The generators as controllers of a "mesh_buffer" item in compositions
// built here: created by tag through the composition manager and by class
// name, their parameters read from the document and written back, the
// binary and selector rules, and their geometry in the item's slot buffer;
// the model reference against a reference of its formulas
// (model_ref_reference.py) over a model built by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_cascade_plane_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_bezier_path_controller.h"
#include "common/zorvikgl/scene/s3d_model_ref_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_polyhedron_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_thunder_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_tree_mesh_builder_controller.h"
#include "generator_test_support.h"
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
  // The manager's tag table is asked first and the base composer second, so a tag known to both
  // would get the manager's controller. A null from the manager means an unknown tag here, not an
  // error.
  Controller* CreateController(const char16_t* tag) override {
    if (Controller* controller = manager.CreateController(tag)) {
      return controller;
    }
    return MeshComposer::CreateController(tag);
  }
  // Held by value, so the table lives as long as the document that creates controllers from it.
  ZorvikGL::S3DCompositionManager manager;
};

// Member order matters: members are destroyed in reverse, so the compositions go before the
// document that instantiated them, and the engine scope, built first, ends last. A new member that
// holds engine objects belongs below engine.
struct MeshGeneratorItem : ::testing::Test {
  EngineScope engine;
  GeneratorComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  // Wraps the given generator tags in a composition with one item "m" and one red material, so the
  // item starts with a single slot. The composition is kept in the fixture, and the returned
  // pointer stays valid until the fixture is destroyed. Failures are reported without stopping the
  // test and give null, so callers assert on the result before they use it.
  S3DMeshBufferItemSerializer* Make(const std::string& generators) {
    compositions.emplace_back(
        document.Instantiate(CompositionWith("<mesh_buffer id='m'><controllers>" + generators + "</controllers>"
                                             "<material value='red'/></mesh_buffer>")));
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back() != nullptr ? vkl_cast<S3DMeshBufferItemSerializer>(compositions.back()->FindItem(u"m"))
                                          : nullptr;
  }
  // Runs one frame's preparation by hand: the refresh, then the two pre-render passes in order.
  // The slot buffers are read after this call. Nothing here updates the controllers, so a
  // generator that needs time to pass must be given its OnUpdate first.
  static void Frame(S3DMeshBufferItemSerializer* m) {
    m->PrepareFrame(nullptr);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender2);
  }
};

TEST(MeshGeneratorTags, TheManagerCreatesEveryGeneratorByTag) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  // One row per generator, pairing the document tag with the runtime class and its registered
  // name. The spelling in "treee_mesh_builder" is the tag itself: documents are read and written
  // with it, so it has to match letter for letter.
  const struct {
    const char16_t* tag;
    const VKLRuntimeClass* runtimeClass;
    const char* className;
  } rows[] = {
      {u"polyhedron", &S3DPolyhedronMeshController::m_RuntimeClass, "ZorvikGL::S3DPolyhedronMeshController"},
      {u"simple_mesh_builder", &S3DStandardMeshController::m_RuntimeClass, "ZorvikGL::S3DStandardMeshController"},
      {u"cascade_plane_mesh", &S3DCascadePlaneMeshController::m_RuntimeClass,
       "ZorvikGL::S3DCascadePlaneMeshController"},
      {u"ref_model_mesh", &ZorvikGL::S3DModelRefMeshController::m_RuntimeClass,
       "ZorvikGL::S3DModelRefMeshController"},
      {u"path_mesh", &ZorvikGL::S3DMeshBezierPathController::m_RuntimeClass,
       "ZorvikGL::S3DMeshBezierPathController"},
      {u"thunder_mesh", &ZorvikGL::S3DThunderMeshController::m_RuntimeClass,
       "ZorvikGL::S3DThunderMeshController"},
      {u"treee_mesh_builder", &ZorvikGL::S3DTreeMeshBuilderController::m_RuntimeClass,
       "ZorvikGL::S3DTreeMeshBuilderController"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    // The manager returns a raw pointer that the caller owns, and the smart pointer frees it even
    // when a later assertion leaves the test early.
    std::unique_ptr<Controller> controller(manager.CreateController(row.tag));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsKindOf(row.runtimeClass));
    // Besides its own class, a generator has to derive from the mesh item's controller base, which
    // is what makes it usable in the item's controller list.
    EXPECT_TRUE(controller->IsKindOf(&S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass));
    EXPECT_EQ(Utf8(controller->GetTag()), Utf8(row.tag));
    EXPECT_EQ(std::string(row.runtimeClass->m_pszClassName), row.className);
    // A fatal check, because the next statement calls through this pointer.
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
  // The count is asserted fatally before the loop, so the ids are not compared at all when the
  // lengths differ. Since a row's index is its position in this list, a row inserted in the middle
  // shows up here as a mismatch from that position on.
  ASSERT_EQ(latlong.GetParameterCount(), std::size(latlongIds));
  for (uint32_t i = 0; i < std::size(latlongIds); ++i) {
    EXPECT_EQ(Utf8(latlong.GetParameterID(i)), latlongIds[i]);
  }
  EXPECT_EQ(latlong.GetParameterAttributes(S3DStandardMeshController::rowShapeType), 0xdu);
  EXPECT_EQ(latlong.GetParameterAttributes(S3DStandardMeshController::rowUVAtlas), 0x5u);
  // Outputs of the range queries, reused for the polyhedron below. Only the bound named in the
  // expectation after each query is checked.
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
  // With four rows, index 3 is the last one, so the count and this id together fix where the list
  // ends.
  ASSERT_EQ(cascade.GetParameterCount(), 4u);
  EXPECT_EQ(Utf8(cascade.GetParameterID(3)), "cascade");
  EXPECT_EQ(cascade.GetParameterAttributes(S3DCascadePlaneMeshController::rowDivision), 0x1u);
}

TEST(MeshGeneratorParameters, SelectorsBinaryPairsAndDivisions) {
  EngineScope engine;
  S3DStandardMeshController latlong;
  EXPECT_EQ(Utf8(latlong.GetCommandParameter(S3DStandardMeshController::rowShapeType)), "sphere");
  latlong.SetCommandParameter(S3DStandardMeshController::rowShapeType, u"torus");
  // A name outside the shape list is ignored rather than falling back to the default: the shape
  // stays "torus" and does not return to "sphere".
  latlong.SetCommandParameter(S3DStandardMeshController::rowShapeType, u"doughnut");
  EXPECT_EQ(Utf8(latlong.GetCommandParameter(S3DStandardMeshController::rowShapeType)), "torus");
  // Divisions are limited when they are set, so the getter already shows the limited value: -3
  // becomes 1 and the largest integer becomes 4096.
  latlong.SetIntegerParameter(S3DStandardMeshController::rowHorzDiv, -3);
  EXPECT_EQ(latlong.GetIntegerParameter(S3DStandardMeshController::rowHorzDiv), 1);
  latlong.SetIntegerParameter(S3DStandardMeshController::rowVertDiv, INT32_MAX);
  EXPECT_EQ(latlong.GetIntegerParameter(S3DStandardMeshController::rowVertDiv), 4096);

  // Pairs of doubles: 0 asks for the size, 16 copies, other sizes answer 0.
  const double pair[2] = {0.25, 4.0};
  // The third element is a guard. A 16-byte read fills the first two doubles, and the 7 must
  // survive it, which shows that nothing is written past the pair.
  double back[3] = {0, 0, 7};
  EXPECT_EQ(latlong.SetBinaryParameter(S3DStandardMeshController::rowUVOffset, pair, 0), 16u);
  EXPECT_EQ(latlong.SetBinaryParameter(S3DStandardMeshController::rowUVOffset, pair, 8), 0u);
  EXPECT_EQ(latlong.SetBinaryParameter(S3DStandardMeshController::rowUVOffset, pair, 16), 16u);
  EXPECT_EQ(latlong.GetBinaryParameter(back, 0, S3DStandardMeshController::rowUVOffset), 16u);
  // The buffer really has 24 bytes, yet the size is refused because it is not exactly 16. The zero
  // still in back[0] shows that a refused read copies nothing, not even the part that would fit.
  EXPECT_EQ(latlong.GetBinaryParameter(back, 24, S3DStandardMeshController::rowUVOffset), 0u);
  EXPECT_EQ(back[0], 0.0);
  EXPECT_EQ(latlong.GetBinaryParameter(back, 16, S3DStandardMeshController::rowUVOffset), 16u);
  EXPECT_EQ(back[0], 0.25);
  EXPECT_EQ(back[1], 4.0);
  EXPECT_EQ(back[2], 7.0);

  // Colours: red, green and blue from 0 to 255; the multiplier's alpha is
  // the blend's.
  EXPECT_EQ(latlong.GetVectorParameter(S3DStandardMeshController::rowColorMul).x, 255.0);
  // Each channel is limited to 0 to 255 and rounded: 300 becomes 0xFF, 128.4 becomes 0x80 and -5
  // becomes 0x00, which packs to 0xFF8000. The mask drops the top byte, since that alpha does not
  // come from this row.
  latlong.SetVectorParameter(S3DStandardMeshController::rowColorMul, {300.0, 128.4, -5.0});
  EXPECT_EQ(latlong.GetSurface().colorMul & 0xFFFFFF, 0xFF8000u);
  // Distinct small values make the packing order visible: red lands in the high byte, then green,
  // then blue, giving 0x010203.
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
  // "squeare" is the identifier as the controller knows it, and it reads back unchanged.
  // Correcting the spelling here would turn it into an unknown name.
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowShapeType, u"squeare");
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowBevelType, u"curved");
  // "round" is not a bevel name, so the "curved" set just before has to remain.
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowBevelType, u"round");
  // A null name must be tolerated as well, and the projection reads "orthogonal" afterwards.
  polyhedron.SetCommandParameter(S3DPolyhedronMeshController::rowUVProjection, nullptr);
  EXPECT_EQ(Utf8(polyhedron.GetCommandParameter(S3DPolyhedronMeshController::rowShapeType)), "squeare");
  EXPECT_EQ(Utf8(polyhedron.GetCommandParameter(S3DPolyhedronMeshController::rowBevelType)), "curved");
  EXPECT_EQ(Utf8(polyhedron.GetCommandParameter(S3DPolyhedronMeshController::rowUVProjection)), "orthogonal");
  EXPECT_EQ(polyhedron.SetBinaryParameter(S3DPolyhedronMeshController::rowUVPosition, pair, 16), 16u);
  EXPECT_EQ(polyhedron.GetSolid().uvPosition[1], 4.0);
  // One byte short of a pair is refused like any other wrong size; a partial copy is never made.
  EXPECT_EQ(polyhedron.GetBinaryParameter(back, 15, S3DPolyhedronMeshController::rowUVScale), 0u);
  // Unlike the standard mesh's divisions, this one is not limited by the setter. The geometry code
  // therefore receives the raw number and has to cope with negative values itself.
  polyhedron.SetIntegerParameter(S3DPolyhedronMeshController::rowSwellDiv, -4);
  EXPECT_EQ(polyhedron.GetIntegerParameter(S3DPolyhedronMeshController::rowSwellDiv), -4) << "stored as given";
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(polyhedron.GetParameterEnumeration(S3DPolyhedronMeshController::rowShapeType, names));
  EXPECT_EQ(names.GetLength(), 13u);
}

TEST_F(MeshGeneratorItem, DocumentParametersReachTheGeometry) {
  // The order of the generator tags decides the controller indices used below: 0 for the plane, 1
  // for the polyhedron, 2 for the cascade. All three write into slot 0, so their vertices add up
  // there.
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
  // The plane's 4 by 2 divisions need one more vertex than divisions each way, hence 5 × 3 = 15.
  // With 40 for the tetrahedron and 20 for the cascade plane the slot should hold 75.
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

  // The item is written while the polyhedron is disabled, and its parameters must still appear:
  // disabling stops the geometry, not the saving.
  const std::string written = ComposerTest::Written(*m);
  EXPECT_NE(written.find("<shape_type value=\"plane\""), std::string::npos) << written;
  EXPECT_NE(written.find("<bevel_type value=\"flat\""), std::string::npos) << written;
  EXPECT_NE(written.find("<cascade value=\"1\""), std::string::npos) << written;
}

}  // namespace

// A path mesh read from its document: the counts come before the mesh rows
// they create, the model resolves once the item is in its document, and
// both materials are laid along the path in the item's slot buffers.
TEST_F(MeshGeneratorItem, PathMeshFromItsDocumentFillsBothSlots) {
  // The document refers to this model by plain pointer. The model is a local of the test while the
  // document belongs to the fixture and outlives it, which is why the map is cleared at the end.
  ZorvikGL::S3DModelBuffer model;
  // A flat quad, 2 wide in x and 1 long in z. Its length equals the unit length given in the
  // document below, so one copy covers one unit of the path.
  const S3DVertexPosition positions[] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {-1, 0, 1, 1}, {1, 0, 1, 1}};
  const S3DVertexPosition normals[] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
  const uint32_t indices[] = {0, 1, 2, 1, 3, 2};
  // Two triangles over four vertices, with no texture coordinates and no colours. A result of 0
  // means success.
  ASSERT_EQ(model.AddIndexedTriangleList(nullptr, 0, 2, 4, positions, normals, nullptr, nullptr, indices), 0);
  // The group starts at list 0 and spans one list. Its name is what the "ref_mesh" rows of the
  // document refer to.
  model.m_mapMeshGroup.Insert(u"rail", ZorvikGL::S3DModelBuffer::MeshGroup{0, 1, {0, 0, 0}});
  document.models[u"shape"] = &model;
  // Each record gives a point and then its incoming and outgoing control points. The curve runs
  // through z = 0, 1.5, 3 and 4.5, evenly spaced on a line, so it is straight with uniform speed
  // and exactly 4.5 long. That keeps the expected number of units easy to work out.
  const ZorvikGL::S3DPathRecord records[] = {
      {{0, 0, 0}, {0, 0, -1.5f}, {0, 0, 1.5f}, {1, 1, 1}, 0, 0xFFFFFFFFu, 0},
      {{0, 0, 4.5f}, {0, 0, 3}, {0, 0, 6}, {1, 1, 1}, 0, 0xFFFFFFFFu, 0}};
  ZorvikGL::S3DEncodedTransformArray path;
  path.EncodeToText(2, records);
  S3DMeshBufferItemSerializer* m =
      Make(std::string("<path_mesh><ref_model value='shape'/><path_curve value='") + path.GetText().GetMultiByte() +
           "'/><unit_length value='1'/><material_count value='2'/><mesh_count value='1'/>"
           "<ref_mesh0 value='rail'/><ref_mesh1 value='rail'/></path_mesh>");
  ASSERT_NE(m, nullptr);
  auto* mesh = vkl_cast<ZorvikGL::S3DMeshBezierPathController>(m->GetController(0));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetMaterialCount(), 2u);
  EXPECT_EQ(mesh->GetPath().GetCount(), 2u);
  ASSERT_EQ(mesh->GetResolvedModel(), &model);
  // The generator's material count and the item's are separate settings. The item was made with
  // one material, and it needs a second before there is a slot 1 to fill.
  m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowMaterialCount, 2);
  Frame(m);
  // On a length of 4.5 with units of 1, the fifth unit starts at 4, still before the end, and no
  // unit starts at 5. Five copies of the 4-vertex quad make 20 vertices in each slot.
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 5u * 4u) << "units start at 0, 1, 2, 3 and 4";
  EXPECT_EQ(Vertices(m->GetSlotBuffer(1)), 5u * 4u);

  const std::string written = ComposerTest::Written(*m);
  const size_t count = written.find("<mesh_count value=\"1\"");
  const size_t row = written.find("<ref_mesh1 value=\"rail\"");
  // Both positions are asserted before they are compared, because npos is the largest size value
  // and a missing row would otherwise satisfy the order check.
  ASSERT_NE(count, std::string::npos) << written;
  ASSERT_NE(row, std::string::npos) << written;
  EXPECT_LT(count, row);
  document.models.clear();
}

// A tree read from its document grows into both slots of an item with two
// materials, and into none of an item with one.
TEST_F(MeshGeneratorItem, TreeFromItsDocumentNeedsTwoSlots) {
  S3DMeshBufferItemSerializer* m =
      Make("<treee_mesh_builder><random_seed value='7'/><leaf_shape value='pyramid'/>"
           "<top_leaf_shape value='pyramid'/></treee_mesh_builder>");
  ASSERT_NE(m, nullptr);
  auto* tree = vkl_cast<ZorvikGL::S3DTreeMeshBuilderController>(m->GetController(0));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetIntegerParameter(ZorvikGL::S3DTreeMeshBuilderController::rowRandomSeed), 7);
  // The first frame runs with the single material the item was made with. The tree then builds
  // nothing at all, rather than putting its trunk into the one slot it could use.
  Frame(m);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 0u);
  m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowMaterialCount, 2);
  Frame(m);
  // The greater-than checks are needed beside the remainder checks, since an empty slot has 0
  // vertices and 0 % 26 is 0 too.
  EXPECT_GT(Vertices(m->GetSlotBuffer(0)), 0u);
  // A ring of 12 divisions closes with a repeated vertex, making 13, and two rings joined make 26,
  // so the total has to be a multiple of that.
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)) % 26u, 0u) << "rings of 12 divisions";
  EXPECT_EQ(Vertices(m->GetSlotBuffer(1)) % 5u, 0u) << "pyramid leaves";
  EXPECT_GT(Vertices(m->GetSlotBuffer(1)), 0u);
  const std::string written = ComposerTest::Written(*m);
  EXPECT_NE(written.find("<leaf_shape value=\"pyramid\""), std::string::npos) << written;
  EXPECT_NE(written.find("<treee_mesh_builder"), std::string::npos);
}

// A dynamic item builds its tree every frame into buffers refilled first:
// frames in a row, and pre-render passes run again without a refresh
// between (as a host with a second pass, or one that skips the refresh),
// keep one tree's vertices and no more lists, for the default tree and for one at
// its caps (a 1e30 root, 1e-30 leaves, ten branches a joint).
TEST_F(MeshGeneratorItem, TreeRebuiltEveryFrameKeepsOneTree) {
  // The first tree uses the defaults. The second mixes extreme sizes with a high branch count, so
  // the vertex limit is put to the test and not just the repetition.
  const char* const trees[] = {
      "<treee_mesh_builder/>",
      "<treee_mesh_builder><root_thickness value='1e30'/><leaf_thickness value='1e-30'/>"
      "<trunk_div_count value='2'/><branch_count value='10'/><branch_shrink value='0.95'/>"
      "</treee_mesh_builder>",
  };
  for (const char* generator : trees) {
    SCOPED_TRACE(generator);
    S3DMeshBufferItemSerializer* m = Make(generator);
    ASSERT_NE(m, nullptr);
    m->SetIntegerParameter(S3DMeshBufferItemSerializer::rowMaterialCount, 2);
    Frame(m);
    // The first complete frame sets the baseline that later passes are compared with. Nothing
    // changes the parameters afterwards, so the same tree must come out each time.
    const uint64_t rings = Vertices(m->GetSlotBuffer(0)), leaves = Vertices(m->GetSlotBuffer(1));
    const unsigned lists = m->GetSlotBuffer(0)->GetMeshCount() + m->GetSlotBuffer(1)->GetMeshCount();
    ASSERT_GT(leaves, 0u);
    EXPECT_LE(rings + leaves, SSystem::kMaxGeneratedVertices);
    // Even rounds run a full frame and then one more pre-render pass; odd rounds run the pass
    // alone, with no refresh before it. If a pass appended to what was already there, the vertex
    // counts would grow in either kind of round.
    for (int frame = 0; frame < 6; ++frame) {
      if (frame % 2 == 0) {
        Frame(m);
      }
      m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
      EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), rings) << "frame " << frame;
      EXPECT_EQ(Vertices(m->GetSlotBuffer(1)), leaves) << "frame " << frame;
      // Fewer once the buffers' merge pools learned the tree's size.
      EXPECT_LE(m->GetSlotBuffer(0)->GetMeshCount() + m->GetSlotBuffer(1)->GetMeshCount(), lists);
    }
  }
}

// A lightning generator read from its document: the shape comes first, so
// only the row it keeps (the curve for "curve", the radius otherwise) is
// read and written; its bolts spawn and go out as ribbons after frames.
TEST_F(MeshGeneratorItem, ThunderMeshFromItsDocumentKeepsTheRowsOfItsShape) {
  const ZorvikGL::S3DPathRecord records[] = {
      {{0, 0, 0}, {0, 0, -1}, {0, 1, 1}, {1, 1, 1}, 0, 0xFFFFFFFFu, 0},
      {{0, 0, 4}, {0, -1, 3}, {0, 0, 5}, {1, 1, 1}, 0, 0xFFFFFFFFu, 0}};
  ZorvikGL::S3DEncodedTransformArray path;
  path.EncodeToText(2, records);
  // The shape is "curve" and a radius of 7 is given on purpose. The document thus carries a row
  // that does not belong to the shape, and that row has to be ignored.
  S3DMeshBufferItemSerializer* m =
      Make(std::string("<thunder_mesh><gen_shape value='curve'/><gen_min_count value='2'/><gen_curve value='") +
           path.GetText().GetMultiByte() + "'/><gen_radius value='7'/><thunder_life value='2'/></thunder_mesh>");
  ASSERT_NE(m, nullptr);
  auto* thunder = vkl_cast<ZorvikGL::S3DThunderMeshController>(m->GetController(0));
  ASSERT_NE(thunder, nullptr);
  EXPECT_EQ(thunder->GetShape(), ZorvikGL::S3DThunderMeshController::shapeCurve);
  EXPECT_EQ(thunder->GetPath().GetCount(), 2u);
  // The default 1.0 is still in place, so the 7 from the document never reached the controller.
  EXPECT_EQ(thunder->GetScalarParameter(ZorvikGL::S3DThunderMeshController::rowRadius), 1.0)
      << "not read for a curve";
  // Bolts are spawned by the update, not by the frame, so this call has to come before Frame.
  // After one step the minimum count of 2 from the document is reached.
  thunder->OnUpdate(nullptr, m, 100);
  EXPECT_EQ(thunder->GetBolts().size(), 2u);
  Frame(m);
  EXPECT_GT(Vertices(m->GetSlotBuffer(0)), 0u);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)) % 7, 0u) << "ribbons of 7 vertices a section";

  std::string written = ComposerTest::Written(*m);
  EXPECT_NE(written.find("<gen_curve value=\""), std::string::npos) << written;
  EXPECT_EQ(written.find("<gen_radius"), std::string::npos) << written;
  EXPECT_LT(written.find("<gen_shape"), written.find("<gen_count")) << written;
  // Changing the shape on a live controller also changes what is saved: the curve row disappears
  // and the radius row appears. It is written with the default that begins "1.", as the 7 was
  // dropped on reading.
  thunder->SetCommandParameter(ZorvikGL::S3DThunderMeshController::rowShape, u"ring");
  written = ComposerTest::Written(*m);
  EXPECT_EQ(written.find("<gen_curve"), std::string::npos) << written;
  EXPECT_NE(written.find("<gen_radius value=\"1."), std::string::npos) << written;
}

namespace {

using ZorvikGL::S3DModelRefMeshController;

// The model of the reference's first case: its lists in order, "box"
// naming lists 0 and 1 and "second" list 1.
std::unique_ptr<ZorvikGL::S3DModelBuffer> ReferenceModel(const generator_test::Case& c) {
  auto model = std::make_unique<ZorvikGL::S3DModelBuffer>();
  // Index of the one list that gets no texture coordinates or colours. Without such an entry it is
  // -1, which matches no list, so all of them are complete.
  const int plain = c.texts.count("plain") != 0 ? std::stoi(c.texts.at("plain")) : -1;
  for (size_t k = 0; k < c.meshes.size(); ++k) {
    const generator_test::Mesh& mesh = c.meshes[k];
    std::vector<ZorvikGL::S3DVertexPosition> positions, normals;
    std::vector<ZorvikGL::S2DVector> uvs;
    std::vector<ZorvikGL::S3DVertexColorPair> colors;
    for (const generator_test::Vertex& v : mesh.vertices) {
      // The fourth component is 1 for a position and 0 for a normal, so a translation moves the
      // points but leaves the directions alone.
      positions.push_back({float(v.px), float(v.py), float(v.pz), 1.0f});
      normals.push_back({float(v.nx), float(v.ny), float(v.nz), 0.0f});
      uvs.push_back({float(v.u), float(v.v)});
      colors.push_back({v.mul, v.add});
    }
    const bool bare = int(k) == plain;
    // The check is non-fatal because gtest's fatal assertions can only be used in functions that
    // return void, and this one returns the model.
    EXPECT_EQ(model->AddIndexedTriangleList(nullptr, 0, unsigned(mesh.indices.size() / 3),
                                            unsigned(positions.size()), positions.data(), normals.data(),
                                            bare ? nullptr : uvs.data(), bare ? nullptr : colors.data(),
                                            mesh.indices.data()),
              0);
  }
  // The two groups overlap: list 1 belongs to both. Selecting "second" therefore tests a start
  // other than 0 within the same model.
  model->m_mapMeshGroup.Insert(u"box", ZorvikGL::S3DModelBuffer::MeshGroup{0, 2, {0, 0, 0}});
  model->m_mapMeshGroup.Insert(u"second", ZorvikGL::S3DModelBuffer::MeshGroup{1, 1, {0, 0, 0}});
  return model;
}

// Shares one reference model between the tests below. Case 0 describes the model itself and the
// later cases hold expected results. Derived members are destroyed before the base fixture's, so
// the model goes before the document; TearDown clears the document's pointers while the model
// still exists.
struct ModelRefGenerator : MeshGeneratorItem {
  std::vector<generator_test::Case> cases = generator_test::ReadCases("model_ref_reference.py");
  std::unique_ptr<ZorvikGL::S3DModelBuffer> model;
  S3DModelRefMeshController* ref = nullptr;
  S3DMeshBufferItemSerializer* item = nullptr;

  void SetUp() override {
    // The size is asserted first, since the next lines read cases[0].
    ASSERT_GE(cases.size(), 4u);
    ASSERT_EQ(cases[0].name, "model");
    model = ReferenceModel(cases[0]);
    document.models[u"shape"] = model.get();
    // The controller starts with no references set, so each test can choose the order in which the
    // names arrive.
    item = Make("<ref_model_mesh/>");
    ASSERT_NE(item, nullptr);
    ref = vkl_cast<S3DModelRefMeshController>(item->GetController(0));
    ASSERT_NE(ref, nullptr);
  }
  void TearDown() override { document.models.clear(); }
};

TEST_F(ModelRefGenerator, MatchesTheReference) {
  // Case 0 is the model and has no expected output, so the loop starts at 1.
  for (size_t i = 1; i < cases.size(); ++i) {
    const generator_test::Case& c = cases[i];
    SCOPED_TRACE(c.name);
    S3DModelRefMeshController controller;
    // The model name is looked up through the owner's document, so the owner has to be set before
    // the reference below is. The item outlives this local controller, and the owner is taken away
    // again at the end of the round.
    controller.SetOwner(item);
    S3DVector position{0, 0, 0}, zoom{1, 1, 1};
    S3DMatrix rotation;
    rotation.SetIdentity();
    for (const auto& [key, v] : c.settings) {
      // The mesh name is text and is fetched from the case's texts. Other settings are numbers
      // gathered into the three placement values, which keep their neutral start when a case
      // leaves them out. An unknown key fails the test instead of being skipped silently.
      if (key == "ref_mesh") {
        controller.SetCommandParameter(S3DModelRefMeshController::rowRefMesh,
                                       SSystem::SString(c.texts.at(key).c_str()));
      } else if (!generator_test::ApplyPlacement(key == "rotate" ? "rotation" : key, v, position, rotation, zoom)) {
        ADD_FAILURE() << "unknown setting " << key;
      }
    }
    controller.SetMatrixParameter(S3DModelRefMeshController::rowRotate, rotation);
    controller.SetVectorParameter(S3DModelRefMeshController::rowZoom, zoom);
    controller.SetVectorParameter(S3DModelRefMeshController::rowPosition, position);
    // The model comes last, after the mesh name and the placement, so a mesh name set while there
    // is no model has to resolve once the model is known.
    controller.SetCommandParameter(S3DModelRefMeshController::rowRefModel, u"shape");
    ZorvikGL::S3DRenderBuffer buffer;
    // Build returns the number of lists it wrote, which is checked before the contents are
    // compared.
    EXPECT_EQ(controller.Build(&buffer), c.meshes.size());
    generator_test::ExpectSameMeshes(c.meshes, generator_test::Recorded(buffer, false));
    controller.SetOwner(nullptr);
  }
}

TEST_F(ModelRefGenerator, ResolvesByNameAndSkipsListsOutsideTheModel) {
  EXPECT_EQ(ref->GetResolvedModel(), nullptr);
  // Set before the model on purpose: the name is kept although it cannot be resolved yet, and it
  // resolves when the model arrives.
  ref->SetCommandParameter(S3DModelRefMeshController::rowRefMesh, u"box");
  ref->SetCommandParameter(S3DModelRefMeshController::rowRefModel, u"shape");
  ASSERT_EQ(ref->GetResolvedModel(), model.get());
  EXPECT_TRUE(ref->IsMeshResolved());
  EXPECT_EQ(ref->GetListCount(), 2u);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(ref->GetParameterEnumeration(S3DModelRefMeshController::rowRefMesh, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "box");
  // In the item: slot 0 gets both lists (4 + 3 vertices) every frame.
  Frame(item);
  EXPECT_EQ(Vertices(item->GetSlotBuffer(0)), 7u);
  // An output buffer at or past the slot count adds nothing.
  ref->SetIntegerParameter(S3DModelRefMeshController::rowOutBuffer, 1);
  Frame(item);
  EXPECT_EQ(Vertices(item->GetSlotBuffer(0)), 0u);
  item->SetIntegerParameter(S3DMeshBufferItemSerializer::rowMaterialCount, 2);
  Frame(item);
  EXPECT_EQ(Vertices(item->GetSlotBuffer(1)), 7u);
  ref->SetIntegerParameter(S3DModelRefMeshController::rowOutBuffer, -1);
  Frame(item);
  EXPECT_EQ(Vertices(item->GetSlotBuffer(0)) + Vertices(item->GetSlotBuffer(1)), 0u);

  // Lists that would be read outside the model are skipped, the others
  // copied: positions past the shared array, normals before it, an index
  // past the list's vertices.
  ZorvikGL::S3DModelBuffer::MeshEntry* quad = model->GetMeshEntry(0);
  ZorvikGL::S3DModelBuffer::MeshEntry* triangle = model->GetMeshEntry(1);
  ZorvikGL::S3DRenderBuffer buffer;
  const int32_t firstVertex = quad->iFirstVertex;
  // Only two positions are left from here to the end of the shared array, while the quad needs
  // four.
  quad->iFirstVertex = int32_t(model->m_arrayVertex.GetLength()) - 2;
  EXPECT_EQ(ref->Build(&buffer), 1u);
  quad->iFirstVertex = firstVertex;
  const int32_t firstNormal = triangle->iFirstNormal;
  triangle->iFirstNormal = int32_t(model->m_arrayNormal.GetLength());
  EXPECT_EQ(ref->Build(&buffer), 1u);
  triangle->iFirstNormal = firstNormal;
  // With 4 vertices the valid indices run from 0 to 3, so 4 is the first one out of range. After 3
  // is put back, both lists are copied again.
  quad->arrayIndex[5] = 4;
  EXPECT_EQ(ref->Build(&buffer), 1u);
  quad->arrayIndex[5] = 3;
  EXPECT_EQ(ref->Build(&buffer), 2u);
  // A group reaching past the model's lists copies those that exist.
  model->m_mapMeshGroup.Insert(u"long", ZorvikGL::S3DModelBuffer::MeshGroup{1, 1000, {0, 0, 0}});
  ref->SetCommandParameter(S3DModelRefMeshController::rowRefMesh, u"long");
  EXPECT_EQ(ref->Build(&buffer), 1u);
  // Unknown names leave it unresolved: nothing is built.
  ref->SetCommandParameter(S3DModelRefMeshController::rowRefModel, u"elsewhere");
  EXPECT_EQ(ref->GetResolvedModel(), nullptr);
  EXPECT_EQ(ref->Build(&buffer), 0u);
  // Resolving references with bit 1 looks the names up again.
  ref->SetCommandParameter(S3DModelRefMeshController::rowRefModel, u"shape");
  ref->SetCommandParameter(S3DModelRefMeshController::rowRefMesh, u"second");
  // The group is edited behind the controller's back. The controller holds the start found at its
  // last lookup, so it still reports 1 until the references are resolved again, and then 0.
  model->m_mapMeshGroup.GetValueAt(unsigned(model->m_mapMeshGroup.Find(u"second"))).iFirstMesh = 0;
  EXPECT_EQ(ref->GetFirstList(), 1u);
  EXPECT_EQ(ref->ResolveReferences(nullptr, item, 2) & 2u, 2u);
  EXPECT_EQ(ref->GetFirstList(), 0u);
}

}  // namespace

namespace {

// Documents may carry any number: every generator builds from extreme
// parameters without faults (the sanitizers watch) and within its caps.
TEST(MeshGeneratorParameters, ExtremeValuesBuildSafely) {
  EngineScope engine;
  // Both zeros, a tiny number, huge ones of either sign, not-a-number and both infinities: values
  // that tend to break divisions, comparisons and conversions to integer.
  const double extremes[] = {0.0, -0.0, 1e-300, -1e300, 1e300, std::nan(""), INFINITY, -INFINITY};
  for (double x : extremes) {
    SCOPED_TRACE(x);
    S3DStandardMeshController latlong;
    latlong.SetIntegerParameter(S3DStandardMeshController::rowHorzDiv, 7);
    latlong.SetIntegerParameter(S3DStandardMeshController::rowVertDiv, 5);
    // The span of rows also takes in some that do not hold a plain scalar, such as the atlas name,
    // so offering a scalar to the wrong kind of row has to be harmless as well.
    for (uint32_t row = S3DStandardMeshController::rowRadius; row <= S3DStandardMeshController::rowAlphaRight;
         ++row) {
      latlong.SetScalarParameter(row, x);
    }
    latlong.SetVectorParameter(S3DStandardMeshController::rowZoom, {x, x, x});
    latlong.SetVectorParameter(S3DStandardMeshController::rowColorMul, {x, x, x});
    // The shape is set straight on the surface by number, which allows a loop over the shapes
    // without their names. Each one builds into a new buffer, so no result depends on the one
    // before.
    for (int32_t shape = 0; shape < 5; ++shape) {
      latlong.GetSurface().shape = shape;
      ZorvikGL::S3DRenderBuffer buffer;
      EXPECT_EQ(latlong.Build(&buffer), 0);
    }

    S3DPolyhedronMeshController polyhedron;
    polyhedron.SetScalarParameter(S3DPolyhedronMeshController::rowBevelSize, x);
    polyhedron.SetScalarParameter(S3DPolyhedronMeshController::rowBevelDepth, x);
    polyhedron.SetScalarParameter(S3DPolyhedronMeshController::rowSwelling, x);
    // This setter stores what it is given, so the smallest integer reaches Build unchanged.
    polyhedron.SetIntegerParameter(S3DPolyhedronMeshController::rowSwellDiv, INT32_MIN);
    // The y scale stays 1, which makes the scale uneven for most of the values and not merely
    // extreme.
    polyhedron.SetVectorParameter(S3DPolyhedronMeshController::rowZoom, {x, 1.0, x});
    for (int32_t shape = 0; shape < S3DPolyhedronMeshController::shapeCount; ++shape) {
      for (int32_t bevel = 0; bevel < 4; ++bevel) {
        polyhedron.GetSolid().shape = shape;
        polyhedron.GetSolid().bevel = bevel;
        // The low bit of the bevel number picks the projection, so bevels 0 to 3 use 0, 1, 0 and
        // 1. Both projections are covered for each shape without a further loop.
        polyhedron.GetSolid().projection = bevel & 1;
        ZorvikGL::S3DRenderBuffer buffer;
        EXPECT_EQ(polyhedron.Build(&buffer), 0);
      }
    }

    S3DCascadePlaneMeshController cascade;
    cascade.SetScalarParameter(S3DCascadePlaneMeshController::rowUnitScale, x);
    // The largest integer asks for far more rings than can be built, so the vertex count below
    // shows whether the ring limit holds.
    cascade.SetIntegerParameter(S3DCascadePlaneMeshController::rowCascade, INT32_MAX);
    ZorvikGL::S3DRenderBuffer buffer;
    EXPECT_EQ(cascade.Build(&buffer), 0);
    // The bound allows 25 vertices for the centre, a grid of 5 by 5, and 16 for each ring up to
    // the limit. The small plane earlier follows the same sum with 4 + 16 = 20 for one ring.
    EXPECT_LE(buffer.CountOfTotalVertices(), 25u + 16u * uint32_t(SSystem::kMaxCascadePlaneRings));
  }
}

}  // namespace
