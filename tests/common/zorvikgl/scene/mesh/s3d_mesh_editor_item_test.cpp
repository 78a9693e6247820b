// The "mesh_editor" item in compositions built here: its parameters and
// their storage in the build options, the modifier walk from the last
// enabled input-replacing modifier on, generators adding patches, freezing,
// materials, collision per patch flag and per instance alpha, the binary
// values, the vertex cap of a refresh, and edits replayed from the item.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "mesh_bridge_test_support.h"
#include "mesh_item_test_support.h"
#include "support/trace_capture.h"

namespace MeshEditorItemTest {

using namespace MeshItemTest;
using MeshBridgeTest::AddGrid;
using MeshBridgeTest::MeshBridge;
using ZorvikGL::S3DCollision;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using Item = S3DMeshEditorSerializer;
using Patch = S3DMeshEditor::Patch;

// A modifier that logs "name:patches" per call and may replace its input.
class LogModifier : public S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(LogModifier, S3DMeshEditorSerializer::MeshController)

 public:
  using Controller::operator new;
  using Controller::operator delete;

  // The log is borrowed, not owned. Sharing one log between several modifiers is what lets a test
  // read the order of their calls.
  LogModifier(std::string name, std::vector<std::string>* log, bool replaces = false)
      : MeshController(u"log_modifier"), name(std::move(name)), log(log), replaces(replaces) {}
  // The entry is written before the hook runs, so it describes the mesh as it came in. A mesh with
  // patches on layers 0 and 2 gives "after:2 L0 L2", in patch order.
  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override {
    std::string entry = name + ":" + std::to_string(current->GetPatchCount());
    for (uint32_t i = 0; i < current->GetPatchCount(); ++i) {
      entry += " L" + std::to_string(current->GetPatch(i)->GetLayer());
    }
    log->push_back(entry);
    EXPECT_NE(current, edited) << "modifiers work on a copy";
    if (onModify) {
      // The hook may change the working copy freely, and the same pointer is returned, so its
      // changes pass on to the next modifier and to the build.
      onModify(current);
    }
    return current;
  }
  // When this is true, the item has no need of what earlier controllers would produce and starts
  // its walk here.
  bool ReplacesInput() const override { return replaces; }

  std::string name;
  std::vector<std::string>* log;
  bool replaces;
  std::function<void(S3DMeshEditor*)> onModify;
};

MESH_ITEM_TEST_CLASS(LogModifier, S3DMeshEditorSerializer::MeshController)

// The document with the mesh items, capturing what it traces.
class EditorComposer : public MeshComposer {
 public:
  // The hook answers for this one tag and gives null for the rest. A null tag is turned into an
  // empty string first, because a u16string cannot be built from a null pointer.
  EditorComposer() {
    extraItems = [](const char16_t* tag) -> ItemSerializer* {
      return std::u16string(tag != nullptr ? tag : u"") == u"mesh_editor"
                 ? vkl_cast<ItemSerializer>(S3DMeshEditorSerializer::CreateObject())
                 : nullptr;
    };
  }
  void TraceMessage(const char16_t* message) override { traced.push_back(Utf8(message)); }
  std::vector<std::string> traced;
};

// Members are destroyed in reverse order: the log first, then the compositions with their items,
// then the document, and the engine last. A modifier must therefore not write to the log while it
// is being destroyed.
struct MeshEditorItem : ::testing::Test {
  EngineScope engine;
  EditorComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;
  std::vector<std::string> log;

  // Each call instantiates a composition of its own and keeps it until the test ends, so returned
  // items stay valid and several can live side by side. The id has to match the one in the markup;
  // the default fits id='m'.
  Item* Make(const std::string& children, const char16_t* id = u"m") {
    compositions.emplace_back(document.Instantiate(CompositionWith(children)));
    EXPECT_NE(compositions.back(), nullptr);
    return vkl_cast<Item>(compositions.back()->FindItem(id));
  }
  // The modifier goes behind the controllers already present, including those read from the
  // document. The fixture keeps no owning pointer, and the returned one is only for adjusting the
  // modifier later.
  LogModifier* AddModifier(Item* m, const std::string& name, bool replaces = false) {
    auto* modifier = new LogModifier(name, &log, replaces);
    m->AddController(modifier);
    return modifier;
  }
  // This stands in for the scene's refresh: prepare the frame, then run both prerender classes in
  // order. Tests call it after a change, before they look at slot buffers, primitive counts or
  // draw calls.
  static void Frame(Item* m) {
    m->PrepareFrame(nullptr);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
    m->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender2);
  }
  // A fresh recording context per call means the result holds this draw alone. Nothing is
  // refreshed here, so without a preceding Frame the draw shows the older state.
  static std::vector<DrawCall> Draw(Item* m, int low = 0, int high = 0) {
    RecordingContext context;
    m->OnRender(nullptr, &context, low, high);
    return context.calls;
  }
  static TriangleGenerator* Generator(Item* m, uint32_t index) {
    return vkl_cast<TriangleGenerator>(m->GetController(index));
  }
  // Polygons are triangles summed over the slot's lists, while Lists counts the lists themselves.
  // Three 2 × 2 grids give 6 polygons whether they are merged into one list or not.
  static uint64_t Polygons(Item* m, uint32_t slot) { return m->GetSlotBuffer(slot)->CountOfTotalPolygons(); }
  static uint32_t Lists(Item* m, uint32_t slot) { return m->GetSlotBuffer(slot)->GetMeshCount(); }
};

