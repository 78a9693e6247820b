// The recorder facade and the sound server's recorder on the test desktop:
// the device-name list and its buffer rule, the facade's answers before its
// choice, a tone played into the null sink read back through the monitor,
// the queue kept after Stop and bounded to its newest two seconds, bad
// indexes and formats, and a machine without a sound server.
#include "common/zorvikgl/zgl_sound_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_initialize.h"
#include "common/system/s_queue_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "linux/platform/pf_audio.h"
#include "linux/zorvikgl/zgl_pulse_audio_recorder.h"
#include "linux/zorvikgl/zgl_recorder_support.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace {

using SSystem::SString;
using ZorvikGL::ZGLPulseAudioRecorder;
using ZorvikGL::ZGLSoundFormat;
using ZorvikGL::ZGLSoundRecorder;
using ZorvikGL::ZGLSoundRecorderInterface;

// Rate, channels and bits in that order, so one output frame is 2 x 16 bits, or 4 bytes, and a
// tenth of a second is 2205 frames.
const ZGLSoundFormat kRecorderStereo22k{ZorvikGL::formatSoundLinearPCM, 22050, 2, 16};
constexpr unsigned kRecorderNameBufferLength = ZGLSoundRecorderInterface::kDeviceNameBufferLength;

std::vector<std::u16string> ListRecorderDevices(ZGLSoundRecorderInterface& recorder, unsigned length) {
  // The extra unit past length is a sentinel: the recorder is told only length, so any change to
  // it means an overrun.
  std::vector<char16_t> buffer(length + 1, u'#');
  const unsigned count = recorder.EnumerateDevices(buffer.data(), length);
  EXPECT_EQ(buffer[length], u'#') << "written past the buffer";
  SSystem::SObjectArray<SString> names;
  ZGLSoundRecorderInterface::SplitDeviceNames(buffer.data(), count, names);
  std::vector<std::u16string> out;
  for (SString* name : names) {
    out.emplace_back(name->GetString());
  }
  return out;
}

// Reads whatever the recorder has into samples (16-bit, interleaved).
void DrainRecorder(ZGLSoundRecorderInterface& recorder, std::vector<int16_t>& samples) {
  // Holds 4096 stereo frames. Read counts in bytes while samples counts 16-bit values, hence the
  // division by 2. The loop stops at the first empty read, so during a recording it takes only
  // what has arrived so far.
  int16_t buffer[8192];
  unsigned bytes;
  while ((bytes = recorder.Read(buffer, sizeof(buffer))) != 0) {
    samples.insert(samples.end(), buffer, buffer + bytes / 2);
  }
}

// Judges only the end of the recording, so silence or an earlier sound before the tone does not
// matter. Both channels must hold the tone, and too few samples count as not yet.
bool NewestRecordedHoldTone(const std::vector<int16_t>& samples, size_t frames) {
  if (samples.size() < frames * 2) {
    return false;
  }
  const int16_t* newest = samples.data() + samples.size() - frames * 2;
  return ZorvikTest::HoldsTone(newest, frames, 2, 0, 22050, 1000) &&
         ZorvikTest::HoldsTone(newest, frames, 2, 1, 22050, 1000);
}

class SoundRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

class LiveRecorderTest : public SoundRecorderTest {
 protected:
  void SetUp() override {
    // Started before the skip: the fixture's TearDown finalizes either way,
    // and an unpaired Finalize leaves the next test's engine unstarted.
    SoundRecorderTest::SetUp();
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    // The 1000 here must match the 1000 that NewestRecordedHoldTone looks for.
    ASSERT_TRUE(ZorvikTest::WriteToneFile(m_folder / "tone.wav", 1000, 20));
  }
  // Leaves the recorder ready for Start: the index comes from the device list, and the stream is
  // prepared only once Open has succeeded.
  void OpenMonitor() {
    const int index = m_recorder.FindDevice(ZorvikTest::kTestSinkMonitor16);
    ASSERT_GE(index, 0);
    ASSERT_EQ(m_recorder.Open(index, &kRecorderStereo22k), 0);
    ASSERT_EQ(m_recorder.PrepareStream(0), 0);
  }
  // Gives access to GetQueuedBytes, which the tests read from the concrete recorder. The facade
  // has no real recorder until its choice is made, so call this only after listing the devices or
  // after OpenMonitor.
  ZGLPulseAudioRecorder* Real() {
    return vkl_cast<ZGLPulseAudioRecorder>(m_recorder.GetRealRecorder());
  }

