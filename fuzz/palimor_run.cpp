// Runs arbitrary text as a whole Palimor script on a fresh machine whose
// policy allows nothing (no file outside the in-memory opener, no network),
// with a watchdog that requests a stop after 100 ms: statements, declarations,
// classes, calls and their errors all end in an exception or a stop, never in
// a crash, a hang or unbounded recursion (the call-depth caps hold).
//
//   scripts/fuzz.sh palimor_run -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>

#include "palimor_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::RunWholeScript(data, size, 0);
  return 0;
}
