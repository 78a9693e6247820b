// SSystem::SSmartBuffer.
#include "common/system/s_smart_buffer.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_smart_object.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SSmartBuffer, "SSystem::SSmartBuffer", SFileInterface)

SSmartBuffer::SSmartBuffer(const SSmartBuffer& other)
    : SFileInterface(other), m_nPosition(other.m_nPosition), m_nLength(other.m_nLength) {
  SharePages(other);
}

SSmartBuffer& SSmartBuffer::operator=(const SSmartBuffer& other) {
  if (this != &other) {
    ForgetCachedPage();
    m_pages.RemoveAll();
    SharePages(other);
    m_nPosition = other.m_nPosition;
    m_nLength = other.m_nLength;
  }
  return *this;
}

SSmartBuffer::~SSmartBuffer() = default;

void SSmartBuffer::SharePages(const SSmartBuffer& other) {
  ForgetCachedPage();
  m_pages.SetLength(other.m_pages.GetLength());
  for (unsigned i = 0; i < other.m_pages.GetLength(); ++i) {
    if (other.m_pages[i] != nullptr) {
      m_pages[i] = new SSyncReference(*other.m_pages[i]);
    }
  }
}

SByteBuffer* SSmartBuffer::FindPage(unsigned index) const {
  if (m_pCachedPage != nullptr && m_nCachedIndex == index) {
    return m_pCachedPage;
  }
  if (index >= m_pages.GetLength() || m_pages[index] == nullptr) {
    return nullptr;
  }
  auto* holder = static_cast<SSmartObject*>(m_pages[index]->GetTarget());
  SByteBuffer* page = holder != nullptr ? vkl_cast<SByteBuffer>(holder->GetObject()) : nullptr;
  if (page != nullptr) {
    m_pCachedPage = page;
    m_nCachedIndex = index;
  }
  return page;
}

SByteBuffer* SSmartBuffer::GetPage(unsigned index) {
  if (SByteBuffer* page = FindPage(index)) {
    return page;
  }
  auto* page = new SByteBuffer;
  page->SetLength(PAGE_SIZE);
  if (index >= m_pages.GetLength()) {
    m_pages.SetLength(index + 1);
  }
  delete m_pages[index];
  m_pages[index] = new SSyncReference(new SSmartObject(static_cast<SFileOpener*>(page)));
  m_pCachedPage = page;
  m_nCachedIndex = index;
  return page;
}

uint8_t* SSmartBuffer::CachedRange(unsigned size) const {
  const auto offset = static_cast<unsigned>(m_nPosition % PAGE_SIZE);
  // An empty transfer may name no buffer at all; it takes the paged path, which copies nothing.
  if (size == 0 || m_pCachedPage == nullptr || m_nCachedIndex != m_nPosition / PAGE_SIZE || size > PAGE_SIZE - offset) {
    return nullptr;
  }
  return m_pCachedPage->GetData() + offset;
}

unsigned SSmartBuffer::Read(void* buffer, unsigned size) {
  if (m_nPosition >= m_nLength) {
    return 0;
  }
  if (size <= m_nLength - m_nPosition) {
    if (const uint8_t* bytes = CachedRange(size)) {
      std::memcpy(buffer, bytes, size);
      m_nPosition += size;
      return size;
    }
  }
  const unsigned count = static_cast<unsigned>(std::min<uint64_t>(size, m_nLength - m_nPosition));
  auto* out = static_cast<unsigned char*>(buffer);
  for (unsigned done = 0; done < count;) {
    const auto index = static_cast<unsigned>(m_nPosition / PAGE_SIZE);
    const auto offset = static_cast<unsigned>(m_nPosition % PAGE_SIZE);
    const unsigned take = std::min(count - done, PAGE_SIZE - offset);
    if (SByteBuffer* page = FindPage(index)) {
      std::memcpy(out + done, page->GetData() + offset, take);
    } else {
      std::memset(out + done, 0, take);
    }
    done += take;
    m_nPosition += take;
  }
  return count;
}

unsigned SSmartBuffer::Write(const void* data, unsigned size) {
  if (m_nPosition >= MAX_LENGTH) {
    return 0;
  }
  if (size <= MAX_LENGTH - m_nPosition) {
    if (uint8_t* bytes = CachedRange(size)) {
      std::memcpy(bytes, data, size);
      m_nPosition += size;
      m_nLength = std::max(m_nLength, m_nPosition);
      return size;
    }
  }
  const unsigned count = static_cast<unsigned>(std::min<uint64_t>(size, MAX_LENGTH - m_nPosition));
  const auto* in = static_cast<const unsigned char*>(data);
  for (unsigned done = 0; done < count;) {
    const auto index = static_cast<unsigned>(m_nPosition / PAGE_SIZE);
    const auto offset = static_cast<unsigned>(m_nPosition % PAGE_SIZE);
    const unsigned take = std::min(count - done, PAGE_SIZE - offset);
    std::memcpy(GetPage(index)->GetData() + offset, in + done, take);
    done += take;
    m_nPosition += take;
  }
  m_nLength = std::max(m_nLength, m_nPosition);
  return count;
}

unsigned SSmartBuffer::ReadFromStream(SInputStream* stream, unsigned length) {
  // 0xFFFFFFFF asks for everything; the count still has to fit the result.
  unsigned total = 0;
  while (total < length) {
    const unsigned offset = total % PAGE_SIZE;
    const unsigned want = std::min(length - total, PAGE_SIZE - offset);
    const unsigned got = stream->Read(GetPage(total / PAGE_SIZE)->GetData() + offset, want);
    total += got;
    if (got == 0) {
      break;
    }
  }
  m_nLength = total;
  return total;
}

int SSmartBuffer::WriteToStream(SOutputStream* stream, int length) {
  static const unsigned char kZeros[PAGE_SIZE] = {};
  const uint64_t wanted = length < 0 ? std::min<uint64_t>(m_nLength, 0x7FFFFFFF)
                                     : static_cast<uint64_t>(length);
  const auto total = static_cast<unsigned>(wanted);
  unsigned done = 0;
  while (done < total) {
    const unsigned offset = done % PAGE_SIZE;
    const unsigned want = std::min(total - done, PAGE_SIZE - offset);
    const SByteBuffer* page = FindPage(done / PAGE_SIZE);
    const unsigned put = stream->Write(page != nullptr ? page->GetData() + offset : kZeros, want);
    done += put;
    if (put != want) {
      break;
    }
  }
  return static_cast<int>(done);
}

SFileInterface* SSmartBuffer::Duplicate() { return new SSmartBuffer(*this); }

bool SSmartBuffer::IsSeekable() { return true; }

uint64_t SSmartBuffer::GetLength() { return m_nLength; }

uint64_t SSmartBuffer::Seek(int64_t offset, int origin) {
  m_nPosition = SeekTarget(offset, origin, m_nPosition, m_nLength);
  return m_nPosition;
}

uint64_t SSmartBuffer::GetPosition() { return m_nPosition; }

int SSmartBuffer::SetEndOfFile() {
  if (m_nPosition > MAX_LENGTH) {
    return 1;
  }
  m_nLength = m_nPosition;
  return 0;
}

}  // namespace SSystem