TEST_F(MeshEditorItem, ANewItemHasTheDefaultsOneInstanceAndItsFourFaces) {
  // With no child elements, every value checked below has to come from the item itself.
  Item* m = Make("<mesh_editor id='m'/>");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::string(m->GetRuntimeClass()->m_pszClassName), "ZorvikGL::S3DMeshEditorSerializer");
  const struct {
    uint32_t row;
    const char* text;
  } selectors[] = {{Item::rowPrimitiveType, "triangle"}, {Item::rowEdgeMethod, "all_smooth"}, {Item::rowDivMethod, "bezier"}};
  for (const auto& row : selectors) {
    EXPECT_EQ(Utf8(m->GetCommandParameter(row.row)), row.text) << row.row;
  }
  EXPECT_TRUE(m->GetBooleanParameter(Item::rowEdgeByAngle));
  EXPECT_EQ(m->GetScalarParameter(Item::rowEdgeAngle), 30.0);
  for (uint32_t row : {Item::rowDivHorz, Item::rowDivVert, Item::rowColDivHorz, Item::rowColDivVert,
                       Item::rowColliderClasses}) {
    EXPECT_EQ(m->GetIntegerParameter(row), 1) << row;
  }
  EXPECT_EQ(m->GetIntegerParameter(Item::rowCollisionAlpha), 255);
  for (uint32_t row : {Item::rowDivAhead, Item::rowEnableCollider, Item::rowEnableColliderAll, Item::rowFreezeMesh,
                       Item::rowEnableBone, Item::rowSortInstance}) {
    EXPECT_FALSE(m->GetBooleanParameter(row)) << row;
  }
  EXPECT_NE(m->m_flags & ZorvikGL::S3DScene::Item::flagPrepareFrame, 0u);
  EXPECT_EQ(m->m_maskExtraClass & 0xCu, 0xCu);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), 1u);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices[0].m11, 1.0f);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayColours[0].rgbMul, 0xFFFFFFFFu);
  auto* asItem = static_cast<ItemSerializer*>(m);
  // The runtime cast starts from the base pointer and must arrive at the same address as the
  // compile-time conversion, which matters because the item has several bases.
  EXPECT_EQ(vkl_cast<ZorvikGL::S3DMeshEditorBridge>(asItem), static_cast<ZorvikGL::S3DMeshEditorBridge*>(m));
  EXPECT_NE(vkl_cast<ZorvikGL::S3DParticleRenderTarget>(asItem), nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DInstancingItemInterface>(asItem), nullptr);
  EXPECT_EQ(m->GetBridgeOwner(), asItem);
  EXPECT_EQ(m->GetMeshEditor(), static_cast<S3DMeshEditor*>(&m->GetMeshHolder()));
  EXPECT_EQ(m->GetMaterial(0), ZorvikGL::S3DVertexBufferInterface::GetEngineDefaultMaterial());
  // The material slots are 0 to 3, so index 4 is the first one outside and answers null.
  EXPECT_EQ(m->GetMaterial(4), nullptr);
  EXPECT_EQ(m->GetMeshHolder().GetMaterial(0), m->GetMaterial(0)) << "the holder answers through the item";
  EXPECT_EQ(Utf8(m->GetCategoryName(1)), "メッシュ");
  EXPECT_EQ(m->GetCategoryName(2), nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(m->GetParameterEnumeration(Item::rowPrimitiveType, names));
  ASSERT_EQ(names.GetLength(), 4u);
  EXPECT_EQ(Utf8(names[1]->GetString()), "edge");
  // Emptied first, so that the four names counted next can only come from the second call.
  names.RemoveAll();
  ASSERT_TRUE(m->GetParameterEnumeration(Item::rowMaterial0 + 3, names));
  EXPECT_EQ(names.GetLength(), 4u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "blue");
  Frame(m);
  EXPECT_TRUE(Draw(m).empty()) << "an empty mesh draws nothing";
}

