// The class "AudioPlayer".
#include "common/palimor/classes/pl_audio_player_class.h"

#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_media_natives.h"
#include "common/palimor/classes/pl_random_access_file_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_audio_player.h"

namespace Palimor {

// Exposes the engine's ZGLAudioPlayer to scripts as "AudioPlayer". The constructor attaches a
// player to the script object; instance methods fetch it back through ThisPlayer, forward the call
// and turn engine statuses into script results. While a sound plays from a file object, the script
// object keeps a reference to that file, and open, create and close replace or drop it after the
// engine call. Volume lines have two parts: a bit mask in each player selects the lines that apply
// to it, and one static table, guarded by a mutex, holds the line volumes for all players.
VKL_IMPLEMENT_RUNTIME_CLASS(PLAudioPlayerClass, "Palimor::PLAudioPlayerClass", RGenericNativeObjectClass)

namespace AudioPlayerNatives {

using Kind = PLNativeMethodKind;
using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLAudioPlayerInterface;

constexpr const char16_t* kClassName = u"AudioPlayer";
// The two total lines are merged into the mask whenever a script sets it or clears a bit, so a
// script can't take a player out of them.
constexpr uint32_t kAlwaysAppliedLines = (1u << ZGLAudioPlayer::lineTotal) | (1u << ZGLAudioPlayer::lineTotal2nd);

// Instance methods go through this check before they touch the engine. On null they return at once
// without a result.
ZGLAudioPlayer* ThisPlayer(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLAudioPlayer>(context, self, kClassName);
}

// Keeps file (null: none) as the only file object of the player: a sound
// opened, created again or closed no longer reads the one before.
void KeepOnlyFile(PLObject* self, PLObject* file) {
  // The cast is unchecked, so callers must have had self accepted by ThisPlayer first.
  auto* native = static_cast<PLNativeObject*>(self->Dereference());
  const int32_t kept = file != nullptr ? 1 : 0;
  if (file != nullptr) {
    // The new file goes in before the old ones come out. With [old] kept, the list becomes [old,
    // new], and the loop then removes from the front until [new] is left. Taking from the back
    // would drop the file just added.
    native->AddReferencedObject(file);
  }
  while (native->GetReferencedObjectCount() > kept) {
    native->RemoveReferencedObject(native->GetReferencedObject(0));
  }
}

// A `this` that fails the constructor check gets no player. The null result is no failure sign, as
// it is returned on success too.
PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLAudioPlayer);
  }
  return nullptr;
}

// A path the machine's policy refuses opens nothing.
PLObject* Open(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString path = arguments.GetString(0);
  // Tested before the engine is touched, so an empty or refused path answers false and leaves the
  // current sound and its file as they were.
  if (path.IsEmpty() || !IsNativePathAllowed(context, path.GetString(), false, "AudioPlayer.open")) {
    return context->NewBoolean(false);
  }
  // The player is moved to the new sound before the old file reference is dropped; the other way
  // round, the file could go away while the player still reads from it. The reference is dropped
  // whatever status Open returned, since a sound opened by path needs no script file.
  const int status = player->Open(path.GetString(), arguments.GetLong(1), nullptr);
  KeepOnlyFile(self, nullptr);
  return NewStatusResult(context, status);
}

PLObject* Close(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  // The same order as in Open: the engine stops using the file first, then the reference goes.
  const int status = player->Close();
  KeepOnlyFile(self, nullptr);
  return NewStatusResult(context, status);
}

// A file of the player's own over the same data, held by a new script
// object; null for a file whose copy would not read it (a connection, a queue,
// a pipe: their copies start unopened or share what they read).
PLObject* NewOwnCopy(PLContext* context, SSystem::SFileInterface* file, SSystem::SFileInterface*& copy) {
  // Asking whether the file is seekable filters out streams before Duplicate is tried on them.
  copy = file->IsSeekable() ? file->Duplicate() : nullptr;
  // The copy is asked again, because a seekable original doesn't guarantee that its copy was
  // opened. A copy that fails belongs to nobody yet, so it is deleted here, and copy goes back to
  // null for the caller.
  if (copy != nullptr && !copy->IsSeekable()) {
    delete copy;
    copy = nullptr;
  }
  return copy != nullptr ? PLRandomAccessFileClass::NewFile(context, copy) : nullptr;
}

