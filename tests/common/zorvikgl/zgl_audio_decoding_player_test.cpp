// The audio decoding player over a recording sound output: which sounds are
// held in memory and which are streamed (and the cap on holding one), what a
// static sound, its loop range and a seek give the output, the stream fed
// from OnStream with its loop and its end, reading the decoded sound, and
// clones that outlive their source (static, streamed on memory, from a path),
// and who deletes a file that no decoder takes.
#include "common/zorvikgl/zgl_audio_decoding_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"

namespace {

using ZorvikGL::ZGLAudioDecodingPlayer;
using ZorvikGL::ZGLAudioPlayerInterface;
using ZorvikGL::ZGLSoundFormat;
using ZorvikGL::ZGLSoundPlayerInterface;
using ZorvikGL::ZGLSoundPlayerListener;

// A sound output that keeps what it is given; it takes every byte written,
// and when inPlace is set it is also written in place, placeBytes at a
// time (each place filled with a marker first).
class RecordingOutput : public ZGLSoundPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(RecordingOutput, ZGLSoundPlayerInterface)

 public:
  int Open(const ZGLSoundFormat* fmt) override {
    format = *fmt;
    ++opened;
    return 0;
  }
  int Close() override { return 0; }
  int WriteStatic(const void* ptrSound, unsigned bytes) override {
    staticBytes.assign(static_cast<const uint8_t*>(ptrSound), static_cast<const uint8_t*>(ptrSound) + bytes);
    return 0;
  }
  int PrepareStream(unsigned) override { return 0; }
  unsigned Write(const void* ptrSound, unsigned bytes) override {
    streamed.insert(streamed.end(), static_cast<const uint8_t*>(ptrSound),
                    static_cast<const uint8_t*>(ptrSound) + bytes);
    return bytes;
  }
  void* BeginWrite(unsigned bytes, unsigned* room) override {
    if (!inPlace) {
      return ZGLSoundPlayerInterface::BeginWrite(bytes, room);
    }
    place.assign(std::min(bytes, placeBytes), 0xEE);
    *room = static_cast<unsigned>(place.size());
    return place.data();
  }
  unsigned EndWrite(unsigned written) override {
    streamed.insert(streamed.end(), place.begin(), place.begin() + std::min<size_t>(written, place.size()));
    ++inPlaceWrites;
    return written;
  }
  int Play(uint64_t flags) override {
    playFlags = flags;
    playing = true;
    return 0;
  }
  int Stop() override {
    playing = false;
    ++stops;
    return 0;
  }
  int Pause() override { return 0; }
  int Restart() override { return 0; }
  int GetVolume(float*, unsigned) override { return 0; }
  int SetVolume(const float*, unsigned) override { return 0; }
  bool IsPlaying() override { return playing; }
  bool IsPaused() override { return false; }
  uint64_t GetPlayingPosition() override { return position; }
  int SeekPosition(uint64_t bytes) override {
    seekedTo = bytes;
    return 0;
  }
  ZGLSoundPlayerListener* Listener() const { return m_pListener; }

  bool inPlace = false;
  unsigned placeBytes = 6000;
  std::vector<uint8_t> place;
  int inPlaceWrites = 0;
  ZGLSoundFormat format{};
  int opened = 0;
  std::vector<uint8_t> staticBytes;
  std::vector<uint8_t> streamed;
  uint64_t playFlags = 99;
  bool playing = false;
  int stops = 0;
  uint64_t position = 0;
  uint64_t seekedTo = 0;
};

VKL_IMPLEMENT_RUNTIME_CLASS(RecordingOutput, "RecordingOutput", ZGLSoundPlayerInterface)

// 16-bit stereo samples that differ frame by frame.
std::vector<uint8_t> PatternPcm(uint32_t frames) {
  std::vector<uint8_t> pcm(size_t{frames} * 4);
  for (uint32_t k = 0; k < frames; ++k) {
    const auto left = static_cast<uint16_t>(k * 7u + 1u);
    const auto right = static_cast<uint16_t>(~(k * 3u));
    const uint8_t frame[4] = {static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8), static_cast<uint8_t>(right),
                              static_cast<uint8_t>(right >> 8)};
    std::memcpy(&pcm[size_t{k} * 4], frame, 4);
  }
  return pcm;
}

