// Private files over mkostemp, fsync and rename.
#include "linux/platform/pf_private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZPlatform {

namespace {

// Replaces a file whole: begin makes missing directories and a temporary file beside the target,
// write appends to it, and commit flushes it and renames it over the target, while discard drops
// it. A PrivateFile carries the descriptor and both paths between these calls.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Each missing level, from the top down, with mode 0700.
bool MakePrivateDirectories(const std::string& directory) {
  // Starting at 1 keeps a leading slash from making an empty level: "/a/b" gives "/a", then
  // "/a/b".
  for (size_t at = directory.find('/', 1);; at = directory.find('/', at + 1)) {
    const std::string level = directory.substr(0, at);
    if (!level.empty() && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (at == std::string::npos) {
      return true;
    }
  }
}

void SyncDirectory(const std::string& directory) {
  const int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    fsync(handle);
    close(handle);
  }
}

}  // namespace

bool BeginPrivateFile(const char* target, PrivateFile& out) {
  // Reset first, so that after a failed begin DiscardPrivateFile finds no descriptor and no name
  // to remove.
  out = PrivateFile{};
  if (target == nullptr || *target == 0) {
    return false;
  }
  out.target = target;
  if (!MakePrivateDirectories(DirectoryOf(out.target))) {
    return false;
  }
  // mkostemp creates the file with mode 0600 and fails rather than reuse a name.
  std::string name = out.target + ".XXXXXX";
  const int handle = mkostemp(name.data(), O_CLOEXEC);
  if (handle < 0) {
    return false;
  }
  out.file = handle;
  out.temporary = name;
  return true;
}

bool WritePrivateFile(PrivateFile& file, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size != 0) {
    // A write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t written = write(file.file, p, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    p += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CommitPrivateFile(PrivateFile& file) {
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  const bool synced = fsync(file.file) == 0;
  const bool closed = close(file.file) == 0;
  // Cleared even when close reports an error, so a later discard does not close a reused
  // descriptor number.
  file.file = -1;
  if (!synced || !closed || rename(file.temporary.c_str(), file.target.c_str()) != 0) {
    unlink(file.temporary.c_str());
    return false;
  }
  SyncDirectory(DirectoryOf(file.target));
  return true;
}

void DiscardPrivateFile(PrivateFile& file) {
  if (file.file >= 0) {
    close(file.file);
    file.file = -1;
  }
  if (!file.temporary.empty()) {
    unlink(file.temporary.c_str());
  }
}

}  // namespace ZPlatform
