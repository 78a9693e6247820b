// Checks arbitrary bytes as instance data: as an instance data text (each
// byte one text unit) read by an instance holder, written and read again;
// as the binary form given to the "instancing" parameters of a
// multi-instance item and a physics instancing controller; and as a scene
// document element read into a composition through a composition manager's
// tag tables (its items and controllers of the instancing kinds among
// them), reset and run for a few frames in a scene with a floor. Nothing may
// overread, leak or hang, and no holder may keep more instances than the
// cap.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_multi_instance_serializer.h"
#include "common/zorvikgl/scene/s3d_physics_instancing_controller.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DItemInstancingSerializer;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

void CheckHolder(const S3DItemInstancingSerializer& holder) {
  const uint32_t cap = SSystem::kMaxComposerInstances;
  if (holder.m_arrayMatrices.GetLength() > cap || holder.m_arrayCollectedMatrices.GetLength() > cap ||
      holder.m_arrayMatrices.GetLength() != holder.m_arrayColours.GetLength() ||
      holder.m_arrayLocal.GetLength() != holder.m_arrayMatrices.GetLength()) {
    std::abort();
  }
}

void ReadAsText(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);
  S3DItemInstancingSerializer holder;
  const bool accepted = holder.SetInstanceData(text.c_str()) == S3DItemInstancingSerializer::loadAccepted;
  CheckHolder(holder);
  const uint32_t count = holder.m_arrayMatrices.GetLength();
  const double turn[4] = {0.5, 0.5, 0.5, 0.5};
  holder.SetRotation(turn);
  holder.UpdateInstanceData();
  S3DItemInstancingSerializer again;
  const bool reread = again.SetInstanceData(holder.m_strInstanceData.GetString()) ==
                      S3DItemInstancingSerializer::loadAccepted;
  if ((accepted && count != 0) != reread || again.m_arrayMatrices.GetLength() != count) {
    std::abort();
  }
}

void ReadAsBinary(const uint8_t* data, size_t size) {
  const auto bytes = static_cast<uint32_t>(size);
  ZorvikGL::S3DMultiInstanceSerializer item;
  const uint32_t row = ZorvikGL::S3DMultiInstanceSerializer::rowInstancing;
  item.SetBinaryParameter(row, data, bytes);
  CheckHolder(*item.GetInstancingSerializer());
  std::vector<uint8_t> out(item.GetBinaryParameter(nullptr, 0, row));
  if (item.GetBinaryParameter(out.data(), static_cast<uint32_t>(out.size()), row) != out.size()) {
    std::abort();
  }
  ZorvikGL::S3DOPhysicsInstancingController physics;
  physics.SetBinaryParameter(ZorvikGL::S3DOPhysicsInstancingController::rowInstancing, data, bytes);
  CheckHolder(physics.GetOwnInstances());
  physics.OnUpdateFrame(nullptr, 0.0, S3DSceneComposer::seekJumpReset);
}

// A slab under everything that falls.
class FloorItem : public S3DScene::Item {
 public:
  FloorItem() {
    m_nRenderClass = S3DScene::classStaticItem1;
    m_flags |= flagCollide;
  }
  void AddCollisionGeometry(S3DScene*, ZorvikGL::S3DRenderBufferInterface* collision) override {
    const float centre[3] = {0, 20, 0}, half[3] = {100, 10, 100};
    static_cast<ZorvikGL::S3DCollision*>(collision)->AddBox(centre, half, 0);
  }
};

void CheckTree(ItemSerializer& item, S3DScene& scene, unsigned depth) {
  if (auto* instancing = vkl_cast<ZorvikGL::S3DInstancingItemInterface>(&item)) {
    CheckHolder(*instancing->GetInstancingSerializer());
  }
  item.OnPrepareClass(&scene, S3DScene::classPrerender);
  item.GetModel();
  if (depth > 8) {
    return;
  }
  for (uint32_t i = 0; i < item.GetChildCount(); ++i) {
    if (ItemSerializer* child = item.GetChild(i)) {
      CheckTree(*child, scene, depth + 1);
    }
  }
}

void ReadAsDocument(const uint8_t* data, size_t size) {
  SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  S3DSceneComposer::CompositionInfo info;
  if (!ZorvikFuzz::ReadCompositionInfo(document, info)) {
    return;
  }
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer composer(&manager);
  S3DScene scene;
  FloorItem floor;
  scene.GetRootSpace().AddItem(&floor);
  std::unique_ptr<Composition> composition(composer.CreateComposition(&info, nullptr, false));
  if (composition == nullptr) {
    std::abort();
  }
  scene.GetRootSpace().AddChildSpace(composition.get());
  composition->ResetTimeline();
  composition->m_flagPlaying = true;
  for (int frame = 0; frame < 4; ++frame) {
    scene.UpdateScene(16);
    scene.CollisionStep();
    CheckTree(*composition, scene, 0);
  }
  composition->ResetTimeline();
  scene.CollisionStep();
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  composition.reset();
  scene.GetRootSpace().DetachAllItems();
  if (scene.GetPhysicsScene().GetActors().GetLength() != 0) {
    std::abort();  // a deleted controller left its bodies behind
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  ReadAsText(bytes.data(), size);
  ReadAsBinary(bytes.data(), size);
  ReadAsDocument(bytes.data(), size);
  return 0;
}
