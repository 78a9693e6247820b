// ZorvikGL::ZGLImageObjectBufferInterface: the back link through which a
// root image buffer record remembers the image object that stands for it
// (interface kind 4). It carries no native resource.
#pragma once

#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

class ZORVIK_API ZGLImageObjectBufferInterface : public ZGLImageBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageObjectBufferInterface, ZGLImageBufferInterface)

 public:
  ZGLImageObjectBufferInterface() : ZGLImageBufferInterface(interfaceKindImageObject) {}
  // Detaches the owner reference.
  ~ZGLImageObjectBufferInterface() override;

  int InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) override;
  int UpdateFromImageBuffer(ZGLImageBuffer* record) override;
  int UpdateToImageBuffer(ZGLImageBuffer* record, int value) override;
  int InvalidateAll() override;
  bool DropOnRebuild(ZGLImageBuffer* record) override;
  bool RefersToImage(ZGLImageObject* image) override;

  SSystem::SSmartReference<ZGLImageObject> m_refOwner;  // weak: cleared when the owner dies
};

}  // namespace ZorvikGL
