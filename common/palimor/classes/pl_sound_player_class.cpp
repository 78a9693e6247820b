// The class "SoundPlayer" with "SoundPlayer.Format" and "SoundPlayer.Listener".
#include "common/palimor/classes/pl_sound_player_class.h"

#include <condition_variable>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/palimor/classes/pl_media_natives.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_script_listener_slot.h"
#include "common/system/s_parser_error.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_player.h"

namespace Palimor {

// Connects script sound players to the engine: the natives unwrap the engine player, forward a
// call and convert its result. A PlayerObject keeps its listener alive as a referenced object
// while the engine is given the bare pointer, and ListenerKeepers maps installed listeners to the
// objects keeping them. When the engine calls OnStream, the handler receives a borrowed player
// object whose setListener is routed to that keeper. Letting a listener go follows a fixed order:
// take it out of the engine, wait for a running call, then release it. The format class converts
// between samples, bytes and milliseconds.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSoundPlayerClass, "Palimor::PLSoundPlayerClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSoundPlayerClass::PlayerObject, "Palimor::PLSoundPlayerClass::PlayerObject",
                            PLNativeObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSoundPlayerClass::Listener, "Palimor::PLSoundPlayerClass::Listener", PLGenericObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSoundPlayerClass::FormatClass, "Palimor::PLSoundPlayerClass::FormatClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSoundPlayerClass::ListenerClass, "Palimor::PLSoundPlayerClass::ListenerClass", PLClass)

namespace SoundPlayerNatives {

using Kind = PLNativeMethodKind;
using ZorvikGL::ZGLSoundPlayerInterface;
using Listener = PLSoundPlayerClass::Listener;
using PlayerObject = PLSoundPlayerClass::PlayerObject;

constexpr const char16_t* kClassName = u"SoundPlayer";
// WriteFormat pairs these names by index with its own array of values, so a change of order here
// has to be made there too.
constexpr const char16_t* kFormatMembers[] = {u"format", u"frequency", u"channels", u"bitsPerSample"};

ZGLSoundPlayerInterface* ThisPlayer(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSoundPlayerInterface>(context, self, kClassName);
}

Listener* AsListener(PLObject* object) {
  return object != nullptr ? static_cast<Listener*>(object->DynamicCast(&Listener::m_RuntimeClass)) : nullptr;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZorvikGL::ZGLSoundPlayer);
  }
  return nullptr;
}

PLObject* Open(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLObject* format = PLArguments(args, count).GetObject(0);
  // No format object means false without calling the engine, even though the declared default for
  // the parameter is null.
  if (format == nullptr) {
    return context->NewBoolean(false);
  }
  ZorvikGL::ZGLSoundFormat record = PLSoundPlayerClass::ReadFormat(context, format);
  // The record is a local, so the pointer is good only during this call.
  return NewStatusResult(context, player->Open(&record));
}

// "close", "stop", "pause", "restart": one engine operation each.
template <int (ZGLSoundPlayerInterface::*operation)()>
PLObject* Forward(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  // The engine operation is a template argument, so each instantiation has the plain native
  // signature that the method table expects.
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  return player != nullptr ? NewStatusResult(context, (player->*operation)()) : nullptr;
}

PLObject* WriteStatic(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  MediaNatives::PointerBytes bytes = MediaNatives::GetPointerBytes(PLArguments(args, count), 0, 1, 1);
  if (bytes.data == nullptr) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, player->WriteStatic(bytes.data, bytes.count));
}

// "prepareStream", "play", "seekPosition": the number argument handed to
// one engine operation, its status back.
template <typename Number, int (ZGLSoundPlayerInterface::*operation)(Number)>
PLObject* ForwardNumber(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  // The script value is read as a signed 64-bit number and then converted, so negatives wrap. For
  // play and seekPosition, -1 arrives as the largest uint64_t; for prepareStream, with a 32-bit
  // unsigned, it arrives as 4294967295.
  return NewStatusResult(context, (player->*operation)(static_cast<Number>(PLArguments(args, count).GetLong(0))));
}

constexpr auto PrepareStream = &ForwardNumber<unsigned, &ZGLSoundPlayerInterface::PrepareStream>;
constexpr auto Play = &ForwardNumber<uint64_t, &ZGLSoundPlayerInterface::Play>;
constexpr auto SeekPosition = &ForwardNumber<uint64_t, &ZGLSoundPlayerInterface::SeekPosition>;

