// SSystem::SByteBuffer.
#include "common/system/s_byte_buffer.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_queue_buffer.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SByteBuffer, "SSystem::SByteBuffer", SFileInterface)

SByteBuffer::SByteBuffer(const SByteBuffer& other)
    : SFileInterface(other), SArray<unsigned char>(), m_nPosition(other.m_nPosition) {
  Reserve(other.GetLimit());
  SetLength(other.m_nLength);
  if (other.m_nLength != 0) {
    std::memcpy(m_pArray, other.m_pArray, other.m_nLength);
  }
}

int SByteBuffer::ReadFromFile(SFileInterface* file, int length) {
  SetLength(0);
  if (file == nullptr) {
    return 0;
  }
  uint64_t wanted = length >= 0 ? static_cast<uint64_t>(length) : file->GetLength();
  if (wanted > MAX_READ_LENGTH) {
    return 0;
  }
  if (length < 0 && wanted == 0) {
    // Length unknown (a pipe, a socket): take everything the stream gives.
    SQueueBuffer queue;
    queue.ReadFromStream(file, static_cast<int>(MAX_READ_LENGTH));
    SetLength(static_cast<unsigned>(queue.GetLength()));
    SetLength(queue.Read(m_pArray, m_nLength));
    return static_cast<int>(m_nLength);
  }
  SetLength(static_cast<unsigned>(wanted));
  SetLength(wanted != 0 ? file->Read(m_pArray, m_nLength) : 0);
  return static_cast<int>(m_nLength);
}

unsigned SByteBuffer::Available(unsigned size) const {
  return m_nPosition >= m_nLength ? 0 : std::min(size, m_nLength - m_nPosition);
}

unsigned SByteBuffer::Read(void* buffer, unsigned size) {
  const unsigned count = Available(size);
  if (count != 0) {
    std::memcpy(buffer, m_pArray + m_nPosition, count);
    m_nPosition += count;
  }
  return count;
}

unsigned SByteBuffer::Write(const void* data, unsigned size) {
  const unsigned count = Available(size);
  if (count != 0) {
    std::memcpy(m_pArray + m_nPosition, data, count);
    m_nPosition += count;
  }
  return count;
}

SFileInterface* SByteBuffer::Duplicate() { return new SByteBuffer(*this); }

bool SByteBuffer::IsSeekable() { return true; }

uint64_t SByteBuffer::GetLength() { return m_nLength; }

uint64_t SByteBuffer::Seek(int64_t offset, int origin) {
  m_nPosition = static_cast<unsigned>(ClampedSeekTarget(offset, origin, m_nPosition, m_nLength));
  return m_nPosition;
}

uint64_t SByteBuffer::GetPosition() { return m_nPosition; }

int SByteBuffer::SetEndOfFile() {
  SetLength(m_nPosition);
  return 0;
}

}  // namespace SSystem
