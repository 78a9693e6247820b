// ZorvikGL::S3DModelPoseAnimator: plays one pose of a model's pose library
// over time: at a speed, stopping at an end time or looping over a range,
// fading in over an animator it replaces, and handing over to a chained
// next animator when it ends.
//
// Its record (WriteBinary, ReadBinary), little-endian without padding:
// priority i32, flags u32, weight f64, id length u32 (0xFFFFFFFF: empty),
// the id's UTF-16 units, state u32 (bit 0 playing, bit 1 loop), speed,
// time, end time, loop start and loop end f64, next u32 (1: the next
// animator's record follows). Fading and the fade curve are not recorded.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_pose_animator.h"

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

class S3DModelPose;
class S3DModelPoseLibrary;

class ZORVIK_API S3DModelPoseAnimator : public S3DPoseAnimator {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelPoseAnimator, S3DPoseAnimator)

 public:
  S3DModelPoseAnimator() = default;
  ~S3DModelPoseAnimator() override;

  const char* GetClassName() const override;
  // Runs the fade and the time; at the end of a non-looping play the next
  // animator (if any) enters owner. True when this one has finished.
  bool Advance(S3DPoseAnimatorSet* owner, uint32_t milliseconds) override;
  // The fading animator first, then the pose at the weight (faded in).
  void Apply(S3DModelBuffer* model) override;
  void StopAtEnd() override;
  void Pause() override;
  // Everything but the fade curve, with clones of the fading and next
  // animators.
  S3DPoseAnimator* Clone() const override;

  // The record of this animator and its chain. 0; 1 when the stream took
  // less.
  int WriteBinary(SSystem::SFileInterface* stream) const;
  // Reads the record and its chain, finding the poses in library (its
  // parents and links too). 1 for a short record, an id longer than the
  // bytes left or kMaxModelStringUnits, or a chain past
  // kMaxPoseAnimatorChain: what was read stays (fields not reached keep
  // their values, the animators read are chained).
  int ReadBinary(S3DModelPoseLibrary* library, SSystem::SFileInterface* stream);

  // Takes ownership of next (deleting the former one).
  void SetNext(S3DModelPoseAnimator* next);
  S3DModelPoseAnimator* GetNext() const { return m_pNext; }
  // Takes ownership of fading and starts a fade of duration seconds.
  void FadeFrom(S3DPoseAnimator* fading, double duration);
  S3DPoseAnimator* GetFading() const { return m_pFading; }

  SSystem::SString poseId;
  S3DModelPose* pose = nullptr;  // borrowed from the library
  uint8_t playing = 0;
  uint8_t loop = 0;
  double speed = 1.0;
  double time = 0.0;
  double endTime = 0.0;
  double loopStart = 0.0;
  double loopEnd = 0.0;
  double fadeTime = 0.0;
  double fadeDuration = 0.0;
  // 3n + 1 values of a piecewise cubic Bézier over [0, 1].
  SSystem::SArray<double> fadeCurve;

 private:
  // One record without its chain: 0, or 1 when short or refused; *next
  // tells whether a chained record follows.
  int ReadOne(S3DModelPoseLibrary* library, SSystem::SFileInterface* stream, bool* next);
  int WriteOne(SSystem::SFileInterface* stream, bool next) const;

  S3DPoseAnimator* m_pFading = nullptr;
  S3DModelPoseAnimator* m_pNext = nullptr;
};

}  // namespace ZorvikGL
