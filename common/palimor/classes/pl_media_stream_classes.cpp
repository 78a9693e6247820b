// The classes "AudioInputStream", "AudioOutputStream", "VideoInputStream"
// and "VideoOutputStream".
#include "common/palimor/classes/pl_media_stream_classes.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_media_natives.h"
#include "common/palimor/classes/pl_media_optional_info_class.h"
#include "common/palimor/classes/pl_sound_player_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_audio_output_stream.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_video_input_stream.h"
#include "common/zorvikgl/zgl_video_output_stream.h"

namespace Palimor {

// Binds four engine stream types to script classes. Each native resolves its receiver to the
// engine stream, converts the script arguments, calls the engine and turns the outcome into a
// boolean, a count or null. Operations shared by several streams are templates that take the
// receiver check and the engine member function as parameters; the aliases further down
// instantiate them for the method tables. The tables are installed by DefineMembers, while
// NewMediaStreamObject wraps an existing engine stream after the class has confirmed its type
// through AcceptsEngineObject. Engine calls that report a status use 0 for success.
VKL_IMPLEMENT_RUNTIME_CLASS(PLAudioInputStreamClass, "Palimor::PLAudioInputStreamClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLAudioOutputStreamClass, "Palimor::PLAudioOutputStreamClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLVideoInputStreamClass, "Palimor::PLVideoInputStreamClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLVideoOutputStreamClass, "Palimor::PLVideoOutputStreamClass", RGenericNativeObjectClass)

namespace MediaStreamNatives {

using Kind = PLNativeMethodKind;
using ZorvikGL::ZGLAudioInputStream;
using ZorvikGL::ZGLAudioOutputStream;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLMediaOptionalInfo;
using ZorvikGL::ZGLSoundFormat;
using ZorvikGL::ZGLVideoInputStream;
using ZorvikGL::ZGLVideoOutputStream;

// Serves both as the size demanded of a frame-format argument and as the length of the copies to
// and from it, so neither copy can run past the checked bytes.
constexpr uint32_t kInfoBytes = sizeof(ZGLImageInfo);

// The class name is passed along to CheckNativeThis with the receiver. Callers take a null result
// as the end of the call and return null themselves.
template <class Stream>
Stream* ThisStream(PLContext* context, PLObject* self, const char16_t* className) {
  return CheckNativeThis<Stream>(context, self, className);
}

// This and the three functions after it fix the stream type and class name, so that their
// addresses can serve as the thisStream template argument.
ZGLAudioInputStream* ThisAudioInput(PLContext* context, PLObject* self) {
  return ThisStream<ZGLAudioInputStream>(context, self, u"AudioInputStream");
}
ZGLAudioOutputStream* ThisAudioOutput(PLContext* context, PLObject* self) {
  return ThisStream<ZGLAudioOutputStream>(context, self, u"AudioOutputStream");
}
ZGLVideoInputStream* ThisVideoInput(PLContext* context, PLObject* self) {
  return ThisStream<ZGLVideoInputStream>(context, self, u"VideoInputStream");
}
ZGLVideoOutputStream* ThisVideoOutput(PLContext* context, PLObject* self) {
  return ThisStream<ZGLVideoOutputStream>(context, self, u"VideoOutputStream");
}

// The unsigned count is widened to a 64-bit integer, so a value above 2147483647 does not turn
// negative here.
PLObject* NewCount(PLContext* context, uint32_t count) { return context->NewInteger(count, integerInt64); }

// The auxiliary information of an optional argument at index (when there are
// more than index arguments and it is an object), or null.
const ZGLMediaOptionalInfo* ReadOptionalInfo(PLContext* context, const PLArguments& arguments, int index,
                                             ZGLMediaOptionalInfo& info) {
  PLObject* object = arguments.GetCount() > index ? arguments.GetObject(index) : nullptr;
  if (object == nullptr) {
    return nullptr;
  }
  PLMediaOptionalInfoClass::CopyFromScript(context, object, info);
  // The result points into the caller's info, which therefore has to stay alive until the engine
  // call that uses it has returned. Members the script object lacks keep the values info started
  // with.
  return &info;
}

// "getAudioOptinalInfo", "getVideoOptinalInfo": the engine's information
// copied into the argument's members; false when there is no argument or the
// engine fails.
template <auto thisStream, auto query>
PLObject* GetOptionalInfo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  auto* stream = thisStream(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  PLObject* target = PLArguments(args, count).GetObject(0);
  ZGLMediaOptionalInfo info;
  // The target is tested first, so the engine is not queried when there is nowhere to put the
  // answer. On failure the script object is left unchanged.
  if (target == nullptr || (stream->*query)(&info) != 0) {
    return context->NewBoolean(false);
  }
  PLMediaOptionalInfoClass::CopyToScript(context, info, target);
  return context->NewBoolean(true);
}

// A sample count of the pointer argument cut to its whole frames in the
// stream's format (none without a format).
MediaNatives::PointerBytes SampleBuffer(const PLArguments& arguments, const ZGLSoundFormat* format) {
  // A missing format gives a unit of 0 bytes, which GetPointerBytes answers with a count of 0.
  // With a block align of 4 and a view of 4098 bytes, a request for 2000 frames is cut to 1024.
  return MediaNatives::GetPointerBytes(arguments, 0, 1, format != nullptr ? format->GetBlockAlign() : 0);
}

// The 40 bytes of a frame-format argument (a typed pointer viewing them).
uint8_t* FrameFormatBytes(const PLArguments& arguments) {
  return GetStructureArgumentBytes(arguments.Get(0), kInfoBytes);
}

// Locks the image argument's pixels with lockFlags around operation (the
// record and the pixels): false for no image or a failed lock.
template <class Operation>
bool WithLockedImage(PLObject* argument, uint32_t lockFlags, Operation operation) {
  // A null image covers an argument that yields no image object; it ends here before any lock is
  // taken.
  ZorvikGL::ZGLImageObject* image = PLImageClass::GetImageObjectArg(argument);
  if (image == nullptr) {
    return false;
  }
  ZGLImageInfo record{};
  uint8_t* pixels = image->LockBuffer(&record, lockFlags, nullptr);
  // A failed lock returns without unlocking, since there is nothing to undo.
  if (pixels == nullptr) {
    return false;
  }
  // The result is stored rather than returned directly, so that the unlock below runs whether the
  // operation succeeded or failed. The unlock has to use the same flags as the lock.
  const int result = operation(record, pixels);
  image->UnlockBuffer(lockFlags);
  return result == 0;
}

// "readAudio", "writeAudio": the pointer argument's whole frames, in the
// stream's format, handed to the engine operation; the frames it moved back
// (none without a buffer).
template <auto thisStream, auto operation>
PLObject* TransferSamples(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  auto* stream = thisStream(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  ZGLSoundFormat format{};
  // The format is asked for on each transfer because the buffer limit depends on its block align.
  // If the query fails, null is passed on and the transfer ends with 0 frames.
  const bool known = stream->GetAudioFormat(&format) == 0;
  MediaNatives::PointerBytes buffer = SampleBuffer(PLArguments(args, count), known ? &format : nullptr);
  // The engine operation is not called for a null buffer or a count of 0, so a negative count or a
  // view shorter than one frame also gives 0.
  if (buffer.data == nullptr || buffer.count == 0) {
    return NewCount(context, 0);
  }
  // The engine receives a count of frames, not bytes, and its own result goes back to the script,
  // which may differ from the count requested.
  return NewCount(context, (stream->*operation)(buffer.data, buffer.count));
}

// "readFrame", "writeFrame": the image argument's pixels, locked with
// lockFlags, handed to the engine operation.
template <auto thisStream, uint32_t lockFlags, auto operation>
PLObject* TransferFrame(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  auto* stream = thisStream(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  // The pixel pointer is valid only between the lock and the unlock, so the engine operation runs
  // inside the callback. Its status of 0 becomes true and anything else false, the same answer as
  // for an argument without an image.
  return context->NewBoolean(WithLockedImage(PLArguments(args, count).Get(0), lockFlags,
                                             [stream](const ZGLImageInfo& record, uint8_t* pixels) {
                                               return (stream->*operation)(&record, pixels);
                                             }));
}

// "getAudioLength", "getVideoLength", "getVideoDuration": the engine's count.
template <auto thisStream, auto query>
PLObject* GetLength(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  auto* stream = thisStream(context, self);
  // The engine's result is cast to a signed 64-bit integer whatever its own type, which lets one
  // template serve both lengths and the duration.
  return stream != nullptr ? context->NewInteger(static_cast<int64_t>((stream->*query)()), integerInt64) : nullptr;
}

// "seekAudio", "seekFrame": the position argument handed to the engine
// operation, its status back.
template <auto thisStream, auto operation>
PLObject* Seek(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  auto* stream = thisStream(context, self);
  // The position is passed on without a range check here; the engine's status decides the result.
  return stream != nullptr ? NewStatusResult(context, (stream->*operation)(PLArguments(args, count).GetLong(0)))
                           : nullptr;
}

// These aliases are already function pointers, which is why the tables below list them without an
// ampersand. Each one must pair a receiver check with a member function of the same stream type,
// or the template does not compile.
constexpr auto GetAudioOptionalInfo = &GetOptionalInfo<&ThisAudioInput, &ZGLAudioInputStream::GetAudioOptinalInfo>;
constexpr auto GetAudioLength = &GetLength<&ThisAudioInput, &ZGLAudioInputStream::GetAudioLength>;
constexpr auto ReadAudio = &TransferSamples<&ThisAudioInput, &ZGLAudioInputStream::ReadAudio>;
constexpr auto SeekAudio = &Seek<&ThisAudioInput, &ZGLAudioInputStream::SeekAudio>;
constexpr auto WriteAudio = &TransferSamples<&ThisAudioOutput, &ZGLAudioOutputStream::WriteAudio>;
constexpr auto GetVideoOptionalInfo = &GetOptionalInfo<&ThisVideoInput, &ZGLVideoInputStream::GetVideoOptinalInfo>;
constexpr auto GetVideoLength = &GetLength<&ThisVideoInput, &ZGLVideoInputStream::GetVideoLength>;
constexpr auto GetVideoDuration = &GetLength<&ThisVideoInput, &ZGLVideoInputStream::GetVideoDuration>;
// Reading a frame from the stream fills the image, so its pixels are locked for writing.
constexpr auto ReadFrame = &TransferFrame<&ThisVideoInput, ZorvikGL::lockWrite, &ZGLVideoInputStream::ReadFrame>;
constexpr auto SeekFrame = &Seek<&ThisVideoInput, &ZGLVideoInputStream::SeekFrame>;
// Here the image is the source, so a read lock is enough.
constexpr auto WriteFrame = &TransferFrame<&ThisVideoOutput, ZorvikGL::lockRead, &ZGLVideoOutputStream::WriteFrame>;

// --- "AudioInputStream"

PLObject* GetAudioFormat(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioInputStream* stream = ThisAudioInput(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  PLObject* target = PLArguments(args, count).GetObject(0);
  ZGLSoundFormat format{};
  // The format is fetched into a local record first, so a failed query leaves the script's format
  // object as it was.
  if (target == nullptr || stream->GetAudioFormat(&format) != 0) {
    return context->NewBoolean(false);
  }
  PLSoundPlayerClass::WriteFormat(context, target, format);
  return context->NewBoolean(true);
}

// --- "AudioOutputStream"

PLObject* PrepareAudio(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLAudioOutputStream* stream = ThisAudioOutput(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* formatObject = arguments.GetObject(0);
  // Without a format object the engine is not called and the result is false.
  if (formatObject == nullptr) {
    return context->NewBoolean(false);
  }
  // The script object is converted into a local record that lives until PrepareAudio returns,
  // since the engine is given its address.
  const ZGLSoundFormat format = PLSoundPlayerClass::ReadFormat(context, formatObject);
  ZGLMediaOptionalInfo info;
  const ZGLMediaOptionalInfo* optional = ReadOptionalInfo(context, arguments, 2, info);
  // A sample count the script leaves out is passed as -1, matching the default in the method's
  // declaration. The optional information may be null.
  return NewStatusResult(context, stream->PrepareAudio(&format, arguments.GetLong(1, -1), optional));
}

// --- "VideoInputStream"

PLObject* GetImageFormat(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLVideoInputStream* stream = ThisVideoInput(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  // Null stands for an argument that does not offer the required bytes; it is tested before the
  // stream is asked.
  uint8_t* bytes = FrameFormatBytes(PLArguments(args, count));
  ZGLImageInfo info{};
  if (bytes == nullptr || stream->GetImageFormat(&info) != 0) {
    return context->NewBoolean(false);
  }
  // The copy happens only after the query has succeeded, so a failure leaves the script's bytes
  // unchanged. Copying bytewise also puts no alignment demand on the script's memory.
  std::memcpy(bytes, &info, kInfoBytes);
  return context->NewBoolean(true);
}

// --- "VideoOutputStream"

PLObject* PrepareVideo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLVideoOutputStream* stream = ThisVideoOutput(context, self);
  if (stream == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  uint8_t* bytes = FrameFormatBytes(arguments);
  if (bytes == nullptr) {
    return context->NewBoolean(false);
  }
  ZGLImageInfo info{};
  // The engine gets an aligned local copy instead of a pointer into script memory, whose alignment
  // is not known here.
  std::memcpy(&info, bytes, kInfoBytes);
  ZGLMediaOptionalInfo optionalInfo;
  const ZGLMediaOptionalInfo* optional = ReadOptionalInfo(context, arguments, 3, optionalInfo);
  // The frame count and duration are arguments 1 and 2, which moves the optional information to
  // index 3, against index 2 in PrepareAudio.
  return NewStatusResult(context, stream->PrepareVideo(&info, arguments.GetLong(1), arguments.GetLong(2), optional));
}

// The first string is the name under which scripts find the method, so its spelling has to stay as
// it is. The third declares the parameters, and their order must match the indexes the native
// reads.
const PLNativeMethod kAudioInputMethods[] = {
    {u"getAudioFormat", u"boolean", u"SoundPlayer.Format fmt", &GetAudioFormat, Kind::method, nullptr},
    {u"getAudioOptinalInfo", u"boolean", u"MediaOptionalInfo optinf", GetAudioOptionalInfo, Kind::method, nullptr},
    {u"getAudioLength", u"long", u"", GetAudioLength, Kind::constMethod, nullptr},
    {u"readAudio", u"int", u"Uint8Pointer buf, int nSamples = 0", ReadAudio, Kind::method, nullptr},
    {u"seekAudio", u"boolean", u"long nSamples = 0", SeekAudio, Kind::method, nullptr},
};

const PLNativeMethod kAudioOutputMethods[] = {
    {u"prepareAudio", u"boolean", u"SoundPlayer.Format fmt, long nSamples = -1, MediaOptionalInfo optinf = null",
     &PrepareAudio, Kind::method, nullptr},
    {u"writeAudio", u"int", u"Uint8Pointer buf, int nSamples = 0", WriteAudio, Kind::method, nullptr},
};

const PLNativeMethod kVideoInputMethods[] = {
    {u"getImageFormat", u"boolean", u"Image.BufferInfo fmt", &GetImageFormat, Kind::method, nullptr},
    {u"getVideoOptinalInfo", u"boolean", u"MediaOptionalInfo optinf", GetVideoOptionalInfo, Kind::method, nullptr},
    {u"getVideoLength", u"long", u"", GetVideoLength, Kind::constMethod, nullptr},
    {u"getVideoDuration", u"long", u"", GetVideoDuration, Kind::constMethod, nullptr},
    {u"readFrame", u"boolean", u"Image img", ReadFrame, Kind::method, nullptr},
    {u"seekFrame", u"boolean", u"long nFrames = 0", SeekFrame, Kind::method, nullptr},
};

// The defaults declared here are text for the script side; PrepareVideo relies on the same order
// of format, frames, duration and information.
const PLNativeMethod kVideoOutputMethods[] = {
    {u"prepareVideo", u"boolean", u"Image.BufferInfo fmt, long nFrames = 0, long nDuration = 0, MediaOptionalInfo optinf = null",
     &PrepareVideo, Kind::method, nullptr},
    {u"writeFrame", u"boolean", u"Image img", WriteFrame, Kind::method, nullptr},
};

// A null object is refused, and a class derived from Stream is accepted along with Stream itself.
template <class Stream>
bool Accepts(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&Stream::m_RuntimeClass) != nullptr;
}

void DefineStreamMembers(PLContext* context, PLClass* type, const PLNativeMethod* rows, size_t count) {
  // The template wraps no engine stream yet; NewMediaStreamObject creates the objects that do.
  type->SetTemplate(new PLNativeObject(type));
  DefineNativeMethods(context, type, rows, count);
}

}  // namespace MediaStreamNatives

void PLAudioInputStreamClass::DefineMembers(PLContext* context) {
  using namespace MediaStreamNatives;
  DefineStreamMembers(context, this, kAudioInputMethods, std::size(kAudioInputMethods));
}

// NewMediaStreamObject calls this before wrapping, so an output stream cannot end up in an object
// whose natives expect an input stream.
bool PLAudioInputStreamClass::AcceptsEngineObject(VKLObject* object) {
  return MediaStreamNatives::Accepts<ZorvikGL::ZGLAudioInputStream>(object);
}

void PLAudioOutputStreamClass::DefineMembers(PLContext* context) {
  using namespace MediaStreamNatives;
  DefineStreamMembers(context, this, kAudioOutputMethods, std::size(kAudioOutputMethods));
}

bool PLAudioOutputStreamClass::AcceptsEngineObject(VKLObject* object) {
  return MediaStreamNatives::Accepts<ZorvikGL::ZGLAudioOutputStream>(object);
}

void PLVideoInputStreamClass::DefineMembers(PLContext* context) {
  using namespace MediaStreamNatives;
  DefineStreamMembers(context, this, kVideoInputMethods, std::size(kVideoInputMethods));
}

bool PLVideoInputStreamClass::AcceptsEngineObject(VKLObject* object) {
  return MediaStreamNatives::Accepts<ZorvikGL::ZGLVideoInputStream>(object);
}

void PLVideoOutputStreamClass::DefineMembers(PLContext* context) {
  using namespace MediaStreamNatives;
  DefineStreamMembers(context, this, kVideoOutputMethods, std::size(kVideoOutputMethods));
}

bool PLVideoOutputStreamClass::AcceptsEngineObject(VKLObject* object) {
  return MediaStreamNatives::Accepts<ZorvikGL::ZGLVideoOutputStream>(object);
}

// Wraps stream in a script object of the named class. When owned is true the function takes charge
// of stream in every outcome, so the caller must not touch or delete it after a null result. When
// it is false the stream is never deleted here and the caller remains responsible for it.
PLObject* NewMediaStreamObject(PLContext* context, const char16_t* className, SSystem::SObject* stream, bool owned) {
  // A null stream skips the class lookup and takes the same failure path as an unknown class name.
  PLClass* type = stream != nullptr ? context->FindClass(className) : nullptr;
  if (type == nullptr || !type->AcceptsEngineObject(stream)) {
    if (owned) {
      // Deleting is harmless when stream is null, so the failure cases can share this branch.
      delete stream;
    }
    return nullptr;
  }
  // An owned stream is left out of the constructor and attached afterwards, while a borrowed one
  // is given to the constructor directly. The two routes keep the kinds of ownership apart.
  auto* object = new PLNativeObject(type, owned ? nullptr : stream);
  if (owned) {
    object->AttachNativeObject(stream);
  }
  return object;
}

PLClass* MakeAudioInputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLAudioInputStreamClass(classClass, name);
}

PLClass* MakeAudioOutputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLAudioOutputStreamClass(classClass, name);
}

PLClass* MakeVideoInputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLVideoInputStreamClass(classClass, name);
}

PLClass* MakeVideoOutputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLVideoOutputStreamClass(classClass, name);
}

}  // namespace Palimor
