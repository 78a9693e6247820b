// The class "RandomAccessFile".
#include "common/palimor/classes/pl_random_access_file_class.h"

#include <atomic>
#include <iterator>
#include <string>

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/classes/pl_stream_natives.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_smart_file.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLRandomAccessFileClass, "Palimor::PLRandomAccessFileClass", PLClass)

namespace RandomAccessFileNatives {

using Kind = PLNativeMethodKind;
using SSystem::SFileInterface;

constexpr const char16_t* kClassName = u"RandomAccessFile";
constexpr unsigned kOpenForReading = SSystem::modeRead | SSystem::shareRead;
constexpr unsigned kOpenForWriting = SSystem::modeRead | SSystem::modeWrite | SSystem::shareRead | SSystem::shareWrite;
constexpr unsigned kCreate = SSystem::modeCreate | SSystem::modeRead | SSystem::modeWrite | SSystem::modeCreateDirectory;
// Bytes a seekable file's line is read in; the rest is given back by a seek.
constexpr unsigned kLineChunkBytes = 256;

SFileInterface* ThisFile(PLContext* context, PLObject* self) { return StreamNatives::ThisFile(context, self, kClassName); }

// A file without a position (a pipe) that can take back one byte: the byte
// after a line's lone CR, which readLine has to look at, is the next one
// read by any member.
class PLUnreadFile : public SSystem::SSmartFile {
  VKL_DECLARE_RUNTIME_CLASS(PLUnreadFile, SSystem::SSmartFile)

 public:
  explicit PLUnreadFile(SFileInterface* file) : SSmartFile(nullptr, file, true) {}

  void Unread(uint8_t byte) { m_nPending.store(byte); }
  // The byte taken back comes alone: the file may have no more to give yet.
  unsigned Read(void* buffer, unsigned size) override {
    int pending = size > 0 ? m_nPending.exchange(-1) : -1;
    if (pending < 0) {
      return SSmartFile::Read(buffer, size);
    }
    *static_cast<uint8_t*>(buffer) = static_cast<uint8_t>(pending);
    return 1;
  }