// Opens a sound from a script file object. An argument without an engine object, or with one that
// is no file, answers false and leaves the current sound alone.
PLObject* Create(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* argument = arguments.GetObject(0);
  // A "close" of the argument on another script thread waits for the copy.
  PLNativeObject::CallHold hold(argument);
  // Read only once the hold above is in place, because the engine object could otherwise be closed
  // between fetching and copying it.
  SSystem::SObject* engine = GetNativeEngineObject(argument);
  auto* file = engine != nullptr ? vkl_cast<SSystem::SFileInterface>(engine) : nullptr;
  if (file == nullptr) {
    return context->NewBoolean(false);
  }
  // The player streams from a file of its own where one can be had: the
  // script may close its object while the sound plays. Other files are read
  // through the script's object, kept as long as the sound stays open.
  SSystem::SFileInterface* own = nullptr;
  // holder and own belong together: with a holder, own is the copy it wraps; without one, own
  // falls back to the script's file.
  PLObject* holder = NewOwnCopy(context, file, own);
  if (holder == nullptr) {
    own = file;
  }
  // Status 0 is success here.
  const bool created = player->Create(own, false, arguments.GetLong(1)) == 0;
  // What is kept must be what the player reads: the holder of the copy if there is one, otherwise
  // the script's own object. After a failure nothing is kept.
  KeepOnlyFile(self, !created ? nullptr : holder != nullptr ? holder : argument);
  // Gives up this function's own reference to the holder. It has to come after KeepOnlyFile,
  // because until then this reference is what keeps the copy alive; after a failed create it
  // simply lets the copy go.
  context->ReleaseObject(holder);
  return context->NewBoolean(created);
}

// Makes a second script object around a clone of the engine player. It answers null when the
// engine gives no clone or no script object can be made for it.
PLObject* ClonePlayer(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  ZGLAudioPlayerInterface* clone = player != nullptr ? player->ClonePlayer() : nullptr;
  if (clone == nullptr) {
    return nullptr;
  }
  PLObject* object = context->NewInstanceByName(kClassName);
  auto* native = object != nullptr ? vkl_cast<PLNativeObject>(object) : nullptr;
  if (native == nullptr) {
    // No script object has taken the clone at this point, so it would leak if it were not deleted
    // here. Once AttachNativeObject has run, it must not be deleted by hand.
    delete clone;
    context->ReleaseObject(object);
    return nullptr;
  }
  native->AttachNativeObject(clone);
  return object;
}

// "stop", "pause", "restart": one engine operation each.
template <int (ZGLAudioPlayerInterface::*operation)()>
PLObject* Forward(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // The operation is a template argument, so each row of the method table names its engine method
  // and gets a native callback of its own.
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? NewStatusResult(context, (player->*operation)()) : nullptr;
}

PLObject* Play(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? NewStatusResult(context, player->Play(PLArguments(args, count).GetLong(0))) : nullptr;
}

PLObject* SetLoop(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The defaults repeat those in the method table's signature text (true, -1, -1); a change to one
  // needs the same change to the other.
  return NewStatusResult(context,
                         player->SetLoop(arguments.GetTruth(0, true), arguments.GetLong(1, -1), arguments.GetLong(2, -1)));
}

PLObject* GetVolume(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  std::vector<float> volumes;
  PLObject* array = MediaNatives::GetVolumeArguments(arguments, false, volumes);
  // The vector, sized from the script's arguments, receives the volumes first. They reach the
  // script's array only after the engine reports success, so a failed query leaves the array as it
  // was.
  if (array == nullptr || player->GetVolume(volumes.data(), static_cast<unsigned>(volumes.size())) != 0) {
    return context->NewBoolean(false);
  }
  MediaNatives::StoreVolumes(context, array, volumes);
  return context->NewBoolean(true);
}

