// The "multi_model" item in compositions read from documents the tests
// write: its rows and their conversions, the one instance of a new item,
// the binary and text forms of its instances, the lists and passes of its
// drawing with multi-renderer controllers, the instances' collision by
// opacity, the camera facing of class 3, particles as instances, the reset
// collecting again, the culling of the variants other models hand it, and
// frames prepared on one thread while another draws the item and hands it
// particles and instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../render3d/model_test_support.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/scene/s3d_instancing_draw_list.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "composer/composer_document_support.h"
#include "support/null_render_context.h"

namespace s3d_multi_model_serializer_test {

using namespace ComposerTest;
using ZorvikGL::S3DCollision;
using ZorvikGL::S3DDynamicModelSerializer;
using ZorvikGL::S3DFloatMatrix;
using ZorvikGL::S3DInstancingDrawList;
using ZorvikGL::S3DItemInstancingSerializer;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DMultiModelSerializer;
using ZorvikGL::S3DParticleInstanceEntry;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;
using Multi = S3DMultiModelSerializer;

// An identity with the offset in the fourth column, so m14 is the x by which the tests below tell
// instances apart.
S4DMatrix Translation(float x, float y, float z) {
  S4DMatrix m{};
  m.m11 = m.m22 = m.m33 = m.m44 = 1.0f;
  m.m14 = x, m.m24 = y, m.m34 = z;
  return m;
}

// The binary form of the instance data: header {256, 0, size, 0}, then the
// count and per instance a translation along x by its index and its
// multiplier.
std::vector<uint8_t> InstanceData(const std::vector<uint32_t>& multipliers, uint32_t tag = 256) {
  const auto n = uint32_t(multipliers.size());
  // 20 bytes are the 16-byte header and the count; a record takes 72, a 64-byte matrix and two
  // 4-byte colour words. Two instances make 20 + 144 = 164 bytes.
  std::vector<uint8_t> out(20 + 72 * size_t(n));
  auto put = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  put(0, tag);
  put(4, 0);
  // The size field counts what follows the header, the count word included: 76 for one instance,
  // in a block of 92 bytes.
  put(8, 4 + 72 * n);
  put(12, 0);
  put(16, n);
  for (uint32_t i = 0; i < n; ++i) {
    const S4DMatrix m = Translation(float(i), 0, 0);
    std::memcpy(out.data() + 20 + 72 * size_t(i), &m, 64);
    // The multiplier comes before the added colour; 0 in the second word adds nothing.
    put(20 + 72 * size_t(i) + 64, multipliers[i]);
    put(20 + 72 * size_t(i) + 68, 0);
  }
  return out;
}

// One draw that reached the render context.
struct Drawn {
  // The mesh range first to end as the item passed it; an end of -1 is what the tests expect when
  // the range is left open to all meshes.
  int first;
  int end;
  unsigned instances;
  std::vector<float> x;  // m14 of each instance
};

// Records the draws in place of rendering them. The x values are copied during the call, so a test
// may look at them after the item has rebuilt its arrays.
class DrawingContext : public ZorvikTest::NullRenderContext {
 public:
  int AddVertexBuffer(ZorvikGL::S3DMaterial*, uint32_t, S3DVertexBufferInterface*, int first, int end,
                      unsigned count, const S4DMatrix* matrices, const S3DVertexColorPair*) override {
    Drawn d{first, end, count, {}};
    // A draw with a count of 0, as variants alone produce, reads nothing from the matrix array.
    for (unsigned i = 0; i < count; ++i) {
      d.x.push_back(matrices[i].m14);
    }
    draws.push_back(d);
    return 0;
  }
  std::vector<Drawn> draws;
};

// A multi-renderer controller ("renderer") that logs each request and
// answers as the test says; split leaves ranges {0, 1} and {1, rest}.
class LoggingRenderer : public S3DSceneComposer::Controller, public S3DItemInstancingSerializer::MultiRenderer {
  // Both bases are named so that the item's controller can be cast to the multi-renderer
  // interface; the members that the macro declares are defined below the class.
  VKL_DECLARE_RUNTIME_CLASS(LoggingRenderer, S3DSceneComposer::Controller, S3DItemInstancingSerializer::MultiRenderer)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;
  LoggingRenderer() : Controller(u"renderer") {}
  // The request arrives untyped and is the item's draw list itself, so changes to its ranges are
  // seen by the item once this returns.
  int RenderInstances(S3DScene*, ZorvikGL::S3DRenderContextInterface*, S3DItemInstancingSerializer*, int pass,
                      void* request) override {
    auto* list = static_cast<S3DInstancingDrawList*>(request);
    passes.push_back(pass);
    counts.push_back(list->instanceCount);
    // On entry the list has one range in use out of room for 16; a renderer that splits has to
    // stay within that limit.
    EXPECT_EQ(list->rangeLimit, 16u);
    EXPECT_EQ(list->rangeCount, 1u);
    // For three instances the result is {0, 1} and {1, 2}. A single instance cannot be split and
    // keeps its one range.
    if (split && list->instanceCount > 1) {
      list->rangeCount = 2;
      list->ranges[1] = {1, list->instanceCount - 1};
      list->ranges[0].count = 1;
    }
    // 1 leaves the drawing of the ranges to the item, while 0 tells it that the renderer has drawn
    // everything.
    return answer;
  }
  int answer = 1;
  bool split = false;
  std::vector<int> passes;
  std::vector<uint32_t> counts;
};

// The runtime record that the cast functions below work from, linked to the controller's record as
// its base.
const VKLRuntimeClass LoggingRenderer::m_RuntimeClass = {
    "s3d_multi_model_serializer_test::LoggingRenderer", &S3DSceneComposer::Controller::m_RuntimeClass, nullptr};
const VKLRuntimeClass* LoggingRenderer::GetRuntimeClass() const { return &m_RuntimeClass; }
bool LoggingRenderer::IsKindOf(const VKLRuntimeClass* c) const {
  // Asks the same cast as DynamicCast, so the two cannot disagree about a class. The const_cast is
  // there because the cast helper is handed a mutable object.
  return VKLCastFrom(const_cast<LoggingRenderer*>(this), c) != nullptr;
}
void* LoggingRenderer::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

// Lets documents create the real multi model and dynamic model as well as the logging renderer;
// tags it does not know fall through to the test composer.
class MultiComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"multi_model") {
      return vkl_cast<ItemSerializer>(Multi::CreateObject());
    }
    if (name == u"dynamic_model") {
      return vkl_cast<ItemSerializer>(S3DDynamicModelSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"renderer") {
      return new LoggingRenderer;
    }
    return TestComposer::CreateController(tag);
  }
};

