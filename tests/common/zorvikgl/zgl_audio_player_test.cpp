// The audio player facade: forwarding and answers without a real player, the
// volumes it pushes through the volume lines, fades advanced by the service
// thread (ending exactly on the target, dropped by Stop, over fewer channels
// than are stored), the chain of playing players and many players fading
// from several threads at once.
#include "common/zorvikgl/zgl_audio_player.h"

#include "common/system/s_memory_reference_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLAudioPlayerInterface;

// A real player that records the volumes pushed to it (from any thread).
class FakeAudioPlayer : public ZGLAudioPlayerInterface {
  // Pairs with the VKL_IMPLEMENT_RUNTIME_CLASS line below the class. The resulting m_RuntimeClass
  // lets a test ask the facade whether it is of the fake's kind.
  VKL_DECLARE_RUNTIME_CLASS(FakeAudioPlayer, ZGLAudioPlayerInterface)

 public:
  // openResult is the answer of both Open and Create; anything but 0 makes the facade treat the
  // player as failed and drop it.
  explicit FakeAudioPlayer(int openResult = 0) : m_nOpenResult(openResult) {}
  // Counts the deletions of all fakes in the process and is never reset, so a test compares it
  // with a value read beforehand.
  ~FakeAudioPlayer() override { ++s_nDeleted; }
  int Open(const char16_t*, int64_t, SSystem::SEnvironmentInterface*) override { return m_nOpenResult; }
  int Create(SSystem::SFileInterface*, bool, int64_t) override { return m_nOpenResult; }
  // The clone is a blank fake: it takes over neither the open result nor the recorded pushes.
  // Volumes found on a cloned facade therefore come from the facade itself.
  ZGLAudioPlayerInterface* ClonePlayer() override { return new FakeAudioPlayer; }
  int Close() override { return 0; }
  // Only sets a flag. No sound runs out here, so the fake counts as playing until its Stop is
  // called.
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
  int GetVolume(float*, unsigned) override { return 0; }
  // Copies the values under the lock, because the service thread may push a fade step while the
  // test thread reads the record.
  int SetVolume(const float* pVolumes, unsigned count) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_pushed.emplace_back(pVolumes, pVolumes + count);
    return 0;
  }
  bool IsPlaying() override { return m_bPlaying; }
  bool IsPaused() override { return false; }
  unsigned GetSampleFrequency() override { return 44100; }
  uint64_t GetTotalLength() override { return 1000; }
  uint64_t GetPosition() override { return 10; }
  int SeekPosition(int64_t) override { return 0; }
  ZorvikGL::ZGLAudioInputStream* GetAudioInputStream() override { return nullptr; }
  void SetReservedPointer(void*) override {}
  void SetSharedMutex(SSystem::SSharableMutex*) override {}

  // Returns a copy, so the caller can walk it without the lock while further pushes arrive.
  std::vector<std::vector<float>> Pushed() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pushed;
  }
  // Gives an empty vector when nothing was pushed, as back() on an empty vector is undefined; a
  // comparison with expected volumes then simply fails.
  std::vector<float> LastPushed() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pushed.empty() ? std::vector<float>{} : m_pushed.back();
  }

  static inline std::atomic<int> s_nDeleted{0};

 private:
  int m_nOpenResult;
  std::atomic<bool> m_bPlaying{false};
  std::mutex m_mutex;
  std::vector<std::vector<float>> m_pushed;
};

VKL_IMPLEMENT_RUNTIME_CLASS(FakeAudioPlayer, "FakeAudioPlayer", ZGLAudioPlayerInterface)

bool AudioPlayerWaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Reads through the facade, not the fake, so the result is free of the volume lines. Asking for
// more channels than are stored is allowed; the extra ones read 1.0.
std::vector<float> StoredVolumes(ZGLAudioPlayer& player, unsigned count) {
  std::vector<float> volumes(count);
  player.GetVolume(volumes.data(), count);
  return volumes;
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  // The volume lines and the hook are static and outlive each player, so a line left at 0.25 or a
  // leftover hook would change the next test.
  void TearDown() override {
    std::fill(std::begin(ZGLAudioPlayer::s_volumeLines), std::end(ZGLAudioPlayer::s_volumeLines), 1.0f);
    ZGLAudioPlayer::SetCreatePlayerHook(nullptr, nullptr);
  }
};

