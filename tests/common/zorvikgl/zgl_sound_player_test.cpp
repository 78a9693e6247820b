// The sound format's derived sizes and the sound player facade: its answers
// without a player, the creation hook, the listener handed over, forwarding,
// ownership and the class test that reaches the real player's class.
#include "common/zorvikgl/zgl_sound_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "linux/zorvikgl/zgl_direct_sound_player.h"
#include "support/scoped_env.h"

namespace {

using ZorvikGL::ZGLSoundFormat;
using ZorvikGL::ZGLSoundPlayer;
using ZorvikGL::ZGLSoundPlayerInterface;
using ZorvikGL::ZGLSoundPlayerListener;

// A player that records what reaches it.
class FakeSoundPlayer : public ZGLSoundPlayerInterface {
  // Gives the fake its own m_RuntimeClass, which the class test below looks up through the facade.
  // The base named here has to match the one in the implement line after the class.
  VKL_DECLARE_RUNTIME_CLASS(FakeSoundPlayer, ZGLSoundPlayerInterface)

 public:
  // The count is static because it is read after the object is gone. It is never reset, so a test
  // has to compare it with a value taken beforehand.
  ~FakeSoundPlayer() override { ++s_nDeleted; }
  // The result depends on the format, so this logs the call itself instead of using Record. Only a
  // non-null format with frequency 0 fails; a null format succeeds.
  int Open(const ZGLSoundFormat* fmt) override {
    calls.push_back("Open");
    return fmt != nullptr && fmt->frequency == 0 ? 1 : 0;
  }
  // The facade answers 0 or 1 by itself when it has no player, so a 7 can only have come from the
  // player.
  int Close() override { return Record("Close", 7); }
  int WriteStatic(const void*, unsigned) override { return Record("WriteStatic", 7); }
  int PrepareStream(unsigned) override { return Record("PrepareStream", 7); }
  // Half the byte count differs both from the request and from the facade's own 0: 4 bytes give 2.
  unsigned Write(const void*, unsigned bytes) override { return Record("Write", bytes / 2); }
  int Play(uint64_t) override { return Record("Play", 0); }
  int Stop() override { return Record("Stop", 0); }
  int Pause() override { return Record("Pause", 0); }
  int Restart() override { return Record("Restart", 0); }
  int GetVolume(float*, unsigned) override { return Record("GetVolume", 0); }
  int SetVolume(const float*, unsigned) override { return Record("SetVolume", 0); }
  bool IsPlaying() override { return Record("IsPlaying", 1) != 0; }
  bool IsPaused() override { return Record("IsPaused", 1) != 0; }
  uint64_t GetPlayingPosition() override { return Record("GetPlayingPosition", 1234); }
  int SeekPosition(uint64_t) override { return Record("SeekPosition", 0); }
  // Reads the pointer kept by the base class; the fake does not override how it is set, so this
  // shows what the facade really handed over.
  ZGLSoundPlayerListener* Listener() const { return m_pListener; }

  std::vector<std::string> calls;
  static inline int s_nDeleted = 0;

 private:
  // Logs the name before answering, so calls holds the exact order of arrival. The unsigned result
  // converts to each caller's return type, which is why the flags compare it with 0.
  unsigned Record(const char* name, unsigned result) {
    calls.push_back(name);
    return result;
  }
};

VKL_IMPLEMENT_RUNTIME_CLASS(FakeSoundPlayer, "FakeSoundPlayer", ZGLSoundPlayerInterface)

class NullSoundListener : public ZGLSoundPlayerListener {
 public:
  void OnStream(ZGLSoundPlayerInterface*) override {}
};

// The hook's argument is the pointer registered beside it and is cast back unchecked, so tests
// must register an int. The new player belongs to the facade, which deletes it.
ZGLSoundPlayerInterface* CreateFakeSoundPlayer(void* created) {
  ++*static_cast<int*>(created);
  return new FakeSoundPlayer;
}

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  // The hook is static and would outlive this fixture. Left in place, it would give the next test
  // a fake and increment m_nCreated inside a destroyed object.
  void TearDown() override {
    ZGLSoundPlayer::SetCreatePlayerHook(nullptr, nullptr);
    SSystem::Finalize();
  }

