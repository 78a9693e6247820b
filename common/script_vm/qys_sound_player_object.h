// QYSZorvik2::SoundPlayerObject: the script class "ZorvikGL::SoundPlayer",
// a wrapper that owns an engine sound output (a ZGLDirectSoundPlayer) and
// can make a script object that player's listener.
//
// Listener calls: the engine player calls OnStream on its stream-service
// thread; the wrapper then calls virtual function 0 of the script listener
// (listener address, player reference) through its listener slot. Before
// the wrapper lets its engine player go (release, deletion) it takes itself
// out of the player and waits for a call still running on another thread,
// so no call reaches a wrapper that is gone. A listener may release its
// own player: the engine player, still inside its call, is then deleted on
// another thread once that call has returned.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_script_listener_slot.h"
#include "common/script_vm/qys_volatile_object.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"

namespace QYSZorvik2 {

class ZORVIK_API SoundPlayerObject : public QYSVolatileObject,
                                     public ZorvikGL::ZGLSoundPlayerListener {
  VKL_DECLARE_RUNTIME_CLASS(SoundPlayerObject, QYSVolatileObject)

 public:
  // Over a new, owned ZGLDirectSoundPlayer, no listener.
  SoundPlayerObject();
  // Over a player made elsewhere (owned when owns is set).
  SoundPlayerObject(ZorvikGL::ZGLSoundPlayerInterface* player, bool owns);
  ~SoundPlayerObject() override;
  SoundPlayerObject(const SoundPlayerObject&) = delete;
  SoundPlayerObject& operator=(const SoundPlayerObject&) = delete;

  const char* GetClassName() const override;
  // "ZorvikGL::SoundPlayer".
  const char16_t* GetScriptClassName() override;
  // Detaches the listener (and waits for a call in progress).
  void OnRelease(StandardVM* machine, Context* context) override;
  // The attachment, then the listener address (8 bytes each); loading
  // makes the wrapper the player's listener again when the address is not 0.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

  // Calls the script listener (nothing when there is none).
  void OnStream(ZorvikGL::ZGLSoundPlayerInterface* player) override;

  // Stores the script listener of machine (0: none) and makes the wrapper
  // the engine player's listener, or none; with 0, returns once no call of
  // the previous listener runs on another thread. The previous address.
  uint64_t SetScriptListener(StandardVM* machine, uint64_t address);
  uint64_t GetScriptListener() const { return m_listener.Get(); }
  ZorvikGL::ZGLSoundPlayerInterface* GetPlayer() const { return m_pPlayer; }

 private:
  VKLObject* ForwardTarget() const { return m_pPlayer; }
  void DetachListener();

  ZorvikGL::ZGLSoundPlayerInterface* m_pPlayer;
  bool m_bOwns;
  ScriptListenerSlot m_listener;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_SoundPlayer();
#define QYS_SOUND_PLAYER_NATIVE(Name)                                     \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, 16-byte format record) -> int.
QYS_SOUND_PLAYER_NATIVE(Open);
QYS_SOUND_PLAYER_NATIVE(Close);
// (this, sound bytes, uint count) -> int.
QYS_SOUND_PLAYER_NATIVE(WriteStatic);
// (this, uint stream buffer bytes) -> int.
QYS_SOUND_PLAYER_NATIVE(PrepareStream);
// (this, sound bytes, uint count) -> uint: the bytes taken.
QYS_SOUND_PLAYER_NATIVE(Write);
// (this, int64 flags: bit 0 loops a static sound) -> int.
QYS_SOUND_PLAYER_NATIVE(Play);
QYS_SOUND_PLAYER_NATIVE(Stop);
QYS_SOUND_PLAYER_NATIVE(Pause);
QYS_SOUND_PLAYER_NATIVE(Restart);
// (this, float volumes, uint count) -> int.
QYS_SOUND_PLAYER_NATIVE(GetVolume);
QYS_SOUND_PLAYER_NATIVE(SetVolume);
// (this) -> bool.
QYS_SOUND_PLAYER_NATIVE(IsPlaying);
QYS_SOUND_PLAYER_NATIVE(IsPaused);
// (this) -> int64: sample frames played.
QYS_SOUND_PLAYER_NATIVE(GetPlayingPosition);
// (this, int64 byte position) -> int.
QYS_SOUND_PLAYER_NATIVE(SeekPosition);
// (this, int64 listener address or 0) -> int64: the previous address.
QYS_SOUND_PLAYER_NATIVE(SetListener);
#undef QYS_SOUND_PLAYER_NATIVE
}