PLObject* Write(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  MediaNatives::PointerBytes bytes = MediaNatives::GetPointerBytes(PLArguments(args, count), 0, 1, 1);
  // Here an unusable pointer answers 0, where writeStatic answers false. A script cannot tell that
  // from the engine taking no bytes.
  unsigned taken = bytes.data != nullptr ? player->Write(bytes.data, bytes.count) : 0;
  return context->NewInteger(taken, integerInt64);
}

PLObject* GetVolume(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  std::vector<float> volumes;
  PLObject* array = MediaNatives::GetVolumeArguments(arguments, true, volumes);
  if (array == nullptr) {
    return context->NewBoolean(false);
  }
  // The size of volumes tells the engine how many channels to fill in. The script array is written
  // only after success, so a failed query leaves its values as they were.
  if (player->GetVolume(volumes.data(), static_cast<unsigned>(volumes.size())) != 0) {
    return context->NewBoolean(false);
  }
  MediaNatives::StoreVolumes(context, array, volumes);
  return context->NewBoolean(true);
}

PLObject* SetVolume(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  std::vector<float> volumes;
  PLObject* array = MediaNatives::GetVolumeArguments(arguments, true, volumes);
  if (array == nullptr) {
    return context->NewBoolean(false);
  }
  MediaNatives::LoadVolumes(context, array, volumes);
  // An empty list reaches the engine as a null pointer with count 0, since data() of an empty
  // vector need not be null.
  const float* data = volumes.empty() ? nullptr : volumes.data();
  return NewStatusResult(context, player->SetVolume(data, static_cast<unsigned>(volumes.size())));
}

PLObject* IsPlaying(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewBoolean(player->IsPlaying()) : nullptr;
}

PLObject* IsPaused(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewBoolean(player->IsPaused()) : nullptr;
}

PLObject* GetPlayingPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  return player != nullptr ? context->NewInteger(static_cast<int64_t>(player->GetPlayingPosition()), integerInt64)
                           : nullptr;
}

PLObject* SetListener(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLSoundPlayerInterface* player = ThisPlayer(context, self);
  if (player == nullptr) {
    return nullptr;
  }
  // The cast separates objects made from this class's template, which can keep a listener, from
  // plain wrappers over an engine player, which cannot.
  auto* object = vkl_cast<PlayerObject>(self->Dereference());
  // A missing argument, or an object that is not a Listener, becomes null here and so acts as a
  // request to remove the current listener.
  Listener* listener = AsListener(PLArguments(args, count).GetObject(0));
  if (object == nullptr) {
    // A plain native object over an engine player keeps no listener alive,
    // so it may only take one out.
    if (listener == nullptr) {
      player->SetListener(nullptr);
      // The wait comes after the removal: the other way round, a new call could start between the
      // two and still be running on return.
      player->WaitForListenerCall();
    }
    return nullptr;
  }
  object->SetListener(player, listener);
  return nullptr;
}

// --- "SoundPlayer.Format"

int64_t FormatMember(PLContext* context, PLObject* self, const char16_t* name) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  PLObject* member = target != nullptr ? target->GetMember(context, name) : nullptr;
  PLObject* value = member != nullptr ? member->Dereference() : nullptr;
  int64_t number = 0;
  if (value == nullptr || !value->GetInteger(number)) {
    number = 0;
  }
  context->ReleaseObject(member);
  return number;
}

using MediaNatives::WrappingProduct;
using MediaNatives::WrappingQuotient;

// Bits of one sample frame.
int64_t FrameBits(PLContext* context, PLObject* self) {
  // Stereo at 16 bits gives 2 * 16 = 32. If either member is absent or 0 the result is 0, which
  // BytesToSamples then passes on as a divisor.
  return WrappingProduct(FormatMember(context, self, u"channels"), FormatMember(context, self, u"bitsPerSample"));
}

PLObject* SamplesToBytes(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // With 32-bit frames, 100 samples are 3200 bits, and the shift by 3 gives 400 bytes. A partial
  // byte is dropped: 3 samples of 4 bits are 12 bits, hence 1 byte.
  const int64_t bits = WrappingProduct(FrameBits(context, self), PLArguments(args, count).GetLong(0));
  return context->NewInteger(bits >> 3, integerInt64);
}

