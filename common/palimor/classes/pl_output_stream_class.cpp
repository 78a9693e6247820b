// The class "OutputStream".
#include "common/palimor/classes/pl_output_stream_class.h"

#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/classes/pl_stream_natives.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_array.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_limits.h"

namespace Palimor {

// Writes script data to files and engine streams, as raw bytes, typed values or formatted text.
// The constructor opens a permitted path and attaches it as a buffered file with a character set.
// The typed writers turn their value into bytes and pass through WriteBytes, which raises
// "IOException" on a short write, while buffers and arrays go to transfer helpers. Writing needs
// only an output stream, but flushing needs a buffered file. Two functions at the end hand the
// write tables to other code.
VKL_IMPLEMENT_RUNTIME_CLASS(PLOutputStreamClass, "Palimor::PLOutputStreamClass", PLClass)

namespace StreamNatives {

namespace output {

using Kind = PLNativeMethodKind;
using SSystem::SFileInterface;

constexpr const char16_t* kClassName = u"OutputStream";
// Lacks modeCreate on purpose of the logic in OpenForWriting: opening a missing file has to fail
// here, so that the second attempt creates it.
constexpr unsigned kOpenExisting = SSystem::modeWrite | SSystem::shareWrite;
constexpr unsigned kCreate = SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory;

SFileInterface* ThisOutput(PLContext* context, PLObject* self) { return ThisFile(context, self, kClassName); }

PLObject* RaiseWriteFailure(PLContext* context, uintptr_t method) {
  // The message begins with the script method's name. It must come from the callback's parameter,
  // since one function such as WriteInteger<uint16_t> serves both writeShort and writeChar.
  SSystem::SString text = SSystem::SString(NativeMethodName(method)) + u" に失敗しました";
  return RaiseNative(context, text.GetString(), u"IOException");
}

// An existing file is cut or appended to; a missing one is created with its
// directories.
SFileInterface* OpenForWriting(const char16_t* path, bool append) {
  if (SFileInterface* file = OpenStreamFile(path, kOpenExisting)) {
    if (append) {
      file->Seek(0, SFileInterface::SeekEnd);
    } else {
      // The position is still 0 after opening, so this cuts the file to nothing. Without it,
      // writing 10 bytes over a file of 100 would leave the 90 old bytes behind them.
      file->SetEndOfFile();
    }
    return file;
  }
  // Here append makes no difference, since a newly created file is empty.
  return OpenStreamFile(path, kCreate);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  bool append = arguments.GetTruth(1);
  // The opener takes only a path, so append travels in the lambda's capture, by value.
  SFileInterface* file = OpenPermittedFile(context, arguments.GetString(0), true, "OutputStream.<init>",
                                           [append](const char16_t* path) { return OpenForWriting(path, append); });
  // Without a file nothing is attached, and the native object stays without a stream.
  if (file == nullptr) {
    return nullptr;
  }
  // The character set is kept with the buffered file, where Printf reads it back later.
  AttachBufferedFile(native, file, true, StreamCharset(arguments.GetString(2)));
  return nullptr;
}

// Members that only write also work on plain engine streams (cipher filters).
SSystem::SOutputStream* ThisWriterOf(PLContext* context, PLObject* self) {
  return ThisWriter(context, self, kClassName);
}

PLObject* WritePointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SSystem::SOutputStream* output = ThisWriterOf(context, self);
  // The null stands where an input stream would go, so the shared helper transfers from the buffer
  // to the output.
  return output != nullptr ? TransferBuffer(context, nullptr, output, args, count) : nullptr;
}

// Ranged is fixed by the table row: the form with only an array uses false, and the one with off
// and len uses true.
template <bool Ranged>
PLObject* WriteArray(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SSystem::SOutputStream* output = ThisWriterOf(context, self);
  return output != nullptr ? TransferByteArray(context, nullptr, output, args, count, Ranged) : nullptr;
}

// Writes size bytes, raising the member's failure when fewer were taken.
PLObject* WriteBytes(PLContext* context, uintptr_t method, PLObject* self, const void* data, unsigned size) {
  SSystem::SOutputStream* file = ThisWriterOf(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  // Empty data succeeds without calling Write, so data may then be null. If 7 of 8 bytes are
  // taken, the call raises, but those 7 are not withdrawn.
  if (size > 0 && file->Write(data, size) < size) {
    return RaiseWriteFailure(context, method);
  }
  return nullptr;
}

// The low bytes of the argument's integer value, little-endian.
template <class T>
PLObject* WriteInteger(PLContext* context, uintptr_t method, PLObject* self, PLObject* const* args, int count) {
  // Higher bits are dropped without an error: 300 written as one byte becomes 44, and -1 as two
  // bytes becomes FF FF.
  auto value = static_cast<T>(PLArguments(args, count).GetLong(0));
  uint8_t bytes[sizeof(T)];
  // Copies the bytes in the machine's own order, so the little-endian form rests on a
  // little-endian platform, where 258 as four bytes gives 02 01 00 00.
  std::memcpy(bytes, &value, sizeof(T));
  return WriteBytes(context, method, self, bytes, sizeof(T));
}

template <class T>
PLObject* WriteReal(PLContext* context, uintptr_t method, PLObject* self, PLObject* const* args, int count) {
  // For float the value is rounded to single precision first. 1.0 is then written as 00 00 80 3F,
  // and as a double it takes eight bytes.
  auto value = static_cast<T>(PLArguments(args, count).GetReal(0));
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  return WriteBytes(context, method, self, bytes, sizeof(T));
}

PLObject* WriteBoolean(PLContext* context, uintptr_t method, PLObject* self, PLObject* const* args, int count) {
  // Whatever the argument's type, its truth is stored as exactly one byte, 1 or 0.
  uint8_t byte = PLArguments(args, count).GetTruth(0) ? 1 : 0;
  return WriteBytes(context, method, self, &byte, 1);
}

PLObject* WriteChars(PLContext* context, uintptr_t method, PLObject* self, PLObject* const* args, int count) {
  SSystem::SString text = PLArguments(args, count).GetString(0);
  SSystem::SArray<uint8_t> bytes;
  // Writes UTF-16 code units, low byte first, with neither a length nor an end mark. "A" gives 41
  // 00, and a character outside the basic plane gives two units, thus four bytes. Collecting them
  // first allows a single write with one check.
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    char16_t unit = text.GetString()[i];
    bytes.Add(static_cast<uint8_t>(unit & 0xFF));
    bytes.Add(static_cast<uint8_t>(unit >> 8));
  }
  return WriteBytes(context, method, self, bytes.GetData(), bytes.GetLength());
}

// The count goes first; only the text's bytes must all be taken. A record
// readUTF would refuse is not written at all.
PLObject* WriteUTF(PLContext* context, uintptr_t method, PLObject* self, PLObject* const* args, int count) {
  SSystem::SOutputStream* file = ThisWriterOf(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  SSystem::SArray<unsigned char> bytes;
  SSystem::SString text = PLArguments(args, count).GetString(0);
  SSystem::SString::EncodeText(bytes, SSystem::SString::CHARSET_UTF8, text.GetString(),
                               static_cast<int>(text.GetLength()));
  // The limit counts encoded bytes, not characters, and a record of exactly the limit is still
  // accepted. The test must precede the header, or a refused text would leave a count without data
  // in the stream.
  if (bytes.GetLength() > SSystem::kMaxPalimorStreamRecordBytes) {
    return RaiseWriteFailure(context, method);
  }
  uint32_t size = bytes.GetLength();
  uint8_t header[4];
  // The count takes four bytes in machine order: a text of 5 encoded bytes makes a record of 9,
  // starting 05 00 00 00. An empty text writes the header alone.
  std::memcpy(header, &size, sizeof(header));
  file->Write(header, sizeof(header));
  return WriteBytes(context, method, self, bytes.GetData(), size);
}

PLObject* Flush(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisOutput(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  // Only a buffered file has something to flush; another kind of file raises instead of being
  // passed over.
  auto* buffered = vkl_cast<SSystem::SBufferedFile>(file);
  if (buffered == nullptr) {
    return RaiseNative(context, u"OutputStream.flush の this が OutputStream ではありません");
  }
  buffered->Flush();
  return nullptr;
}

PLObject* Close(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return CloseStream(context, self, kClassName);
}

// The overloads differ in their parameter text alone. The "int b" form writes one byte, the low
// one, exactly as writeByte does.
const PLNativeMethod kWriteRows[] = {
    {u"write", nullptr, u"Uint8Pointer b, int off = 0, int len = 0", &WritePointer, Kind::method, nullptr},
    {u"write", nullptr, u"ArrayBuffer b, int off = 0, int len = 0", &WritePointer, Kind::method, nullptr},
    {u"write", nullptr, u"int b", &WriteInteger<uint8_t>, Kind::method, nullptr},
    {u"write", nullptr, u"byte[] b", &WriteArray<false>, Kind::method, nullptr},
    {u"write", nullptr, u"byte[] b, int off, int len", &WriteArray<true>, Kind::method, nullptr},
};

const PLNativeMethod kStreamRows[] = {
    {u"flush", nullptr, nullptr, &Flush, Kind::method, nullptr},
    {u"close", nullptr, nullptr, &Close, Kind::method, nullptr},
};

const PLNativeMethod kTypedWriteRows[] = {
    {u"writeBoolean", nullptr, u"boolean v", &WriteBoolean, Kind::method, nullptr},
    {u"writeByte", nullptr, u"int v", &WriteInteger<uint8_t>, Kind::method, nullptr},
    {u"writeShort", nullptr, u"int v", &WriteInteger<uint16_t>, Kind::method, nullptr},
    {u"writeChar", nullptr, u"int v", &WriteInteger<uint16_t>, Kind::method, nullptr},
    {u"writeInt", nullptr, u"int v", &WriteInteger<uint32_t>, Kind::method, nullptr},
    {u"writeLong", nullptr, u"long v", &WriteInteger<uint64_t>, Kind::method, nullptr},
    {u"writeFloat", nullptr, u"float v", &WriteReal<float>, Kind::method, nullptr},
    {u"writeDouble", nullptr, u"double v", &WriteReal<double>, Kind::method, nullptr},
    {u"writeChars", nullptr, u"String s", &WriteChars, Kind::method, nullptr},
    {u"writeUTF", nullptr, u"String s", &WriteUTF, Kind::method, nullptr},
};

const PLNativeMethod kPrintfRow[] = {
    {u"printf", u"OutputStream", u"String fmt, ...", &Printf, Kind::method, nullptr},
};

constexpr PLNativeConstructor kConstructors[] = {
    {u"String path", &Construct},
    {u"String path, boolean append", &Construct},
    {u"String path, boolean append, String encoding", &Construct},
};

}  // namespace output

PLObject* Printf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SSystem::SOutputStream* file = output::ThisWriterOf(context, self);
  // Without a format nothing is written, and the result is null instead of the stream.
  if (file == nullptr || count == 0) {
    return nullptr;
  }
  // The character set belongs to the buffered file behind `this`, not to the writer interface,
  // hence the second lookup. Streams that are not buffered files get UTF-8.
  auto* buffered = vkl_cast<SSystem::SBufferedFile>(PLInputStreamClass::GetFileInterface(self));
  int charset = buffered != nullptr ? buffered->GetCharset() : SSystem::SString::CHARSET_UTF8;
  SSystem::SString text = FormatArgumentList(args, count);
  SSystem::SArray<unsigned char> bytes;
  SSystem::SString::EncodeText(bytes, charset, text.GetString(), static_cast<int>(text.GetLength()));
  if (bytes.GetLength() > 0 && file->Write(bytes.GetData(), bytes.GetLength()) < bytes.GetLength()) {
    return RaiseNative(context, u"printf に失敗しました", u"IOException");
  }
  // Returns the stream itself, so that calls can be chained as in printf(...).printf(...).
  return ChainResult(self);
}

// The tables have static storage, so the pointer and count handed out stay valid for the whole
// run.
Rows OutputWriteRows() { return {output::kWriteRows, std::size(output::kWriteRows)}; }
Rows OutputTypedWriteRows() { return {output::kTypedWriteRows, std::size(output::kTypedWriteRows)}; }

}  // namespace StreamNatives

bool PLOutputStreamClass::AcceptsEngineObject(VKLObject* object) {
  // Engine objects must be files to be accepted here, which is narrower than what the write
  // methods themselves can work on.
  return object != nullptr && vkl_cast<SSystem::SFileInterface>(object) != nullptr;
}

void PLOutputStreamClass::DefineMembers(PLContext* context) {
  using namespace StreamNatives::output;
  SetTemplate(new PLNativeObject(this));
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), false);
  DefineNamedNativeMethods(context, this, kWriteRows, std::size(kWriteRows));
  DefineNamedNativeMethods(context, this, kStreamRows, std::size(kStreamRows));
  DefineNamedNativeMethods(context, this, kTypedWriteRows, std::size(kTypedWriteRows));
  DefineNamedNativeMethods(context, this, kPrintfRow, std::size(kPrintfRow));
}

PLClass* MakeOutputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLOutputStreamClass(classClass, name);
}

}  // namespace Palimor