  ZorvikTest::TempDirectory m_folder;
  // Constructed before SetUp starts the engine and destroyed after TearDown has finalized it, as
  // googletest does with fixture members.
  ZGLSoundRecorder m_recorder;
};

// A name needs its text plus one unit. With length 7, "abc" takes 4 and "de" takes 3, so both
// count; with length 6 the text of "de" is still written but its terminator is not, so only one
// counts. An empty name is valid and takes just the terminator.
TEST(SoundDeviceNameList, NamesCountOnlyWithTheirTerminator) {
  struct Case {
    unsigned length;
    std::vector<const char16_t*> names;
    unsigned counted;
    // Rows with inner zeros give an explicit length, since building the string from the pointer
    // alone would stop at the first zero.
    std::u16string written;
  } cases[] = {
      {16, {u"abc", u"de"}, 2, std::u16string(u"abc\0de\0", 7)},
      {7, {u"abc", u"de"}, 2, std::u16string(u"abc\0de\0", 7)},
      {6, {u"abc", u"de"}, 1, std::u16string(u"abc\0de", 6)},
      {3, {u"abc"}, 0, u"abc"},
      {4, {u"abc"}, 1, std::u16string(u"abc\0", 4)},
      {0, {u"abc"}, 0, u""},
      {5, {u"", u"x"}, 2, std::u16string(u"\0x\0", 3)},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buffer(c.length + 1, u'#');
    // Carried from call to call as the write position. It also covers the text of a name that
    // failed for lack of a terminator, which is why the length 6 case ends with 6 units used and
    // one name counted.
    unsigned used = 0;
    unsigned counted = 0;
    for (const char16_t* name : c.names) {
      const std::u16string text(name);
      if (!ZGLSoundRecorderInterface::AppendDeviceName(buffer.data(), c.length, used, text.data(),
                                                       static_cast<unsigned>(text.size()))) {
        break;
      }
      ++counted;
    }
    EXPECT_EQ(counted, c.counted) << c.length;
    EXPECT_EQ(std::u16string(buffer.data(), used), c.written) << c.length;
    EXPECT_EQ(buffer[c.length], u'#');
  }
}

// Frames of 4 bytes holding their own number.
std::vector<uint32_t> NumberedFrames(uint32_t first, uint32_t count) {
  std::vector<uint32_t> frames(count);
  for (uint32_t i = 0; i < count; ++i) {
    frames[i] = first + i;
  }
  return frames;
}

std::vector<uint32_t> QueuedFrames(SSystem::SQueueBuffer& queue) {
  std::vector<uint32_t> frames(queue.GetQueuedLength() / 4);
  queue.Read(frames.data(), static_cast<unsigned>(frames.size() * 4));
  return frames;
}

// What stays is the smaller of all delivered frames and the limit rounded down to whole frames.
// Deliveries of 6 and 7 frames under 40 bytes make 13 frames, of which 10 stay, starting at number
// 3. A limit of 43 also holds 10 frames, and a single delivery of 25 is itself cut to its last 10.
TEST(RecordedFrames, OnlyTheNewestWholeFramesStayWithinTheLimit) {
  struct Case {
    std::vector<uint32_t> deliveries;  // frame counts, numbered on from 0
    unsigned limit;
    unsigned tailBytes;  // a cut frame after the last delivery
    uint32_t first, count;  // what stays
  } cases[] = {
      {{6, 4}, 40, 0, 0, 10},  {{6, 7}, 40, 0, 3, 10}, {{25}, 40, 0, 15, 10},
      {{3, 25}, 40, 0, 18, 10}, {{5}, 43, 0, 0, 5},     {{12}, 43, 0, 2, 10},
      {{4}, 40, 3, 0, 4},
  };
  for (const Case& c : cases) {
    SSystem::SQueueBuffer queue;
    // Runs on across deliveries, so a gap or a repeat at their border shows up in the comparison.
    uint32_t next = 0;
    for (uint32_t count : c.deliveries) {
      std::vector<uint32_t> frames = NumberedFrames(next, count);
      next += count;
      // Lets the tail bytes be read from inside the vector. With a tail of 0 the length passed on
      // leaves this element out.
      frames.push_back(0xFFFFFFFF);  // room for a cut frame
      ZorvikGL::AppendRecordedFrames(queue, frames.data(), count * 4 + c.tailBytes, 4, c.limit);
    }
    EXPECT_EQ(QueuedFrames(queue), NumberedFrames(c.first, c.count)) << c.limit;
  }
}

