// Runs arbitrary text as a whole Palimor script on a fresh machine with the
// 2D and 3D structure classes (vectors, colours, quaternions, matrices) and a
// policy that allows nothing, with a watchdog that requests a stop after
// 100 ms: structure results kept between native calls and written in place,
// views of their bytes, results kept, changed and let go of, all end in a
// value or an exception, never in a crash, an overread or a changed value
// another holder sees.
//
//   scripts/fuzz.sh palimor_3d_results -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>

#include "palimor_fuzz_support.h"

namespace {

// The core classes with the 2D and the 3D structure groups.
constexpr uint32_t kStructureGroups = 0x1 | 0x10 | 0x20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::RunWholeScript(data, size, kStructureGroups);
  return 0;
}