PLObject* BytesToSamples(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // The inverse of samplesToBytes: 400 bytes are 3200 bits, and 3200 / 32 gives 100 samples. The
  // division goes through WrappingQuotient because the divisor comes from script members and can
  // be 0.
  const int64_t bits = WrappingProduct(PLArguments(args, count).GetLong(0), 8);
  return context->NewInteger(WrappingQuotient(bits, FrameBits(context, self)), integerInt64);
}

PLObject* SamplesToMilliSec(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // Scaling before dividing keeps the fraction of a second: 22050 samples at 44100 Hz give
  // 22050000 / 44100 = 500 ms, where dividing first would give 0.
  const int64_t scaled = WrappingProduct(PLArguments(args, count).GetLong(0), 1000);
  return context->NewInteger(WrappingQuotient(scaled, FormatMember(context, self, u"frequency")), integerInt64);
}

PLObject* MilliSecToSamples(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // 250 ms at 44100 Hz give 11025000 / 1000 = 11025 samples. The divisor is a nonzero constant, so
  // a plain division does.
  const int64_t scaled = WrappingProduct(FormatMember(context, self, u"frequency"), PLArguments(args, count).GetLong(0));
  return context->NewInteger(scaled / 1000, integerInt64);
}

const PLNativeMethod kPlayerMethods[] = {
    {u"open", u"boolean", u"SoundPlayer.Format fmt = null", &Open, Kind::method, nullptr},
    {u"close", u"boolean", u"", &Forward<&ZGLSoundPlayerInterface::Close>, Kind::method, nullptr},
    {u"writeStatic", u"boolean", u"Uint8Pointer ptrSound, int nBytes = 0", &WriteStatic, Kind::method, nullptr},
    {u"prepareStream", u"boolean", u"int nBytes = 0", PrepareStream, Kind::method, nullptr},
    {u"write", u"int", u"Uint8Pointer ptrSound, int nBytes = 0", &Write, Kind::method, nullptr},
    {u"play", u"boolean", u"long nFlags = 0", Play, Kind::method, nullptr},
    {u"stop", u"boolean", u"", &Forward<&ZGLSoundPlayerInterface::Stop>, Kind::method, nullptr},
    {u"pause", u"boolean", u"", &Forward<&ZGLSoundPlayerInterface::Pause>, Kind::method, nullptr},
    {u"restart", u"boolean", u"", &Forward<&ZGLSoundPlayerInterface::Restart>, Kind::method, nullptr},
    {u"getVolume", u"boolean", u"float[] volumes, int nChannels = 0", &GetVolume, Kind::constMethod, nullptr},
    {u"setVolume", u"boolean", u"float[] volumes, int nChannels = 0", &SetVolume, Kind::method, nullptr},
    {u"isPlaying", u"boolean", u"", &IsPlaying, Kind::constMethod, nullptr},
    {u"isPaused", u"boolean", u"", &IsPaused, Kind::constMethod, nullptr},
    {u"getPlayingPosition", u"long", u"", &GetPlayingPosition, Kind::constMethod, nullptr},
    {u"seekPosition", u"boolean", u"long nPos = 0", SeekPosition, Kind::method, nullptr},
    {u"setListener", nullptr, u"SoundPlayer.Listener listener", &SetListener, Kind::method, nullptr},
};

const PLNativeMethod kFormatMethods[] = {
    {u"samplesToBytes", u"long", u"long samples = 0", &SamplesToBytes, Kind::method, nullptr},
    {u"bytesToSamples", u"long", u"long bytes = 0", &BytesToSamples, Kind::method, nullptr},
    {u"samplesToMilliSec", u"long", u"long samples = 0", &SamplesToMilliSec, Kind::method, nullptr},
    {u"milliSecToSamples", u"long", u"long millisec = 0", &MilliSecToSamples, Kind::method, nullptr},
};

// The null native declares the handler without a body. HasHandlerBody relies on this to tell a
// listener that merely inherits onStream from one that implements it.
const PLNativeMethod kListenerMethods[] = {
    {u"onStream", nullptr, u"SoundPlayer player", nullptr, Kind::method, nullptr},
};

