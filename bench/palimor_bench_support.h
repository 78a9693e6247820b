// A whole Palimor program run by the interpreter on a fresh machine, as the
// Palimor benchmarks time it: tokenized once, run per iteration in a fresh
// top-level scope. (The Lua peer is lua_chunk_peer.h.)
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"

namespace PalimorBench {

// setup (may be null) runs once on the machine before the timed runs, for
// declarations the program uses; libraryBits chooses the library's class
// groups; prepare (may be empty) gives the machine what a host would (global
// objects) after setup; finish (may be empty) runs once after the timed runs,
// before the machine shuts down, to check what the program left.
using MachineStep = std::function<void(Palimor::PLVirtualMachine*, Palimor::PLContext*)>;
inline void RunPalimorProgram(benchmark::State& state, const char* program, const char* setup = nullptr,
                              uint32_t libraryBits = 0, const MachineStep& prepare = {},
                              const MachineStep& finish = {}) {
  BenchAllocatorScope allocator(state);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(libraryBits);
  {
    Palimor::PLContext context(machine);
    if (setup != nullptr) {
      std::string text(setup);
      std::u16string text16(text.begin(), text.end());
      machine->RunScriptText(&context, text16.c_str(), u"setup.txt");
    }
    if (prepare) {
      prepare(machine, &context);
    }
    std::string source(program);
    std::u16string source16(source.begin(), source.end());
    Palimor::PLPreparedScript prepared;
    if (prepared.Prepare(machine, source16.c_str()) != 0) {
      state.SkipWithError("the program did not tokenize");
    }
    for (auto _ : state) {
      if (!prepared.IsReady()) {
        break;
      }
      prepared.GetCode().SetCursor(0);
      context.RunCode(prepared.GetCode(), nullptr);
      if (context.HasException()) {
        state.SkipWithError("the program raised");
        break;
      }
    }
    if (finish) {
      finish(machine, &context);
    }
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}

}  // namespace PalimorBench