TEST_F(SoundRecorderTest, BeforeItsChoiceTheFacadeAnswersWithoutARecorder) {
  ZGLSoundRecorder recorder;
  float volumes[2];
  char buffer[16];
  EXPECT_EQ(recorder.Close(), 0);
  EXPECT_EQ(recorder.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(recorder.PrepareStream(0), 1);
  EXPECT_EQ(recorder.Start(0), 1);
  EXPECT_EQ(recorder.Stop(), 1);
  EXPECT_EQ(recorder.GetVolume(volumes, 2), 1);
  EXPECT_EQ(recorder.SetVolume(volumes, 2), 1);
  // Asked after the calls above, so it also shows that none of them made the choice.
  EXPECT_EQ(recorder.GetRealRecorder(), nullptr);
  EXPECT_TRUE(recorder.IsKindOf(&ZGLSoundRecorderInterface::m_RuntimeClass));
}

TEST_F(LiveRecorderTest, TheListEndsWithTheMonitorsAndObeysTheBufferRule) {
  const std::vector<std::u16string> names = ListRecorderDevices(m_recorder, kRecorderNameBufferLength);
  ASSERT_FALSE(names.empty());
  // Listing the devices is enough to make the facade choose.
  ASSERT_NE(Real(), nullptr);
  // The facade answers for its own class, not for the recorder it wraps, so code that needs the
  // concrete type must go through GetRealRecorder.
  EXPECT_FALSE(m_recorder.IsKindOf(&ZGLPulseAudioRecorder::m_RuntimeClass));
  EXPECT_EQ(names.back().rfind(u"Monitor of ", 0), 0u);
  const auto monitor = std::find(names.begin(), names.end(), ZorvikTest::kTestSinkMonitor16);
  ASSERT_NE(monitor, names.end());
  EXPECT_EQ(m_recorder.FindDevice(ZorvikTest::kTestSinkMonitor16), monitor - names.begin());
  // Only a whole name matches; a prefix shared by the monitors finds nothing.
  EXPECT_EQ(m_recorder.FindDevice(u"Monitor of"), -1);
  // The first name and its terminator fit exactly; one unit less, no name.
  const auto exact = static_cast<unsigned>(names[0].size() + 1);
  EXPECT_EQ(ListRecorderDevices(m_recorder, exact), std::vector<std::u16string>{names[0]});
  EXPECT_TRUE(ListRecorderDevices(m_recorder, exact - 1).empty());
}

TEST_F(LiveRecorderTest, ToneIntoTheSinkComesBackFromTheMonitor) {
  OpenMonitor();
  ASSERT_EQ(m_recorder.Start(0), 0);
  EXPECT_TRUE(m_recorder.IsRecording());
  // Starting again while recording succeeds and changes nothing the caller must undo.
  EXPECT_EQ(m_recorder.Start(0), 0);
  std::vector<int16_t> samples;
  {
    ZorvikTest::TestSinkPlayer player(m_folder / "tone.wav");
    ASSERT_TRUE(player.IsStarted());
    // Each poll adds to samples, so the tenth of a second that is checked may be gathered over
    // several reads.
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
      DrainRecorder(m_recorder, samples);
      return NewestRecordedHoldTone(samples, 2205);
    }));
  }
  EXPECT_EQ(m_recorder.Stop(), 0);
  EXPECT_FALSE(m_recorder.IsRecording());
  EXPECT_EQ(m_recorder.Close(), 0);
  // Unlike Stop, Close gives up the device: preparing and starting are refused until another Open.
  EXPECT_EQ(m_recorder.PrepareStream(0), 1);
  EXPECT_EQ(m_recorder.Start(0), 1);
}

