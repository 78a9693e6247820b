// Tokenizes arbitrary text as a Palimor script on a fresh machine, with
// directives on and an opener of a few in-memory files that import one
// another (and the input itself), then evaluates the top-level expressions
// one after another: every error is a report or an exception, the tree is
// always usable and freed, and nothing recurses without bound.
//
//   scripts/fuzz.sh palimor_tokenizer -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"
#include "palimor_fuzz_support.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 16) {
    return 0;
  }
  SSystem::SString text = PalimorFuzz::InputText(data, size);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  PalimorFuzz::MemoryOpener opener(text);
  machine->PushFileOpener(&opener);
  {
    SSystem::SParserErrorLogger logger;
    Palimor::PLScript script;
    script.m_strSourceName = u"input.txt";
    {
      SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
      script.TokenizeText(machine->GetPreprocessorContext(), text.GetString(), &logger);
    }
    Palimor::PLContext context(machine);
    Palimor::PLCodeStream code(&script);
    context.PushFrame(nullptr, Palimor::PLObject::Retain(machine), 0, true, nullptr);
    while (code.Peek() != nullptr) {
      int32_t before = code.GetCursor();
      context.ReleaseObject(context.Evaluate(code, 0));
      context.ClearException();
      if (code.GetCursor() == before) {
        code.SkipStatement();
      }
      FUZZ_CHECK(code.GetCursor() > before);
    }
    context.PopFrame();
  }
  machine->PopFileOpener(&opener);
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return 0;
}
