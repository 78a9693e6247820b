// Runs instruction sequences as attached modules on a standard machine.
//
// The code of an input is taken twice: as it stands (the module verifier
// must refuse what it cannot vouch for, and what it accepts must run
// safely) and repaired into a module the verifier accepts (static jumps and
// calls retargeted to instruction starts, system calls bound to the
// target's natives, the instruction cut by the end dropped, push-n/pop-n
// kept inside the register file, translated and break opcodes made nops).
// The module is attached and its functions called from the host on the main
// or a pooled thread, directly and through a virtual table, under an
// exception handler record or none; the natives allocate, resize, free and
// copy script memory and throw into the calling thread, and the system calls
// that return at once take whatever the code left in their slots (formats,
// objects, throws and the engine-wide locks among them: a run that ends
// holding a lock must have given it back). Every run ends within a step
// budget; then the module is detached (its exit function runs) and the
// machine goes.
//
//   scripts/fuzz.sh script_run -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the machine runs on the engine heap).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_sharable_mutex.h"
#include "support/qys_module_writer.h"
#include "script_fuzz_support.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::StandardVM;
using QYSZorvik2::ThreadObject;

constexpr size_t kRunHeaderSize = 16;
constexpr size_t kRunMaxCode = 4096;
constexpr int kRunStepBudget = 8000;

constexpr uint32_t kRunGlobalsSize = 256;

void CountSteps(ThreadObject* thread) {
  if (thread != nullptr) {
    thread->entryOpcode.Fill(ZorvikFuzz::CountScriptStep);
  }
}

uint64_t RunArgument(const Context* context, const uint64_t* arguments, uint32_t index) {
  return index < context->countArgumentSlots ? arguments[index] : 0;
}

// The natives the fuzzed code calls, by the index of their name.
const char16_t* RunAllocate(Context* context, uint64_t* arguments) {
  context->regs[REG_ACC] = context->pVM->Allocate(
      static_cast<uint32_t>(RunArgument(context, arguments, 0) & 0x3FFF),
      static_cast<uint32_t>(RunArgument(context, arguments, 1) & 3));
  return nullptr;
}

const char16_t* RunReallocate(Context* context, uint64_t* arguments) {
  context->regs[REG_ACC] = context->pVM->Reallocate(
      RunArgument(context, arguments, 0),
      static_cast<uint32_t>(RunArgument(context, arguments, 1) & 0x3FFF));
  return nullptr;
}

const char16_t* RunFree(Context* context, uint64_t* arguments) {
  context->pVM->Free(RunArgument(context, arguments, 0), context);
  return nullptr;
}

const char16_t* RunDelete(Context* context, uint64_t* arguments) {
  context->pVM->DeleteObject(RunArgument(context, arguments, 0), context);
  return nullptr;
}

// (target, source, bytes), each address translated for the whole length.
const char16_t* RunCopy(Context* context, uint64_t* arguments) {
  const uint32_t bytes = static_cast<uint32_t>(RunArgument(context, arguments, 2) & 0xFFFF);
  void* target = context->pVM->TranslateAddress(RunArgument(context, arguments, 0), bytes);
  const void* source = context->pVM->TranslateAddress(RunArgument(context, arguments, 1), bytes);
  if (target == nullptr || source == nullptr) {
    return u"copy outside its blocks";
  }
  std::memmove(target, source, bytes);
  return nullptr;
}

const char16_t* RunThrow(Context* context, uint64_t* arguments) {
  ThreadObject* thread = ThreadObject::FromContext(context);
  if (thread != nullptr) {
    SSystem::SString text;
    const bool readable = context->pVM->ReadScriptText(RunArgument(context, arguments, 0), text);
    thread->RequestException(readable ? text.GetString() : nullptr);
  }
  return nullptr;
}

const char16_t* RunFail(Context*, uint64_t*) { return u"native failed"; }