std::string DecodingWaveImage(uint32_t rate, const std::vector<uint8_t>& pcm, uint32_t dataBytes) {
  return ZorvikTest::WaveFileImage(rate, std::string(pcm.begin(), pcm.end()), dataBytes);
}

class DecodingPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZorvikGL::ZGLSoundPlayer::SetCreatePlayerHook(
        [](void* self) -> ZGLSoundPlayerInterface* {
          auto* output = new RecordingOutput;
          output->inPlace = static_cast<DecodingPlayerTest*>(self)->m_bInPlace;
          static_cast<DecodingPlayerTest*>(self)->m_outputs.push_back(output);
          return output;
        },
        this);
  }
  void TearDown() override { ZorvikGL::ZGLSoundPlayer::SetCreatePlayerHook(nullptr, nullptr); }

  std::string WriteWave(const std::string& name, uint32_t rate, uint32_t frames) {
    const std::string path = m_dir / name;
    const std::vector<uint8_t> pcm = PatternPcm(frames);
    std::ofstream(path, std::ios::binary) << DecodingWaveImage(rate, pcm, static_cast<uint32_t>(pcm.size()));
    return path;
  }
  static std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }
  RecordingOutput* Output(ZGLAudioDecodingPlayer& player) {
    return static_cast<RecordingOutput*>(player.GetSoundOutput().GetRealPlayer());
  }
  // Plays a streamed file of PatternPcm(frames) at 22050 Hz; its output, or
  // null when it does not play.
  RecordingOutput* PlayStreamed(ZGLAudioDecodingPlayer& player, uint32_t frames) {
    const std::u16string path = Wide(WriteWave("s.wav", 22050, frames));
    if (player.Open(path.c_str(), ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr) != 0 || player.Play(0) != 0) {
      return nullptr;
    }
    return Output(player);
  }
  // Feeds the stream n times as the output's service thread would.
  static void Feed(ZGLAudioDecodingPlayer& player, int n) {
    for (int i = 0; i < n; ++i) {
      player.OnStream(nullptr);
    }
  }
  static std::vector<uint8_t> ReadAll(ZorvikGL::ZGLAudioInputStream& stream, unsigned frames) {
    std::vector<uint8_t> bytes(size_t{frames} * 4 + 64);
    const unsigned got = stream.ReadAudio(bytes.data(), frames + 16);
    bytes.resize(size_t{got} * 4);
    return bytes;
  }

  ZorvikTest::TempDirectory m_dir;
  std::vector<RecordingOutput*> m_outputs;
  // Outputs made from now on are written in place.
  bool m_bInPlace = false;
};