TEST_F(MeshEditorItem, ParametersAreReadFromTheDocumentAndStoredInTheBuildOptions) {
  Item* m = Make(
      "<mesh_editor id='m'><mesh_div_horz value='20'/><mesh_div_vert value='3'/><mesh_edge_method value='all_flat'/>"
      "<mesh_primitive_type value='edge'/><mesh_div_method value='lerp'/><mesh_edge_by_angle value='false'/>"
      "<col_div_horz value='-1'/></mesh_editor>");
  ASSERT_NE(m, nullptr);
  // This is a reference to the live options, not a copy, so the checks further down see the values
  // set in between.
  const S3DMeshEditor::BuildParam& build = m->GetMeshHolder().GetBuildParam();
  EXPECT_EQ(build.horizontalDivision, 8u) << "held to 8";
  EXPECT_EQ(m->GetIntegerParameter(Item::rowDivHorz), 8);
  EXPECT_EQ(build.verticalDivision, 3u);
  EXPECT_EQ(m->GetIntegerParameter(Item::rowColDivHorz), 8) << "taken as unsigned, then held";
  // These three masks show how the selectors share one flag word: all_flat gives 3 in the low two
  // bits, the switched-off angle leaves 0x4 clear, and edge sets both 0x10 and 0x20.
  EXPECT_EQ(build.flags & 0x3u, 3u);
  EXPECT_EQ(build.flags & 0x4u, 0u);
  EXPECT_EQ(build.flags & 0x30u, 0x30u);
  EXPECT_EQ(build.primitive, 2u);
  EXPECT_EQ(build.divisionMethod, 0u);
  EXPECT_EQ(Utf8(m->GetCommandParameter(Item::rowPrimitiveType)), "edge");

  S3DMeshEditor& mesh = m->GetMeshHolder();
  // Updating takes away the mark left by the previous row. Without it, a row that marks nothing
  // would still find the mesh marked.
  auto clean = [&mesh, m]() {
    mesh.Update(m->GetMeshHolder().GetBuildParam());
    EXPECT_FALSE(mesh.IsUpdateNeeded());
  };
  const struct {
    const char* change;
    std::function<void(Item*)> run;
    bool marks;
  } rows[] = {
      {"div 20 again (stored 8)", [](Item* i) { i->SetIntegerParameter(Item::rowDivHorz, 20); }, false},
      {"div 8 as stored", [](Item* i) { i->SetIntegerParameter(Item::rowDivHorz, 8); }, false},
      {"div 2", [](Item* i) { i->SetIntegerParameter(Item::rowDivHorz, 2); }, true},
      {"unknown edge method", [](Item* i) { i->SetCommandParameter(Item::rowEdgeMethod, u"rounded"); }, false},
      {"same edge method", [](Item* i) { i->SetCommandParameter(Item::rowEdgeMethod, u"all_flat"); }, false},
      {"edge method", [](Item* i) { i->SetCommandParameter(Item::rowEdgeMethod, u"partial_edge"); }, true},
      {"angle while by-angle is off", [](Item* i) { i->SetScalarParameter(Item::rowEdgeAngle, 45); }, false},
      {"by-angle on", [](Item* i) { i->SetBooleanParameter(Item::rowEdgeByAngle, true); }, true},
      {"angle", [](Item* i) { i->SetScalarParameter(Item::rowEdgeAngle, 60); }, true},
      {"primitive, even the same", [](Item* i) { i->SetCommandParameter(Item::rowPrimitiveType, u"edge"); }, true},
      {"collision division", [](Item* i) { i->SetIntegerParameter(Item::rowColDivVert, 4); }, true},
      {"collider classes", [](Item* i) { i->SetIntegerParameter(Item::rowColliderClasses, 6); }, false},
      {"division ahead", [](Item* i) { i->SetBooleanParameter(Item::rowDivAhead, true); }, false},
      {"bones on", [](Item* i) { i->SetBooleanParameter(Item::rowEnableBone, true); }, true},
      {"bones off", [](Item* i) { i->SetBooleanParameter(Item::rowEnableBone, false); }, false},
      {"a bone command", [](Item* i) { i->SetBooleanParameter(Item::rowBoneAutoMap, true); }, false},
  };
  // The rows build on each other and must keep their order. The angle is first set while the
  // by-angle option is off and marks nothing; once a later row has switched the option on, setting
  // the angle to 60 does mark.
  for (const auto& row : rows) {
    clean();
    row.run(m);
    EXPECT_EQ(mesh.IsUpdateNeeded(), row.marks) << row.change;
  }
  EXPECT_EQ(build.angle, 60.0f);
  EXPECT_EQ(m->GetIntegerParameter(Item::rowColliderClasses), 6);
  // Unlike an unknown edge method, which changes nothing, an unknown primitive such as "polygon"
  // falls back to triangle. Since "edge" comes right before it, a value merely left alone would
  // read "edge".
  const struct {
    const char16_t* given;
    const char* read;
  } primitives[] = {{u"point", "point"}, {u"line", "line"}, {u"edge", "edge"}, {u"polygon", "triangle"},
                    {u"triangle", "triangle"}};
  for (const auto& row : primitives) {
    m->SetCommandParameter(Item::rowPrimitiveType, row.given);
    EXPECT_EQ(Utf8(m->GetCommandParameter(Item::rowPrimitiveType)), row.read) << Utf8(row.given);
  }
  // The loop ended on triangle, which clears the 0x10 bit that edge had set earlier.
  EXPECT_EQ(build.flags & 0x10u, 0u);
  // The editor commands are never written to documents.
  const std::string written = Written(*m);
  EXPECT_EQ(written.find("bone_auto_map"), std::string::npos) << written;
  EXPECT_EQ(written.find("bake_instance_to_mesh"), std::string::npos);
  // Finding an ordinary parameter in the text shows that parameters were written at all, which
  // gives the two absences above their meaning.
  EXPECT_NE(written.find("mesh_div_horz"), std::string::npos);
}

