// Pages from the system: size, alignment, zero fill, resizing and release.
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

// The hint changes nothing that a caller can see: the memory stays zero-filled
// and writable, and goes back as before.
TEST(PageMemoryTest, HugePagesAreOnlyAHint) {
  const size_t page = ZPlatform::GetSystemPageSize();
  const size_t huge = ZPlatform::GetHugePageSize();
  if (huge != 0) {
    EXPECT_GT(huge, page);
    EXPECT_EQ(huge & (huge - 1), 0u);
  }
  const size_t size = huge != 0 ? 2 * huge : 16 * page;
  auto* base = static_cast<uint8_t*>(ZPlatform::AllocatePages(size, huge));
  ASSERT_NE(base, nullptr);
  ZPlatform::AdviseHugePages(base, size);
  for (size_t i = 0; i < size; i += page) {
    ASSERT_EQ(base[i], 0) << i;
    base[i] = 1;
  }
  ZPlatform::FreePages(base, size);
  EXPECT_FALSE(IsMapped(base, size));
}

TEST(PageMemoryTest, ImpossibleRequestsAreRefused) {
  EXPECT_EQ(ZPlatform::AllocatePages(0, 0), nullptr);
  EXPECT_EQ(ZPlatform::AllocatePages(SIZE_MAX - 10, 0), nullptr);
  EXPECT_EQ(ZPlatform::AllocatePages(size_t{1} << 60, 0), nullptr);
}

// A region whose next page is taken: it cannot grow in place, so it grows
// only when it may move; it keeps its contents either way.
TEST(PageMemoryTest, ResizeKeepsContentsAndMovesOnlyWhenAllowed) {
  const size_t page = ZPlatform::GetSystemPageSize();
  auto* base = static_cast<uint8_t*>(ZPlatform::AllocatePages(3 * page, 0));
  ASSERT_NE(base, nullptr);
  uint8_t* blocker = base + 2 * page;
  ZPlatform::FreePages(base + page, page);
  for (size_t i = 0; i < page; ++i) {
    base[i] = static_cast<uint8_t>(i * 7);
  }
  auto hasContents = [page](const uint8_t* region) {
    for (size_t i = 0; i < page; ++i) {
      if (region[i] != static_cast<uint8_t>(i * 7)) {
        return false;
      }
    }
    return true;
  };
  EXPECT_EQ(ZPlatform::ResizePages(base, page, 3 * page, false), nullptr);
  EXPECT_TRUE(hasContents(base));
  // Into the free page right behind it: grows in place.
  ASSERT_EQ(ZPlatform::ResizePages(base, page, 2 * page, false), base);
  base[2 * page - 1] = 1;
  auto* moved = static_cast<uint8_t*>(ZPlatform::ResizePages(base, 2 * page, 8 * page, true));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, base);
  EXPECT_TRUE(hasContents(moved));
  EXPECT_EQ(moved[2 * page - 1], 1);
  EXPECT_EQ(moved[8 * page - 1], 0);
  // Shrinking stays put and hands the tail back.
  ASSERT_EQ(ZPlatform::ResizePages(moved, 8 * page, page + 1, true), moved);
  EXPECT_TRUE(hasContents(moved));
  EXPECT_FALSE(IsMapped(moved + 2 * page, 6 * page));
  ZPlatform::FreePages(moved, 2 * page);
  ZPlatform::FreePages(blocker, page);
  EXPECT_EQ(ZPlatform::ResizePages(nullptr, page, page, true), nullptr);
}

}  // namespace
