// ZorvikGL::S3DCommonEffectorItemSerializer: the base of the effect items, scene
// items that draw nothing themselves but carry a post-effector. The item is
// a preparation item (render class 2): every frame in which its class-2
// preparation finds it visible, it hands its effector to the scene, after
// the post-process stage ("above"), after the classes "effect1" and
// "effect2" ("below") or over the picture of its parent layered space
// ("local_space"), each list kept in ascending layer order with equal
// orders in the order the items were prepared. The scene empties those
// lists every frame, so hiding the item takes its effect out of the next
// frame and nothing else needs undoing.
//
// Each derived item holds its effector as a further base part of the same
// object and points m_pEffector at it; class questions then also answer
// for the effector's chain.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DCommonEffectorItemSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DCommonEffectorItemSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  enum : uint32_t { rowEffectorClass = 19, rowEffectorPriority = 20 };
  static constexpr uint32_t kEffectorRowCount = 21;
  enum : int32_t { placeAbove = 0, placeBelow = 1, placeLocalSpace = 2 };
  static constexpr int32_t kPlacementCount = 3;
  static const char16_t* const kPlacementNames[kPlacementCount];
  // Rows 19 and 20 below the item table: the parent of every effect item's
  // own table.
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kEffectorTable;

  S3DCommonEffectorItemSerializer(const char16_t* tag, const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE* table);
  ~S3DCommonEffectorItemSerializer() override;

  S3DScene::Effector* GetEffector() const { return m_pEffector; }
  int32_t GetPlacement() const { return m_nPlacement; }

  // The effector's float field of a scalar row as a double; the other
  // rows as the item has them.
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // The layer order of the effector (nothing without one).
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // An unknown placement name keeps the placement.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // "visible", "camera_space" and every row from 18 on.
  bool IsParameterValidation(uint32_t index) override;
  // "基本設定", then "効果設定" (the derived items name category 1 their way).
  const char16_t* GetCategoryName(uint32_t category) override;

  // In place of the controllers' fan-out: the effector registration of
  // class 2.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;

 protected:
  // The index of text among count names, or −1.
  static int32_t FindName(const char16_t* const* names, int32_t count, const char16_t* text);
  // The effector's float field that a scalar row reads and writes, or null.
  virtual float* ScalarField(uint32_t index) { return nullptr; }
  static void ListNames(const char16_t* const* names, int32_t count, SSystem::SObjectArray<SSystem::SString>& out);

  S3DScene::Effector* m_pEffector = nullptr;
  int32_t m_nPlacement = placeAbove;
};

}  // namespace ZorvikGL
