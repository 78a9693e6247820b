// Transfers between stream files and script memory (array buffers, typed
// pointers, byte arrays), and the opening steps the stream classes share.
#include <vector>

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/classes/pl_stream_natives.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_object.h"

namespace Palimor {
namespace StreamNatives {

namespace {

// Resolves script values to engine streams, moves bytes between those streams and script memory,
// and opens, wraps and closes the files behind them. ScriptEngineObject does the resolving, and
// the reader and writer lookups cast its answer to the wanted direction. The two transfer
// functions treat a null input as the sign to write, so one set of range checks serves both
// directions. On the opening side, a path passes the policy check before its opener runs, and
// AttachBufferedFile then puts a locked buffer over a file and hands it to the script object.
// CloseStream flushes that buffer before it lets go of it.
const char16_t* Direction(bool write) { return write ? u"write" : u"read"; }

PLObject* RaiseIndexError(PLContext* context, bool write) {
  return RaiseNative(context, write ? u"write 引数の指標が範囲外です" : u"read 引数の指標が範囲外です",
                     u"IndexOutOfBoundsException");
}

PLObject* RaiseWriteFailure(PLContext* context) {
  return RaiseNative(context, u"write に失敗しました", u"IOException");
}

// The bytes [start, start + length) of a buffer with the buffer pinned, or
// an unusable range.
struct BufferRange {
  // A plain pointer that pins nothing by itself: TransferBuffer takes the pin once the range has
  // passed its checks.
  PLArrayBuffer* buffer = nullptr;
  uint64_t start = 0;   // byte index in the buffer where off counts from
  uint64_t length = 0;  // bytes available from start
};

// b as an array buffer (from its first byte) or a typed pointer or
// structure (from its view's first byte, as far as the view goes).
bool LocateBuffer(PLObject* argument, BufferRange& range) {
  PLObject* target = argument != nullptr ? argument->Dereference() : nullptr;
  if (target == nullptr) {
    return false;
  }
  if (PLArrayBuffer* buffer = AsArrayBuffer(target)) {
    range.buffer = buffer;
    range.length = buffer->GetSize();
    return true;
  }
  // A typed pointer with no buffer is refused just like a value of another type, so the caller
  // raises the same null text for both.
  auto* pointer = vkl_cast<PLTypedArrayPointer>(target);
  if (pointer == nullptr || pointer->GetBuffer() == nullptr) {
    return false;
  }
  range.buffer = pointer->GetBuffer();
  // A view of 8 bytes at byte 16 of a 64-byte buffer gives start 16 and length 8, so script offset
  // 0 means byte 16 of the buffer.
  range.start = pointer->GetByteOffset();
  range.length = pointer->GetByteLength();
  return true;
}

// The static_cast from an untyped pointer adjusts nothing, so the address must come out of
// DynamicCast already right for Stream.
template <class Stream>
Stream* StreamOf(PLObject* value) {
  VKLObject* engine = ScriptEngineObject(value);
  return engine != nullptr ? static_cast<Stream*>(engine->DynamicCast(&Stream::m_RuntimeClass)) : nullptr;
}

// Null means the exception has already been raised; a caller just returns and must not raise
// again.
template <class Stream>
Stream* ThisStream(PLContext* context, PLObject* self, const char16_t* className) {
  Stream* stream = StreamOf<Stream>(self);
  if (stream == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, className);
  }
  return stream;
}

}  // namespace

// Follows the value through its reference to the native object, then to that object's engine
// target, and gives up with null at the first step that fails.
VKLObject* ScriptEngineObject(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  auto* native = target != nullptr ? vkl_cast<PLNativeObject>(target) : nullptr;
  SSystem::SObject* reference = native != nullptr ? native->GetEngineReferenceTarget() : nullptr;
  if (reference == nullptr) {
    return nullptr;
  }
  // A holder answers the question of its own class itself.
  if (void* holder = reference->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass)) {
    // The held object is returned as a VKLObject because it need not be an SObject. StreamOf tests
    // it for null before casting.
    return static_cast<SSystem::SSmartObject*>(holder)->GetObject();
  }
  return reference;
}

SSystem::SInputStream* ScriptInputStream(PLObject* value) { return StreamOf<SSystem::SInputStream>(value); }
SSystem::SOutputStream* ScriptOutputStream(PLObject* value) { return StreamOf<SSystem::SOutputStream>(value); }

