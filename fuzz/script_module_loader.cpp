// Loads arbitrary bytes as a compiled script module. A refused module must
// be refused cleanly; an accepted one is linked (indices against machine
// tables that already hold names, imports against itself and a second copy)
// and must then still pass the verifier, with its guard bytes untouched:
// linking changes values, never what the code is made of.
//
//   scripts/fuzz.sh script_module_loader -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the module's memory comes from the engine heap).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_module_verifier.h"
#include "common/script_vm/qys_processor.h"
#include "common/system/s_memory_reference_file.h"
#include "fuzz/fuzz_check.h"

namespace {

bool GuardIntact(const QYSZorvik2::ExecutableModule& module) {
  const QYSZorvik2::DualBufferObject& image = *module.image;
  if (!image.data) {
    return true;
  }
  for (uint32_t i = 0; i < QYSZorvik2Processor::kCodeGuardSize; ++i) {
    if (image.data[image.length + i] != QYSZorvik2Processor::kCodeGuardOpcode) {
      return false;
    }
  }
  return true;
}

int LoadFrom(QYSZorvik2::ExecutableModule& module, const uint8_t* input, size_t size) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(input), static_cast<unsigned>(size));
  return module.Load(&file);
}

void ExerciseLookups(const QYSZorvik2::ExecutableModule& module) {
  QYSZorvik2::FUNCTION_RECORD record;
  // Names may hold 0 units, so a lookup by a name's zero-terminated text may
  // miss; it must not fail otherwise.
  for (uint32_t i = 0; i < module.GetFunctionCount(); ++i) {
    module.FindFunction(module.GetFunctionName(i));
    module.FindFunctionAt(module.GetFunctionRecord(i).codeOffset, record);
    const uint8_t* extra;
    module.GetFunctionExtra(i, extra);
  }
  for (uint32_t i = 0; i < module.GetSymbolCount(); ++i) {
    module.FindSymbol(module.GetSymbolName(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > (1u << 20)) {
    return 0;
  }
  QYSZorvik2::ExecutableModule module;
  if (LoadFrom(module, input, size) != 0) {
    FUZZ_CHECK(!module.IsVerified());
    return 0;
  }
  FUZZ_CHECK(module.IsVerified() && GuardIntact(module));
  ExerciseLookups(module);

  SSystem::SSortedStringTable constructors;
  SSystem::SSortedStringTable natives;
  constructors.Add(new SSystem::SString(u"SSystem::Buffer"));
  natives.Add(new SSystem::SString(u"SSystem::Trace"));
  QYSZorvik2::ExecutableModule copy;
  FUZZ_CHECK(LoadFrom(copy, input, size) == 0);
  module.LinkIndices(0x123456, constructors, natives);
  copy.LinkIndices(1, constructors, natives);
  SSystem::SPointerArray<QYSZorvik2::ExecutableModule> modules;
  modules.Add(&module);
  modules.Add(nullptr);
  modules.Add(&copy);
  module.LinkImports(modules);
  copy.LinkImports(modules);
  FUZZ_CHECK(GuardIntact(module) && GuardIntact(copy));
  FUZZ_CHECK(QYSZorvik2::ModuleVerifier(module).Verify());
  FUZZ_CHECK(QYSZorvik2::ModuleVerifier(copy).Verify());
  ExerciseLookups(module);
  return 0;
}
