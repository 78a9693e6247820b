// Stack buffers: alignment, large blocks, page turnover and reset.
#include "common/system/s_stack_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using SSystem::SStackBuffer;

uintptr_t Address(void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(SStackBufferTest, AlignmentLargeBlocksAndReset) {
  SStackBuffer stack;
  void* first = stack.Allocate(1);
  void* second = stack.Allocate(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Address(first) % 16, 0u);
  EXPECT_EQ(Address(second), Address(first) + 16);
  EXPECT_EQ(Address(stack.Allocate(17)), Address(first) + 32);

  void* large = stack.Allocate(2049);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(Address(large) % 16, 0u);
  EXPECT_EQ(stack.GetLargeBlockCount(), 1u);
  std::memset(large, 0xAB, 2049);
  EXPECT_EQ(stack.GetPageCount(), 1u);
  EXPECT_EQ(Address(stack.Allocate(2048)), Address(first) + 64);  // half a page is still small

  EXPECT_EQ(stack.Reset(), 0);
  EXPECT_EQ(stack.GetLargeBlockCount(), 0u);
  EXPECT_EQ(stack.Allocate(1), first);
}

TEST(SStackBufferTest, PagesTurnOverAndAreReused) {
  SStackBuffer stack;
  // A page holds 4096 bytes less its alignment gap: 255 blocks of 16.
  void* last = nullptr;
  for (int i = 0; i < 255; ++i) {
    last = stack.Allocate(16);
  }
  EXPECT_EQ(stack.GetPageCount(), 1u);
  void* next = stack.Allocate(16);
  EXPECT_EQ(stack.GetPageCount(), 2u);
  EXPECT_NE(Address(next), Address(last) + 16);
  std::memset(next, 1, 16);
  stack.Reset();
  for (int i = 0; i < 256; ++i) {
    stack.Allocate(16);
  }
  EXPECT_EQ(stack.GetPageCount(), 2u);  // the pages were kept for reuse
  EXPECT_EQ(stack.Allocate(UINT32_MAX), nullptr);
  EXPECT_EQ(stack.Allocate(UINT32_MAX - 15), nullptr);
}

}  // namespace
