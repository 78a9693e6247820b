// Reads arbitrary bytes as an object stream record of a scene space, item or
// animation, with a saving mapper that knows a small scene (a space with a
// child space, an item, an animation and a custom shader) by name. Whatever
// reads must write itself again and read back to the same bytes, and then
// run: a space updates, prepares, collides and draws its lists; an
// animation progresses and finishes on a space of its own and on the
// mapper's item; an item draws and collides; a light or camera also goes
// through a scene's frame (collection, light entries, render).
//
// Seeds: run with ZORVIK_WRITE_SCENE_SEEDS=<folder> set and it writes the
// records it builds into that folder and ends (fuzz/corpus/scene_records
// was made so).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_scene_bezier.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "engine_fuzz_support.h"
#include "scene_fuzz_support.h"

namespace {

using namespace ZorvikGL;

using ZorvikFuzz::Check;
using ZorvikFuzz::QuietContext;

class IdleShader : public S3DCustomShader {
 public:
  void DeleteProgram() override {}
  const SSystem::SString& GetBuildLog() const override { return m_text; }
  const SSystem::SString& GetErrorSource() const override { return m_text; }
  void AddUniform(const char16_t*, uint32_t, uint32_t) override {}
  int FindUniform(const char16_t*) const override { return -1; }
  int SetUniform(int, uint32_t, const void*, uint32_t) override { return 0; }

 private:
  SSystem::SString m_text;
};

// The scene the records may name, made anew for every input, with its
// mapper installed in the thread's storage.
class NamedScene : public ZorvikFuzz::EntryMapper {
 public:
  NamedScene() {
    root.AddChildSpace(&child);
    child.AddItem(&item);
    item.m_flags = 0x7;
    spin.m_bOwned = 0;
    spin.m_nDuration = 50;
    spin.m_curve.SetLength(4);
    spin.m_curve[0] = spin.m_curve[3] = {1.0, 0.0, 0.0, 0.0};
    child.SetShaderParameter(u"u_level", uniformFloat, &level, 1);
  }

  const float level = 0.5f;
  S3DScene::Space root, child;
  S3DScene::Item item;
  S3DScene::RotationBezier spin;
  IdleShader shader;

