// ZorvikGL::S3DPoseAnimator: the base of the animators that play poses on a
// model over time, registered under the class name
// "ZorvikGL::S3DDynamicModelItem::PoseAnimator" (the animated model item
// takes it in as its PoseAnimator). An animator lives in an
// S3DPoseAnimatorSet, which advances it every frame, applies it in priority
// order (lower first, so later ones are applied over earlier ones) and
// deletes it once it reports that it has finished.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class S3DModelBuffer;
class S3DPoseAnimatorSet;

// Animator flags: either bit makes a stopped animator finish.
inline constexpr uint32_t poseAnimatorAutoRemove = 0x3;

class ZORVIK_API S3DPoseAnimator : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DPoseAnimator, SSystem::SObject)

 public:
  S3DPoseAnimator() = default;
  ~S3DPoseAnimator() override;

  const char* GetClassName() const override;
  // Moves the animator on by milliseconds in the set that owns it: true
  // when it has finished (here at once).
  virtual bool Advance(S3DPoseAnimatorSet* owner, uint32_t milliseconds);
  // Applies the animator's pose to model (nothing here).
  virtual void Apply(S3DModelBuffer* model);
  virtual void StopAtEnd();
  virtual void Pause();
  virtual bool IsAutoRemove() const { return (flags & poseAnimatorAutoRemove) != 0; }
  // A new animator with the same priority, flags and weight.
  virtual S3DPoseAnimator* Clone() const;

  int32_t priority = 0;
  uint32_t flags = 0;
  double weight = 1.0;

 protected:
  void CopyBaseFieldsTo(S3DPoseAnimator& other) const;
};

}  // namespace ZorvikGL