// Accepts whatever engine object casts to an input stream, whether or not it is a file; ThisFile
// asks PLInputStreamClass for a file instead.
SSystem::SInputStream* ThisReader(PLContext* context, PLObject* self, const char16_t* className) {
  return ThisStream<SSystem::SInputStream>(context, self, className);
}

SSystem::SOutputStream* ThisWriter(PLContext* context, PLObject* self, const char16_t* className) {
  return ThisStream<SSystem::SOutputStream>(context, self, className);
}

SSystem::SFileInterface* ThisFile(PLContext* context, PLObject* self, const char16_t* className) {
  SSystem::SFileInterface* file = PLInputStreamClass::GetFileInterface(self);
  if (file == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, className);
  }
  return file;
}

PLObject* CloseStream(PLContext* context, PLObject* self, const char16_t* className) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  auto* native = target != nullptr ? vkl_cast<PLNativeObject>(target) : nullptr;
  if (native == nullptr) {
    return RaiseNativeText(context, PLNativeText::thisIsNot, className);
  }
  // A cipher stream over this one may keep the file a while: what was
  // written reaches it now all the same.
  if (auto* buffered = vkl_cast<SSystem::SBufferedFile>(PLInputStreamClass::GetFileInterface(native))) {
    buffered->Flush();
  }
  // Comes after the flush, and buffered must not be used from here on, since this may drop the
  // last hold on it. A native object without a buffered file skips the flush and is still
  // released.
  native->ReleaseNativeObject();
  return nullptr;
}

PLObject* TransferBuffer(PLContext* context, SSystem::SInputStream* input, SSystem::SOutputStream* output,
                         PLObject* const* args, int count) {
  // Without an input, output is used with no null test, so the caller has to supply one of the
  // two.
  const bool write = input == nullptr;
  PLArguments arguments(args, count);
  BufferRange range;
  if (count == 0 || !LocateBuffer(arguments.Get(0), range)) {
    SSystem::SString text = SSystem::SString(Direction(write)) + u" 引数 ArrayBuffer が null です";
    return RaiseNative(context, text.GetString(), u"NullPointerException");
  }
  int64_t offset = arguments.GetInt(1);
  int64_t length = arguments.GetInt(2);
  // The offset is tested first, so the subtraction cannot wrap below zero. With 10 bytes available
  // and offset 4, length 6 passes and 7 raises; offset 10 passes with length 0.
  if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) > range.length ||
      static_cast<uint64_t>(length) > range.length - static_cast<uint64_t>(offset)) {
    return RaiseIndexError(context, write);
  }
  // The buffer may not move or shrink while the file blocks in the call.
  PLArrayBuffer::PinScope pin(range.buffer);
  // Fetched under the pin, as an address taken earlier could be stale by the time the file uses
  // it.
  uint8_t* data = range.buffer->GetData();
  uint64_t start = range.start + static_cast<uint64_t>(offset);
  // The first check covered the view; this one covers the buffer itself. A view at byte 16
  // claiming 8 bytes over a buffer of 20 ends at 24 and raises. An empty transfer needs no data
  // pointer and passes.
  if (length > 0 && (data == nullptr || start + static_cast<uint64_t>(length) > range.buffer->GetSize())) {
    return RaiseIndexError(context, write);
  }
  unsigned bytes = static_cast<unsigned>(length);
  if (!write) {
    // A short read is no error: the count is the script's answer. For length 0 the stream is not
    // touched and the answer is 0.
    unsigned done = bytes > 0 ? input->Read(data + start, bytes) : 0;
    return context->NewInteger(done, integerInt32);
  }
  // A short write raises even though part of the data may already have gone out.
  if (bytes > 0 && output->Write(data + start, bytes) < bytes) {
    return RaiseWriteFailure(context);
  }
  return nullptr;
}

