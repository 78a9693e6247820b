// ZorvikGL::S3DSceneComposer::ItemCommonSerializer: a common serializer
// linked to a scene item. It adds "item_class" (the item's render class by
// name) and "render_priority", answers where the item stands through the
// space serializer that owns it, and feeds the controllers into the item:
// their extra class masks (while one of them takes the prepare-class,
// render or draw hooks) and their per-frame needs (item flag 0x4 from the
// first timeline seek at which one asks for per-frame updates). The masks
// and the flag are only ever added, never taken back.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ItemCommonSerializer : public S3DSceneComposer::CommonSerializer {
  VKL_DECLARE_RUNTIME_CLASS(ItemCommonSerializer, S3DSceneComposer::CommonSerializer)

 public:
  enum : uint32_t { rowItemClass = 17, rowRenderPriority = 18 };
  static constexpr uint32_t kItemRowCount = 19;

  // Rows 17 and 18 below the common table: the parent of every item's
  // own table.
  static const PARAMETER_DESCRIPTOR_TABLE kItemTable;
  // The names of the render classes 0 to 21.
  static const char16_t* const kRenderClassNames[S3DScene::classCount];

  ItemCommonSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  ~ItemCommonSerializer() override;

  // The linked item, or null.
  S3DScene::Item* GetItem() const { return m_pItem; }

  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // The render priority, stored without a range check.
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // The render class whose name equals text exactly; an unknown name keeps
  // the class.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Also points the item's listener value at the identity text.
  void SetItemIdentity(const char16_t* identity) override;
  // The render-state override rows (7 to 10) are not used by items.
  bool IsParameterValidation(uint32_t index) override;

  SpaceSerializer* GetParentSpaceSerializer() override;
  Composition* GetComposition() override;
  S3DScene* GetScene() override;
  void GetParentTransformation(S3DMatrix& matrix, S3DVector& position) override;
  void GetItemTransformation(S3DMatrix& matrix, S3DVector& position) override;
  void GetColorEffect(ZGLColorEffect* out) override;
  // The base update, then the controllers' class mask into the item's.
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;
  // Every enabled controller told, then the mask rule and, when one needs
  // per-frame updates, the item's flag 0x4.
  void OnTimelineSeek(double frame, int32_t mode) override;

  // ---- CommonSerializer over the item
  const S3DScene::TransformRecord& GetTransformRecord() override;
  S3DScene::TransformRecord& GetWritableTransformRecord() override;
  bool IsVisible() override;
  void SetVisible(bool visible) override;
  uint32_t GetItemFlags() override;
  void SetItemFlags(uint32_t flags) override;
  void ApplyRotationZoom() override;

  // The index of a render class name, or −1.
  static int32_t FindRenderClass(const char16_t* name);

 protected:
  // Links item as the scene object and its listener to this serializer.
  void LinkItem(S3DScene::Item* item);
  // The controllers' class mask into the item's extra mask when one of
  // them takes the hooks of flags.
  void AddControllerClasses(uint32_t flags);

  S3DScene::Item* m_pItem = nullptr;
  // Stands in for a missing item, so that the record accessors always
  // answer: made by the first writable access without an item (every item
  // would carry it otherwise, and hardly any serializer lacks its item).
  std::atomic<S3DScene::TransformRecord*> m_pRecordSpare{nullptr};  // owned
};

}  // namespace ZorvikGL
