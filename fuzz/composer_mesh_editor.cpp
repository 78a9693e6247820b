// Checks scene-document elements of the "mesh_editor" kind: the bytes are
// read as a document into a composition through a composition manager's tag
// tables (the document policy: no scripts), and every mesh editor item of it
// is refreshed once in a scene, its collision registered and its slots
// drawn, and then again after each of its bone and baking commands. Nothing may overread, leak or hang; no edited mesh may hold more
// patches, and no slot more vertices, than the caps allow (a subdivided
// build makes at most four drawn vertices per subdivided point).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "composer_fuzz_support.h"
#include "engine_fuzz_support.h"
#include "fuzz_check.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DMeshEditorSerializer;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;

void CheckItem(S3DMeshEditorSerializer& item) {
  FUZZ_CHECK(item.GetMeshHolder().GetPatchCount() <= SSystem::kMaxMeshEditorPatches);
  for (uint32_t slot = 0; slot < S3DMeshEditorSerializer::kSlots; ++slot) {
    FUZZ_CHECK(item.GetSlotBuffer(slot)->CountOfTotalVertices() <= 4 * SSystem::kMaxSubdividedMeshVertices);
  }
}

void RefreshOnce(S3DMeshEditorSerializer& item, S3DScene& scene) {
  item.PrepareFrame(&scene);
  item.OnPrepareClass(&scene, S3DScene::classPrerender);
  item.OnPrepareClass(&scene, S3DScene::classPrerender2);
  ZorvikGL::S3DCollision collision;
  item.OnBuildCollision(&scene, &collision);
  FUZZ_CHECK(collision.GetBatchDepth() == 0);
  item.OnRender(&scene, nullptr, 0, 0);
  CheckItem(item);
}

// The bone and baking commands, as a script may run them on what the
// document holds, each followed by a refresh.
void RunCommands(S3DMeshEditorSerializer& item, S3DScene& scene) {
  for (uint32_t row : {uint32_t(S3DMeshEditorSerializer::rowBoneMatrixMap),
                       uint32_t(S3DMeshEditorSerializer::rowBoneNormalizeWeight),
                       uint32_t(S3DMeshEditorSerializer::rowBoneOptimizeWeight),
                       uint32_t(S3DMeshEditorSerializer::rowBoneAutoMap),
                       uint32_t(S3DMeshEditorSerializer::rowBakeInstanceToMesh),
                       uint32_t(S3DMeshEditorSerializer::rowBoneClearMap)}) {
    item.SetBooleanParameter(row, true);
    FUZZ_CHECK(!item.GetBooleanParameter(row));
    RefreshOnce(item, scene);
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
  std::unique_ptr<Composition> composition(composer.CreateComposition(&info, nullptr, false));
  if (composition == nullptr) {
    std::abort();
  }
  scene.GetRootSpace().AddChildSpace(composition.get());
  SSystem::SPointerArray<ItemSerializer> items;
  composition->ListItemsOfClass(items, &S3DMeshEditorSerializer::m_RuntimeClass);
  for (ItemSerializer* item : items) {
    if (auto* editor = vkl_cast<S3DMeshEditorSerializer>(item)) {
      RefreshOnce(*editor, scene);
      RunCommands(*editor, scene);
    }
  }
  scene.GetRootSpace().RemoveChildSpace(composition.get());
  composition.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 15) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  ReadAsDocument(bytes.data(), size);
  return 0;
}
