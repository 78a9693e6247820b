// QYSZorvik2::AudioPlayerObject: the script class "ZorvikGL::AudioPlayer", a
// wrapper that owns the streaming audio player it picks for each file: a
// decoding player first (the engine's own decoders), the libav player when
// that one cannot open the file. No player until an open succeeds; a
// failed open leaves none. The media player object derives from it and
// replaces the four operations below.
//
// The players guard themselves; the wrapper serialises its own Open,
// Create, ClonePlayer and Close, so two script threads opening files on one
// object at once replace the player one after the other.
//
// A player made from a File object reads it on its own thread while it
// streams, and the script may delete the File object at any time: the
// player reads a file of the wrapper's own over the same data instead,
// which lives as long as the player.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_string.h"

namespace SSystem {
class SEnvironmentInterface;
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {
class ZGLAudioPlayerInterface;
}

namespace QYSZorvik2 {

class HeldScriptFile;

class ZORVIK_API AudioPlayerObject : public QYSVolatileObject {
  VKL_DECLARE_RUNTIME_CLASS(AudioPlayerObject, QYSVolatileObject)

 public:
  // The script class name text and the player (owned; null: none).
  explicit AudioPlayerObject(const char16_t* scriptClassName = u"ZorvikGL::AudioPlayer",
                             ZorvikGL::ZGLAudioPlayerInterface* player = nullptr);
  ~AudioPlayerObject() override;
  AudioPlayerObject(const AudioPlayerObject&) = delete;
  AudioPlayerObject& operator=(const AudioPlayerObject&) = delete;

  const char* GetClassName() const override;
  const char16_t* GetScriptClassName() override;

  // The held player opens the path when it can; else the decoding player,
  // then the libav player try it. 0, or the decoding player's result (no
  // player is then held).
  virtual int Open(const char16_t* path, int64_t mode, SSystem::SEnvironmentInterface* environment);
  // As Open on the data of an open file from its position on (1 for null,
  // or when no file of the wrapper's own can be made over it). The file
  // stays the caller's and where it stands.
  virtual int Create(SSystem::SFileInterface* file, int64_t mode);
  // A new wrapper of the same class name over the player's clone (none
  // without a player); owned by the caller.
  virtual AudioPlayerObject* ClonePlayer();
  // The player's Close (it stays held); 0 without one.
  virtual int Close();

  ZorvikGL::ZGLAudioPlayerInterface* GetPlayer() const { return m_pPlayer; }

 protected:
  // Holds player in place of the current one, which is deleted.
  void ReplacePlayer(ZorvikGL::ZGLAudioPlayerInterface* player);
  // Lets the player go undeleted (the caller's); none is held after.
  ZorvikGL::ZGLAudioPlayerInterface* TakePlayer();
  // Class questions the wrapper does not answer go to the player.
  VKLObject* ForwardTarget() const;

 private:
  // Create's tries on file, the wrapper's own, under the lock.
  int CreateOver(SSystem::SFileInterface* file, int64_t mode);

  SSystem::SString m_strScriptClassName;
  ZorvikGL::ZGLAudioPlayerInterface* m_pPlayer;
  // The file a player made by Create reads; released after that player
  // has closed it or is gone.
  std::unique_ptr<HeldScriptFile> m_pFile;
  std::mutex m_replacing;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_AudioPlayer();
#define QYS_AUDIO_PLAYER_NATIVE(Name)                                     \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, path text, int64 mode) -> int. The script policy decides which
// paths the scripts may read.
QYS_AUDIO_PLAYER_NATIVE(Open);
// (this, File object, int64 mode) -> int.
QYS_AUDIO_PLAYER_NATIVE(Create);
// (this) -> the new object.
QYS_AUDIO_PLAYER_NATIVE(ClonePlayer);
QYS_AUDIO_PLAYER_NATIVE(Close);
// (this, int64 flags) -> int; 1 without a player.
QYS_AUDIO_PLAYER_NATIVE(Play);
QYS_AUDIO_PLAYER_NATIVE(Stop);
// (this, bool loop, int64 start, int64 end) -> int.
QYS_AUDIO_PLAYER_NATIVE(SetLoop);
QYS_AUDIO_PLAYER_NATIVE(Pause);
QYS_AUDIO_PLAYER_NATIVE(Restart);
// (this, float volumes, uint count) -> int.
QYS_AUDIO_PLAYER_NATIVE(GetVolume);
QYS_AUDIO_PLAYER_NATIVE(SetVolume);
// (this) -> bool; false without a player.
QYS_AUDIO_PLAYER_NATIVE(IsPlaying);
QYS_AUDIO_PLAYER_NATIVE(IsPaused);
// (this) -> uint / int64; 0 without a player.
QYS_AUDIO_PLAYER_NATIVE(GetSampleFrequency);
QYS_AUDIO_PLAYER_NATIVE(GetTotalLength);
QYS_AUDIO_PLAYER_NATIVE(GetPosition);
// (this, int64 position) -> acc unchanged.
QYS_AUDIO_PLAYER_NATIVE(SeekPosition);
#undef QYS_AUDIO_PLAYER_NATIVE
}
