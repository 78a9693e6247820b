// Files that hold secrets: written whole into a new file that only the owner
// may read or write, then moved over the old one in one step, so a save that
// fails half-way leaves the previous file as it was.
#pragma once

#include <cstddef>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// A file being written in place of another.
struct PrivateFile {
  int file = -1;         // the descriptor of the new file
  std::string temporary; // its path, beside the target
  std::string target;
};

// Creates a new file with mode 0600 in the target's directory, making missing
// directories with mode 0700 first. False when that fails.
ZORVIK_API bool BeginPrivateFile(const char* target, PrivateFile& out);
// Writes all of data: false when any of it could not be written.
ZORVIK_API bool WritePrivateFile(PrivateFile& file, const void* data, size_t size);
// Flushes the new file to the disk and moves it over the target (replacing
// it). False when that fails; the new file is then removed and the target
// left as it was.
ZORVIK_API bool CommitPrivateFile(PrivateFile& file);
// Closes and removes the new file; the target stays as it was.
ZORVIK_API void DiscardPrivateFile(PrivateFile& file);

}  // namespace ZPlatform