  const ZGLSoundFormat m_format{ZorvikGL::formatSoundLinearPCM, 44100, 2, 16};
  int m_nCreated = 0;
};

// Bits are divided by 8 before the channels multiply. Two channels of 4 bits give 2 * (4 / 8) = 0,
// not 1, and 12 bits count as one byte. Six channels of 24 bits give 18 bytes, and 18 * 48000 =
// 864000 per second.
TEST(SoundFormat, BlockAlignmentDividesTheBitsFirst) {
  struct Case {
    uint32_t channels, bits, frequency, align, bytesPerSecond;
  } cases[] = {
      {2, 8, 22050, 2, 44100},   {2, 16, 44100, 4, 176400}, {1, 16, 8000, 2, 16000},
      {2, 4, 44100, 0, 0},       {1, 12, 8000, 1, 8000},    {6, 24, 48000, 18, 864000},
  };
  for (const Case& c : cases) {
    const ZGLSoundFormat format{ZorvikGL::formatSoundLinearPCM, c.frequency, c.channels, c.bits};
    EXPECT_EQ(format.GetBlockAlign(), c.align) << c.channels << " x " << c.bits;
    EXPECT_EQ(format.GetBytesPerSecond(), c.bytesPerSecond) << c.channels << " x " << c.bits;
  }
}

TEST_F(SoundPlayerTest, BeforeOpenCloseSucceedsOtherCallsFailAndNoPlayerIsCreated) {
  // The hook is set only so that an unwanted creation would show up in m_nCreated.
  ZGLSoundPlayer::SetCreatePlayerHook(CreateFakeSoundPlayer, &m_nCreated);
  ZGLSoundPlayer player;
  float volumes[2] = {};
  EXPECT_EQ(player.Close(), 0);
  // Write reports an amount, not a status, so its failure is 0 where the calls below fail with 1.
  EXPECT_EQ(player.Write("ab", 2), 0u);
  EXPECT_EQ(player.WriteStatic("ab", 2), 1);
  EXPECT_EQ(player.PrepareStream(0), 1);
  EXPECT_EQ(player.Play(0), 1);
  EXPECT_EQ(player.Stop(), 1);
  EXPECT_EQ(player.Pause(), 1);
  EXPECT_EQ(player.Restart(), 1);
  EXPECT_EQ(player.GetVolume(volumes, 2), 1);
  EXPECT_EQ(player.SetVolume(volumes, 2), 1);
  EXPECT_EQ(player.SeekPosition(0), 1);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(player.IsPaused());
  EXPECT_EQ(player.GetPlayingPosition(), 0u);
  EXPECT_EQ(m_nCreated, 0);
  EXPECT_EQ(player.GetRealPlayer(), nullptr);
}

TEST_F(SoundPlayerTest, WithoutAHookTheSoundServersPlayerIsMade) {
  // Points the PulseAudio client at a socket that does not exist, so Open fails even on a machine
  // with a running sound server.
  ZorvikTest::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/pulse/native");
  ZGLSoundPlayer player;
  EXPECT_EQ(player.Open(&m_format), 1);
  // The player stays in place after the failed Open, which is what lets the cast find its class.
  EXPECT_NE(vkl_cast<ZorvikGL::ZGLDirectSoundPlayer>(player.GetRealPlayer()), nullptr);
  EXPECT_EQ(player.Play(0), 1);
}

