// QYSZorvik2JIT::QueryProcessorFeatures over the processor's feature flags.
#include "common/script_vm/qys_jit_processor_features.h"

namespace QYSZorvik2JIT {

uint32_t (*g_pfnQueryProcessorFeatures)() = nullptr;

uint32_t QueryProcessorFeatures() {
  if (g_pfnQueryProcessorFeatures != nullptr) {
    return g_pfnQueryProcessorFeatures();
  }
  return __builtin_cpu_supports("sse2") ? 0x73 : 0x11;
}

}  // namespace QYSZorvik2JIT
