// ZorvikGL::S3DSceneComposer::POSE_PARAMETER: the value of a pose parameter,
// a first pose with its time and a second pose blended over it.
//
// The record keeps the 32-bit layout of the documents' scripts: two 32-bit
// pose handles and three doubles, 32 bytes. A 64-bit address does not fit a
// handle, so handles are numbers from one process-wide table of live poses:
// HandleOf gives a pose its number (the same one as long as it lives),
// PoseOf resolves a number at each use. Each entry holds a synchronised
// reference, so a pose that has died reads as no pose; a number is not given
// out again before the 32-bit counter wraps, and a number that names no live
// pose (one made up in raw bytes from a script or a document) is no pose,
// never an address. 0 is no pose. The table is guarded by a lock of its own,
// taken before the engine-wide reference lock.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class S3DModelPose;

struct ZORVIK_API S3DSceneComposer::POSE_PARAMETER {
  uint32_t hPose;      // the first pose, or 0
  uint32_t hNextPose;  // the pose blended over it, or 0
  double dTime;        // position in the first pose
  double dNextTime;    // position in the second pose
  double dBlend;       // weight of the second pose

  // The handle of pose, registered on first use; 0 for null.
  static uint32_t HandleOf(S3DModelPose* pose);
  // The live pose a handle names, or null.
  static S3DModelPose* PoseOf(uint32_t handle);
  // How many entries the table holds (dead ones are swept as it grows).
  static unsigned GetHandleTableSize();
};
static_assert(sizeof(S3DSceneComposer::POSE_PARAMETER) == 32, "pose values are two 32-bit handles and three doubles");

}  // namespace ZorvikGL
