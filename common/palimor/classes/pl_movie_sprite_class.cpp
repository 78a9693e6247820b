// The class "MovieSprite".
#include "common/palimor/classes/pl_movie_sprite_class.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_widget_class_support.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikglx/sprite/zglx_sprite_movie.h"

namespace Palimor {

// Lets scripts open, play and query a movie shown in a sprite. Every method first resolves `this`
// to the engine sprite, and most then ask that sprite for its media player, which is null while no
// movie is open. Operations that concern the sprite as well, such as playing, seeking and looping,
// go through the sprite; plain stop, pause and state queries go straight to the player through
// small templates. A null result with an exception means a wrong `this`, while a missing movie
// gives false, 0 or no effect. The volume methods share one step that reads their arguments into a
// common structure.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMovieSpriteClass, "Palimor::PLMovieSpriteClass", RGenericNativeObjectClass)

namespace MovieSpriteNatives {

using ZorvikGL::ZGLMediaPlayer;
using ZorvikGL::ZGLSpriteMovie;

constexpr const char16_t* kClassName = u"MovieSprite";
// The channels a volume call reads or writes at most: more than any player
// has, few enough that a script's count allocates nothing large.
constexpr int32_t kMaxChannels = 64;

// All callbacks need this exact signature to fit the method table. As the macro ends with the
// parameter list, it can also follow a template header. The unnamed second parameter is not used
// by these methods.
#define MOVIE_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

ZGLSpriteMovie* GetMovie(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLSpriteMovie>(context, self, kClassName);
}

// The engine sprite and its player; false after raising for a wrong
// `this`, with player null while no movie is open.
bool GetPlayer(PLContext* context, PLObject* self, ZGLSpriteMovie*& movie, ZGLMediaPlayer*& player) {
  // The player is fetched anew for each script call and stored nowhere, because opening or closing
  // a movie between two calls can change it.
  movie = GetMovie(context, self);
  player = movie != nullptr ? movie->GetMediaPlayer() : nullptr;
  return movie != nullptr;
}

MOVIE_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    // The sprite is attached without a movie, so the player methods answer false or 0 until
    // openMovieFile succeeds.
    native->AttachNativeObject(new ZGLSpriteMovie);
  }
  return nullptr;
}

// A path the machine's policy does not let scripts read opens nothing.
MOVIE_NATIVE(OpenMovieFile) {
  ZGLSpriteMovie* movie = GetMovie(context, self);
  if (movie == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  // Order matters: the policy is asked before the engine sees the path, so a refused file is never
  // touched by OpenMovieFile.
  if (path.IsEmpty() || !IsNativePathAllowed(context, path.GetString(), false, "MovieSprite.openMovieFile")) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, movie->OpenMovieFile(path.GetString()));
}

MOVIE_NATIVE(CloseMovieFile) {
  ZGLSpriteMovie* movie = GetMovie(context, self);
  return movie != nullptr ? NewStatusResult(context, movie->CloseMovieFile()) : nullptr;
}

MOVIE_NATIVE(PlayMovie) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (!GetPlayer(context, self, movie, player)) {
    return nullptr;
  }
  // Status 1 stands for failure where there is no player, so that NewStatusResult answers false
  // just as it does for a failing engine call.
  return NewStatusResult(context, player != nullptr ? movie->PlayMovie(PLArguments(args, count).GetLong(0)) : 1);
}

// The player operations without argument: false while no movie is open.
template <int (ZorvikGL::ZGLAudioPlayerInterface::*operation)()>
MOVIE_NATIVE(PlayerStatus) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (!GetPlayer(context, self, movie, player)) {
    return nullptr;
  }
  // The operation is a template argument, so PlayerStatus<&Player::Stop> and
  // PlayerStatus<&Player::Pause> are two separate functions, each with the plain signature a table
  // row can hold.
  return NewStatusResult(context, player != nullptr ? (player->*operation)() : 1);
}

MOVIE_NATIVE(RestartMovie) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (!GetPlayer(context, self, movie, player)) {
    return nullptr;
  }
  if (player == nullptr) {
    return context->NewBoolean(false);
  }
  // This call on the sprite is why restarting has its own callback instead of using PlayerStatus:
  // the view is updated before the player runs again.
  movie->UpdateVideoView();
  return NewStatusResult(context, player->Restart());
}

