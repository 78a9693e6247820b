// ZorvikGL::S3DVertexBufferInterface: the device chain.
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexBufferInterface, "ZorvikGL::S3DVertexBufferInterface", S3DRenderBufferInterface)

S3DVertexBufferInterface::~S3DVertexBufferInterface() { delete m_pDeviceBuffer; }

S3DVertexDeviceBufferInterface* S3DVertexBufferInterface::FindDeviceBuffer(const VKLRuntimeClass* deviceClass) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  for (S3DVertexDeviceBufferInterface* device = m_pDeviceBuffer; device != nullptr;
       device = device->m_pNextDeviceBuffer) {
    if (device->IsKindOf(deviceClass)) {
      return device;
    }
  }
  return nullptr;
}

void S3DVertexBufferInterface::AttachDeviceBuffer(S3DVertexDeviceBufferInterface* buffer) {
  if (buffer == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  buffer->m_pNextDeviceBuffer = m_pDeviceBuffer;
  m_pDeviceBuffer = buffer;
}

void S3DVertexBufferInterface::ReleaseDeviceBuffer() {
  S3DVertexDeviceBufferInterface* chain = nullptr;
  {
    SSystem::SCriticalSection::Scope scope(m_lockBuffer);
    chain = m_pDeviceBuffer;
    m_pDeviceBuffer = nullptr;
  }
  delete chain;
}

}  // namespace ZorvikGL
