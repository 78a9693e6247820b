// Pages from the system: size, alignment, zero fill, and release.
#include "linux/platform/pf_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

bool IsMapped(void* address, size_t size) {
  return ::msync(address, size, MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(PageMemoryTest, PagesAreAlignedZeroFilledWritableAndReturned) {
  const size_t page = ZPlatform::GetSystemPageSize();
  ASSERT_GT(page, 0u);
  ASSERT_EQ(page & (page - 1), 0u);
  struct Case {
    size_t size;
    size_t alignment;
  };
  const Case cases[] = {
      {1, 0}, {page, page}, {3 * page + 1, 0}, {0x10000, 0x10000}, {0x30000, 0x200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto* base = static_cast<uint8_t*>(ZPlatform::AllocatePages(c.size, c.alignment));
    ASSERT_NE(base, nullptr);
    const size_t alignment = c.alignment > page ? c.alignment : page;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % alignment, 0u);
    const size_t rounded = (c.size + page - 1) / page * page;
    for (size_t i = 0; i < rounded; i += 512) {
      EXPECT_EQ(base[i], 0) << i;
    }
    std::memset(base, 0x5A, rounded);
    ZPlatform::FreePages(base, c.size);
    EXPECT_FALSE(IsMapped(base, rounded));
  }
}

TEST(PageMemoryTest, ImpossibleRequestsAreRefused) {
  EXPECT_EQ(ZPlatform::AllocatePages(0, 0), nullptr);
  EXPECT_EQ(ZPlatform::AllocatePages(SIZE_MAX - 10, 0), nullptr);
  EXPECT_EQ(ZPlatform::AllocatePages(size_t{1} << 60, 0), nullptr);
}

}  // namespace
