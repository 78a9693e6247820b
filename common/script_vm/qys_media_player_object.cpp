// QYSZorvik2::MediaPlayerObject and the natives of "ZorvikGL::MediaPlayer".
#include "common/script_vm/qys_media_player_object.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace QYSZorvik2 {

using ZorvikGL::ZGLAudioPlayerInterface;
using ZorvikGL::ZGLMediaPlayer;

S_IMPLEMENT_FORWARDING_CLASS(MediaPlayerObject, "QYSZorvik2::MediaPlayerObject", AudioPlayerObject,
                             ForwardTarget)

MediaPlayerObject::MediaPlayerObject() : MediaPlayerObject(u"ZorvikGL::MediaPlayer", new ZGLMediaPlayer) {}

MediaPlayerObject::MediaPlayerObject(const char16_t* scriptClassName, ZGLAudioPlayerInterface* player)
    : AudioPlayerObject(scriptClassName, player) {}

// The player goes here, while the slot it may still reach exists.
MediaPlayerObject::~MediaPlayerObject() {
  Detach();
  DropPlayer();
}

const char* MediaPlayerObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

void MediaPlayerObject::OnRelease(StandardVM* machine, Context* context) {
  Detach();
  AudioPlayerObject::OnRelease(machine, context);
}

void MediaPlayerObject::TellPlayer(bool listening) {
  if (auto* media = vkl_cast<ZGLMediaPlayer>(GetPlayer())) {
    media->SetNotificationListener(listening ? this : nullptr);
  }
}

void MediaPlayerObject::Detach() {
  TellPlayer(false);
  m_listener.Set(nullptr, 0);
}

void MediaPlayerObject::DropPlayer() {
  TellPlayer(false);
  m_listener.WaitForCalls();
  if (m_listener.IsCallingOnThisThread()) {
    // The player is inside the call that got here (a listener that
    // releases or reopens its player): it goes once that call has returned.
    DeleteOnAnotherThread(TakePlayer());
    return;
  }
  ReplacePlayer(nullptr);
}

bool MediaPlayerObject::CanReopen() const { return GetPlayer() != nullptr && !m_listener.IsCallingOnThisThread(); }

// A player that has just opened is a new one, or has a new inner player:
// the listener is handed to it again.
int MediaPlayerObject::Opened(int result) {
  if (result == 0 && m_listener.Get() != 0) {
    TellPlayer(true);
  }
  return result;
}

int MediaPlayerObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  AudioPlayerObject::SaveObject(file, machine, context);
  return m_listener.Save(file);
}

int MediaPlayerObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  AudioPlayerObject::LoadObject(file, machine, context);
  uint64_t listener;
  if (!ScriptListenerSlot::Load(file, listener)) {
    return 1;
  }
  if (listener != 0) {
    SetScriptListener(machine, listener);
  }
  return 0;
}

int MediaPlayerObject::Open(const char16_t* path, int64_t mode,
                            SSystem::SEnvironmentInterface* environment) {
  if (CanReopen() && GetPlayer()->Open(path, mode, environment) == 0) {
    return Opened(0);
  }
  DropPlayer();
  ReplacePlayer(new ZGLMediaPlayer);
  const int result = GetPlayer()->Open(path, mode, environment);
  if (result != 0) {
    ReplacePlayer(nullptr);
  }
  return Opened(result);
}

int MediaPlayerObject::Create(SSystem::SFileInterface* file, int64_t mode) {
  if (file == nullptr) {
    return 1;
  }
  const uint64_t position = file->GetPosition();
  if (CanReopen()) {
    if (GetPlayer()->Create(file, false, mode) == 0) {
      return Opened(0);
    }
    file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
  }
  DropPlayer();
  ReplacePlayer(new ZGLMediaPlayer);
  const int result = GetPlayer()->Create(file, false, mode);
  if (result != 0) {
    ReplacePlayer(nullptr);
    file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
  }
  return Opened(result);
}

