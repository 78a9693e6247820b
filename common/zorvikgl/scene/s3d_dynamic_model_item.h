// ZorvikGL::S3DDynamicModelItem: the scene item that shows an animated
// model. Every frame it advances its pose animators, and before the model
// is drawn it applies them (lowest priority first), runs the bone physics
// after the item's motion through the scene (with sway and drift) against
// the scene's collision or the model's own bone-collider markers, and
// refreshes the skinning matrices when it draws. A model that is no model
// buffer is drawn as the model item draws it, with no animators, physics
// or marker collision.
//
// S3DDynamicModelItem::PoseListener hears of pose updates and of animators
// added and removed (borrowed; the item never deletes it).
//
// Locks: the animator array changes under the item's scene lock (the
// scene's frame lock, or the engine-wide mutex out of a scene), which is
// recursive, so that a finishing animator may insert its successor from
// inside the update. Poses, physics, the bone collision and the skinning
// matrices are changed under the model's lock. Where both are needed (the
// bone update, a physics reset) the scene lock is taken first and the
// model's lock inside it, the order of a thread that draws under the
// scene's frame lock; no code holds two models' locks.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_pose_animator_set.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"

namespace ZorvikGL {

class S3DModelBuffer;
class S3DPoseAnimator;

class ZORVIK_API S3DDynamicModelItem : public S3DScene::ModelItem, public S3DPoseAnimatorSet {
  VKL_DECLARE_RUNTIME_CLASS(S3DDynamicModelItem, S3DScene::ModelItem)

 public:
  using PoseAnimator = S3DPoseAnimator;

  class ZORVIK_API PoseListener {
   public:
    virtual ~PoseListener() = default;
    virtual void OnPoseUpdated(S3DDynamicModelItem* item) = 0;
    virtual void OnAnimatorAdded(S3DDynamicModelItem* item, PoseAnimator* animator) = 0;
    // reason: poseAnimatorFinished or poseAnimatorReleased.
    virtual void OnAnimatorRemoved(S3DDynamicModelItem* item, PoseAnimator* animator, int32_t reason) = 0;
  };

  // Physics flags.
  static constexpr uint32_t physicsIgnoreRotation = 0x1;
  static constexpr uint32_t physicsSway = 0x2;
  static constexpr uint32_t physicsSceneCollision = 0x100;

  S3DDynamicModelItem();
  // ReleaseModel, then the bone collision and the array go.
  ~S3DDynamicModelItem() override;

  const char* GetClassName() const override;

  // Advances the animators (when animate is on and a model buffer is set;
  // the finished ones are told to the listener and deleted) and tells the
  // listener and the scene of the new pose; accumulates the physics clock.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // UpdateBones when a model buffer is set.
  void PrepareFrame(S3DScene* scene) override;
  // The model item's collision; with scene collision on, the bone-collider
  // markers as one collider of the scene's collision in the classes they
  // take.
  void AddCollisionGeometry(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  // The skinning matrices refreshed when dirty and the model drawn, all
  // under the model's lock.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;
  // As the model item; a model buffer also gets per-frame updates and
  // reports its bones' scene transforms through this item.
  void SetModel(S3DVertexBufferInterface* model) override;
  // The collision model's mesh, then the markers of the selected kinds.
  void BuildCollisionModel() override;
  // The model item's record; a model buffer read back is taken as
  // SetModel takes it (the flags read stay otherwise).
  int ReadObject(SSystem::SFileInterface* file) override;

  // Tells the listener of every animator's release and deletes them, then
  // drops the model and the collision model.
  virtual void ReleaseModel();
  // The physics back to rest at the item's present place.
  virtual void ResetPhysics();
  virtual void NotifyPoseUpdated();
  void NotifyAnimatorAdded(PoseAnimator* animator) override;
  void NotifyAnimatorRemoved(PoseAnimator* animator, int32_t reason) override;
  // Under the scene lock and the model's: the root transform reset, the
  // animators applied, the physics stepped by the elapsed time (after a
  // requested reset, with its warm-up steps); the elapsed time then starts
  // again.
  virtual void UpdateBones(S3DModelBuffer* model);
  virtual bool HasPhysicsBones(S3DModelBuffer* model) const;
  // The animators applied in ascending priority (the scene lock held).
  virtual void ApplyAnimators(S3DModelBuffer* model);
  // One physics step of the elapsed time (at most 0.1 s).
  virtual void SimulatePhysics(S3DModelBuffer* model);

  // The scene lock of the item, recursive.
  int LockAnimators() override;
  void UnlockAnimators() override;

  // The model as a model buffer, or null.
  S3DModelBuffer* GetModelBuffer() const;
  S3DCollision& GetBoneCollision() { return m_collisionBone; }

  S3DMatrix m_matCurrent;
  S3DVector m_vCurrent{0.0, 0.0, 0.0};
  S3DMatrix m_matPrevious;
  S3DVector m_vPrevious{0.0, 0.0, 0.0};
  S3DVector m_vAcceleration{0.0, 0.0, 0.0};
  // The drift of a step in which no time elapsed.
  S3DVector m_vDriftVelocity{0.0, 0.0, 0.0};
  // Milliseconds since the last physics step.
  uint32_t m_nElapsed = 0;
  uint8_t m_bAnimate = 1;
  uint8_t m_bPhysicsClock = 1;
  uint8_t m_bResetRequest = 0;
  uint32_t m_nWarmUpSteps = 0;
  // Seconds per warm-up step (counted as 1 ms to 0.1 s).
  double m_rWarmUpStep = 0.033;
  uint32_t m_nPhysicsFlags = physicsSway;
  double m_rMotionScale = 1.0;
  double m_rDriftFactor = 0.25;
  double m_rSwayAmplitude[2] = {1.0, 1.5};
  double m_rSwayPeriod[2] = {5.0, 3.0};
  double m_rTravelled = 0.0;
  PoseListener* m_pPoseListener = nullptr;
  // Bits 0–4: the marker kinds BuildCollisionModel adds.
  uint32_t m_nMarkerKinds = 0;

 private:
  // The item's global transformation under the model's root transform.
  void MeasureFrame(S3DModelBuffer* model, S3DMatrix& matrix, S3DVector& position);
  // The current frame from a measured one: the identity for the matrix
  // with ignore-rotation, the position scaled by the motion scale.
  void TakeFrame(const S3DMatrix& matrix, const S3DVector& position);
  // The bone collision emptied and refilled with the bone-collider markers
  // in the default classes given: how many were added (their classes in
  // bits).
  unsigned RebuildBoneCollision(S3DModelBuffer* model, uint32_t classes, uint32_t* bits);
  // The motion of this step with its sway.
  S3DVector SwayedMotion(const S3DVector& motion, double distance) const;
  // After the model changed from previous: the per-frame flags and the
  // bones' report through this item follow the model.
  void AdoptModel(S3DModelBuffer* previous);
  // The model no longer reports its bones through this item.
  void ReleaseModelBuffer(S3DModelBuffer* model);
  // The warm-up steps after a reset.
  void WarmUp(S3DModelBuffer* model);

  S3DCollision m_collisionBone;
};

}  // namespace ZorvikGL