TEST_F(AudioPlayerTest, WithoutRealPlayerAnswersFailureAndAnUnreadableFileLeavesItWithout) {
  ZGLAudioPlayer player;
  EXPECT_EQ(player.Play(0), 1);
  EXPECT_EQ(player.Stop(), 1);
  EXPECT_EQ(player.Close(), 1);
  EXPECT_EQ(player.SetLoop(true, 0, 10), 1);
  EXPECT_EQ(player.SeekPosition(5), 1);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetTotalLength(), 0u);
  EXPECT_EQ(player.GetSampleFrequency(), 0u);
  EXPECT_EQ(player.Open(u"missing.wav", 0, nullptr), 1);
  EXPECT_EQ(player.GetRealPlayer(), nullptr);
  const float pair[] = {0.25f, 0.5f};
  // Succeeds although there is no real player: the volumes are kept in the facade, and only the
  // push has nowhere to go.
  EXPECT_EQ(player.SetVolume(pair, 2), 0);
  EXPECT_EQ(StoredVolumes(player, 2), (std::vector<float>{0.25f, 0.5f}));
  std::unique_ptr<ZGLAudioPlayerInterface> clone(player.ClonePlayer());
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(clone->IsPlaying());
}

TEST_F(AudioPlayerTest, OpenMakesTheRealPlayerThroughTheHookAndDropsItWhenOpenFails) {
  // Static because a lambda passed as a plain function pointer cannot capture; it reaches s_made
  // directly and gets s_openResult through the hook's parameter.
  static int s_made = 0;
  static int s_openResult = 0;
  s_made = s_openResult = 0;  // a repeated run starts again
  ZGLAudioPlayer::SetCreatePlayerHook(
      [](void* param) -> ZGLAudioPlayerInterface* {
        ++s_made;
        return new FakeAudioPlayer(*static_cast<int*>(param));
      },
      &s_openResult);
  const int before = FakeAudioPlayer::s_nDeleted;
  {
    ZGLAudioPlayer player;
    ASSERT_EQ(player.Open(u"sound.wav", 0, nullptr), 0);
    auto* real = static_cast<FakeAudioPlayer*>(player.GetRealPlayer());
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(s_made, 1);
    // No volume was set yet, so Open itself pushes the starting volumes, two channels at 1.0.
    EXPECT_EQ(real->LastPushed(), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(player.GetSampleFrequency(), 44100u);
    // The facade does not derive from the fake, so a true answer can only come from asking the
    // real player.
    EXPECT_TRUE(player.IsKindOf(&FakeAudioPlayer::m_RuntimeClass));
    ASSERT_EQ(player.Open(u"other.wav", 0, nullptr), 0);
    EXPECT_EQ(s_made, 1);  // kept for later calls
  }
  EXPECT_EQ(FakeAudioPlayer::s_nDeleted, before + 1);  // owned and deleted
  // The hook holds the address, not the value, so the next player it makes already answers 3.
  s_openResult = 3;
  ZGLAudioPlayer player;
  // The real player answered 3; the media sound player tried next and gave 1.
  EXPECT_EQ(player.Open(u"unreadable.wav", 0, nullptr), 1);
  EXPECT_EQ(player.GetRealPlayer(), nullptr);
  // Checked while the facade is still alive: the failed Open deletes the real player, not the
  // facade's destructor.
  EXPECT_EQ(FakeAudioPlayer::s_nDeleted, before + 2);
  EXPECT_EQ(player.Play(0), 1);
}

TEST_F(AudioPlayerTest, CreateWithoutARealPlayerDisposesOfAFileHandedOver) {
  // A file that counts its deletions.
  struct CountedFile : SSystem::SMemoryReferenceFile {
    // Counts into a variable outside the file, which can still be read after the file is gone.
    explicit CountedFile(int& deleted) : m_deleted(deleted) {}
    ~CountedFile() override { ++m_deleted; }
    int& m_deleted;
  };
  ZGLAudioPlayer::SetCreatePlayerHook([](void*) -> ZGLAudioPlayerInterface* { return nullptr; }, nullptr);
  const struct {
    bool owns;
    int deleted;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owns);
    int deleted = 0;
    auto* file = new CountedFile(deleted);
    ZGLAudioPlayer player;
    EXPECT_EQ(player.Create(file, c.owns, ZGLAudioPlayerInterface::modeOpenAuto), 1);
    EXPECT_EQ(player.GetRealPlayer(), nullptr);
    // Read before the facade goes out of scope, so an owned file has to be deleted by the failing
    // Create itself.
    EXPECT_EQ(deleted, c.deleted);
    // Without ownership the file is still the test's to delete; in the owning case a second delete
    // would be a double free.
    if (!c.owns) {
      delete file;
    }
  }
}

