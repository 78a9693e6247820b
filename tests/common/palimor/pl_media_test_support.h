// The media classes' tests: a machine with the media classes (and the
// first group for Math and the files, the 2D group for Image), and the same
// machine in a test that listens to the test desktop's null sink.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/script_vm/qys_script_listener_slot.h"
#include "pl_script_support.h"
#include "support/live_sink_test.h"
#include "support/wait_until.h"

namespace PalimorTest {

class MediaScriptTest : public ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x8 | 0x10));
    context = new Palimor::PLContext(machine);
  }
};

class LiveMediaScriptTest : public ZorvikTest::LiveSinkTest {
 protected:
  void SetUp() override {
    LiveSinkTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    m_script = std::make_unique<Script>();
    m_script->SetUp();
  }
  void TearDown() override {
    if (m_script != nullptr) {
      m_script->TearDown();
    }
    // Players a listener let go of are deleted on threads of their own.
    QYSZorvik2::WaitForHandedOffDeletions();
    LiveSinkTest::TearDown();
  }
  // Runs source on the one machine of the test (nothing declared first).
  std::string Run(const std::string& source) { return m_script->Run(source, false); }
  // Waits for the monitor to hear frequency, or silence (0).
  bool Hears(double frequency) {
    return ZorvikTest::WaitUntil(
        [&] { return frequency > 0 ? m_monitor.HearsTone(frequency) : m_monitor.HearsSilence(); });
  }
  // Waits for the monitor to record about millis more of sound.
  bool RecordsMore(int millis) {
    const size_t target = m_monitor.SampleCount() + static_cast<size_t>(millis) * kSamplesPerMs;
    return ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= target; });
  }
  // The root mean square of count samples of heard from at on.
  static double Rms(const std::vector<int16_t>& heard, size_t at, size_t count) {
    double sum = 0;
    for (size_t i = at; i < at + count && i < heard.size(); ++i) {
      sum += static_cast<double>(heard[i]) * heard[i];
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
  }
  // The root mean square of the newest 100 ms.
  double NewestRms() {
    const std::vector<int16_t> heard = m_monitor.Samples();
    const size_t count = 100 * kSamplesPerMs;
    return heard.size() < count ? 0 : Rms(heard, heard.size() - count, count);
  }

  // The monitor's samples per millisecond (48 kHz stereo).
  static constexpr size_t kSamplesPerMs = 96;

  struct Script : MediaScriptTest {
    void TestBody() override {}
    using MediaScriptTest::Run;
    using MediaScriptTest::SetUp;
    using MediaScriptTest::TearDown;
    using MediaScriptTest::context;
    using MediaScriptTest::machine;
  };
  std::unique_ptr<Script> m_script;
};

}  // namespace PalimorTest
