// The stack left to the calling thread: read per thread (a thread's first
// question reads its own bounds, never another thread's), smaller in a deeper
// frame, and within the stack the thread was given.
#include "common/system/s_stack_guard.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>

namespace {

// What the thread had left at its first question, at its second and in a
// frame deeper than the second's.
struct Remaining {
  size_t first = 0;
  size_t again = 0;
  size_t deeper = 0;
};

// The answer levels frames of a kilobyte each below the caller's; each frame
// reads its pad after the deeper call, so that none is left before it ends.
[[gnu::noinline]] size_t AskBelow(int levels) {
  volatile char pad[1024];
  pad[0] = 0;
  const size_t left = levels == 0 ? SSystem::GetRemainingStackBytes() : AskBelow(levels - 1);
  return left + static_cast<size_t>(pad[0]);
}

void Ask(Remaining& remaining) {
  remaining.first = SSystem::GetRemainingStackBytes();
  remaining.again = SSystem::GetRemainingStackBytes();
  remaining.deeper = AskBelow(16);
}

void* AskOnThread(void* argument) {
  Ask(*static_cast<Remaining*>(argument));
  return nullptr;
}

// The answers of a thread started with a stack of size bytes.
Remaining AskOnThreadWithStack(size_t size) {
  Remaining remaining;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, &AskOnThread, &remaining) == 0) {
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attributes);
  return remaining;
}

TEST(StackGuardTest, EachThreadReadsItsOwnStack) {
  constexpr size_t kSmall = 512 * 1024;
  constexpr size_t kLarge = 8u << 20;
  Remaining main;
  Ask(main);
  // Threads of two sizes, one after the other and each after the main
  // thread asked: each answer is within the stack of the thread that asks.
  const Remaining small = AskOnThreadWithStack(kSmall);
  const Remaining large = AskOnThreadWithStack(kLarge);
  const Remaining rows[] = {main, small, large};
  for (const Remaining& row : rows) {
    EXPECT_GT(row.first, 0u);
    EXPECT_LT(row.first, SIZE_MAX);
    // Asked again from the same frame's depth the answer stays near the
    // first; 16 frames deeper it is less.
    EXPECT_LT(row.again > row.first ? row.again - row.first : row.first - row.again, 1024u);
    EXPECT_LT(row.deeper, row.first);
  }
  EXPECT_LE(small.first, kSmall);
  EXPECT_LE(large.first, kLarge);
  EXPECT_GT(large.first, kSmall);
}

}  // namespace
