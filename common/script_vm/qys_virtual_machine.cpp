// QYSZorvik2::VirtualMachine: the break service, the environment's answers,
// the files and the formatter's argument supplier.
#include "common/script_vm/qys_virtual_machine.h"

#include <cstring>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

// Supplies the default behaviour that concrete script machines inherit or override. Every file
// question starts from the virtual GetEnvironment, so overriding that one method redirects
// opening, existence checks, state queries and full paths together. Each of them asks the
// environment first and falls through to the next source only when the earlier one is absent or
// fails. The nested SFormatVarArg is separate from this: it walks an array of argument slots with
// one shared cursor, so the order of its Next calls decides which slot each value comes from.
VKL_IMPLEMENT_RUNTIME_CLASS(VirtualMachine, "QYSZorvik2::VirtualMachine", Object)

SSystem::SEnvironmentInterface* VirtualMachine::GetEnvironment() {
  return SSystem::GetDefaultEnvironment();
}

uint32_t VirtualMachine::GetStackUnit() { return DEFAULT_STACK_UNIT; }

uint32_t VirtualMachine::GetHeapBlockSize() { return DEFAULT_HEAP_BLOCK_SIZE; }

// The break bit exists twice, in the context's flag word and in the caller's copy. Both must lose
// it, or the caller would go on acting on a break that has been serviced.
uint32_t VirtualMachine::OnBreak(QYSZorvik2Processor::Context* context, uint32_t flags) {
  context->ClearFlags(QYSZorvik2Processor::FLAG_BREAK);
  return flags & ~QYSZorvik2Processor::FLAG_BREAK;
}

void VirtualMachine::OnModuleAttached(int32_t, ExecutableModule*) {}

void VirtualMachine::OnModuleDetached(int32_t, ExecutableModule*) {}

void VirtualMachine::OnThreadAttached(ThreadObject*) {}

void VirtualMachine::OnThreadDetached(ThreadObject*) {}

namespace {

// The environment's current opener, through which its paths are asked
// about; null without one.
SSystem::SFileOpener* EnvironmentOpener(SSystem::SEnvironmentInterface* environment) {
  // The resolver's function pointers are optional, so both the environment and the hook are tested
  // before the call.
  if (environment == nullptr || SSystem::g_fileResolver.pfnGetCurrentOpener == nullptr) {
    return nullptr;
  }
  return SSystem::g_fileResolver.pfnGetCurrentOpener(environment);
}

}  // namespace

// A source that returns null does not end the search, so a file missing from the environment can
// still come from the URL opener or the disk. The first source that succeeds wins.
SSystem::SFileInterface* VirtualMachine::OpenFile(const char16_t* path, unsigned flags) {
  SSystem::SEnvironmentInterface* environment = GetEnvironment();
  if (environment != nullptr && SSystem::g_fileResolver.pfnOpenFile != nullptr) {
    if (SSystem::SFileInterface* file =
            SSystem::g_fileResolver.pfnOpenFile(environment, path, flags)) {
      return file;
    }
  }
  if (SSystem::g_fileResolver.pURLOpener != nullptr) {
    if (SSystem::SFileInterface* file = SSystem::g_fileResolver.pURLOpener->OpenFile(path, flags)) {
      return file;
    }
  }
  return SSystem::SFile::NewOpenFile(path, flags);
}

bool VirtualMachine::IsExistingFile(const char16_t* path) {
  if (SSystem::SFileOpener* opener = EnvironmentOpener(GetEnvironment())) {
    if (opener->IsExistingFile(path)) {
      return true;
    }
  }
  return SSystem::g_fileResolver.pURLOpener != nullptr &&
         SSystem::g_fileResolver.pURLOpener->IsExistingFile(path);
}

int VirtualMachine::QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) {
  // 0 means success here, the opposite of the bool in IsExistingFile. A failed environment query
  // falls through to the URL opener, and 1 is returned when there is none.
  if (SSystem::SFileOpener* opener = EnvironmentOpener(GetEnvironment())) {
    if (opener->QueryFileState(path, state) == 0) {
      return 0;
    }
  }
  return SSystem::g_fileResolver.pURLOpener != nullptr
             ? SSystem::g_fileResolver.pURLOpener->QueryFileState(path, state)
             : 1;
}

SSystem::SFileOpener* VirtualMachine::GetCurrentOpener() { return EnvironmentOpener(GetEnvironment()); }

int VirtualMachine::MakeFullPath(SSystem::SString& out, const char16_t* path) {
  if (SSystem::SFileOpener* opener = EnvironmentOpener(GetEnvironment())) {
    if (opener->GetFullPath(out, path) == 0) {
      return 0;
    }
  }
  // The fallback cannot fail: the path is taken as it stands, and a null path becomes an empty
  // text.
  out = path != nullptr ? path : u"";
  return 0;
}

uint64_t VirtualMachine::SFormatVarArg::NextSlot() {
  // The cursor moves even past the end, so GetNext counts the slots asked for. With 2 slots, a
  // third call returns 0 and leaves GetNext at 3.
  if (m_nNext >= m_nCount || m_pSlots == nullptr) {
    ++m_nNext;
    return 0;
  }
  return m_pSlots[m_nNext++];
}

int64_t VirtualMachine::SFormatVarArg::NextInteger() { return static_cast<int64_t>(NextSlot()); }

double VirtualMachine::SFormatVarArg::NextReal() {
  const uint64_t bits = NextSlot();
  double value;
  // Copies the bits unchanged. A cast would convert the integer value instead: the slot
  // 0x3FF0000000000000 must read as 1.0.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

char16_t VirtualMachine::SFormatVarArg::NextCharacter() {
  return static_cast<char16_t>(NextSlot());
}

const char16_t* VirtualMachine::SFormatVarArg::NextString(SSystem::SString& out) {
  // Must be evaluated before NextSlot moves the cursor. With one slot, 0 < 1 holds now, but 1 < 1
  // would fail afterwards and the last text would be lost.
  const bool present = m_nNext < m_nCount;
  const uint64_t address = NextSlot();
  if (!present || m_pMachine == nullptr || !m_pMachine->ReadScriptText(address, out)) {
    out = u"(null)";
  }
  // The pointer belongs to out and holds only while out is neither changed nor destroyed.
  return out.GetString();
}

}  // namespace QYSZorvik2
