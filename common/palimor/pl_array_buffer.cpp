// Palimor::PLArrayBuffer and Palimor::PLTypedArrayPointer.
#include "common/palimor/pl_array_buffer.h"

#include <cstring>
#include <new>

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLArrayBuffer, "Palimor::PLArrayBuffer", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLTypedArrayPointer, "Palimor::PLTypedArrayPointer", PLObject)

bool PLArrayBuffer::SetOwnedBytes(const void* bytes, uint32_t size) {
  SSystem::SArray<uint8_t> storage;
  if (size != 0) {
    storage.SetLength(size);
    if (storage.GetData() == nullptr) {
      return false;
    }
    std::memcpy(storage.GetData(), bytes, size);
  }
  m_storage.Swap(storage);
  m_pData = m_storage.GetData();
  m_nSize = size;
  return true;
}

void PLArrayBuffer::SetExternal(void* data, uint32_t size) {
  m_storage.RemoveAll();
  m_pData = static_cast<uint8_t*>(data);
  m_nSize = data != nullptr ? size : 0;
}

void PLArrayBuffer::Detach() {
  m_storage.RemoveAll();
  m_pData = nullptr;
  m_nSize = 0;
}

PLObject* PLArrayBuffer::Clone(PLContext*) {
  auto* copy = new PLArrayBuffer(m_pClass);
  if (IsExternal()) {
    copy->SetExternal(m_pData, m_nSize);
  } else if (!copy->SetOwnedBytes(m_pData, m_nSize)) {
    PLObject::Release(copy);
    return nullptr;
  }
  return copy;
}

void PLArrayBuffer::Reset(PLContext* context) {
  Detach();
  PLObject::Reset(context);
}

PLTypedArrayPointer::PLTypedArrayPointer(PLClass* owner, PLArrayBuffer* buffer, int32_t elementType,
                                         uint32_t byteOffset, uint32_t byteLength, int32_t typeCode)
    : PLObject(owner, typeCode),
      m_pBuffer(static_cast<PLArrayBuffer*>(Retain(buffer))),
      m_nElementType(elementType),
      m_nByteOffset(byteOffset),
      m_nByteLength(byteLength) {}

PLTypedArrayPointer::~PLTypedArrayPointer() { PLObject::Release(m_pBuffer); }

uint32_t PLTypedArrayPointer::GetByteLength() const {
  uint32_t size = m_pBuffer != nullptr && m_pBuffer->GetData() != nullptr ? m_pBuffer->GetSize() : 0;
  if (m_nByteOffset >= size) {
    return 0;
  }
  return std::min(m_nByteLength, size - m_nByteOffset);
}

uint8_t* PLTypedArrayPointer::GetAddress() const {
  return GetByteLength() != 0 ? m_pBuffer->GetData() + m_nByteOffset : nullptr;
}

PLObject* PLTypedArrayPointer::Clone(PLContext*) {
  return new PLTypedArrayPointer(m_pClass, m_pBuffer, m_nElementType, m_nByteOffset, m_nByteLength, m_nTypeCode);
}

PLObject* NewTypedArrayPointer(PLContext* context, PLArrayBuffer* buffer, int32_t elementType, uint32_t byteOffset,
                               int64_t byteLength) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  if (buffer == nullptr || elementType < 0 || elementType >= PLBuiltinClasses::kTypedPointerCount ||
      byteOffset > buffer->GetSize()) {
    return nullptr;
  }
  uint64_t length = byteLength < 0 ? buffer->GetSize() - byteOffset : static_cast<uint64_t>(byteLength);
  if (length > buffer->GetSize() - byteOffset) {
    return nullptr;
  }
  return new PLTypedArrayPointer(builtins.typedPointers[elementType], buffer, elementType, byteOffset,
                                 static_cast<uint32_t>(length));
}

PLArrayBuffer* NewArrayBuffer(PLContext* context, const void* bytes, uint32_t size) {
  auto* buffer = new PLArrayBuffer(context->GetBuiltins().pArrayBuffer);
  if (!buffer->SetOwnedBytes(bytes, size)) {
    PLObject::Release(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace Palimor
