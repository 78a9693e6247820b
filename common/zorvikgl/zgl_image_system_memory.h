// ZorvikGL::ZGLImageSystemMemory: memory that makes a buffer whose pixels
// live only on a device lockable, and the addressing rule that finds it.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"

namespace ZorvikGL {

// Provides memory shaped like the record (lines packed without padding;
// block formats get whole blocks); it never copies pixels and never shrinks.
// Interface kind 16.
class ZORVIK_API ZGLImageSystemMemory : public ZGLImageBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageSystemMemory, ZGLImageBufferInterface)

 public:
  ZGLImageSystemMemory() : ZGLImageBufferInterface(interfaceKindSystemMemory) {}
  ~ZGLImageSystemMemory() override;

  int InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) override;
  // Takes the record's shape and grows the memory to hold it. 0; 1 (and
  // no memory grown) when the record asks for more than an image block may hold.
  int UpdateFromImageBuffer(ZGLImageBuffer* record) override;
  int UpdateToImageBuffer(ZGLImageBuffer* record, int value) override;
  int InvalidateAll() override;

  ZGLImageInfo m_info{};                // the memory's shape (reserved stays 0)
  SSystem::SArray<uint8_t> m_arrayBytes;  // the pixels
};

}  // namespace ZorvikGL

extern "C" {

// The address of record's pixel (0, 0) and, in outInfo, the information
// that addresses it: the record's own pixels, else the memory of a
// system-memory interface on the record itself (brought to the record's
// shape), else null.
ZORVIK_API uint8_t* zglGetAddressableImageBuffer(ZorvikGL::ZGLImageBuffer* record, ZorvikGL::ZGLImageInfo* outInfo);

}  // extern "C"
