// The sound card layer's recorder: the block rule of PrepareStream, a tone
// played into the test desktop's null sink recorded through the card
// layer's sound-server device, Stop keeping and Close emptying the queue,
// refused indexes and formats, and a machine with neither a sound server
// nor a capture device.
#include "linux/zorvikgl/zgl_alsa_sound_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_initialize.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_sound_recorder.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace {

using SSystem::SString;
using ZorvikGL::ZGLAlsaSoundRecorder;
using ZorvikGL::ZGLSoundFormat;

ZGLSoundFormat CaptureFormat(uint32_t frequency, uint32_t channels, uint32_t bits) {
  return {ZorvikGL::formatSoundLinearPCM, frequency, channels, bits};
}

// The card layer's device that records from the sound server.
constexpr char16_t kCardLayerServerDevice[] = u"PulseAudio Sound Server";

// Drains the queue until Read returns 0, so a caller gets what was captured up to this moment and
// may be left with nothing new. Dividing the byte count by 2 assumes the recorder was opened with
// 16-bit samples.
void ReadCaptured(ZGLAlsaSoundRecorder& recorder, std::vector<int16_t>& samples) {
  int16_t buffer[4096];
  unsigned bytes;
  while ((bytes = recorder.Read(buffer, sizeof(buffer))) != 0) {
    samples.insert(samples.end(), buffer, buffer + bytes / 2);
  }
}

// A request of 0 or of less than one frame gets the default, and a larger one is cut down to whole
// frames. At 22050 Hz with 4-byte frames the second holds 88200 bytes; a sixteenth is 5512.5,
// which gives 1378 frames or 5512 bytes. A request of 1001 becomes 1000. Two channels of 4 bits
// give no block at all.
TEST(AlsaSoundRecorderBlock, PrepareStreamSizesTheBlock) {
  struct Case {
    ZGLSoundFormat format;
    unsigned bytes, block;
  } cases[] = {
      {CaptureFormat(22050, 2, 16), 0, 5512},   {CaptureFormat(22050, 2, 16), 3, 5512},
      {CaptureFormat(22050, 2, 16), 1001, 1000}, {CaptureFormat(22050, 2, 16), 4, 4},
      {CaptureFormat(8000, 1, 8), 0, 500},      {CaptureFormat(44100, 2, 4), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZGLAlsaSoundRecorder::GetStreamBlockBytes(c.format, c.bytes), c.block) << c.bytes;
  }
}

class AlsaSoundRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    // The fixture's members are built before SetUp runs, so PULSE_SOURCE already names the null
    // sink's monitor at this point.
    SSystem::Initialize();
    ASSERT_TRUE(ZorvikTest::WriteToneFile(m_folder / "tone.wav", 1000, 20));
  }
  void TearDown() override {
    // googletest calls TearDown even after SetUp has skipped, so the same condition is repeated to
    // keep Finalize paired with an Initialize that really ran.
    if (ZorvikTest::HasTestSoundServer()) {
      SSystem::Finalize();
    }
  }

  // The card layer's sound-server device records the null sink's monitor.
  ZorvikTest::ScopedEnv m_source{"PULSE_SOURCE", "test_sink.monitor"};
  ZorvikTest::TempDirectory m_folder;
};

