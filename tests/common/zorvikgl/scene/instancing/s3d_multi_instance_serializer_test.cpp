// The multi-instance item: its parameters and binary instance data, the
// hand-over to an instancing target or a particle target, and the
// forwarding of queries that must not go round in a cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "instancing_test_support.h"

namespace {

using namespace InstancingTest;
using ZorvikGL::S3DMultiInstanceSerializer;


struct MultiInstance : ::testing::Test {
  EngineScope engine;
  InstancingComposer document;

  Composition* Make(const std::string& children) {
    compositions.emplace_back(document.Instantiate(CompositionWith(children)));
    EXPECT_NE(compositions.back(), nullptr);
    return compositions.back().get();
  }
  std::vector<std::unique_ptr<Composition>> compositions;
  static S3DMultiInstanceSerializer* Multi(Composition* c, const char16_t* id) {
    return vkl_cast<S3DMultiInstanceSerializer>(c->FindItem(id));
  }
  static void Frame(ItemSerializer* item) {
    auto* common = vkl_cast<S3DSceneComposer::ItemCommonSerializer>(item);
    common->GetItem()->PrepareFrame(nullptr);
    item->OnPrepareClass(nullptr, S3DScene::classPrerender);
  }
};

TEST_F(MultiInstance, HandsItsInstancesToATargetMovedIntoTheTargetsSpace) {
  const std::string data = DataText({Translation(1, 0, 0), Translation(0, 2, 0)}, 0x80FFFFFF);
  Composition* c = Make("<target id='t'/><multi_instance id='m'><position value='10 0 0'/>"
                        "<instancing_target value='t'/><instancing value='" + data + "'/></multi_instance>");
  S3DMultiInstanceSerializer* m = Multi(c, u"m");
  auto* t = vkl_cast<TargetItem>(c->FindItem(u"t"));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(m->GetTarget(), static_cast<ItemSerializer*>(t)) << "bound when set, also as the document is read";
  t->instancing.m_arrayMatrices.Add(Translation(0, 0, 3));
  t->instancing.m_arrayColours.Add(ZGLColorEffect{});
  t->PrepareFrame(nullptr);
  Frame(m);
  ASSERT_EQ(t->instancing.m_arrayCollectedMatrices.GetLength(), 2u);
  EXPECT_EQ(t->instancing.m_arrayCollectedMatrices[0].m14, 11.0f);
  EXPECT_EQ(t->instancing.m_arrayCollectedMatrices[1].m14, 10.0f);
  EXPECT_EQ(t->instancing.m_arrayCollectedMatrices[1].m24, 2.0f);
  EXPECT_EQ(t->instancing.m_arrayCollectedColours[0].rgbMul, 0x80FFFFFFu) << "(0x80 × 256) >> 8";
  EXPECT_EQ(t->instancing.m_arrayMatrices[0].m34, 3.0f) << "the target's own instances stay";
  EXPECT_EQ(t->sources, (std::vector<void*>{static_cast<ItemSerializer*>(m)}));
  EXPECT_TRUE(t->particleCalls.empty()) << "an instancing item and a particle target is fed as an instancing item";
}

TEST_F(MultiInstance, TheItemsColourEffectCombinesWithTheInstances) {
  const std::string data = DataText({Translation(0, 0, 0)}, 0xFF808080);
  Composition* c = Make("<target id='t'/><multi_instance id='m'><color_mul value='128 255 0'/>"
                        "<instancing_target value='t'/><instancing value='" + data + "'/></multi_instance>");
  auto* t = vkl_cast<TargetItem>(c->FindItem(u"t"));
  Frame(Multi(c, u"m"));
  ASSERT_EQ(t->instancing.m_arrayCollectedColours.GetLength(), 1u);
  ZGLColorEffect effect;
  Multi(c, u"m")->GetColorEffect(&effect);
  const uint32_t mul = t->instancing.m_arrayCollectedColours[0].rgbMul;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t expected = (((0xFF808080u >> shift) & 0xFF) * (((effect.rgbMul >> shift) & 0xFF) + 1)) >> 8;
    EXPECT_EQ((mul >> shift) & 0xFF, expected) << shift;
  }
}

