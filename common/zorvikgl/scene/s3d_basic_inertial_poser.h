// ZorvikGL::S3DBasicInertialPoser: the simulation of swinging bones (hair,
// tails, ribbons). The tip of each target bone is a point on a damped
// spring: it lags when the item turns or the animation moves the bone, is
// pulled back toward its animated place, may leave it only within a cone
// of the free angle, and keeps the handle's length. The result is written
// into the bone's local rotation after the animation, every step.
//
// A step integrates the tip by explicit Euler with the velocity of the
// previous step; the inertial term is the difference between a low-pass
// filtered tip velocity and the present one. Only rotation (of the item
// and of the model's root) and the bones' own motion inside the model move
// the tips: the item's translation does not.
//
// The damping base (1 − attenuation) is taken from attenuation clamped to
// 0 … 1, so that a stored value above 1 cannot raise a negative number to
// a fractional power; the stored value stays as it was given.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {

class S3DModelBoneSpace;
class S3DModelBuffer;

class ZORVIK_API S3DBasicInertialPoser {
 public:
  struct BoneState {
    S3DVector tip;               // in the bone's own (animated) frame
    S3DVector velocity;          // in the rotation-only frame of the step
    S3DVector reserved;
    S3DVector smoothedVelocity;  // low-pass filtered tip velocity
    S3DMatrix previousRotation;  // the bone's model-space rotation last step
    S3DVector previousPosition;
    int32_t reservedWord;
    S3DVector reservedVector;
    S3DMatrix localRotation;  // the local rotation the last step produced
  };

  S3DBasicInertialPoser();
  ~S3DBasicInertialPoser();
  S3DBasicInertialPoser(const S3DBasicInertialPoser&) = delete;
  S3DBasicInertialPoser& operator=(const S3DBasicInertialPoser&) = delete;

  unsigned GetTargetCount() const { return m_arrayNames.GetLength(); }
  // Name i, or null when unset.
  const SSystem::SString* GetTargetName(unsigned index) const;
  // The name, bone and state arrays cut or grown to count.
  void SetTargetCount(unsigned count);
  // Sets name i, growing the arrays to hold it; with a bound model the
  // name is resolved at once (null when the model lacks it).
  void SetTargetName(unsigned index, const char16_t* name);
  S3DModelBuffer* GetBoundModel() const { return m_pModel; }
  S3DModelBoneSpace* GetTargetBone(unsigned index) const;
  const BoneState* GetTargetState(unsigned index) const;

  // Resolves the names in model, unless it is the bound one and force is
  // off. The states are kept.
  void BindModel(S3DModelBuffer* model, bool force);
  // The next step takes the present pose as rest.
  void RequestInitialisation();
  void AddElapsedTime(double seconds) { m_rElapsed += seconds; }
  double GetElapsedTime() const { return m_rElapsed; }

  // One step: the item's global transformation and the model's root
  // rotation of this frame.
  void Step(const S3DMatrix& itemRotation, const S3DVector& itemPosition, const S3DMatrix& rootRotation);

  double m_rFreeAngle = 5.0;  // degrees
  double m_rAttenuation = 0.2;
  double m_rHardness = 0.05;
  double m_rEffect = 0.3;

 protected:
  void Initialise(const S3DMatrix& itemRotation, const S3DVector& itemPosition);
  // The step of one bone at its global transformation (G, p) in the model,
  // with the damping factor of this step's length.
  void StepBone(BoneState& state, const S3DModelBoneSpace& bone, const S3DMatrix& G, const S3DVector& p, double dt,
                double damping);
  // The global transformation of bone's parent: the one last left by the
  // step when last is that parent, else walked up the chain (the identity
  // under the model's bones).
  static void ParentTransform(const S3DModelBoneSpace& bone, const S3DModelBoneSpace* last, const S3DMatrix& lastMatrix,
                              const S3DVector& lastPosition, S3DMatrix& outMatrix, S3DVector& outPosition);
  // The bone of name in the bound model, or null.
  S3DModelBoneSpace* Resolve(const SSystem::SString* name) const;

  SSystem::SObjectArray<SSystem::SString> m_arrayNames;
  S3DModelBuffer* m_pModel = nullptr;
  SSystem::SArray<S3DModelBoneSpace*> m_arrayBones;
  SSystem::SArray<BoneState> m_arrayStates;
  S3DMatrix m_matFrame{};
  S3DVector m_vFrame{0.0, 0.0, 0.0};
  S3DMatrix m_matPreviousFrame{};
  S3DVector m_vPreviousFrame{0.0, 0.0, 0.0};
  S3DVector m_vReserved[2] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  bool m_bNeedsInitialisation = true;
  double m_rElapsed = 0.0;
};

}  // namespace ZorvikGL