// The volumes of an array argument at index 0 and their count at index 1;
// false when either is unusable.
bool ReadVolumes(PLContext* context, const PLArguments& arguments, std::vector<float>& volumes) {
  // Works in two steps: the first call checks the arguments and sizes the vector, the second
  // copies the array's values into it. An empty vector is still a success, and callers handle it.
  PLObject* array = MediaNatives::GetVolumeArguments(arguments, false, volumes);
  if (array == nullptr) {
    return false;
  }
  MediaNatives::LoadVolumes(context, array, volumes);
  return true;
}

PLObject* SetVolume(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  std::vector<float> volumes;
  if (!ReadVolumes(context, PLArguments(args, count), volumes)) {
    return context->NewBoolean(false);
  }
  // An empty vector's data pointer has no defined value, so the engine is given an explicit null
  // together with the count of 0.
  const float* data = volumes.empty() ? nullptr : volumes.data();
  return NewStatusResult(context, player->SetVolume(data, static_cast<unsigned>(volumes.size())));
}

PLObject* BeginFadeVolume(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  std::vector<float> volumes;
  PLArguments arguments(args, count);
  // Unlike setVolume this has no result, so unusable arguments leave the volume as it is without
  // telling the script.
  if (player != nullptr && ReadVolumes(context, arguments, volumes)) {
    // The same null for an empty list as in SetVolume. The third script argument, a duration in
    // milliseconds, goes along with the volumes.
    const float* data = volumes.empty() ? nullptr : volumes.data();
    player->SetChannelVolumes(data, static_cast<unsigned>(volumes.size()),
                              static_cast<unsigned>(arguments.GetInt(2)));
  }
  return nullptr;
}

// One template serves the yes/no questions of the player interface; the method table picks the
// question by its member pointer.
template <bool (ZGLAudioPlayerInterface::*query)()>
PLObject* Query(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewBoolean((player->*query)()) : nullptr;
}

PLObject* IsVolumeFading(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewBoolean(player->IsFading()) : nullptr;
}

PLObject* GetSampleFrequency(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewInteger(player->GetSampleFrequency(), integerInt64) : nullptr;
}

// The engine counts in unsigned 64 bits and script integers are signed, so a value of 2^63 or more
// would come out negative.
template <uint64_t (ZGLAudioPlayerInterface::*query)()>
PLObject* Length(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewInteger(static_cast<int64_t>((player->*query)()), integerInt64) : nullptr;
}

// Has no result, so a script learns where the player ended up by calling getPosition.
PLObject* SeekPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (ZGLAudioPlayer* player = ThisPlayer(context, self)) {
    player->SeekPosition(PLArguments(args, count).GetLong(0));
  }
  return nullptr;
}

// Takes members of ZGLAudioPlayer itself, where Forward and Query take members of its interface.
// These operations return nothing, so there is no status to pass on.
template <void (ZGLAudioPlayer::*operation)()>
PLObject* FadeControl(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (ZGLAudioPlayer* player = ThisPlayer(context, self)) {
    (player->*operation)();
  }
  return nullptr;
}

PLObject* GetVolumeLineMask(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLAudioPlayer* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewInteger(player->m_nLineMask, integerInt64) : nullptr;
}

// The bit of a line number (taken modulo 32).
uint32_t LineBit(int32_t line) { return 1u << (static_cast<uint32_t>(line) & 31u); }

PLObject* SetVolumeLineMask(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (ZGLAudioPlayer* player = ThisPlayer(context, self)) {
    // The default here differs from the 0 in the signature text, but both lead to the same mask,
    // because the two total lines are added on the next line.
    const auto mask = static_cast<uint32_t>(PLArguments(args, count).GetLong(0, kAlwaysAppliedLines));
    player->m_nLineMask = mask | kAlwaysAppliedLines;
    // Setting the mask only changes a field; this call makes the player work out its volume again
    // from the lines now selected.
    player->ApplyVolume();
  }
  return nullptr;
}

PLObject* SetVolumeLine(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (ZGLAudioPlayer* player = ThisPlayer(context, self)) {
    // Adds one line and leaves the others alone. The line number wraps instead of being refused:
    // 33 becomes 33 & 31 = 1 and sets bit 1, and -1 sets bit 31.
    player->m_nLineMask |= LineBit(PLArguments(args, count).GetInt(0));
    player->ApplyVolume();
  }
  return nullptr;
}

