// Formatting, trace, object, exception, platform, export and message-box
// system calls.
#include <cstring>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_syscall_args.h"
#include "common/script_vm/qys_syscalls.h"
#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_environment_interface.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace QYSZorvik2Processor {

// Carries out the script calls that work with texts, objects, exceptions and the machine itself.
// Script texts are read through the machine into host strings; the formatting calls expand them
// there and copy the result out within the given capacity, while Trace prints it. New objects are
// registered with the machine to get a script address, and later lookups use the high half of that
// address under machine_lock. An unreadable text mostly ends in an acc value, an empty string or
// no output, whereas a failed object creation or an exception without a handler returns an error
// text.
uint32_t GetJITFeatureCode() { return __builtin_cpu_supports("sse2") ? 0x73 : 0x11; }

namespace SysCalls {

namespace {

constexpr const char16_t* kTextObjectNotMade = u"object の生成に失敗しました";
constexpr uint32_t kPlatformRecordBytes = 32;
// The JIT field takes bytes 16 to 19 of the 32-byte record; the bytes after it stay zero.
constexpr uint32_t kPlatformJITFieldOffset = 16;

// Formats the script's format text over count value slots; false when the
// format does not translate (or does not end inside its block).
bool SysCallFormat(Context* context, uint64_t format, const uint64_t* values, uint32_t count,
                   SSystem::SString& out) {
  QYSZorvik2::StandardVM* machine = context->pVM;
  SSystem::SString text;
  // A context without a machine is treated like an unreadable format, so callers have one failure
  // to handle.
  if (machine == nullptr || !machine->ReadScriptText(format, text)) {
    return false;
  }
  // The supplier is given the slot count, which is how the number of values really passed reaches
  // the formatter.
  QYSZorvik2::VirtualMachine::SFormatVarArg supplier(machine, values, count);
  out.FormatList(text.GetString(), supplier);
  return true;
}

// The value slots of "vsprintf_s": those of the array's block from its
// address on, so the formatter never reads past the block.
const uint64_t* SysCallValueArray(Context* context, uint64_t address, uint32_t& count) {
  // Cleared first, so that a null return comes with a count of 0.
  count = 0;
  MEMORY_BLOCK block{};
  if (context->procLookupBlockDirect(context, block, SysCallLow(address), SysCallHigh(address)) == 0) {
    return nullptr;
  }
  const int32_t offset = static_cast<int32_t>(SysCallLow(address) - block.offsetBase);
  // An offset equal to the block size is accepted and yields no slots. The offset must be a
  // multiple of 8, as the block is then read as whole 64-bit slots.
  if (offset < 0 || static_cast<uint32_t>(offset) > block.sizeBlock || (offset & 7) != 0) {
    return nullptr;
  }
  // A part slot at the end is left out: a block of 44 bytes with offset 16 has 28 bytes left,
  // which makes 3 slots.
  count = (block.sizeBlock - static_cast<uint32_t>(offset)) / 8;
  return reinterpret_cast<const uint64_t*>(block.ptrData + offset);
}

// Copies the formatted text into capacity characters at the destination:
// acc = the length when it fits with its terminator, else the capacity
// (that many characters, no terminator); the length when the destination
// does not translate.
void SysCallStoreFormatted(Context* context, uint64_t destination, uint32_t capacity,
                           const SSystem::SString& text) {
  const uint32_t length = text.GetLength();
  char16_t* place = nullptr;
  // Above this limit capacity * 2 would wrap in 32 bits, and too small a range would be checked;
  // place then stays null.
  if (capacity <= 0x7FFFFFFF) {
    place = static_cast<char16_t*>(SysCallDestination(context, destination, capacity * 2));
  }
  if (place == nullptr) {
    context->regs[REG_ACC] = length;
    return;
  }
  // For a length of 5, a capacity of 6 copies 12 bytes with the terminator and gives 5. A capacity
  // of 5 copies 10 bytes without it and also gives 5, so acc equal to the capacity marks a text
  // with no terminator.
  if (uint64_t{length} + 1 <= capacity) {
    std::memcpy(place, text.GetString(), (size_t{length} + 1) * sizeof(char16_t));
    context->regs[REG_ACC] = length;
    return;
  }
  std::memcpy(place, text.GetString(), size_t{capacity} * sizeof(char16_t));
  context->regs[REG_ACC] = capacity;
}

// The formatting calls: destination, capacity and format in slots 0 to 2;
// acc = -1 when the format does not translate.
void SysCallPrint(Context* context, const uint64_t* args, const uint64_t* values, uint32_t count) {
  SSystem::SString text;
  // The text is finished in a host string before the destination is written, so a destination that
  // overlaps the format does not disturb the result.
  if (!SysCallFormat(context, args[2], values, count, text)) {
    context->regs[REG_ACC] = ~uint64_t{0};
    return;
  }
  SysCallStoreFormatted(context, args[0], SysCallLow(args[1]), text);
}

const char16_t* SysCallNewObject(Context* context, uint64_t* args, uint32_t kind,
                                 const char16_t* shortText) {
  // The kind goes unchanged to RegisterObject and is the one thing, besides the error text, in
  // which the two object calls differ.
  if (context->countArgumentSlots < 1) {
    return shortText;
  }
  QYSZorvik2::StandardVM* machine = context->pVM;
  QYSZorvik2::Object* object =
      machine != nullptr ? machine->NewObjectByIndex(context, SysCallLow(args[0])) : nullptr;
  if (object == nullptr) {
    return kTextObjectNotMade;
  }
  const uint64_t address = machine->RegisterObject(object, kind);
  if (address == 0) {
    // An object that was not registered has no other owner yet, so it is deleted here; after
    // registration this function must not delete it.
    delete object;
    return kTextObjectNotMade;
  }
  context->regs[REG_ACC] = address;
  return nullptr;
}

// A script text for the host, empty when it cannot be read.
SSystem::SString SysCallText(Context* context, uint64_t address) {
  SSystem::SString text;
  if (context->pVM == nullptr || !context->pVM->ReadScriptText(address, text)) {
    // Clears whatever a failed read may have left, so that the caller gets no partial text.
    text.Empty();
  }
  return text;
}

}  // namespace

const char16_t* SPrintfS(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 3) {
    return u"too few arguments (sprintf_s)";
  }
  // The check above keeps the subtraction from wrapping: 3 slots give no values, 5 slots give 2.
  SysCallPrint(context, args, args + 3, context->countArgumentSlots - 3);
  return nullptr;
}

