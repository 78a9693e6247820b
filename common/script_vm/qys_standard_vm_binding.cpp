// QYSZorvik2::StandardVM: class and native names, objects made by class
// index, natives called by index, and binding by name.
//
// A module names its natives and classes; the machine binds each name once
// and caches the function by index. Binding never reaches beyond what the
// engine offers: the machine's export table, the script host's binding
// tables, the engine's own exports of the two binding prefixes and the
// system calls. Any other symbol of the process (a C library's, a plug-in's
// the machine was not given) is not found.
#include <cstring>

#include "common/script_vm/qys_script_bindings.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_array.h"
#include "linux/platform/pf_module.h"

namespace QYSZorvik2 {

namespace {

const char16_t* const kBindingConstructorPrefix = u"qys_new_object_";
const char16_t* const kBindingNativePrefix = u"qys_nakedcall_";
const char16_t* const kTextEmptyVectorOpen = u"system call empty vector (";
const char16_t* const kTextUnknownNativeIndex = u"system call empty vector ()";

bool HasBindingPrefix(const char16_t* name, const char16_t* prefix) {
  for (; *prefix != 0; ++name, ++prefix) {
    if (*name != *prefix) {
      return false;
    }
  }
  return true;
}

// The system-call table's order (Initialize sorts it): ASCII names
// compared unit by unit, a prefix first.
int CompareSysCallName(const char* entry, const char16_t* name) {
  for (;; ++entry, ++name) {
    const int a = static_cast<signed char>(*entry);
    const int b = *name;
    if (a == 0 || b == 0) {
      return (a != 0) - (b != 0);
    }
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
}

QYSZorvik2Processor::SysCallFunction FindSysCall(const char16_t* name) {
  uint32_t low = 0;
  uint32_t high = QYSZorvik2Processor::countSysCall;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = CompareSysCallName(QYSZorvik2Processor::entrySysCall[middle].name, name);
    if (order == 0) {
      return QYSZorvik2Processor::entrySysCall[middle].function;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

int CompareExportName(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) {
      return *a < *b ? -1 : 1;
    }
    if (*a == 0) {
      return 0;
    }
  }
}

void* FindInExportTable(const EXPORT_ENTRY* table, uint32_t count, const char16_t* name) {
  if (table == nullptr) {
    return nullptr;
  }
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = CompareExportName(table[middle].name, name);
    if (order == 0) {
      return table[middle].function;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

}  // namespace

SSystem::SString StandardVM::ConvertBindingName(const char16_t* name) {
  SSystem::SString converted;
  if (name == nullptr) {
    return converted;
  }
  for (const char16_t* unit = name; *unit != 0; ++unit) {
    if (*unit != u':') {
      converted.Append(*unit);
      continue;
    }
    converted.Append(u'_');
    if (unit[1] == u':') {
      ++unit;
    }
  }
  return converted;
}

uint32_t StandardVM::FindConstructorName(const char16_t* name) {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  const int found = constructor_names.Find(name);
  return found < 0 ? NAME_NOT_FOUND : static_cast<uint32_t>(found);
}

uint32_t StandardVM::AddConstructorName(const char16_t* name) {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  const int found = constructor_names.Find(name);
  return found >= 0 ? static_cast<uint32_t>(found)
                    : constructor_names.Add(new SSystem::SString(name));
}

Object* StandardVM::NewObjectByIndex(QYSZorvik2Processor::Context*, uint32_t index) {
  ConstructorFunction constructor = nullptr;
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    if (index < constructor_cache.GetLength()) {
      constructor = constructor_cache[index];
    }
    if (constructor == nullptr && index < constructor_names.GetLength()) {
      constructor = FindConstructor(constructor_names.GetString(index));
      if (constructor != nullptr) {
        constructor_cache.Expand(index + 1)[index] = constructor;
      }
    }
  }
  return constructor != nullptr ? constructor() : nullptr;
}

// A native bound before is called without the machine's lock, as a tail
// call: every native call of a script passes here, so the binding (and its
// lock) stays out of line and the bound path sets up no frame.
const char16_t* StandardVM::CallNativeByIndex(QYSZorvik2Processor::Context* context,
                                              uint32_t index, uint64_t* arguments) {
  NativeFunction native = native_cache.Get(index);
  if (native == nullptr) [[unlikely]] {
    const char16_t* error = nullptr;
    native = [this, index, &error]() __attribute__((noinline)) -> NativeFunction {
      SSystem::SCriticalSection::Scope guard(machine_lock);
      if (index >= native_names.GetLength()) {
        error = kTextUnknownNativeIndex;
        return nullptr;
      }
      NativeFunction found = FindNative(native_names.GetString(index));
      if (found == nullptr) {
        error = NativeErrorText(index);
        return nullptr;
      }
      native_cache.Set(index, found);
      return found;
    }();
    if (native == nullptr) {
      return error;
    }
  }
  return native(context, arguments);
}

// Under machine_lock.
const char16_t* StandardVM::NativeErrorText(uint32_t index) {
  native_error = kTextEmptyVectorOpen;
  native_error += native_names.GetString(index);
  native_error += u")";
  native_error_texts.Expand(index + 1);
  if (native_error_texts[index] == nullptr) {
    native_error_texts[index] = new SSystem::SString(native_error);
  }
  return native_error_texts[index]->GetString();
}

StandardVM::ConstructorFunction StandardVM::FindConstructor(const char16_t* name) {
  const SSystem::SString converted = ConvertBindingName(name);
  const SSystem::SString exported = SSystem::SString(kBindingConstructorPrefix) + converted;
  if (void* function = FindRegisteredExport(exported)) {
    return reinterpret_cast<ConstructorFunction>(function);
  }
  if (BoundConstructor bound = FindConstructorBinding(converted)) {
    return bound;
  }
  return reinterpret_cast<ConstructorFunction>(FindExport(exported));
}

StandardVM::NativeFunction StandardVM::FindNative(const char16_t* name) {
  const SSystem::SString converted = ConvertBindingName(name);
  const SSystem::SString exported = SSystem::SString(kBindingNativePrefix) + converted;
  if (void* function = FindRegisteredExport(exported)) {
    return reinterpret_cast<NativeFunction>(function);
  }
  if (NativeFunction bound = FindNativeBinding(converted)) {
    return bound;
  }
  if (void* function = FindExport(exported)) {
    return reinterpret_cast<NativeFunction>(function);
  }
  return name != nullptr ? FindSysCall(name) : nullptr;
}

void* StandardVM::FindRegisteredExport(const char16_t* name) {
  return name != nullptr ? FindInExportTable(export_table, export_count, name) : nullptr;
}

void* StandardVM::FindExport(const char16_t* name) {
  if (name == nullptr) {
    return nullptr;
  }
  if (void* function = FindInExportTable(export_table, export_count, name)) {
    return function;
  }
  if (!HasBindingPrefix(name, kBindingNativePrefix) &&
      !HasBindingPrefix(name, kBindingConstructorPrefix)) {
    return nullptr;
  }
  SSystem::SArray<char> bytes;
  return ZPlatform::FindModuleSymbol(ZPlatform::EngineModule(),
                                     SSystem::SString(name).ConvertToMultiByte(bytes));
}

}  // namespace QYSZorvik2
