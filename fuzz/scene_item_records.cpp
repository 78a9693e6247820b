// Reads arbitrary bytes as an object stream record of a scene model,
// animated model, billboard or sound item, with a saving mapper that knows
// a model, a skinned model with physics bones and markers, a collision
// model, an image, an audio player and an object of another class by
// name. Whatever reads must write itself again and read back to the same
// bytes, and then run: it prepares its resources, draws in every render
// class and collides (a model item also builds its collision
// mesh), and goes through a scene's frame update with a listener camera
// (the sound item sets its player's volumes, which must lie in 0 … 1). An
// animated model item takes the physics settings its record does not hold
// from the high bits of its flag word, and its bones must stay finite.
//
// Seeds: run with ZORVIK_WRITE_SCENE_SEEDS=<folder> set and it writes the
// records it builds into that folder and ends (fuzz/corpus/scene_item_records
// was made so).
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_item.h"
#include "common/zorvikgl/scene/s3d_scene_billboard_item.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"
#include "common/zorvikgl/scene/s3d_scene_sound_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "engine_fuzz_support.h"
#include "scene_fuzz_support.h"
#include "tests/support/null_audio_player.h"

namespace {

using namespace ZorvikGL;

using ZorvikFuzz::Check;
using ZorvikFuzz::QuietContext;

class CountingResources : public S3DScene::ResourceTarget {
 public:
  int PrepareImage(ZGLImageObject* image, int, int) override { return image != nullptr ? 0 : (abort(), 1); }
  int PrepareBuffer(S3DVertexBufferInterface* buffer, int, int) override { return buffer != nullptr ? 0 : (abort(), 1); }
};

// One triangle.
void AddTriangle(S3DVertexBufferInterface& buffer, float z) {
  const S3DVertexPosition corners[3] = {{0, 0, z, 0}, {1, 0, z, 0}, {0, 1, z, 0}};
  const uint32_t indices[3] = {0, 1, 2};
  buffer.AddIndexedTriangleList(nullptr, 0, 1, 3, corners, nullptr, nullptr, nullptr, indices);
}

// A marker of kind at (x, y) of bone (an empty name: of the model).
void AddMarker(S3DModelBuffer& model, const char16_t* id, uint32_t kind, const char16_t* bone, float x, float y) {
  auto* marker = new S3DModelMarker;
  marker->kind = kind;
  marker->x = x;
  marker->y = y;
  marker->radius = 0.3f;
  marker->ref_bone = bone;
  model.m_mapMarker.Insert(id, marker);
}

// A hanging chain of three physics bones over a row of triangles, each
// bone weighting one vertex, with a bone collider beside the chain and a
// collision marker on its last bone.
void BuildSkinned(S3DModelBuffer& model) {
  constexpr unsigned kBones = 3;
  const S3DVertexPosition row[kBones + 2] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}};
  const uint32_t indices[9] = {0, 1, 2, 1, 2, 3, 2, 3, 4};
  model.AddIndexedTriangleList(nullptr, 0, 3, kBones + 2, row, row, nullptr, nullptr, indices);
  const char16_t* names[kBones] = {u"b0", u"b1", u"b2"};
  float identity[16];
  S3DModelBoneEntry::SetIdentity(identity);
  S3DScene::Space* parent = &model.GetBoneRoot();
  for (unsigned i = 0; i < kBones; ++i) {
    auto* bone = new S3DModelBoneSpace;
    model.m_mapBone.Insert(names[i], bone);
    parent->AddChildSpace(bone);
    bone->m_pModel = &model;
    bone->m_nFlags = boneFlagPhysics;
    bone->m_transform.vPosition = {0, i == 0 ? 0.0 : -0.5, 0};
    bone->m_vRestVector = {0, -0.5, 0};
    bone->m_physParameter.collision_radius = 0.1;
    float weights[kBones + 2] = {};
    weights[i] = 1.0f;
    bone->SetWeights(&model, 0, 0, kBones + 2, weights);
    bone->SetMeshMatrices(0, identity, identity);
    parent = bone;
  }
  model.UpdateBoneNames();
  model.m_fPhysicsBone = true;
  model.ApplyBoneWeights();
  model.GetBoneRoot().ResetPhysics();
  AddMarker(model, u"push", markerBoneCollider, u"", 0.25f, -1.0f);
  AddMarker(model, u"hit", markerCollision, u"b2", 0.0f, -0.5f);
}