const QYSZorvik2::EXPORT_ENTRY kRunNatives[] = {
    {u"qys_nakedcall_FuzzRun_Allocate", reinterpret_cast<void*>(&RunAllocate)},
    {u"qys_nakedcall_FuzzRun_Copy", reinterpret_cast<void*>(&RunCopy)},
    {u"qys_nakedcall_FuzzRun_Delete", reinterpret_cast<void*>(&RunDelete)},
    {u"qys_nakedcall_FuzzRun_Fail", reinterpret_cast<void*>(&RunFail)},
    {u"qys_nakedcall_FuzzRun_Free", reinterpret_cast<void*>(&RunFree)},
    {u"qys_nakedcall_FuzzRun_Reallocate", reinterpret_cast<void*>(&RunReallocate)},
    {u"qys_nakedcall_FuzzRun_Throw", reinterpret_cast<void*>(&RunThrow)},
};
const std::vector<std::u16string> kRunNativeNames = {
    u"FuzzRun::Allocate", u"FuzzRun::Copy",    u"FuzzRun::Delete", u"FuzzRun::Fail",
    u"FuzzRun::Free",     u"FuzzRun::Reallocate", u"FuzzRun::Throw", u"SSystem::Thread::GetCurrentThread",
    u"SSystem::Thread::SetLocalStorageAs", u"SSystem::Thread::GetLocalStorageAs", u"Nowhere::Native",
    // System calls that return at once, with whatever the fuzzed code left in their slots
    // (memory is asked for through FuzzRun::Allocate and FuzzRun::Reallocate, whose sizes are
    // held small: a script may ask for gigabytes, which the engine heap then gives).
    u"memmove", u"memset", u"free", u"sqrt", u"pow", u"round",
    u"floor", u"SSystem::AtomicAdd", u"SSystem::AtomicXchg", u"SSystem::AtomicXor",
    u"SSystem::GetMemoryStatus", u"SSystem::CurrentLocalDate", u"SSystem::DifferenceInLocalTime",
    u"SSystem::GetCPUFeatures", u"sprintf_s", u"vsprintf_s", u"SSystem::Trace", u"object_new",
    u"object_shared_new", u"object_delete", u"throw_exception", u"SSystem::GetPlatformInformation",
    u"SSystem::GetModuleExportFunction", u"SSystem::LockSystem", u"SSystem::UnlockSystem",
    u"SSystem::QuickLock", u"SSystem::QuickUnlock"};

uint32_t ReadRunWord(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

void WriteRunWord(uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, 4); }

// Makes the code one the verifier accepts: returns the instruction starts
// and fills the native positions.
std::vector<uint32_t> RepairCode(std::vector<uint8_t>& code, std::vector<uint32_t>& natives) {
  std::vector<uint32_t> starts;
  uint32_t at = 0;
  while (at < code.size()) {
    const uint32_t length = lengthInstruction[code[at]];
    if (at + length > code.size()) {
      break;
    }
    starts.push_back(at);
    at += length;
  }
  code.resize(at);
  for (uint32_t start : starts) {
    uint8_t* p = code.data() + start;
    switch (p[0]) {
      case OP_NATIVE_ENTRY:
      case OP_BREAK:
        p[0] = OP_NOP;
        break;
      case OP_PUSH_N:
      case OP_POP_N:
        p[2] = static_cast<uint8_t>(std::min<uint32_t>(p[2], 256u - p[1]));
        break;
      case OP_JUMP: {
        const uint32_t target = starts[ReadRunWord(p + 1) % starts.size()];
        WriteRunWord(p + 1, target - (start + 5));
        break;
      }
      case OP_CNJUMP:
      case OP_CJUMP: {
        const uint32_t target = starts[ReadRunWord(p + 2) % starts.size()];
        WriteRunWord(p + 2, target - (start + 6));
        break;
      }
      case OP_CALL:
        WriteRunWord(p + 1, starts[ReadRunWord(p + 1) % starts.size()]);
        break;
      case OP_SYSCALL:
        WriteRunWord(p + 1, ReadRunWord(p + 1) % kRunNativeNames.size());
        natives.push_back(start + 1);
        break;
      case OP_FLOAT32:
      case OP_VECTOR:
        // A pair register of 255 would pass the register file.
        p[2] = std::min<uint8_t>(p[2], 254);
        p[3] = std::min<uint8_t>(p[3], 254);
        break;
      default:
        break;
    }
  }
  return starts;
}

std::unique_ptr<QYSZorvik2::ExecutableModule> LoadRunModule(const ZorvikTest::ScriptModuleWriter& writer) {
  std::vector<uint8_t> bytes = writer.Write().bytes;
  auto module = std::make_unique<QYSZorvik2::ExecutableModule>();
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  if (module->Load(&file) != 0) {
    return nullptr;
  }
  return module;
}