const char16_t* VSPrintfS(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 4) {
    return u"too few arguments (vsprintf_s)";
  }
  uint32_t count = 0;
  // When the array is refused, values is null and count 0, and formatting still goes ahead with no
  // values.
  const uint64_t* values = SysCallValueArray(context, args[3], count);
  SysCallPrint(context, args, values, count);
  return nullptr;
}

const char16_t* Trace(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (SSystem::Trace)";
  }
  SSystem::SString text;
  // An unreadable format prints nothing and is no script error.
  if (!SysCallFormat(context, args[0], args + 1, context->countArgumentSlots - 1, text)) {
    return nullptr;
  }
  // The text is passed as an argument to "%s", so a percent sign left in it is not taken as a
  // format.
  SSystem::Trace("%s", text.GetMultiByte());
  return nullptr;
}

const char16_t* ObjectNew(Context* context, uint64_t* args) {
  return SysCallNewObject(context, args, QYSZorvik2::StandardVM::KIND_DEFAULT,
                          u"too few arguments (object_new)");
}

const char16_t* ObjectSharedNew(Context* context, uint64_t* args) {
  return SysCallNewObject(context, args, QYSZorvik2::StandardVM::KIND_SHARED,
                          u"too few arguments (object_shared_new)");
}

const char16_t* ObjectDelete(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 1) {
    return u"too few arguments (object_delete)";
  }
  QYSZorvik2::StandardVM* machine = context->pVM;
  if (machine == nullptr) {
    return nullptr;
  }
  bool found;
  {
    SSystem::SCriticalSection::Scope guard(machine->machine_lock);
    // The high half of the address is the id the machine looks up. An id with no object makes the
    // call do nothing, without an error.
    found = machine->GetObject(SysCallHigh(args[0])) != nullptr;
  }
  if (found) {
    machine->DeleteObject(args[0], context);
  }
  return nullptr;
}