// Members are destroyed from the last to the first, so the composition goes before the asset and
// the document it was made from, and the engine goes last. Keep this order when adding members.
struct Fixture {
  EngineScope engine;
  MultiComposer document;
  S3DModelBuffer asset;
  std::unique_ptr<Composition> composition;

  // EXPECT and not ASSERT, because the fatal macros of GoogleTest cannot be used in a constructor.
  Fixture() { EXPECT_EQ(model_test::AddRow(asset, 4), 0); }
  // The asset is registered as "crowd" before the document is read, since the documents refer to
  // it by that name. Null comes back if the document fails or the id is no multi model, so callers
  // assert the result.
  Multi* Load(const std::string& children, const char16_t* id = u"m") {
    document.models[u"crowd"] = &asset;
    composition.reset(document.Instantiate(CompositionWith(children)));
    return composition != nullptr ? vkl_cast<Multi>(composition->FindItem(id)) : nullptr;
  }
  // Frame preparation and class 3, then the draw.
  static std::vector<Drawn> Frame(Multi* m, S3DScene* scene = nullptr) {
    // Stands in when the caller passes no scene, and lives through both the preparation and the
    // draw.
    S3DScene own;
    m->PrepareFrame(scene != nullptr ? scene : &own);
    return Draw(m, scene != nullptr ? scene : &own);
  }
  static std::vector<Drawn> Draw(Multi* m, S3DScene* scene) {
    // The class-3 step has to come before Render: it applies the facing and builds the draw list
    // that sorting and variants draw from.
    m->PrepareClass(scene, S3DScene::classPrerender2);
    DrawingContext context;
    m->Render(scene, &context, 0, 0);
    return context.draws;
  }
};

// Counts the item's own instances only; those handed over by others are collected in separate
// arrays.
uint32_t OwnCount(Multi* m) { return m->GetInstancingSerializer()->m_arrayMatrices.GetLength(); }

TEST(MultiModelSerializerTest, RowsDefaultsAndTheOneInstanceOfANewItem) {
  EngineScope engine;
  Multi item;
  // 30 inherited rows and the 11 of this item, which is why its own rows start at index 30.
  EXPECT_EQ(item.GetParameterCount(), 41u);
  const char* ids[] = {"instancing",     "instance_rotate", "instance_zoom", "collision_alpha",
                       "force_face_method", "sorting_method", "culling_method", "culling_near_z",
                       "culling_far_z",  "culling_offset",  "culling_angle_gap"};
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(Utf8(item.GetParameterID(30 + i)), ids[i]);
  }
  EXPECT_EQ(Utf8(item.GetParameterID(19)), "model") << "the dynamic model's rows come first";
  EXPECT_EQ(item.GetParameterType(30), S3DSceneComposer::typeBinary);
  EXPECT_EQ(item.GetParameterAttributes(30), 0x3001u);
  EXPECT_EQ(item.GetParameterAttributes(34), 0x300du);
  EXPECT_EQ(item.GetParameterAttributes(36), 0x301du);
  EXPECT_EQ(Utf8(item.GetParameterDescription(33)), "インスタンスのα値がこの値以上の時に当たり判定を有効にする");
  EXPECT_EQ(Utf8(item.GetCategoryName(3)), "複数描画");
  EXPECT_EQ(Utf8(item.GetCategoryName(1)), "モデル設定");
  EXPECT_EQ(item.GetCategoryName(4), nullptr);
  // Three inherited rows that are reported as not open to validation, set against one inherited
  // and one own row that are.
  for (uint32_t index : {9u, 10u, 25u}) {
    EXPECT_FALSE(item.IsParameterValidation(index)) << index;
  }
  EXPECT_TRUE(item.IsParameterValidation(24));
  EXPECT_TRUE(item.IsParameterValidation(36));
  EXPECT_EQ(Utf8(item.GetTag()), "multi_model");

  EXPECT_EQ(item.GetIntegerParameter(33), 255);
  EXPECT_EQ(Utf8(item.GetCommandParameter(34)), "no_operation");
  EXPECT_EQ(Utf8(item.GetCommandParameter(35)), "no_sorting");
  EXPECT_EQ(Utf8(item.GetCommandParameter(36)), "no_culling");
  EXPECT_EQ(item.GetScalarParameter(37), 0.0);
  EXPECT_EQ(item.GetScalarParameter(38), 10000.0);
  EXPECT_NE(item.m_flags & S3DScene::Item::flagPrepareFrame, 0u);
  EXPECT_NE(item.m_maskExtraClass & 0x8u, 0u) << "class 3 is called";

  // One own instance, the identity with the neutral colour.
  S3DItemInstancingSerializer* holder = item.GetInstancingSerializer();
  ASSERT_EQ(holder->m_arrayMatrices.GetLength(), 1u);
  const S4DMatrix& only = holder->m_arrayMatrices[0];
  // A bitwise comparison, so the matrix must be exactly the identity. The cast to a const
  // reference is needed to take the address of a temporary, which lives until the end of this
  // statement.
  EXPECT_EQ(std::memcmp(&only, &(const S4DMatrix&)Translation(0, 0, 0), sizeof only), 0);
  EXPECT_EQ(holder->m_arrayColours[0].rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(holder->m_arrayColours[0].rgbAdd, 0u);
  EXPECT_FALSE(Utf8(item.GetCommandParameter(30)).empty()) << "the text of the one instance";
  // A null buffer of size 0 asks for the size needed: 16 for the header, 4 for the count and 72
  // for the one instance.
  EXPECT_EQ(item.GetBinaryParameter(nullptr, 0, 30), 92u);

  // The item is a render target, an instancing item and a dynamic model.
  auto* asItem = static_cast<S3DScene::Item*>(&item);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DParticleRenderTarget>(asItem), nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DInstancingItemInterface>(asItem), nullptr);
  EXPECT_NE(vkl_cast<S3DDynamicModelSerializer>(asItem), nullptr);
  // The interface and the item itself must lead to the same holder, or instances pushed through
  // one would be missing from the other.
  EXPECT_EQ(vkl_cast<ZorvikGL::S3DInstancingItemInterface>(asItem)->GetInstancingSerializer(), holder);
}