PLObject* ResetVolumeLine(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (ZGLAudioPlayer* player = ThisPlayer(context, self)) {
    // The bit is cleared first and the total lines are added afterwards, so the order decides:
    // resetting one of those two lines changes nothing.
    player->m_nLineMask = (player->m_nLineMask & ~LineBit(PLArguments(args, count).GetInt(0))) | kAlwaysAppliedLines;
    player->ApplyVolume();
  }
  return nullptr;
}

// Guards the index into the static volume table. The mask functions wrap a line number, but here
// one out of range has to be refused, since it would reach outside the table.
bool IsLine(int32_t line) { return line >= 0 && line < static_cast<int32_t>(ZGLAudioPlayer::lineCount); }

// Sets the volume of a line for the whole program, not for one player, which is why self is
// ignored. An invalid line is passed over without an error.
PLObject* SetLineVolume(PLContext*, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  const int32_t line = arguments.GetInt(0);
  if (!IsLine(line)) {
    return nullptr;
  }
  {
    // The table is shared by all players and script threads, so it is written under the mutex. The
    // inner block ends the lock before the refresh below.
    SSystem::SCriticalSection::Scope all(*ZGLAudioPlayer::m_pMutexAll);
    ZGLAudioPlayer::s_volumeLines[line] = static_cast<float>(arguments.GetReal(1));
  }
  // Has to follow the write, so that playing sounds pick up the new line volume at once.
  ZGLAudioPlayer::RefreshAllVolumes();
  return nullptr;
}

PLObject* GetLineVolume(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  const int32_t line = PLArguments(args, count).GetInt(0);
  // An invalid line reads as 1.0, full volume, instead of raising.
  if (!IsLine(line)) {
    return context->NewReal(1.0);
  }
  // Held until the function returns, so the read can't coincide with a write from setLineVolume.
  SSystem::SCriticalSection::Scope all(*ZGLAudioPlayer::m_pMutexAll);
  return context->NewReal(ZGLAudioPlayer::s_volumeLines[line]);
}

// Ties each script signature to its callback. The defaults written in the texts are also coded in
// the callbacks, so the two have to be changed together. Only the last two rows are class
// functions: they work on the shared line table and need no player.
const PLNativeMethod kMethods[] = {
    {u"open", u"boolean", u"String path, long nFlags = 0", &Open, Kind::method, nullptr},
    {u"create", u"boolean", u"RandomAccessFile file, long nFlags = 0", &Create, Kind::method, nullptr},
    {u"clonePlayer", u"AudioPlayer", u"", &ClonePlayer, Kind::method, nullptr},
    {u"close", u"boolean", u"", &Close, Kind::method, nullptr},
    {u"play", u"boolean", u"long nFlags = 0", &Play, Kind::method, nullptr},
    {u"stop", u"boolean", u"", &Forward<&ZGLAudioPlayerInterface::Stop>, Kind::method, nullptr},
    {u"setLoop", u"boolean", u"boolean flagLoop = true, long nStart = -1, long nEnd = -1", &SetLoop, Kind::method,
     nullptr},
    {u"pause", u"boolean", u"", &Forward<&ZGLAudioPlayerInterface::Pause>, Kind::method, nullptr},
    {u"restart", u"boolean", u"", &Forward<&ZGLAudioPlayerInterface::Restart>, Kind::method, nullptr},
    {u"getVolume", u"boolean", u"float[] pVolumes, int nChannels = 0", &GetVolume, Kind::method, nullptr},
    {u"setVolume", u"boolean", u"float[] pVolumes, int nChannels = 0", &SetVolume, Kind::method, nullptr},
    {u"isPlaying", u"boolean", u"", &Query<&ZGLAudioPlayerInterface::IsPlaying>, Kind::method, nullptr},
    {u"isPaused", u"boolean", u"", &Query<&ZGLAudioPlayerInterface::IsPaused>, Kind::method, nullptr},
    {u"getSampleFrequency", u"int", u"", &GetSampleFrequency, Kind::method, nullptr},
    {u"getTotalLength", u"long", u"", &Length<&ZGLAudioPlayerInterface::GetTotalLength>, Kind::method, nullptr},
    {u"getPosition", u"long", u"", &Length<&ZGLAudioPlayerInterface::GetPosition>, Kind::method, nullptr},
    {u"seekPosition", nullptr, u"long nPos = 0", &SeekPosition, Kind::method, nullptr},
    {u"beginFadeVolume", nullptr, u"float[] pVolumes, int nChannels = 0, int msecDuration = 0", &BeginFadeVolume,
     Kind::method, nullptr},
    {u"isVolumeFading", u"boolean", u"", &IsVolumeFading, Kind::constMethod, nullptr},
    {u"cancelFadeVolume", nullptr, u"", &FadeControl<&ZGLAudioPlayer::CancelFadeVolume>, Kind::method, nullptr},
    {u"flushFadeVolume", nullptr, u"", &FadeControl<&ZGLAudioPlayer::FlushFadeVolume>, Kind::method, nullptr},
    {u"getVolumeLineMask", u"long", u"", &GetVolumeLineMask, Kind::constMethod, nullptr},
    {u"setVolumeLineMask", nullptr, u"long maskLines = 0", &SetVolumeLineMask, Kind::method, nullptr},
    {u"setVolumeLine", nullptr, u"int iLine", &SetVolumeLine, Kind::method, nullptr},
    {u"resetVolumeLine", nullptr, u"int iLine", &ResetVolumeLine, Kind::method, nullptr},
    {u"setLineVolume", nullptr, u"int iLine, double volume", &SetLineVolume, Kind::classFunction, nullptr},
    {u"getLineVolume", u"double", u"int iLine", &GetLineVolume, Kind::classFunction, nullptr},
};

