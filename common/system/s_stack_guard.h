// How much native stack the calling thread has left: interpreters that recurse
// on the native stack test it before going one level deeper, so a script
// recursion ends with the language's exception instead of a crash.
#pragma once

#include <cstddef>

#include "common/system/zorvik_api.h"

namespace SSystem {

// Bytes between the caller's frame and the low end of the calling thread's
// stack (the bounds are read once per thread); SIZE_MAX when they cannot be
// read.
ZORVIK_API size_t GetRemainingStackBytes();

}  // namespace SSystem
