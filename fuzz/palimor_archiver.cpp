// Arbitrary bytes as an archive opened by the script class "JuxFileArchiver"
// from a "RandomAccessFile" over them: every directory level is listed and
// walked as a script walks it, every entry opened as a file of its own and
// through descendFile, its FileInfo record made and its data read. Nothing
// may crash, read outside the input or deliver more than an entry's size.
// The first byte picks the options: bit 0 streams the entries opened with
// descendFile, bit 1 lowers the archive's decode cap to 4 KiB so that
// larger entries stream anyway.
//
//   scripts/fuzz.sh palimor_archiver -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using Palimor::PLContext;
using Palimor::PLObject;

constexpr unsigned kMaxDepth = 6;
constexpr int32_t kMaxEntries = 32;
constexpr uint64_t kLowDecodeLimit = 4096;
constexpr uint64_t kDecodeLimit = 1 << 20;

// The machine with the file classes and the archive group, made once; its
// policy allows nothing outside it. What it keeps is reachable only from
// engine heap memory when the target runs on the engine heap, where the
// leak checker does not look: it is made with leak checking off.
Palimor::PLVirtualMachine* Machine() {
  static Palimor::PLVirtualMachine* machine = [] {
    __lsan_disable();
    auto* made = new Palimor::PLVirtualMachine;
    made->RegisterBuiltinClasses(0x1 | 0x4);
    made->SetPolicy(SSystem::SScriptPolicy::Nothing());
    __lsan_enable();
    return made;
  }();
  return machine;
}

SSystem::SFileInterface* FileOf(PLObject* value) {
  SSystem::SObject* engine = Palimor::GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<SSystem::SFileInterface>(engine) : nullptr;
}

// Reads the file to its end; the count read.
uint64_t Drain(SSystem::SFileInterface& file) {
  uint8_t buffer[4096];
  uint64_t total = 0;
  while (unsigned got = file.Read(buffer, sizeof(buffer))) {
    FUZZ_CHECK(got <= sizeof(buffer));
    total += got;
  }
  return total;
}

class Walker {
 public:
  Walker(PLContext* context, PLObject* archiver, bool streaming)
      : m_context(context), m_archiver(archiver), m_streaming(streaming) {}

  // Calls the archiver's method with Strings (and a flag) as arguments.
  PLObject* Call(const char16_t* method, const SSystem::SString* text = nullptr, const char16_t* key = nullptr,
                 int flag = -1) {
    PLObject* args[3] = {};
    int count = 0;
    if (text != nullptr) {
      args[count++] = m_context->NewString(text->GetString());
    }
    if (key != nullptr) {
      args[count++] = m_context->NewString(key);
    }
    if (flag >= 0) {
      args[count++] = m_context->NewBoolean(flag != 0);
    }
    PLObject* result = m_context->CallMethod(m_archiver, method, args, count, true, nullptr);
    for (int i = 0; i < count; ++i) {
      m_context->ReleaseObject(args[i]);
    }
    m_context->ClearException();
    return result;
  }
  bool CallTruth(const char16_t* method, const SSystem::SString* text = nullptr, const char16_t* key = nullptr,
                 int flag = -1) {
    PLObject* result = Call(method, text, key, flag);
    bool truth = result != nullptr && result->IsTrue();
    m_context->ReleaseObject(result);
    return truth;
  }

  void Walk(const SSystem::SString& path, unsigned depth) {
    PLObject* files = Call(u"listFiles", &path);
    ForEachName(files, path, [&](const SSystem::SString& name, const SSystem::SString& child) { VisitFile(name, child); });
    m_context->ReleaseObject(files);
    if (depth >= kMaxDepth) {
      return;
    }
    PLObject* directories = Call(u"listDirectories", &path);
    ForEachName(directories, path, [&](const SSystem::SString& name, const SSystem::SString& child) {
      if (CallTruth(u"descendDirectory", &name)) {
        Walk(child, depth + 1);
        CallTruth(u"ascendDirectory");
      }
    });
    m_context->ReleaseObject(directories);
  }

