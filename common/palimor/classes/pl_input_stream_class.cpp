// The class "InputStream".
#include "common/palimor/classes/pl_input_stream_class.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "common/palimor/classes/pl_stream_natives.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_limits.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLInputStreamClass, "Palimor::PLInputStreamClass", PLClass)

namespace StreamNatives {

namespace input {

using Kind = PLNativeMethodKind;
using SSystem::SFileInterface;

constexpr const char16_t* kClassName = u"InputStream";
constexpr unsigned kOpenForReading = SSystem::modeRead | SSystem::shareRead;
// Records of unknown-length streams are read in pieces of this size, so
// memory grows only with bytes that really arrive.
constexpr unsigned kRecordPieceBytes = 64 * 1024;

// For members that need a position, a length, seeking or line reading, which a plain input stream
// doesn't offer. Such a stream can still be used through ThisReaderOf.
SFileInterface* ThisInput(PLContext* context, PLObject* self) { return ThisFile(context, self, kClassName); }
// Members that only read also work on plain engine streams (cipher filters).
SSystem::SInputStream* ThisReaderOf(PLContext* context, PLObject* self) { return ThisReader(context, self, kClassName); }

// Reads until size bytes arrived or the stream gives no more.
unsigned ReadFully(SSystem::SInputStream* file, void* buffer, unsigned size) {
  auto* out = static_cast<uint8_t*>(buffer);
  unsigned done = 0;
  // One Read may deliver less than asked for, so the rest is requested again. With size 8 and a
  // first Read of 5, the next one asks for 3 bytes at offset 5. The end of the stream and a
  // failure both show up as 0, so callers compare the result with size to notice either.
  while (done < size) {
    unsigned got = file->Read(out + done, size - done);
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

// The typed reads share their templates, so the failing method is known only through the method
// value each native receives. It is turned into the name that begins the message.
PLObject* RaiseReadFailure(PLContext* context, uintptr_t method) {
  SSystem::SString text = SSystem::SString(NativeMethodName(method)) + u" が失敗しました";
  return RaiseNative(context, text.GetString(), u"IOException");
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Both constructor rows arrive here, and argument 0 is read as a path string for the String form
  // and the File form alike. The file is attached only after it has been opened, so a refused or
  // failed open leaves the object without a stream.
  SFileInterface* file = OpenPermittedFile(context, arguments.GetString(0), false, "InputStream.<init>",
                                           [](const char16_t* path) { return OpenStreamFile(path, kOpenForReading); });
  if (file == nullptr) {
    return nullptr;
  }
  AttachBufferedFile(native, file, true, StreamCharset(arguments.GetString(1)));
  return nullptr;
}

PLObject* ReadPointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SSystem::SInputStream* input = ThisReaderOf(context, self);
  return input != nullptr ? TransferBuffer(context, input, nullptr, args, count) : nullptr;
}

PLObject* ReadOne(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SSystem::SInputStream* file = ThisReaderOf(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  uint8_t byte = 0;
  // The byte is unsigned, so data gives 0 to 255 and -1 is free to mean that nothing was read. A
  // byte 0xFF comes back as 255 and can't be mistaken for the end.
  return context->NewInteger(file->Read(&byte, 1) == 1 ? byte : -1, integerInt32);
}

template <bool Ranged>
PLObject* ReadArray(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // The two byte[] overloads differ only in Ranged, which tells TransferByteArray whether the
  // script's call carries an offset and a length.
  SSystem::SInputStream* input = ThisReaderOf(context, self);
  return input != nullptr ? TransferByteArray(context, input, nullptr, args, count, Ranged) : nullptr;
}

bool RequireSeekable(PLContext* context, SFileInterface* file) {
  if (file->IsSeekable()) {
    return true;
  }
  RaiseNative(context, u"シークできません", u"IOException");
  return false;
}

// Never past the end of the file: a stream skips only bytes it could read.
PLObject* Skip(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SFileInterface* file = ThisInput(context, self);
  // Seekability is tested before the distance, so skip(0) on a stream that can't seek raises as
  // well.
  if (file == nullptr || !RequireSeekable(context, file)) {
    return nullptr;
  }
  int64_t distance = PLArguments(args, count).GetLong(0);
  // A zero or negative distance moves nothing. Past this test the distance is positive, so the
  // casts to unsigned below keep its value.
  if (distance <= 0) {
    return context->NewInteger(0, integerInt64);
  }
  uint64_t start = file->GetPosition();
  uint64_t length = file->GetLength();
  // The comparison guards the unsigned subtraction, which would wrap to a huge number if the
  // position were already beyond the end.
  uint64_t left = length > start ? length - start : 0;
  uint64_t step = static_cast<uint64_t>(distance) < left ? static_cast<uint64_t>(distance) : left;
  // The result is the distance really moved, taken from the position Seek reports. At position 90
  // of 100, skip(25) has left = 10 and step = 10, ends at 100 and returns 10.
  uint64_t end = file->Seek(static_cast<int64_t>(step), SFileInterface::SeekCurrent);
  return context->NewInteger(static_cast<int64_t>(end - start), integerInt64);
}

PLObject* Available(PLContext* context, uintptr_t, PLObject*, PLObject* const*, int) {
  // The answer is 0 for every stream, without looking at this, so it says nothing about the end of
  // the data. Scripts learn that from read returning -1.
  return context->NewInteger(0, integerInt32);
}

PLObject* Close(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return CloseStream(context, self, kClassName);
}

// The mark is kept as a member of the script object, not in the engine file. Mark writes it and
// Reset reads it, so both must use this one name.
constexpr char16_t kMarkMember[] = u"@mark";

PLObject* Mark(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisInput(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  // Mark and Reset both go through Dereference, so they meet at the same object when the script
  // calls them through different references.
  PLObject* target = self->Dereference();
  auto position = static_cast<int64_t>(file->GetPosition());
  PLObject* existing = target->GetMember(context, kMarkMember);
  // There is one mark per stream: a later mark overwrites the value in place, and the member is
  // created only the first time. The reference from GetMember has to be released on this path. The
  // readlimit argument isn't used, so a mark doesn't expire after some number of bytes.
  if (existing != nullptr) {
    context->ReleaseObject(existing);
    target->SetIntegerMember(context, kMarkMember, position);
  } else {
    PLObject::FinishNativeSet(context, target->CreateMember(context, kMarkMember, context->NewInteger(position, integerInt64)));
  }
  return nullptr;
}

PLObject* Reset(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisInput(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  PLObject* mark = self->Dereference()->GetMember(context, kMarkMember);
  PLObject* value = mark != nullptr ? mark->Dereference() : nullptr;
  int64_t position = 0;
  // Without a mark, or with a member that holds no integer, the position stays where it is and
  // nothing is raised.
  if (value != nullptr && value->GetInteger(position)) {
    file->Seek(position, SFileInterface::SeekBegin);
  }
  // Released only after the seek, because value was reached through mark and must stay valid until
  // its integer has been read.
  context->ReleaseObject(mark);
  return nullptr;
}

PLObject* MarkSupported(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisInput(context, self);
  // mark and reset work by position, so the answer is whether the file can seek.
  return file != nullptr ? context->NewBoolean(file->IsSeekable()) : nullptr;
}

// --- typed reads: little-endian values of the width of T.

template <class T>
bool ReadValue(PLContext* context, uintptr_t method, PLObject* self, T& value) {
  SSystem::SInputStream* file = ThisReaderOf(context, self);
  if (file == nullptr) {
    return false;
  }
  uint8_t bytes[sizeof(T)];
  // A value is read whole or not at all: value stays untouched on a short read. The bytes that did
  // arrive are consumed, so after readInt fails with three bytes left, those three are gone. A
  // false result tells the caller to return nullptr at once.
  if (ReadFully(file, bytes, sizeof(T)) != sizeof(T)) {
    RaiseReadFailure(context, method);
    return false;
  }
  // Copying from a byte array avoids any alignment demand on the buffer. The bytes 2C 01 read as a
  // 16-bit value give 0x012C, which is 300.
  std::memcpy(&value, bytes, sizeof(T));
  return true;
}

template <class T, int32_t IntegerType>
PLObject* ReadInteger(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  // T sets the width and the sign in the stream, IntegerType the type the script sees. The byte FF
  // is -1 through int8_t for readByte but 255 through uint8_t for readUnsignedByte, and widening
  // to int64_t keeps either value.
  T value{};
  return ReadValue(context, method, self, value) ? context->NewInteger(static_cast<int64_t>(value), IntegerType)
                                                 : nullptr;
}

template <class T>
PLObject* ReadReal(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  T value{};
  // Widening a float to double is exact, so readFloat loses nothing on its way to the script.
  return ReadValue(context, method, self, value) ? context->NewReal(static_cast<double>(value)) : nullptr;
}

PLObject* ReadBoolean(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  uint8_t value = 0;
  // One byte is consumed, and any value other than 0 counts as true.
  return ReadValue(context, method, self, value) ? context->NewBoolean(value != 0) : nullptr;
}

// The bytes a record states are read only when the file (null: a plain
// stream) can hold them and the cap allows them; a stream of unknown length
// is read piece by piece.
bool ReadRecordBytes(SSystem::SInputStream* input, SFileInterface* file, uint32_t size, std::vector<uint8_t>& bytes) {
  // The cap comes first, so a damaged size field is refused before any memory is set aside for it.
  if (size > SSystem::kMaxPalimorStreamRecordBytes) {
    return false;
  }
  if (file != nullptr && file->IsSeekable()) {
    uint64_t position = file->GetPosition();
    uint64_t length = file->GetLength();
    // The position is compared first so that length - position can't wrap. At position 96 of 100 a
    // record of 5 bytes is refused, since only 4 are left, and none of its bytes are read.
    if (position > length || size > length - position) {
      return false;
    }
  }
  // The buffer is resized by at most one piece ahead of the data. If the cap allows 150000 bytes,
  // they arrive as 65536, 65536 and 18928. A size of 0 skips the loop and succeeds with an empty
  // buffer.
  while (bytes.size() < size) {
    size_t piece = std::min<size_t>(size - bytes.size(), kRecordPieceBytes);
    size_t at = bytes.size();
    bytes.resize(at + piece);
    if (ReadFully(input, bytes.data() + at, static_cast<unsigned>(piece)) != piece) {
      return false;
    }
  }
  return true;
}

PLObject* ReadUTF(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  uint32_t size = 0;
  // A record is a four-byte little-endian byte count followed by that many bytes of UTF-8. For
  // example 03 00 00 00 41 42 43 gives "ABC". The count is in bytes, not characters.
  if (!ReadValue(context, method, self, size)) {
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  // The file may be null here although this has passed its check: a plain stream has no file
  // interface, and the null makes ReadRecordBytes skip the comparison with the file's length.
  if (!ReadRecordBytes(ScriptInputStream(self), PLInputStreamClass::GetFileInterface(self), size, bytes)) {
    return RaiseReadFailure(context, method);
  }
  SSystem::SString text;
  // An empty record gives an empty string without decoding, as an empty vector's data pointer may
  // be null.
  if (size > 0) {
    text.DecodeText(SSystem::SString::CHARSET_UTF8, bytes.data(), static_cast<int>(size));
  }
  return context->NewString(text.GetString());
}

PLObject* ReadLine(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisInput(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  // Line reading is a feature of the buffered file that the constructor attaches. An object
  // holding some other engine file passes the this-check but is turned away here.
  auto* buffered = vkl_cast<SSystem::SBufferedFile>(file);
  if (buffered == nullptr) {
    return RaiseNative(context, u"readLine の this が InputStream ではありません");
  }
  SSystem::SString line;
  if (buffered->ReadLine(line) == 0) {
    // The end of the file gives a script null, while an empty line gives an empty string, so a
    // loop can run until null without stopping at blank lines.
    return context->NewPointer(nullptr, nullptr);
  }
  unsigned length = line.GetLength();
  const char16_t* text = line.GetString();
  // The line feed has to go first, because it hides the carriage return before it: "ab\r\n"
  // shrinks from 4 to 3 to 2 characters. At most one of each is removed, and a last line without a
  // terminator is kept whole.
  if (length > 0 && text[length - 1] == u'\n') {
    --length;
  }
  if (length > 0 && text[length - 1] == u'\r') {
    --length;
  }
  return context->NewString(text, static_cast<int>(length));
}

// read is overloaded, and the signature text tells the rows apart. Uint8Pointer and ArrayBuffer
// share one handler, while the byte[] forms use the two instantiations of ReadArray.
const PLNativeMethod kReadRows[] = {
    {u"read", u"int", u"Uint8Pointer b, int off = 0, int len = 0", &ReadPointer, Kind::method, nullptr},
    {u"read", u"int", u"ArrayBuffer b, int off = 0, int len = 0", &ReadPointer, Kind::method, nullptr},
    {u"read", u"int", nullptr, &ReadOne, Kind::method, nullptr},
    {u"read", u"int", u"byte[] b", &ReadArray<false>, Kind::method, nullptr},
    {u"read", u"int", u"byte[] b, int off, int len", &ReadArray<true>, Kind::method, nullptr},
};

const PLNativeMethod kStreamRows[] = {
    {u"skip", u"long", u"long n = 0", &Skip, Kind::method, nullptr},
    {u"available", u"int", nullptr, &Available, Kind::method, nullptr},
    {u"close", nullptr, nullptr, &Close, Kind::method, nullptr},
    {u"mark", nullptr, u"int readlimit", &Mark, Kind::method, nullptr},
    {u"reset", nullptr, nullptr, &Reset, Kind::method, nullptr},
    {u"markSupported", u"boolean", nullptr, &MarkSupported, Kind::method, nullptr},
};

// readUTF must remain the last row, because DefineMembers registers the last entry separately,
// after readLine. New typed reads belong above it.
const PLNativeMethod kTypedReadRows[] = {
    {u"readBoolean", u"boolean", nullptr, &ReadBoolean, Kind::method, nullptr},
    {u"readByte", u"byte", nullptr, &ReadInteger<int8_t, integerInt8>, Kind::method, nullptr},
    {u"readChar", u"char", nullptr, &ReadInteger<uint16_t, integerUint16>, Kind::method, nullptr},
    {u"readShort", u"short", nullptr, &ReadInteger<int16_t, integerInt16>, Kind::method, nullptr},
    {u"readInt", u"int", nullptr, &ReadInteger<int32_t, integerInt32>, Kind::method, nullptr},
    {u"readLong", u"long", nullptr, &ReadInteger<int64_t, integerInt64>, Kind::method, nullptr},
    {u"readUnsignedByte", u"int", nullptr, &ReadInteger<uint8_t, integerInt32>, Kind::method, nullptr},
    {u"readUnsignedShort", u"int", nullptr, &ReadInteger<uint16_t, integerInt32>, Kind::method, nullptr},
    {u"readFloat", u"float", nullptr, &ReadReal<float>, Kind::method, nullptr},
    {u"readDouble", u"double", nullptr, &ReadReal<double>, Kind::method, nullptr},
    {u"readUTF", u"String", nullptr, &ReadUTF, Kind::method, nullptr},
};

const PLNativeMethod kReadLineRow[] = {
    {u"readLine", u"String", nullptr, &ReadLine, Kind::method, nullptr},
};

constexpr PLNativeConstructor kConstructors[] = {
    {u"String path, String encoding = null", &Construct},
    {u"File file, String encoding = null", &Construct},
};

}  // namespace input

// These views let other stream code register the same rows for its own class. They point at
// constant tables, so there is nothing to free. readLine and the seeking members aren't among
// them.
Rows InputReadRows() { return {input::kReadRows, std::size(input::kReadRows)}; }
Rows InputTypedReadRows() { return {input::kTypedReadRows, std::size(input::kTypedReadRows)}; }

}  // namespace StreamNatives

// Null covers two cases: no engine object at all, or one that isn't a file, such as a plain
// stream. WithStreamFile raises on it, while ReadUTF goes on without a known length.
SSystem::SFileInterface* PLInputStreamClass::GetFileInterface(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<SSystem::SFileInterface>(engine) : nullptr;
}

// Only file objects are accepted, so an engine stream without the file interface is refused here
// even though the read members could work on one.
bool PLInputStreamClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<SSystem::SFileInterface>(object) != nullptr;
}

void PLInputStreamClass::DefineMembers(PLContext* context) {
  using namespace StreamNatives::input;
  SetTemplate(new PLNativeObject(this));
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), false);
  DefineNamedNativeMethods(context, this, kReadRows, std::size(kReadRows));
  DefineNamedNativeMethods(context, this, kStreamRows, std::size(kStreamRows));
  // readLine stands between the typed reads and readUTF.
  DefineNamedNativeMethods(context, this, kTypedReadRows, std::size(kTypedReadRows) - 1);
  DefineNamedNativeMethods(context, this, kReadLineRow, std::size(kReadLineRow));
  // Registers the one row left out above: of the 11 typed rows the earlier call takes the first
  // 10, and this one starts at the last with a count of 1.
  DefineNamedNativeMethods(context, this, kTypedReadRows + std::size(kTypedReadRows) - 1, 1);
}

PLClass* MakeInputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLInputStreamClass(classClass, name);
}

}  // namespace Palimor