MOVIE_NATIVE(SetMovieLoop) {
  ZGLSpriteMovie* movie = GetMovie(context, self);
  if (movie == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  // Reads a loop bound, giving -1, the default in the method table, for null or anything that is
  // not an integer. So (true, null, 500) passes -1 and 500 on, and not a start of 0.
  const auto bound = [&](int index) {
    PLObject* value = arguments.GetObject(index);
    return value != nullptr && value->IsInteger() ? arguments.GetLong(index) : -1;
  };
  return NewStatusResult(context, movie->SetMovieLoop(arguments.GetTruth(0), bound(1), bound(2)));
}

// The channel count argument, kept within what a player can have.
int32_t ChannelCount(const PLArguments& arguments) {
  // Requests outside the range are moved to its nearest end: 100 becomes 64 and -3 becomes 0. The
  // size computed from this count in ReadVolumeCall relies on it being neither negative nor large.
  return std::clamp<int32_t>(arguments.GetInt(1), 0, kMaxChannels);
}

// What the volume methods work on: the player, the array argument and the
// channel count; no player or no array leaves player or volumes null.
struct VolumeCall {
  ZGLMediaPlayer* player = nullptr;
  PLObject* volumes = nullptr;
  int32_t channels = 0;
  // The buffer handed to the player, holding one float more than the channel count.
  std::vector<float> values;
};

// Returns false only for a wrong `this`, where the callers return null. A missing player or array
// still returns true, so each caller must test both pointers before using them and answer false.
bool ReadVolumeCall(PLContext* context, PLObject* self, PLObject* const* args, int count, VolumeCall& call) {
  ZGLSpriteMovie* movie = nullptr;
  if (!GetPlayer(context, self, movie, call.player)) {
    return false;
  }
  const PLArguments arguments(args, count);
  call.volumes = arguments.GetObject(0);
  call.channels = ChannelCount(arguments);
  // The extra element keeps data() pointing at a real float even for 0 channels. It is never part
  // of the count: 2 channels allocate 3 floats and pass 2. Starting at 0.0 also gives SetVolume
  // its value for missing elements.
  call.values.assign(static_cast<size_t>(call.channels) + 1, 0.0f);
  return true;
}

MOVIE_NATIVE(GetVolume) {
  VolumeCall call;
  if (!ReadVolumeCall(context, self, args, count, call)) {
    return nullptr;
  }
  // The script's array is written only after the player has answered with status 0, so a failure
  // leaves its elements as they were.
  if (call.volumes == nullptr || call.player == nullptr ||
      call.player->GetVolume(call.values.data(), static_cast<unsigned>(call.channels)) != 0) {
    return context->NewBoolean(false);
  }
  // With 0 channels, the default, no element is stored and the answer rests on the player's status
  // alone.
  for (int32_t i = 0; i < call.channels; ++i) {
    StoreElementQuietly(context, call.volumes, i, context->NewReal(call.values[static_cast<size_t>(i)]));
  }
  return context->NewBoolean(true);
}

MOVIE_NATIVE(SetVolume) {
  VolumeCall call;
  if (!ReadVolumeCall(context, self, args, count, call)) {
    return nullptr;
  }
  if (call.volumes == nullptr || call.player == nullptr) {
    return context->NewBoolean(false);
  }
  // The array may be shorter than the channel count. With 4 channels and 2 elements, elements 0
  // and 1 are read, channels 2 and 3 keep 0.0, and the player still receives all 4.
  const int32_t present = std::min(call.channels, call.volumes->GetElementCount());
  for (int32_t i = 0; i < present; ++i) {
    PLObject* element = call.volumes->GetElement(context, i);
    double value = 0.0;
    // An element that is null, or that has no numeric value, leaves its channel at 0.0 and does
    // not fail the call.
    if (element != nullptr && element->Dereference() != nullptr && element->Dereference()->GetReal(value)) {
      call.values[static_cast<size_t>(i)] = static_cast<float>(value);
    }
    // Gives back the reference from GetElement. This has to come after the last use of the
    // element; its value is already copied into the buffer.
    context->ReleaseObject(element);
  }
  return NewStatusResult(context, call.player->SetVolume(call.values.data(), static_cast<unsigned>(call.channels)));
}

MOVIE_NATIVE(SetVolumeLine) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (GetPlayer(context, self, movie, player) && player != nullptr) {
    // Only a player that really is a ZGLAudioPlayer has the line mask; for others the call does
    // nothing.
    if (auto* stage = vkl_cast<ZorvikGL::ZGLAudioPlayer>(player)) {
      stage->m_nLineMask |= 1u << (static_cast<uint32_t>(PLArguments(args, count).GetInt(0)) & 31u);
      // Comes after the mask is changed, so that the volume is applied with the new line included.
      stage->ApplyVolume();
    }
  }
  return nullptr;
}

template <bool (ZorvikGL::ZGLAudioPlayerInterface::*query)()>
MOVIE_NATIVE(PlayerFlag) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (!GetPlayer(context, self, movie, player)) {
    return nullptr;
  }
  // The player is tested first, so without a movie the query is not called and the answer is
  // false.
  return context->NewBoolean(player != nullptr && (player->*query)());
}

MOVIE_NATIVE(GetMovieFrequency) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (!GetPlayer(context, self, movie, player)) {
    return nullptr;
  }
  return context->NewInteger(player != nullptr ? player->GetSampleFrequency() : 0, integerInt64);
}

template <uint64_t (ZorvikGL::ZGLAudioPlayerInterface::*query)()>
MOVIE_NATIVE(PlayerLength) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (!GetPlayer(context, self, movie, player)) {
    return nullptr;
  }
  // The engine counts in unsigned 64-bit values and script integers are signed; lengths up to 2^63
  // - 1 pass unchanged.
  return context->NewInteger(player != nullptr ? static_cast<int64_t>((player->*query)()) : 0, integerInt64);
}

