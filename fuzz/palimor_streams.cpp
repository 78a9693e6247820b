// The script stream readers on fuzzer-made stream contents: an "InputStream"
// over the bytes in the charset the input picks runs up to 32 reads the
// input picks ("readUTF" records with any count, text lines, every typed
// read, single bytes, byte arrays, skips, mark and reset), and a
// "RandomAccessFile" over a memory file with the same bytes reads its lines
// and records. Every read ends in a value or the member's exception, the
// stream's position never passes the end of the bytes, and no read asks for
// memory beyond what the bytes can give.
//
//   scripts/fuzz.sh palimor_streams -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// A machine of the file classes for each input (a kept one's policy would sit
// on the engine heap, out of the leak checker's sight); scripts reach no disk.
Palimor::PLVirtualMachine* StreamMachine() {
  auto* made = new Palimor::PLVirtualMachine;
  made->RegisterBuiltinClasses(0x1 | 0x4);
  made->SetPolicy(SSystem::SScriptPolicy::Nothing());
  return made;
}

constexpr const char16_t* kReads[] = {
    u"readUTF",  u"readLine",         u"readBoolean",       u"readByte",  u"readChar",   u"readShort",
    u"readInt",  u"readLong",         u"readUnsignedByte",  u"readUnsignedShort", u"readFloat", u"readDouble",
    u"read",     u"markSupported",    u"available",
};

// A memory file holding the bytes, at position 0.
SSystem::SSmartBuffer* MemoryFile(const uint8_t* data, size_t size) {
  auto* file = new SSystem::SSmartBuffer;
  if (size > 0) {
    file->Write(data, static_cast<unsigned>(size));
  }
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

void Call(Palimor::PLContext& context, Palimor::PLObject* object, const char16_t* name,
          Palimor::PLObject* argument = nullptr) {
  Palimor::PLObject* args[1] = {argument};
  context.ReleaseObject(context.CallMethod(object, name, args, argument != nullptr ? 1 : 0, true, nullptr));
  context.ReleaseObject(argument);
  context.ClearException();
}

// One step the operation byte picks; the call releases the argument it is given.
void Step(Palimor::PLContext& context, Palimor::PLObject* stream, uint8_t operation) {
  unsigned kind = operation % 20;
  if (kind < std::size(kReads)) {
    Call(context, stream, kReads[kind]);
  } else if (kind == 15) {
    Call(context, stream, u"skip", context.NewInteger(operation >> 3, Palimor::integerInt64));
  } else if (kind == 16) {
    Call(context, stream, u"mark", context.NewInteger(0, Palimor::integerInt32));
  } else if (kind == 17) {
    Call(context, stream, u"reset");
  } else {
    Palimor::PLObject* array = context.NewArray(operation >> 2, nullptr);
    Call(context, stream, u"read", array);
  }
}

// The stream's file never stands past the bytes it holds.
void CheckPosition(Palimor::PLObject* stream, size_t size) {
  SSystem::SFileInterface* file = Palimor::PLInputStreamClass::GetFileInterface(stream);
  FUZZ_CHECK(file == nullptr || file->GetPosition() <= size);
}

void ReadStream(Palimor::PLContext& context, int charset, const uint8_t* ops, size_t opCount, const uint8_t* data,
                size_t size) {
  auto* stream = new Palimor::PLNativeObject(context.FindClass(u"InputStream"));
  auto* buffered = new SSystem::SBufferedFile(nullptr, MemoryFile(data, size), true);
  buffered->SetCharset(charset);
  stream->AttachNativeObject(static_cast<SSystem::SObject*>(buffered));
  for (size_t i = 0; i < opCount; ++i) {
    Step(context, stream, ops[i]);
    CheckPosition(stream, size);
  }
  context.ReleaseObject(stream);
}

void ReadRandomAccess(Palimor::PLContext& context, const uint8_t* ops, size_t opCount, const uint8_t* data,
                      size_t size) {
  auto* file = new Palimor::PLNativeObject(context.FindClass(u"RandomAccessFile"));
  file->AttachNativeObject(static_cast<SSystem::SObject*>(MemoryFile(data, size)));
  for (size_t i = 0; i < opCount; ++i) {
    Call(context, file, ops[i] % 3 == 0 ? u"readUTF" : u"readLine");
    CheckPosition(file, size);
  }
  context.ReleaseObject(file);
}

}  // namespace

// Input: a byte whose low three bits pick the charset (5 to 7: an unknown
// one, read as UTF-8) and whose high bits count the operations, those
// operation bytes, then the stream's contents.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size == 0 || size > 65536) {
    return 0;
  }
  int charset = data[0] & 7;
  size_t opCount = std::min<size_t>(data[0] >> 3, size - 1);
  const uint8_t* ops = data + 1;
  const uint8_t* contents = ops + opCount;
  size_t contentSize = size - 1 - opCount;
  Palimor::PLVirtualMachine* machine = StreamMachine();
  {
    Palimor::PLContext context(machine);
    ReadStream(context, charset <= 4 ? charset : SSystem::SString::CHARSET_UTF8, ops, opCount, contents, contentSize);
    ReadRandomAccess(context, ops, opCount, contents, contentSize);
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}
