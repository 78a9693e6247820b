// The engine heap behind the memory hooks.
#include "common/system/s_heap_memory.h"

namespace SSystem {

void InitializeHeap() {}

void FinalizeHeap() {}

}  // namespace SSystem