// The traces of exceptions a listener's handler leaves.
SSystem::SParserErrorInterface* HandlerTracer() {
  static SSystem::SParserErrorTracer tracer;
  return &tracer;
}

// Whether the class has a handler with a body under name.
bool HasHandlerBody(PLObject* listener, const char16_t* name) {
  PLClass* type = listener->GetClass();
  PLObject* entry = type != nullptr ? type->FindFunction(name) : nullptr;
  if (entry == nullptr || entry->GetTypeCode() != typeFunction) {
    return false;
  }
  auto* function = static_cast<PLFunctionObject*>(entry);
  // One overload with script code or a native function is enough; its parameters are not compared
  // with what OnStream passes.
  for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
    const PLFunctionPrototype* prototype = function->GetPrototype(i);
    if (prototype->m_pCode != nullptr || prototype->m_pfnNative != nullptr) {
      return true;
    }
  }
  return false;
}

}  // namespace SoundPlayerNatives

// --- the player object

namespace SoundPlayerNatives {

// Which player object keeps each installed listener, so that the object a
// handler is given can hand a replacement to it. An object in its destructor
// first takes itself out and then waits for the borrowed replacements that
// reached it before, so none uses it once it is gone.
struct ListenerKeepers {
  // Guards keeperOf, the borrowed call counts of the player objects, and the listener swaps they
  // make. It is not held during WaitForListenerCall: a running handler may itself need it in
  // SetBorrowedListener, and the two would then wait for each other.
  std::mutex mutex;
  std::condition_variable borrowedDone;
  // Both pointers are bare and keep nothing alive. An entry therefore has to be erased before its
  // keeper drops the listener or is destroyed.
  std::unordered_map<const PLSoundPlayerClass::Listener*, PLSoundPlayerClass::PlayerObject*> keeperOf;

  static ListenerKeepers& Get() {
    static ListenerKeepers keepers;
    return keepers;
  }
  // Call with the mutex held. If one listener is installed through player A and then through
  // player B, the map names B; the keeper test stops A from erasing B's entry when A lets go.
  void Forget(const PLSoundPlayerClass::Listener* listener, const PLSoundPlayerClass::PlayerObject* keeper) {
    auto found = keeperOf.find(listener);
    if (found != keeperOf.end() && found->second == keeper) {
      keeperOf.erase(found);
    }
  }
};

ZorvikGL::ZGLSoundPlayerInterface* EnginePlayerOf(const PLNativeObject* object) {
  SSystem::SObject* engine = object->GetEngineObject();
  return engine != nullptr ? vkl_cast<ZorvikGL::ZGLSoundPlayerInterface>(engine) : nullptr;
}

// The engine players whose listener calls run on this thread, innermost
// first: a handler may call another player, whose first calls run inside.
struct CallOnThisThread {
  const ZorvikGL::ZGLSoundPlayerInterface* player;
  const CallOnThisThread* outer;
};
// Head of a list whose nodes are locals of OnStream, so entries come and go in the order the calls
// nest. Being per thread, it needs no lock and tells nothing about calls running on other threads.
thread_local const CallOnThisThread* t_pSoundPlayerCalls = nullptr;

// Whether engine (or the real player behind a facade) is inside a listener
// call on this thread.
bool IsCallingOnThisThread(ZorvikGL::ZGLSoundPlayerInterface* engine) {
  auto* facade = engine != nullptr ? vkl_cast<ZorvikGL::ZGLSoundPlayer>(engine) : nullptr;
  const ZorvikGL::ZGLSoundPlayerInterface* real = facade != nullptr ? facade->GetRealPlayer() : nullptr;
  for (const CallOnThisThread* call = t_pSoundPlayerCalls; call != nullptr; call = call->outer) {
    // The real player is tested for null so that a facade without one is matched only by its own
    // address.
    if (call->player == engine || (real != nullptr && call->player == real)) {
      return true;
    }
  }
  return false;
}

}  // namespace SoundPlayerNatives

using SoundPlayerNatives::EnginePlayerOf;
using SoundPlayerNatives::ListenerKeepers;

// A copy of a borrowed object is borrowed from the same listener and takes its own link, since
// each copy's destructor releases one.
PLSoundPlayerClass::PlayerObject::PlayerObject(const PlayerObject& other)
    : PLNativeObject(other), m_pBorrowedFrom(other.m_pBorrowedFrom) {
  Retain(m_pBorrowedFrom);
}

