// The sound-server stand-in against the test desktop's PulseAudio: the one
// shared connection, the source list (inputs before monitors), a record
// stream that hears a tone played into the null sink, and no server or a
// silent one, which must fail without hanging.
#include "linux/platform/pf_audio.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace {

using namespace ZPlatform;

class PfAudioTest : public ::testing::Test {
 protected:
  // Skipping here also keeps the test body from running, so the tests of this fixture can take a
  // reachable sound server for granted.
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
  }
};

// Gathers the recorded floats of a stream.
class RecordedFloatCollector : public AudioRecordListener {
 public:
  // The lock lets the stream deliver samples while the test thread polls Newest or Count.
  void OnAudioRecorded(const void* samples, size_t bytes) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    const size_t at = m_samples.size();
    // Only whole floats are kept: a block of 10 bytes grows the vector by 2 floats and copies 8
    // bytes, so the copy never writes past the new end.
    m_samples.resize(at + bytes / sizeof(float));
    std::memcpy(m_samples.data() + at, samples, bytes / sizeof(float) * sizeof(float));
  }
  // The newest frames as 16-bit samples.
  std::vector<int16_t> Newest(size_t frames, unsigned channels) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The result can be shorter than asked for. With 101 samples stored and 2 channels the count
    // is 100, and with nothing stored the vector comes back empty.
    const size_t count = std::min(frames * channels, m_samples.size() / channels * channels);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
      // Full scale 1.0 becomes 32767. The clamp has to come before the cast, because converting a
      // float that int16_t cannot hold is undefined behaviour.
      const float v = m_samples[m_samples.size() - count + i] * 32767.0f;
      out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_samples.size();
  }

 private:
  std::mutex m_mutex;
  std::vector<float> m_samples;
};

// Matches the description, not the name. The pointer reaches into the caller's vector, so it holds
// only while that vector lives unchanged; null means no match.
const AudioSourceInfo* FindListedSource(const std::vector<AudioSourceInfo>& sources,
                                  const std::string& description) {
  for (const AudioSourceInfo& source : sources) {
    if (source.description == description) {
      return &source;
    }
  }
  return nullptr;
}

TEST_F(PfAudioTest, OneConnectionServesEveryHolderUntilTheLastRelease) {
  AudioServer* first = AcquireAudioServer();
  ASSERT_NE(first, nullptr);
  // Both calls give the same pointer, yet each needs its own release: after one of the two the
  // connection must still be up and able to list sources.
  AudioServer* second = AcquireAudioServer();
  EXPECT_EQ(second, first);
  EXPECT_TRUE(IsAudioServerConnected(first));
  ReleaseAudioServer(second);
  EXPECT_TRUE(IsAudioServerConnected(first));
  std::vector<AudioSourceInfo> sources;
  EXPECT_TRUE(ListAudioSources(first, sources));
  ReleaseAudioServer(first);
  // A new connection after the last release still works.
  AudioServer* again = AcquireAudioServer();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(ListAudioSources(again, sources));
  ReleaseAudioServer(again);
}