 protected:
  std::vector<std::pair<const char16_t*, SSystem::SObject*>> Entries() override {
    return {{u"root", &root}, {u"child", &child}, {u"item", &item}, {u"spin", &spin}, {u"shader", &shader}};
  }
};

std::vector<uint8_t> Written(ZGLObject* object) { return ZorvikFuzz::WrittenRecord(object); }

void RunSpace(S3DScene& scene, S3DScene::Space& space) {
  space.UpdateClassMasks(true);
  space.Update(&scene, 16);
  QuietContext context;
  for (int renderClass = 0; renderClass < S3DScene::classCount; ++renderClass) {
    space.PrepareClass(&scene, renderClass);
    space.Draw(&scene, &context, 0, renderClass, 0, 0);
  }
  space.BuildCollision(&scene, &context, 0xFFFFFFFF);
  space.SetRenderMode(1);
  space.FinishAnimations(&scene);
}

// A frame of a scene holding item (and a camera of its own when item is a
// light).
void RunFrame(S3DScene::Item* item) {
  S3DScene scene;
  scene.SetWorkerLimit(0);
  QuietContext context;
  scene.SetRenderContexts(&context, nullptr, nullptr);
  S3DScene::Camera camera;
  scene.GetRootSpace().AddItem(&camera);
  scene.GetRootSpace().AddItem(item);
  scene.UpdateScene(16);
  auto* own = vkl_cast<S3DScene::Camera>(item);
  if (scene.PrepareFrame(own, 0, nullptr) == 0) {
    scene.Render(&context, -1);
    scene.Render(&context, 1);
    scene.EndFrame();
  }
  const double centre[2] = {320, 240};
  S3DVector direction, origin;
  scene.GetScreenRay(&direction, &origin, centre, own);
  scene.GetRootSpace().DetachAllItems();
}

void Exercise(NamedScene& named, ZGLObject* object) {
  const std::vector<uint8_t> bytes = Written(object);
  if (auto* space = vkl_cast<S3DScene::Space>(object)) {
    space->DetachAllChildSpaces();  // the copy takes them
  }
  SSystem::SMemoryReferenceFile again(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  std::unique_ptr<ZGLObject> copy(ZGLObject::ReadObjectFromStream(&again));
  Check(copy != nullptr);
  Check(Written(copy.get()) == bytes);
  S3DScene scene;
  if (auto* space = vkl_cast<S3DScene::Space>(copy.get())) {
    RunSpace(scene, *space);
    space->DetachAllChildSpaces();
    space->DetachAllItems();
  } else if (auto* timer = vkl_cast<S3DScene::Timer>(object)) {
    S3DScene::Space own;
    for (uint32_t elapsed : {0u, 1u, 17u, 1000u, 0xFFFFFFFFu}) {
      timer->Progress(&scene, &own, elapsed);
    }
    timer->Finish(&scene, &named.child);
  } else if (auto* item = vkl_cast<S3DScene::Item>(object)) {
    named.child.AddItem(item);
    QuietContext context;
    item->Draw(&scene, &context, 0, 0);
    item->BuildCollision(&scene, &context);
    S3DVector position;
    item->GetPosition(position);
    named.child.RemoveItem(item);
    if (vkl_cast<S3DScene::Light>(item) != nullptr || vkl_cast<S3DScene::Camera>(item) != nullptr) {
      RunFrame(item);
    }
  }
  RunSpace(scene, named.root);
}

// The records the seeds hold.
std::vector<std::vector<uint8_t>> SeedRecords(NamedScene& named) {
  std::vector<std::vector<uint8_t>> seeds;
  S3DScene::Space space;
  space.AddChildSpace(&named.root);
  space.AddItem(&named.item);
  space.AddAnimation(&named.spin);
  space.SetCustomShader(&named.shader);
  const float colour[4] = {1, 0.5f, 0.25f, 1};
  space.SetShaderParameter(u"u_colour", uniformVec4, colour, 1);
  space.SetShaderParameter(u"u_map", uniformSampler, nullptr, 1);
  space.m_maskClass = 1u << 15;
  seeds.push_back(Written(&space));
  space.RemoveAllAnimations();
  space.DetachAllChildSpaces();
  space.DetachAllItems();
  S3DScene::Item item;
  item.m_nRenderClass = 12;
  item.m_flags = 0x47;
  seeds.push_back(Written(&item));
  S3DScene::Light light;
  light.SetKind(lightTypeSpot);
  light.SetCastingShadows(true);
  light.m_entry.fpBrightness = 1.0f;
  light.m_entry.vecDirection[2] = 1.0f;
  light.nCascadeCount = 2;
  seeds.push_back(Written(&light));
  S3DScene::Camera camera;
  camera.m_flagsView = S3DScene::Camera::viewOwnAngle | S3DScene::Camera::viewOwnEyes;
  camera.m_vTarget = {1, 2, 3};
  seeds.push_back(Written(&camera));
  auto fill = [&named](S3DScene::Animation& animation) {
    animation.m_nDuration = 100;
    animation.m_nMode = 1;
    animation.m_nRepeatCount = 3;
    animation.m_arraySegmentDurations.Add(40);
    animation.m_arraySegmentDurations.Add(60);
    animation.SetTargetItem(&named.item);
  };
  auto rotation = std::make_unique<S3DScene::RotationBezier>();
  rotation->m_curve.SetLength(7);
  auto angle = std::make_unique<S3DScene::AngleBezier>();
  angle->m_curve.SetLength(4);
  angle->m_matBase.SetIdentity();
  auto zoom = std::make_unique<S3DScene::ZoomBezier>();
  zoom->m_curve.SetLength(4);
  auto move = std::make_unique<S3DScene::MoveBezier>();
  move->m_curve.SetLength(4);
  auto transparency = std::make_unique<S3DScene::TransparencyBezier>();
  transparency->m_curve.SetLength(4);
  transparency->m_curve[3] = 300.0;
  auto colourBezier = std::make_unique<S3DScene::ColorBezier>();
  colourBezier->m_curveMul.SetLength(4);
  colourBezier->m_curveAdd.SetLength(7);
  for (S3DScene::Animation* animation :
       std::initializer_list<S3DScene::Animation*>{rotation.get(), angle.get(), zoom.get(), move.get(),
                                                   transparency.get(), colourBezier.get()}) {
    fill(*animation);
    seeds.push_back(Written(animation));
  }
  S3DScene::LayeredParamBezier layer;
  layer.m_nDuration = 30;
  layer.m_curve.SetLength(4);
  seeds.push_back(Written(&layer));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  ZorvikFuzz::WriteSeedsWhenAsked([] {
    NamedScene named;
    return SeedRecords(named);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) {
    return 0;
  }
  NamedScene named;
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  Check(file.GetPosition() <= size);
  if (object != nullptr) {
    Exercise(named, object.get());
  }
  return 0;
}
