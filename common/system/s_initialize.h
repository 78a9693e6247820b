// Counted start-up and shut-down of the engine.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {

// Only the first Initialize and the matching last Finalize do work.
ZORVIK_API void Initialize();
ZORVIK_API void Finalize();

}  // namespace SSystem