TEST_F(DecodingPlayerTest, ShortSoundsAreHeldInMemoryAndLongOnesStreamed) {
  const struct {
    uint32_t seconds;
    int64_t flags;
    int64_t mode;
  } cases[] = {
      {3, ZGLAudioPlayerInterface::modeOpenAuto, ZGLAudioDecodingPlayer::heldStatic},           // 529,200 bytes
      {30, ZGLAudioPlayerInterface::modeOpenAuto, ZGLAudioDecodingPlayer::heldStreamFromFile},  // 5,292,000
      {30, ZGLAudioPlayerInterface::modeOpenStatic, ZGLAudioDecodingPlayer::heldStatic},
      {3, ZGLAudioPlayerInterface::modeOpenDynamicRead, ZGLAudioDecodingPlayer::heldStreamFromFile},
      {3, ZGLAudioPlayerInterface::modeOpenDynamicOnMemory, ZGLAudioDecodingPlayer::heldStreamFromFile},
      {3, ZGLAudioPlayerInterface::modeOpenAuto | 0x100, ZGLAudioDecodingPlayer::heldStreamFromFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, flags " << c.flags);
    const std::u16string path = Wide(WriteWave("s.wav", 44100, 44100 * c.seconds));
    ZGLAudioDecodingPlayer player;
    ASSERT_EQ(player.Open(path.c_str(), c.flags, nullptr), 0);
    EXPECT_EQ(player.GetHeldMode(), c.mode);
    EXPECT_EQ(player.GetTotalLength(), 44100u * c.seconds);
    EXPECT_EQ(player.GetBufferLength(), c.mode == ZGLAudioDecodingPlayer::heldStatic ? 176400u * c.seconds : 0u);
  }
  ZGLAudioDecodingPlayer player;
  EXPECT_EQ(player.Open(Wide(m_dir / "missing.wav").c_str(), 0, nullptr), 1);
  EXPECT_EQ(player.GetHeldMode(), ZGLAudioDecodingPlayer::heldNone);
  EXPECT_EQ(player.Play(0), 1);
}

TEST_F(DecodingPlayerTest, ASoundAskedToBeHeldAboveTheCapIsStreamed) {
  // A sparse file: 257 MiB of silent PCM that is never read whole.
  const std::string path = m_dir / "huge.wav";
  const uint32_t dataBytes = 257u << 20;
  std::ofstream(path, std::ios::binary) << DecodingWaveImage(44100, {}, dataBytes);
  ASSERT_EQ(truncate(path.c_str(), 44 + static_cast<off_t>(dataBytes)), 0);
  ZGLAudioDecodingPlayer player;
  ASSERT_EQ(player.Open(Wide(path).c_str(), ZGLAudioPlayerInterface::modeOpenStatic, nullptr), 0);
  EXPECT_EQ(player.GetHeldMode(), ZGLAudioDecodingPlayer::heldStreamFromFile);
  EXPECT_EQ(player.GetTotalLength(), dataBytes / 4u);
}

TEST_F(DecodingPlayerTest, StaticSoundGoesWholeToTheOutputAndSeeksByBytes) {
  const std::vector<uint8_t> pcm = PatternPcm(1000);
  ZGLAudioDecodingPlayer player;
  ASSERT_EQ(player.Open(Wide(WriteWave("a.wav", 22050, 1000)).c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.SeekPosition(100), 0);
  RecordingOutput* output = Output(player);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->seekedTo, 400u);
  EXPECT_EQ(output->format.frequency, 22050u);
  EXPECT_EQ(output->staticBytes, pcm);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_EQ(output->playFlags, 0u);
  EXPECT_TRUE(player.IsPlaying());
  output->playing = false;  // played out
  EXPECT_FALSE(player.IsPlaying());
  // The buffer reader and the input stream see the decoded sound.
  std::vector<uint8_t> read(5000);
  EXPECT_EQ(player.ReadBuffer(read.data(), 3990, 100), 10u);
  EXPECT_EQ(player.ReadBuffer(read.data(), 4000, 100), 0u);
  ASSERT_EQ(player.SeekAudio(10), 0);
  EXPECT_EQ(ReadAll(player, 1000), std::vector<uint8_t>(pcm.begin() + 40, pcm.end()));
}

TEST_F(DecodingPlayerTest, StaticLoopHoldsOnlyItsRangeUntilTheLoopIsOff) {
  const std::vector<uint8_t> pcm = PatternPcm(1000);
  ZGLAudioDecodingPlayer player;
  ASSERT_EQ(player.Open(Wide(WriteWave("a.wav", 22050, 1000)).c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.SetLoop(true, 100, 300), 0);
  ASSERT_EQ(player.Play(0), 0);
  RecordingOutput* output = Output(player);
  EXPECT_EQ(output->playFlags, 1u);
  EXPECT_EQ(output->staticBytes, std::vector<uint8_t>(pcm.begin() + 400, pcm.begin() + 1200));
  ASSERT_EQ(player.SetLoop(true, -1, -1), 0);  // no loop points in the file: the whole sound
  EXPECT_EQ(output->staticBytes, pcm);
  ASSERT_EQ(player.SetLoop(true, 0, 10), 0);
  ASSERT_EQ(player.SetLoop(false, 0, 0), 0);
  EXPECT_EQ(output->staticBytes, pcm);  // written again without the loop
}

// Stored PCM goes to an output that is written in place without a copy,
// in places that end anywhere in the loop range; to any other one by Write.
TEST_F(DecodingPlayerTest, StreamIsFedFromOnStreamAndLoopsBetweenItsPoints) {
  const std::vector<uint8_t> pcm = PatternPcm(30000);
  const struct {
    int64_t loopStart;
    int64_t loopEnd;
    int64_t firstEnd;  // where the first pass leaves the sound
  } loops[] = {{1000, 5000, 5000}, {1000, 40000, 30000}};  // a loop end past the sound: its end
  for (const bool inPlace : {false, true}) {
    for (const auto& loop : loops) {
      SCOPED_TRACE(testing::Message() << (inPlace ? "in place" : "written") << ", loop end " << loop.loopEnd);
      m_bInPlace = inPlace;
      ZGLAudioDecodingPlayer player;
      ASSERT_EQ(player.Open(Wide(WriteWave("s.wav", 22050, 30000)).c_str(),
                            ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr),
                0);
      ASSERT_EQ(player.SetLoop(true, loop.loopStart, loop.loopEnd), 0);
      ASSERT_EQ(player.Play(0), 0);
      RecordingOutput* output = Output(player);
      ASSERT_EQ(output->Listener(), &player);
      Feed(player, 40);
      // The sound up to the loop end, then the loop range again and again.
      std::vector<uint8_t> expected(pcm.begin(), pcm.begin() + loop.firstEnd * 4);
      while (expected.size() < output->streamed.size()) {
        expected.insert(expected.end(), pcm.begin() + loop.loopStart * 4, pcm.begin() + loop.firstEnd * 4);
      }
      expected.resize(output->streamed.size());
      ASSERT_GT(output->streamed.size(), 150000u);
      EXPECT_TRUE(output->streamed == expected);
      EXPECT_EQ(output->inPlaceWrites > 0, inPlace);
      ASSERT_EQ(player.Stop(), 0);
      EXPECT_EQ(player.GetPosition(), 0u);  // rewound
    }
  }
}

TEST_F(DecodingPlayerTest, StreamStopsOnceTheOutputHasPlayedItOut) {
  const std::vector<uint8_t> pcm = PatternPcm(20000);
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "written");
    m_bInPlace = inPlace;
    ZGLAudioDecodingPlayer player;
    RecordingOutput* output = PlayStreamed(player, 20000);
    ASSERT_NE(output, nullptr);
    Feed(player, 40);
    EXPECT_TRUE(output->streamed == pcm);
    EXPECT_TRUE(player.IsPlaying());  // the output still plays it
    output->position = 20000;
    Feed(player, 1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(output->playing);
  }
}

TEST_F(DecodingPlayerTest, APlayingStreamSeeksByStartingItsOutputAgainFromThere) {
  const std::vector<uint8_t> pcm = PatternPcm(20000);
  ZGLAudioDecodingPlayer player;
  RecordingOutput* output = PlayStreamed(player, 20000);
  ASSERT_NE(output, nullptr);
  Feed(player, 1);
  EXPECT_TRUE(output->streamed == pcm);  // as much as the output takes at once
  output->streamed.clear();
  output->position = 3000;
  // What the output holds of the old place is not played before the new one.
  ASSERT_EQ(player.SeekPosition(5000), 0);
  EXPECT_EQ(output->stops, 1);
  EXPECT_TRUE(output->playing);
  output->position = 0;
  EXPECT_EQ(player.GetPosition(), 5000u);
  Feed(player, 1);
  EXPECT_TRUE(output->streamed == std::vector<uint8_t>(pcm.begin() + 20000, pcm.end()));
}

TEST_F(DecodingPlayerTest, StreamedSoundReadsAndSeeksAsDecodedSamples) {
  const std::vector<uint8_t> pcm = PatternPcm(20000);
  const std::string image = DecodingWaveImage(22050, pcm, static_cast<uint32_t>(pcm.size()));
  ZGLAudioDecodingPlayer player;
  auto* file = new SSystem::SMemoryReferenceFile(const_cast<char*>(image.data()), static_cast<unsigned>(image.size()));
  ASSERT_EQ(player.Create(file, true, ZGLAudioPlayerInterface::modeOpenDynamicOnMemory), 0);
  EXPECT_EQ(player.GetHeldMode(), ZGLAudioDecodingPlayer::heldStreamOnMemory);
  ASSERT_EQ(player.SeekAudio(5000), 0);
  EXPECT_EQ(player.GetPosition(), 5000u);
  EXPECT_TRUE(ReadAll(player, 20000) == std::vector<uint8_t>(pcm.begin() + 20000, pcm.end()));
}

// A file that counts its deletions.
class CountedDeletionFile : public SSystem::SMemoryReferenceFile {
 public:
  CountedDeletionFile(void* data, unsigned length, int* deletions)
      : SSystem::SMemoryReferenceFile(data, length), m_pDeletions(deletions) {}
  ~CountedDeletionFile() override { ++*m_pDeletions; }

 private:
  int* m_pDeletions;
};

// A file no decoder takes is deleted once when it was handed over, in
// every mode (read into memory or streamed), and left alone otherwise; the
// player stays empty and opens a good file afterwards.
TEST_F(DecodingPlayerTest, AFileNoDecoderTakesIsDeletedOnceWhenOwned) {
  std::string garbage(4096, 'x');
  const std::vector<uint8_t> pcm = PatternPcm(2000);
  std::string image = DecodingWaveImage(22050, pcm, static_cast<uint32_t>(pcm.size()));
  const int64_t modes[] = {ZGLAudioPlayerInterface::modeOpenAuto, ZGLAudioPlayerInterface::modeOpenStatic,
                           ZGLAudioPlayerInterface::modeOpenAutoStatic,
                           ZGLAudioPlayerInterface::modeOpenDynamicOnMemory,
                           ZGLAudioPlayerInterface::modeOpenDynamicRead};
  for (int64_t mode : modes) {
    for (bool owned : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (owned ? " owned" : " borrowed"));
      ZGLAudioDecodingPlayer player;
      int deletions = 0;
      auto* file = new CountedDeletionFile(garbage.data(), static_cast<unsigned>(garbage.size()), &deletions);
      EXPECT_EQ(player.Create(file, owned, mode), 1);
      EXPECT_EQ(player.GetHeldMode(), ZGLAudioDecodingPlayer::heldNone);
      EXPECT_EQ(deletions, owned ? 1 : 0);
      if (!owned) {
        delete file;
      }
      int goodDeletions = 0;
      auto* good = new CountedDeletionFile(image.data(), static_cast<unsigned>(image.size()), &goodDeletions);
      ASSERT_EQ(player.Create(good, true, mode), 0);
      EXPECT_EQ(player.GetTotalLength(), 2000u);
      player.Close();
      EXPECT_EQ(goodDeletions, 1);
    }
  }
}