TEST_F(MeshEditorItem, ModifiersRunFromTheLastEnabledOneThatReplacesItsInput) {
  Item* m = Make("<mesh_editor id='m'/>");
  AddGrid(m->GetMeshHolder(), 2, 2);
  AddModifier(m, "A");
  // Sitting between A and B, this one replaces its input, so the first walk starts at it and A is
  // not called.
  LogModifier* baked = AddModifier(m, "Baked", true);
  AddModifier(m, "B");
  Frame(m);
  EXPECT_EQ(log, (std::vector<std::string>{"Baked:1 L0", "B:1 L0"}));
  log.clear();
  // A disabled modifier no longer counts as a starting point and is not run either, so the walk
  // goes back to A.
  baked->SetFlags(baked->GetFlags() | Controller::flagDisabled);
  Frame(m);
  EXPECT_EQ(log, (std::vector<std::string>{"A:1 L0", "B:1 L0"}));
  // Controllers run every refresh; the edited mesh is never changed.
  log.clear();
  // Now A is disabled too and Baked still is, which leaves B as the only one to run.
  m->GetController(0)->SetFlags(Controller::flagDisabled);
  // B logs one patch and then removes it from the working copy. The edited mesh keeps its patch,
  // while the slot ends up with nothing to draw.
  vkl_cast<LogModifier>(m->GetController(2))->onModify = [](S3DMeshEditor* current) {
    current->RemovePatch(0);
  };
  Frame(m);
  EXPECT_EQ(log, (std::vector<std::string>{"B:1 L0"}));
  EXPECT_EQ(m->GetMeshHolder().GetPatchCount(), 1u);
  EXPECT_EQ(m->GetPrimitiveCount(0), 0u) << "what B returned is what is drawn";
}

TEST_F(MeshEditorItem, AGeneratorAddsOnePatchPerSlotItFills) {
  Item* m = Make(
      "<mesh_editor id='m'><material2 value='red'/><controllers><triangle/><triangle/></controllers></mesh_editor>");
  ASSERT_EQ(m->GetControllerCount(), 2u);
  // The slot a generator fills becomes the layer of its patch, which is why the modifier behind it
  // logs L2 after the grid's L0.
  Generator(m, 0)->slot = 2;
  Generator(m, 1)->slot = 7;  // past the four slots: fills nothing
  AddGrid(m->GetMeshHolder(), 2, 2);
  AddModifier(m, "after");
  Frame(m);
  // Two patches, not three: the generator set to slot 7 contributed none.
  EXPECT_EQ(log, (std::vector<std::string>{"after:2 L0 L2"}));
  EXPECT_EQ(Generator(m, 0)->items.at(0), static_cast<ItemSerializer*>(m));
  EXPECT_EQ(m->GetPrimitiveCount(0), 1u) << "the grid patch";
  EXPECT_EQ(Polygons(m, 0), 2u);
  EXPECT_EQ(m->GetPrimitiveCount(2), 1u) << "the generated patch";
  EXPECT_EQ(Polygons(m, 2), 1u);
  // Draw calls come in slot order and empty slots give none, so call 0 is the grid in slot 0 and
  // call 1 the triangle in slot 2.
  std::vector<DrawCall> calls = Draw(m);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].material, document.GetAssets().MaterialLibrary().FindMaterial(u"red"));
  EXPECT_EQ(calls[1].source, m->GetSlotBuffer(2));
  EXPECT_EQ(calls[1].instances, 1u) << "drawn once per instance";
  EXPECT_EQ(m->GetMeshHolder().GetPatchCount(), 1u) << "generated patches stay in the working copy";
}


TEST_F(MeshEditorItem, AFrozenItemBuildsOnceMergedAndRebuildsWhenThawed) {
  Item* m = Make("<mesh_editor id='m'><freeze_mesh value='true'/></mesh_editor>");
  // The grids are shifted by 3 each, to x offsets 0, 3 and 6. With four vertices and two triangles
  // apiece they make the 12 vertices and 6 polygons expected below.
  for (int i = 0; i < 3; ++i) {
    AddGrid(m->GetMeshHolder(), 2, 2, float(3 * i));
  }
  AddModifier(m, "A");
  Frame(m);
  EXPECT_TRUE(m->IsBuilt());
  EXPECT_EQ(Lists(m, 0), 1u) << "three patch lists merged into one";
  // Merging joins the lists but not this count, which still gives the three patches that went in.
  EXPECT_EQ(m->GetPrimitiveCount(0), 3u);
  EXPECT_EQ(Polygons(m, 0), 6u);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 12u);
  EXPECT_EQ(log.size(), 1u);
  // Frozen: marks and controllers wait.
  AddGrid(m->GetMeshHolder(), 2, 2, 20);
  // Two frames are run so that neither the first nor a later refresh picks up the added grid.
  Frame(m);
  Frame(m);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 12u);
  // Thawed: the next refresh rebuilds from the controllers, unmerged.
  m->SetBooleanParameter(Item::rowFreezeMesh, false);
  // Thawing drops the built state at once, before any frame runs.
  EXPECT_FALSE(m->IsBuilt());
  Frame(m);
  EXPECT_EQ(log.size(), 2u);
  // The grid added while frozen now counts as well: 4 grids × 4 vertices = 16, in four separate
  // lists.
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 16u);
  EXPECT_EQ(Lists(m, 0), 4u);
}

