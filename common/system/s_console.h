// The engine's console objects: synchronised buffered files over the
// process's standard output and input.
#pragma once

#include "common/system/s_buffered_file.h"

namespace ZorvikGL {

// Exist from load to exit without a file until AttachConsoleFiles.
ZORVIK_API extern SSystem::SSyncBufferedFile cout;
ZORVIK_API extern SSystem::SSyncBufferedFile cin;

// Wraps an SFile opened on "<stdout>" (write) in cout and one on "<stdin>"
// (read) in cin, both owned, whether or not they opened (a process without
// one of them then reads or writes nothing there).
ZORVIK_API void AttachConsoleFiles();
// Flushes both and detaches their files.
ZORVIK_API void DetachConsoleFiles();

}  // namespace ZorvikGL