TEST_F(DecodingPlayerTest, ClonesOutliveTheirSourceAndPlayDecodedSound) {
  const std::vector<uint8_t> pcm = PatternPcm(20000);
  const std::string path = WriteWave("s.wav", 22050, 20000);
  const std::string image = DecodingWaveImage(22050, pcm, static_cast<uint32_t>(pcm.size()));
  const struct {
    const char* name;
    int64_t flags;
    bool fromPath;
  } cases[] = {
      {"static", ZGLAudioPlayerInterface::modeOpenAuto, true},
      {"streamed from a path", ZGLAudioPlayerInterface::modeOpenDynamicRead, true},
      {"streamed on memory", ZGLAudioPlayerInterface::modeOpenDynamicOnMemory, false},
      {"streamed from a file", ZGLAudioPlayerInterface::modeOpenDynamicRead, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_unique<ZGLAudioDecodingPlayer>();
    std::string copy = image;  // the source's file goes with it
    if (c.fromPath) {
      ASSERT_EQ(source->Open(Wide(path).c_str(), c.flags, nullptr), 0);
    } else {
      auto* file = new SSystem::SMemoryReferenceFile(copy.data(), static_cast<unsigned>(copy.size()));
      ASSERT_EQ(source->Create(file, true, c.flags), 0);
    }
    std::unique_ptr<ZGLAudioPlayerInterface> clone(source->ClonePlayer());
    ASSERT_NE(clone, nullptr);
    source->Close();
    source.reset();
    ZorvikGL::ZGLAudioInputStream* stream = clone->GetAudioInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(clone->GetTotalLength(), 20000u);
    EXPECT_TRUE(ReadAll(*stream, 20000) == pcm);
    ASSERT_EQ(clone->Play(0), 0);
  }
}

TEST_F(DecodingPlayerTest, AudioPlayerFacadeMakesADecodingPlayer) {
  ZorvikGL::ZGLAudioPlayer player;
  ASSERT_EQ(player.Open(Wide(WriteWave("a.wav", 22050, 1000)).c_str(), 0, nullptr), 0);
  auto* real = player.GetRealPlayer();
  ASSERT_NE(real, nullptr);
  EXPECT_TRUE(real->IsKindOf(&ZGLAudioDecodingPlayer::m_RuntimeClass));
  EXPECT_EQ(player.GetTotalLength(), 1000u);
  ZorvikGL::ZGLAudioPlayer unreadable;
  EXPECT_EQ(unreadable.Open(Wide(m_dir / "missing.wav").c_str(), 0, nullptr), 1);
  EXPECT_EQ(unreadable.GetRealPlayer(), nullptr);
  EXPECT_FALSE(unreadable.IsPlaying());
  EXPECT_EQ(unreadable.Play(0), 1);
}

}  // namespace