AudioPlayerObject* MediaPlayerObject::ClonePlayer() {
  ZGLAudioPlayerInterface* clone = GetPlayer() != nullptr ? GetPlayer()->ClonePlayer() : nullptr;
  auto* object = new MediaPlayerObject(GetScriptClassName(), clone);
  object->m_listener.Set(m_listener.GetMachine(), 0);
  return object;
}

int MediaPlayerObject::NotifyFrameUpdate(ZorvikGL::ZGLMediaPlayerInterface*) { return Notify(0); }

int MediaPlayerObject::NotifyEndOfDuration(ZorvikGL::ZGLMediaPlayerInterface*) { return Notify(1); }

// The listener may release this object: nothing of it is touched after.
int MediaPlayerObject::Notify(int index) {
  return static_cast<int>(m_listener.Call(index, uint64_t{handle} << 32));
}

uint64_t MediaPlayerObject::SetScriptListener(StandardVM* machine, uint64_t address) {
  if (address == 0) {
    TellPlayer(false);
  }
  const uint64_t previous = m_listener.Set(machine, address);
  if (address != 0) {
    TellPlayer(true);
  }
  return previous;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::MediaPlayerObject;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLImageRect;
using ZorvikGL::ZGLMediaPlayerInterface;

const char16_t* const kMediaPlayerNoError = nullptr;

// The rectangle record at the slot, copied; false when it does not
// translate (or the address is 0).
bool MediaRectangleAt(const BindingCall& call, uint32_t index, ZGLImageRect& rect) {
  void* at = nullptr;
  if (!call.Address(index, sizeof rect, AddressKind::required, at)) {
    return false;
  }
  std::memcpy(&rect, at, sizeof rect);
  return true;
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_MediaPlayer() { return new MediaPlayerObject; }

const char16_t* qys_nakedcall_ZorvikGL_MediaPlayer_GetVideoSize(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLMediaPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("MediaPlayer::GetVideoSize"),
      [](const BindingCall& call, ZGLMediaPlayerInterface& player) {
        void* at = nullptr;
        if (!call.Address(1, sizeof(ZorvikGL::ZGLSize), AddressKind::required, at, true)) {
          return QYS_INVALID_POINTER("sizeVideo", "MediaPlayer::GetVideoSize");
        }
        ZorvikGL::ZGLSize size{};
        const int result = player.GetVideoSize(&size);
        if (result == 0) {
          std::memcpy(at, &size, sizeof size);
        }
        call.SetInt(result);
        return kMediaPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_MediaPlayer_SetVideoView(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLMediaPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("MediaPlayer::SetVideoView"),
      [](const BindingCall& call, ZGLMediaPlayerInterface& player) {
        ZGLImageRect rect;
        if (!MediaRectangleAt(call, 2, rect)) {
          return QYS_INVALID_POINTER("rectVideo", "MediaPlayer::SetVideoView");
        }
        const uint64_t value = call.Slot(3);
        call.SetInt(player.SetVideoView(call.As<ZorvikGL::ZGLAbstractWindow>(1), &rect,
                                        static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)));
        return kMediaPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_MediaPlayer_DrawVideo(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLMediaPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("MediaPlayer::DrawVideo"),
      [](const BindingCall& call, ZGLMediaPlayerInterface& player) {
        ZGLImageRect rect;
        if (!MediaRectangleAt(call, 2, rect)) {
          return QYS_INVALID_POINTER("rectDst", "MediaPlayer::DrawVideo");
        }
        auto* painter = call.As<ZorvikGL::ZGLPaintContextInterface>(1);
        call.SetInt(painter != nullptr ? player.DrawVideo(painter, &rect, call.Uint(3), call.Uint(4)) : 1);
        return kMediaPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener(Context* context,
                                                                         uint64_t* arguments) {
  return CallMethod<MediaPlayerObject>(
      context, arguments, QYS_INVALID_THIS("MediaPlayer::SetNotificationListener"),
      [](const BindingCall& call, MediaPlayerObject& object) {
        call.SetResult(object.SetScriptListener(call.GetMachine(), call.Slot(1)));
        return kMediaPlayerNoError;
      });
}
