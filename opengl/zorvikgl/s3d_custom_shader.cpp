// Uniform values of shaders: inline storage up to 64 bytes, heap beyond.
#include "opengl/zorvikgl/s3d_custom_shader.h"

#include <cstring>

namespace ZorvikGL {

// Holds uniform values as raw bytes with a type code and count, and reports whether a write
// altered them. SetUniform finds or creates the named value and hands the write to SetValue, which
// reshapes storage through Allocate when type or count differ, while UpdateValue keeps the shape.
// Both compare before copying, so rewriting the same bytes does not raise m_bChanged.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCustomShader, "ZorvikGL::S3DCustomShader", SSystem::SObject)

namespace {

// Resource elements hold an image object's address.
constexpr uint8_t kPointerBytes = sizeof(void*);
// Indexed by type code, so the order must follow the enum; mat3 is nine packed floats, 36 bytes.
constexpr uint8_t kUniformElementBytes[uniformTypeCount] = {4,  4,  8,  12, 16, 16, 36,
                                                            64, kPointerBytes, kPointerBytes, kPointerBytes, kPointerBytes};

}  // namespace

unsigned S3DCustomShader::UniformValue::ElementSize(uint32_t type) {
  return type < uniformTypeCount ? kUniformElementBytes[type] : 0;
}

void S3DCustomShader::UniformValue::Allocate(uint32_t type, uint32_t count) {
  const uint64_t size = uint64_t{count} * ElementSize(type);
  // Four vec4 (64 bytes) still fit inline; five (80) need the heap.
  if (size <= kInlineBytes) {
    FreeStorage();
    m_pData = m_inline;
  } else if (m_bOwnsHeap == 0 || m_nHeapBytes < size) {
    FreeStorage();
    m_pData = SSystem::AllocateMemory(size);
    m_bOwnsHeap = 1;
    m_nHeapBytes = size;
  }
  m_nType = type;
  m_nCount = count;
  std::memset(m_pData, 0, size);
  m_bChanged = 1;
}

int S3DCustomShader::UniformValue::SetValue(uint32_t type, const void* data, uint32_t count) {
  if (m_pData == nullptr || type != m_nType || count != m_nCount) {
    Allocate(type, count);
  }
  const auto size = static_cast<size_t>(GetByteSize());
  // Fresh storage is zeroed, so a first value of all zeros returns 0 although Allocate has marked
  // it changed.
  if (data == nullptr || std::memcmp(m_pData, data, size) == 0) {
    return 0;
  }
  std::memcpy(m_pData, data, size);
  m_bChanged = 1;
  return 1;
}

bool S3DCustomShader::UniformValue::UpdateValue(uint32_t type, const void* data, uint32_t count) {
  if (type != m_nType && !(IsResourceType(type) && IsResourceType(m_nType))) {
    return false;
  }
  const uint64_t given = uint64_t{count} * ElementSize(type);
  // With four floats held (16 bytes), two given overwrite the first 8 bytes and six are cut to 16.
  const auto size = static_cast<size_t>(given < GetByteSize() ? given : GetByteSize());
  if (m_pData == nullptr || data == nullptr || std::memcmp(m_pData, data, size) == 0) {
    return false;
  }
  std::memcpy(m_pData, data, size);
  m_bChanged = 1;
  return true;
}

void S3DCustomShader::UniformValue::FreeStorage() {
  if (m_bOwnsHeap != 0) {
    ::vkl_stub_free(m_pData);
    m_bOwnsHeap = 0;
    m_nHeapBytes = 0;
  }
  // Type and count stay set, so only the null pointer makes the next SetValue allocate again.
  m_pData = nullptr;
}

int S3DCustomShader::UniformMap::SetUniform(const char16_t* name, uint32_t type, const void* data, uint32_t count) {
  int index = Find(name);
  if (index < 0) {
    // The new entry has no storage until SetValue below allocates it.
    index = static_cast<int>(Insert(name, new UniformValue));
  }
  return GetValueAt(static_cast<unsigned>(index))->SetValue(type, data, count);
}

}  // namespace ZorvikGL
