// QYSZorvik2::StandardVM: attached modules, their segments and functions,
// the environment's values and the machine's files.
#include <algorithm>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

namespace {

// Module indices are the low 24 bits of a segment handle.
constexpr int32_t kMaxModuleIndex = 0xFFFFFF;
const char16_t* const kTextInvalidModuleIndex = u"invalid module index";

// A path the machine opens as a plain file, whatever the openers say.
bool IsStandardStreamPath(const char16_t* path) {
  // The null test has to come first, since the next test reads path[0]. OpenFile asks this before
  // anything else, so its module openers never receive a null or empty path.
  return path == nullptr || path[0] == 0 || SSystem::SString::Compare(path, u"<stdout>") == 0 ||
         SSystem::SString::Compare(path, u"<stdin>") == 0;
}

}  // namespace

// An environment set on this machine hides the base machine's; setting null brings the base one
// back.
SSystem::SEnvironmentInterface* StandardVM::GetEnvironment() {
  return environment != nullptr ? environment : VirtualMachine::GetEnvironment();
}

void StandardVM::SetEnvironment(SSystem::SEnvironmentInterface* newEnvironment) {
  environment = newEnvironment;
}

// The module in slot 0 decides. Its header counts only when the value is not zero; an empty slot
// or a zero falls through to the base machine's value, read after the lock is released.
uint32_t StandardVM::GetStackUnit() {
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    if (modules.GetLength() > 0 && modules[0] != nullptr && modules[0]->header.stackUnit != 0) {
      return modules[0]->header.stackUnit;
    }
  }
  return VirtualMachine::GetStackUnit();
}

uint32_t StandardVM::GetHeapBlockSize() {
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    if (modules.GetLength() > 0 && modules[0] != nullptr &&
        modules[0]->header.heapBlockSize != 0) {
      return modules[0]->header.heapBlockSize;
    }
  }
  return VirtualMachine::GetHeapBlockSize();
}

// Under the stop and the machine lock.
void StandardVM::LinkModule(ExecutableModule* module, int32_t index) {
  module->LinkIndices(index, constructor_names, native_names);
  module->LinkImports(modules);
  Object* parts[4] = {module->image, module->globals, module->constants, module->shared};
  const uint32_t ids[4] = {SEGMENT_CODE, SEGMENT_GLOBALS, SEGMENT_CONSTANTS, SEGMENT_SHARED};
  // parts and ids run in parallel: entry k of both belongs to segments[k]. Each handle joins a
  // segment id in the top 8 bits with the module index in the low 24, so the code segment of
  // module 2 gets SEGMENT_CODE | 2, which FindFunctionAt later takes apart again.
  for (int k = 0; k < 4; ++k) {
    segments[k].Expand(static_cast<uint32_t>(index) + 1);
    segments[k][static_cast<uint32_t>(index)] = parts[k];
    parts[k]->handle = ids[k] | static_cast<uint32_t>(index);
  }
}

// A negative index asks for the first empty slot, or a new one at the end. An occupied slot has
// its old module removed first, without running that module's exit functions.
const char16_t* StandardVM::AttachModuleOn(ThreadObject* thread, ExecutableModule* module,
                                           int32_t index) {
  // A larger index would spill into the segment id bits of the handles.
  if (module == nullptr || index > kMaxModuleIndex) {
    return kTextInvalidModuleIndex;
  }
  ExecutableModule* replaced = nullptr;
  {
    TableChange change(*this);
    if (index < 0) {
      index = static_cast<int32_t>(modules.GetLength());
      for (uint32_t i = 0; i < modules.GetLength(); ++i) {
        if (modules[i] == nullptr) {
          index = static_cast<int32_t>(i);
          break;
        }
      }
    }
    modules.Expand(static_cast<uint32_t>(index) + 1);
    replaced = modules[static_cast<uint32_t>(index)];
    // A module attached again to its own slot is not removed; it is linked anew and its init
    // functions run again.
    if (replaced == module) {
      replaced = nullptr;
    }
  }
  // Done between the two table changes because RemoveModule opens its own and then calls
  // OnModuleDetached outside it.
  if (replaced != nullptr) {
    RemoveModule(replaced);
  }
  {
    TableChange change(*this);
    // Expanded again because RemoveModule trims empty slots at the end: replacing module 3 in a
    // table of 4 leaves a length of 3 or less, and slot 3 must exist before it is written.
    modules.Expand(static_cast<uint32_t>(index) + 1);
    modules[static_cast<uint32_t>(index)] = module;
    LinkModule(module, index);
  }
  OnModuleAttached(index, module);
  // Init functions run once the module is in the tables and the table change has ended. If one
  // fails, its error is returned and the module stays attached.
  return RunEntryList(thread, module, true);
}

