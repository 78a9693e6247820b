// Palimor::PLPointerMapper.
#include "common/palimor/pl_pointer_mapper.h"

#include "common/palimor/pl_array_buffer.h"
#include "common/script_vm/qys_processor.h"

namespace Palimor {

// Maps a buffer for as long as the mapper lives and works out the visible part of its window at
// each request. GetMemoryBlock clips against the buffer's present size, BoundWindow only against
// the window as made.
VKL_IMPLEMENT_RUNTIME_CLASS(PLPointerMapper, "Palimor::PLPointerMapper", QYSZorvik2::Object)

PLPointerMapper::PLPointerMapper(PLArrayBuffer* buffer, uint32_t byteOffset, uint32_t byteLength)
    : m_pBuffer(buffer), m_nByteOffset(byteOffset), m_nByteLength(byteLength) {
  if (m_pBuffer != nullptr) {
    m_pBuffer->Map();
  }
}

PLPointerMapper::~PLPointerMapper() {
  if (m_pBuffer != nullptr) {
    // Unmapped before the release, which may drop the buffer's last reference.
    m_pBuffer->Unmap();
    PLObject::Release(m_pBuffer);
    m_pBuffer = nullptr;
  }
}

const char* PLPointerMapper::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* PLPointerMapper::GetScriptClassName() { return u"PointerMapper"; }

bool PLPointerMapper::GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) {
  if (m_pBuffer == nullptr) {
    return false;
  }
  // Read once: a detaching owner clears the length first, so a length
  // still seen never comes with a later buffer's data.
  const uint32_t size = m_pBuffer->GetSize();
  uint8_t* data = m_pBuffer->GetData();
  block.offsetBase = 0;
  block.sizeBlock = 0;
  block.ptrData = nullptr;
  if (data == nullptr || m_nByteOffset >= size) {
    return true;
  }
  // The test above keeps this subtraction from wrapping. With size 100, offset 80 and length 50,
  // held is 20 and the block has 20 bytes.
  const uint32_t held = size - m_nByteOffset;
  block.sizeBlock = m_nByteLength < held ? m_nByteLength : held;
  block.ptrData = data + m_nByteOffset;
  return true;
}

bool PLPointerMapper::BoundWindow(uint32_t offset, uint32_t length, uint32_t& windowOffset,
                                  uint32_t& windowLength) const {
  if (offset > m_nByteLength) {
    return false;
  }
  // Comparing length with what is left avoids an overflowing offset + length. In a window at 16 of
  // 64 bytes, offset 48 and length 32 give offset 64 and length 16.
  const uint32_t left = m_nByteLength - offset;
  windowOffset = m_nByteOffset + offset;
  windowLength = length <= left ? length : left;
  return true;
}

}  // namespace Palimor