// The handler whose record xp addresses takes the exception; without one a
// message exception (code 0x80000000) ends the run with its text.
const char16_t* ThrowException(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 4) {
    return u"too few arguments (throw_exception)";
  }
  // Fills four registers in a row from REG_EXCEPTION_CODE, before the handler is looked for, so
  // they are set on every path below. The second one holds the text address used for a message
  // exception.
  for (int i = 0; i < 4; ++i) {
    context->regs[REG_EXCEPTION_CODE + i] = args[i];
  }
  if (const void* record = context->TranslateAddress(SysCallLow(context->regs[REG_XP]),
                                                     SysCallHigh(context->regs[REG_XP]), 8)) {
    // Kept before ip is overwritten by the 8 bytes of the record; a different high half means that
    // the handler lies in another block, and FLAG_FAR_JUMP reports it.
    const uint32_t oldHigh = context->IpHigh();
    std::memcpy(&context->ip, record, sizeof context->ip);
    if (context->IpHigh() != oldHigh) {
      context->RaiseFlags(FLAG_FAR_JUMP);
    }
    return nullptr;
  }
  uint64_t& code = context->regs[REG_EXCEPTION_CODE];
  // Only the low half is compared, so the code matches whether or not it arrived sign-extended.
  if (SysCallLow(code) != 0x80000000) {
    return kTextUnhandledThrow;
  }
  // Brings the code to its sign-extended form, 0xFFFFFFFF80000000, whatever the high half was.
  code |= 0xFFFFFFFF00000000ull;
  SSystem::SString text;
  if (context->pVM == nullptr || !context->pVM->ReadScriptText(context->regs[REG_EXCEPTION_CODE + 1], text)) {
    return kTextUnhandledThrow;
  }
  context->SetExceptionText(text.GetString());
  // Returns the context's text and not the local string, whose buffer is gone once this function
  // ends.
  return context->textException;
}

const char16_t* GetPlatformInformation(Context* context, uint64_t* args) {
  constexpr const char16_t* kInvalid = u"invalid pointer (SSystem::GetPlatformInformation)";
  if (context->countArgumentSlots < 1) {
    return kInvalid;
  }
  auto* record = static_cast<uint8_t*>(SysCallDestination(context, args[0], kPlatformRecordBytes));
  if (record == nullptr) {
    return kInvalid;
  }
  SSystem::PLATFORM_INFORMATION info{};
  SSystem::GetPlatformInformation(info);
  // Overrides whatever the platform layer reported, so scripts see 0 here.
  info.osFamily = 0;
  // Zeroed so that the bytes between the record and the JIT field, and those behind it, do not
  // carry host stack contents to the script.
  uint8_t filled[kPlatformRecordBytes] = {};
  static_assert(sizeof info <= kPlatformJITFieldOffset, "the JIT field follows the record");
  std::memcpy(filled, &info, sizeof info);
  SSystem::SEnvironmentInterface* environment =
      context->pVM != nullptr ? context->pVM->environment : nullptr;
  if (environment != nullptr && environment->IsEnabledZorvik2JITCompiler()) {
    // Both feature codes already have bit 0 set, so the value is 0x73 or 0x11. With the compiler
    // disabled the field stays 0.
    const uint32_t jit = 1 | GetJITFeatureCode();
    std::memcpy(filled + kPlatformJITFieldOffset, &jit, sizeof jit);
  }
  std::memcpy(record, filled, sizeof filled);
  return nullptr;
}

const char16_t* GetModuleExportFunction(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 2) {
    return u"too few arguments (SSystem::GetModuleExportFunction)";
  }
  // Set before the early return, so an unreadable name reports 0 and not an old value.
  context->regs[REG_ACC] = 0;
  QYSZorvik2::StandardVM* machine = context->pVM;
  SSystem::SString name;
  if (machine == nullptr || !machine->ReadScriptText(args[0], name)) {
    return nullptr;
  }
  SSystem::SString second;
  // The second text is optional: a zero address and an unreadable text both pass null to the
  // search.
  const bool hasSecond = args[1] != 0 && machine->ReadScriptText(args[1], second);
  context->regs[REG_ACC] =
      machine->FindModuleFunction(name.GetString(), hasSecond ? second.GetString() : nullptr);
  return nullptr;
}

const char16_t* MessageBox(Context* context, uint64_t* args) {
  if (context->countArgumentSlots < 4) {
    return u"too few arguments (SSystem::MessageBox)";
  }
  // An unreadable text or caption becomes an empty string, and the box still opens.
  const SSystem::SString text = SysCallText(context, args[0]);
  const SSystem::SString caption = SysCallText(context, args[1]);
  ZorvikGL::ZGLAbstractWindow* owner = nullptr;
  if (QYSZorvik2::StandardVM* machine = context->pVM) {
    // The guard covers the lookup only and ends before the box opens, so machine_lock is not held
    // while the box waits for an answer.
    SSystem::SCriticalSection::Scope guard(machine->machine_lock);
    owner = vkl_cast<ZorvikGL::ZGLAbstractWindow>(machine->GetObject(SysCallHigh(args[3])));
  }
  const int answer = SSystem::MessageBox(text.GetString(), caption.GetString(),
                                         static_cast<int>(SysCallLow(args[2])), owner);
  context->regs[REG_ACC] = static_cast<uint64_t>(static_cast<int64_t>(answer));
  return nullptr;
}

}  // namespace SysCalls
}  // namespace QYSZorvik2Processor
