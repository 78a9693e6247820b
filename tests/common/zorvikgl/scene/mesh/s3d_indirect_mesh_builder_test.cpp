// The indirect mesh builder in compositions built here: its target, the
// placement and tint of what its generators add to the target's buffers,
// and the targets it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "mesh_item_test_support.h"

namespace {

using namespace MeshItemTest;
using ZorvikGL::S3DIndirectMeshBuilderSerializer;

// Each test instantiates its own composition through Make, looks items up by id and drives frames
// by hand, without a scene. Copies are checked in two ways: by the vertex count in the target's
// slot buffer, and by the placements each TriangleGenerator recorded while it was building.
struct IndirectBuilder : ::testing::Test {
  EngineScope engine;
  MeshComposer document;
  std::unique_ptr<Composition> composition;

  void Make(const std::string& children) {
    composition.reset(document.Instantiate(CompositionWith(children)));
    ASSERT_NE(composition, nullptr);
  }
  S3DMeshBufferItemSerializer* Buffer(const char16_t* id = u"target") {
    return vkl_cast<S3DMeshBufferItemSerializer>(composition->FindItem(id));
  }
  S3DIndirectMeshBuilderSerializer* Indirect(const char16_t* id) {
    return vkl_cast<S3DIndirectMeshBuilderSerializer>(composition->FindItem(id));
  }
  // The target's refresh, then the pre-render pass of every named item in
  // order (the target's own generators first, as the scene runs its class).
  void Frame(const std::vector<const char16_t*>& indirect) {
    // PrepareFrame has to run before any item adds geometry. It empties a dynamic target, so the
    // copies of the last frame do not pile up under the new ones.
    Buffer()->PrepareFrame(nullptr);
    Buffer()->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
    for (const char16_t* id : indirect) {
      Indirect(id)->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
    }
  }
  static TriangleGenerator* Generator(ItemSerializer* item) {
    return vkl_cast<TriangleGenerator>(item->GetController(0));
  }
};

constexpr const char* kTarget = "<mesh_buffer id='target'><material value='red'/></mesh_buffer>";

TEST_F(IndirectBuilder, TwoItemsPlaceAndTintTheirCopiesInTheTarget) {
  Make(std::string(kTarget) +
       "<mesh_indirect id='a'><position value='5 0 0'/><mesh_target value='target'/>"
       "<controllers><triangle/></controllers></mesh_indirect>"
       "<mesh_indirect id='b'><position value='0 0 7'/>"
       "<mesh_target value='target'/><controllers><triangle/></controllers></mesh_indirect>");
  S3DIndirectMeshBuilderSerializer* a = Indirect(u"a");
  S3DIndirectMeshBuilderSerializer* b = Indirect(u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The colour rows are not read from documents: a sequencer or a script
  // sets them.
  b->SetScalarParameter(3, 0.5);
  b->SetVectorParameter(4, {255, 0, 0});
  EXPECT_EQ(a->GetTarget(), static_cast<ItemSerializer*>(Buffer())) << "bound as the document is read";
  EXPECT_EQ(a->m_nRenderClass, ZorvikGL::S3DScene::classPrerender);
  for (int frame = 0; frame < 3; ++frame) {
    Frame({u"a", u"b"});
    // Two triangles of 3 vertices make 6, as the target has no generator of its own. The count has
    // to hold on every frame: without the refresh it would read 6, 12, 18.
    EXPECT_EQ(Vertices(Buffer()->GetSlotBuffer(0)), 6u) << "one copy each, frame " << frame;
  }
  TriangleGenerator* ga = Generator(a);
  TriangleGenerator* gb = Generator(b);
  // One build per frame over three frames gives three placements, so back() is the one from the
  // last frame.
  ASSERT_EQ(ga->placements.size(), 3u);
  EXPECT_EQ(ga->items.back(), static_cast<ItemSerializer*>(Buffer())) << "the target is the item built into";
  EXPECT_DOUBLE_EQ(ga->placements.back().translation.x, 5.0);
  EXPECT_DOUBLE_EQ(gb->placements.back().translation.z, 7.0);
  EXPECT_EQ(ga->placements.back().transparency, 0u) << "opaque: α 255 gives 0";
  ZGLColorEffect effect;
  b->GetColorEffect(&effect);
  // The expected tint is taken from the builder's own GetColorEffect, so this checks that the
  // effect reaches the generator unchanged, not how 0.5 is rounded to an alpha.
  EXPECT_EQ(gb->placements.back().effect.rgbMul, effect.rgbMul);
  EXPECT_EQ(gb->placements.back().transparency, S3DIndirectMeshBuilderSerializer::TransparencyOf(effect.rgbMul));
  // A scalar of 0.5 leaves alpha near the middle of its range, where 127 gives 129 and 128 gives
  // 127. The loose bound holds for either rounding.
  EXPECT_GT(gb->placements.back().transparency, 100u);
  // The transformation is put back after the build.
  S3DMatrix m;
  S3DVector t;
  Buffer()->GetSlotBuffer(0)->GetMatrixTransformation(&m, &t, nullptr, nullptr);
  // An offset left behind by an item would show here as x 5 or z 7, and would displace whatever is
  // added to the buffer next.
  EXPECT_EQ(t.x, 0.0);
  EXPECT_EQ(t.z, 0.0);
  // The target draws the copies once.
  RecordingContext context;
  // Both copies share the target's material, so they are expected in a single draw call although
  // two separate items added them.
  Buffer()->OnRender(nullptr, &context, 0, 0);
  EXPECT_EQ(context.calls.size(), 1u);
}

TEST_F(IndirectBuilder, TransparencyRunsFrom256AtAlphaZeroTo0AtFull) {
  const struct {
    uint32_t alpha;
    unsigned transparency;
  } rows[] = {{0, 256}, {1, 255}, {127, 129}, {128, 127}, {254, 1}, {255, 0}};
  for (const auto& row : rows) {
    // The shift binds tighter than the or, so alpha 254 becomes 0xFEFFFFFF. Only the top byte
    // differs between the rows.
    EXPECT_EQ(S3DIndirectMeshBuilderSerializer::TransparencyOf(row.alpha << 24 | 0xFFFFFF), row.transparency)
        << row.alpha;
  }
  Make(std::string(kTarget) +
       "<mesh_indirect id='a'><mesh_target value='target'/><controllers><triangle/></controllers></mesh_indirect>");
  Indirect(u"a")->SetScalarParameter(3, 1.0);
  Frame({u"a"});
  // A fully transparent item still builds its copy. Only hidden items and unfit targets keep the
  // generators from running.
  ASSERT_EQ(Generator(Indirect(u"a"))->placements.size(), 1u);
  EXPECT_EQ(Generator(Indirect(u"a"))->placements[0].transparency, 256u) << "alpha 0 passes 256";
}

TEST_F(IndirectBuilder, HiddenItemsAndUnfitTargetsAddNothing) {
  Make(std::string(kTarget) +
       "<mesh_buffer id='static'><dynamic_mesh value='static'/></mesh_buffer>"
       "<item id='plain'/>"
       "<mesh_indirect id='hidden'><visible value='false'/><mesh_target value='target'/>"
       "<controllers><triangle/></controllers></mesh_indirect>"
       "<mesh_indirect id='other'><mesh_target value='plain'/><controllers><triangle/></controllers></mesh_indirect>"
       "<mesh_indirect id='none'><mesh_target value='nothing here'/><controllers><triangle/></controllers>"
       "</mesh_indirect>"
       "<mesh_indirect id='fixed'><mesh_target value='static'/><controllers><triangle/></controllers>"
       "</mesh_indirect>");
  for (int frame = 0; frame < 3; ++frame) {
    // The item 'fixed' is left out here because its static target needs a refresh of its own,
    // which the loop further down gives it.
    Frame({u"hidden", u"other", u"none"});
  }
  EXPECT_EQ(Vertices(Buffer()->GetSlotBuffer(0)), 0u);
  for (const char16_t* id : {u"hidden", u"other", u"none"}) {
    // An empty target alone could also mean that output was thrown away. Zero builds show that the
    // refusal comes before the generators are run.
    EXPECT_EQ(Generator(Indirect(id))->builds, 0) << Utf8(id);
  }
  // Bit 0x4 set in the result means that the target is still unresolved. The mask drops the other
  // bits, which this test does not look at.
  EXPECT_EQ(Indirect(u"none")->ResolveReferences(composition.get(), 0x4) & 0x4, 0x4u);
  EXPECT_EQ(Indirect(u"other")->ResolveReferences(composition.get(), 0x4) & 0x4, 0u)
      << "an item of another class is found, and the pass does nothing with it";
  // A static target keeps its buffers across frames: it is not fed, so it
  // does not grow frame after frame.
  S3DMeshBufferItemSerializer* fixed = Buffer(u"static");
  for (int frame = 0; frame < 5; ++frame) {
    fixed->PrepareFrame(nullptr);
    Indirect(u"fixed")->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
  }
  // Had the static target been fed, its refresh would not have emptied it, and five frames would
  // have left 15 vertices here.
  EXPECT_EQ(Vertices(fixed->GetSlotBuffer(0)), 0u);
  EXPECT_EQ(Generator(Indirect(u"fixed"))->builds, 0);
  // Made dynamic, it is fed.
  fixed->SetCommandParameter(S3DMeshBufferItemSerializer::rowDynamicMesh, u"dynamic");
  // The refresh has to follow the switch to dynamic and come before the pass, in the same order as
  // in Frame.
  fixed->PrepareFrame(nullptr);
  Indirect(u"fixed")->OnPrepareClass(nullptr, ZorvikGL::S3DScene::classPrerender);
  EXPECT_EQ(Vertices(fixed->GetSlotBuffer(0)), 3u);
}

TEST_F(IndirectBuilder, TheTargetFollowsThePathAndAnEmptyPathClearsIt) {
  Make(std::string(kTarget) + "<mesh_buffer id='second'/><mesh_indirect id='a'/>");
  S3DIndirectMeshBuilderSerializer* a = Indirect(u"a");
  EXPECT_EQ(a->GetTarget(), nullptr);
  a->SetCommandParameter(S3DIndirectMeshBuilderSerializer::rowMeshTarget, u"second");
  // The target is bound as soon as the row is set; no frame and no ResolveReferences call lies in
  // between.
  EXPECT_EQ(a->GetTarget(), static_cast<ItemSerializer*>(Buffer(u"second")));
  EXPECT_EQ(Utf8(a->GetCommandParameter(S3DIndirectMeshBuilderSerializer::rowMeshTarget)), "second");
  a->SetCommandParameter(S3DIndirectMeshBuilderSerializer::rowMeshTarget, u"");
  EXPECT_EQ(a->GetTarget(), nullptr);
  EXPECT_TRUE(a->ResolveTarget()) << "an empty path succeeds";
  // An empty path counts as resolved, unlike a name that finds no item, which keeps bit 0x4 set.
  EXPECT_EQ(a->ResolveReferences(composition.get(), 0x4) & 0x4, 0u);
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(a->GetParameterEnumeration(S3DIndirectMeshBuilderSerializer::rowMeshTarget, names));
  std::vector<std::string> listed;
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    listed.push_back(Utf8(names[i]->GetString()));
  }
  // Sorting keeps the check independent of the order in which the enumeration walks the
  // composition.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"second", "target"})) << "the mesh buffers only";
  // Which parameters documents keep.
  for (uint32_t index : {0u, 1u, 2u, 6u, 12u, 13u, 14u, 18u, 19u}) {
    EXPECT_TRUE(a->IsParameterValidation(index)) << index;
  }
  // Rows 3 and 4 are the transparency and the colour that the first test sets by hand. Being
  // outside the kept parameters, they must not show up in the written document either, which the
  // end of this test checks for the transparency.
  for (uint32_t index : {3u, 4u, 5u, 7u, 11u, 15u, 16u, 17u}) {
    EXPECT_FALSE(a->IsParameterValidation(index)) << index;
  }
  EXPECT_EQ(Utf8(a->GetCategoryName(1)), "メッシュ出力");
  const std::string written = ComposerTest::Written(*a);
  EXPECT_EQ(written.find("transparency"), std::string::npos) << written;
}

TEST(IndirectBuilderTags, TheManagerCreatesTheIndirectItemByTag) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  // The caller owns what CreateItem returns, so it goes straight into a unique_ptr.
  std::unique_ptr<ItemSerializer> item(manager.CreateItem(u"mesh_indirect"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsKindOf(&S3DIndirectMeshBuilderSerializer::m_RuntimeClass));
  EXPECT_EQ(std::string(S3DIndirectMeshBuilderSerializer::m_RuntimeClass.m_pszClassName),
            "ZorvikGL::S3DIndirectMeshBuilderSerializer");
  EXPECT_NE(S3DIndirectMeshBuilderSerializer::m_RuntimeClass.m_pfnCreateObject, nullptr);
}

}  // namespace

