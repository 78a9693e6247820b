// Counted start-up and shut-down of the engine.
#include "common/system/s_initialize.h"

#include "common/system/s_heap_memory.h"
#include "common/system/s_platform_services.h"

namespace SSystem {
namespace {

constexpr const char* kEngineVersion = "KeltoZKT 4.07";

int g_countInitialize = 0;

}  // namespace

void Initialize() {
  if (__atomic_add_fetch(&g_countInitialize, 1, __ATOMIC_ACQ_REL) != 1) {
    return;
  }
  Trace("SSystem::Initialize (%s)\n", kEngineVersion);
  InitializeHeap();
}

void Finalize() {
  if (__atomic_sub_fetch(&g_countInitialize, 1, __ATOMIC_ACQ_REL) != 0) {
    return;
  }
  Trace("SSystem::Finalize\n");
  FinalizeHeap();
}

}  // namespace SSystem