// What the records may name, made anew for every input, with its mapper
// installed in the thread's storage.
class NamedObjects : public ZorvikFuzz::EntryMapper {
 public:
  NamedObjects() {
    AddTriangle(model, 5.0f);
    AddTriangle(hull, 1.0f);
    BuildSkinned(skinned);
    image.CreateBuffer(4, 2, formatARGB, 32);
  }

  S3DVertexBuffer model;
  S3DModelBuffer skinned;
  S3DVertexBuffer hull;
  ZGLMultiImage image;
  ZorvikTest::NullAudioPlayer player;
  S3DScene::Camera other;

 protected:
  std::vector<std::pair<const char16_t*, SSystem::SObject*>> Entries() override {
    return {{u"model", static_cast<S3DRenderBufferInterface*>(&model)},
            {u"hull", static_cast<S3DRenderBufferInterface*>(&hull)},
            {u"skinned", static_cast<S3DRenderBufferInterface*>(&skinned)},
            {u"image", &image},
            {u"player", &player},
            {u"other", &other}};
  }
};

std::vector<uint8_t> Written(ZGLObject* object) { return ZorvikFuzz::WrittenRecord(object); }

// A frame update, every render class drawn and the collision built, in a
// scene with a listener camera.
void RunInScene(S3DScene::Item* item) {
  S3DScene::Camera camera;
  S3DScene scene;
  scene.SetWorkerLimit(0);
  scene.GetRootSpace().AddItem(&camera);
  scene.GetRootSpace().AddItem(item);
  scene.SetListenerCamera(&camera);
  scene.UpdateScene(16);
  QuietContext context;
  for (int renderClass = 0; renderClass < S3DScene::classCount; ++renderClass) {
    scene.SetCurrentRenderClass(renderClass);
    item->Draw(&scene, &context, renderClass, 0);
  }
  S3DCollision collision;
  item->BuildCollision(&scene, &collision);
  CountingResources resources;
  item->PrepareResources(&resources, 0);
  scene.GetRootSpace().DetachAllItems();
}

// The player's volumes, when it was given any, lie in 0 … 1.
void CheckVolumes(const ZorvikTest::NullAudioPlayer& player) {
  for (float volume : player.last) {
    Check(volume >= 0.0f && volume <= 1.0f);
  }
  Check(player.last.empty() || player.last.size() == 2);
}

// Flag-word bits that stand for the animated item's physics settings.
constexpr uint32_t kFuzzPhysicsShift = 16;  // bits 16, 17 and 24: the physics flags
constexpr uint32_t kFuzzMarkerKindShift = 25;
constexpr uint32_t kFuzzResetBit = 1u << 30;
constexpr uint32_t kFuzzWarmUpBit = 1u << 31;

void SetPhysicsFromFlags(S3DDynamicModelItem& item) {
  item.m_nPhysicsFlags = (item.m_flags >> kFuzzPhysicsShift) & 0x103;
  item.m_nMarkerKinds = (item.m_flags >> kFuzzMarkerKindShift) & 0x1F;
  item.m_bResetRequest = (item.m_flags & kFuzzResetBit) != 0 ? 1 : 0;
  item.m_nWarmUpSteps = (item.m_flags & kFuzzWarmUpBit) != 0 ? 2 : 0;
  item.m_vAcceleration = {0, -9.8, 0};
}

