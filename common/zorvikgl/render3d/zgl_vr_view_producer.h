// ZorvikGL::ZGLVRViewProducer: the latest pose of every tracked device of a
// head-mounted display (headset, hand controllers) and the pose of the
// play-area origin that scenes take as their reference, read by scene items
// relative to that origin. It is a secondary view of the window, keyed by
// itself; each of its two eyes has a view record (eye-to-head transformation,
// screen values and picture size) that scene sprites take for its view. No
// runtime drives it here, so as a view it paints nothing unless a derived
// producer answers a render context.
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
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace ZorvikGL {

class ZORVIK_API ZGLVRViewProducer : public ZGLSecondaryViewProducer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVRViewProducer, ZGLSecondaryViewProducer)

 public:
  // A device record as the runtime reports it, in tracking-space terms
  // (S3DVRPose: status flags, rotation rows, position).
  using DevicePose = S3DVRPose;
  // One eye: its eye-to-head transformation (rows of four: the 3 × 3 part
  // turns the eye, the fourth row places it), its four screen values
  // (centre x, centre y, screen z, pixel aspect) and its picture's size.
  struct EyeView {
    float toHead[4][4];
    float view[4];
    int32_t width;
    int32_t height;
  };

  // No devices; the origin at 0 with the identity rotation; stereo, both
  // eyes at the head with a 640 × 480 screen at 1000 and no picture size.
  ZGLVRViewProducer();

  // As a secondary view: no render context (nothing to paint on without a
  // runtime), never exclusive nor active; stereo as set.
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow* window) override;
  void ReleaseRenderContext(ZGLAbstractWindow* window, S3DRenderContextInterface* context) override;
  bool IsStereo() override;
  bool IsExclusive() override;
  bool IsActive() override;
  void SetStereo(bool stereo);

  // eye 0 or 1 (another eye is ignored, and reads as eye 0).
  void SetEyeView(int eye, const EyeView& view);
  EyeView GetEyeView(int eye);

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
  EyeView m_eyes[2];
  bool m_bStereo = true;
};

}  // namespace ZorvikGL
