// The processor features that compiled script code can use, as the
// environment's hardware requirements test them ("saturation" 0x2, "float"
// 0x10, "simd64" 0x20, "simd128" 0x40).
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2JIT {

// 0x73 when the processor has SSE2 (always on x86-64), else 0x11; through
// g_pfnQueryProcessorFeatures when it is set.
ZORVIK_API uint32_t QueryProcessorFeatures();
// Replaces the processor's answer (tests); null returns to it.
ZORVIK_API extern uint32_t (*g_pfnQueryProcessorFeatures)();

}  // namespace QYSZorvik2JIT