TEST_F(MultiInstance, ParticleTargetsGetPointsOrInstances) {
  S4DMatrix turned = Translation(1, 2, 3);
  // Scaled by 2 and turned 90° about z: the point size is 2, the angle 90°.
  turned.m11 = 0, turned.m12 = -2, turned.m21 = 2, turned.m22 = 0, turned.m33 = 2;
  const std::string data = DataText({turned});
  Composition* c = Make("<points id='p'><position value='0 0 5'/></points>"
                        "<multi_instance id='m'><instancing_target value='p'/><instancing value='" + data +
                        "'/></multi_instance>");
  auto* p = vkl_cast<PointsItem>(c->FindItem(u"p"));
  ASSERT_NE(p, nullptr);
  Frame(Multi(c, u"m"));
  ASSERT_EQ(p->particleCalls.size(), 1u);
  const ParticleCall& points = p->particleCalls[0];
  EXPECT_FALSE(points.instances);
  ASSERT_EQ(points.positions.size(), 1u);
  EXPECT_NEAR(points.positions[0].x, 1, 1e-6);
  EXPECT_NEAR(points.positions[0].z, -2, 1e-6) << "into the target's space";
  EXPECT_NEAR(points.sizes[0], 2, 1e-6);
  EXPECT_NEAR(points.orientations[0].w, std::acos(0.0), 1e-6);
  EXPECT_NEAR(points.orientations[0].z, 2, 1e-6) << "the third axis";
  p->instanceTarget = true;
  Frame(Multi(c, u"m"));
  ASSERT_EQ(p->particleCalls.size(), 2u);
  const ParticleCall& instances = p->particleCalls[1];
  EXPECT_TRUE(instances.instances);
  ASSERT_EQ(instances.entries.size(), 1u);
  EXPECT_EQ(instances.entries[0].nFirst, 0u);
  EXPECT_EQ(instances.entries[0].nCount, 1u);
  EXPECT_NEAR(instances.matrices[0].m12, -2, 1e-6);
}

TEST_F(MultiInstance, SelfAndMutualTargetsNeitherHandOverToThemselvesNorRecurse) {
  const std::string data = DataText({Translation(0, 0, 0)});
  Composition* c = Make("<multi_instance id='self'><instancing_target value='self'/><instancing value='" + data +
                        "'/></multi_instance>"
                        "<multi_instance id='a'><instancing_target value='b'/></multi_instance>"
                        "<multi_instance id='b'><instancing_target value='a'/></multi_instance>");
  S3DMultiInstanceSerializer* self = Multi(c, u"self");
  Frame(self);
  EXPECT_EQ(self->m_RuntimeClass.m_pszClassName, std::string("ZorvikGL::S3DMultiInstanceSerializer"));
  EXPECT_EQ(self->GetInstancingSerializer()->m_arrayCollectedMatrices.GetLength(), 0u) << "nothing to itself";
  EXPECT_EQ(self->GetModel(), nullptr);
  EXPECT_EQ(Multi(c, u"a")->GetModel(), nullptr) << "the cycle a → b → a ends";
  EXPECT_EQ(Multi(c, u"a")->GetCollider(), nullptr);
  EXPECT_EQ(Multi(c, u"b")->GetScriptInstance(u"Anything"), nullptr);
  // A model at the end of a chain is found through it.
  ZorvikGL::S3DModelBuffer model;
  Composition* chain = Make("<target id='t'/><multi_instance id='x'><instancing_target value='y'/></multi_instance>"
                            "<multi_instance id='y'><instancing_target value='t'/></multi_instance>");
  vkl_cast<TargetItem>(chain->FindItem(u"t"))->model = &model;
  EXPECT_EQ(Multi(chain, u"x")->GetModel(), &model);
}