TEST_F(PfAudioTest, InputsComeBeforeMonitors) {
  // A second input source for the time of the test.
  std::string module;
  // pactl prints the index of the module it loaded; that text is kept because unloading needs it.
  ASSERT_EQ(ZorvikTest::RunProgram({"pactl", "load-module", "module-null-source",
                                           "source_name=pf_audio_test_input"},
                                          module),
            0);
  AudioServer* server = AcquireAudioServer();
  ASSERT_NE(server, nullptr);
  std::vector<AudioSourceInfo> sources;
  EXPECT_TRUE(ListAudioSources(server, sources));
  ReleaseAudioServer(server);
  std::string ignored;
  // Unloaded before the list is checked, since a failing ASSERT returns at once and would leave
  // the extra source on the server. The substr drops the line break after the index.
  ZorvikTest::RunProgram({"pactl", "unload-module", module.substr(0, module.find('\n'))},
                                ignored);

  ASSERT_GE(sources.size(), 2u);
  const auto firstMonitor = std::find_if(sources.begin(), sources.end(),
                                         [](const AudioSourceInfo& s) { return s.monitor; });
  // Everything from the first monitor to the end must be a monitor too. With no monitor at all
  // this range is empty and passes; the lookup of the test sink's monitor below catches that case.
  EXPECT_TRUE(std::none_of(firstMonitor, sources.end(),
                           [](const AudioSourceInfo& s) { return !s.monitor; }));
  const auto input = std::find_if(sources.begin(), sources.end(), [](const AudioSourceInfo& s) {
    return s.name == "pf_audio_test_input";
  });
  ASSERT_NE(input, sources.end());
  EXPECT_FALSE(input->monitor);
  EXPECT_LT(input, firstMonitor);
  const AudioSourceInfo* monitor = FindListedSource(sources, ZorvikTest::kTestSinkMonitor);
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->monitor);
  EXPECT_EQ(monitor->name, "test_sink.monitor");
  EXPECT_EQ(monitor->frequency, 48000u);
  EXPECT_EQ(monitor->channels, 2u);
}

TEST_F(PfAudioTest, RecordStreamHearsWhatTheSinkPlays) {
  ZorvikTest::TempDirectory folder;
  const std::string tone = folder / "tone.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(tone, 1000, 20));
  AudioServer* server = AcquireAudioServer();
  ASSERT_NE(server, nullptr);
  std::vector<AudioSourceInfo> sources;
  ASSERT_TRUE(ListAudioSources(server, sources));
  const AudioSourceInfo* monitor = FindListedSource(sources, ZorvikTest::kTestSinkMonitor);
  ASSERT_NE(monitor, nullptr);
  // The stream holds a pointer to the collector, so the collector must outlive it; the stream is
  // closed before the test ends.
  RecordedFloatCollector collector;
  AudioRecordStream* stream = OpenAudioRecordStream(server, *monitor, &collector);
  ASSERT_NE(stream, nullptr);
  {
    ZorvikTest::TestSinkPlayer player(tone);
    ASSERT_TRUE(player.IsStarted());
    // Looks at the newest 4800 frames only, a tenth of a second at 48000 Hz, so the silence
    // recorded before the player started drops out of the window. Both channels, 0 and 1, must
    // hold the tone.
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
      const std::vector<int16_t> newest = collector.Newest(4800, 2);
      return ZorvikTest::HoldsTone(newest.data(), newest.size() / 2, 2, 0, 48000, 1000) &&
             ZorvikTest::HoldsTone(newest.data(), newest.size() / 2, 2, 1, 48000, 1000);
    }));
  }
  CloseAudioRecordStream(stream);
  // Closed: nothing more arrives.
  const size_t count = collector.Count();
  ReleaseAudioServer(server);
  EXPECT_EQ(collector.Count(), count);
}

TEST(PfAudioNoServerTest, NoServerMeansNoConnection) {
  // Nothing listens at this path, so connecting fails at once. The suite does not use the fixture
  // above and therefore also runs without a sound server.
  ZorvikTest::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/pulse/native");
  EXPECT_EQ(AcquireAudioServer(), nullptr);
}

TEST(PfAudioNoServerTest, ServerThatNeverAnswersFailsAfterTheTimeLimit) {
  // A port that accepts connections and never says a word.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the system picks a free one, which getsockname reads back below.
  // The test never calls accept: the kernel completes the connection from the backlog, and the
  // client then waits for an answer that does not come.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string server = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ZorvikTest::ScopedEnv silent("PULSE_SERVER", server.c_str());
  // The limit outlives this test, so the old value is kept and put back after the one attempt.
  const int64_t timeout = GetAudioServerTimeout();
  SetAudioServerTimeout(300);
  EXPECT_EQ(AcquireAudioServer(), nullptr);
  SetAudioServerTimeout(timeout);
  close(listener);
}

}  // namespace
