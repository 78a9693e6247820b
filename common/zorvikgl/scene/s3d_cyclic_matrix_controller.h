// ZorvikGL::S3DCyclicMatrixController: the controller of tag
// "cyclic_matrix". Every frame it spins its item about a chosen axis at a
// constant angular speed, optionally turns it to face the camera or to
// follow its direction of travel, applies a fixed base rotation and, given
// a path of two records or more, moves the item along the path in a loop
// that restarts or runs back and forth, by time or at a position set by
// hand. The rotation may go to the item's whole instance group instead of
// the item.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"

namespace ZorvikGL {

class ZORVIK_API S3DCyclicMatrixController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DCyclicMatrixController, S3DSceneComposer::Controller)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t {
    rowAxisType = 0,
    rowDynamicRotation = 1,
    rowAxisVector = 2,
    rowBaseRotation = 3,
    rowRotateInstances = 4,
    rowStartAngle = 5,
    rowSpeed = 6,
    rowBasePosition = 7,
    rowFollowCurve = 8,
    rowBackAndForth = 9,
    rowManual = 10,
    rowPathPosition = 11,
    rowLoopTime = 12,
    rowPath = 13
  };
  enum : int32_t { dynamicNone = 0, dynamicByCamera = 1, dynamicAlongTangent = 2 };
  static const char16_t* const kDynamicNames[3];

  S3DCyclicMatrixController();
  ~S3DCyclicMatrixController() override;
  // The creation function of the "cyclic_matrix" tag.
  static VKLObject* CreateObject();

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // Selector values named exactly (others leave them), or the path's text.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The axis vector only for the vector axis; the loop, position, time and
  // path rows only while the item follows the curve.
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // Advances the angle (and, unless placed by hand, the clock) and applies
  // the transform to a common item serializer.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // The reset (mode 3) restarts angle and clock and applies at once; other
  // modes put the clock at the hand-set position when there is one.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;

  double GetAngle() const { return m_dAngle; }
  double GetClock() const { return m_dClock; }
  const S3DVector& GetTravelDirection() const { return m_vTravel; }
  const S3DEncodedTransformArray& GetPath() const { return m_path; }

 private:
  void ApplyTransform(S3DScene* scene, ItemSerializer* item);
  // The path position of the item; the travel direction follows the
  // tangent when facing along it.
  void ApplyPathPosition(S3DSceneComposer::CommonSerializer& common);
  // R × (the turn of the reference axis onto the facing direction).
  void ApplyDynamicRotation(S3DScene* scene, ItemSerializer* item, S3DMatrix& rotation) const;
  static void RotateInstances(ItemSerializer* item, const S3DMatrix& rotation);

  bool m_bRotateInstances = false;
  S3DVector m_vBasePosition{0.0, 0.0, 0.0};
  S3DMatrix m_matBase;
  int32_t m_nAxisType = 1;
  int32_t m_nDynamic = dynamicNone;
  S3DVector m_vAxis{0.0, 0.0, 1.0};
  double m_dStartAngle = 0.0;
  double m_dSpeed = 0.0;
  double m_dAngle = 0.0;
  bool m_bFollowCurve = false;
  bool m_bBackAndForth = true;
  bool m_bManual = false;
  double m_dPathPosition = 0.0;
  double m_dLoopTime = 10.0;
  double m_dClock = 0.0;
  S3DEncodedTransformArray m_path;
  S3DVector m_vTravel{0.0, 0.0, 1.0};
};

}  // namespace ZorvikGL
