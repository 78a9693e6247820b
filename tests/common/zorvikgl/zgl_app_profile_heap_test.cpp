// Profiles on the engine heap: damaged profiles loaded one after another once
// made the heap take a live block for one waiting in a thread cache.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "support/engine_heap_child.h"
#include "support/source_path.h"

namespace {

using ZorvikGL::ZGLAppProfile;

std::string SequencePath(const char* trial) {
  return ZorvikTest::SourcePath(std::string("tests/data/zorvikgl/profile_sequence/current.bin.bitflip.") +
                                trial);
}

void LoadSequence() {
  for (const char* trial : {"668", "670", "680", "720", "722", "726", "735", "736", "762"}) {
    const std::string path = SequencePath(trial);
    CHILD_CHECK(std::ifstream(path).good());
    auto* profile = new ZGLAppProfile;
    profile->Load(SSystem::SString(path.c_str()), ZGLAppProfile::kDefaultKey);
    delete profile;
  }
}

using ProfileOnEngineHeapTest = ZorvikTest::EngineHeapChildTest;

// Whether each file loads is the loader's matter; here the heap must see no
// misuse (fatal in the child) and end with the blocks it began with. The
// fault depended on the heap's layout, so the sequence runs many times.
TEST_F(ProfileOnEngineHeapTest, DamagedProfilesLoadedInTurnLeaveTheHeapAsItWas) {
  EXPECT_EXIT(
      {
        LoadSequence();  // first-use allocations that stay
        const size_t before = UsedBlocks();
        for (int round = 0; round < 50; ++round) {
          LoadSequence();
        }
        CHILD_CHECK(UsedBlocks() == before);
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

}  // namespace
