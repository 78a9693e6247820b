// QYSZorvik2::AudioPlayerObject and the natives of "ZorvikGL::AudioPlayer".
#include "common/script_vm/qys_audio_player_object.h"

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_held_script_file.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_audio_decoding_player.h"
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"

namespace QYSZorvik2 {

using ZorvikGL::ZGLAudioPlayerInterface;

// Plays sound for a script through one held player that can be swapped for another kind when a
// file does not suit it. Open and Create try the held player first, then a new decoding player,
// then a second kind, and keep the first that succeeds. For Create the object also holds the
// script's file for as long as a player may read it, so players are always replaced before that
// file is released. Open, Create, ClonePlayer and Close take the same mutex. The natives below
// check script arguments, and most pass the call to the held player or write a fixed answer when
// there is none.
S_IMPLEMENT_FORWARDING_CLASS(AudioPlayerObject, "QYSZorvik2::AudioPlayerObject", QYSVolatileObject,
                             ForwardTarget)

namespace {

// The players tried in turn for a file the held player cannot open.
ZGLAudioPlayerInterface* NewAudioDecodingPlayer() { return new ZorvikGL::ZGLAudioDecodingPlayer; }
// The last resort of Open and CreateOver, tried only after the decoding player has failed.
ZGLAudioPlayerInterface* NewAudioLibavPlayer() { return new ZorvikGL::ZGLDirectShowAudioPlayer; }

}  // namespace

// Takes ownership of player, which may be null: ClonePlayer passes null when there is nothing to
// clone. The class name is kept per object so that a clone reports the same script class as its
// source.
AudioPlayerObject::AudioPlayerObject(const char16_t* scriptClassName, ZGLAudioPlayerInterface* player)
    : m_strScriptClassName(scriptClassName), m_pPlayer(player) {}

// The player goes first: it may still read the held file.
AudioPlayerObject::~AudioPlayerObject() {
  // Also the reason the file is reset by hand afterwards: the order must not depend on how the
  // members are declared.
  ReplacePlayer(nullptr);
  m_pFile.reset();
}

const char* AudioPlayerObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* AudioPlayerObject::GetScriptClassName() { return m_strScriptClassName.GetString(); }

// The target changes with every replacement and is null while no player is held.
VKLObject* AudioPlayerObject::ForwardTarget() const { return m_pPlayer; }

// Takes ownership of player and deletes the former one; null just empties the object. The player
// passed must not be the held one, as it would be deleted while still stored.
void AudioPlayerObject::ReplacePlayer(ZGLAudioPlayerInterface* player) {
  ZGLAudioPlayerInterface* previous = m_pPlayer;
  // Stored before the delete, so m_pPlayer does not point at a player being destroyed.
  m_pPlayer = player;
  delete previous;
}

// Gives the player up without deleting it: the caller owns it from then on, and this object
// behaves as if nothing was ever opened. The held file, if there is one, stays here.
ZGLAudioPlayerInterface* AudioPlayerObject::TakePlayer() {
  ZGLAudioPlayerInterface* player = m_pPlayer;
  m_pPlayer = nullptr;
  return player;
}

// Whichever player holds a path afterwards has closed any file Create held,
// or is a new one: the held file goes.
int AudioPlayerObject::Open(const char16_t* path, int64_t mode,
                            SSystem::SEnvironmentInterface* environment) {
  // Held for the whole sequence of attempts, so two opens cannot replace each other's players. The
  // mutex is not recursive: nothing called from here may lock it again.
  std::lock_guard<std::mutex> lock(m_replacing);
  // Reusing the held player comes first, so an object that keeps playing the same kind of file
  // keeps its player.
  if (m_pPlayer != nullptr && m_pPlayer->Open(path, mode, environment) == 0) {
    m_pFile.reset();
    return 0;
  }
  // The former player is deleted before the file is reset, since it may still read that file.
  ReplacePlayer(NewAudioDecodingPlayer());
  m_pFile.reset();
  // This result is kept for the end. If the decoding player gives 3 and the last one gives 1, the
  // caller sees 3.
  const int decodingResult = m_pPlayer->Open(path, mode, environment);
  if (decodingResult == 0) {
    return 0;
  }
  ReplacePlayer(NewAudioLibavPlayer());
  if (m_pPlayer->Open(path, mode, environment) == 0) {
    return 0;
  }
  // After a complete failure no player is left, not even the one held before the call, so later
  // calls get their no-player answers.
  ReplacePlayer(nullptr);
  return decodingResult;
}

int AudioPlayerObject::Create(SSystem::SFileInterface* file, int64_t mode) {
  auto held = std::make_unique<HeldScriptFile>();
  // The file must be held before any player sees it. A null file, or one that cannot be kept,
  // gives 1 and leaves the current player and its file as they were.
  if (file == nullptr || !held->Keep(file)) {
    return 1;
  }
  std::lock_guard<std::mutex> lock(m_replacing);
  // m_pFile still holds the former file during this call, because the held player may read it
  // until it has taken the new one or is deleted.
  const int result = CreateOver(held->Get(), mode);
  // The player that held the former file has closed it or is gone.
  m_pFile = result == 0 ? std::move(held) : nullptr;
  return result;
}

// Runs under the lock taken by Create and must not lock m_replacing itself. The order of players
// and the choice of result are those of Open.
int AudioPlayerObject::CreateOver(SSystem::SFileInterface* file, int64_t mode) {
  // The sound need not start at byte 0. With the file at 4096, a player that reads 512 bytes and
  // fails leaves it at 4608; rewind puts it back to 4096, so the next player sees the same start.
  const uint64_t position = file->GetPosition();
  auto rewind = [file, position] { file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin); };
  if (m_pPlayer != nullptr) {
    if (m_pPlayer->Create(file, false, mode) == 0) {
      return 0;
    }
    // Needed only when a held player was tried; otherwise the file has not moved yet.
    rewind();
  }
  ReplacePlayer(NewAudioDecodingPlayer());
  // The player is not given the file as its own: Create's HeldScriptFile keeps it, which is why
  // that holder must outlive the player.
  const int decodingResult = m_pPlayer->Create(file, false, mode);
  if (decodingResult == 0) {
    return 0;
  }
  rewind();
  ReplacePlayer(NewAudioLibavPlayer());
  if (m_pPlayer->Create(file, false, mode) == 0) {
    return 0;
  }
  ReplacePlayer(nullptr);
  return decodingResult;
}

