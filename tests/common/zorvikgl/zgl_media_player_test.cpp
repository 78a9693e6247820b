// The media player facade: what an empty facade answers, the first
// player's error when no player opens a file, the fallback reading a file
// object from where the first attempt started (a file the first player
// refused after it took it over is still there: the sanitizers see any use
// of a freed one), the volume stage answering the cast to ZGLAudioPlayer and
// joining its lines on Play, and Close keeping the inner player.
#include "common/zorvikgl/zgl_media_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/sound_test_support.h"
#include "common/codec/zgl_qvd_media_player.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLMediaPlayer;
using ZorvikGL::ZGLMediaPlayerInterface;

// A media player that opens what its class is told to open and notes what
// it was asked.
class FakeMediaPlayer : public ZGLMediaPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(FakeMediaPlayer, ZGLMediaPlayerInterface)

 public:
  // Static, because the facade makes the player itself through a plain function pointer and a test
  // has no object to set up beforehand. The values outlive a test; SetUp resets the result and the
  // count.
  static inline int s_nOpenResult = 0;
  static inline int s_nMade = 0;
  static inline uint64_t s_nCreatePosition = 0;
  static inline std::string s_firstBytes;

  static ZGLMediaPlayerInterface* Make() {
    ++s_nMade;
    return new FakeMediaPlayer;
  }

  int Open(const char16_t*, int64_t, SSystem::SEnvironmentInterface*) override { return s_nOpenResult; }
  // The position is noted before the read moves it. The file is deleted only when the open
  // succeeds and ownership was passed; after a refusal it still belongs to the caller, as the
  // facade's second attempt needs.
  int Create(SSystem::SFileInterface* file, bool ownsFile, int64_t) override {
    s_nCreatePosition = file->GetPosition();
    char bytes[4] = {};
    s_firstBytes.assign(bytes, file->Read(bytes, 4));
    if (s_nOpenResult == 0 && ownsFile) {
      delete file;
    }
    return s_nOpenResult;
  }
  // Does not go through Make, so clones leave s_nMade alone.
  ZGLAudioPlayerInterface* ClonePlayer() override { return new FakeMediaPlayer; }
  // 5 is neither success nor the 1 of an empty facade, so a test can see that the answer came from
  // this player.
  int Close() override { return 5; }
  int Play(int64_t) override {
    m_bPlaying = true;
    return 0;
  }
  int Stop() override {
    m_bPlaying = false;
    return 0;
  }
  int SetLoop(bool, int64_t, int64_t) override { return 0; }
  int Pause() override { return 0; }
  int Restart() override { return 0; }
  // Fills no more entries than were stored by SetVolume; any beyond those keep what the caller had
  // in them.
  int GetVolume(float* pVolumes, unsigned count) override {
    for (unsigned i = 0; i < count && i < m_volumes.size(); ++i) {
      pVolumes[i] = m_volumes[i];
    }
    return 0;
  }
  int SetVolume(const float* pVolumes, unsigned count) override {
    m_volumes.assign(pVolumes, pVolumes + count);
    return 0;
  }
  bool IsPlaying() override { return m_bPlaying; }
  bool IsPaused() override { return false; }
  unsigned GetSampleFrequency() override { return 1000; }
  uint64_t GetTotalLength() override { return 4321; }
  uint64_t GetPosition() override { return 0; }
  int SeekPosition(int64_t) override { return 0; }
  ZorvikGL::ZGLAudioInputStream* GetAudioInputStream() override { return nullptr; }
  void SetReservedPointer(void*) override {}
  void SetSharedMutex(SSystem::SSharableMutex*) override {}
  int GetVideoSize(ZorvikGL::ZGLSize* size) override {
    size->w = 64;
    size->h = 48;
    return 0;
  }
  int SetVideoView(ZorvikGL::ZGLAbstractWindow*, const ZorvikGL::ZGLImageRect*, unsigned, unsigned) override {
    return 0;
  }
  int DrawVideo(ZorvikGL::ZGLPaintContextInterface*, const ZorvikGL::ZGLImageRect*, unsigned, unsigned) override {
    return 0;
  }
  ZorvikGL::ZGLMediaPlayerFrameNotification* SetNotificationListener(
      ZorvikGL::ZGLMediaPlayerFrameNotification*) override {
    return nullptr;
  }
  ZorvikGL::ZGLVideoInputStream* GetVideoInputStream() override { return nullptr; }
  void ReservedMediaCall(int32_t) override {}

  std::vector<float> m_volumes;
  bool m_bPlaying = false;
};