void RunModule(const uint8_t* header, QYSZorvik2::ExecutableModule* module, uint32_t second) {
  StandardVM machine;
  machine.export_table = kRunNatives;
  machine.export_count = sizeof(kRunNatives) / sizeof(kRunNatives[0]);
  machine.Initialize();
  ZorvikFuzz::g_scriptStepsLeft = kRunStepBudget;
  CountSteps(machine.main_thread);
  if (machine.AttachModule(module, -1) != nullptr) {
    return;
  }
  const uint64_t code = uint64_t{StandardVM::SEGMENT_CODE | static_cast<uint32_t>(module->index)} << 32;
  const uint64_t globals =
      uint64_t{StandardVM::SEGMENT_GLOBALS | static_cast<uint32_t>(module->index)} << 32;
  uint64_t arguments[4];
  std::memcpy(arguments, header + 2, 8);
  arguments[1] = globals | header[10];
  arguments[2] = machine.Allocate(header[11] * 16u, header[12] & 3);
  arguments[3] = code | second;
  ThreadObject* thread = machine.main_thread;
  if (header[0] & 2) {
    thread = machine.AcquireThread();
    CountSteps(thread);
  }
  // A handler record at globals 0xF0 naming the second function.
  if ((header[0] & 4) && thread != nullptr) {
    uint64_t* record = static_cast<uint64_t*>(machine.TranslateAddress(globals | 0xF0, 16));
    ZorvikFuzz::ScriptCheck(record != nullptr);
    record[0] = code | second;
    thread->regs[REG_XP] = globals | 0xF0;
  }
  const int count = header[1] & 3;
  if (thread != nullptr) {
    thread->CallFunction(code, arguments, count);
    if (header[0] & 8) {
      // Through a table at globals 0x80 whose entry 0 is the second
      // function; the object at globals 0x70 points at it.
      auto* table = static_cast<uint64_t*>(machine.TranslateAddress(globals | 0x70, 24));
      ZorvikFuzz::ScriptCheck(table != nullptr);
      table[0] = globals | 0x80;
      table[2] = code | second;
      thread->CallVirtual(globals | 0x70, 0, arguments, count);
    }
  }
  if (header[0] & 2) {
    machine.ReleaseThread(thread);
  }
  machine.Free(arguments[2], nullptr);
  machine.DetachModule(module);
  ZorvikFuzz::ScriptCheck(SSystem::g_mutexGlobal->GetLockCount() == 0);
  ZorvikFuzz::ScriptCheck(mutexQuickLock->GetLockCount() == 0);
}

}  // namespace

// What the engine keeps from start to exit is referred to from the engine
// heap, where the leak checker cannot look. It is left out of the checks,
// which an input sets off when a thread it started frees its last memory
// after the input returned.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __lsan_disable();
  QYSZorvik2Processor::Initialize();
  __lsan_enable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < kRunHeaderSize || size > kRunHeaderSize + kRunMaxCode) {
    return 0;
  }
  const uint8_t* header = input;
  std::vector<uint8_t> code(input + kRunHeaderSize, input + size);
  ZorvikTest::ScriptModuleWriter writer;
  writer.globals.assign(kRunGlobalsSize, 0);
  for (uint32_t i = 0; i < kRunGlobalsSize; ++i) {
    writer.globals[i] = static_cast<uint8_t>(header[13] + i * header[14]);
  }
  writer.classNames = {u"SSystem::Buffer"};
  uint32_t second = 0;
  if (header[0] & 1) {
    // As it stands: one function over the whole code.
    writer.image = code;
    writer.AddWholeImageFunction();
  } else {
    std::vector<uint32_t> natives;
    const std::vector<uint32_t> starts = RepairCode(code, natives);
    if (starts.empty()) {
      return 0;
    }
    second = starts[header[15] % starts.size()];
    writer.image = code;
    writer.functions.push_back({u"main", 0, second != 0 ? second : static_cast<uint32_t>(code.size()), 0, {}});
    if (second != 0) {
      writer.functions.push_back({u"second", second, static_cast<uint32_t>(code.size()) - second, 0, {}});
      writer.exitFunctions = {second};
    }
    writer.natives.push_back({kRunNativeNames, natives});
  }
  if (std::unique_ptr<QYSZorvik2::ExecutableModule> module = LoadRunModule(writer)) {
    RunModule(header, module.get(), second);
  }
  return 0;
}