// Returns a new object in every case. With no player here, or when the player gives no clone, the
// new object simply has none.
AudioPlayerObject* AudioPlayerObject::ClonePlayer() {
  std::lock_guard<std::mutex> lock(m_replacing);
  ZGLAudioPlayerInterface* clone = m_pPlayer != nullptr ? m_pPlayer->ClonePlayer() : nullptr;
  return new AudioPlayerObject(m_strScriptClassName.GetString(), clone);
}

// Closes the player but keeps it, so the next Open or Create tries it first. The held file is also
// kept until then. Having no player counts as closed and gives 0.
int AudioPlayerObject::Close() {
  std::lock_guard<std::mutex> lock(m_replacing);
  return m_pPlayer != nullptr ? m_pPlayer->Close() : 0;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::AudioPlayerObject;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLAudioPlayerInterface;

// A typed null, so that lambdas which also return an error text have one return type.
const char16_t* const kAudioPlayerNoError = nullptr;

// The shape of the calls that go straight to the held player: answer is
// written when there is none, else operation(call, player).
template <class Operation>
const char16_t* CallAudioPlayer(Context* context, uint64_t* arguments, const char16_t* thisError,
                           void (*noPlayer)(const BindingCall&), Operation operation) {
  return CallMethod<AudioPlayerObject>(
      context, arguments, thisError, [&](const BindingCall& call, AudioPlayerObject& object) {
        ZGLAudioPlayerInterface* player = object.GetPlayer();
        // No player is an ordinary state, before the first successful open or after a failed one,
        // so it gets an answer and not an error text.
        if (player == nullptr) {
          noPlayer(call);
          return kAudioPlayerNoError;
        }
        return operation(call, *player);
      });
}

// For calls that return a status, where 0 means success.
void AnswerNoPlayerOne(const BindingCall& call) { call.SetInt(1); }
// Zero serves the bool, unsigned and 64-bit calls alike: not playing, no frequency, no length,
// position 0.
void AnswerNoPlayerZero(const BindingCall& call) { call.SetResult(0); }
// For SeekPosition, which writes no result with a player either.
void AnswerNoPlayerNothing(const BindingCall&) {}

// The method is a template argument, so the inner lambda can use it without capturing it. It fits
// only methods that take nothing and return int, such as Stop, Pause and Restart.
template <int (ZGLAudioPlayerInterface::*Operation)()>
const char16_t* ForwardAudioPlayerInt(Context* context, uint64_t* arguments, const char16_t* thisError) {
  return CallAudioPlayer(context, arguments, thisError, AnswerNoPlayerOne,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      call.SetInt((player.*Operation)());
                      return kAudioPlayerNoError;
                    });
}

