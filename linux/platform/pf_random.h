// Random bytes from the kernel's generator, for tokens, challenges and
// generated passwords (never the engine's pseudo-random generator).
#pragma once

#include <cstddef>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Fills size bytes; waits only until the generator is seeded at boot. False
// when the kernel refuses (the bytes are then not to be used).
ZORVIK_API bool FillRandomBytes(void* buffer, size_t size);

}  // namespace ZPlatform
