// QYSZorvik2::StandardVM: the machine state record.
//
// Record: u32 flags (7 with a persistent thread, else 0); with bit 0 the
// persistent thread's record; with bit 1 the constructor names, with bit 2
// the native names (each u32 count, then per name u32 length in UTF-16
// units, 0xFFFFFFFF for an absent one, and the units); then heap 7's record.
//
// Saved state is outside input. Every count and length is checked against
// what the file holds before anything is made; the objects are loaded into a
// heap no script sees and put in place only when the whole record was read.
// A damaged record fails the load and leaves the machine usable and empty:
// heap 7 empty, the persistent thread idle on an empty stack, the name
// tables as they were (attached modules keep their indices).
#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

namespace {

constexpr uint32_t kStatePersistentThread = 1;
constexpr uint32_t kStateConstructorNames = 2;
constexpr uint32_t kStateNativeNames = 4;
constexpr uint32_t kStateAll = kStatePersistentThread | kStateConstructorNames | kStateNativeNames;
constexpr uint32_t kStateAbsentName = 0xFFFFFFFF;
// Every name takes at least its length word.
constexpr uint32_t kStateNameBytes = 4;

bool WriteNameTable(SSystem::SFileInterface* file, const SSystem::SSortedStringTable& table) {
  bool written = WriteRecordWord(file, table.GetLength());
  for (unsigned i = 0; i < table.GetLength() && written; ++i) {
    const SSystem::SString& name = table.GetString(i);
    written = WriteRecordWord(file, name.GetLength());
    for (unsigned k = 0; k < name.GetLength() && written; ++k) {
      const char16_t unit = name[k];
      const uint8_t bytes[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
      written = WriteRecordBytes(file, bytes, 2);
    }
  }
  return written;
}

void CopyNameTable(SSystem::SSortedStringTable& target, const SSystem::SSortedStringTable& source) {
  target.RemoveAll();
  for (unsigned i = 0; i < source.GetLength(); ++i) {
    target.Add(new SSystem::SString(source.GetString(i)));
  }
}

}  // namespace

int StandardVM::PrepareSave(StandardVM*, Context*) {
  ThreadObject* thread = LockMainThread();
  if (ThreadObject* persistent = persistent_thread) {
    persistent->PrepareSave(this, thread);
  }
  const int result = heap7.PrepareSave(this, thread);
  UnlockMainThread(thread);
  return result;
}

int StandardVM::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return SaveRecord(file, false);
}

int StandardVM::SaveObjectState(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return SaveRecord(file, true);
}

int StandardVM::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return LoadRecord(file, false);
}

int StandardVM::LoadObjectState(SSystem::SFileInterface* file, StandardVM*, Context*) {
  return LoadRecord(file, true);
}

int StandardVM::ResolveAfterLoad(StandardVM*, Context* context) {
  return heap7.ResolveAfterLoad(this, context);
}

int StandardVM::NotifyAfterLoad(StandardVM*, Context* context) {
  return heap7.NotifyAfterLoad(this, context);
}

int StandardVM::SaveRecord(SSystem::SFileInterface* file, bool state) {
  ThreadObject* thread = LockMainThread();
  ThreadObject* persistent = persistent_thread;
  const uint32_t flags = persistent != nullptr ? kStateAll : 0;
  bool failed = !WriteRecordWord(file, flags);
  if (!failed && persistent != nullptr) {
    failed = persistent->WriteRecord(file) != 0;
    SSystem::SCriticalSection::Scope guard(machine_lock);
    failed = failed || !WriteNameTable(file, constructor_names) ||
             !WriteNameTable(file, native_names);
  }
  if (!failed) {
    failed = (state ? heap7.SaveHeapState(file, this, thread) : heap7.SaveHeap(file, this, thread)) != 0;
  }
  // The persistent thread stays parked until the objects it may change are
  // saved too.
  if (persistent != nullptr) {
    persistent->ResumeAfterSave();
  }
  UnlockMainThread(thread);
  return failed ? 1 : 0;
}

int StandardVM::LoadNameTable(SSystem::SFileInterface* file, SSystem::SSortedStringTable& table) {
  table.RemoveAll();
  uint32_t count;
  if (!ReadRecordWord(file, count) || !RecordCanHold(file, uint64_t{count} * kStateNameBytes)) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length;
    if (!ReadRecordWord(file, length)) {
      return 1;
    }
    auto* name = new SSystem::SString;
    table.Add(name);
    if (length == kStateAbsentName || length == 0) {
      continue;
    }
    if (length > SSystem::kMaxScriptBufferBytes / 2 || !RecordCanHold(file, uint64_t{length} * 2)) {
      return 1;
    }
    char16_t* units = name->GetBuffer(length);
    for (uint32_t k = 0; k < length; ++k) {
      uint8_t bytes[2];
      if (!ReadRecordBytes(file, bytes, 2)) {
        name->ReleaseBuffer(0);
        return 1;
      }
      units[k] = static_cast<char16_t>(bytes[0] | bytes[1] << 8);
    }
    name->ReleaseBuffer(static_cast<int>(length));
  }
  return 0;
}

int StandardVM::LoadRecord(SSystem::SFileInterface* file, bool state) {
  ThreadObject* thread = LockMainThread();
  ClearHeap(heap7, thread);
  SSystem::SSortedStringTable constructorsBefore;
  SSystem::SSortedStringTable nativesBefore;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    CopyNameTable(constructorsBefore, constructor_names);
    CopyNameTable(nativesBefore, native_names);
  }
  ObjectHeap loaded(heap7.id);
  uint32_t flags;
  bool failed = !ReadRecordWord(file, flags) || (flags & ~kStateAll) != 0;
  if (!failed && (flags & kStatePersistentThread)) {
    ThreadObject* persistent = GetPersistentThread();
    failed = persistent == nullptr || persistent->LoadObject(file, this, thread) != 0;
  }
  for (uint32_t bit : {kStateConstructorNames, kStateNativeNames}) {
    if (failed || (flags & bit) == 0) {
      continue;
    }
    SSystem::SSortedStringTable names;
    failed = LoadNameTable(file, names) != 0;
    if (!failed) {
      SSystem::SCriticalSection::Scope guard(machine_lock);
      if (bit == kStateConstructorNames) {
        CopyNameTable(constructor_names, names);
        constructor_cache.RemoveAll();
      } else {
        CopyNameTable(native_names, names);
        native_cache.RemoveAll();
      }
    }
  }
  if (!failed) {
    failed = (state ? loaded.LoadHeapState(file, this, thread) : loaded.LoadHeap(file, this, thread)) != 0;
  }
  if (failed) {
    loaded.Clear(this, thread);
    {
      SSystem::SCriticalSection::Scope guard(machine_lock);
      CopyNameTable(constructor_names, constructorsBefore);
      CopyNameTable(native_names, nativesBefore);
      constructor_cache.RemoveAll();
      native_cache.RemoveAll();
    }
    if (ThreadObject* persistent = persistent_thread) {
      persistent->Empty();
    }
  } else {
    TableChange change(*this);
    heap7.Swap(loaded);
    heap7.count = loaded.count;
    heap7.hint = loaded.hint;
  }
  UnlockMainThread(thread);
  return failed ? 1 : 0;
}

}  // namespace QYSZorvik2