// The volume array of count floats (in 64 bits) at slot 1: null for a
// count of 0; false when it does not translate.
bool AudioPlayerVolumes(const BindingCall& call, bool writable, void*& at) {
  // The size is computed in 64 bits because the count comes from the script. 0x40000000 floats are
  // 4294967296 bytes; in 32 bits that would wrap to 0 and the check would cover nothing.
  return call.Address(1, uint64_t{sizeof(float)} * call.Uint(2), AddressKind::required, at,
                      writable);
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_AudioPlayer() { return new AudioPlayerObject; }

// The path is read as the script policy allows: a refused path opens
// nothing (1), as a file that is not there.
const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Open(Context* context, uint64_t* arguments) {
  return CallMethod<AudioPlayerObject>(
      context, arguments, QYS_INVALID_THIS("AudioPlayer::Open"),
      [](const BindingCall& call, AudioPlayerObject& object) {
        SSystem::SString path;
        if (!call.Text(1, path)) {
          return QYS_INVALID_POINTER("pszFilePath", "AudioPlayer::Open");
        }
        QYSZorvik2::StandardVM* machine = call.GetMachine();
        // The path is checked here because the player opens it itself, through the environment,
        // and not through the machine's OpenFile. Without a machine there is no policy to ask and
        // the check is skipped.
        if (machine != nullptr && !machine->CheckScriptPath(path.GetString(), false, "AudioPlayer::Open")) {
          call.SetInt(1);
          return kAudioPlayerNoError;
        }
        SSystem::SEnvironmentInterface* environment =
            machine != nullptr ? machine->GetEnvironment() : nullptr;
        call.SetInt(object.Open(path.GetString(), call.Int64(2), environment));
        return kAudioPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Create(Context* context, uint64_t* arguments) {
  return CallMethod<AudioPlayerObject>(
      context, arguments, QYS_INVALID_THIS("AudioPlayer::Create"),
      [](const BindingCall& call, AudioPlayerObject& object) {
        // An argument that is not a file object arrives as null, and Create answers 1 for it, so
        // the script sees a failed open and not an error text.
        call.SetInt(object.Create(call.As<SSystem::SFileInterface>(1), call.Int64(2)));
        return kAudioPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_ClonePlayer(Context* context, uint64_t* arguments) {
  return CallMethod<AudioPlayerObject>(context, arguments, QYS_INVALID_THIS("AudioPlayer::ClonePlayer"),
                                       [](const BindingCall& call, AudioPlayerObject& object) {
                                         // The clone is a new script object, so it is registered
                                         // as the result and not returned as a plain number.
                                         call.RegisterResult(object.ClonePlayer());
                                         return kAudioPlayerNoError;
                                       });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Close(Context* context, uint64_t* arguments) {
  return CallMethod<AudioPlayerObject>(context, arguments, QYS_INVALID_THIS("AudioPlayer::Close"),
                                       [](const BindingCall& call, AudioPlayerObject& object) {
                                         // Goes to the wrapper's Close and not to the player, so
                                         // it runs under the mutex and answers 0 without a player,
                                         // where Stop answers 1.
                                         call.SetInt(object.Close());
                                         return kAudioPlayerNoError;
                                       });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Play(Context* context, uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::Play"), AnswerNoPlayerOne,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      call.SetInt(player.Play(call.Int64(1)));
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Stop(Context* context, uint64_t* arguments) {
  return ForwardAudioPlayerInt<&ZGLAudioPlayerInterface::Stop>(context, arguments,
                                                    QYS_INVALID_THIS("AudioPlayer::Stop"));
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_SetLoop(Context* context, uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::SetLoop"), AnswerNoPlayerOne,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      // Slot 0 is the object, so the loop switch is in slot 1 and its two 64-bit
                      // values are in slots 2 and 3.
                      call.SetInt(player.SetLoop(call.Bool(1), call.Int64(2), call.Int64(3)));
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Pause(Context* context, uint64_t* arguments) {
  return ForwardAudioPlayerInt<&ZGLAudioPlayerInterface::Pause>(context, arguments,
                                                     QYS_INVALID_THIS("AudioPlayer::Pause"));
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_Restart(Context* context, uint64_t* arguments) {
  return ForwardAudioPlayerInt<&ZGLAudioPlayerInterface::Restart>(context, arguments,
                                                       QYS_INVALID_THIS("AudioPlayer::Restart"));
}

// The array is checked before the player is looked at: a bad array is an
// argument error whether or not a file is open.
const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_GetVolume(Context* context, uint64_t* arguments) {
  return CallMethod<AudioPlayerObject>(
      context, arguments, QYS_INVALID_THIS("AudioPlayer::GetVolume"),
      [](const BindingCall& call, AudioPlayerObject& object) {
        void* volumes = nullptr;
        // Asked for as writable, since the player stores the volumes into the script's memory.
        if (!AudioPlayerVolumes(call, true, volumes)) {
          return QYS_INVALID_POINTER_AT("AudioPlayer::GetVolume");
        }
        ZGLAudioPlayerInterface* player = object.GetPlayer();
        // With a count of 0 the array is null and the player still gets the call, with that count
        // beside it.
        call.SetInt(player != nullptr ? player->GetVolume(static_cast<float*>(volumes), call.Uint(2)) : 1);
        return kAudioPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_SetVolume(Context* context, uint64_t* arguments) {
  return CallMethod<AudioPlayerObject>(
      context, arguments, QYS_INVALID_THIS("AudioPlayer::SetVolume"),
      [](const BindingCall& call, AudioPlayerObject& object) {
        void* volumes = nullptr;
        // Only read access is asked for, so volumes may come from memory the script cannot write.
        if (!AudioPlayerVolumes(call, false, volumes)) {
          return QYS_INVALID_POINTER_AT("AudioPlayer::SetVolume");
        }
        ZGLAudioPlayerInterface* player = object.GetPlayer();
        // The const cast target matches that read-only check: the player gets no right to change
        // the array.
        call.SetInt(player != nullptr ? player->SetVolume(static_cast<const float*>(volumes), call.Uint(2)) : 1);
        return kAudioPlayerNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_IsPlaying(Context* context, uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::IsPlaying"), AnswerNoPlayerZero,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      // Without a player the zero answer reads as false.
                      call.SetBool(player.IsPlaying());
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_IsPaused(Context* context, uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::IsPaused"), AnswerNoPlayerZero,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      call.SetBool(player.IsPaused());
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_GetSampleFrequency(Context* context,
                                                                      uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::GetSampleFrequency"),
                    AnswerNoPlayerZero, [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      call.SetUint(player.GetSampleFrequency());
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength(Context* context,
                                                                  uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::GetTotalLength"), AnswerNoPlayerZero,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      // A 64-bit result, so long sounds are not cut to 32 bits.
                      call.SetResult(player.GetTotalLength());
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_GetPosition(Context* context, uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::GetPosition"), AnswerNoPlayerZero,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      call.SetResult(player.GetPosition());
                      return kAudioPlayerNoError;
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_AudioPlayer_SeekPosition(Context* context,
                                                                uint64_t* arguments) {
  return CallAudioPlayer(context, arguments, QYS_INVALID_THIS("AudioPlayer::SeekPosition"), AnswerNoPlayerNothing,
                    [](const BindingCall& call, ZGLAudioPlayerInterface& player) {
                      // The script gets no status here, so it cannot tell from this call whether a
                      // player was there; GetPosition gives the place afterwards.
                      player.SeekPosition(call.Int64(1));
                      return kAudioPlayerNoError;
                    });
}
