// The model item: creation by name, the draw ranges its material masks
// give, the render state it draws with, a model that is not there or not
// in view, its collision geometry, the resources it hands over and its
// stored record with cross references.
#include <gtest/gtest.h>

#include <memory>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"
#include "common/zorvikgl/zgl_image.h"
#include "scene_item_fakes.h"
#include "scene_test_support.h"

namespace s3d_scene_model_item_test {

using namespace ZorvikGL;
using ZorvikTest::ReadData;
using ZorvikTest::WrittenData;

// These cases test S3DScene::ModelItem against fakes that log what reaches them: LoggingMeshes
// records draw calls and visibility queries, CountingListener the item's callbacks,
// LoggingResources what is handed over. The usual path is to give an item a model with SetModel or
// SetCollisionModel, set masks, flags or classes, call Render, AddCollisionGeometry or
// PrepareResources, and compare the logs. The storage case also needs a SceneMapper, which turns
// the two model references into names and back. MaterialWith supplies materials whose front
// shading flags are the surface bits the masks select by.
std::unique_ptr<S3DMaterial> MaterialWith(uint64_t surface) {
  auto material = std::make_unique<S3DMaterial>();
  material->front.flagsShading = surface;
  return material;
}

TEST(SceneModelItemTest, CreatedByNameAsItemAndLocalShader) {
  // Looked up by the full name with its scopes; the function returns a new object, which the
  // unique_ptr then owns.
  NewObjectFunc create = ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::S3DScene::ModelItem"));
  ASSERT_NE(create, nullptr);
  std::unique_ptr<VKLObject> object(create());
  auto* item = vkl_cast<S3DScene::ModelItem>(object.get());
  ASSERT_NE(item, nullptr);
  EXPECT_NE(vkl_cast<S3DScene::Item>(object.get()), nullptr);
  EXPECT_EQ(vkl_cast<S3DScene::LocalShader>(object.get()), static_cast<S3DScene::LocalShader*>(item));
  EXPECT_EQ(item->m_nRenderClass, S3DScene::classStaticItem1);
  EXPECT_EQ(item->m_nEndMesh, -1);
  EXPECT_EQ(item->m_nCollisionCategory, 3u);
}

TEST(SceneModelItemTest, MaterialMasksDrawTheAcceptedRunsOfTheRange) {
  // Surfaces: 0x1 on meshes 0, 1 and 3, 0x2 on mesh 2, none on mesh 4
  // (a mesh without material), 0x1 in the high word on mesh 5.
  auto low = MaterialWith(0x1);
  auto other = MaterialWith(0x2);
  auto high = MaterialWith(uint64_t{0x1} << 32);
  // Each pair in draws is a half-open mesh range, and neighbouring accepted meshes merge into one
  // draw. Mask 0x1 over four meshes accepts 0, 1 and 3, giving {0, 2} and {3, 4}. An end of -1,
  // below first or past the count runs to the last mesh. With both masks zero the range is passed
  // on untouched, -1 included.
  struct Case {
    const char* name;
    uint32_t maskLow, maskHigh;
    int first, end;
    unsigned meshes;
    std::vector<std::pair<int, int>> draws;
  } cases[] = {
      {"to the last", 0x1, 0, 0, -1, 4, {{0, 2}, {3, 4}}},
      {"end inside", 0x1, 0, 0, 3, 4, {{0, 2}}},
      {"end below first", 0x1, 0, 1, 0, 4, {{1, 2}, {3, 4}}},
      {"end past the count", 0x1, 0, 0, 9, 4, {{0, 2}, {3, 4}}},
      {"first at the count", 0x1, 0, 4, -1, 4, {}},
      {"other surface", 0x2, 0, 0, -1, 4, {{2, 3}}},
      {"no material is skipped", 0x3, 0, 0, -1, 6, {{0, 4}}},
      {"high word", 0, 0x1, 0, -1, 6, {{5, 6}}},
      {"no masks: the range as it stands", 0, 0, 1, -1, 6, {{1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZorvikTest::LoggingMeshes model;
    // Only the first c.meshes pointers are used, so cases with 4 never see the mesh without
    // material or the one with the high bit.
    S3DMaterial* all[] = {low.get(), low.get(), other.get(), low.get(), nullptr, high.get()};
    model.meshes.assign(all, all + c.meshes);
    S3DScene::ModelItem item;
    item.SetModel(&model);
    item.m_maskMaterial[0] = c.maskLow;
    item.m_maskMaterial[1] = c.maskHigh;
    item.m_nFirstMesh = c.first;
    item.m_nEndMesh = c.end;
    ZorvikTest::RecordingContext context;
    item.Render(nullptr, &context, 0x10, 0x20);
    std::vector<std::pair<int, int>> drawn;
    for (const auto& draw : model.draws) {
      drawn.emplace_back(draw.first, draw.end);
    }
    EXPECT_EQ(drawn, c.draws);
  }
}

TEST(SceneModelItemTest, DrawsWithExtraFlagsAndTheRenderStateOverrides) {
  ZorvikTest::LoggingMeshes model;
  // No masks are set, so this mesh is drawn although it has no material.
  model.meshes.push_back(nullptr);
  S3DScene::ModelItem item;
  item.SetModel(&model);
  item.m_flagsExtraRender[0] = 0x100;
  item.m_flagsExtraRender[1] = 0x200;
  item.m_transform.optionsRender = 0x1 | 0x10 | (0x2 << 16);  // toon, high 0x20, border released
  ZorvikTest::RecordingContext context;
  context.SetShadingFlag(0x80000 | 0x4);
  item.Render(nullptr, &context, 0x1, 0x2);
  ASSERT_EQ(model.draws.size(), 1u);
  // The item's extra flags are ORed into the caller's, word by word: 0x1 with 0x100, and 0x2 with
  // 0x200.
  EXPECT_EQ(model.draws[0].low, 0x101u);
  EXPECT_EQ(model.draws[0].high, 0x202u);
  // Of the context's 0x80004, bit 0x80000 is gone and 0x4 is kept; the item's options add 0x8 in
  // the low word and 0x20 in the high word.
  EXPECT_EQ(model.draws[0].shading, 0x4u | 0x8u | (uint64_t{0x20} << 32));
  EXPECT_EQ(model.lastScale, 0.5);
  EXPECT_EQ(model.lastMargin, 1.0);
}

TEST(SceneModelItemTest, TheListenerRendersWhetherOrNotTheModelDraws) {
  struct Case {
    const char* name;
    bool model, visible;
    int32_t sceneClass;
    size_t draws;
  } cases[] = {
      {"no model", false, true, S3DScene::classStaticItem1, 0},
      {"not in view", true, false, S3DScene::classStaticItem1, 0},
      {"another class", true, true, S3DScene::classScape, 0},
      {"drawn", true, true, S3DScene::classStaticItem1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZorvikTest::LoggingMeshes model;
    S3DScene::ModelItem item;
    ZorvikTest::CountingListener listener;
    item.m_pListener = &listener;
    item.SetModel(c.model ? &model : nullptr);
    model.visible = c.visible;
    S3DScene scene;
    scene.SetCurrentRenderClass(c.sceneClass);
    ZorvikTest::RecordingContext context;
    // The two flag values 7 and 8 are arbitrary but distinct, so the listener check also shows
    // that they arrive unchanged and in order.
    item.Render(&scene, &context, 7, 8);
    EXPECT_EQ(model.draws.size(), c.draws);
    // The class is tested before the view: a model in the wrong pass is not even asked whether it
    // is visible, while the one not in view is asked once and then not drawn.
    EXPECT_EQ(model.visibilityQueries, c.model && c.sceneClass == S3DScene::classStaticItem1 ? 1 : 0);
    ASSERT_EQ(listener.renders.size(), 1u);
    EXPECT_EQ(listener.renders[0], std::make_pair(7, 8));
  }
  S3DScene::ModelItem item;
  ZorvikTest::LoggingMeshes model;
  item.SetModel(&model);
  // One bit per render class number: this lets an item whose own class is classStaticItem1 also
  // draw in the classScape pass.
  item.m_maskExtraClass = 1u << S3DScene::classScape;
  S3DScene scene;
  scene.SetCurrentRenderClass(S3DScene::classScape);
  ZorvikTest::RecordingContext context;
  item.Render(&scene, &context, 0, 0);
  EXPECT_EQ(model.draws.size(), 1u);
}

TEST(SceneModelItemTest, SettersFollowTheDrawAndCollideFlags) {
  ZorvikTest::LoggingMeshes model;
  S3DScene::ModelItem item;
  // Starts from zero so that each setter's own bit can be seen to come and, with a null model, to
  // go.
  item.m_flags = 0;
  item.SetModel(&model);
  EXPECT_EQ(item.m_flags, S3DScene::Item::flagDraw);
  item.SetCollisionModel(&model, false);
  EXPECT_EQ(item.m_flags, S3DScene::Item::flagDraw | S3DScene::Item::flagCollide);
  EXPECT_FALSE(item.IsCollisionBuilt());
  item.SetModel(nullptr);
  item.SetCollisionModel(nullptr, true);
  EXPECT_EQ(item.m_flags, 0u);
  // Setting a model draws nothing by itself; a collision model is only run when a build is asked
  // for, and the one build asked for here had a null model.
  EXPECT_TRUE(model.draws.empty());
}

TEST(SceneModelItemTest, BuiltCollisionMeshCarriesOwnerClassesAndCategory) {
  ZorvikTest::LoggingMeshes collision;
  collision.emitTriangle = true;
  S3DScene::ModelItem item;
  item.m_nRenderClass = S3DScene::classField;
  item.m_maskExtraClass = 0x1;
  // The category is shifted up by 22 bits as a 64-bit value: its low ten bits (0x7) land at bit 22
  // and what lies above them (0x5) at bit 32.
  item.m_nCollisionCategory = 0x7 | (0x5u << 10);
  item.SetCollisionModel(&collision, true);
  ASSERT_TRUE(item.IsCollisionBuilt());
  // Passing true builds at once, with one draw over the whole mesh range.
  ASSERT_EQ(collision.draws.size(), 1u);
  EXPECT_EQ(collision.draws[0].first, 0);
  EXPECT_EQ(collision.draws[0].end, -1);
  S3DCollision& mesh = item.GetCollisionMesh();
  EXPECT_EQ(mesh.m_pOwnerTag, static_cast<S3DPhysicsScene::Object*>(&item));
  // The mask joins the extra class bits, the bit of the item's own class and the shifted category.
  // The casts to 64 bits are needed, since the part at bit 32 would not fit in 32.
  const uint64_t expected = 0x1 | (1u << S3DScene::classField) | (uint64_t{0x7} << 22) | (uint64_t{0x5} << 32);
  EXPECT_EQ(mesh.m_nMask, expected);
  EXPECT_EQ(item.GetCollisionMask(), expected);
  ASSERT_EQ(mesh.GetEntries().size(), 1u);

  // Built: one nested collider in the scene's set, with the category put
  // over the set's own class bits.
  S3DCollision set;
  // The set starts with class bits 0x3 and an old category of 0xFF. The category must be replaced,
  // not ORed in: 0x7 remains of the 0xFF, while the 0x3 stays.
  set.m_nMask = 0x3 | (uint64_t{0xFF} << 22);
  item.AddCollisionGeometry(nullptr, &set);
  EXPECT_EQ(set.m_nMask, 0x3 | (uint64_t{0x7} << 22) | (uint64_t{0x5} << 32));
  EXPECT_EQ(set.GetEntries().size(), 1u);
  // Still the single draw from the build: adding a built mesh does not run the collision model
  // again.
  EXPECT_EQ(collision.draws.size(), 1u);

  // Not built: the collision model draws itself into the set.
  S3DScene::ModelItem plain;
  plain.SetCollisionModel(&collision, false);
  S3DCollision other;
  plain.AddCollisionGeometry(nullptr, &other);
  EXPECT_EQ(collision.draws.size(), 2u);
  // 3 is the category a new item starts with; the shift drops the class bits below it.
  EXPECT_EQ(other.m_nMask >> 22, uint64_t{3});

  item.SetCollisionModel(nullptr, false);
  // A build without a collision model has to empty the mesh left by the earlier build, or old
  // triangles would stay in it.
  item.BuildCollisionModel();
  EXPECT_FALSE(item.IsCollisionBuilt());
  EXPECT_TRUE(item.GetCollisionMesh().GetEntries().empty());
}

// The own mesh is made at the first ask, once for threads that ask at once,
// and a build fills that same mesh.
TEST(SceneModelItemTest, ThreadsAskingForTheOwnCollisionMeshShareOne) {
  ZorvikTest::LoggingMeshes collision;
  collision.emitTriangle = true;
  for (int round = 0; round < 20; ++round) {
    S3DScene::ModelItem item;
    constexpr int kThreads = 4;
    S3DCollision* seen[kThreads] = {};
    // Each thread stores the address in a slot of its own, so the only thing the threads share is
    // the item.
    ZorvikTest::RunTogether(kThreads, [&](int t) { seen[t] = &item.GetCollisionMesh(); });
    for (S3DCollision* mesh : seen) {
      ASSERT_EQ(mesh, seen[0]);
    }
    item.SetCollisionModel(&collision, true);
    ASSERT_TRUE(item.IsCollisionBuilt());
    EXPECT_EQ(&item.GetCollisionMesh(), seen[0]);
    EXPECT_EQ(seen[0]->GetEntries().size(), 1u);
  }
}

TEST(SceneModelItemTest, HandsOverModelBufferResourcesAsKindTenAndOthersAsPlain) {
  S3DModelBuffer buffer;
  auto* texture = new ZGLImage;
  ASSERT_EQ(buffer.m_libTexture.AddTexture(u"skin", texture), 0);
  S3DScene::ModelItem item;
  ZorvikTest::CountingListener listener;
  item.m_pListener = &listener;
  item.SetModel(&buffer);
  ZorvikTest::LoggingResources resources;
  item.PrepareResources(&resources, 0);
  ASSERT_EQ(resources.images.size(), 1u);
  EXPECT_EQ(resources.images[0].resource, static_cast<ZGLImageObject*>(texture));
  EXPECT_EQ(resources.images[0].kind, S3DScene::ResourceTarget::kindModel);
  ASSERT_EQ(resources.buffers.size(), 1u);
  // For an S3DModelBuffer the item hands over the buffer's inner buffer and its textures; any
  // other model is handed over itself, with no images.
  EXPECT_EQ(resources.buffers[0].resource, buffer.GetInnerBuffer());
  EXPECT_EQ(resources.buffers[0].kind, S3DScene::ResourceTarget::kindModel);
  EXPECT_EQ(listener.prepares, 1);

  ZorvikTest::LoggingMeshes plain;
  item.SetModel(&plain);
  ZorvikTest::LoggingResources others;
  item.PrepareResources(&others, 0);
  EXPECT_TRUE(others.images.empty());
  ASSERT_EQ(others.buffers.size(), 1u);
  EXPECT_EQ(others.buffers[0].resource, static_cast<S3DVertexBufferInterface*>(&plain));
  EXPECT_EQ(others.buffers[0].kind, S3DScene::ResourceTarget::kindPlain);
}

TEST(SceneModelItemTest, RecordKeepsBothReferencesThroughTheMapper) {
  ZorvikTest::LoggingMeshes model;
  ZorvikTest::LoggingMeshes collision;
  // Stands for an object the mapper can name but that is no render buffer.
  S3DMaterial notABuffer;
  S3DScene::ModelItem item;
  item.SetModel(&model);
  item.SetCollisionModel(&collision, false);
  item.m_transform.vPosition = {1, 2, 3};
  {
    // Without a mapper: the item part, then 1.
    int result = 0;
    const std::vector<uint8_t> bytes = WrittenData(item, &result);
    // The 128 bytes are written even though the call reports failure, because the references that
    // follow cannot be named.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(bytes.size(), 128u);
    S3DScene::ModelItem back;
    EXPECT_EQ(ReadData(back, bytes), 1);
    // The stored position is complete in these bytes, yet the failed read must not apply it.
    EXPECT_EQ(back.m_transform.vPosition.z, 0.0);
  }
  // The mapper is not passed to WrittenData or ReadData; its existence is what makes it available
  // to them, so the part without a mapper has to run before this line.
  ZorvikTest::SceneMapper mapper;
  mapper.Name(static_cast<S3DRenderBufferInterface*>(&model), u"model");
  mapper.Name(static_cast<S3DRenderBufferInterface*>(&collision), u"hull");
  mapper.Name(&notABuffer, u"material");
  const std::vector<uint8_t> bytes = WrittenData(item);
  // Each name is a 4-byte count followed by two bytes per unit: "model" takes 4 + 10, "hull" 4 +
  // 8, which makes 154 in all.
  ASSERT_EQ(bytes.size(), 128u + 4 + 10 + 4 + 8);
  S3DScene::ModelItem back;
  ASSERT_EQ(ReadData(back, bytes), 0);
  EXPECT_EQ(back.GetModel(), static_cast<S3DVertexBufferInterface*>(&model));
  EXPECT_EQ(back.GetCollisionModel(), static_cast<S3DVertexBufferInterface*>(&collision));
  EXPECT_EQ(back.m_transform.vPosition.z, 3.0);
  EXPECT_EQ(back.m_flags, item.m_flags);

  // An identifier of something else, or one the mapper does not know,
  // leaves the reference empty.
  S3DScene::ModelItem renamed;
  std::vector<uint8_t> other(bytes.begin(), bytes.begin() + 128);
  // Appends a name in the stored form. The count is in UTF-16 units, not bytes: "material" gives
  // 8, then 16 bytes.
  const auto putName = [&other](const std::u16string& name) {
    const uint32_t count = static_cast<uint32_t>(name.size());
    other.insert(other.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
    other.insert(other.end(), reinterpret_cast<const uint8_t*>(name.data()),
                 reinterpret_cast<const uint8_t*>(name.data() + name.size()));
  };
  putName(u"material");
  putName(u"nobody");
  // Set beforehand so that the null after the read shows the old reference was dropped and not
  // merely left unset.
  renamed.SetModel(&model);
  // A name that leads nowhere is no error: the read succeeds and just the references stay empty.
  ASSERT_EQ(ReadData(renamed, other), 0);
  EXPECT_EQ(renamed.GetModel(), nullptr);
  EXPECT_EQ(renamed.GetCollisionModel(), nullptr);

  // Every cut record fails and changes nothing.
  for (size_t cut = 0; cut < bytes.size(); cut += (cut < 120 ? 40 : 1)) {
    S3DScene::ModelItem fresh;
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_EQ(ReadData(fresh, part), 1) << cut;
    EXPECT_EQ(fresh.GetModel(), nullptr) << cut;
    EXPECT_EQ(fresh.m_transform.vPosition.z, 0.0) << cut;
  }

  // An identifier past the cap is refused before it is read.
  std::vector<uint8_t> overlong(bytes.begin(), bytes.begin() + 128);
  // putName always appends to other, so the long name is built there and its bytes, 4 for the
  // count and 2 for each unit, are then copied from the tail behind a fresh item part.
  putName(std::u16string(SSystem::kMaxSceneIdentifierUnits + 1, u'a'));
  overlong.insert(overlong.end(), other.begin() + static_cast<ptrdiff_t>(other.size()) -
                                      static_cast<ptrdiff_t>(4 + 2 * (SSystem::kMaxSceneIdentifierUnits + 1)),
                  other.end());
  S3DScene::ModelItem refused;
  EXPECT_EQ(ReadData(refused, overlong), 1);

  // A set buffer the mapper cannot name is lost on the way: 1.
  ZorvikTest::LoggingMeshes unnamed;
  // The collision model still has its name, so the failure reported below comes from this one
  // reference alone.
  item.SetModel(&unnamed);
  int result = 0;
  WrittenData(item, &result);
  EXPECT_EQ(result, 1);
}

}  // namespace s3d_scene_model_item_test