VKL_IMPLEMENT_RUNTIME_CLASS(FakeMediaPlayer, "FakeMediaPlayer", ZorvikGL::ZGLMediaPlayerInterface)

// A media container with sound and no pictures: the QVD player reads its
// header records and then refuses it.
std::vector<uint8_t> SoundOnlyContainer() {
  SSystem::SSmartBuffer file;
  OXMIR::ZGLMediaFileWriter writer;
  EXPECT_EQ(writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindSound, false), 0);
  EXPECT_EQ(writer.WriteHeader(0, 1, 1), 0);
  EXPECT_EQ(writer.WriteSoundInfo(SoundTest::SoundFormat(OXMIR::kSoundLappedTransform, OXMIR::kSoundOXMIR, 2)), 0);
  EXPECT_EQ(writer.EndHeader(), 0);
  EXPECT_EQ(writer.BeginStream(), 0);
  EXPECT_EQ(writer.EndStream(0), 0);
  // Closed before the bytes are taken, so that the copy below holds the finished container. The
  // writer works on a local file, which must outlive it.
  writer.Close();
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

class MediaPlayerFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    FakeMediaPlayer::s_nOpenResult = 0;
    FakeMediaPlayer::s_nMade = 0;
    // The hook belongs to the class and not to one facade. It is saved here and put back in
    // TearDown, or a fake player would leak into later tests.
    m_pfnFallback = ZGLMediaPlayer::GetFallbackPlayerHook();
  }
  void TearDown() override {
    ZGLMediaPlayer::SetFallbackPlayerHook(m_pfnFallback);
    SSystem::Finalize();
  }
  ZGLMediaPlayer::CreatePlayerFunc m_pfnFallback = nullptr;
  std::u16string WriteFile(const char* name, const std::string& bytes) {
    const std::string path = m_dir / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before a player opens it. The path is then widened one char at a time, which suits
    // ASCII names.
    std::ofstream(path, std::ios::binary) << bytes;
    return {path.begin(), path.end()};
  }

  ZorvikTest::TempDirectory m_dir;
};

TEST_F(MediaPlayerFacadeTest, AnEmptyFacadeAnswersAsItHasNoPlayer) {
  ZGLMediaPlayer facade;
  ZorvikGL::ZGLSize size{7, 7};
  ZorvikGL::ZGLImageRect rect{0, 0, 10, 10};
  float volumes[2] = {};
  EXPECT_EQ(facade.Close(), 1);
  EXPECT_EQ(facade.Play(0), 1);
  EXPECT_EQ(facade.Stop(), 1);
  EXPECT_EQ(facade.SetLoop(true, 0, 1), 1);
  EXPECT_EQ(facade.Pause(), 1);
  EXPECT_EQ(facade.Restart(), 1);
  EXPECT_EQ(facade.GetVolume(volumes, 2), 1);
  EXPECT_EQ(facade.SetVolume(volumes, 2), 1);
  EXPECT_FALSE(facade.IsPlaying());
  EXPECT_FALSE(facade.IsPaused());
  EXPECT_EQ(facade.GetSampleFrequency(), 0u);
  EXPECT_EQ(facade.GetTotalLength(), 0u);
  EXPECT_EQ(facade.GetPosition(), 0u);
  EXPECT_EQ(facade.GetAudioInputStream(), nullptr);
  EXPECT_EQ(facade.GetVideoSize(&size), 1);
  // The one call here that gives 0 without a player; the other calls with an int result give 1.
  EXPECT_EQ(facade.SetVideoView(nullptr, &rect, 0, 0), 0);
  EXPECT_EQ(facade.DrawVideo(nullptr, &rect, 0, 0), 1);
  EXPECT_EQ(facade.SetNotificationListener(nullptr), nullptr);
  EXPECT_EQ(facade.GetVideoInputStream(), nullptr);
  // Cloning an empty facade still gives an object, itself empty, and the caller must delete it.
  std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface> clone(facade.ClonePlayer());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Play(0), 1);
}