TEST(MultiModelSerializerTest, ModeNamesGroupTransformAndDepths) {
  EngineScope engine;
  Multi item;
  // The cases run on one item in this order. The empty name, "sideways" and "nope" match no mode
  // and must leave the value set by the case before.
  const struct {
    uint32_t row;
    const char16_t* set;
    const char* read;
  } names[] = {
      {34, u"billboard", "billboard"},       {34, u"Billboard", "billboard"},  {34, u"rotation_y", "rotation_y"},
      {34, u"", "rotation_y"},               {34, u"no_operation", "no_operation"},
      {35, u"all_items", "all_items"},       {35, u"sideways", "all_items"},
      {35, u"only_transparenct", "only_transparenct"},
      {36, u"by_frustum", "by_frustum"},     {36, u"by_z", "by_z"},            {36, u"nope", "by_z"},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(Utf8(c.set));
    item.SetCommandParameter(c.row, c.set);
    EXPECT_EQ(Utf8(item.GetCommandParameter(c.row)), c.read);
  }
  for (uint32_t row : {34u, 35u, 36u}) {
    SSystem::SObjectArray<SSystem::SString> list;
    EXPECT_TRUE(item.GetParameterEnumeration(row, list));
    EXPECT_EQ(list.GetLength(), 3u);
  }

  // The group rotation turns the own instance; read back without zoom.
  S3DMatrix quarter;
  quarter.SetIdentity();
  // A quarter turn about z, which puts -1 into m12 and 1 into m21.
  quarter.m11 = 0, quarter.m12 = -1, quarter.m21 = 1, quarter.m22 = 0;
  item.SetMatrixParameter(31, quarter);
  const S3DMatrix back = item.GetMatrixParameter(31);
  EXPECT_NEAR(back.m12, -1.0, 1e-12);
  EXPECT_NEAR(back.m21, 1.0, 1e-12);
  item.SetVectorParameter(32, {2.0, 3.0, 4.0});
  EXPECT_EQ(item.GetVectorParameter(32).y, 3.0);
  // The zoom scales the columns of the rotation: m12 is -1 and zoom y is 3, hence -3.
  const S4DMatrix& turned = item.GetInstancingSerializer()->m_arrayMatrices[0];
  EXPECT_NEAR(turned.m12, -3.0f, 1e-6) << "column 1 of the rotation times zoom y";
  // 0.1 has no exact binary form, so the near depth comes back as the nearest float, while the
  // offset in row 39 comes back as the double that was set.
  item.SetScalarParameter(37, 0.1);
  EXPECT_EQ(item.GetScalarParameter(37), double(0.1f)) << "the holder keeps floats";
  item.SetScalarParameter(39, 0.1);
  EXPECT_EQ(item.GetScalarParameter(39), 0.1);
  item.SetIntegerParameter(33, 254);
  EXPECT_EQ(item.GetCollisionAlpha(), 254);
}