namespace {

// The scene's own frame runs the refresh and the pre-render passes: every
// frame the target holds its own triangle and one per indirect item, never
// more, and its instances are ordered for the camera and drawn in one call.
TEST(IndirectBuilderScene, FramesOfASceneKeepTheTargetAtOneCopyPerItem) {
  MeshItemTest::EngineScope engine;
  MeshItemTest::MeshComposer document;
  std::unique_ptr<MeshItemTest::Composition> composition(document.Instantiate(MeshItemTest::CompositionWith(
      "<camera id='cam'/><mesh_buffer id='target'><material value='red'/><enable_instancing value='true'/>"
      "<sorting_method value='all_items'/><controllers><triangle/></controllers></mesh_buffer>"
      "<mesh_indirect id='a'><position value='3 0 0'/><mesh_target value='target'/>"
      "<controllers><triangle/></controllers></mesh_indirect>"
      "<mesh_indirect id='b'><position value='6 0 0'/><mesh_target value='target'/>"
      "<controllers><triangle/></controllers></mesh_indirect>")));
  ASSERT_NE(composition, nullptr);
  auto* target = vkl_cast<S3DMeshBufferItemSerializer>(composition->FindItem(u"target"));
  ASSERT_NE(target, nullptr);
  // Three instances, all with full white colour words; the draw matrices and the instance count of
  // the draw call below are measured against this 3.
  const Bytes instances = InstanceData({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  ASSERT_NE(target->SetBinaryParameter(S3DMeshBufferItemSerializer::rowInstancing, instances.data(),
                                       uint32_t(instances.size())),
            0u);
  ZorvikGL::S3DScene scene;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
  for (int frame = 0; frame < 4; ++frame) {
    // Update, prepare and end make up one whole frame. Nothing here calls the items' own prepare
    // methods, so the order of refresh and pre-render passes is the scene's.
    scene.UpdateScene(25);
    scene.PrepareFrame(nullptr, 1, nullptr);
    scene.EndFrame();
    // Three triangles of 3 vertices: the target's own, then one from 'a' and one from 'b'.
    EXPECT_EQ(Vertices(target->GetSlotBuffer(0)), 9u) << "frame " << frame;
    // The length stays at 3 on every frame, so the ordered list is rebuilt and not appended to.
    EXPECT_EQ(target->GetInstancingSerializer()->m_arrayDrawMatrices.GetLength(), 3u) << "ordered for the camera";
  }
  RecordingContext context;
  target->OnRender(&scene, &context, 0, 0);
  ASSERT_EQ(context.calls.size(), 1u) << "sorted: the draw list in one call";
  EXPECT_EQ(context.calls[0].instances, 3u);
  // Four frames, four builds: the indirect items that feed the target do not make its own
  // generator run again.
  EXPECT_EQ(vkl_cast<TriangleGenerator>(target->GetController(0))->builds, 4);
  // The unique_ptr still owns the composition, so it is taken out of the scene before either of
  // them is destroyed.
  scene.GetRootSpace().RemoveChildSpace(composition.get());
}

}  // namespace
