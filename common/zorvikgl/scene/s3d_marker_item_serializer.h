// ZorvikGL::S3DMarkerItemSerializer: the item of tag "marker", a place in a
// composition: a plain position, or a collision shape (a sphere, a box or a
// tube) in the item's own coordinates that other items collide with, bone
// tips among them. It draws nothing. A marker of collider class c (0 … 15
// for bones, which name the classes they ignore by a mask) stamps collision
// class c on its shape; class −1 leaves the collision's class word as it
// is. The model export and scripts read what the marker types other than
// "position" mean; here they all collide.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DMarkerItemSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DMarkerItemSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum : uint32_t {
    rowMarkerType = 19,
    rowShapeType,
    rowColliderClass,
    rowDirection,
    rowRadius,
    rowLength,
  };
  static constexpr uint32_t kMarkerRowCount = 25;
  static const PARAMETER_DESCRIPTOR_TABLE kMarkerTable;

  enum MarkerType : uint32_t { markerPosition, markerBoneCollider, markerCollision, markerCollider, markerEffector };
  enum ShapeType : uint32_t { shapeSphere, shapeCube, shapeTube };
  static constexpr uint32_t kMarkerTypeCount = 5;
  static constexpr uint32_t kShapeTypeCount = 3;

  S3DMarkerItemSerializer();
  ~S3DMarkerItemSerializer() override;
  // The creation function of the "marker" tag.
  static VKLObject* CreateObject();

  uint32_t GetMarkerType() const { return m_nMarkerType; }
  uint32_t GetShapeType() const { return m_nShapeType; }

  // The shape, added to the scene's collision in the item's frame.
  void OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // Marker and shape names compare exactly; one that matches nothing
  // changes nothing. "position" takes the collide flag away, any other
  // type gives it.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Only the rows the marker's type and shape use.
  bool IsParameterValidation(uint32_t index) override;
  // "基本設定" and "マーカー".
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  uint32_t m_nMarkerType = markerBoneCollider;
  uint32_t m_nShapeType = shapeSphere;
  int32_t m_nColliderClass = -1;
  S3DVector m_vDirection{0.0, 0.0, 1.0};
  double m_fRadius = 1.0;
  double m_fLength = 1.0;
};

}  // namespace ZorvikGL