TEST(MultiModelSerializerTest, TheBinaryInstanceFormAndItsRefusals) {
  EngineScope engine;
  Multi item;
  const std::vector<uint8_t> two = InstanceData({0xFFFFFFFF, 0x80FFFFFF});
  // The return value is the number of bytes read, 164 for two instances; a refused form returns 0.
  EXPECT_EQ(item.SetBinaryParameter(30, two.data(), uint32_t(two.size())), 16u + 4u + 144u);
  EXPECT_EQ(OwnCount(&item), 2u);
  // Kept as a record of the accepted state, against which the refusals below are compared.
  const std::string text = Utf8(item.GetCommandParameter(30));

  uint8_t header[16];
  // A buffer of 16 bytes is a valid request for the header alone. Its size field already tells the
  // full length: 148 and the 16 of the header make 164.
  EXPECT_EQ(item.GetBinaryParameter(header, 16, 30), 16u);
  uint32_t words[4];
  std::memcpy(words, header, 16);
  EXPECT_EQ(words[0], 256u);
  EXPECT_EQ(words[2], 4u + 144u);
  std::vector<uint8_t> back(two.size());
  EXPECT_EQ(item.GetBinaryParameter(back.data(), uint32_t(back.size()), 30), uint32_t(two.size()));
  EXPECT_EQ(back, two);
  EXPECT_EQ(item.GetBinaryParameter(back.data(), uint32_t(back.size()) - 1, 30), 0u) << "any other size";

  // Refused forms change nothing: another tag, a short record, a size
  // field past the bytes given.
  std::vector<uint8_t> tagged = InstanceData({0xFFFFFFFF}, 255);
  std::vector<uint8_t> shortRecord = InstanceData({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  // The header and the count still speak of three instances while the bytes of only two are left.
  shortRecord.resize(shortRecord.size() - 72);
  std::vector<uint8_t> overstated = InstanceData({0xFFFFFFFF});
  // Raises the size field from 76 to 255, with 76 bytes actually following the header.
  overstated[8] = 0xFF;
  for (const std::vector<uint8_t>* bad : {&tagged, &shortRecord, &overstated}) {
    // The count alone would not show a partly applied form, so the text of all instances has to be
    // unchanged as well.
    EXPECT_EQ(item.SetBinaryParameter(30, bad->data(), uint32_t(bad->size())), 0u);
    EXPECT_EQ(OwnCount(&item), 2u);
    EXPECT_EQ(Utf8(item.GetCommandParameter(30)), text);
  }
  // A null pointer is refused whatever length comes with it.
  EXPECT_EQ(item.SetBinaryParameter(30, nullptr, 100), 0u);

  // The text form reads the same instances.
  Multi copy;
  copy.SetCommandParameter(30, item.GetCommandParameter(30));
  EXPECT_EQ(OwnCount(&copy), 2u);
  // The second instance's multiplier proves that the text form carries the colours and not just
  // the matrices.
  EXPECT_EQ(copy.GetInstancingSerializer()->m_arrayColours[1].rgbMul, 0x80FFFFFFu);
}

TEST(MultiModelSerializerTest, ListsAndPassesOfTheDrawing) {
  Fixture f;
  Multi* m = f.Load("<multi_model id='m'><model value='crowd'/><controllers><renderer id='r'/></controllers>"
                    "</multi_model>");
  ASSERT_NE(m, nullptr);
  auto* renderer = vkl_cast<LoggingRenderer>(m->GetController(0));
  ASSERT_NE(renderer, nullptr);

  // A new item draws its model once, at its origin.
  std::vector<Drawn> draws = Fixture::Frame(m);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 1u);
  EXPECT_EQ(draws[0].x, std::vector<float>{0.0f});
  // Pass 0 is the request for the item's own instances.
  EXPECT_EQ(renderer->passes, std::vector<int>{0});

  // Own and collected instances, nothing on: two draws in array order.
  const std::vector<uint8_t> two = InstanceData({0xFFFFFFFF, 0xFFFFFFFF});
  ASSERT_NE(m->SetBinaryParameter(30, two.data(), uint32_t(two.size())), 0u);
  // Offsets 7 to 9 do not overlap with the own instances at 0 and 1, so the x values of a draw
  // show which list it came from.
  const S4DMatrix pushed[3] = {Translation(7, 0, 0), Translation(8, 0, 0), Translation(9, 0, 0)};
  renderer->passes.clear();
  S3DScene scene;
  // The frame preparation comes before the hand-over because it empties the collected instances;
  // pushed earlier, these three would be gone at the draw.
  m->PrepareFrame(&scene);
  m->AppendInstances(pushed, nullptr, 3, nullptr);
  draws = Fixture::Draw(m, &scene);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].x, (std::vector<float>{0, 1}));
  EXPECT_EQ(draws[1].x, (std::vector<float>{7, 8, 9}));
  // One request per list: pass 0 for the own instances, then pass 1 for the collected ones.
  EXPECT_EQ(renderer->passes, (std::vector<int>{0, 1}));
  EXPECT_EQ(draws[0].first, 0);
  EXPECT_EQ(draws[0].end, -1);

  // A renderer that splits the request leaves two ranges to the item.
  renderer->split = true;
  // Drawn again without a new preparation, so both lists still stand. The own two split into {0}
  // and {1}, the collected three into {7} and {8, 9}, which makes four draws.
  draws = Fixture::Draw(m, &scene);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[2].x, std::vector<float>{7});
  EXPECT_EQ(draws[3].x, (std::vector<float>{8, 9}));
  renderer->split = false;

  // Sorting on: one draw of the draw list (pass 1).
  m->SetCommandParameter(35, u"all_items");
  renderer->passes.clear();
  // The three pushed before are dropped here, so the total below is 2 + 3 = 5 and not 8.
  m->PrepareFrame(&scene);
  m->AppendInstances(pushed, nullptr, 3, nullptr);
  draws = Fixture::Draw(m, &scene);
  // With sorting on, own and collected instances are merged into one list, and the renderer is
  // asked once.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 5u);
  EXPECT_EQ(renderer->passes, std::vector<int>{1});

  // A renderer that draws everything leaves nothing to the item; a
  // disabled one is not asked.
  renderer->answer = 0;
  EXPECT_TRUE(Fixture::Frame(m).empty());
  renderer->SetFlags(Controller::flagDisabled);
  renderer->passes.clear();
  // The answer is still 0 here, so a draw that reaches the context proves that the disabled
  // controller was passed over.
  EXPECT_EQ(Fixture::Frame(m).size(), 1u);
  EXPECT_TRUE(renderer->passes.empty());
}

