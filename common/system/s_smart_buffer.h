// SSystem::SSmartBuffer: a growable memory file of 16384-byte pages that
// duplicates share instead of copying.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_reference.h"

namespace SSystem {

class SByteBuffer;

// Byte k lies in page k / PAGE_SIZE at offset k % PAGE_SIZE. Each page is an
// SByteBuffer owned by an SSmartObject; the page table holds synchronised
// references to them, so a page lives while any buffer refers to it and
// buffers sharing pages may be released on different threads (their
// contents are not protected). Missing pages read as zeros.
//
// Positions and lengths are 64-bit; writes stop at MAX_LENGTH.
class ZORVIK_API SSmartBuffer : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SSmartBuffer, SFileInterface)

 public:
  static constexpr unsigned PAGE_SIZE = 0x4000;
  static constexpr uint64_t MAX_LENGTH = uint64_t{1} << 40;

  SSmartBuffer() = default;
  // Shares other's pages; copies its position and length.
  SSmartBuffer(const SSmartBuffer& other);
  SSmartBuffer& operator=(const SSmartBuffer& other);
  ~SSmartBuffer() override;

  // The page at index, created zero-filled when missing.
  SByteBuffer* GetPage(unsigned index);
  // The page at index, or null when it does not exist.
  SByteBuffer* FindPage(unsigned index) const;
  unsigned GetPageCount() const { return m_pages.GetLength(); }

  // Fills the buffer from byte 0 with what stream gives, length bytes at
  // most (0xFFFFFFFF: all of it); the length becomes the count read, which
  // is returned. The position stays.
  unsigned ReadFromStream(SInputStream* stream, unsigned length);
  // Writes length bytes from byte 0 (the buffer's length when negative),
  // missing pages as zeros; stops at a Write that takes nothing. Returns the
  // count written.
  int WriteToStream(SOutputStream* stream, int length);

  unsigned Read(void* buffer, unsigned size) override;
  // Creates pages as needed; the length grows to the end of the write.
  unsigned Write(const void* data, unsigned size) override;
  // A buffer sharing the pages: writes into shared pages are seen by both,
  // pages created later are not shared.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  // Below 0 gives 0; there is no upper bound.
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  // The length becomes the position (1 beyond MAX_LENGTH); pages stay.
  int SetEndOfFile() override;

 private:
  void SharePages(const SSmartBuffer& other);
  // Forgets the page found last.
  void ForgetCachedPage() const { m_pCachedPage = nullptr; }
  // The bytes from the position on when size of them lie in the page found
  // last; null otherwise.
  uint8_t* CachedRange(unsigned size) const;

  SObjectArray<SSyncReference> m_pages;
  // The page found last and its index: reads and writes in a row stay on one
  // page, and each page lives while this buffer's reference to it does.
  mutable SByteBuffer* m_pCachedPage = nullptr;
  mutable unsigned m_nCachedIndex = 0;
  uint64_t m_nPosition = 0;
  uint64_t m_nLength = 0;
};

}  // namespace SSystem
