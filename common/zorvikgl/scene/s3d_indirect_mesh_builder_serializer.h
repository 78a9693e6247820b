// ZorvikGL::S3DIndirectMeshBuilderSerializer: the item of tag
// "mesh_indirect". It carries generators but no buffers: in every pre-render
// pass it runs them into the buffers of the "mesh_buffer" item that
// "mesh_target" names, inside that item's lock, placed at this item's
// position, orientation and size relative to the target and tinted by this
// item's colour effect and transparency. Many such items can feed one mesh
// buffer, which is drawn once.
//
// Only a target in the dynamic mode is fed: it refills its buffers in every
// refresh, before the pre-render pass. A static or updatable target keeps
// its buffers across frames, so feeding it would grow them without end;
// such a target gets nothing, with one trace line per target.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DIndirectMeshBuilderSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DIndirectMeshBuilderSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;

  enum : uint32_t { rowMeshTarget = 19 };
  static constexpr uint32_t kIndirectRowCount = 20;
  static const PARAMETER_DESCRIPTOR_TABLE kIndirectTable;

  S3DIndirectMeshBuilderSerializer();
  ~S3DIndirectMeshBuilderSerializer() override;
  // The creation function of the "mesh_indirect" tag.
  static VKLObject* CreateObject();

  const SSystem::SString& GetTargetPath() const { return m_strTarget; }
  // What the path named at the last resolution (of any class), or null.
  ItemSerializer* GetTarget() const { return m_refTarget.Get(); }
  // Finds the item of the path in the item's composition; an empty path
  // clears the target and succeeds; false when nothing is found.
  bool ResolveTarget();
  // t = 256 − α − (α >> 7) of the multiplier's alpha α (255 gives 0, 0
  // gives 256).
  static unsigned TransparencyOf(uint32_t multiplier);

  const char16_t* GetCommandParameter(uint32_t index) override;
  // "mesh_target": a path that differs is stored and resolved at once.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // "mesh_target": the paths of the composition's mesh buffer items.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The base's behaviour; flag 0x4 resolves the target, and a failed
  // resolution adds it to the result.
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  // The pre-render pass builds into the target; then the base's fan-out.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;

 private:
  void BuildIntoTarget(S3DScene* scene);

  SSystem::SString m_strTarget;
  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  // The last target refused for its mode (traced once).
  const void* m_pRefusedTarget = nullptr;
};

}  // namespace ZorvikGL