TEST_F(AudioPlayerTest, VolumeLinesMultiplyOnlyThePlayersThatBelongToThem) {
  ZGLAudioPlayer::s_volumeLines[ZGLAudioPlayer::lineMusic] = 0.5f;
  ZGLAudioPlayer::s_volumeLines[ZGLAudioPlayer::lineTotal] = 0.8f;
  auto* musicReal = new FakeAudioPlayer;
  auto* otherReal = new FakeAudioPlayer;
  ZGLAudioPlayer music(musicReal, true);
  ZGLAudioPlayer other(otherReal, true);
  // Bit n of the mask selects volume line n. It is set before SetVolume because the lines are
  // multiplied in when the volumes are pushed.
  music.m_nLineMask = 1u << ZGLAudioPlayer::lineMusic;
  other.m_nLineMask = 1u << ZGLAudioPlayer::lineSound;
  const float pair[] = {1.0f, 1.0f};
  music.SetVolume(pair, 2);
  other.SetVolume(pair, 2);
  EXPECT_EQ(musicReal->LastPushed(), (std::vector<float>{0.5f, 0.5f}));
  // This player belongs to lineSound alone, which is still 1.0, so neither the music line nor the
  // total line touches it.
  EXPECT_EQ(otherReal->LastPushed(), (std::vector<float>{1.0f, 1.0f}));
  // Two lines multiply; one stored volume changes the first channel only.
  music.m_nLineMask |= 1u << ZGLAudioPlayer::lineTotal;
  const float one = 0.5f;
  music.SetVolume(&one, 1);
  // Both lines give 0.5 * 0.8 = 0.4. The stored volumes are now 0.5 and 1.0, so 0.2 and 0.4 are
  // pushed. Exact comparison works because the other factors are powers of two, which scale 0.8f
  // without rounding.
  EXPECT_EQ(musicReal->LastPushed(), (std::vector<float>{0.2f, 0.4f}));
}

TEST_F(AudioPlayerTest, StoredVolumesOnlyGrowAndAtMostSixteenArePushed) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  const float pair[] = {0.3f, 0.6f};
  player.SetVolume(pair, 2);
  EXPECT_EQ(StoredVolumes(player, 4), (std::vector<float>{0.3f, 0.6f, 1.0f, 1.0f}));
  const float one = 0.9f;
  player.SetVolume(&one, 1);
  EXPECT_EQ(StoredVolumes(player, 2), (std::vector<float>{0.9f, 0.6f}));
  std::vector<float> many(20, 0.25f);
  player.SetVolume(many.data(), 20);
  // All 20 volumes are stored, but the push is cut at maxAppliedChannels.
  EXPECT_EQ(real->LastPushed().size(), ZGLAudioPlayer::maxAppliedChannels);
  EXPECT_EQ(StoredVolumes(player, 20), many);
}

TEST_F(AudioPlayerTest, ChannelVolumesWithoutDurationAreSetAtOnce) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  const float pair[] = {0.4f, 0.2f};
  player.SetChannelVolumes(pair, 2, 0);
  EXPECT_FALSE(player.IsFading());
  EXPECT_EQ(StoredVolumes(player, 2), (std::vector<float>{0.4f, 0.2f}));
  EXPECT_EQ(real->LastPushed(), (std::vector<float>{0.4f, 0.2f}));
}

