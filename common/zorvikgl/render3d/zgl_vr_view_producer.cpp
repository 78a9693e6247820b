#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"

#include <cstring>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLVRViewProducer, "ZorvikGL::ZGLVRViewProducer", ZGLSecondaryViewProducer)

ZGLVRViewProducer::ZGLVRViewProducer() : m_originPosition{0.0f, 0.0f, 0.0f} {
  m_originRotation.SetIdentity();
  for (EyeView& eye : m_eyes) {
    eye = EyeView{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {320.0f, 240.0f, 1000.0f, 1.0f}, 0, 0};
  }
}

S3DRenderContextInterface* ZGLVRViewProducer::GetRenderContext(ZGLAbstractWindow*) { return nullptr; }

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
  return m_eyes[eye == 1 ? 1 : 0];
}

void ZGLVRViewProducer::SetDevicePose(unsigned index, const DevicePose& pose) {
  SSystem::SCriticalSection::Scope hold(m_lock);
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
  out.Reset();
  SSystem::SCriticalSection::Scope hold(m_lock);
  if (index >= m_devicePoses.GetLength()) {
    return out;
  }
  const DevicePose& device = m_devicePoses[index];
  out.flagsStatus = device.flagsStatus;
  S3DFloatMatrix rotation = m_originRotation, deviceRotation;
  std::memcpy(&deviceRotation, device.rotation, sizeof deviceRotation);
  rotation.MultiplyMatrix(deviceRotation);
  std::memcpy(out.rotation, &rotation, sizeof out.rotation);
  const float d[3] = {device.position[0] - m_originPosition[0], device.position[1] - m_originPosition[1],
                      device.position[2] - m_originPosition[2]};
  for (int row = 0; row < 3; ++row) {
    out.position[row] = m_originRotation.At(row, 0) * d[0] + m_originRotation.At(row, 1) * d[1] +
                        m_originRotation.At(row, 2) * d[2];
  }
  return out;
}

}  // namespace ZorvikGL