TEST_F(LiveRecorderTest, ReadAfterStopReturnsWhatWasQueued) {
  OpenMonitor();
  ASSERT_EQ(m_recorder.Start(0), 0);
  // A tenth of a second as the device delivers it: 48000 frames of 8 bytes a second, so 38400
  // bytes or 4800 frames.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Real()->GetQueuedBytes() >= 48000 * 8 / 10; }));
  ASSERT_EQ(m_recorder.Stop(), 0);
  const unsigned queued = Real()->GetQueuedBytes();
  std::vector<int16_t> samples;
  DrainRecorder(m_recorder, samples);
  // Every whole device frame was read: 2 device frames (48 kHz) per output
  // frame (22.05 kHz), give or take one.
  EXPECT_GE(samples.size() / 2 + 1, uint64_t{queued} / 8 * 22050 / 48000);
  // One output frame takes about 2.18 device frames, so a remainder of under three may be too
  // little to convert and stays queued.
  EXPECT_LT(Real()->GetQueuedBytes(), 8u * 3);
  EXPECT_EQ(m_recorder.Read(samples.data(), 4096), 0u);
}

TEST_F(LiveRecorderTest, TheQueueKeepsOnlyTheNewestTwoSeconds) {
  OpenMonitor();
  ASSERT_EQ(m_recorder.Start(0), 0);
  const unsigned limit = 48000 * 8 * ZorvikGL::ZGLRecordedFrameQueue::kSeconds;
  // Silence first, until the queue is full.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Real()->GetQueuedBytes() >= limit - 48000 * 8 / 10; }));
  {
    ZorvikTest::TestSinkPlayer player(m_folder / "tone.wav");
    ASSERT_TRUE(player.IsStarted());
    // The tone goes on arriving while nothing is read: it must be what the
    // queue keeps, at its end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(Real()->GetQueuedBytes(), limit);
    // Stopped while the player still exists; after the block, silence could arrive behind the tone
    // and become the newest part.
    ASSERT_EQ(m_recorder.Stop(), 0);
  }
  EXPECT_LE(Real()->GetQueuedBytes(), limit);
  std::vector<int16_t> samples;
  DrainRecorder(m_recorder, samples);
  EXPECT_TRUE(NewestRecordedHoldTone(samples, 2205));
}

TEST_F(LiveRecorderTest, BadIndexesAndFormatsDoNotOpen) {
  // The number of devices is the first index past the end of the list.
  const auto count = static_cast<int>(ListRecorderDevices(m_recorder, kRecorderNameBufferLength).size());
  EXPECT_EQ(m_recorder.Open(count, &kRecorderStereo22k), 1);
  EXPECT_EQ(m_recorder.Open(-1, &kRecorderStereo22k), 1);
  const ZGLSoundFormat noFrequency{ZorvikGL::formatSoundLinearPCM, 0, 2, 16};
  // Index 0 is used with both bad formats, so that the format is what gets refused.
  EXPECT_EQ(m_recorder.Open(0, &noFrequency), 1);
  EXPECT_EQ(m_recorder.Open(0, nullptr), 1);
  // A refused Open leaves nothing half open: the later calls answer as they do before the facade's
  // choice, although listing has already made it.
  EXPECT_EQ(m_recorder.PrepareStream(0), 1);
  EXPECT_EQ(m_recorder.Start(0), 1);
  char buffer[64];
  EXPECT_EQ(m_recorder.Read(buffer, sizeof(buffer)), 0u);
  float volumes[2];
  EXPECT_EQ(m_recorder.GetVolume(volumes, 2), 1);
  EXPECT_EQ(m_recorder.SetVolume(volumes, 2), 1);
}

}  // namespace