PLSoundPlayerClass::PlayerObject::~PlayerObject() {
  // Called here explicitly because a virtual call made from the base destructor no longer reaches
  // this override, and the listener would not be detached.
  ReleaseNativeObject();
  Release(m_pBorrowedFrom);
}

PLSoundPlayerClass::PlayerObject* PLSoundPlayerClass::PlayerObject::NewBorrowed(
    PLClass* owner, ZorvikGL::ZGLSoundPlayerInterface* player, Listener* called) {
  auto* object = new PlayerObject(owner, player);
  // The link does more than keep the listener alive: its address serves as the key in keeperOf,
  // and while the link is held that address cannot be reused by an unrelated listener.
  object->m_pBorrowedFrom = called;
  Retain(called);
  return object;
}

void PLSoundPlayerClass::PlayerObject::ReleaseNativeObject() {
  // Must come first: DetachListener needs the engine player that the base call lets go of.
  DetachListener();
  // The engine player itself goes only once every native call on this
  // object (on any thread) has returned.
  PLNativeObject::ReleaseNativeObject();
}

void PLSoundPlayerClass::PlayerObject::EndRelease(SSystem::SSyncReference* released) {
  SSystem::SObject* target = released->GetTarget();
  SSystem::SObject* engine = EngineObjectOf(target);
  // Only a holder's last link ends the player; one only referred to lives on.
  auto* player = engine != nullptr && engine != target ? vkl_cast<ZorvikGL::ZGLSoundPlayerInterface>(engine) : nullptr;
  // The engine player returns into itself once its call here is over.
  if (player != nullptr && SoundPlayerNatives::IsCallingOnThisThread(player)) {
    // Deleting the player right here would destroy an object whose own function is still on this
    // thread's stack. The deletion of released passes to the other thread, hence the return before
    // the delete below.
    QYSZorvik2::DeleteOnAnotherThread(released);
    return;
  }
  delete released;
}

PLGenericObject* PLSoundPlayerClass::PlayerObject::NewEmptyCopy(PLContext*) { return new PlayerObject(*this); }

// The listener has no field of its own; it is the first Listener among the referenced objects.
// That works because InstallKept removes the old one whenever it adds a new one.
PLSoundPlayerClass::Listener* PLSoundPlayerClass::PlayerObject::FindListener() const {
  for (int32_t i = 0; i < GetReferencedObjectCount(); ++i) {
    if (Listener* listener = SoundPlayerNatives::AsListener(GetReferencedObject(i))) {
      return listener;
    }
  }
  return nullptr;
}

// Both callers hold the keepers' mutex. The returned listener carries a link that the caller must
// release, after waiting for any engine call still using it; null means there was none before.
PLSoundPlayerClass::Listener* PLSoundPlayerClass::PlayerObject::InstallKept(ZorvikGL::ZGLSoundPlayerInterface* player,
                                                                          Listener* listener) {
  // Looked up before the new listener is added, because with both in the list the search could
  // return the wrong one.
  Listener* previous = FindListener();
  player->SetListener(listener);
  if (listener != nullptr) {
    AddReferencedObject(listener);
    ListenerKeepers::Get().keeperOf[listener] = this;
  }
  if (previous == nullptr) {
    return nullptr;
  }
  // When the same listener is set again, its map entry has just been written above and must stay.
  if (previous != listener) {
    ListenerKeepers::Get().Forget(previous, this);
  }
  // Removing the reference may drop the last link, so an extra one is taken first to carry the
  // listener over to the caller's wait.
  Retain(previous);
  RemoveReferencedObject(previous);
  return previous;
}

void PLSoundPlayerClass::PlayerObject::SetListener(ZorvikGL::ZGLSoundPlayerInterface* player, Listener* listener) {
  // A borrowed object is not the keeper, so a listener added to its own references would die with
  // it. The replacement goes to the real keeper instead.
  if (m_pBorrowedFrom != nullptr) {
    SetBorrowedListener(listener);
    return;
  }
  Listener* previous;
  {
    std::lock_guard<std::mutex> lock(ListenerKeepers::Get().mutex);
    previous = InstallKept(player, listener);
  }
  if (previous != nullptr && previous != listener) {
    // A call that began before the swap may still be running in the previous listener, and the
    // release below may destroy it. Setting the same listener again needs no wait, as the keeper
    // still holds it.
    player->WaitForListenerCall();
  }
  Release(previous);
}

