// QYSZorvik2::SoundPlayerObject and the natives of "ZorvikGL::SoundPlayer".
#include "common/script_vm/qys_sound_player_object.h"

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "linux/zorvikgl/zgl_direct_sound_player.h"

namespace QYSZorvik2 {

S_IMPLEMENT_FORWARDING_CLASS(SoundPlayerObject, "QYSZorvik2::SoundPlayerObject", QYSVolatileObject,
                             ForwardTarget)

SoundPlayerObject::SoundPlayerObject()
    : SoundPlayerObject(new ZorvikGL::ZGLDirectSoundPlayer, true) {}

SoundPlayerObject::SoundPlayerObject(ZorvikGL::ZGLSoundPlayerInterface* player, bool owns)
    : m_pPlayer(player), m_bOwns(owns) {}

SoundPlayerObject::~SoundPlayerObject() {
  DetachListener();
  if (m_bOwns && m_listener.IsCallingOnThisThread()) {
    // A listener released this object: its engine player, still inside the
    // call, goes once the call has returned.
    DeleteOnAnotherThread(m_pPlayer);
  } else if (m_bOwns) {
    delete m_pPlayer;
  }
  m_pPlayer = nullptr;
  m_bOwns = false;
}

const char* SoundPlayerObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* SoundPlayerObject::GetScriptClassName() { return u"ZorvikGL::SoundPlayer"; }

void SoundPlayerObject::OnRelease(StandardVM* machine, Context* context) {
  DetachListener();
  QYSVolatileObject::OnRelease(machine, context);
}

void SoundPlayerObject::DetachListener() { SetScriptListener(nullptr, 0); }

int SoundPlayerObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  QYSVolatileObject::SaveObject(file, machine, context);
  return m_listener.Save(file);
}

int SoundPlayerObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine,
                                  Context* context) {
  QYSVolatileObject::LoadObject(file, machine, context);
  uint64_t listener;
  if (!ScriptListenerSlot::Load(file, listener)) {
    return 1;
  }
  if (listener != 0) {
    SetScriptListener(machine, listener);
  }
  return 0;
}

// The listener may release this object: nothing of it is touched after.
void SoundPlayerObject::OnStream(ZorvikGL::ZGLSoundPlayerInterface*) { m_listener.Call(0, uint64_t{handle} << 32); }

uint64_t SoundPlayerObject::SetScriptListener(StandardVM* machine, uint64_t address) {
  const uint64_t previous = m_listener.Set(machine, address);
  if (m_pPlayer == nullptr) {
    return previous;
  }
  if (address != 0) {
    m_pPlayer->SetListener(this);
  } else if (m_pPlayer->SetListener(nullptr) != nullptr) {
    // The engine's call lock covers a call that read the listener before.
    m_pPlayer->WaitForListenerCall();
  }
  return previous;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::SoundPlayerObject;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLSoundPlayerInterface;

const char16_t* const kSoundPlayerNoError = nullptr;

// A call that takes no argument and answers the operation's int.
template <int (ZGLSoundPlayerInterface::*Operation)()>
const char16_t* ForwardSoundPlayerInt(Context* context, uint64_t* arguments, const char16_t* thisError) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, thisError, [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetInt((player.*Operation)());
        return kSoundPlayerNoError;
      });
}

// The count bytes of script memory at slot 1 (count from slot 2, times
// unit, in 64 bits): null for a count of 0; false when they do not
// translate.
bool SoundPlayerBuffer(const BindingCall& call, uint64_t unit, bool writable, void*& at) {
  return call.Address(1, unit * call.Uint(2), AddressKind::required, at, writable);
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_SoundPlayer() { return new SoundPlayerObject; }

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Open(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::Open"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        void* at = nullptr;
        if (!call.Address(1, sizeof(ZorvikGL::ZGLSoundFormat), AddressKind::required, at)) {
          return QYS_INVALID_POINTER("fmt", "SoundPlayer::Open");
        }
        ZorvikGL::ZGLSoundFormat format;
        std::memcpy(&format, at, sizeof format);
        call.SetInt(player.Open(&format));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Close(Context* context, uint64_t* arguments) {
  return ForwardSoundPlayerInt<&ZGLSoundPlayerInterface::Close>(context, arguments,
                                                     QYS_INVALID_THIS("SoundPlayer::Close"));
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_WriteStatic(Context* context,
                                                               uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::WriteStatic"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        void* sound = nullptr;
        if (!SoundPlayerBuffer(call, 1, false, sound)) {
          return QYS_INVALID_POINTER("ptrSound", "SoundPlayer::WriteStatic");
        }
        call.SetInt(player.WriteStatic(sound, call.Uint(2)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_PrepareStream(Context* context,
                                                                 uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::PrepareStream"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetInt(player.PrepareStream(call.Uint(1)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Write(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::Write"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        void* sound = nullptr;
        if (!SoundPlayerBuffer(call, 1, false, sound)) {
          return QYS_INVALID_POINTER("ptrSound", "SoundPlayer::Write");
        }
        call.SetUint(player.Write(sound, call.Uint(2)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Play(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::Play"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetInt(player.Play(call.Slot(1)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Stop(Context* context, uint64_t* arguments) {
  return ForwardSoundPlayerInt<&ZGLSoundPlayerInterface::Stop>(context, arguments,
                                                    QYS_INVALID_THIS("SoundPlayer::Stop"));
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Pause(Context* context, uint64_t* arguments) {
  return ForwardSoundPlayerInt<&ZGLSoundPlayerInterface::Pause>(context, arguments,
                                                     QYS_INVALID_THIS("SoundPlayer::Pause"));
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_Restart(Context* context, uint64_t* arguments) {
  return ForwardSoundPlayerInt<&ZGLSoundPlayerInterface::Restart>(context, arguments,
                                                       QYS_INVALID_THIS("SoundPlayer::Restart"));
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_GetVolume(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::GetVolume"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        void* volumes = nullptr;
        if (!SoundPlayerBuffer(call, sizeof(float), true, volumes)) {
          return QYS_INVALID_POINTER("pVolumes", "SoundPlayer::GetVolume");
        }
        call.SetInt(player.GetVolume(static_cast<float*>(volumes), call.Uint(2)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_SetVolume(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::SetVolume"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        void* volumes = nullptr;
        if (!SoundPlayerBuffer(call, sizeof(float), false, volumes)) {
          return QYS_INVALID_POINTER("pVolumes", "SoundPlayer::SetVolume");
        }
        call.SetInt(player.SetVolume(static_cast<const float*>(volumes), call.Uint(2)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_IsPlaying(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::IsPlaying"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetBool(player.IsPlaying());
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_IsPaused(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::IsPaused"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetBool(player.IsPaused());
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_GetPlayingPosition(Context* context,
                                                                      uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::GetPlayingPosition"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetResult(player.GetPlayingPosition());
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_SeekPosition(Context* context,
                                                                uint64_t* arguments) {
  return CallMethod<ZGLSoundPlayerInterface>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::SeekPosition"),
      [](const BindingCall& call, ZGLSoundPlayerInterface& player) {
        call.SetInt(player.SeekPosition(call.Slot(1)));
        return kSoundPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_SoundPlayer_SetListener(Context* context,
                                                               uint64_t* arguments) {
  return CallMethod<SoundPlayerObject>(
      context, arguments, QYS_INVALID_THIS("SoundPlayer::SetListener"),
      [](const BindingCall& call, SoundPlayerObject& object) {
        call.SetResult(object.SetScriptListener(call.GetMachine(), call.Slot(1)));
        return kSoundPlayerNoError;
      });
}
