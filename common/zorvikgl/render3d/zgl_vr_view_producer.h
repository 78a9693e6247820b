// ZorvikGL::ZGLVRViewProducer: the latest pose of every tracked device of a
// head-mounted display (headset, hand controllers) and the pose of the
// play-area origin that scenes take as their reference, read by scene items
// relative to that origin. It is a secondary view of the window, keyed by
// itself; each of its two eyes has a view record (eye-to-head transformation,
// screen values and picture size) that scene sprites take for its view. No
// runtime drives it here, so as a view it paints nothing unless a derived
// producer answers a render context.
//
// Beside the poses it keeps the head's pose, one device-state entry per role
// slot (connected-and-shown bit, 64-bit button mask), the components of each
// slot's device (its render model and the pose of its pointer tip) and the
// scale of those models. Scene cameras hand it the offset pose they took
// out of the head's pose every frame (SetOffsetPose).
//
// Everything here is read and written under the producer's recursive lock,
// so a caller that already holds it (a hand controller reading its buttons
// together with its pose) may call every operation. The records are filled
// by whatever feeds the producer: a device runtime where one exists, tests
// elsewhere. A role slot or device index outside the tables reads as a
// device not connected, without buttons, at the reset pose.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace ZorvikGL {

class ZORVIK_API ZGLVRViewProducer : public ZGLSecondaryViewProducer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLVRViewProducer, ZGLSecondaryViewProducer)

 public:
  class RenderModel;

  // One role slot's entry: word 0 bit 0x1 while the device is connected and
  // shown; words 2 and 3 its button mask (bit n for button n, low word
  // first).
  struct DeviceState {
    static constexpr uint32_t connected = 0x1;

    uint32_t flags;
    uint32_t reserved;
    uint32_t buttonsLow;
    uint32_t buttonsHigh;

    uint64_t Buttons() const { return (uint64_t{buttonsHigh} << 32) | buttonsLow; }
    void SetButtons(uint64_t mask) {
      buttonsLow = static_cast<uint32_t>(mask);
      buttonsHigh = static_cast<uint32_t>(mask >> 32);
    }
  };
  static_assert(sizeof(DeviceState) == 16);

  // What a role slot's device brings beside its pose: a render model
  // (modelAvailable 1; shown while modelFlags has 0x1; owned by the
  // producer) and, in controller space, the pose of the controller and of
  // its pointer tip.
  struct DEVICE_COMPONENTS {
    static constexpr uint32_t modelShow = 0x1;

    uint32_t modelAvailable;
    uint32_t modelFlags;
    RenderModel* renderModel;
    S3DVRPose controllerPose;
    S3DVRPose tipPose;

    // No model, both poses reset.
    DEVICE_COMPONENTS& Reset();
  };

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

    // The eye's turn (the 3 × 3 part) and its place (the fourth row).
    void ToHead(S3DMatrix& rotation, S3DVector& offset) const;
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

  // The head's pose in the origin's terms, as the runtime reports it.
  void SetHeadPose(const S3DVRPose& pose);
  S3DVRPose GetHeadPose();

  // Role slot's entry, growing the table (new entries not connected). A
  // slot outside the table (negative included) reads as all zero.
  void SetDeviceState(unsigned slot, const DeviceState& state);
  DeviceState GetDeviceState(int slot);
  unsigned GetDeviceStateCount();

  // The scale the devices' render models are drawn with (1.0 at first).
  void SetModelScale(double scale);
  double GetModelScale();

  // Whether the tracking origin stands on the floor (true) or sits at a
  // seated user's head (false, the start).
  virtual bool IsStandingOrigin();
  void SetStandingOrigin(bool standing);

  // The offset a camera took out of the head's pose this frame (its
  // recentring); kept as the last one received.
  virtual void SetOffsetPose(const S3DVRPose& pose);
  S3DVRPose GetOffsetPose();

  // record = role slot's components; 0, or 1 for a slot never given (the
  // record then reset).
  virtual uint32_t GetDeviceComponents(DEVICE_COMPONENTS& record, int slot);
  void SetDeviceComponents(unsigned slot, const DEVICE_COMPONENTS& record);

 private:
  SSystem::SCriticalSection m_lock;
  SSystem::SArray<DevicePose> m_devicePoses;
  S3DFloatMatrix m_originRotation;
  float m_originPosition[3];
  EyeView m_eyes[2];
  bool m_bStereo = true;
  bool m_bStandingOrigin = false;
  double m_dModelScale = 1.0;
  S3DVRPose m_headPose;
  S3DVRPose m_offsetPose;
  SSystem::SArray<DeviceState> m_deviceStates;
  struct GivenComponents {
    DEVICE_COMPONENTS record;
    bool given;
  };
  SSystem::SArray<GivenComponents> m_components;
};

// A device's model as the runtime draws it. IsReady (context, wait,
// timeout) tells whether its geometry and textures have arrived (the two
// values are how long a runtime may wait for them); Render draws it into
// the context's current transform for the passes of the two mask words.
class ZORVIK_API ZGLVRViewProducer::RenderModel {
 public:
  virtual ~RenderModel() = default;
  virtual bool IsReady(S3DRenderContextInterface* context, double wait, double timeout) = 0;
  virtual void Render(S3DRenderContextInterface* context, uint32_t passMaskLow, uint32_t passMaskHigh, int32_t a,
                      int32_t b, int32_t c, int32_t d, int32_t e) = 0;
};

}  // namespace ZorvikGL
