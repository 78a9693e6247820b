// ZorvikGL::ZGLStreamingByteOutput: an output stream that appends whatever is
// written to a byte array; coders write datagram payloads through it.
#pragma once

#include <cstring>

#include "common/system/s_array.h"
#include "common/system/s_stream.h"

namespace ZorvikGL {

class ZGLStreamingByteOutput : public SSystem::SOutputStream {
 public:
  explicit ZGLStreamingByteOutput(SSystem::SArray<unsigned char>& bytes) : m_bytes(bytes) {}
  unsigned Write(const void* data, unsigned size) override {
    // An empty array has no buffer to copy nothing into.
    if (size == 0) {
      return 0;
    }
    const unsigned at = m_bytes.GetLength();
    std::memcpy(m_bytes.Expand(at + size) + at, data, size);
    return size;
  }
  const SSystem::SArray<unsigned char>& GetArray() const { return m_bytes; }

 private:
  SSystem::SArray<unsigned char>& m_bytes;
};

}  // namespace ZorvikGL