TEST_F(MeshEditorItem, AnUnknownMaterialHidesItsSlot) {
  Item* m = Make("<mesh_editor id='m'><material1 value='nothing'/><material2 value='hidden'/></mesh_editor>");
  // One patch goes to each of the layers 0 to 2, so a slot without a draw call can be put down to
  // its material and not to a lack of geometry.
  for (uint32_t layer = 0; layer < 3; ++layer) {
    AddGrid(m->GetMeshHolder(), 2, 2, float(layer))->SetLayer(layer);
  }
  Frame(m);
  for (uint32_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(Polygons(m, slot), 2u) << "built all the same: " << slot;
  }
  // The unknown name leaves a null material, and drawing passes over that slot. This is different
  // from a slot that was never named, such as slot 0, which has the engine's default.
  EXPECT_EQ(m->GetSlotMaterial(1), nullptr);
  std::vector<DrawCall> calls = Draw(m);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].source, m->GetSlotBuffer(0));
  EXPECT_EQ(calls[0].material, ZorvikGL::S3DVertexBufferInterface::GetEngineDefaultMaterial());
  EXPECT_EQ(calls[1].source, m->GetSlotBuffer(2));
  EXPECT_EQ(Draw(m, 0x100).size(), 1u) << "the exclusion mask leaves out the material sharing its bit";
  // Naming a known material shows the slot and marks the mesh.
  m->GetMeshHolder().Update(m->GetMeshHolder().GetBuildParam());
  m->SetCommandParameter(Item::rowMaterial0 + 1, u"green");
  EXPECT_TRUE(m->GetMeshHolder().IsUpdateNeeded());
  Frame(m);
  EXPECT_EQ(Draw(m).size(), 3u);
}

TEST_F(MeshEditorItem, CollisionComesFromFlaggedPatchesOrAllAndOnlyFromOpaqueEnoughInstances) {
  Item* m = Make("<mesh_editor id='m'><enable_collider value='true'/><collider_classes value='5'/></mesh_editor>");
  // The flagged patch has one quad and the second patch two, so the triangle count tells which
  // were taken: 2 for the flagged one alone, 6 for both.
  Patch* flagged = AddGrid(m->GetMeshHolder(), 2, 2);
  flagged->SetFlags(0x8);
  AddGrid(m->GetMeshHolder(), 3, 2, 5);
  EXPECT_NE(m->m_flags & ZorvikGL::S3DScene::Item::flagCollide, 0u);
  Frame(m);
  EXPECT_EQ(m->GetCollisionPrimitiveCount(0), 1u) << "only the patch with the collider flag";
  EXPECT_EQ(m->GetCollisionMesh(0).CountOfTotalPolygons(), 2u);
  // The collider classes sit in the mask above the class shift, so the value 5 from the document
  // appears only after shifting down.
  EXPECT_EQ(m->GetCollisionMesh(0).m_nMask >> ZorvikGL::collisionClassShift, 5u);
  m->SetBooleanParameter(Item::rowEnableColliderAll, true);
  EXPECT_TRUE(m->IsCollisionStale());
  S3DCollision scene;
  // No frame runs in between: building the collision itself has to notice the stale mesh and
  // rebuild it.
  m->OnBuildCollision(nullptr, &scene);
  EXPECT_EQ(m->GetCollisionPrimitiveCount(0), 2u) << "every patch";
  EXPECT_EQ(m->GetCollisionMesh(0).CountOfTotalPolygons(), 6u);
  EXPECT_FALSE(m->IsCollisionStale());
  ASSERT_EQ(scene.GetEntries().size(), 1u) << "one instance";
  // Instances below the alpha threshold are drawn but do not collide.
  const Bytes data = InstanceData({0xFFFFFFFF, 0x64FFFFFF, 0xFFFFFFFF});
  ASSERT_NE(m->SetBinaryParameter(Item::rowInstancing, data.data(), uint32_t(data.size())), 0u);
  Frame(m);
  S3DCollision second;
  // A recognisable class word is set beforehand, so that a build which left its own classes behind
  // would show.
  second.m_nMask = 0x3;
  m->OnBuildCollision(nullptr, &second);
  std::vector<int32_t> ids;
  for (const ZorvikGL::S3DCollisionEntry* e : second.GetEntries()) {
    // The id is the instance's index and is not renumbered when one is left out, hence 0 and 2.
    // Both entries point to the same collision mesh instead of holding copies.
    ids.push_back(e->id);
    EXPECT_EQ(e->mask >> ZorvikGL::collisionClassShift, 5u);
    EXPECT_EQ(e->nestedCollider, static_cast<ZorvikGL::S3DCollider*>(&m->GetCollisionMesh(0)));
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2})) << "alpha 100 is below 255";
  EXPECT_EQ(second.m_nMask, 0x3u) << "the scene's class word is put back";
  // Depth zero means that each batch opened during the build was closed again.
  EXPECT_EQ(second.GetBatchDepth(), 0);
  std::vector<DrawCall> calls = Draw(m);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].instances, 3u) << "all three drawn";
  EXPECT_EQ(calls[0].multipliers[1], 0x64FFFFFFu);
  // Collisions off: nothing is registered.
  m->SetBooleanParameter(Item::rowEnableCollider, false);
  m->SetBooleanParameter(Item::rowEnableColliderAll, false);
  S3DCollision none;
  m->OnBuildCollision(nullptr, &none);
  EXPECT_TRUE(none.GetEntries().empty());
}

