// ZorvikGL::S3DParticleRenderTarget: the interface of items that draw
// points or instances handed to them by other items (particle emitters,
// bullet drawers, multi-instance items): the multi model, the billboard,
// the sub-composition and the mesh items implement it as a further base.
// The particle emitter names it S3DParticleSerializer::RenderTarget, and
// its run-time class record carries that name. S3DParticleInstanceEntry
// is one entry of an instance hand-over.
//
// Every hand-over gives all points of one draw in one call; the target
// copies the arrays before it returns.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

// A point of a hand-over: x, y, z and a fourth value (for orientations,
// an angle in radians; for positions, not read).
struct S3DParticleVector {
  float x, y, z, w;
};

// The first position of a particle in the positions array, its number of
// positions (1 + its trail) and its serial.
struct S3DParticleInstanceEntry {
  uint32_t nFirst;
  uint32_t nCount;
  uint32_t nSerial;
};

class ZORVIK_API S3DParticleRenderTarget : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DParticleRenderTarget, SSystem::SObject)

 public:
  ~S3DParticleRenderTarget() override;

  // True with the length of the animation the target shows (seconds is
  // preset to 0 by the caller); false without one.
  virtual bool GetAnimationDuration(double& seconds) = 0;
  // The number of animation frames; callers take 0 as 1.
  virtual int32_t GetAnimationFrameCount() = 0;
  // The transformation from the scene into the target's drawing space
  // (the outputs are preset to identity and zero by the caller).
  virtual void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) = 0;
  // count points; frames, orientations and aspects may be null.
  virtual void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                               const ZGLColorEffect* colours, const float* sizes,
                               const S3DParticleVector* orientations, const float* aspects) = 0;
  // True when the target draws every point as an instance with a matrix
  // (AppendParticleInstances instead of AppendParticles).
  virtual bool IsInstanceTarget() = 0;
  // count particles, each an entry over positions; frames may be null.
  virtual void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                                       const S3DParticleInstanceEntry* entries, const int32_t* frames,
                                       const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) = 0;

  // The instance matrix of a particle at p of size s, stretched across its
  // direction (x, y, z and a roll angle in w; null: no turn): the basis
  // turned by heading, elevation and roll (in float), so local z follows
  // the direction, then scaled column by column by (stretched, s, s).
  static S4DMatrix ParticleMatrix(const S3DParticleVector& p, double s, double stretched,
                                  const S3DParticleVector* direction);
  // The instance matrix of a hand-over entry: its basis (the three rows,
  // their fourth elements not read; null: the identity) at p.
  static S4DMatrix EntryMatrix(const S3DParticleVector& p, const S3DFloatMatrix* basis);
  // The target transformation of an item placed at (global, origin): the
  // inverse 3 × 3 and the inverse applied to the negated origin.
  static void InverseTransformation(const S3DMatrix& global, const S3DVector& origin, S3DMatrix& matrix,
                                    S3DVector& position);
};

}  // namespace ZorvikGL
