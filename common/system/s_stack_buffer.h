// SSystem::SStackBuffer: an arena of 4096-byte pages that hands out 16-byte
// aligned memory and takes it all back at once.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_object.h"

namespace SSystem {

// Small requests are a bump of the current page's used count; a request
// larger than half a page gets a block of its own. Nothing is released one
// piece at a time: Reset reclaims everything and keeps the pages for reuse.
class ZORVIK_API SStackBuffer : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(SStackBuffer, SObject)

 public:
  static constexpr unsigned PAGE_SIZE = 4096;
  static constexpr unsigned ALIGNMENT = 16;

  SStackBuffer() = default;
  SStackBuffer(const SStackBuffer&) = delete;
  SStackBuffer& operator=(const SStackBuffer&) = delete;
  ~SStackBuffer() override;

  // size bytes aligned to 16, or null when no memory can be had.
  void* Allocate(unsigned size);
  // Every page's used count goes back to its alignment gap, the large blocks
  // are freed, allocation restarts at page 0. Returns 0.
  int Reset();
  // Size of the pages made from now on (requests above half of it get
  // blocks of their own).
  void SetPageSize(unsigned size) { m_nPageSize = size; }
  unsigned GetPageSize() const { return m_nPageSize; }

  unsigned GetPageCount() const { return m_pages.GetLength(); }
  unsigned GetLargeBlockCount() const { return m_largeBlocks.GetLength(); }

 private:
  // One page or large block: used counts from the block's start, alignment
  // gap included.
  struct PAGE {
    unsigned char* data;
    unsigned length;
    unsigned used;
    unsigned gap;
  };

  static bool NewPage(unsigned length, PAGE& page);
  static void FreePages(SArray<PAGE>& pages);

  SArray<PAGE> m_pages;
  SArray<PAGE> m_largeBlocks;
  unsigned m_nPageSize = PAGE_SIZE;
  unsigned m_nCurrentPage = 0;
};

}  // namespace SSystem
