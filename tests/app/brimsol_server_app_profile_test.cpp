// Saving the server's profile: the file is written and what its compressor
// took goes back to the system.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/brimsol_server_app.h"
#include "common/system/s_heap_memory.h"
#include "common/system/s_initialize.h"
#include "support/temp_directory.h"

namespace {

class BrimsolProfileSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(BrimsolProfileSaveTest, SavingTheProfileGivesTheHeapsCachedPagesBack) {
  // The compressor of a save takes a few megabytes, which the engine heap
  // would keep for reuse. Only the engine heap tells what it caches.
  SSystem::SHeapMemory* heap = SSystem::SHeapMemory::GetEngineHeap();
  if (heap == nullptr) {
    GTEST_SKIP() << "the standard allocator keeps no cache of its own to look at";
  }
  const auto cachedLargeBytes = [heap] {
    SSystem::SHeapMemory::Statistics stats;
    heap->Validate(&stats);
    return stats.nCachedLargeBytes;
  };
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "brimsol.profile";
  SBrimsolServerApp app;
  app.LoadProfile(SSystem::SString(path.c_str()));
  for (int save = 0; save < 3; ++save) {
    ASSERT_EQ(app.SaveProfile(), 0) << save;
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(cachedLargeBytes(), 0u) << save;
  }
  // What was saved reads back.
  SBrimsolServerApp reader;
  EXPECT_EQ(reader.LoadProfile(SSystem::SString(path.c_str())), 0);
}

}  // namespace
