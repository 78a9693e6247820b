// SSystem::SStackBuffer.
#include "common/system/s_stack_buffer.h"

#include <cstdint>

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SStackBuffer, "SSystem::SStackBuffer", SObject)

SStackBuffer::~SStackBuffer() {
  FreePages(m_largeBlocks);
  FreePages(m_pages);
}

bool SStackBuffer::NewPage(unsigned length, PAGE& page) {
  // Memory that cannot be had is reported as null, so the heap is asked
  // directly rather than through the allocation that must not fail.
  auto* data = static_cast<unsigned char*>(vkl_stub_malloc(length));
  if (data == nullptr) {
    return false;
  }
  // Between 1 and 16: a block that is already aligned starts 16 bytes in.
  const unsigned gap = ALIGNMENT - static_cast<unsigned>(reinterpret_cast<uintptr_t>(data) % ALIGNMENT);
  page = {data, length, gap, gap};
  return true;
}

void SStackBuffer::FreePages(SArray<PAGE>& pages) {
  for (PAGE& page : pages) {
    vkl_stub_free(page.data);
  }
  pages.RemoveAll();
}

void* SStackBuffer::Allocate(unsigned size) {
  if (size > m_nPageSize / 2) {
    if (size > UINT32_MAX - ALIGNMENT) {
      return nullptr;
    }
    PAGE block;
    if (!NewPage(size + ALIGNMENT, block)) {
      return nullptr;
    }
    block.used = size + block.gap;
    m_largeBlocks.Add(block);
    return block.data + block.gap;
  }
  const unsigned aligned = (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
  for (;; ++m_nCurrentPage) {
    if (m_nCurrentPage >= m_pages.GetLength()) {
      PAGE page;
      if (!NewPage(m_nPageSize, page)) {
        return nullptr;
      }
      m_nCurrentPage = m_pages.Add(page);
    }
    PAGE& page = m_pages[m_nCurrentPage];
    if (page.length - page.used >= aligned) {
      void* result = page.data + page.used;
      page.used += aligned;
      return result;
    }
  }
}

int SStackBuffer::Reset() {
  for (PAGE& page : m_pages) {
    page.used = page.gap;
  }
  m_nCurrentPage = 0;
  FreePages(m_largeBlocks);
  return 0;
}

}  // namespace SSystem