TEST(MultiModelSerializerTest, VariantsAloneGiveOnePassTwoDrawOverEveryMesh) {
  Fixture f;
  Multi* m = f.Load("<multi_model id='m'><model value='crowd'/><controllers><renderer id='r'/></controllers>"
                    "</multi_model>");
  ASSERT_NE(m, nullptr);
  // A count of 0 is a valid form of 20 bytes, and it removes the one instance that a new item
  // starts with.
  const std::vector<uint8_t> none = InstanceData({});
  ASSERT_NE(m->SetBinaryParameter(30, none.data(), uint32_t(none.size())), 0u);
  EXPECT_EQ(OwnCount(m), 0u);
  EXPECT_TRUE(Fixture::Frame(m).empty()) << "no instances, no variants: nothing drawn";

  auto* renderer = vkl_cast<LoggingRenderer>(m->GetController(0));
  S3DScene scene;
  // Has to come before the variant is added: it switches the model to multi-instancing and empties
  // the variant list.
  m->PrepareFrame(&scene);
  S3DVertexBufferInterface* model = m->GetModel();
  EXPECT_TRUE(model->IsMultiInstancingMode()) << "switched on by the frame preparation";
  const S4DMatrix at = Translation(3, 0, 0);
  ASSERT_EQ(model->AddInstanceVariant(nullptr, &at, nullptr), 0);
  // A range of one mesh is set on purpose, to show that the variant draw goes past it and takes 0
  // to -1.
  m->m_nFirstMesh = 0;
  m->m_nEndMesh = 1;
  const std::vector<Drawn> draws = Fixture::Draw(m, &scene);
  EXPECT_TRUE(m->HasVariants());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 0u);
  EXPECT_EQ(draws[0].first, 0);
  EXPECT_EQ(draws[0].end, -1);
  // The log was not cleared after the empty frame above, so a single entry also shows that the
  // renderer was not asked when there was nothing to draw.
  EXPECT_EQ(renderer->passes, std::vector<int>{2});
  EXPECT_EQ(renderer->counts, std::vector<uint32_t>{0});

  // The next frame empties the variant list.
  m->PrepareFrame(&scene);
  EXPECT_EQ(model->GetInstanceCount(), 0u);
}

TEST(MultiModelSerializerTest, CollisionByOpacityOrEveryInstanceThroughTheCollisionModel) {
  Fixture f;
  Multi* m = f.Load("<multi_model id='m'><model value='crowd'/><collider_flag value='5'/></multi_model>");
  ASSERT_NE(m, nullptr);
  // The opacity is the top byte of the multiplier: 255, 254 and 16 for the own instances 0 to 2.
  const std::vector<uint8_t> data = InstanceData({0xFFFFFFFF, 0xFEFFFFFF, 0x10FFFFFF});
  ASSERT_NE(m->SetBinaryParameter(30, data.data(), uint32_t(data.size())), 0u);
  S3DScene scene;
  m->PrepareFrame(&scene);
  const S4DMatrix pushed[2] = {Translation(7, 0, 0), Translation(8, 0, 0)};
  // The collected instances get the ids after the own ones: id 3 with opacity 254 and id 4 with
  // 255.
  const ZGLColorEffect colours[2] = {{0xFEFFFFFF, 0}, {0xFFFFFFFF, 0}};
  m->AppendInstances(pushed, colours, 2, nullptr);

  // Without a collision model or marker collision nothing is registered.
  S3DCollision empty;
  m->AddCollisionGeometry(&scene, &empty);
  EXPECT_TRUE(empty.GetEntries().empty());

  // The item's own collision shape: one collider per instance at or above
  // the alpha; 255 keeps 254 out.
  m->SetCollisionModel(&f.asset, true);
  ASSERT_TRUE(m->IsCollisionBuilt());
  const struct {
    int32_t alpha;
    std::vector<int32_t> ids;
  } cases[] = {{255, {0, 4}}, {254, {0, 1, 3, 4}}, {0, {0, 1, 2, 3, 4}}, {256, {}}};
  // A threshold of 254 lets in ids 0, 1, 3 and 4 and leaves out id 2 with its 16. 256 lies above
  // the largest opacity a byte can hold, so nothing collides.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    m->SetIntegerParameter(33, c.alpha);
    S3DCollision collision;
    // The collision's own class bits lie below the shift and the item's collider flag above it, so
    // the mask can be checked for both parts.
    collision.m_nMask = 0x3;
    m->AddCollisionGeometry(&scene, &collision);
    std::vector<int32_t> ids;
    for (const ZorvikGL::S3DCollisionEntry* e : collision.GetEntries()) {
      ids.push_back(e->id);
      EXPECT_EQ(e->mask >> ZorvikGL::collisionClassShift, 5u);
      EXPECT_EQ(e->mask & 0x3, 0x3u) << "the classes stay";
    }
    EXPECT_EQ(ids, c.ids);
    // The item has to close what it opens: a depth other than 0 would leave the collision in a
    // batch for whoever adds geometry next.
    EXPECT_EQ(collision.GetBatchDepth(), 0);
  }

  // A collision model not built into a shape: every instance collides,
  // drawn into the collision once per instance.
  Multi plain;
  S3DModelBuffer single;
  ASSERT_EQ(model_test::AddRow(single, 4), 0);
  plain.SetCollisionModel(&single, false);
  ASSERT_FALSE(plain.IsCollisionBuilt());
  // Prepares the item anew for each count and uses a fresh collision, so entries of an earlier
  // call do not add up.
  auto entries = [&](Multi& item) {
    item.PrepareFrame(&scene);
    S3DCollision collision;
    item.AddCollisionGeometry(&scene, &collision);
    return collision.GetEntries().size();
  };
  // Measured and not written as a number, so the test does not depend on how many entries the row
  // model gives; it must only be above 0 for the factor 3 to mean something.
  const size_t oneInstance = entries(plain);
  ASSERT_GT(oneInstance, 0u);
  ASSERT_NE(plain.SetBinaryParameter(30, data.data(), uint32_t(data.size())), 0u);
  EXPECT_EQ(entries(plain), 3 * oneInstance) << "opacity does not matter here";

  // Row 21 is the collider flag that the document set to 5. The built shape is still there, so the
  // flag alone turns the collision off.
  m->SetIntegerParameter(21, 0);
  S3DCollision none;
  m->AddCollisionGeometry(&scene, &none);
  EXPECT_TRUE(none.GetEntries().empty()) << "collider flag 0";
}

// For pi / 2 this gives m13 = 1 and m31 = -1, with the y axis left as it is.
S3DMatrix CameraTurnedAboutY(double angle) {
  S3DMatrix c;
  c.SetIdentity();
  c.m11 = std::cos(angle), c.m13 = std::sin(angle);
  c.m31 = -std::sin(angle), c.m33 = std::cos(angle);
  return c;
}

