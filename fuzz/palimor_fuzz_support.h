// What the Palimor fuzz targets share: the input as script text, and an
// opener of a few in-memory files that import one another (and the input).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_buffered_file.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "engine_fuzz_support.h"

namespace PalimorFuzz {

// The input as a stream of bytes (zeros past its end).
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Next32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value |= uint32_t(Next()) << (8 * i);
    }
    return value;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Requests a stop of context once the time is up, unless the run ended.
class Watchdog {
 public:
  Watchdog(Palimor::PLContext* context, std::chrono::milliseconds limit)
      : m_thread([this, context, limit] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_changed.wait_for(lock, limit, [this] { return m_bDone; })) {
            context->RequestStop();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bDone = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_bDone = false;
  std::thread m_thread;
};

// A script InputStream over a memory file holding the bytes.
inline Palimor::PLObject* NewInputStream(Palimor::PLContext& context, const uint8_t* data, size_t size) {
  auto* memory = new SSystem::SSmartBuffer;
  if (size > 0) {
    memory->Write(data, static_cast<unsigned>(size));
  }
  memory->Seek(0, SSystem::SFileInterface::SeekBegin);
  auto* stream = new Palimor::PLNativeObject(context.FindClass(u"InputStream"));
  stream->AttachNativeObject(static_cast<SSystem::SObject*>(new SSystem::SBufferedFile(nullptr, memory, true)));
  return stream;
}

// Starts the engine once; Strings stay below 2^20 units, so that no single
// repetition or concatenation takes seconds of the run.
inline void Start() {
  static bool started = (ZorvikFuzz::StartEngine(), Palimor::PLString::SetLengthLimit(1u << 20), true);
  (void)started;
}

// A machine for the value-record targets, made once: the core classes, the
// library's first group (whose "Console" is a native class a record must not
// make) and two script classes, one holding an instance of the other.
inline Palimor::PLVirtualMachine* RecordMachine() {
  static Palimor::PLVirtualMachine* machine = [] {
    auto* made = new Palimor::PLVirtualMachine;
    made->RegisterBuiltinClasses(1);
    Palimor::PLContext context(made);
    made->RunScriptText(&context, u"class P { var x = 1; var y = 'q'; } class Q { var p = new P(); var list = [1]; }",
                        u"classes.txt");
    context.ClearException();
    return made;
  }();
  return machine;
}

// The text of a value ("<none>" without one).
inline SSystem::SString ValueText(Palimor::PLObject* value) {
  SSystem::SString text(u"<none>");
  if (value != nullptr) {
    value->ToString(text);
  }
  return text;
}

// The input's text: UTF-8 when its first byte is odd (seeds stay readable),
// else the bytes after it in pairs as UTF-16 units.
inline SSystem::SString InputText(const uint8_t* data, size_t size) {
  SSystem::SString text;
  if (size == 0) {
    return text;
  }
  if ((data[0] & 1) != 0) {
    text.DecodeText(SSystem::SString::CHARSET_UTF8, data + 1, static_cast<int>(size - 1));
    return text;
  }
  char16_t* units = text.GetBuffer(static_cast<unsigned>((size - 1) / 2));
  for (size_t i = 0; i + 1 < size - 1; i += 2) {
    units[i / 2] = static_cast<char16_t>(data[1 + i] | data[2 + i] << 8);
  }
  text.ReleaseBuffer(static_cast<int>((size - 1) / 2));
  return text;
}

// Files by name, served as fresh memory files; the input itself is one of
// them ("input.txt").
class MemoryOpener : public SSystem::SSmartBuffer {
 public:
  explicit MemoryOpener(const SSystem::SString& input) {
    files["a.txt"] = "a1 = 1;\n#import \"b.txt\"\n#define A (a1 + 2)\n";
    files["b.txt"] = "#if A\nb1\n#else\n#import \"a.txt\"\n#endif\n";
    files["self.txt"] = "#import <self.txt>\n";
    SSystem::SArray<char> bytes;
    if (const char* utf8 = input.ConvertToMultiByte(bytes)) {
      files["input.txt"].assign(utf8, bytes.GetLength());
    }
  }
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned) override {
    SSystem::SArray<char> bytes;
    const char* name = SSystem::SString(path).ConvertToMultiByte(bytes);
    auto found = files.find(name != nullptr ? std::string(name, bytes.GetLength()) : std::string());
    if (found == files.end()) {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(found->second.data(), static_cast<unsigned>(found->second.size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
  std::map<std::string, std::string> files;
};

// The input (at most 16 KiB; longer ones are skipped) run as a whole script
// on a fresh machine with the library groups of libraryBits, a policy that
// allows nothing, the in-memory files beside it and a watchdog that requests
// a stop after 100 ms.
inline void RunWholeScript(const uint8_t* data, size_t size, uint32_t libraryBits) {
  Start();
  if (size > 1 << 14) {
    return;
  }
  SSystem::SString text = InputText(data, size);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(libraryBits);
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  MemoryOpener opener(text);
  machine->PushFileOpener(&opener);
  {
    Palimor::PLContext context(machine);
    {
      Watchdog watchdog(&context, std::chrono::milliseconds(100));
      machine->RunScriptText(&context, text.GetString(), u"input.txt");
    }
    context.ClearException();
  }
  machine->PopFileOpener(&opener);
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}

}  // namespace PalimorFuzz
