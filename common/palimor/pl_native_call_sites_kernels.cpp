// Palimor::PLStructureKernel: the registry of structure kernels.
#include "common/palimor/pl_native_call_sites_kernels.h"

#include <atomic>

namespace Palimor {

namespace {

// A handful of methods have kernels; a full registry ignores more.
constexpr int kKernels = 16;
std::atomic<const PLStructureKernel*> g_kernels[kKernels];

}  // namespace

void RegisterStructureKernel(const PLStructureKernel* kernel) {
  for (std::atomic<const PLStructureKernel*>& slot : g_kernels) {
    const PLStructureKernel* expected = nullptr;
    if (slot.compare_exchange_strong(expected, kernel, std::memory_order_acq_rel) ||
        expected->pfnNative == kernel->pfnNative) {
      return;
    }
  }
}

const PLStructureKernel* FindStructureKernel(PLStructureKernel::NativeCallback native) {
  for (const std::atomic<const PLStructureKernel*>& slot : g_kernels) {
    const PLStructureKernel* kernel = slot.load(std::memory_order_acquire);
    if (kernel == nullptr) {
      return nullptr;
    }
    if (kernel->pfnNative == native) {
      return kernel;
    }
  }
  return nullptr;
}

}  // namespace Palimor