const char16_t* StandardVM::AttachModule(ExecutableModule* module, int32_t index) {
  ThreadObject* thread = LockMainThread();
  const char16_t* error = AttachModuleOn(thread, module, index);
  UnlockMainThread(thread);
  return error;
}

const char16_t* StandardVM::RunEntryList(ThreadObject* thread, ExecutableModule* module,
                                         bool initialise) {
  // With no thread or an unattached module nothing runs, and that counts as success.
  if (thread == nullptr || module->index < 0) {
    return nullptr;
  }
  // A code address holds the segment handle in its upper 32 bits and the function's offset in the
  // lower 32. The list runs in order and stops at the first error.
  const uint64_t code = uint64_t{SEGMENT_CODE | static_cast<uint32_t>(module->index)} << 32;
  const SSystem::SArray<uint32_t>& entries =
      initialise ? module->init_functions : module->exit_functions;
  for (uint32_t offset : entries) {
    if (const char16_t* error = thread->CallFunction(code | offset, nullptr, 0)) {
      return error;
    }
  }
  return nullptr;
}

const char16_t* StandardVM::DetachModuleOn(ThreadObject* thread, ExecutableModule* module) {
  if (module == nullptr) {
    return nullptr;
  }
  // Exit functions need the module's index and code segment, so they run before removal. An error
  // from one leaves the module attached.
  if (const char16_t* error = RunEntryList(thread, module, false)) {
    return error;
  }
  RemoveModule(module);
  return nullptr;
}

const char16_t* StandardVM::DetachModule(ExecutableModule* module) {
  ThreadObject* thread = LockMainThread();
  const char16_t* error = DetachModuleOn(thread, module);
  UnlockMainThread(thread);
  return error;
}

// Other modules keep their indices: their code holds them (relocations,
// imports), so moving them down would point their code at other modules.
void StandardVM::RemoveModule(ExecutableModule* module) {
  int32_t index = -1;
  {
    TableChange change(*this);
    for (uint32_t i = 0; i < modules.GetLength(); ++i) {
      if (modules[i] == module) {
        index = static_cast<int32_t>(i);
        modules[i] = nullptr;
        for (SSystem::SPointerArray<Object>& segment : segments) {
          // A segment table may be shorter than the module table.
          if (i < segment.GetLength()) {
            segment[i] = nullptr;
          }
        }
        break;
      }
    }
    if (index < 0) {
      return;
    }
    // Only empty slots at the end are cut. Removing C from [A, empty, C] leaves length 1; removing
    // A instead leaves length 3, with C still at index 2.
    uint32_t length = modules.GetLength();
    while (length > 0 && modules[length - 1] == nullptr) {
      --length;
    }
    modules.SetLength(length);
    for (SSystem::SPointerArray<Object>& segment : segments) {
      // The minimum keeps SetLength from growing a shorter segment table.
      segment.SetLength(std::min(segment.GetLength(), length));
    }
    module->image->handle = module->globals->handle = 0;
    module->constants->handle = module->shared->handle = 0;
    module->index = -1;
  }
  // Called after the table change ends, with the saved index, since module->index is already -1.
  OnModuleDetached(index, module);
}

// The lowest module index wins. A record without code does not end the search, so a later module
// can supply the function. The second parameter is ignored.
uint64_t StandardVM::FindModuleFunction(const char16_t* name, const char16_t*) {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  for (uint32_t i = 0; i < modules.GetLength(); ++i) {
    if (modules[i] == nullptr) {
      continue;
    }
    const FUNCTION_RECORD* function = modules[i]->FindFunction(name);
    if (function != nullptr && function->HasCode()) {
      return uint64_t{SEGMENT_CODE | i} << 32 | function->codeOffset;
    }
  }
  return 0;
}

