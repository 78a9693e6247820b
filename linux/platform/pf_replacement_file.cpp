// Replacement files over open with O_EXCL, fsync and rename.
#include "linux/platform/pf_replacement_file.h"

#include "linux/platform/pf_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZPlatform {

namespace {

// Tries for a name of its own beside a target: a random suffix almost never
// meets an existing file, and O_EXCL never takes one over.
constexpr int kNameAttempts = 100;

// The part before the last slash: "/x/a" gives "/x", "/a" gives "/", and a bare "a" gives "." for
// the working directory.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Each missing level, from the top down, with mode 0700.
bool MakePrivateDirectories(const std::string& directory) {
  // For "/a/b" the passes make "/a", then "/a/b" when no further slash is found. The search starts
  // at 1 so that the root's slash does not yield an empty level. Levels that already exist keep
  // their mode.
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

// A rename is recorded in the directory, so the directory needs its own flush to make the new name
// last through a crash. Failures are ignored because the file is already in place by then.
void SyncDirectory(const std::string& directory) {
  const int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    fsync(handle);
    close(handle);
  }
}

// A new file named target + "." + six random letters and digits, created
// with mode (less the umask).
bool CreateFileBeside(const std::string& target, mode_t mode, ReplacementFile& out) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return false;
    }
    std::string name = target + ".";
    for (unsigned char r : random) {
      // The array has 62 characters and a terminating 0, which the subtraction leaves out. A byte
      // of 63 gives index 1, the letter b.
      name += kLetters[r % (sizeof kLetters - 1)];
    }
    const int handle = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (handle >= 0) {
      out.file = handle;
      out.temporary = std::move(name);
      return true;
    }
    // A taken name or an interrupted open leads to another attempt with fresh random letters;
    // other errors would only repeat.
    if (errno != EEXIST && errno != EINTR) {
      return false;
    }
  }
  return false;
}

}  // namespace

bool BeginPrivateFile(const char* target, ReplacementFile& out) {
  out = ReplacementFile{};
  if (target == nullptr || *target == 0) {
    return false;
  }
  out.target = target;
  // The directories must exist before the file can be created in them. On failure no descriptor or
  // temporary name is left in out.
  return MakePrivateDirectories(DirectoryOf(out.target)) && CreateFileBeside(out.target, 0600, out);
}

bool BeginReplacementFile(const char* target, ReplacementFile& out) {
  out = ReplacementFile{};
  if (target == nullptr || *target == 0) {
    return false;
  }
  out.target = target;
  struct stat link;
  // A rename over a link would replace the link itself, so the resolved path becomes the target.
  // The new file then also lies beside the real one, as rename works only within one file system.
  if (lstat(target, &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(target, resolved) != nullptr) {
      out.target = resolved;
    }
  }
  struct stat old;
  const bool replacing = stat(out.target.c_str(), &old) == 0;
  // A device, pipe or socket is no document to replace: it is written as it is.
  if ((replacing && !S_ISREG(old.st_mode)) || !CreateFileBeside(out.target, 0666, out)) {
    return false;
  }
  // The umask has already cut the mode given to open, so the old bits are set explicitly. The mask
  // drops the file type: 0100644 becomes 0644.
  if (replacing && fchmod(out.file, old.st_mode & 07777) != 0) {
    DiscardReplacementFile(out);
    return false;
  }
  return true;
}

bool WriteReplacementFile(ReplacementFile& file, const void* data, size_t size) {
  if (size != 0 && TakeInjectedWriteFault()) {
    return false;
  }
  const auto* p = static_cast<const unsigned char*>(data);
  while (size != 0) {
    const ssize_t written = write(file.file, p, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write that moves nothing counts as a failure, otherwise the loop might never end. The file
    // stays open after a false result, and the caller still has to discard it.
    if (written <= 0) {
      return false;
    }
    p += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CommitReplacementFile(ReplacementFile& file) {
  // The data is flushed before the rename, so the target's name never points at contents that are
  // not yet on the disk. The close runs even when the flush failed, so the descriptor is not
  // leaked.
  const bool synced = fsync(file.file) == 0;
  const bool closed = close(file.file) == 0;
  file.file = -1;
  if (!synced || !closed || rename(file.temporary.c_str(), file.target.c_str()) != 0) {
    unlink(file.temporary.c_str());
    file.temporary.clear();
    return false;
  }
  file.temporary.clear();
  SyncDirectory(DirectoryOf(file.target));
  return true;
}

// Works in any state: the descriptor and the name are reset once dealt with, so a second call, or
// one after a commit, does nothing.
void DiscardReplacementFile(ReplacementFile& file) {
  if (file.file >= 0) {
    close(file.file);
    file.file = -1;
  }
  if (!file.temporary.empty()) {
    unlink(file.temporary.c_str());
    file.temporary.clear();
  }
}

}  // namespace ZPlatform