// Calls the matrix function directly, without an item or a scene, to fix its rows for both methods
// and the one case it refuses.
TEST(MultiModelSerializerTest, FacingRowsOfTheTwoMethods) {
  const double pi = 3.14159265358979323846;
  S3DMatrix tilted = CameraTurnedAboutY(pi / 2);
  tilted.m12 = 0.5;  // a camera that also rolls: billboard copies it all
  const struct {
    // Rotation about y keeps the middle row at 0, 1, 0 and follows the sign of the angle: m13 is 1
    // for a quarter turn one way and -1 for the other.
    int32_t method;
    S3DMatrix camera;
    float rows[3][3];
  } cases[] = {
      {Multi::faceRotationY, CameraTurnedAboutY(pi / 2), {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      {Multi::faceRotationY, CameraTurnedAboutY(-pi / 2), {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
      {Multi::faceBillboard, tilted, {{0, 0.5f, 1}, {0, 1, 0}, {-1, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    S3DFloatMatrix out;
    out.SetIdentity();
    ASSERT_TRUE(Multi::MakeFacingMatrix(c.method, c.camera, out));
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.At(r, k), c.rows[r][k], 1e-6) << r << "," << k;
      }
      EXPECT_EQ(out.At(r, 3), 0.0f);
    }
  }
  // Looking straight down leaves the turn undefined.
  S3DMatrix down;
  down.SetIdentity();
  // The third column becomes (0, 1, 0), which has no part along x or z from which an angle about y
  // could be taken.
  down.m22 = 0, down.m23 = 1, down.m32 = -1, down.m33 = 0;
  down.m13 = 0;
  S3DFloatMatrix out;
  EXPECT_FALSE(Multi::MakeFacingMatrix(Multi::faceRotationY, down, out));
  // The billboard method copies the camera's rows and needs no angle, so the same camera is
  // accepted.
  EXPECT_TRUE(Multi::MakeFacingMatrix(Multi::faceBillboard, down, out));
}

TEST(MultiModelSerializerTest, ClassThreeFacesTheInstancesAndKeepsTheLastTurnLookingDown) {
  Fixture f;
  Multi* m = f.Load("<multi_model id='m'><model value='crowd'/><force_face_method value='rotation_y'/>"
                    "</multi_model>");
  ASSERT_NE(m, nullptr);
  S3DItemInstancingSerializer* holder = m->GetInstancingSerializer();
  S3DScene scene;
  // The quarter turn of the table above, so the facing is expected to have 1 in m13.
  scene.m_matCameraOrientation = CameraTurnedAboutY(3.14159265358979323846 / 2);
  m->PrepareFrame(&scene);
  m->PrepareClass(&scene, S3DScene::classPrerender2);
  EXPECT_TRUE(holder->m_flagFacing);
  EXPECT_NEAR(holder->m_matFacing.m13, 1.0f, 1e-6);
  ASSERT_EQ(holder->m_arrayDrawMatrices.GetLength(), 1u) << "facing draws from the draw list";
  // The own instance is the identity, so turning it yields the facing matrix itself.
  EXPECT_NEAR(holder->m_arrayDrawMatrices[0].m13, 1.0f, 1e-6) << "the instance turned";

  // Now the camera looks straight down, the case for which the facing matrix is refused.
  scene.m_matCameraOrientation.SetIdentity();
  scene.m_matCameraOrientation.m22 = 0, scene.m_matCameraOrientation.m23 = 1;
  scene.m_matCameraOrientation.m32 = -1, scene.m_matCameraOrientation.m33 = 0;
  m->PrepareClass(&scene, S3DScene::classPrerender2);
  EXPECT_NEAR(holder->m_matFacing.m13, 1.0f, 1e-6) << "the previous facing kept";
  // An angle taken from two zeros could bring NaN into the instances, which the check on the
  // facing matrix alone would not show.
  EXPECT_FALSE(std::isnan(holder->m_arrayDrawMatrices[0].m11));

  m->SetCommandParameter(34, u"no_operation");
  // The flag of the earlier facing must be cleared here, or the instances would go on being turned
  // after the method is switched off.
  m->PrepareClass(&scene, S3DScene::classPrerender2);
  EXPECT_FALSE(holder->m_flagFacing);
  const std::vector<Drawn> draws = Fixture::Frame(m, &scene);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 1u) << "back to the own list";
}

TEST(MultiModelSerializerTest, ParticlesBecomeInstances) {
  EngineScope engine;
  Multi item;
  S3DItemInstancingSerializer* holder = item.GetInstancingSerializer();
  const S3DParticleVector positions[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  // One axis along x, which needs a quarter turn, and one along z, which needs none.
  const S3DParticleVector axes[2] = {{1, 0, 0, 0}, {0, 0, 1, 0}};
  const float sizes[2] = {2.0f, 1.0f};
  const float aspects[2] = {3.0f, 1.0f};
  const ZGLColorEffect colours[2] = {{0x80FFFFFF, 5}, {0xFFFFFFFF, 0}};
  // A count of 0 adds nothing, even with a position array at hand.
  item.AppendParticles(0, positions, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(holder->m_arrayCollectedMatrices.GetLength(), 0u);
  item.AppendParticles(2, positions, nullptr, colours, sizes, axes, aspects);
  ASSERT_EQ(holder->m_arrayCollectedMatrices.GetLength(), 2u);
  // Axis (1, 0, 0), angle 0, size 2, aspect 3: rows (0, 0, s), (0, s, 0),
  // (−sx, 0, 0).
  const S4DMatrix& a = holder->m_arrayCollectedMatrices[0];
  // Size 2 and aspect 3 give -2 * 3 = -6 in the third row; the last column is the particle's
  // position.
  const float expected[4][4] = {{0, 0, 2, 1}, {0, 2, 0, 2}, {-6, 0, 0, 3}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(a.At(r, k), expected[r][k], 1e-6) << r << "," << k;
    }
  }
  EXPECT_EQ(holder->m_arrayCollectedColours[0].rgbMul, 0x80FFFFFFu);
  EXPECT_EQ(holder->m_arrayCollectedColours[0].rgbAdd, 5u);
  EXPECT_NEAR(holder->m_arrayCollectedMatrices[1].m11, 1.0f, 1e-6) << "along z: no turn";
  // The source is stored as an untyped pointer. With several base classes the address depends on
  // the type it is taken as, so the item is first cast to the same base.
  EXPECT_EQ(holder->m_arrayCollectedSources[0], static_cast<void*>(static_cast<S3DSceneComposer::ItemSerializer*>(&item)));

  // Entries take the position of their first point and their basis.
  const S3DParticleInstanceEntry entries[2] = {{1, 1, 7}, {0, 2, 8}};
  S3DFloatMatrix bases[2];
  bases[0].SetIdentity();
  bases[1].SetIdentity();
  bases[1].m11 = 5.0f;
  bases[1].w1 = 99.0f;  // not read
  // Without this the two particles from above would still take indexes 0 and 1.
  holder->ClearCollected();
  item.AppendParticleInstances(2, positions, entries, nullptr, nullptr, bases);
  ASSERT_EQ(holder->m_arrayCollectedMatrices.GetLength(), 2u);
  EXPECT_EQ(holder->m_arrayCollectedMatrices[0].m14, 4.0f);
  EXPECT_EQ(holder->m_arrayCollectedMatrices[1].m14, 1.0f);
  EXPECT_EQ(holder->m_arrayCollectedMatrices[1].m11, 5.0f);
  // Without a colour array the instances get the neutral multiplier.
  EXPECT_EQ(holder->m_arrayCollectedColours[1].rgbMul, 0xFFFFFFFFu);
  item.AppendParticleInstances(2, positions, entries, nullptr, nullptr, nullptr);
  // The call appended two more, so index 3 is its second entry. With the bases passed it was 5;
  // without them it is 1.
  EXPECT_EQ(holder->m_arrayCollectedMatrices[3].m11, 1.0f) << "no bases: the identity";

  // The target transformation undoes the item's placement.
  item.SetLocalPosition({1.0, 2.0, 3.0});
  S3DMatrix matrix;
  S3DVector position;
  item.GetTargetTransformation(matrix, position);
  EXPECT_NEAR(position.x, -1.0, 1e-12);
  EXPECT_NEAR(position.z, -3.0, 1e-12);
  // Preset to 5 so that the 0 is seen to be written by the call, although it returns false.
  double seconds = 5.0;
  EXPECT_FALSE(item.GetAnimationDuration(seconds));
  EXPECT_EQ(seconds, 0.0);
  EXPECT_EQ(item.GetAnimationFrameCount(), 1);
  EXPECT_TRUE(item.IsInstanceTarget());
}

TEST(MultiModelSerializerTest, ParticlesPastTheInstanceCapAreDropped) {
  EngineScope engine;
  Multi item;
  // Three more than the cap, so the holder has to cut a single call short and not merely refuse
  // the next one.
  const uint32_t count = SSystem::kMaxComposerInstances + 3;
  std::vector<S3DParticleVector> positions(count, S3DParticleVector{1, 0, 0, 0});
  item.AppendParticles(count, positions.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(item.GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), SSystem::kMaxComposerInstances);
  item.AppendParticles(5, positions.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(item.GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), SSystem::kMaxComposerInstances)
      << "a full holder takes no more";
}

TEST(MultiModelSerializerTest, TheResetSeekCollectsAgain) {
  Fixture f;
  Multi* m = f.Load("<multi_model id='m'><model value='crowd'/></multi_model>");
  ASSERT_NE(m, nullptr);
  const S4DMatrix pushed = Translation(7, 0, 0);
  m->AppendInstances(&pushed, nullptr, 1, nullptr);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), 1u);
  // A plain jump keeps what was collected; only the reset form below throws it away.
  m->OnTimelineSeek(0.0, S3DSceneComposer::seekJump);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), 1u);
  // Any value other than 0 would do; it makes the clearing visible.
  m->m_nElapsed = 40;
  m->OnTimelineSeek(0.0, S3DSceneComposer::seekJumpReset);
  EXPECT_EQ(m->GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), 0u) << "pushes of the last frame go";
  EXPECT_EQ(m->m_nElapsed, 0u) << "and the bone physics starts afresh";
  EXPECT_EQ(m->m_bResetRequest, 1);
}