// One integer constant that scripts see as a member of the class.
struct Constant {
  const char16_t* name;
  int64_t value;
};
// The values come straight from the engine's own constants, so scripts follow if those change.
// lineCount is one past the highest line that setLineVolume and getLineVolume accept.
constexpr Constant kConstants[] = {
    {u"modeOpenAuto", ZGLAudioPlayerInterface::modeOpenAuto},
    {u"modeOpenStatic", ZGLAudioPlayerInterface::modeOpenStatic},
    {u"modeOpenAutoStatic", ZGLAudioPlayerInterface::modeOpenAutoStatic},
    {u"modeOpenDynamicOnMemory", ZGLAudioPlayerInterface::modeOpenDynamicOnMemory},
    {u"modeOpenDynamicRead", ZGLAudioPlayerInterface::modeOpenDynamicRead},
    {u"modeOpenMask", ZGLAudioPlayerInterface::modeOpenMask},
    {u"lineTotal", ZGLAudioPlayer::lineTotal},
    {u"lineTotal2nd", ZGLAudioPlayer::lineTotal2nd},
    {u"lineComposition", ZGLAudioPlayer::lineComposition},
    {u"lineSystem", ZGLAudioPlayer::lineSystem},
    {u"lineMusic", ZGLAudioPlayer::lineMusic},
    {u"lineSound", ZGLAudioPlayer::lineSound},
    {u"lineVoice", ZGLAudioPlayer::lineVoice},
    {u"lineUserFirst", ZGLAudioPlayer::lineUserFirst},
    {u"lineCount", ZGLAudioPlayer::lineCount},
};

}  // namespace AudioPlayerNatives

void PLAudioPlayerClass::DefineMembers(PLContext* context) {
  using namespace AudioPlayerNatives;
  // Gives the class a native object with no player attached as its template; a player arrives only
  // when the constructor runs.
  SetTemplate(new PLNativeObject(this));
  for (const Constant& constant : kConstants) {
    // Defined as const, so a script can't change a mode or line number that others rely on.
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Lets in only objects whose runtime class is ZGLAudioPlayer or derives from it. The methods above
// use members of that class, such as the line mask, which the bare player interface is not asked
// for. Null is refused.
bool PLAudioPlayerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLAudioPlayer::m_RuntimeClass) != nullptr;
}

PLClass* MakeAudioPlayerClass(PLClass* classClass, const char16_t* name) {
  return new PLAudioPlayerClass(classClass, name);
}

}  // namespace Palimor
