// ZorvikGL::ZGLVRViewProducer: the latest pose of every tracked device of a
// head-mounted display (headset, hand controllers) and the pose of the
// play-area origin that scenes take as their reference, read by scene items
// relative to that origin.
//
// Everything here is read and written under the producer's recursive lock,
// so a caller that already holds it (a hand controller reading its buttons
// together with its pose) may call every operation. The records are filled
// by whatever feeds the producer: a device runtime where one exists, tests
// elsewhere.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace ZorvikGL {

class ZORVIK_API ZGLVRViewProducer : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVRViewProducer, SSystem::SObject)

 public:
  // A device record as the runtime reports it, in tracking-space terms
  // (S3DVRPose: status flags, rotation rows, position).
  using DevicePose = S3DVRPose;

  // No devices; the origin at 0 with the identity rotation.
  ZGLVRViewProducer();

  SSystem::SCriticalSection& GetLock() { return m_lock; }

  // Sets device index's record, growing the device array (new devices reset).
  void SetDevicePose(unsigned index, const DevicePose& pose);
  unsigned GetDeviceCount();
  // Sets the play area's origin: its rotation and position in tracking space.
  void SetOrigin(const S3DFloatMatrix& rotation, const float position[3]);

  // out = device index's pose relative to the origin: rotation = origin ×
  // device, position = the origin's rotation applied to (device position −
  // origin position), flags copied. An index past the devices gives the
  // reset record (flags 0). Returns out.
  S3DVRPose& GetDevicePose(S3DVRPose& out, unsigned index);

 private:
  SSystem::SCriticalSection m_lock;
  SSystem::SArray<DevicePose> m_devicePoses;
  S3DFloatMatrix m_originRotation;
  float m_originPosition[3];
};

}  // namespace ZorvikGL