TEST_F(MeshEditorItem, TheMeshTravelsAsBinaryAndTextAndWrongSizesAreRefused) {
  Item* m = Make("<mesh_editor id='m'/>");
  AddGrid(m->GetMeshHolder(), 3, 2)->SetLayer(1);
  AddGrid(m->GetMeshHolder(), 2, 2, 10);
  // A null buffer with size 0 asks for the number of bytes needed.
  const uint32_t total = m->GetBinaryParameter(nullptr, 0, Item::rowMeshEditor);
  ASSERT_GT(total, 16u);
  // Besides the full size, exactly 16 bytes are accepted and give the header alone. Its word at
  // offset 8 holds the number of bytes that follow it.
  Bytes header(16, 0xEE);
  EXPECT_EQ(m->GetBinaryParameter(header.data(), 16, Item::rowMeshEditor), 16u);
  EXPECT_EQ(U32(&header[0]), 528u);
  EXPECT_EQ(U32(&header[8]), total - 16);
  // The sizes lie just beside the two accepted ones, plus one shorter than the header. The buffer
  // has room for the largest, total + 1, and its fill pattern would reveal even a partial write.
  for (uint32_t wrong : {total - 1, total + 1, 17u, 4u}) {
    Bytes buffer(total + 1, 0xEE);
    EXPECT_EQ(m->GetBinaryParameter(buffer.data(), wrong, Item::rowMeshEditor), 0u) << wrong;
    EXPECT_EQ(buffer, Bytes(total + 1, 0xEE)) << "nothing written for " << wrong;
  }
  Bytes record(total);
  ASSERT_EQ(m->GetBinaryParameter(record.data(), total, Item::rowMeshEditor), total);
  Item* copy = Make("<mesh_editor id='c'/>", u"c");
  EXPECT_EQ(copy->SetBinaryParameter(Item::rowMeshEditor, record.data(), total), total);
  ASSERT_EQ(copy->GetMeshHolder().GetPatchCount(), 2u);
  EXPECT_EQ(copy->GetMeshHolder().GetPatch(0)->GetColumns(), 3u);
  EXPECT_EQ(copy->GetMeshHolder().GetPatch(0)->GetLayer(), 1u);
  EXPECT_TRUE(copy->IsCollisionStale());
  Frame(copy);
  // The patch of 3 × 2 points on layer 1 has two quads, so slot 1 holds four triangles.
  EXPECT_EQ(Polygons(copy, 1), 4u);
  // The text form, through a document.
  const std::string text = Utf8(m->GetCommandParameter(Item::rowMeshEditor));
  Item* read = Make("<mesh_editor id='t'><mesh_editor value='" + text + "'/></mesh_editor>", u"t");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetMeshHolder().GetPatchCount(), 2u);
  // A record the set refuses still counts as consumed and leaves no mesh.
  Bytes lying = record;
  // The length word now claims far more than the bytes passed in. The set still reports the whole
  // record as consumed, so the return value alone does not tell whether a mesh was loaded; the two
  // patches held before are gone.
  Put(lying, 8, 0x7FFFFFF0);
  EXPECT_EQ(copy->SetBinaryParameter(Item::rowMeshEditor, lying.data(), total), total);
  EXPECT_EQ(copy->GetMeshHolder().GetPatchCount(), 0u);
  EXPECT_EQ(copy->SetBinaryParameter(Item::rowMeshEditor, nullptr, 40), 0u);
}