TEST_F(AlsaSoundRecorderTest, ToneIsRecordedInTheAskedFormat) {
  ZGLAlsaSoundRecorder recorder;
  const int index = recorder.FindDevice(kCardLayerServerDevice);
  ASSERT_GE(index, 0);
  const ZGLSoundFormat format = CaptureFormat(22050, 2, 16);
  ASSERT_EQ(recorder.Open(index, &format), 0);
  ASSERT_EQ(recorder.PrepareStream(0), 0);
  EXPECT_EQ(recorder.GetBlockBytes(), 5512u);
  ASSERT_EQ(recorder.Start(0), 0);
  EXPECT_TRUE(recorder.IsRecording());
  // Starting again while already recording is accepted and changes nothing the test can see.
  EXPECT_EQ(recorder.Start(0), 0);
  std::vector<int16_t> samples;
  {
    ZorvikTest::TestSinkPlayer player(m_folder / "tone.wav");
    ASSERT_TRUE(player.IsStarted());
    // Each poll appends the new sound and judges the last 4410 values: 2205 stereo frames, a tenth
    // of a second at 22050 Hz. Silence recorded before the player got going thus drops out of the
    // window. Both channels must hold the tone.
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
      ReadCaptured(recorder, samples);
      return samples.size() >= 4410 &&
             ZorvikTest::HoldsTone(samples.data() + samples.size() - 4410, 2205, 2, 0, 22050, 1000) &&
             ZorvikTest::HoldsTone(samples.data() + samples.size() - 4410, 2205, 2, 1, 22050, 1000);
    }));
    // Stopped with sound queued: it stays readable until Close.
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return recorder.GetQueuedBytes() >= 4 * 2205; }));
    EXPECT_EQ(recorder.Stop(), 0);
  }
  EXPECT_FALSE(recorder.IsRecording());
  // Taken after Stop, when the queue no longer grows, so the bytes drained below can be compared
  // with it exactly.
  const unsigned queued = recorder.GetQueuedBytes();
  samples.clear();
  ReadCaptured(recorder, samples);
  EXPECT_EQ(samples.size() * 2, queued);
  char buffer[64];
  // Recording resumes after Stop without another Open or PrepareStream. Waiting for queued bytes
  // makes the Read after Close meaningful: it returns 0 because Close dropped them, not because
  // none had arrived.
  ASSERT_EQ(recorder.Start(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return recorder.GetQueuedBytes() > 0; }));
  EXPECT_EQ(recorder.Close(), 0);
  EXPECT_EQ(recorder.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(recorder.PrepareStream(0), 1);
  EXPECT_EQ(recorder.Start(0), 1);
  // Stop on a closed recorder counts as success, unlike PrepareStream and Start.
  EXPECT_EQ(recorder.Stop(), 0);
}

TEST_F(AlsaSoundRecorderTest, RefusedIndexesAndFormatsLeaveItClosed) {
  ZGLAlsaSoundRecorder recorder;
  SSystem::SObjectArray<SString> names;
  recorder.GetDeviceNames(names);
  const int index = recorder.FindDevice(kCardLayerServerDevice);
  ASSERT_GE(index, 0);
  const ZGLSoundFormat format = CaptureFormat(22050, 2, 16);
  // Valid indexes end at the length minus one, so the length itself is the first one out of range.
  EXPECT_EQ(recorder.Open(static_cast<int>(names.GetLength()), &format), 1);
  EXPECT_EQ(recorder.Open(-1, &format), 1);
  // The index is valid here, so the 24-bit depth alone causes the refusal. The calls that follow
  // show that no device was left open.
  const ZGLSoundFormat wide = CaptureFormat(22050, 2, 24);
  EXPECT_EQ(recorder.Open(index, &wide), 1);
  EXPECT_EQ(recorder.PrepareStream(0), 1);
  EXPECT_EQ(recorder.Start(0), 1);
  // The zeros make it visible that GetVolume writes 1.0 even with no device open, while SetVolume
  // fails.
  float volumes[3] = {0, 0, 0};
  EXPECT_EQ(recorder.GetVolume(volumes, 3), 0);
  EXPECT_EQ(volumes[2], 1.0f);
  EXPECT_EQ(recorder.SetVolume(volumes, 3), 1);
}

TEST(AlsaSoundRecorderAlone, NoServerAndNoCaptureDeviceMeansNoDevices) {
  SSystem::Initialize();
  ZorvikTest::TempDirectory folder;
  std::ofstream(folder / "empty.conf") << "# no devices\n";
  ZorvikTest::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/pulse/native");
  // A configuration holding just a comment defines no devices for the ALSA library, as the server
  // path above leads to no socket.
  ZorvikTest::ScopedEnv noCard("ALSA_CONFIG_PATH", (folder / "empty.conf").c_str());
  {
    // The inner scope destroys the recorder before Finalize. The general recorder must still
    // settle on the card layer's one, although that lists nothing.
    ZorvikGL::ZGLSoundRecorder recorder;
    std::vector<char16_t> buffer(ZorvikGL::ZGLSoundRecorderInterface::kDeviceNameBufferLength);
    EXPECT_EQ(recorder.EnumerateDevices(buffer.data(), static_cast<unsigned>(buffer.size())), 0u);
    EXPECT_NE(vkl_cast<ZGLAlsaSoundRecorder>(recorder.GetRealRecorder()), nullptr);
    const ZGLSoundFormat format = CaptureFormat(22050, 2, 16);
    EXPECT_EQ(recorder.Open(0, &format), 1);
    EXPECT_EQ(recorder.Start(0), 1);
    EXPECT_FALSE(recorder.IsRecording());
  }
  SSystem::Finalize();
}

}  // namespace