TEST_F(SoundPlayerTest, FirstOpenCreatesThePlayerOnceAndHandsItTheListener) {
  ZGLSoundPlayer::SetCreatePlayerHook(CreateFakeSoundPlayer, &m_nCreated);
  // Both listeners are declared before the player, so they are destroyed after it and its pointer
  // never dangles.
  NullSoundListener first;
  NullSoundListener second;
  ZGLSoundPlayer player;
  // With no player yet there is no previous listener to return, but the facade remembers this one
  // until Open creates the player.
  EXPECT_EQ(player.SetListener(&first), nullptr);
  EXPECT_EQ(player.Open(&m_format), 0);
  // This unchecked cast is valid only because the hook above makes nothing but FakeSoundPlayer.
  auto* fake = static_cast<FakeSoundPlayer*>(player.GetRealPlayer());
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->Listener(), &first);
  // A failed Open keeps the player; later calls reuse it.
  const ZGLSoundFormat silent{ZorvikGL::formatSoundLinearPCM, 0, 2, 16};
  EXPECT_EQ(player.Open(&silent), 1);
  EXPECT_EQ(player.Open(&m_format), 0);
  EXPECT_EQ(m_nCreated, 1);
  EXPECT_EQ(player.GetRealPlayer(), fake);
  // With a player, SetListener returns the player's answer.
  EXPECT_EQ(player.SetListener(&second), &first);
  EXPECT_EQ(fake->Listener(), &second);
}

TEST_F(SoundPlayerTest, EveryOperationForwardsWithItsResult) {
  ZGLSoundPlayer::SetCreatePlayerHook(CreateFakeSoundPlayer, &m_nCreated);
  ZGLSoundPlayer player;
  ASSERT_EQ(player.Open(&m_format), 0);
  float volumes[2] = {};
  EXPECT_EQ(player.Close(), 7);
  EXPECT_EQ(player.WriteStatic("ab", 2), 7);
  EXPECT_EQ(player.PrepareStream(100), 7);
  EXPECT_EQ(player.Write("abcd", 4), 2u);
  EXPECT_EQ(player.Play(1), 0);
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_EQ(player.Pause(), 0);
  EXPECT_EQ(player.Restart(), 0);
  EXPECT_EQ(player.GetVolume(volumes, 2), 0);
  EXPECT_EQ(player.SetVolume(volumes, 1), 0);
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(player.IsPaused());
  EXPECT_EQ(player.GetPlayingPosition(), 1234u);
  EXPECT_EQ(player.SeekPosition(8), 0);
  // Comparing the whole list catches a call that is missing, doubled or forwarded to the wrong
  // method. Open comes first because the setup call is logged too.
  const std::vector<std::string> expected = {
      "Open",  "Close",     "WriteStatic", "PrepareStream", "Write",     "Play",
      "Stop",  "Pause",     "Restart",     "GetVolume",     "SetVolume", "IsPlaying",
      "IsPaused", "GetPlayingPosition", "SeekPosition"};
  EXPECT_EQ(static_cast<FakeSoundPlayer*>(player.GetRealPlayer())->calls, expected);
}

TEST_F(SoundPlayerTest, TheFacadeOwnsItsPlayerAndReachesItsClass) {
  ZGLSoundPlayer::SetCreatePlayerHook(CreateFakeSoundPlayer, &m_nCreated);
  const int deleted = FakeSoundPlayer::s_nDeleted;
  {
    ZGLSoundPlayer player;
    EXPECT_TRUE(player.IsKindOf(&ZGLSoundPlayer::m_RuntimeClass));
    EXPECT_TRUE(player.IsKindOf(&SSystem::SObject::m_RuntimeClass));
    // Without a player only the facade's own class chain answers; after Open the same question
    // also reaches the player's class.
    EXPECT_FALSE(player.IsKindOf(&FakeSoundPlayer::m_RuntimeClass));
    ASSERT_EQ(player.Open(&m_format), 0);
    EXPECT_TRUE(player.IsKindOf(&FakeSoundPlayer::m_RuntimeClass));
    // The cast yields the inner player's address, not the facade's. The interface cast below stops
    // at the facade, whose own class already matches.
    EXPECT_EQ(vkl_cast<FakeSoundPlayer>(&player), player.GetRealPlayer());
    EXPECT_EQ(vkl_cast<ZGLSoundPlayerInterface>(&player), &player);
  }
  EXPECT_EQ(FakeSoundPlayer::s_nDeleted, deleted + 1);
}

}  // namespace