// Returns 0 when found and 1 otherwise; out.module and out.name are written only on success.
int StandardVM::FindFunctionAt(FUNCTION_LOCATION& out, uint32_t offset, uint32_t codeHandle) {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  const uint32_t index = codeHandle & 0xFFFFFF;
  if ((codeHandle & 0xFF000000) != SEGMENT_CODE || index >= modules.GetLength() ||
      modules[index] == nullptr) {
    return 1;
  }
  const char16_t* name = modules[index]->FindFunctionAt(offset, out.record);
  if (name == nullptr) {
    return 1;
  }
  out.module = modules[index];
  out.name = name;
  return 0;
}

SSystem::SFileInterface* StandardVM::OpenFile(const char16_t* path, unsigned flags) {
  if (IsStandardStreamPath(path)) {
    return SSystem::SFile::NewOpenFile(path != nullptr ? path : u"", flags);
  }
  // Openers are asked in module order, and the first file found wins over one the base machine
  // would open. The path check below covers only what falls through to the base machine.
  if ((flags & SSystem::modeWrite) == 0) {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    for (ExecutableModule* module : modules) {
      if (module != nullptr && module->file_opener != nullptr) {
        if (SSystem::SFileInterface* file = module->file_opener->OpenFile(path, flags)) {
          return file;
        }
      }
    }
  }
  // Creating counts as writing for the policy, even without modeWrite, although such a request has
  // still been offered to the openers.
  const bool write = (flags & (SSystem::modeWrite | SSystem::modeCreate)) != 0;
  if (!CheckScriptPath(path, write, "StandardVM::OpenFile")) {
    return nullptr;
  }
  return VirtualMachine::OpenFile(path, flags);
}

bool StandardVM::IsExistingFile(const char16_t* path) {
  {
    SSystem::SCriticalSection::Scope guard(machine_lock);
    for (ExecutableModule* module : modules) {
      if (module != nullptr && module->file_opener != nullptr &&
          module->file_opener->IsExistingFile(path)) {
        return true;
      }
    }
  }
  return CheckScriptPath(path, false, "StandardVM::IsExistingFile") && VirtualMachine::IsExistingFile(path);
}

// Module openers are not asked here. A refused path returns 1 and leaves state untouched.
int StandardVM::QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) {
  if (!CheckScriptPath(path, false, "StandardVM::QueryFileState")) {
    return 1;
  }
  return VirtualMachine::QueryFileState(path, state);
}

bool StandardVM::CheckScriptPath(const char16_t* path, bool write, const char* operation) {
  // This reference keeps the policy alive through the check even if another thread replaces it
  // meanwhile.
  const std::shared_ptr<const SSystem::SScriptPolicy> policy = GetScriptPolicy();
  if (policy->IsUnrestricted()) {
    return true;
  }
  SSystem::SString full;
  MakeFullPath(full, path);
  return policy->CheckPath(full.GetString(), write, operation);
}

std::shared_ptr<const SSystem::SScriptPolicy> StandardVM::GetScriptPolicy() {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  return m_pScriptPolicy;
}

void StandardVM::SetScriptPolicy(const SSystem::SScriptPolicy& policy) {
  // The copy is built before the lock is taken, so the lock covers just the swap. A published
  // policy is replaced, not edited, so earlier readers keep a consistent one.
  auto replacement = std::make_shared<const SSystem::SScriptPolicy>(policy);
  SSystem::SCriticalSection::Scope guard(machine_lock);
  m_pScriptPolicy = std::move(replacement);
}

void StandardVM::NarrowScriptPolicy(const SSystem::SScriptPolicy& policy) {
  // Held from the copy to the swap: two threads narrowing from the same starting policy would
  // otherwise lose one of the two restrictions.
  SSystem::SCriticalSection::Scope guard(machine_lock);
  auto narrowed = std::make_shared<SSystem::SScriptPolicy>(*m_pScriptPolicy);
  narrowed->Narrow(policy);
  m_pScriptPolicy = std::move(narrowed);
}

}  // namespace QYSZorvik2
