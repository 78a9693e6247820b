// Thread identity for the engine's lock bookkeeping.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// The kernel id of the calling thread (never 0), cached per thread.
ZORVIK_API uint32_t CurrentThreadId();

}  // namespace ZPlatform
