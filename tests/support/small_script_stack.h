// The stack of a thread that tests the native-stack guard: small enough that
// a recursion without end meets the guard before the call-depth cap, big
// enough that the guard lets calls run first. ThreadSanitizer's frames are
// several times larger than an ordinary build's.
#pragma once

#include <cstddef>

#include "common/system/s_limits.h"

namespace ZorvikTest {

#if defined(__SANITIZE_THREAD__)
inline constexpr size_t kSmallScriptStackBytes = SSystem::kMinScriptStackBytes * 8;
#else
inline constexpr size_t kSmallScriptStackBytes = SSystem::kMinScriptStackBytes * 2;
#endif

}  // namespace ZorvikTest
