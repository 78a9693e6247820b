// Reads arbitrary bytes as an object stream record of a scene model,
// billboard or sound item, with a saving mapper that knows a model, a
// collision model, an image, an audio player and an object of another
// class by name. Whatever reads must write itself again and read back to
// the same bytes, and then run: it prepares its resources, draws in every
// render class and collides (a model item also builds its collision
// mesh), and goes through a scene's frame update with a listener camera
// (the sound item sets its player's volumes, which must lie in 0 … 1).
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
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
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

// What the records may name, made anew for every input, with its mapper
// installed in the thread's storage.
class NamedObjects : public ZorvikFuzz::EntryMapper {
 public:
  NamedObjects() {
    AddTriangle(model, 5.0f);
    AddTriangle(hull, 1.0f);
    image.CreateBuffer(4, 2, formatARGB, 32);
  }

  S3DVertexBuffer model;
  S3DVertexBuffer hull;
  ZGLMultiImage image;
  ZorvikTest::NullAudioPlayer player;
  S3DScene::Camera other;

 protected:
  std::vector<std::pair<const char16_t*, SSystem::SObject*>> Entries() override {
    return {{u"model", static_cast<S3DRenderBufferInterface*>(&model)},
            {u"hull", static_cast<S3DRenderBufferInterface*>(&hull)},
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
  if (auto* model = vkl_cast<S3DScene::ModelItem>(object)) {
    model->m_maskMaterial[0] = model->m_flags & 0x100 ? 1 : 0;
    model->BuildCollisionModel();
  }
  RunInScene(item);
  CheckVolumes(named.player);
}

std::vector<std::vector<uint8_t>> SeedRecords(NamedObjects& named) {
  std::vector<std::vector<uint8_t>> seeds;
  S3DScene::ModelItem model;
  model.SetModel(&named.model);
  model.SetCollisionModel(&named.hull, false);
  seeds.push_back(Written(&model));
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
