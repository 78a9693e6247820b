// Loads bytes as a saved machine state into a standard machine with a
// module attached: the machine record, the persistent thread's record (its
// stack, registers and local storage), the name tables and heap 7 with
// buffers, heap buffers, references and thread objects. A record that
// loads is resolved, notified (a saved thread inside its phases starts
// again), saved again and loaded once more, which must succeed; the
// persistent thread then runs what it was saved in for a few thousand
// steps. A record that fails must leave an empty machine that still runs
// a call.
//
// Records may hold nested machines ("SSystem::Zorvik2VM"): a live child
// opens its source again, which the target provides in kNestedFolder (its
// module's main only returns, so no child, fresh or forged, runs long), and
// goes on or starts main on a pooled thread; saving again parks it. The
// machine's end stops every child.
//
//   scripts/fuzz.sh script_machine_state -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the machine runs on the engine heap).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sanitizer/lsan_interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/script_vm/qys_zorvik2_vm_object.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "support/qys_script_program.h"
#include "script_fuzz_support.h"

namespace {

using namespace QYSZorvik2Processor;
using QYSZorvik2::StandardVM;
using QYSZorvik2::ThreadObject;
using ZorvikTest::ScriptProgram;

constexpr int kStateStepBudget = 5000;

// The module every machine of the target has: "sum" of three arguments.
const std::vector<uint8_t>& StateModuleBytes() {
  static const std::vector<uint8_t> bytes = [] {
    ScriptProgram p;
    p.writer.globals.assign(64, 0);
    ZorvikTest::WriteThreeArgumentSum(p, u"sum");
    return p.Build();
  }();
  return bytes;
}

// A started machine with the module attached at index 0.
struct StateMachine {
  QYSZorvik2::ExecutableModule module;
  StandardVM machine;

  StateMachine() {
    std::vector<uint8_t> bytes = StateModuleBytes();
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZorvikFuzz::ScriptCheck(module.Load(&file) == 0);
    machine.Initialize();
    ZorvikFuzz::ScriptCheck(machine.AttachModule(&module, 0) == nullptr);
  }

  uint64_t Sum() {
    const uint64_t arguments[3] = {1, 20, 300};
    return machine.CallFunction(uint64_t{StandardVM::SEGMENT_CODE} << 32, arguments, 3);
  }
};

// The folder of the document live children of the seeds open,
// "/tmp/zorvik-fuzz-nested/child.xml" (every run writes the same files).
constexpr const char* kNestedFolder = "/tmp/zorvik-fuzz-nested";

void WriteNestedFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = std::string(kNestedFolder) + "/" + name;
  const std::string part = path + "." + std::to_string(getpid());
  FILE* file = std::fopen(part.c_str(), "wb");
  ZorvikFuzz::ScriptCheck(file != nullptr);
  ZorvikFuzz::ScriptCheck(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  ZorvikFuzz::ScriptCheck(std::fclose(file) == 0);
  ZorvikFuzz::ScriptCheck(std::rename(part.c_str(), path.c_str()) == 0);
}

void WriteNestedSource() {
  mkdir(kNestedFolder, 0700);
  ScriptProgram child;
  const ScriptProgram::Label main = child.Function(u"main");
  child.code.Ret();
  child.Build();
  child.writer.main = child.OffsetOf(main);
  WriteNestedFile("child.qym", child.Build());
  const std::string document = "<script src=\"child.qym\"/>";
  WriteNestedFile("child.xml", std::vector<uint8_t>(document.begin(), document.end()));
}

std::unique_ptr<SSystem::SSmartBuffer> SaveState(StandardVM& machine) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  machine.PrepareSave(&machine, nullptr);
  ZorvikFuzz::ScriptCheck(machine.SaveObject(file.get(), &machine, nullptr) == 0);
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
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
  WriteNestedSource();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  StateMachine state;
  StandardVM& machine = state.machine;
  std::vector<uint8_t> bytes(input, input + size);
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  if (machine.LoadObject(&file, &machine, nullptr) != 0) {
    ZorvikFuzz::ScriptCheck(machine.heap7.count == 0);
    ZorvikFuzz::ScriptCheck(machine.persistent_thread->length == 0);
    ZorvikFuzz::ScriptCheck(state.Sum() == 321);
    return 0;
  }
  machine.ResolveAfterLoad(&machine, nullptr);
  machine.NotifyAfterLoad(&machine, nullptr);
  std::unique_ptr<SSystem::SSmartBuffer> saved = SaveState(machine);
  {
    StateMachine again;
    ZorvikFuzz::ScriptCheck(again.machine.LoadObject(saved.get(), &again.machine, nullptr) == 0);
  }
  // The persistent thread goes on with what it was saved in.
  ThreadObject* thread = machine.persistent_thread;
  thread->entryOpcode.Fill(ZorvikFuzz::CountScriptStep);
  ZorvikFuzz::g_scriptStepsLeft = kStateStepBudget;
  for (int round = 0; round < 4 && thread->LoadRunState() != STATE_ENDED; ++round) {
    if (thread->RunHandlingExceptions() != nullptr) {
      break;
    }
  }
  return 0;
}
