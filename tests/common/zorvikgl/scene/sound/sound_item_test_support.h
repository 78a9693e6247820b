// Fixtures of the sound item's tests: a document that also creates
// "sound_item" items, a stand-in audio player whose clones share one log
// (plays, stops, seeks, volumes, how many live), and a fixture that reads
// a composition with one sound item, gives the document an audio asset of
// stand-in players under "snd" and puts the composition in a scene with a
// listener camera at the origin looking along +z.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../composer/composer_document_support.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"
#include "common/zorvikgl/zgl_audio_player.h"

namespace SoundItemTest {

using namespace ComposerTest;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DSoundItemSerializer;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLAudioPlayerInterface;
using SoundInstance = S3DSoundItemSerializer::Instance;

// What every stand-in player of one family did.
struct PlayerLog {
  std::atomic<int> alive{0};
  std::atomic<int> made{0};
  std::atomic<int> plays{0};
  std::atomic<int> stops{0};
  std::atomic<int64_t> lastSeek{-1};
  std::atomic<bool> lastLoop{false};
  unsigned frequency = 44100;
  // A playback ends after this many IsPlaying questions (0: never).
  int playPolls = 0;
};

// Plays nothing; says it plays from Play to Stop (or until a test ends it).
class StandInPlayer : public ZGLAudioPlayerInterface {
 public:
  explicit StandInPlayer(PlayerLog* log) : m_log(log) {
    ++log->alive;
    ++log->made;
  }
  ~StandInPlayer() override { --m_log->alive; }
  int Open(const char16_t*, int64_t, SSystem::SEnvironmentInterface*) override { return 1; }
  int Create(SSystem::SFileInterface*, bool, int64_t) override { return 1; }
  ZGLAudioPlayerInterface* ClonePlayer() override { return new StandInPlayer(m_log); }
  int Close() override { return 0; }
  int Play(int64_t) override {
    ++m_log->plays;
    m_polls = m_log->playPolls;
    playing = true;
    return 0;
  }
  int Stop() override {
    ++m_log->stops;
    playing = false;
    return 0;
  }
  int SetLoop(bool loop, int64_t, int64_t) override {
    m_log->lastLoop = loop;
    return 0;
  }
  int Pause() override { return 0; }
  int Restart() override { return 0; }
  int GetVolume(float* volumes, unsigned count) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (unsigned i = 0; i < count; ++i) {
      volumes[i] = i < m_volumes.size() ? m_volumes[i] : 1.0f;
    }
    return 0;
  }
  int SetVolume(const float* volumes, unsigned count) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_volumes.assign(volumes, volumes + count);
    return 0;
  }
  bool IsPlaying() override {
    if (playing && m_polls > 0 && --m_polls == 0) {
      playing = false;
    }
    return playing;
  }
  bool IsPaused() override { return false; }
  unsigned GetSampleFrequency() override { return m_log->frequency; }
  uint64_t GetTotalLength() override { return 0; }
  uint64_t GetPosition() override { return 0; }
  int SeekPosition(int64_t position) override {
    m_log->lastSeek = position;
    return 0;
  }
  ZorvikGL::ZGLAudioInputStream* GetAudioInputStream() override { return nullptr; }
  void SetReservedPointer(void*) override {}
  void SetSharedMutex(SSystem::SSharableMutex*) override {}

  std::atomic<bool> playing{false};

 private:
  PlayerLog* m_log;
  std::atomic<int> m_polls{0};
  std::mutex m_mutex;
  std::vector<float> m_volumes;
};

// The stand-in behind a player the item holds (its facade's real player).
inline StandInPlayer* StandIn(ZGLAudioPlayerInterface* player) {
  auto* facade = vkl_cast<ZGLAudioPlayer>(player);
  return facade != nullptr ? dynamic_cast<StandInPlayer*>(facade->GetRealPlayer()) : nullptr;
}

// The two volumes a player was last given.
inline std::vector<float> Volumes(ZGLAudioPlayerInterface* player) {
  float volumes[2] = {-1.0f, -1.0f};
  player->GetVolume(volumes, 2);
  return {volumes[0], volumes[1]};
}

class SoundComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    if (std::u16string(tag != nullptr ? tag : u"") == u"sound_item") {
      return vkl_cast<ItemSerializer>(S3DSoundItemSerializer::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  // An audio asset under id whose players are stand-ins logging to log.
  ZGLAudioPlayer* AddSound(const char16_t* id, PlayerLog* log) {
    auto* player = new ZGLAudioPlayer(new StandInPlayer(log), true);
    EXPECT_EQ(AddAssetObject(id, player, u"audio", u"", u"", nullptr), 0);
    return player;
  }
};

class SoundItemFixture : public ::testing::Test {
 protected:
  // Reads a composition holding the sound item "s" with the parameter
  // elements given; its sound is "snd" unless they name another.
  S3DSoundItemSerializer* Load(const std::string& parameters) {
    document.AddSound(u"snd", &log);
    const std::string sound = parameters.find("<sound ") == std::string::npos ? "<sound value='snd'/>" : "";
    composition.reset(document.Instantiate(CompositionWith("<sound_item id='s'>" + sound + parameters +
                                                           "</sound_item>")));
    EXPECT_NE(composition, nullptr);
    item = vkl_cast<S3DSoundItemSerializer>(composition->FindItem(u"s"));
    EXPECT_NE(item, nullptr);
    item->ResolveAllReferences(composition.get());
    scene.GetRootSpace().AddItem(&camera);
    scene.SetListenerCamera(&camera);
    EXPECT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    return item;
  }
  void TearDown() override {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
  }
  // Places the item and runs one frame update of the scene.
  void MoveTo(const S3DVector& position) {
    item->SetLocalPosition(position);
    scene.UpdateScene(16);
  }
  ZGLAudioPlayerInterface* Main() const { return item->GetMainPlayer(); }
  bool MainPlays() const { return Main() != nullptr && Main()->IsPlaying(); }

  EngineScope engine;
  PlayerLog log;
  PlayerLog otherLog;
  SoundComposer document;
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera camera;
  std::unique_ptr<Composition> composition;
  S3DScene scene;
  S3DSoundItemSerializer* item = nullptr;
};

}  // namespace SoundItemTest
