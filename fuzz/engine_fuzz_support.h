// The engine started once for a fuzz target.
#pragma once

#include <sanitizer/lsan_interface.h>

#include "common/system/s_initialize.h"

namespace ZorvikFuzz {

// What the engine keeps from its start to the process's exit (the engine-wide
// mutex, its events, the HTTP session) is reachable only from engine heap
// memory when the target runs on the engine heap, and the leak checker does
// not look there: it is made with leak checking off.
inline void StartEngine() {
  __lsan_disable();
  SSystem::Initialize();
  __lsan_enable();
}

}  // namespace ZorvikFuzz
