// Files written in place of another: the data goes into a new file beside
// the target, which is moved over the target in one step only once it is
// complete and on the disk, so a write that fails half-way (a full disk)
// leaves the previous file as it was.
#pragma once

#include <cstddef>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// A file being written in place of another.
struct ReplacementFile {
  int file = -1;          // the descriptor of the new file
  std::string temporary;  // its path, beside the target
  std::string target;     // the path it will take
};

// For files that hold secrets: the new file gets mode 0600, and missing
// directories are made with mode 0700. False when that fails.
ZORVIK_API bool BeginPrivateFile(const char* target, ReplacementFile& out);
// For other files: the new file gets the permissions of the file it
// replaces, or 0666 less the umask when there is none. A symbolic link at
// target stays: the file it names is the one replaced. The directory must
// exist. False when the new file cannot be made, or when target is no
// regular file (a device, a pipe): such a file is written as it is.
ZORVIK_API bool BeginReplacementFile(const char* target, ReplacementFile& out);
// Writes all of data: false when any of it could not be written.
ZORVIK_API bool WriteReplacementFile(ReplacementFile& file, const void* data, size_t size);
// Flushes the new file to the disk and moves it over the target (replacing
// it). False when that fails; the new file is then removed and the target
// left as it was.
ZORVIK_API bool CommitReplacementFile(ReplacementFile& file);
// Closes and removes the new file; the target stays as it was.
ZORVIK_API void DiscardReplacementFile(ReplacementFile& file);

}  // namespace ZPlatform