 private:
  // visit(name, path of the entry from the root) for each name.
  template <class Visit>
  void ForEachName(PLObject* names, const SSystem::SString& path, Visit visit) {
    auto* array = names != nullptr ? vkl_cast<Palimor::PLArray>(names) : nullptr;
    const int32_t count = array != nullptr ? array->GetElementCount() : 0;
    for (int32_t i = 0; i < count && i < kMaxEntries; ++i) {
      PLObject* element = array->GetElement(m_context, i);
      SSystem::SString name;
      if (element != nullptr && element->ToString(name)) {
        SSystem::SString child(path);
        if (!child.IsEmpty()) {
          child.Append(u'/');
        }
        child.Append(name);
        visit(name, child);
      }
      m_context->ReleaseObject(element);
    }
  }

  void VisitFile(const SSystem::SString& name, const SSystem::SString& child) {
    CallTruth(u"isExisting", &child);
    PLObject* file = Call(u"openFile", &child);
    if (SSystem::SFileInterface* entry = FileOf(file)) {
      const uint64_t length = entry->GetLength();
      FUZZ_CHECK(Drain(*entry) <= length);
    }
    m_context->ReleaseObject(file);
    if (!CallTruth(u"descendFile", &name, u"fuzz", m_streaming ? 1 : 0)) {
      return;
    }
    PLObject* info = Call(u"getCurrentFileInfo");
    uint64_t size = 0;
    PLObject* bytes = info != nullptr ? info->GetMember(m_context, u"nBytes") : nullptr;
    int64_t value = 0;
    if (bytes != nullptr && bytes->GetInteger(value)) {
      size = static_cast<uint64_t>(value);
    }
    m_context->ReleaseObject(bytes);
    m_context->ReleaseObject(info);
    if (SSystem::SFileInterface* archive = FileOf(m_archiver)) {
      FUZZ_CHECK(Drain(*archive) <= size);
    }
    CallTruth(u"ascendFile");
  }

  PLContext* m_context;
  PLObject* m_archiver;
  bool m_streaming;
};

// A new "RandomAccessFile" owning a memory file with the bytes.
PLObject* NewMemoryFile(PLContext* context, const uint8_t* data, size_t size) {
  Palimor::PLClass* type = context->FindClass(u"RandomAccessFile");
  PLObject* instance = type != nullptr && type->GetTemplate() != nullptr ? type->GetTemplate()->Clone(context) : nullptr;
  auto* object = instance != nullptr ? vkl_cast<Palimor::PLNativeObject>(instance) : nullptr;
  FUZZ_CHECK(object != nullptr);
  auto* buffer = new SSystem::SSmartBuffer;
  buffer->Write(data, static_cast<unsigned>(size));
  buffer->Seek(0, SSystem::SFileInterface::SeekBegin);
  object->AttachNativeObject(static_cast<SSystem::SObject*>(buffer));
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  const uint8_t options = data[0];
  PLContext context(Machine());
  PLObject* file = NewMemoryFile(&context, data + 1, size - 1);
  PLObject* archiver = context.NewInstanceByName(u"JuxFileArchiver");
  FUZZ_CHECK(archiver != nullptr);
  Walker walker(&context, archiver, (options & 1) != 0);
  auto* engine = vkl_cast<OXMIR::ZGLArchiveFile>(FileOf(archiver));
  FUZZ_CHECK(engine != nullptr);
  engine->SetDecodeLimit((options & 2) != 0 ? kLowDecodeLimit : kDecodeLimit);
  PLObject* args[1] = {file};
  PLObject* opened = context.CallMethod(archiver, u"openArchive", args, 1, true, nullptr);
  if (opened != nullptr && opened->IsTrue()) {
    walker.Walk(SSystem::SString(), 0);
  }
  context.ReleaseObject(opened);
  context.ClearException();
  walker.CallTruth(u"close");
  context.ReleaseObject(archiver);
  context.ReleaseObject(file);
  return 0;
}
