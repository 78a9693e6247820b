// Platform services of the engine: debug trace (more services join here).
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {

// printf-style debug trace of at most 4095 characters; longer output is cut.
ZORVIK_API void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace SSystem
