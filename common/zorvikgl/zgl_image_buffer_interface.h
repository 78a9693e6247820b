// ZorvikGL::ZGLImageBufferInterface: a native counterpart of an image buffer
// (system-memory copy, DIB section, texture, back link to an image object),
// hung in the record's interface chain under a kind number.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace ZorvikGL {

// The record owns the interfaces of its chain: releasing the record's last
// reference detaches each one under SSystem::g_csmutexGlobal and deletes it
// outside the lock. Links are read and changed only under that lock.
class ZORVIK_API ZGLImageBufferInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageBufferInterface, VKLObject)

 public:
  explicit ZGLImageBufferInterface(int kind = 0) : m_nKind(kind) {}
  ~ZGLImageBufferInterface() override;
  ZGLImageBufferInterface(const ZGLImageBufferInterface&) = delete;
  ZGLImageBufferInterface& operator=(const ZGLImageBufferInterface&) = delete;

  ZGLImageBufferInterface* m_pNextInterface = nullptr;  // next of the chain
  int m_nKind;                                           // kind number of the counterpart
  intptr_t m_nExtra = 0;                                 // set to 0 by the image core
};

}  // namespace ZorvikGL
