// QYSZorvik2::MediaPlayerObject: the script class "ZorvikGL::MediaPlayer",
// an audio player object whose player is a ZGLMediaPlayer facade, with the
// picture calls (size, window view, drawing into a paint context) and a
// script object that is told about frames.
//
// Frame notifications: the player calls NotifyFrameUpdate and
// NotifyEndOfDuration on its playback thread; they become calls of virtual
// functions 0 and 1 of the script listener (listener address, player
// reference) through the wrapper's listener slot. Setting the listener to
// 0, releasing the object and replacing or deleting its player return only
// once no call runs on another thread, so no call reaches a wrapper (or a
// handle) that is gone. A call running on the calling thread (a listener
// that releases its own player) is not waited for. The listener stays set
// across opens: each player that opens is handed it.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_audio_player_object.h"
#include "common/script_vm/qys_script_listener_slot.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"

namespace QYSZorvik2 {

class ZORVIK_API MediaPlayerObject : public AudioPlayerObject,
                                     public ZorvikGL::ZGLMediaPlayerFrameNotification {
  VKL_DECLARE_RUNTIME_CLASS(MediaPlayerObject, AudioPlayerObject,
                            ZorvikGL::ZGLMediaPlayerFrameNotification)

 public:
  using AudioPlayerObject::operator new;
  using AudioPlayerObject::operator delete;

  // Holding a new ZGLMediaPlayer, listener 0.
  MediaPlayerObject();
  ~MediaPlayerObject() override;

  const char* GetClassName() const override;
  void OnRelease(StandardVM* machine, Context* context) override;
  // The attachment and the listener address (8 bytes each); loading hands
  // the player this object as its listener again when the address is not 0.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

  // The held player opens; when it cannot (or the call comes from inside
  // its own notification), a new ZGLMediaPlayer does, and on failure no
  // player is held (its result).
  int Open(const char16_t* path, int64_t mode, SSystem::SEnvironmentInterface* environment) override;
  int Create(SSystem::SFileInterface* file, int64_t mode) override;
  // A new media player object with listener 0 over the player's clone.
  AudioPlayerObject* ClonePlayer() override;

  int NotifyFrameUpdate(ZorvikGL::ZGLMediaPlayerInterface* player) override;
  int NotifyEndOfDuration(ZorvikGL::ZGLMediaPlayerInterface* player) override;

  // Stores the listener of machine (0: none) and hands the player this
  // object (or none); with 0, returns once no call runs on another thread.
  // The previous address.
  uint64_t SetScriptListener(StandardVM* machine, uint64_t address);
  uint64_t GetScriptListener() const { return m_listener.Get(); }

 private:
  explicit MediaPlayerObject(const char16_t* scriptClassName, ZorvikGL::ZGLAudioPlayerInterface* player);
  int Notify(int index);
  // Makes this object the held player's listener, or none.
  void TellPlayer(bool listening);
  // The player told, listener 0, the calls in progress waited for.
  void Detach();
  // Deletes the player once it no longer calls this object.
  void DropPlayer();
  // Whether the held player may open another file itself: not from inside
  // its own notification, where it would stop its own thread.
  bool CanReopen() const;
  // result, after the player that opened (0) is handed the listener.
  int Opened(int result);

  ScriptListenerSlot m_listener;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_MediaPlayer();
#define QYS_MEDIA_PLAYER_NATIVE(Name)                                     \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_MediaPlayer_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, 8-byte size record out) -> int: 0, or 1 when nothing is open.
QYS_MEDIA_PLAYER_NATIVE(GetVideoSize);
// (this, window object, 16-byte rectangle, int64: paint flags low, value
// high) -> int.
QYS_MEDIA_PLAYER_NATIVE(SetVideoView);
// (this, paint context object, 16-byte rectangle, uint flags, uint value)
// -> int: 0 drawn; 1 when nothing is open or no paint context is given.
QYS_MEDIA_PLAYER_NATIVE(DrawVideo);
// (this, int64 listener address or 0) -> int64: the previous address.
QYS_MEDIA_PLAYER_NATIVE(SetNotificationListener);
#undef QYS_MEDIA_PLAYER_NATIVE
}
