// The engine heap behind the memory hooks.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {

// Creates the engine heap once and points the memory hooks at it.
ZORVIK_API void InitializeHeap();
// Destroys the engine heap and points the hooks back at the standard allocator.
ZORVIK_API void FinalizeHeap();

}  // namespace SSystem