TEST(MultiModelSerializerTest, VariantsOutOfTheCulledViewAreNotAppended) {
  Fixture f;
  Multi* m = f.Load(
      "<multi_model id='m'><model value='crowd'/><culling_method value='by_z'/><culling_far_z value='100'/>"
      "</multi_model>"
      "<dynamic_model id='near'><model value='crowd'/><position value='0 0 50'/><vdraw_target value='m'/>"
      "</dynamic_model>"
      "<dynamic_model id='far'><model value='crowd'/><position value='0 0 500'/><vdraw_target value='m'/>"
      "</dynamic_model>");
  ASSERT_NE(m, nullptr);
  // The two riders differ only in depth, 50 and 500, on either side of the far limit of 100.
  auto* near = vkl_cast<S3DDynamicModelSerializer>(f.composition->FindItem(u"near"));
  auto* far = vkl_cast<S3DDynamicModelSerializer>(f.composition->FindItem(u"far"));
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  ASSERT_EQ(far->GetVariantTarget(), static_cast<S3DSceneComposer::ItemSerializer*>(m));
  S3DScene scene;
  // The target is prepared first, because its preparation empties the variant list; a rider that
  // came earlier would be lost.
  m->PrepareFrame(&scene);
  near->PrepareClass(&scene, 2);
  far->PrepareClass(&scene, 2);
  EXPECT_EQ(m->GetModel()->GetInstanceCount(), 1u) << "only the near one";
  EXPECT_TRUE(m->CullsVariant(&scene, {0.0, 0.0, 500.0}, 1.0));
  EXPECT_FALSE(m->CullsVariant(&scene, {0.0, 0.0, 50.0}, 1.0));
  // The test uses the near edge of the sphere: 100.5 - 1 = 99.5 is still inside 100, while 103 - 1
  // = 102 is out.
  EXPECT_FALSE(m->CullsVariant(&scene, {0.0, 0.0, 100.5}, 1.0)) << "within the radius";
  EXPECT_TRUE(m->CullsVariant(&scene, {0.0, 0.0, 103.0}, 1.0));
  // The offset widens the limit as well: 103 - 1 - 2.5 = 99.5, so the same sphere is now kept.
  m->SetScalarParameter(39, 2.5);
  EXPECT_FALSE(m->CullsVariant(&scene, {0.0, 0.0, 103.0}, 1.0)) << "within the radius and the offset";

  m->SetCommandParameter(36, u"no_culling");
  // Starts a new frame, so the count of 2 below is made up of this frame's riders alone.
  m->PrepareFrame(&scene);
  near->PrepareClass(&scene, 2);
  far->PrepareClass(&scene, 2);
  EXPECT_EQ(m->GetModel()->GetInstanceCount(), 2u);
  const std::vector<Drawn> draws = Fixture::Draw(m, &scene);
  EXPECT_TRUE(m->HasVariants());
  ASSERT_EQ(draws.size(), 1u) << "variants force the draw list";
  // The item's own instance is the only one in the draw list; the two variants are held by the
  // model and are not counted here.
  EXPECT_EQ(draws[0].instances, 1u);
}