TEST_F(AudioPlayerTest, FadeMovesDownStepByStepAndEndsExactlyOnTheTarget) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  ASSERT_EQ(player.Play(0), 0);
  const float silent[] = {0.0f, 0.0f};
  player.SetChannelVolumes(silent, 2, 1000);
  EXPECT_TRUE(player.IsFading());
  ASSERT_TRUE(AudioPlayerWaitFor([&] { return !player.IsFading(); }));
  // Compared exactly, so the last step has to store the target itself and not a sum of steps that
  // may miss it by rounding.
  EXPECT_EQ(StoredVolumes(player, 2), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(real->LastPushed(), (std::vector<float>{0.0f, 0.0f}));
  const auto pushed = real->Pushed();
  float previous = 1.0f;
  int between = 0;
  for (const auto& volumes : pushed) {
    ASSERT_EQ(volumes.size(), 2u);
    // Equal neighbours are allowed, since a volume may be pushed again before the fade moves on;
    // only a rise fails.
    EXPECT_LE(volumes[0], previous);
    EXPECT_EQ(volumes[0], volumes[1]);
    // Counts the pushes strictly between start and target: 1.0, 0.7, 0.3, 0.0 would give 2, a
    // direct jump 0.
    between += volumes[0] > 0.0f && volumes[0] < 1.0f ? 1 : 0;
    previous = volumes[0];
  }
  EXPECT_GE(between, 2);  // steps in between, not a jump
}

TEST_F(AudioPlayerTest, FadeToFewerChannelsThanStoredMovesThemAndKeepsTheRest) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  const float four[] = {1.0f, 1.0f, 0.7f, 0.6f};
  player.SetVolume(four, 4);
  ASSERT_EQ(player.Play(0), 0);
  const float target[] = {0.5f, 0.0f};
  player.SetChannelVolumes(target, 2, 100);
  ASSERT_TRUE(AudioPlayerWaitFor([&] { return !player.IsFading(); }));
  // The target names two channels, so the third and fourth keep 0.7 and 0.6 instead of falling
  // back to 1.0.
  EXPECT_EQ(StoredVolumes(player, 4), (std::vector<float>{0.5f, 0.0f, 0.7f, 0.6f}));
}

TEST_F(AudioPlayerTest, StopLeavesTheFadeWhereItWasAndPlayDoesNotResumeIt) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  ASSERT_EQ(player.Play(0), 0);
  const float silent[] = {0.0f, 0.0f};
  player.SetChannelVolumes(silent, 2, 60000);
  // Waits for the first step down; a Stop before it would leave 1.0 and show nothing about a fade
  // broken off midway.
  ASSERT_TRUE(AudioPlayerWaitFor([&] { return StoredVolumes(player, 1)[0] < 1.0f; }));
  ASSERT_EQ(player.Stop(), 0);
  EXPECT_FALSE(player.IsFading());
  EXPECT_FALSE(player.IsChained());
  const auto stopped = StoredVolumes(player, 2);
  EXPECT_GT(stopped[0], 0.0f);
  EXPECT_LT(stopped[0], 1.0f);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_FALSE(player.IsFading());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several service rounds
  EXPECT_EQ(StoredVolumes(player, 2), stopped);
}

TEST_F(AudioPlayerTest, CancelKeepsTheVolumesAndFlushJumpsToTheTarget) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  ASSERT_EQ(player.Play(0), 0);
  const float target[] = {0.0f, 0.5f};
  player.SetChannelVolumes(target, 2, 60000);
  // Nothing is awaited after this call: the target is stored and the fade is over when it returns.
  player.FlushFadeVolume();
  EXPECT_FALSE(player.IsFading());
  EXPECT_EQ(StoredVolumes(player, 2), (std::vector<float>{0.0f, 0.5f}));
  const float up[] = {1.0f, 1.0f};
  // Fades up from the flushed 0.0 and 0.5, so a cancel that jumped to the target would show as
  // 1.0.
  player.SetChannelVolumes(up, 2, 60000);
  player.CancelFadeVolume();
  EXPECT_FALSE(player.IsFading());
  EXPECT_EQ(StoredVolumes(player, 2), (std::vector<float>{0.0f, 0.5f}));
  player.Stop();
}

