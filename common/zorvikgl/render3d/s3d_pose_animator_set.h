// ZorvikGL::S3DPoseAnimatorSet: the pose animators of one animated model, in
// the order they are applied. The set owns its animators. Every frame the
// owner advances them (finished ones are told to the owner and deleted)
// and applies them to the model in ascending priority; a chained animator
// enters the set in front of the first one of its priority or above.
//
// Locks: the array changes under the owner's animator lock, recursive, so
// that an animator may add its successor from inside its own Advance. Here
// it is the engine-wide mutex; the scene item that shows the model takes
// its scene's frame lock instead.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace ZorvikGL {

class S3DModelBuffer;
class S3DPoseAnimator;

// Why an animator left its set.
inline constexpr int32_t poseAnimatorFinished = 0;
inline constexpr int32_t poseAnimatorReleased = 3;

class ZORVIK_API S3DPoseAnimatorSet {
 public:
  S3DPoseAnimatorSet() = default;
  // Deletes the animators (without telling anyone).
  virtual ~S3DPoseAnimatorSet();
  S3DPoseAnimatorSet(const S3DPoseAnimatorSet&) = delete;
  S3DPoseAnimatorSet& operator=(const S3DPoseAnimatorSet&) = delete;

  // The animator lock (recursive): 0 when taken.
  virtual int LockAnimators();
  virtual void UnlockAnimators();
  // What the owner hears: an animator added or removed, the pose updated.
  virtual void NotifyAnimatorAdded(S3DPoseAnimator* animator);
  virtual void NotifyAnimatorRemoved(S3DPoseAnimator* animator, int32_t reason);

  // Appends animator (owned from now on).
  void AddAnimator(S3DPoseAnimator* animator);
  // Puts animator in front of the first one whose priority is at least its
  // own (at the end when none is) and tells the owner.
  void InsertAnimator(S3DPoseAnimator* animator);
  // Advances every animator by milliseconds, under the lock; each that
  // finishes is told to the owner and deleted, the others keep their order.
  // False when the set was empty.
  bool AdvanceAnimators(uint32_t milliseconds);
  // Applies the animators to model in ascending priority (the first on
  // ties), leaving the array in that order.
  void ApplyAnimators(S3DModelBuffer* model);
  // Tells the owner of each animator's release and deletes them all, under
  // the lock.
  void ReleaseAnimators();

  unsigned GetAnimatorCount() const { return m_arrayAnimator.GetLength(); }
  S3DPoseAnimator* GetAnimator(unsigned index) const {
    return index < m_arrayAnimator.GetLength() ? m_arrayAnimator[index] : nullptr;
  }

 private:
  SSystem::SArray<S3DPoseAnimator*> m_arrayAnimator;
};

}  // namespace ZorvikGL