MOVIE_NATIVE(SeekMovie) {
  ZGLSpriteMovie* movie = nullptr;
  ZGLMediaPlayer* player = nullptr;
  if (GetPlayer(context, self, movie, player) && player != nullptr) {
    // Seeking goes through the sprite, not the player, and reports nothing: without a movie the
    // request is dropped.
    movie->SeekMovie(PLArguments(args, count).GetLong(0));
  }
  return nullptr;
}

MOVIE_NATIVE(GetMovieSize) {
  ZGLSpriteMovie* movie = GetMovie(context, self);
  if (movie == nullptr) {
    return nullptr;
  }
  // The size is asked of the sprite itself, so no player test is needed here.
  const ZorvikGL::ZGLSize size = movie->GetVideoSize();
  PLObject* result = Structure2D::NewByName(context, u"Size");
  // The members are set by name, so "w" and "h" must match the fields of the script structure
  // "Size".
  Structure2D::SetIntegerMember(context, result, u"w", size.w);
  Structure2D::SetIntegerMember(context, result, u"h", size.h);
  return result;
}

MOVIE_NATIVE(HasEndedOfDuration) {
  ZGLSpriteMovie* movie = GetMovie(context, self);
  return movie != nullptr ? context->NewBoolean(movie->HasEndedOfDuration()) : nullptr;
}

MOVIE_NATIVE(ResetEndOfDuration) {
  if (ZGLSpriteMovie* movie = GetMovie(context, self)) {
    movie->ResetEndOfDuration();
  }
  return nullptr;
}

using Player = ZorvikGL::ZGLAudioPlayerInterface;
constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

// Defaults such as nStart = -1 are part of the parameter text, while the callbacks read arguments
// by position. Reordering a list means changing the indexes too: nChannels, for example, is read
// at index 1.
const PLNativeMethod kMethods[] = {
    {u"openMovieFile", u"boolean", u"String path", &OpenMovieFile, kMethod, nullptr},
    {u"closeMovieFile", u"boolean", u"", &CloseMovieFile, kMethod, nullptr},
    {u"playMovie", u"boolean", u"long nFlags = 0", &PlayMovie, kMethod, nullptr},
    {u"stopMovie", u"boolean", u"", &PlayerStatus<&Player::Stop>, kMethod, nullptr},
    {u"setMovieLoop", u"boolean", u"boolean flagLoop = true, long nStart = -1, long nEnd = -1", &SetMovieLoop,
     kMethod, nullptr},
    {u"pauseMovie", u"boolean", u"", &PlayerStatus<&Player::Pause>, kMethod, nullptr},
    {u"restartMovie", u"boolean", u"", &RestartMovie, kMethod, nullptr},
    {u"getVolume", u"boolean", u"float[] pVolumes, int nChannels = 0", &GetVolume, kConst, nullptr},
    {u"setVolume", u"boolean", u"float[] pVolumes, int nChannels = 0", &SetVolume, kMethod, nullptr},
    {u"setVolumeLine", u"boolean", u"int iLine = 0", &SetVolumeLine, kMethod, nullptr},
    {u"isMoviePlaying", u"boolean", u"", &PlayerFlag<&Player::IsPlaying>, kConst, nullptr},
    {u"isMoviePaused", u"boolean", u"", &PlayerFlag<&Player::IsPaused>, kConst, nullptr},
    {u"getMovieFrequency", u"int", u"", &GetMovieFrequency, kConst, nullptr},
    {u"getMovieLength", u"long", u"", &PlayerLength<&Player::GetTotalLength>, kConst, nullptr},
    {u"getMoviePosition", u"long", u"", &PlayerLength<&Player::GetPosition>, kConst, nullptr},
    {u"seekMovie", nullptr, u"long nPos = 0", &SeekMovie, kMethod, nullptr},
    {u"getMovieSize", u"Size", u"", &GetMovieSize, kConst, nullptr},
    {u"hasEndedOfDuration", u"boolean", u"", &HasEndedOfDuration, kConst, nullptr},
    {u"resetEndOfDuration", nullptr, u"", &ResetEndOfDuration, kConst, nullptr},
};

}  // namespace MovieSpriteNatives

// The base is looked up by name at this moment, so "Sprite" must already be known to the context.
void PLMovieSpriteClass::Initialize(PLContext* context) { InitializeWithBase(context, context->FindClass(u"Sprite")); }

void PLMovieSpriteClass::DefineMembers(PLContext* context) {
  using namespace MovieSpriteNatives;
  SetTemplate(new PLNativeObject(this));
  // Taken from the engine's own constant, so script and engine values cannot drift apart.
  DefineIntegerMember(context, u"playDrawDirect", ZGLSpriteMovie::playDrawDirect, modifierConst);
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLMovieSpriteClass::AcceptsEngineObject(VKLObject* object) {
  // Classes derived from ZGLSpriteMovie pass as well, since DynamicCast follows the runtime class
  // chain.
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSpriteMovie::m_RuntimeClass) != nullptr;
}

PLClass* MakeMovieSpriteClass(PLClass* classClass, const char16_t* name) {
  return new PLMovieSpriteClass(classClass, name);
}

}  // namespace Palimor