// Array elements are script values, not raw bytes, so the data passes through a temporary byte
// vector, converted one element at a time.
PLObject* TransferByteArray(PLContext* context, SSystem::SInputStream* input, SSystem::SOutputStream* output,
                            PLObject* const* args, int count, bool ranged) {
  const bool write = input == nullptr;
  PLArguments arguments(args, count);
  PLObject* target = arguments.GetObject(0);
  auto* array = target != nullptr && target->GetTypeCode() == typeArray ? static_cast<PLArray*>(target) : nullptr;
  if (array == nullptr) {
    SSystem::SString text = SSystem::SString(Direction(write)) + u" 引数 byte[] が null です";
    return RaiseNative(context, text.GetString(), u"NullPointerException");
  }
  bool unlimited = array->GetLimit() == PLArray::kUnlimited;
  // A fixed array counts by its limit, a growable one by the elements it holds now.
  int64_t size = unlimited ? array->GetElementCount() : array->GetLimit();
  int64_t offset = 0;
  int64_t length = size;
  if (!ranged) {
    // The whole-array form refuses a growable array. The ranged form takes it within its present
    // elements: with 3 of them, offset 1 and length 2 pass, length 3 raises.
    if (unlimited) {
      SSystem::SString text = SSystem::SString(Direction(write)) + u" 引数 byte[] が可変長配列です";
      return RaiseNative(context, text.GetString());
    }
  } else {
    offset = arguments.GetInt(1);
    length = arguments.GetInt(2);
    if (offset < 0 || length < 0 || offset > size || length > size - offset) {
      return RaiseIndexError(context, write);
    }
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!write) {
    unsigned done = length > 0 ? input->Read(bytes.data(), static_cast<unsigned>(length)) : 0;
    // Stores what was really read and leaves later elements alone: offset 4 with 3 bytes read sets
    // elements 4 to 6, with values passed as 0 to 255.
    for (unsigned i = 0; i < done; ++i) {
      array->SetIntegerElement(context, static_cast<int32_t>(offset + i), bytes[i]);
    }
    return context->NewInteger(done, integerInt32);
  }
  for (int64_t i = 0; i < length; ++i) {
    PLObject* element = array->GetElement(context, static_cast<int32_t>(offset + i));
    PLObject* value = element != nullptr ? element->Dereference() : nullptr;
    int64_t integer = 0;
    // A missing element or one that gives no integer is written as 0 instead of failing the call.
    if (value == nullptr || !value->GetInteger(integer)) {
      integer = 0;
    }
    // Keeps the low 8 bits: 300 is written as 44 and -1 as 255.
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(integer);
    // Released after the conversion, because value may depend on element staying alive.
    context->ReleaseObject(element);
  }
  if (length > 0 && output->Write(bytes.data(), static_cast<unsigned>(length)) < length) {
    return RaiseWriteFailure(context);
  }
  return nullptr;
}

SSystem::SFileInterface* OpenStreamFile(const char16_t* path, unsigned flags) {
  return SSystem::SFileInterface::OpenDefaultFile(path, flags);
}

SSystem::SFileInterface* OpenPermittedFile(PLContext* context, const SSystem::SString& path, bool write,
                                           const char* operation,
                                           const std::function<SSystem::SFileInterface*(const char16_t*)>& open) {
  // A refused path fails as a missing file does, before any opener runs.
  SSystem::SFileInterface* file = path.IsEmpty() || !IsNativePathAllowed(context, path.GetString(), write, operation)
                                      ? nullptr
                                      : open(path.GetString());
  // An empty path, a refusal and a failed opener all end here, so the script sees one and the same
  // exception. An empty path skips the policy check too.
  if (file == nullptr) {
    RaiseOpenFailure(context, path);
  }
  return file;
}

void AttachBufferedFile(PLNativeObject* native, SSystem::SFileInterface* file, bool owned, int charset) {
  // Script threads may share one stream; its own lock keeps a read that
  // blocks (a pipe, a URL) from stalling the other threads of the engine.
  auto* buffered = new SSystem::SSyncBufferedFile(nullptr, file, owned, true);
  // Set before the attach, so the stream is not reachable through native with another charset.
  buffered->SetCharset(charset);
  native->AttachNativeObject(static_cast<SSystem::SObject*>(buffered));
}

// An empty name skips the lookup, and a negative code for an unknown name falls back the same way.
// Code 0 counts as known.
int StreamCharset(const SSystem::SString& name) {
  int code = name.IsEmpty() ? -1 : SSystem::SString::GetCharsetCode(name.GetString());
  return code >= 0 ? code : SSystem::SString::CHARSET_UTF8;
}

PLObject* RaiseOpenFailure(PLContext* context, const SSystem::SString& path) {
  SSystem::SString text = path + u" ファイルを開けませんでした";
  return RaiseNative(context, text.GetString(), u"FileNotFoundException");
}

}  // namespace StreamNatives
}  // namespace Palimor
