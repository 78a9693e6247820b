#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"

#include <cstring>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLVRViewProducer, "ZorvikGL::ZGLVRViewProducer", SSystem::SObject)

ZGLVRViewProducer::ZGLVRViewProducer() : m_originPosition{0.0f, 0.0f, 0.0f} {
  m_originRotation.SetIdentity();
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
