// What the script fuzz targets share: a check that stops the target where it
// fails, and an instruction handler that ends a run after a budget of steps.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "common/script_vm/qys_processor.h"

namespace ZorvikFuzz {

// Stops the target (a crash the fuzzer keeps, with its input) when a
// condition the target relies on fails.
inline void ScriptCheck(bool condition, int line = __builtin_LINE()) {
  if (!condition) {
    std::fprintf(stderr, "script fuzz target: check at line %d failed\n", line);
    std::abort();
  }
}

// The steps the running script may still take; each run sets its budget.
inline int g_scriptStepsLeft = 0;

// Counts an instruction; past the budget it ends the run through a
// run-state change, as a stop from another thread would.
inline void CountScriptStep(QYSZorvik2Processor::Context* context) {
  if (--g_scriptStepsLeft < 0) {
    context->SetRunState(QYSZorvik2Processor::STATE_ENDED);
    return;
  }
  QYSZorvik2Processor::initialOpcodeTable[context->ptrCode[context->IpLow()]](context);
}

}  // namespace ZorvikFuzz