TEST_F(MeshEditorItem, InstancingBinaryAnswersAndRefusals) {
  Item* m = Make("<mesh_editor id='m'/>");
  const Bytes data = InstanceData({0xFFFFFFFF, 0x40FFFFFF});
  EXPECT_EQ(m->SetBinaryParameter(Item::rowInstancing, data.data(), uint32_t(data.size())), data.size());
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, Item::rowInstancing), data.size());
  Bytes back(data.size());
  EXPECT_EQ(m->GetBinaryParameter(back.data(), uint32_t(back.size()), Item::rowInstancing), data.size());
  EXPECT_EQ(back, data);
  // One byte short is refused as a whole, and the fill pattern shows that no part was written.
  Bytes small(data.size() - 1, 0xEE);
  EXPECT_EQ(m->GetBinaryParameter(small.data(), uint32_t(small.size()), Item::rowInstancing), 0u);
  EXPECT_EQ(small, Bytes(data.size() - 1, 0xEE));
  Bytes tagged = data;
  Put(tagged, 0, 255);
  EXPECT_EQ(m->SetBinaryParameter(Item::rowInstancing, tagged.data(), uint32_t(tagged.size())), 0u);
  Bytes overlong = data;
  // The size at offset 8 is raised to 4 + 72 × 3 = 220, enough for three instances, though only
  // two were supplied.
  Put(overlong, 8, 4 + 72 * 3);
  EXPECT_EQ(m->SetBinaryParameter(Item::rowInstancing, overlong.data(), uint32_t(overlong.size())), 0u)
      << "a declared size past the bytes given";
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), 2u) << "refusals change nothing";
  // The boolean parameter is kept as the instancing serializer's sorting mode, and reading it back
  // goes by that mode.
  m->SetBooleanParameter(Item::rowSortInstance, true);
  EXPECT_EQ(m->GetInstancingSerializer()->m_nSortingMode, ZorvikGL::S3DItemInstancingSerializer::sortAll);
  EXPECT_TRUE(m->GetBooleanParameter(Item::rowSortInstance));
}