TEST_F(MediaPlayerFacadeTest, AFileNoPlayerOpensGivesTheFirstPlayersError) {
  const std::u16string path = WriteFile("noise.bin", std::string(3000, 'q'));
  // The pass without a fallback comes first and makes no player, so the count of 1 in the second
  // pass needs no reset in between.
  for (const bool withFallback : {false, true}) {
    SCOPED_TRACE(withFallback);
    ZGLMediaPlayer::SetFallbackPlayerHook(withFallback ? &FakeMediaPlayer::Make : nullptr);
    // The fake refuses with 7, so a result of 1 below can only be the first player's error and not
    // that of the last one tried.
    FakeMediaPlayer::s_nOpenResult = 7;
    ZGLMediaPlayer facade;
    EXPECT_EQ(facade.Open(path.c_str(), 0, nullptr), 1);  // the QVD player's error
    EXPECT_EQ(FakeMediaPlayer::s_nMade, withFallback ? 1 : 0);
    EXPECT_EQ(facade.GetInnerPlayer(), nullptr);
    ZorvikGL::ZGLSize size{};
    EXPECT_EQ(facade.GetVideoSize(&size), 1);
    EXPECT_EQ(facade.Play(0), 1);
  }
}

TEST_F(MediaPlayerFacadeTest, TheFallbackReadsTheFileFromWhereTheFirstAttemptStarted) {
  ZGLMediaPlayer::SetFallbackPlayerHook(&FakeMediaPlayer::Make);
  const std::vector<uint8_t> container = SoundOnlyContainer();
  // One hundred bytes of filler put the container away from the start of the file. A fallback that
  // rewound to 0 instead of to the starting position would read AB bytes and note position 0.
  std::vector<uint8_t> image(100, 0xAB);
  image.insert(image.end(), container.begin(), container.end());
  // Owned: the QVD player reads the container's records, refuses it and
  // must leave it to the facade for the second attempt.
  auto* file = new SSystem::SSmartBuffer;
  file->Write(image.data(), static_cast<unsigned>(image.size()));
  file->Seek(100, SSystem::SFileInterface::SeekBegin);
  ZGLMediaPlayer facade;
  // Ownership passes to the facade with `true`. The fake deletes the file once it accepts it, so
  // the test must not touch the file after this call.
  ASSERT_EQ(facade.Create(file, true, 0), 0);
  EXPECT_EQ(FakeMediaPlayer::s_nCreatePosition, 100u);
  EXPECT_EQ(FakeMediaPlayer::s_firstBytes, std::string(reinterpret_cast<const char*>(container.data()), 4));
  // The facade answers for the class of its inner player as well as for its own.
  EXPECT_TRUE(facade.IsKindOf(&FakeMediaPlayer::m_RuntimeClass));
  EXPECT_EQ(facade.GetTotalLength(), 4321u);
}