TEST_F(MultiInstance, APotentialControllerTakesOverWithoutTheOwnInstancesTwice) {
  const std::string data = DataText({Translation(1, 0, 0), Translation(2, 0, 0)});
  Composition* c = Make("<target id='t'/><multi_instance id='m'><instancing_target value='t'/>"
                        "<instancing value='" + data + "'/><controllers><instance_entry id='e'/>"
                        "<potential id='p'/></controllers></multi_instance>");
  S3DMultiInstanceSerializer* m = Multi(c, u"m");
  auto* t = vkl_cast<TargetItem>(c->FindItem(u"t"));
  Frame(m);
  EXPECT_TRUE(m->GetInstancingSerializer()->m_flagCollectedOnly);
  EXPECT_EQ(t->instancing.m_arrayCollectedMatrices.GetLength(), 3u) << "two own and one entry";
  auto* potential = vkl_cast<PotentialController>(m->GetControllerByID(u"p"));
  ASSERT_NE(potential, nullptr);
  potential->log.clear();
  m->OnTimelineSeek(0.0, S3DSceneComposer::seekJumpReset);
  ASSERT_FALSE(potential->log.empty());
  EXPECT_EQ(potential->log.back(), "receive 3") << "the reset hands the draw list over";
}

TEST_F(MultiInstance, BinaryInstanceDataIsCheckedInSixtyFourBits) {
  Composition* c = Make("<multi_instance id='m'/>");
  S3DMultiInstanceSerializer* m = Multi(c, u"m");
  const uint32_t row = S3DMultiInstanceSerializer::rowInstancing;
  std::vector<uint8_t> good(16 + 4 + 72 * 2);
  S3DItemInstancingSerializer::WriteHeader(good.data(), 4 + 72 * 2);
  good[16] = 2;
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t tag;
    size_t size;
    uint32_t result;
  } cases[] = {
      {"exact", 2, 256, good.size(), 16 + 4 + 144},
      {"longer than needed", 2, 256, good.size(), 16 + 4 + 144},
      {"one byte short", 2, 256, good.size() - 1, 0},
      {"wrong tag", 2, 257, good.size(), 0},
      {"below the header and count", 0, 256, 19, 0},
      {"a count that wraps 20 + 72·n in 32 bits", 59652324, 256, 92, 0},
      {"a count past the cap", SSystem::kMaxComposerInstances + 1, 256, good.size(), 0},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes = good;
    bytes.resize(std::max(bytes.size(), k.size) + 8);
    std::memcpy(bytes.data(), &k.tag, 4);
    std::memcpy(bytes.data() + 16, &k.count, 4);
    m->SetCommandParameter(row, u"");
    EXPECT_EQ(m->SetBinaryParameter(row, bytes.data(), uint32_t(k.size)), k.result) << k.what;
    EXPECT_EQ(m->GetInstancingSerializer()->m_arrayMatrices.GetLength(), k.result != 0 ? 2u : 0u) << k.what;
  }
  m->SetBinaryParameter(row, good.data(), uint32_t(good.size()));
  EXPECT_EQ(m->GetBinaryParameter(nullptr, 0, row), good.size());
  std::vector<uint8_t> out(good.size() + 1, 0xAA);
  EXPECT_EQ(m->GetBinaryParameter(out.data(), 17, row), 0u);
  EXPECT_EQ(out[0], 0xAA) << "17 bytes: nothing written";
  EXPECT_EQ(m->GetBinaryParameter(out.data(), 16, row), 16u);
  EXPECT_EQ(std::memcmp(out.data(), good.data(), 16), 0);
  EXPECT_EQ(m->GetBinaryParameter(out.data(), uint32_t(good.size()), row), good.size());
  EXPECT_EQ(std::memcmp(out.data(), good.data(), good.size()), 0);
  // The text follows the binary value, and the element writes it.
  EXPECT_NE(Written(*m).find(Utf8(m->GetCommandParameter(row))), std::string::npos);
}

