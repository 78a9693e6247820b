// ZorvikGL::S3DOPhysicsInstancingController: the controller of tag
// "physics_instance". Attached to an instancing item, it turns the
// instances of its own instance list into rigid bodies at every reset of
// the composition, lets the scene's physics step move and turn them, and
// contributes their current poses to the item every frame. Bodies may be
// removed when they leave a valid box; removals and new bodies can be
// announced to the item's potential-instancing controllers
// ("reflect_instance"). The bodies' shape for being hit (sphere, box or the
// item's model as a mesh) and the points by which they touch other objects
// are configured here; the physics itself belongs to the physics scene.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_physics_dynamic_instancing_interface.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DOPhysicsInstancingController : public S3DSceneComposer::Controller,
                                                   public S3DOPhysicsDynamicInstancingInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DOPhysicsInstancingController, S3DSceneComposer::Controller,
                            S3DOPhysicsDynamicInstancingInterface)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowInstancing = 0, rowRotation, rowZoom, rowReflect, rowNoRotation, rowNoMove, rowWeight, rowRotWeight,
    rowVolume, rowStillFriction, rowResistance, rowElasticity, rowActorCollision, rowShape, rowCenter, rowRadius,
    rowSize, rowMarkerType, rowFootMarker, rowClassMask, rowValidBox, rowValidMin, rowValidMax
  };
  static const char16_t* const kShapeNames[3];
  static const char16_t* const kMarkerKindNames[5];

  S3DOPhysicsInstancingController();
  ~S3DOPhysicsInstancingController() override;
  // The creation function of the "physics_instance" tag.
  static VKLObject* CreateObject();

  S3DItemInstancingSerializer& GetOwnInstances() { return m_own; }
  const SSystem::SArray<ColliderPoint>& GetColliderPoints() const { return m_properties.points; }
  bool HasMeshCollider() const { return m_properties.meshCollider != nullptr; }

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // As the multi-instance item's "instancing": header and record, sizes
  // counted in 64 bits, within the cap.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the bodies
  // An actor bound to the owning item.
  S3DPhysicsScene::Actor* CreateActor() override;
  // RemoveInstanceEntry, announced when "reflect_instance" is on.
  virtual void RemoveInstance(uint32_t index);
  // The position of the first body in the item's collected instances.
  uint32_t GetInstanceIndexOffset();
  void RebuildColliderPoints();
  // The collider points of a box: one of the smallest half size at the
  // centre, then eight inset corners.
  static void AddBoxColliderPoints(SSystem::SArray<ColliderPoint>& points, const float centre[3],
                                   const float half[3]);
  // At most 24 vertices spread over the directions from the origin.
  static void AddMeshColliderPoints(SSystem::SArray<ColliderPoint>& points, const S3DVertexPosition* positions,
                                    unsigned count);

  // ---- hooks
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // The reset (mode 3) replaces every body by one per own instance.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;
  // The collision preparation: shape, points, valid box, registration.
  void OnBuildCollision(S3DScene* scene, ItemSerializer* item, S3DRenderBufferInterface* collision) override;

 private:
  void Reset(ItemSerializer* item);
  void UpdateOffset();
  S3DItemInstancingSerializer* ItemInstancing(ItemSerializer* item) const;
  S3DVertexBufferInterface* ItemModel() const;
  void RefreshMeshCollider();

  S3DItemInstancingSerializer m_own;
  bool m_flagReflect = false;
  S3DFloatMatrix m_rotation;
  float m_zoom[3] = {1.0f, 1.0f, 1.0f};
  bool m_flagShapeChanged = false;
  bool m_flagPointsChanged = false;
  bool m_flagValidBox = false;
  float m_validMin[3] = {0.0f, 0.0f, 0.0f};
  float m_validMax[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_nMarkerKind = -1;
  SSystem::SString m_strFootMarker;
  S3DVertexBufferInterface* m_pCachedModel = nullptr;
  S3DCollision m_collision;
};

}  // namespace ZorvikGL