 private:
  std::atomic<int> m_nPending{-1};
};

VKL_IMPLEMENT_RUNTIME_CLASS(PLUnreadFile, "Palimor::RandomAccessFileNatives::PLUnreadFile", SSystem::SSmartFile)

// The open flags of a mode; 0 for an unknown mode.
unsigned OpenFlags(const SSystem::SString& mode) {
  if (mode == u"r") {
    return kOpenForReading;
  }
  return mode == u"rw" || mode == u"rws" || mode == u"rwd" ? kOpenForWriting : 0;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString path = arguments.GetString(0);
  unsigned flags = OpenFlags(arguments.GetString(1));
  if (flags == 0) {
    return RaiseNative(context, u"RandomAccessFile.<init> の mode 引数が不正です", u"IllegalArgumentException");
  }
  bool write = (flags & SSystem::modeWrite) != 0;
  SFileInterface* file =
      StreamNatives::OpenPermittedFile(context, path, write, "RandomAccessFile.<init>", [flags, write](const char16_t* at) {
        SFileInterface* opened = StreamNatives::OpenStreamFile(at, flags);
        return opened == nullptr && write ? StreamNatives::OpenStreamFile(at, kCreate) : opened;
      });
  if (file == nullptr) {
    return nullptr;
  }
  if (!file->IsSeekable()) {
    file = new PLUnreadFile(file);
  }
  native->AttachNativeObject(static_cast<SSystem::SObject*>(file));
  return nullptr;
}

PLObject* Close(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return StreamNatives::CloseStream(context, self, kClassName);
}

// Where the line that starts in chunk ends: the index after its line end,
// or 0 when chunk holds no CR or LF. lineBytes is the count before the end.
unsigned FindLineEnd(const uint8_t* chunk, unsigned size, unsigned& lineBytes, bool& endsInCR) {
  for (unsigned i = 0; i < size; ++i) {
    if (chunk[i] == '\n' || chunk[i] == '\r') {
      lineBytes = i;
      endsInCR = chunk[i] == '\r' && i + 1 == size;
      return chunk[i] == '\r' && i + 1 < size && chunk[i + 1] == '\n' ? i + 2 : i + 1;
    }
  }
  return 0;
}

// One line of UTF-8 text without its end (CR LF, LF or CR); empty at the
// end of the file. A seekable file is read in chunks and left just after
// the line end; another one byte at a time, the byte after a lone CR taken
// back.
PLObject* ReadLine(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisFile(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  bool seekable = file->IsSeekable();
  unsigned chunkSize = seekable ? kLineChunkBytes : 1;
  std::string line;
  uint8_t chunk[kLineChunkBytes];
  while (line.size() < SSystem::SBufferedFile::MAX_LINE_BYTES) {
    unsigned got = file->Read(chunk, chunkSize);
    if (got == 0) {
      break;
    }
    unsigned lineBytes = 0;
    bool endsInCR = false;
    unsigned end = FindLineEnd(chunk, got, lineBytes, endsInCR);
    if (end == 0) {
      line.append(reinterpret_cast<const char*>(chunk), got);
      continue;
    }
    line.append(reinterpret_cast<const char*>(chunk), lineBytes);
    int64_t back = static_cast<int64_t>(got - end);
    uint8_t next = 0;
    if (endsInCR && file->Read(&next, 1) == 1 && next != '\n') {
      ++back;
    }
    if (seekable && back > 0) {
      file->Seek(-back, SFileInterface::SeekCurrent);
    } else if (back > 0) {
      if (auto* unread = vkl_cast<PLUnreadFile>(file)) {
        unread->Unread(next);
      }
    }
    break;
  }
  SSystem::SString text;
  if (!line.empty()) {
    text.DecodeText(SSystem::SString::CHARSET_UTF8, reinterpret_cast<const unsigned char*>(line.data()),
                    static_cast<int>(line.size()));
  }
  return context->NewString(text.GetString());
}

PLObject* GetFilePointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisFile(context, self);
  return file != nullptr ? context->NewInteger(static_cast<int64_t>(file->GetPosition()), integerInt64) : nullptr;
}

PLObject* Length(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SFileInterface* file = ThisFile(context, self);
  return file != nullptr ? context->NewInteger(static_cast<int64_t>(file->GetLength()), integerInt64) : nullptr;
}

// To pos from the start of the file; a position before the start is no
// position at all.
PLObject* Seek(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SFileInterface* file = ThisFile(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  int64_t position = PLArguments(args, count).GetLong(0);
  if (position < 0) {
    return RaiseNative(context, u"seek に失敗しました", u"IOException");
  }
  file->Seek(position, SFileInterface::SeekBegin);
  return nullptr;
}

// A negative length changes nothing (a seek before the start would cut the
// whole file).
PLObject* SetLength(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SFileInterface* file = ThisFile(context, self);
  if (file == nullptr) {
    return nullptr;
  }
  int64_t length = PLArguments(args, count).GetLong(0);
  if (!file->IsSeekable() || length < 0) {
    return nullptr;
  }
  uint64_t position = file->GetPosition();
  file->Seek(length, SFileInterface::SeekBegin);
  file->SetEndOfFile();
  file->Seek(static_cast<int64_t>(position), SFileInterface::SeekBegin);
  return nullptr;
}

// A new stream object of the class named over the file; it keeps a share
// of `this`'s holder, so the file stays open while the stream lives, even
// after "close" of `this`.
PLObject* NewStream(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* className) {
  SFileInterface* file = ThisFile(context, self);
  PLClass* streamClass = file != nullptr ? context->FindClass(className) : nullptr;
  if (streamClass == nullptr) {
    return nullptr;
  }
  auto* owner = static_cast<PLNativeObject*>(self->Dereference());
  auto* stream = new PLNativeObject(streamClass);
  StreamNatives::AttachBufferedFile(stream, file, false,
                                    StreamNatives::StreamCharset(PLArguments(args, count).GetString(0)));
  auto* share = new PLNativeObject(*owner);
  stream->AddReferencedObject(share);
  PLObject::Release(share);
  return stream;
}

PLObject* GetInputStream(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return NewStream(context, self, args, count, u"InputStream");
}

PLObject* GetOutputStream(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return NewStream(context, self, args, count, u"OutputStream");
}

const PLNativeMethod kFileRows[] = {
    {u"close", nullptr, u"", &Close, Kind::method, nullptr},
    {u"readLine", u"String", u"", &ReadLine, Kind::method, nullptr},
    {u"getFilePointer", u"long", u"", &GetFilePointer, Kind::method, nullptr},
    {u"length", u"long", u"", &Length, Kind::method, nullptr},
    {u"seek", nullptr, u"long pos", &Seek, Kind::method, nullptr},
    {u"setLength", nullptr, u"long newLength = 0", &SetLength, Kind::method, nullptr},
    {u"getInputStream", u"InputStream", u"", &GetInputStream, Kind::method, nullptr},
    {u"getInputStream", u"InputStream", u"String encoding", &GetInputStream, Kind::method, nullptr},
    {u"getOutputStream", u"OutputStream", u"", &GetOutputStream, Kind::method, nullptr},
    {u"getOutputStream", u"OutputStream", u"String encoding", &GetOutputStream, Kind::method, nullptr},
};

const PLNativeMethod kPrintfRow[] = {
    {u"printf", u"RandomAccessFile", u"String fmt, ...", &StreamNatives::Printf, Kind::method, nullptr},
};

constexpr PLNativeConstructor kConstructors[] = {{u"String path, String mode", &Construct}};

}  // namespace RandomAccessFileNatives

bool PLRandomAccessFileClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<SSystem::SFileInterface>(object) != nullptr;
}

PLObject* PLRandomAccessFileClass::NewFile(PLContext* context, SSystem::SFileInterface* file) {
  PLClass* type = context->FindClass(RandomAccessFileNatives::kClassName);
  PLObject* instance = type != nullptr && type->GetTemplate() != nullptr ? type->GetTemplate()->Clone(context) : nullptr;
  auto* object = instance != nullptr ? vkl_cast<PLNativeObject>(instance) : nullptr;
  if (object == nullptr) {
    context->ReleaseObject(instance);
    delete file;
    return nullptr;
  }
  object->AttachNativeObject(static_cast<SSystem::SObject*>(file));
  return object;
}

void PLRandomAccessFileClass::DefineMembers(PLContext* context) {
  using namespace RandomAccessFileNatives;
  SetTemplate(new PLNativeObject(this));
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), false);
  DefineNamedNativeMethods(context, this, kFileRows, std::size(kFileRows));
  for (StreamNatives::Rows rows : {StreamNatives::InputReadRows(), StreamNatives::InputTypedReadRows(),
                                   StreamNatives::OutputWriteRows(), StreamNatives::OutputTypedWriteRows()}) {
    DefineNamedNativeMethods(context, this, rows.rows, rows.count);
  }
  DefineNamedNativeMethods(context, this, kPrintfRow, std::size(kPrintfRow));
}

PLClass* MakeRandomAccessFileClass(PLClass* classClass, const char16_t* name) {
  return new PLRandomAccessFileClass(classClass, name);
}

}  // namespace Palimor
