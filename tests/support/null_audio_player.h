// An audio player that plays nothing: it says whether it plays as its user
// sets it and keeps the volumes it is given (tests, fuzz targets and
// benchmarks of what drives players).
#pragma once

#include <vector>

#include "common/zorvikgl/zgl_audio_player_interface.h"

namespace ZorvikTest {

class NullAudioPlayer : public ZorvikGL::ZGLAudioPlayerInterface {
 public:
  int Open(const char16_t*, int64_t, SSystem::SEnvironmentInterface*) override { return 1; }
  int Create(SSystem::SFileInterface*, bool, int64_t) override { return 1; }
  ZGLAudioPlayerInterface* ClonePlayer() override { return nullptr; }
  int Close() override { return 0; }
  int Play(int64_t) override { return 0; }
  int Stop() override { return 0; }
  int SetLoop(bool, int64_t, int64_t) override { return 0; }
  int Pause() override { return 0; }
  int Restart() override { return 0; }
  int GetVolume(float* volumes, unsigned count) override {
    for (unsigned i = 0; i < count; ++i) {
      volumes[i] = i < last.size() ? last[i] : 1.0f;
    }
    return 0;
  }
  int SetVolume(const float* volumes, unsigned count) override {
    last.assign(volumes, volumes + count);
    ++sets;
    return 0;
  }
  bool IsPlaying() override { return playing; }
  bool IsPaused() override { return false; }
  unsigned GetSampleFrequency() override { return 48000; }
  uint64_t GetTotalLength() override { return 0; }
  uint64_t GetPosition() override { return 0; }
  int SeekPosition(int64_t) override { return 0; }
  ZorvikGL::ZGLAudioInputStream* GetAudioInputStream() override { return nullptr; }
  void SetReservedPointer(void*) override {}
  void SetSharedMutex(SSystem::SSharableMutex*) override {}

  bool playing = true;
  std::vector<float> last;
  int sets = 0;
};

}  // namespace ZorvikTest