TEST_F(AudioPlayerTest, PlayChainsAndRefreshReappliesPlayingPlayersAndDropsStoppedOnes) {
  auto* playingReal = new FakeAudioPlayer;
  auto* endedReal = new FakeAudioPlayer;
  ZGLAudioPlayer playing(playingReal, true);
  ZGLAudioPlayer ended(endedReal, true);
  playing.m_nLineMask = ended.m_nLineMask = 1u << ZGLAudioPlayer::lineVoice;
  ASSERT_EQ(playing.Play(0), 0);
  ASSERT_EQ(ended.Play(0), 0);
  EXPECT_TRUE(playing.IsChained());
  EXPECT_TRUE(ended.IsChained());
  // Stops the fake behind the facade's back, so the facade cannot unchain itself and the refresh
  // has to notice.
  endedReal->Stop();  // ended by itself, still chained
  ZGLAudioPlayer::s_volumeLines[ZGLAudioPlayer::lineVoice] = 0.25f;
  // Writing a line's value pushes nothing; this call walks the chain, pushes to players that still
  // play and unchains the others.
  ZGLAudioPlayer::RefreshAllVolumes();
  EXPECT_EQ(playingReal->LastPushed(), (std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ(endedReal->LastPushed(), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_TRUE(playing.IsChained());
  EXPECT_FALSE(ended.IsChained());
  playing.Close();
  EXPECT_FALSE(playing.IsChained());
}

TEST_F(AudioPlayerTest, CloneCopiesLinesAndVolumesOverTheRealPlayersClone) {
  auto* real = new FakeAudioPlayer;
  ZGLAudioPlayer player(real, true);
  player.m_nLineMask = 1u << ZGLAudioPlayer::lineSystem;
  const float pair[] = {0.1f, 0.2f};
  player.SetVolume(pair, 2);
  std::unique_ptr<ZGLAudioPlayerInterface> cloned(player.ClonePlayer());
  auto* clone = static_cast<ZGLAudioPlayer*>(cloned.get());
  ASSERT_NE(clone->GetRealPlayer(), nullptr);
  // Each facade owns a real player of its own; a shared one would be deleted twice.
  EXPECT_NE(clone->GetRealPlayer(), real);
  EXPECT_EQ(clone->m_nLineMask, player.m_nLineMask);
  EXPECT_EQ(StoredVolumes(*clone, 2), (std::vector<float>{0.1f, 0.2f}));
}

TEST_F(AudioPlayerTest, ManyPlayersFadingAndStoppingFromSeveralThreadsFinish) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int round = 0; round < kRounds; ++round) {
        ZGLAudioPlayer player(new FakeAudioPlayer, true);
        player.Play(0);
        const float target[] = {0.0f, 0.5f};
        // The durations 20, 30 and 40 are shifted by thread, so fades of different lengths
        // overlap.
        player.SetChannelVolumes(target, 2, 20 + 10 * ((t + round) % 3));
        if (round % 4 == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(35));
        }
        switch (round % 3) {
          case 0:
            player.Stop();
            break;
          case 1:
            player.FlushFadeVolume();
            break;
          default:
            // Leaves the fade alone, so the player may be destroyed at the end of the round while
            // still chained and fading.
            ZGLAudioPlayer::RefreshAllVolumes();
            break;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // The service thread ends by itself once nothing fades.
  ZGLAudioPlayer last(new FakeAudioPlayer, true);
  last.Play(0);
  const float silent[] = {0.0f};
  // Begun after all the workers are joined, this fade has to be advanced whether or not the
  // service thread has ended in the meantime.
  last.SetChannelVolumes(silent, 1, 30);
  ASSERT_TRUE(AudioPlayerWaitFor([&] { return !last.IsFading(); }));
  EXPECT_EQ(StoredVolumes(last, 1)[0], 0.0f);
}

}  // namespace