void PLSoundPlayerClass::PlayerObject::SetBorrowedListener(Listener* listener) {
  ListenerKeepers& keepers = ListenerKeepers::Get();
  std::unique_lock<std::mutex> lock(keepers.mutex);
  // The search is by the listener that was called. Once it has been replaced by another its entry
  // is gone, so a second setListener through the same borrowed object finds no keeper and changes
  // nothing.
  auto found = keepers.keeperOf.find(m_pBorrowedFrom);
  // Without a keeper (let go of, or its keeper going) a replacement would
  // be kept by no one: the player stays as its keeper left it.
  if (found == keepers.keeperOf.end()) {
    return;
  }
  PlayerObject* keeper = found->second;
  ZorvikGL::ZGLSoundPlayerInterface* player = EnginePlayerOf(keeper);
  if (player == nullptr) {
    return;
  }
  Listener* previous = keeper->InstallKept(player, listener);
  // Raised while the mutex is still held, this count makes the keeper's DetachListener wait, so
  // keeper remains valid after the unlock and until the decrement below.
  ++keeper->m_nBorrowedCalls;
  lock.unlock();
  // On the stream thread, inside the call, this wait returns at once (the
  // called listener keeps itself alive); from elsewhere it waits the call out.
  if (previous != nullptr && previous != listener) {
    player->WaitForListenerCall();
  }
  // Done with the mutex free, because the last link may take other objects down with the listener,
  // and a PlayerObject among them would lock the same mutex in DetachListener.
  Release(previous);
  lock.lock();
  --keeper->m_nBorrowedCalls;
  // Destructors of different keepers share this one condition variable, each waiting for its own
  // count, so all of them are woken to check.
  keepers.borrowedDone.notify_all();
}

void PLSoundPlayerClass::PlayerObject::DetachListener() {
  ListenerKeepers& keepers = ListenerKeepers::Get();
  ZorvikGL::ZGLSoundPlayerInterface* player = EnginePlayerOf(this);
  Listener* kept;
  {
    std::unique_lock<std::mutex> lock(keepers.mutex);
    kept = FindListener();
    if (kept == nullptr) {
      // Having no listener does not mean being idle: a borrowed setListener(null) may have just
      // removed it and still have to lower the count in this object.
      keepers.borrowedDone.wait(lock, [this] { return m_nBorrowedCalls == 0; });
      return;
    }
    // From here on a borrowed replacement finds no keeper, so the count can only fall and the
    // final wait can end.
    keepers.Forget(kept, this);
    Retain(kept);
    RemoveReferencedObject(kept);
    if (player != nullptr) {
      // Another script object over the same player may have installed its
      // own listener since: that one stays.
      ZorvikGL::ZGLSoundPlayerListener* installed = player->SetListener(nullptr);
      // SetListener returns what was installed. Both calls happen under the mutex, so no other
      // PlayerObject can install a listener between taking the foreign one out and putting it
      // back.
      if (installed != nullptr && installed != kept) {
        player->SetListener(installed);
      }
    }
  }
  if (player != nullptr) {
    player->WaitForListenerCall();
  }
  Release(kept);
  std::unique_lock<std::mutex> lock(keepers.mutex);
  keepers.borrowedDone.wait(lock, [this] { return m_nBorrowedCalls == 0; });
}

// --- the listener

PLGenericObject* PLSoundPlayerClass::Listener::NewEmptyCopy(PLContext* context) {
  // The machine is carried along because the engine calls OnStream without a script context, and
  // OnStream returns at once if it has no machine to build one from.
  return new Listener(m_pClass, context != nullptr ? context->GetMachine() : m_pMachine);
}

