// ZorvikGL::S3DSubCompInstanceSerializer: the item of tag
// "subcomp_instance". It lets a timeline spawn instances of a
// "sub_composition" item named by path: while "create" is on it keeps one
// dynamic instance of that item alive, makes it again up to
// "recreate_limit" times when it ends, removes it when "create" turns off
// with "force_release", and with "track_pos" places it where this item is,
// in this item's colour effect. It draws nothing itself.
//
// The instance belongs to the target; this item keeps only its pointer and
// never uses it unless the target still lists it as a dynamic instance.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

class S3DSubCompositionSerializer;

class ZORVIK_API S3DSubCompInstanceSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DSubCompInstanceSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t { rowSubComp = 19, rowCreate = 20, rowForceRelease = 21, rowTrackPos = 22, rowRecreateLimit = 23 };
  static constexpr uint32_t kSubCompInstanceRowCount = 24;
  static const PARAMETER_DESCRIPTOR_TABLE kSubCompInstanceTable;

  S3DSubCompInstanceSerializer();
  ~S3DSubCompInstanceSerializer() override;
  // The creation function of the "subcomp_instance" tag.
  static VKLObject* CreateObject();

  // Removes the instance from the old target and binds the path anew.
  void BindSubComposition();
  // Places instance where this item is, seen from the target, in this
  // item's colour effect.
  void TrackInstance(Composition* instance);
  // The target when it is a sub-composition item, else null.
  S3DSubCompositionSerializer* GetTarget() const;
  // The stored instance while the target still lists it, else null.
  Composition* GetLiveInstance() const;
  uint32_t GetCreations() const { return m_nCreations; }

  // ---- parameters
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;

  // ---- the item
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  void BroadcastItemEvent(const char16_t* name, int a, int b, int c) override;
  // The frame the composition applies: creation, release and tracking.
  void OnTimelineSeek(double frame, int32_t mode) override;
  // The controllers' update; an instance that stopped playing is removed.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;

 private:
  // Removes the stored instance from the target (which ignores pointers it
  // no longer holds) and forgets it.
  void DropInstance();

  SSystem::SString m_strPath;
  SSystem::SSmartReference<ItemSerializer> m_refTarget;
  Composition* m_pInstance = nullptr;
  bool m_bCreate = true;
  bool m_bForceRelease = false;
  bool m_bTrackPos = true;
  int32_t m_nRecreateLimit = 0;
  uint32_t m_nCreations = 0;
};

}  // namespace ZorvikGL