TEST_F(MeshEditorItem, ARefreshPastTheVertexCapKeepsTheLastMeshesAndTracesOnce) {
  Item* m = Make("<mesh_editor id='m'/>");
  // 260 × 260 points split 8 × 8 would be 2,073² points, past 2^22.
  Patch* big = AddGrid(m->GetMeshHolder(), 260, 260);
  ASSERT_EQ(big->GetVertexCount(), 67600u);
  Frame(m);
  const uint64_t built = Polygons(m, 0);
  EXPECT_EQ(built, 2u * 259 * 259);
  // Capturing starts after the first successful build, so the line counted below stems from the
  // refreshes over the cap.
  ZorvikTest::TraceCapture trace;
  // Each side would grow to (260 − 1) × 8 + 1 = 2,073 points, which makes 4,297,329 in all against
  // the cap of 4,194,304.
  m->SetIntegerParameter(Item::rowDivHorz, 8);
  m->SetIntegerParameter(Item::rowDivVert, 8);
  Frame(m);
  EXPECT_EQ(Polygons(m, 0), built) << "the last render meshes kept";
  EXPECT_EQ(Vertices(m->GetSlotBuffer(0)), 67600u);
  // Marking the mesh again makes the next frame try once more; the second refusal must stay
  // silent.
  m->GetMeshHolder().SetUpdateNeeded();
  Frame(m);
  size_t lines = 0;
  for (const std::string& text : trace.Texts()) {
    lines += text.find("would pass") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(lines, 1u) << trace.All();
  // Ahead of the controllers the same.
  m->SetBooleanParameter(Item::rowDivAhead, true);
  m->GetMeshHolder().SetUpdateNeeded();
  Frame(m);
  EXPECT_EQ(Polygons(m, 0), built);
  // A small division builds again.
  m->SetIntegerParameter(Item::rowDivHorz, 2);
  m->SetIntegerParameter(Item::rowDivVert, 1);
  Frame(m);
  EXPECT_EQ(Polygons(m, 0), 2u * 518 * 259);
}

TEST_F(MeshEditorItem, EditsOnTheItemReachItsSynchronisedControllers) {
  Item* m = Make("<mesh_editor id='m'/>");
  std::vector<std::string> notes;
  // The item and this controller get grids of the same 4 × 2 size, so a column index means the
  // same in both when an edit is replayed.
  auto* morph = new MeshBridge("morph", &notes);
  m->AddController(morph);
  AddGrid(m->GetMeshHolder(), 4, 2);
  AddGrid(morph->mesh, 4, 2);
  // The edit is made once, on the item; its controller's patch has to shrink from four columns to
  // three along with it.
  m->RemoveColumn(m->GetPatchAt(0), 2);
  EXPECT_EQ(morph->GetPatchAt(0)->GetColumns(), 3u);
  EXPECT_TRUE(m->GetMeshHolder().IsUpdateNeeded());
  // And edits on the controller reach the item, which is its owner.
  morph->InsertColumn(morph->GetPatchAt(0), 0, 0.5f);
  EXPECT_EQ(m->GetPatchAt(0)->GetColumns(), 4u);
  // The item's own refresh is the update a bridge asks for: nothing
  // outside a scene.
  m->UpdateMesh();
  // No frame has run in this test, so zero shows that UpdateMesh by itself built nothing.
  EXPECT_EQ(m->GetPrimitiveCount(0), 0u);
}

TEST_F(MeshEditorItem, InitialisingARunningItemWarnsUnlessFrozen) {
  Item* m = Make("<mesh_editor id='m'/>");
  Item* frozen = Make("<mesh_editor id='f'><freeze_mesh value='true'/></mesh_editor>", u"f");
  AddModifier(m, "A");
  // Three events are sent and a single trace is expected: initialising the unfrozen item gives it,
  // while initialising the frozen one and starting the first add none.
  m->BroadcastItemEvent(u"InitializeItem", 0, 0, 0);
  frozen->BroadcastItemEvent(u"InitializeItem", 0, 0, 0);
  m->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  ASSERT_EQ(document.traced.size(), 1u);
  EXPECT_NE(document.traced[0].find("はメッシュ固定化されていません。"), std::string::npos) << document.traced[0];
  EXPECT_NE(document.traced[0].find(Utf8(m->GetItemIdentity())), std::string::npos);
}

TEST_F(MeshEditorItem, SubdivisionAheadReachesTheModifiersAndAfterItOnlyTheBuild) {
  Item* m = Make("<mesh_editor id='m'><mesh_div_horz value='2'/><mesh_div_method value='lerp'/></mesh_editor>");
  AddGrid(m->GetMeshHolder(), 3, 2);
  LogModifier* seen = AddModifier(m, "A");
  // The hook writes to this local by reference, so it is valid only for frames run inside this
  // test.
  uint32_t columns = 0;
  seen->onModify = [&columns](S3DMeshEditor* current) { columns = current->GetPatch(0)->GetColumns(); };
  Frame(m);
  EXPECT_EQ(columns, 3u) << "subdivided after the controllers";
  // Three columns split in two give (3 − 1) × 2 + 1 = 5, thus four quads in the single row and
  // eight triangles. The modifier still saw three columns, since the split came after it.
  EXPECT_EQ(Polygons(m, 0), 8u) << "(5 − 1) × (2 − 1) quads built";
  m->SetBooleanParameter(Item::rowDivAhead, true);
  Frame(m);
  EXPECT_EQ(columns, 5u) << "subdivided before them";
  EXPECT_EQ(Polygons(m, 0), 8u) << "and not again";
  // Subdivision works on the copy even when it runs first, so the edited mesh keeps its three
  // columns.
  EXPECT_EQ(m->GetMeshHolder().GetPatch(0)->GetColumns(), 3u);
}

TEST_F(MeshEditorItem, PushedInstancesAreDrawnAfterTheOwnOnesForOneFrame) {
  Item* m = Make("<mesh_editor id='m'><position value='5 0 0'/></mesh_editor>");
  AddGrid(m->GetMeshHolder(), 2, 2);
  Frame(m);
  const S4DMatrix pushed[2] = {Translation(7, 0, 0), Translation(8, 0, 0)};
  // Instances are pushed after the frame, because a refresh discards those collected so far.
  // Pushed before it, they would not be drawn.
  m->AppendInstances(pushed, nullptr, 2, nullptr);
  const ZorvikGL::S3DParticleVector points[1] = {{1, 2, 3, 0}};
  const float sizes[1] = {2};
  m->AppendParticles(1, points, nullptr, nullptr, sizes, nullptr, nullptr);
  std::vector<DrawCall> calls = Draw(m);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].instances, 1u);
  // Matrices and particles join in one batch in the order they were pushed: x = 7 and 8 from the
  // matrices, then 1 from the particle's position.
  EXPECT_EQ(calls[1].translationsX, (std::vector<float>{7, 8, 1}));
  Frame(m);
  EXPECT_EQ(Draw(m).size(), 1u) << "collected again at the refresh";
  S3DMatrix matrix;
  S3DVector position;
  m->GetTargetTransformation(matrix, position);
  // The item stands at x = 5 and the target transformation gives −5: it leads from the scene's
  // space back into the item's.
  EXPECT_EQ(position.x, -5.0);
  EXPECT_TRUE(m->IsInstanceTarget());
}

// This test does without the fixture, whose document adds the tag through its own hook, so the
// manager has to know the tag itself. The item is declared last and is thus destroyed before the
// manager and the engine.
TEST(MeshEditorTags, TheManagerCreatesTheMeshEditorByTag) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ItemSerializer> item(manager.CreateItem(u"mesh_editor"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsKindOf(&S3DMeshEditorSerializer::m_RuntimeClass));
  EXPECT_EQ(Utf8(item->GetTag()), "mesh_editor");
  EXPECT_EQ(std::string(S3DMeshEditorSerializer::MeshController::m_RuntimeClass.m_pszClassName),
            "ZorvikGL::S3DMeshEditorSerializer::MeshController");
}

}  // namespace MeshEditorItemTest
