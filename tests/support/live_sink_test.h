// The fixture of tests that listen to the test desktop's null sink.
#pragma once

#include <gtest/gtest.h>

#include "common/system/s_initialize.h"
#include "support/monitor_recording.h"
#include "support/test_sound.h"

namespace ZorvikTest {

// Tests that listen to the null sink: skipped without the test desktop's
// sound server; the engine is initialised and the monitor recorded.
class LiveSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    ASSERT_TRUE(m_monitor.Start());
  }
  void TearDown() override {
    if (HasTestSoundServer()) {
      SSystem::Finalize();
    }
  }
  MonitorRecording m_monitor;
};

}  // namespace ZorvikTest
