// SSystem::SFileDomainInterface.
#include "common/system/s_file_domain.h"

#include <algorithm>

namespace SSystem {

// Presents a range of another file as a file of its own, with positions counted from the range's
// start. The view stores no position: it works from the underlying file's, so moving that file
// directly moves the view too. Construction does not seek, so the file stays where it stood until
// Seek is called. A fixed view clips transfers at End; a growing one clips only reads, and writes
// or seeks past End stretch m_nLength.
VKL_IMPLEMENT_RUNTIME_CLASS(SFileDomainInterface, "SSystem::SFileDomainInterface", SFileInterface)

SFileDomainInterface::SFileDomainInterface(SFileInterface* file, bool owned, unsigned flags,
                                           uint64_t start, uint64_t length)
    : m_pFile(file), m_bOwned(owned), m_nFlags(flags), m_nStart(start), m_nLength(length) {}

SFileDomainInterface::~SFileDomainInterface() {
  if (m_bOwned) {
    delete m_pFile;
  }
}

uint64_t SFileDomainInterface::End() const {
  // Tested before adding, because a wrapped sum would put the end before the start.
  return m_nLength > UINT64_MAX - m_nStart ? UINT64_MAX : m_nStart + m_nLength;
}

uint64_t SFileDomainInterface::Remaining() const {
  const uint64_t position = m_pFile->GetPosition();
  const uint64_t end = End();
  return position < end ? end - position : 0;
}

unsigned SFileDomainInterface::Read(void* buffer, unsigned size) {
  if (m_pFile == nullptr) {
    return 0;
  }
  // The minimum is taken in 64 bits and never exceeds size, so the narrowing loses nothing even
  // when more than 4 GB remain.
  const auto count = static_cast<unsigned>(std::min<uint64_t>(size, Remaining()));
  return count != 0 ? m_pFile->Read(buffer, count) : 0;
}

unsigned SFileDomainInterface::Write(const void* data, unsigned size) {
  if (m_pFile == nullptr) {
    return 0;
  }
  if (!IsGrowing()) {
    const auto count = static_cast<unsigned>(std::min<uint64_t>(size, Remaining()));
    return count != 0 ? m_pFile->Write(data, count) : 0;
  }
  const unsigned written = m_pFile->Write(data, size);
  const uint64_t position = m_pFile->GetPosition();
  // With start 100 and length 10, writing 20 bytes at file position 105 ends at 125, so the length
  // becomes 25. Overwriting inside the range leaves it alone.
  if (position > m_nStart && position - m_nStart > m_nLength) {
    m_nLength = position - m_nStart;
  }
  return written;
}

SFileInterface* SFileDomainInterface::Duplicate() {
  if (m_pFile == nullptr) {
    return new SFileDomainInterface;
  }
  SFileInterface* copy = m_pFile->Duplicate();
  if (copy != nullptr) {
    // The copy begins at the range's start, wherever this view stands.
    copy->Seek(static_cast<int64_t>(std::min<uint64_t>(m_nStart, INT64_MAX)), SeekBegin);
  }
  return new SFileDomainInterface(copy, true, m_nFlags, m_nStart, m_nLength);
}

bool SFileDomainInterface::IsSeekable() { return m_pFile != nullptr && m_pFile->IsSeekable(); }

uint64_t SFileDomainInterface::GetLength() { return m_pFile != nullptr ? m_nLength : 0; }

uint64_t SFileDomainInterface::Seek(int64_t offset, int origin) {
  if (m_pFile == nullptr) {
    return 0;
  }
  // Wide arithmetic: offsets and bases may come from a file's own numbers.
  __int128 target;
  switch (origin) {
    case SeekBegin: target = static_cast<__int128>(m_nStart) + offset; break;
    case SeekCurrent: target = static_cast<__int128>(m_pFile->GetPosition()) + offset; break;
    case SeekEnd: target = static_cast<__int128>(End()) + offset; break;
    default: target = offset; break;
  }
  // In a fixed view with start 100 and length 50, offset 80 from the beginning gives 180, is cut
  // to 150 and returns 50.
  target = std::max<__int128>(target, m_nStart);
  if (!IsGrowing()) {
    target = std::min<__int128>(target, End());
  }
  target = std::min<__int128>(target, INT64_MAX);
  const uint64_t position = m_pFile->Seek(static_cast<int64_t>(target), SeekBegin);
  // A seek that the file refused or cut short must not lengthen the view.
  if (IsGrowing() && position == static_cast<uint64_t>(target)) {
    m_nLength = std::max(m_nLength, position - m_nStart);
  }
  return position >= m_nStart ? position - m_nStart : 0;
}

uint64_t SFileDomainInterface::GetPosition() {
  if (m_pFile == nullptr) {
    return 0;
  }
  const uint64_t position = m_pFile->GetPosition();
  return position >= m_nStart ? position - m_nStart : 0;
}

int SFileDomainInterface::SetEndOfFile() {
  // The file is cut first, so a failure leaves m_nLength unchanged.
  if (m_pFile == nullptr || !IsGrowing() || m_pFile->SetEndOfFile() != 0) {
    return 1;
  }
  const uint64_t position = m_pFile->GetPosition();
  if (position > m_nStart) {
    m_nLength = position - m_nStart;
  }
  return 0;
}

}  // namespace SSystem
