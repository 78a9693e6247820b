// Runs arbitrary text as a whole Palimor script on a fresh machine whose
// policy allows nothing (no file outside the in-memory opener, no network),
// with a watchdog that requests a stop after 100 ms: statements, declarations,
// classes, calls and their errors all end in an exception or a stop, never in
// a crash, a hang or unbounded recursion (the call-depth caps hold).
//
//   scripts/fuzz.sh palimor_run -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_script_policy.h"
#include "palimor_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 14) {
    return 0;
  }
  SSystem::SString text = PalimorFuzz::InputText(data, size);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  PalimorFuzz::MemoryOpener opener(text);
  machine->PushFileOpener(&opener);
  {
    Palimor::PLContext context(machine);
    {
      PalimorFuzz::Watchdog watchdog(&context, std::chrono::milliseconds(100));
      machine->RunScriptText(&context, text.GetString(), u"input.txt");
    }
    context.ClearException();
  }
  machine->PopFileOpener(&opener);
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}
