// ZorvikGL::S3DVertexBufferInterface: a render buffer that keeps its
// meshes, so that a device can hold them as GL vertex buffers. It heads a
// chain of device buffers (one per device kind), which it owns and tells of
// every change; the chain changes under the buffer's lock.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

class S3DVertexDeviceBufferInterface;

// Device flags of a vertex buffer.
inline constexpr uint32_t deviceKeepOnClear = 0x2;      // ClearBuffer keeps the device buffers
inline constexpr uint32_t deviceNoInterleaved = 0x4;    // device buffers lay streams out one after another

class ZORVIK_API S3DVertexBufferInterface : public S3DRenderBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexBufferInterface, S3DRenderBufferInterface)

 public:
  S3DVertexBufferInterface() = default;
  // Deletes the device chain.
  ~S3DVertexBufferInterface() override;
  S3DVertexBufferInterface(const S3DVertexBufferInterface&) = delete;
  S3DVertexBufferInterface& operator=(const S3DVertexBufferInterface&) = delete;

  virtual uint32_t GetDeviceFlags() const { return m_nDeviceFlags; }
  void SetDeviceFlags(uint32_t flags) { m_nDeviceFlags = flags; }
  // The first device buffer of the class in the chain, or null.
  virtual S3DVertexDeviceBufferInterface* FindDeviceBuffer(const VKLRuntimeClass* deviceClass);
  // Pushes buffer at the head of the chain (the chain owns it from now on).
  virtual void AttachDeviceBuffer(S3DVertexDeviceBufferInterface* buffer);
  // Detaches the whole chain and deletes it.
  virtual void ReleaseDeviceBuffer();

  SSystem::SCriticalSection& GetBufferLock() { return m_lockBuffer; }
  S3DVertexDeviceBufferInterface* GetDeviceBuffer() const { return m_pDeviceBuffer; }

 protected:
  mutable SSystem::SCriticalSection m_lockBuffer;
  S3DVertexDeviceBufferInterface* m_pDeviceBuffer = nullptr;
  uint32_t m_nDeviceFlags = 0;
};

}  // namespace ZorvikGL
