// Whether the process has had one thread only so far.
#pragma once

#include <sys/single_threaded.h>

namespace ZPlatform {

// True until a second thread starts; once one did it stays false. Inline: a
// lock that only this process's threads take may skip its atomic
// instructions while it holds, as the C library's allocator does.
inline bool IsSingleThreaded() { return __libc_single_threaded != 0; }

}  // namespace ZPlatform
