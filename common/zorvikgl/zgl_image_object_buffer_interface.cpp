// ZorvikGL::ZGLImageObjectBufferInterface.
#include "common/zorvikgl/zgl_image_object_buffer_interface.h"

namespace ZorvikGL {

// Adds one thing to its base, the m_refOwner link to an image object, and detaches it on
// destruction. It does no pixel work: the update and invalidate calls return 0 and the two queries
// return false, whatever record or image they are given.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageObjectBufferInterface, "ZorvikGL::ZGLImageObjectBufferInterface",
                            ZGLImageBufferInterface)

ZGLImageObjectBufferInterface::~ZGLImageObjectBufferInterface() { m_refOwner.Detach(); }

int ZGLImageObjectBufferInterface::InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) { return 0; }
int ZGLImageObjectBufferInterface::UpdateFromImageBuffer(ZGLImageBuffer* record) { return 0; }
int ZGLImageObjectBufferInterface::UpdateToImageBuffer(ZGLImageBuffer* record, int value) { return 0; }
int ZGLImageObjectBufferInterface::InvalidateAll() { return 0; }
bool ZGLImageObjectBufferInterface::DropOnRebuild(ZGLImageBuffer* record) { return false; }
bool ZGLImageObjectBufferInterface::RefersToImage(ZGLImageObject* image) { return false; }

}  // namespace ZorvikGL
