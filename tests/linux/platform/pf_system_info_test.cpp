// Machine facts: language from the locale variables, processors from the
// affinity mask, memory, features and the kernel version.
#include "linux/platform/pf_system_info.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "support/scoped_env.h"

namespace {

using namespace ZPlatform;

// Checks what the platform reports about the machine against the process environment, the
// scheduler and plain bounds. The language test sets the three locale variables for each row and
// reads the language identifier back. The processor test narrows this thread's affinity mask,
// counts again and restores it. The last test only checks ranges, since the real figures differ
// between machines.
TEST(PlatformSystemInfoTest, LanguageComesFromTheFirstNonEmptyLocaleVariable) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    unsigned expected;
  };
  // Empty counts as unset, so the third row falls through to LANG, while C is a real choice and
  // stops the search. The language code must match as a whole: jv_ID gives the default although it
  // starts with the same letter as ja.
  const Case cases[] = {
      {"ja_JP.UTF-8", nullptr, nullptr, 0x0411},
      {nullptr, "ja_JP", "en_US.UTF-8", 0x0411},
      {"", "", "ja_JP.eucJP", 0x0411},
      {"C", nullptr, "ja_JP.UTF-8", 0x0409},  // LC_ALL overrides LANG
      {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", 0x0409},
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "jv_ID", 0x0409},
  };
  for (const Case& c : cases) {
    ZorvikTest::ScopedEnv all("LC_ALL", c.lcAll);
    ZorvikTest::ScopedEnv messages("LC_MESSAGES", c.lcMessages);
    ZorvikTest::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(UserLanguageId(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

// What `taskset -c 0` does to a process, done to this thread.
TEST(PlatformSystemInfoTest, ProcessorCountFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  const unsigned all = AffinityProcessorCount();
  EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&saved)));
  int first = 0;
  // The allowed set need not contain processor 0, for example in a container, so the first allowed
  // one is looked up; asking for a forbidden one would fail.
  while (!CPU_ISSET(first, &saved)) {
    ++first;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(AffinityProcessorCount(), 1u);
  // Put back so that later tests in this process run on all their processors again.
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(AffinityProcessorCount(), all);
}

TEST(PlatformSystemInfoTest, MemoryFeaturesAndKernelVersionAreRead) {
  MemoryStatus status;
  ReadMemoryStatus(status);
  EXPECT_GT(status.totalPhysical, 0u);
  EXPECT_GT(status.availablePhysical, 0u);
  EXPECT_LE(status.availablePhysical, status.totalPhysical);
  EXPECT_GT(status.totalVirtual, 0u);
  EXPECT_LT(status.availableVirtual, status.totalVirtual);  // this process maps something
#if defined(__x86_64__)
  // Every x86-64 processor has MMX, SSE and SSE2.
  EXPECT_EQ(CpuFeatures() & (kCpuMMX | kCpuSSE | kCpuSSE2), kCpuMMX | kCpuSSE | kCpuSSE2);
#endif
  unsigned major = 0, minor = 0;
  ASSERT_TRUE(KernelVersion(major, minor));
  EXPECT_GE(major, 3u);
}

}  // namespace
