/*
 * Stores what is reported about the tracked devices, the head and the eyes, and hands out copies
 * of it under one lock. Setters replace whole records and getters return them as stored, except
 * GetDevicePose, which works out the pose relative to the origin on each call. Changing the origin
 * therefore leaves the stored poses alone and shows in the next read. The three tables grow when a
 * slot past their end is set and do not shrink, while reads outside them give reset values.
 */
#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLVRViewProducer, "ZorvikGL::ZGLVRViewProducer", ZGLSecondaryViewProducer)

void ZGLVRViewProducer::EyeView::ToHead(S3DMatrix& rotation, S3DVector& offset) const {
  // The fourth column of toHead is not read; the place comes from the fourth row below.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      rotation.At(row, column) = toHead[row][column];
    }
  }
  offset = {toHead[3][0], toHead[3][1], toHead[3][2]};
}

// Drops the render model pointer without deleting the model, so a record can be reset while the
// model is still in use elsewhere.
ZGLVRViewProducer::DEVICE_COMPONENTS& ZGLVRViewProducer::DEVICE_COMPONENTS::Reset() {
  modelAvailable = 0;
  modelFlags = 0;
  renderModel = nullptr;
  controllerPose.Reset();
  tipPose.Reset();
  return *this;
}

ZGLVRViewProducer::ZGLVRViewProducer() : m_originPosition{0.0f, 0.0f, 0.0f} {
  m_originRotation.SetIdentity();
  m_headPose.Reset();
  m_offsetPose.Reset();
  for (EyeView& eye : m_eyes) {
    // The centre 320, 240 is half of the 640 × 480 screen.
    eye = EyeView{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {320.0f, 240.0f, 1000.0f, 1.0f}, 0, 0};
  }
}

S3DRenderContextInterface* ZGLVRViewProducer::GetRenderContext(ZGLAbstractWindow*) { return nullptr; }

// Nothing to give back, since GetRenderContext hands out no context.
void ZGLVRViewProducer::ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*) {}

bool ZGLVRViewProducer::IsStereo() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_bStereo;
}

bool ZGLVRViewProducer::IsExclusive() { return false; }

bool ZGLVRViewProducer::IsActive() { return false; }

void ZGLVRViewProducer::SetStereo(bool stereo) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_bStereo = stereo;
}

void ZGLVRViewProducer::SetEyeView(int eye, const EyeView& view) {
  if (eye != 0 && eye != 1) {
    return;
  }
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_eyes[eye] = view;
}

ZGLVRViewProducer::EyeView ZGLVRViewProducer::GetEyeView(int eye) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  // Every value but 1 is mapped to 0, so the index stays inside the two records.
  return m_eyes[eye == 1 ? 1 : 0];
}

void ZGLVRViewProducer::SetDevicePose(unsigned index, const DevicePose& pose) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  // Setting index 3 in an empty array adds four reset records, and 0 to 2 stay reset until they
  // are set. The device count is thus the highest index set so far plus one, not the number of
  // devices that reported.
  while (m_devicePoses.GetLength() <= index) {
    DevicePose reset;
    reset.Reset();
    m_devicePoses.Add(reset);
  }
  m_devicePoses[index] = pose;
}

unsigned ZGLVRViewProducer::GetDeviceCount() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_devicePoses.GetLength();
}

void ZGLVRViewProducer::SetOrigin(const S3DFloatMatrix& rotation, const float position[3]) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_originRotation = rotation;
  for (int i = 0; i < 3; ++i) {
    m_originPosition[i] = position[i];
  }
}

S3DVRPose& ZGLVRViewProducer::GetDevicePose(S3DVRPose& out, unsigned index) {
  // Reset before the range test, so the early return below already leaves a complete record.
  out.Reset();
  SSystem::SCriticalSection::Scope hold(m_lock);
  if (index >= m_devicePoses.GetLength()) {
    return out;
  }
  const DevicePose& device = m_devicePoses[index];
  out.flagsStatus = device.flagsStatus;
  // Multiplies a copy, because MultiplyMatrix changes its object in place and the unchanged origin
  // rotation is needed again for the position.
  S3DFloatMatrix rotation = m_originRotation;
  rotation.MultiplyMatrix(device.GetRotation());
  out.SetRotation(rotation);
  const float d[3] = {device.position[0] - m_originPosition[0], device.position[1] - m_originPosition[1],
                      device.position[2] - m_originPosition[2]};
  // The difference is taken first and then turned, each component being one row of the origin
  // rotation times d. With the origin at (1, 0, 0), rotation rows (0, 0, 1), (0, 1, 0), (-1, 0, 0)
  // and a device at (1, 0, -2), d is (0, 0, -2) and the result is (-2, 0, 0).
  for (int row = 0; row < 3; ++row) {
    out.position[row] = m_originRotation.At(row, 0) * d[0] + m_originRotation.At(row, 1) * d[1] +
                        m_originRotation.At(row, 2) * d[2];
  }
  return out;
}

void ZGLVRViewProducer::SetHeadPose(const S3DVRPose& pose) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_headPose = pose;
}

S3DVRPose ZGLVRViewProducer::GetHeadPose() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_headPose;
}

void ZGLVRViewProducer::SetDeviceState(unsigned slot, const DeviceState& state) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  while (m_deviceStates.GetLength() <= slot) {
    m_deviceStates.Add(DeviceState{0, 0, 0, 0});
  }
  m_deviceStates[slot] = state;
}

ZGLVRViewProducer::DeviceState ZGLVRViewProducer::GetDeviceState(int slot) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  if (slot < 0 || static_cast<unsigned>(slot) >= m_deviceStates.GetLength()) {
    return DeviceState{0, 0, 0, 0};
  }
  return m_deviceStates[slot];
}

unsigned ZGLVRViewProducer::GetDeviceStateCount() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_deviceStates.GetLength();
}

void ZGLVRViewProducer::SetModelScale(double scale) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_dModelScale = scale;
}

double ZGLVRViewProducer::GetModelScale() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_dModelScale;
}

bool ZGLVRViewProducer::IsStandingOrigin() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_bStandingOrigin;
}

void ZGLVRViewProducer::SetStandingOrigin(bool standing) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_bStandingOrigin = standing;
}

// Kept apart from the head pose: storing an offset does not change what GetHeadPose returns.
void ZGLVRViewProducer::SetOffsetPose(const S3DVRPose& pose) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  m_offsetPose = pose;
}

S3DVRPose ZGLVRViewProducer::GetOffsetPose() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_offsetPose;
}

uint32_t ZGLVRViewProducer::GetDeviceComponents(DEVICE_COMPONENTS& record, int slot) {
  record.Reset();
  SSystem::SCriticalSection::Scope hold(m_lock);
  // The range tests must come before the element is read. A slot inside the table can still fail
  // through given, when it was only added as filler.
  if (slot < 0 || static_cast<unsigned>(slot) >= m_components.GetLength() || !m_components[slot].given) {
    return 1;
  }
  // The copy shares the render model by pointer; the model itself is not duplicated.
  record = m_components[slot].record;
  return 0;
}

void ZGLVRViewProducer::SetDeviceComponents(unsigned slot, const DEVICE_COMPONENTS& record) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  // Setting slot 2 first adds slots 0 and 1 with given false, so they still answer 1 in
  // GetDeviceComponents although the table now covers them.
  while (m_components.GetLength() <= slot) {
    GivenComponents none;
    none.record.Reset();
    none.given = false;
    m_components.Add(none);
  }
  m_components[slot] = GivenComponents{record, true};
}

}  // namespace ZorvikGL
