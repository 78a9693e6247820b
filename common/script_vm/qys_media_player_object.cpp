// QYSZorvik2::MediaPlayerObject and the natives of "ZorvikGL::MediaPlayer".
#include "common/script_vm/qys_media_player_object.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_record_stream.h"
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

namespace {

// The media player object whose notification runs on this thread (the
// innermost one), so that its own waits do not wait for themselves.
thread_local const MediaPlayerObject* t_pNotifyingMediaPlayer = nullptr;

}  // namespace

MediaPlayerObject::MediaPlayerObject() : MediaPlayerObject(u"ZorvikGL::MediaPlayer", new ZGLMediaPlayer) {}

MediaPlayerObject::MediaPlayerObject(const char16_t* scriptClassName, ZGLAudioPlayerInterface* player)
    : AudioPlayerObject(scriptClassName, player) {}

// The player goes here, while the counters it may still reach exist.
MediaPlayerObject::~MediaPlayerObject() {
  Detach();
  ReplacePlayer(nullptr);
}

const char* MediaPlayerObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

void MediaPlayerObject::OnRelease(StandardVM* machine, Context* context) {
  Detach();
  AudioPlayerObject::OnRelease(machine, context);
}

void MediaPlayerObject::Detach() {
  m_nListener.store(0);
  if (auto* media = vkl_cast<ZGLMediaPlayer>(GetPlayer())) {
    media->SetNotificationListener(nullptr);
  }
  WaitForNotifications();
}

void MediaPlayerObject::WaitForNotifications() {
  std::unique_lock<std::mutex> lock(m_callMutex);
  const int own = t_pNotifyingMediaPlayer == this ? 1 : 0;
  m_callDone.wait(lock, [this, own] { return m_nCalls <= own; });
}

void MediaPlayerObject::DropPlayer() {
  if (auto* media = vkl_cast<ZGLMediaPlayer>(GetPlayer())) {
    media->SetNotificationListener(nullptr);
  }
  WaitForNotifications();
  ReplacePlayer(nullptr);
}

int MediaPlayerObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  AudioPlayerObject::SaveObject(file, machine, context);
  return WriteRecordWord64(file, m_nListener.load()) ? 0 : 1;
}

int MediaPlayerObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  AudioPlayerObject::LoadObject(file, machine, context);
  uint64_t listener = 0;
  if (!ReadRecordWord64(file, listener)) {
    return 1;
  }
  if (listener != 0) {
    SetScriptListener(machine, listener);
  }
  return 0;
}

int MediaPlayerObject::Open(const char16_t* path, int64_t mode,
                            SSystem::SEnvironmentInterface* environment) {
  if (GetPlayer() != nullptr && GetPlayer()->Open(path, mode, environment) == 0) {
    return 0;
  }
  DropPlayer();
  ReplacePlayer(new ZGLMediaPlayer);
  const int result = GetPlayer()->Open(path, mode, environment);
  if (result != 0) {
    ReplacePlayer(nullptr);
  }
  return result;
}

int MediaPlayerObject::Create(SSystem::SFileInterface* file, int64_t mode) {
  if (file == nullptr) {
    return 1;
  }
  const uint64_t position = file->GetPosition();
  if (GetPlayer() != nullptr) {
    if (GetPlayer()->Create(file, false, mode) == 0) {
      return 0;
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
  return result;
}

AudioPlayerObject* MediaPlayerObject::ClonePlayer() {
  ZGLAudioPlayerInterface* clone = GetPlayer() != nullptr ? GetPlayer()->ClonePlayer() : nullptr;
  auto* object = new MediaPlayerObject(GetScriptClassName(), clone);
  object->m_pMachine.store(m_pMachine.load());
  return object;
}

int MediaPlayerObject::NotifyFrameUpdate(ZorvikGL::ZGLMediaPlayerInterface*) { return Notify(0); }

int MediaPlayerObject::NotifyEndOfDuration(ZorvikGL::ZGLMediaPlayerInterface*) { return Notify(1); }

int MediaPlayerObject::Notify(int index) {
  StandardVM* machine = m_pMachine.load();
  uint64_t listener;
  {
    std::lock_guard<std::mutex> lock(m_callMutex);
    listener = m_nListener.load();
    if (listener == 0 || machine == nullptr) {
      return 0;
    }
    ++m_nCalls;
  }
  const MediaPlayerObject* outer = t_pNotifyingMediaPlayer;
  t_pNotifyingMediaPlayer = this;
  const uint64_t arguments[2] = {listener, uint64_t{handle} << 32};
  const uint64_t result = machine->CallVirtualOnPooledThread(listener, index, arguments, 2);
  t_pNotifyingMediaPlayer = outer;
  {
    std::lock_guard<std::mutex> lock(m_callMutex);
    --m_nCalls;
  }
  m_callDone.notify_all();
  return static_cast<int>(result);
}

uint64_t MediaPlayerObject::SetScriptListener(StandardVM* machine, uint64_t address) {
  if (machine != nullptr) {
    m_pMachine.store(machine);
  }
  uint64_t previous;
  {
    // Under the lock: a notification that counts itself in saw the address
    // before it changed, so the wait below covers it.
    std::lock_guard<std::mutex> lock(m_callMutex);
    previous = m_nListener.exchange(address);
  }
  if (auto* media = vkl_cast<ZGLMediaPlayer>(GetPlayer())) {
    media->SetNotificationListener(address != 0 ? this : nullptr);
  }
  if (address == 0) {
    WaitForNotifications();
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