void PLSoundPlayerClass::Listener::OnStream(ZorvikGL::ZGLSoundPlayerInterface* player) {
  using namespace SoundPlayerNatives;
  if (m_pMachine == nullptr || !HasHandlerBody(this, u"onStream")) {
    return;
  }
  // The handler may let this listener go (by replacing it): it lives to the
  // end of the call.
  Retain(this);
  const CallOnThisThread call{player, t_pSoundPlayerCalls};
  t_pSoundPlayerCalls = &call;
  {
    // The context is confined to this block, so it is gone before the call is taken off the
    // thread's list and before this listener's link is released.
    PLContext context(m_pMachine);
    PLClass* playerClass = context.FindClass(kClassName);
    CallListenerHandlerIn(&context, this, u"onStream", [&](PLContext*, PLObject** args) {
      // The borrowed object is what lets the handler replace its listener through the keeper. If
      // the class cannot be found, the handler runs with a null player.
      args[0] = playerClass != nullptr ? PlayerObject::NewBorrowed(playerClass, player, this) : nullptr;
      return 1;
    });
    // There is no script caller to receive an exception from the handler, so it is handed to the
    // tracer here.
    context.ReportException(HandlerTracer());
  }
  // Unlisted only now, so that if closing the context drops the last link to the player,
  // EndRelease still sees the call and defers the deletion.
  t_pSoundPlayerCalls = call.outer;
  Release(this);
}

// --- the classes

void PLSoundPlayerClass::FormatClass::DefineMembers(PLContext* context) {
  using namespace SoundPlayerNatives;
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  // A new format starts with all four members at 0, so a script has to fill them in before the
  // conversions or open give meaningful results.
  for (const char16_t* name : kFormatMembers) {
    instanceTemplate->DefineIntegerMember(context, name, 0, 0);
  }
  DefineNativeMethods(context, this, kFormatMethods, std::size(kFormatMethods));
}

void PLSoundPlayerClass::ListenerClass::DefineMembers(PLContext* context) {
  using namespace SoundPlayerNatives;
  SetTemplate(new Listener(this, context->GetMachine()));
  DefineNativeMethods(context, this, kListenerMethods, std::size(kListenerMethods));
}

void PLSoundPlayerClass::DefineMembers(PLContext* context) {
  using namespace SoundPlayerNatives;
  // The template is a PlayerObject, not a plain native object, because copies made from it must
  // pass the cast in the setListener native to be able to keep a listener.
  SetTemplate(new PlayerObject(this));
  PLClass* classClass = context->GetBuiltins().pClass;
  MediaNatives::AddNestedClass(context, this, new FormatClass(classClass, u"Format"));
  MediaNatives::AddNestedClass(context, this, new ListenerClass(classClass, u"Listener"));
  DefineIntegerMember(context, u"formatSoundLinearPCM", ZorvikGL::formatSoundLinearPCM, modifierConst);
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kPlayerMethods, std::size(kPlayerMethods));
}

bool PLSoundPlayerClass::AcceptsEngineObject(VKLObject* object) {
  // Tests for the interface rather than the ZGLSoundPlayer that Construct creates, so other engine
  // player kinds are accepted as well.
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSoundPlayerInterface::m_RuntimeClass) != nullptr;
}

ZorvikGL::ZGLSoundFormat PLSoundPlayerClass::ReadFormat(PLContext* context, PLObject* format) {
  using SoundPlayerNatives::FormatMember;
  ZorvikGL::ZGLSoundFormat record{};
  // Members are cut to 32 bits without a range check: a missing one becomes 0 and -1 becomes
  // 4294967295, leaving it to the engine's Open to judge the record.
  record.format = static_cast<uint32_t>(FormatMember(context, format, u"format"));
  record.frequency = static_cast<uint32_t>(FormatMember(context, format, u"frequency"));
  record.channels = static_cast<uint32_t>(FormatMember(context, format, u"channels"));
  record.bitsPerSample = static_cast<uint32_t>(FormatMember(context, format, u"bitsPerSample"));
  return record;
}

void PLSoundPlayerClass::WriteFormat(PLContext* context, PLObject* object, const ZorvikGL::ZGLSoundFormat& format) {
  const uint32_t fields[] = {format.format, format.frequency, format.channels, format.bitsPerSample};
  for (size_t i = 0; i < std::size(fields); ++i) {
    context->SetMemberInteger(object, SoundPlayerNatives::kFormatMembers[i], fields[i]);
  }
}

PLClass* MakeSoundPlayerClass(PLClass* classClass, const char16_t* name) {
  return new PLSoundPlayerClass(classClass, name);
}

}  // namespace Palimor
