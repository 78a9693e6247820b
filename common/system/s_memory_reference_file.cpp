// SSystem::SMemoryReferenceFile.
#include "common/system/s_memory_reference_file.h"

#include <algorithm>
#include <cstring>

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SMemoryReferenceFile, "SSystem::SMemoryReferenceFile", SFileInterface)

void SMemoryReferenceFile::AttachMemory(void* data, unsigned length) {
  m_pData = data;
  m_nLength = length;
}

unsigned SMemoryReferenceFile::Available(unsigned size) const {
  return m_nPosition >= m_nLength ? 0 : std::min(size, m_nLength - m_nPosition);
}

unsigned SMemoryReferenceFile::Read(void* buffer, unsigned size) {
  const unsigned count = Available(size);
  if (count != 0) {
    std::memcpy(buffer, static_cast<const unsigned char*>(m_pData) + m_nPosition, count);
    m_nPosition += count;
  }
  return count;
}

unsigned SMemoryReferenceFile::Write(const void* data, unsigned size) {
  const unsigned count = Available(size);
  if (count != 0) {
    std::memcpy(static_cast<unsigned char*>(m_pData) + m_nPosition, data, count);
    m_nPosition += count;
  }
  return count;
}

SFileInterface* SMemoryReferenceFile::Duplicate() {
  auto* copy = new SMemoryReferenceFile(m_pData, m_nLength);
  copy->m_nPosition = m_nPosition;
  return copy;
}

bool SMemoryReferenceFile::IsSeekable() { return true; }

uint64_t SMemoryReferenceFile::GetLength() { return m_nLength; }

uint64_t SMemoryReferenceFile::Seek(int64_t offset, int origin) {
  m_nPosition = static_cast<unsigned>(ClampedSeekTarget(offset, origin, m_nPosition, m_nLength));
  return m_nPosition;
}

uint64_t SMemoryReferenceFile::GetPosition() { return m_nPosition; }

int SMemoryReferenceFile::SetEndOfFile() {
  if (m_nPosition > m_nLength) {
    return 1;
  }
  m_nLength = m_nPosition;
  return 0;
}

}  // namespace SSystem
