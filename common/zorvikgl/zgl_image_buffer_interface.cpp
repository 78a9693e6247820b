// ZorvikGL::ZGLImageBufferInterface: the chain node's run-time class.
#include "common/zorvikgl/zgl_image_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageBufferInterface, "ZorvikGL::ZGLImageBufferInterface", VKLObject)

ZGLImageBufferInterface::~ZGLImageBufferInterface() = default;

}  // namespace ZorvikGL