TEST_F(MediaPlayerFacadeTest, TheCastToTheAudioPlayerGivesTheVolumeStageThatJoinsItsLinesOnPlay) {
  ZGLMediaPlayer facade(new FakeMediaPlayer);
  auto* inner = static_cast<FakeMediaPlayer*>(facade.GetInnerPlayer());
  auto* stage = static_cast<ZGLAudioPlayer*>(facade.DynamicCast(&ZGLAudioPlayer::m_RuntimeClass));
  ASSERT_NE(stage, nullptr);
  // Compared as plain addresses: the stage is an object apart from the facade, so the result of
  // DynamicCast must be used and a static cast of the facade would not do.
  EXPECT_NE(static_cast<void*>(stage), static_cast<void*>(&facade));
  EXPECT_EQ(facade.DynamicCast(&FakeMediaPlayer::m_RuntimeClass), inner);
  EXPECT_EQ(facade.DynamicCast(&ZGLMediaPlayerInterface::m_RuntimeClass), &facade);
  EXPECT_EQ(facade.DynamicCast(&ZorvikGL::ZGLQVDMediaPlayer::m_RuntimeClass), nullptr);
  const float half[] = {0.5f, 0.5f};
  // Set through the facade and read back from the stage, which shows that the stage keeps the
  // caller's own volume, before any line gain.
  ASSERT_EQ(facade.SetVolume(half, 2), 0);
  float stored[2] = {};
  ASSERT_EQ(stage->GetVolume(stored, 2), 0);
  EXPECT_EQ(stored[0], 0.5f);
  facade.m_nVolumeLine = ZGLAudioPlayer::lineVoice;
  ZGLAudioPlayer::s_volumeLines[ZGLAudioPlayer::lineVoice] = 0.5f;
  ASSERT_EQ(facade.Play(0), 0);
  // Play adds the bit of the facade's line to the two lowest bits of the mask. The inner player
  // then gets 0.5 * 0.5 = 0.25 for each channel, a value floats hold exactly, so plain equality
  // works.
  EXPECT_EQ(stage->m_nLineMask, 3u | (1u << ZGLAudioPlayer::lineVoice));
  EXPECT_TRUE(stage->IsChained());
  EXPECT_TRUE(inner->m_bPlaying);
  EXPECT_EQ(inner->m_volumes, (std::vector<float>{0.25f, 0.25f}));  // the line's gain applied
  // The line gains are static and shared by all players, so this one goes back to 1 before the
  // test ends.
  ZGLAudioPlayer::s_volumeLines[ZGLAudioPlayer::lineVoice] = 1.0f;
  ASSERT_EQ(facade.Stop(), 0);
  EXPECT_FALSE(stage->IsChained());
  EXPECT_FALSE(inner->m_bPlaying);
}

TEST_F(MediaPlayerFacadeTest, CloseKeepsTheInnerPlayerForTheNextOpen) {
  ZGLMediaPlayer::SetFallbackPlayerHook(&FakeMediaPlayer::Make);
  const std::u16string path = WriteFile("movie.bin", std::string(100, 'm'));
  ZGLMediaPlayer facade;
  // A hundred 'm' bytes are refused by the first player, so the inner player is a fake made
  // through the hook.
  ASSERT_EQ(facade.Open(path.c_str(), 0, nullptr), 0);
  ZGLMediaPlayerInterface* inner = facade.GetInnerPlayer();
  ASSERT_EQ(facade.Play(0), 0);
  EXPECT_EQ(facade.Close(), 5);  // the inner player's answer
  EXPECT_EQ(facade.GetInnerPlayer(), inner);
  // An empty facade would answer 1 here; 0 shows that the inner player outlives Close.
  EXPECT_EQ(facade.Stop(), 0);  // still the inner player's, with the stage detached
  ASSERT_EQ(facade.Open(path.c_str(), 0, nullptr), 0);
  EXPECT_EQ(facade.GetInnerPlayer(), inner);
  // Still one call of Make after two opens: the second open used the player that was kept.
  EXPECT_EQ(FakeMediaPlayer::s_nMade, 1);
  facade.m_nVolumeLine = ZGLAudioPlayer::lineMusic;
  std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface> clone(facade.ClonePlayer());
  auto* cloned = static_cast<ZGLMediaPlayer*>(clone.get());
  ASSERT_NE(cloned->GetInnerPlayer(), nullptr);
  // The clone has an inner player of its own, so playing one does not disturb the other, while the
  // volume line is carried over.
  EXPECT_NE(cloned->GetInnerPlayer(), inner);
  EXPECT_EQ(cloned->m_nVolumeLine, ZGLAudioPlayer::lineMusic);
}

}  // namespace