// Two more frames of the item's own, the last one long, and its bones
// finite.
void RunBones(S3DDynamicModelItem& item, S3DModelBuffer& skinned) {
  for (const uint32_t ms : {16u, 250u}) {
    item.SetLocalPosition({0.1 * ms, 0, 0});
    item.Update(nullptr, ms);
    item.PrepareFrame(nullptr);
  }
  for (unsigned i = 0; i < skinned.m_mapBone.GetLength(); ++i) {
    const S3DMatrix& m = skinned.m_mapBone.GetValueAt(i)->m_transform.matRotation;
    for (int k = 0; k < 9; ++k) {
      Check(std::isfinite((&m.m11)[k]));
    }
  }
}

void Exercise(NamedObjects& named, ZGLObject* object) {
  const std::vector<uint8_t> bytes = Written(object);
  SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  std::unique_ptr<ZGLObject> copy(ZGLObject::ReadObjectFromStream(&again));
  Check(copy != nullptr);
  Check(Written(copy.get()) == bytes);
  auto* item = vkl_cast<S3DScene::Item>(object);
  if (item == nullptr) {
    return;
  }
  auto* dynamic = vkl_cast<S3DDynamicModelItem>(object);
  if (dynamic != nullptr) {
    SetPhysicsFromFlags(*dynamic);
  }
  if (auto* model = vkl_cast<S3DScene::ModelItem>(object)) {
    model->m_maskMaterial[0] = model->m_flags & 0x100 ? 1 : 0;
    model->BuildCollisionModel();
  }
  RunInScene(item);
  CheckVolumes(named.player);
  if (dynamic != nullptr) {
    RunBones(*dynamic, named.skinned);
  }
}

std::vector<std::vector<uint8_t>> SeedRecords(NamedObjects& named) {
  std::vector<std::vector<uint8_t>> seeds;
  S3DScene::ModelItem model;
  model.SetModel(&named.model);
  model.SetCollisionModel(&named.hull, false);
  seeds.push_back(Written(&model));
  // Animated: bone colliders tested by the bones, then registered in the
  // scene with a reset and warm-up and the collision markers built.
  for (const uint32_t settings : {0x2u << kFuzzPhysicsShift,
                                  (0x102u << kFuzzPhysicsShift) | (0x6u << kFuzzMarkerKindShift) | kFuzzResetBit |
                                      kFuzzWarmUpBit}) {
    S3DDynamicModelItem animated;
    animated.SetModel(&named.skinned);
    animated.SetCollisionModel(&named.hull, false);
    animated.m_flags |= settings;
    seeds.push_back(Written(&animated));
  }
  S3DScene::BillboardItem billboard;
  billboard.SetImage(&named.image);
  billboard.m_image.anchorX = 2;
  for (int i = 0; i < 3; ++i) {
    billboard.m_arrayPositions.Add({float(i), 0, 5, 0});
    billboard.m_arrayFrames.Add(0);
    billboard.m_arrayColors.Add({0xFFFFFFFF, 0});
    billboard.m_arrayScales.Add(1.0f + float(i));
    billboard.m_arrayTurns.Add({0, 1, 0, 0.5f});
    billboard.m_arrayStretches.Add(2.0f);
  }
  seeds.push_back(Written(&billboard));
  S3DScene::SoundItem sound;
  sound.SetPlayer(&named.player);
  sound.m_transform.vPosition = {-1, 0, 2};
  sound.SetDirectivity({0, 0, -1}, 0.2, 30, 20);
  seeds.push_back(Written(&sound));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  ZorvikFuzz::WriteSeedsWhenAsked([] {
    NamedObjects named;
    return SeedRecords(named);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) {
    return 0;
  }
  NamedObjects named;
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  const VKLRuntimeClass* expected = &S3DScene::Item::m_RuntimeClass;
  ZGLObject* read = nullptr;
  ZGLObject::ReadObjectRecord(&file, &read, expected);
  std::unique_ptr<ZGLObject> object(read);
  Check(file.GetPosition() <= size);
  if (object != nullptr) {
    Exercise(named, object.get());
  }
  return 0;
}