TEST_F(MultiInstance, ParametersAndTheirAvailability) {
  Composition* c = Make("<target id='t'/><points id='p'/><multi_instance id='m'/>");
  S3DMultiInstanceSerializer* m = Multi(c, u"m");
  EXPECT_EQ(m->GetParameterCount(), 23u);
  EXPECT_EQ(Utf8(m->GetParameterID(19)), "instancing_target");
  EXPECT_EQ(m->GetParameterAttributes(20), 0x1001u);
  for (uint32_t index : {7u, 8u, 9u, 10u, 11u, 15u, 16u, 17u}) {
    EXPECT_FALSE(m->IsParameterValidation(index)) << index;
  }
  EXPECT_TRUE(m->IsParameterValidation(19));
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(m->GetParameterEnumeration(19, names));
  std::vector<std::string> listed;
  for (auto* name : names) {
    listed.push_back(Utf8(name->GetString()));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"m", "t", "p", "t"}))
      << "instancing items (this one too), then particle targets";
  m->SetMatrixParameter(S3DMultiInstanceSerializer::rowInstanceRotate, {0, 0, 1, 0, 1, 0, -1, 0, 0});
  const S3DMatrix r = m->GetMatrixParameter(S3DMultiInstanceSerializer::rowInstanceRotate);
  EXPECT_NEAR(r.m13, 1.0, 1e-12);
  m->SetVectorParameter(S3DMultiInstanceSerializer::rowInstanceZoom, {2, 3, 4});
  EXPECT_EQ(m->GetVectorParameter(S3DMultiInstanceSerializer::rowInstanceZoom).y, 3.0);
  m->SetCommandParameter(S3DMultiInstanceSerializer::rowTarget, u"nowhere");
  EXPECT_EQ(m->GetTarget(), nullptr);
  EXPECT_EQ(m->ResolveReferences(c, 0x2) & 0x2, 0x2u) << "a path that names no item";
  m->SetCommandParameter(S3DMultiInstanceSerializer::rowTarget, u"t");
  EXPECT_NE(m->GetTarget(), nullptr);
  EXPECT_EQ(m->ResolveReferences(c, 0x2) & 0x2, 0u);
}

}  // namespace

namespace {

TEST(InstancingTags, TheManagerCreatesTheInstancingKindsByTagAndClassName) {
  InstancingTest::EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<S3DSceneComposer::ItemSerializer> item(manager.CreateItem(u"multi_instance"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsKindOf(&ZorvikGL::S3DMultiInstanceSerializer::m_RuntimeClass));
  EXPECT_NE(vkl_cast<ZorvikGL::S3DInstancingItemInterface>(item.get()), nullptr);
  struct Row {
    const char16_t* tag;
    const VKLRuntimeClass* runtimeClass;
    const char* name;
  } rows[] = {
      {u"instance_entry", &ZorvikGL::S3DInstanceEntryController::m_RuntimeClass,
       "ZorvikGL::S3DInstanceEntryController"},
      {u"instance_rotator", &ZorvikGL::S3DInstanceRotationController::m_RuntimeClass,
       "ZorvikGL::S3DInstanceRotationController"},
      {u"physics_instance", &ZorvikGL::S3DOPhysicsInstancingController::m_RuntimeClass,
       "ZorvikGL::S3DOPhysicsInstancingController"},
  };
  for (const Row& row : rows) {
    std::unique_ptr<S3DSceneComposer::Controller> controller(manager.CreateController(row.tag));
    ASSERT_NE(controller, nullptr) << row.name;
    EXPECT_TRUE(controller->IsKindOf(row.runtimeClass)) << row.name;
    EXPECT_EQ(std::string(row.runtimeClass->m_pszClassName), row.name);
    EXPECT_EQ(Utf8(controller->GetTag()), Utf8(row.tag));
  }
  EXPECT_NE(vkl_cast<ZorvikGL::S3DInstancingEntryEditInterface>(
                std::unique_ptr<S3DSceneComposer::Controller>(manager.CreateController(u"physics_instance")).get()),
            nullptr);
}

}  // namespace