// One thread runs the frames (update, pose, collection, the class-2 and
// class-3 preparations, collision) while another draws the item and hands
// it particles and instances, as an emitter and a render thread would. The
// frames and the drawing each hold the frame lock, as the scene's callers
// do; the hand-overs come in between them.
TEST(MultiModelSerializerTest, FramesOnOneThreadWhileAnotherDrawsAndPushes) {
  Fixture f;
  auto* bone = new ZorvikGL::S3DModelBoneSpace;
  f.asset.m_mapBone.Insert(u"arm", bone);
  // The bone is entered by name and also hung under the root, so it can be found by the pose and
  // has a place in the skeleton.
  f.asset.GetBoneRoot().AddChildSpace(bone);
  bone->m_pModel = &f.asset;
  f.asset.UpdateBoneNames();
  auto* wave = new ZorvikGL::S3DModelPose;
  auto* joint = new ZorvikGL::S3DModelPose::Joint;
  // An offset that the unposed bone does not have, looked for again at the very end to show that
  // the pose was applied.
  joint->params.offset = {0.5, 0.0, 0.0};
  wave->SetJoint(u"arm", joint);
  f.asset.m_libPose.AddPose(u"wave", wave);
  Multi* m = f.Load(
      "<multi_model id='m'><model value='crowd'/><pose value='wave'/><sorting_method value='all_items'/>"
      "<collider_flag value='1'/><controllers><renderer id='r'/></controllers></multi_model>"
      "<dynamic_model id='rider'><model value='crowd'/><vdraw_target value='m'/></dynamic_model>");
  ASSERT_NE(m, nullptr);
  auto* rider = vkl_cast<S3DDynamicModelSerializer>(f.composition->FindItem(u"rider"));
  ASSERT_NE(rider, nullptr);
  m->SetCollisionModel(&f.asset, true);
  S3DScene scene;
  constexpr int kFrames = 300;
  // The order inside the lock matters: the preparation empties the lists, then the rider hands in
  // its variant, and only then does class 3 build the draw list from both.
  auto frame = [&] {
    m->LockScene(SSystem::WAIT_INFINITE);
    m->Update(&scene, 16);
    m->PrepareFrame(&scene);
    rider->PrepareClass(&scene, 2);
    m->PrepareClass(&scene, S3DScene::classPrerender2);
    S3DCollision collision;
    m->AddCollisionGeometry(&scene, &collision);
    m->UnlockScene();
  };
  // A first frame before the threads start: from then on the draw list is
  // never empty, whichever thread runs first.
  frame();
  std::thread frames([&] {
    for (int k = 0; k < kFrames; ++k) {
      frame();
    }
  });
  size_t drawn = 0;
  const S3DParticleVector positions[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  const S4DMatrix pushed = Translation(7, 0, 0);
  for (int k = 0; k < kFrames; ++k) {
    // Both hand-overs are made without the frame lock, so they may fall into the middle of a frame
    // on the other thread, and the item itself has to keep its collected arrays consistent.
    m->AppendParticles(2, positions, nullptr, nullptr, nullptr, nullptr, nullptr);
    m->AppendInstances(&pushed, nullptr, 1, nullptr);
    DrawingContext context;
    // Drawing takes the lock, so it does not meet a draw list that a frame is just rebuilding.
    m->LockScene(SSystem::WAIT_INFINITE);
    m->Render(&scene, &context, 0, 0);
    m->UnlockScene();
    drawn += context.draws.size();
  }
  // The checks below read the holder and the bones without a lock, which is possible only once the
  // other thread has ended.
  frames.join();
  EXPECT_GE(drawn, size_t{kFrames}) << "every drawing found the own instance at least";
  // A round hands over two particles and one instance, so 900 is the most that could be left if no
  // frame had emptied the list after the first push.
  EXPECT_LE(m->GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), 3u * kFrames);
  EXPECT_EQ(m->GetOwnModel()->FindBone(u"arm")->m_vPositionOffset.x, 0.5) << "posed every frame";
}

}  // namespace s3d_multi_model_serializer_test
