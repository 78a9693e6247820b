// Files over POSIX descriptors, statx and directory streams.
#include "linux/platform/pf_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

namespace ZPlatform {
namespace {

// Turns POSIX descriptor, statx and directory calls into plain results: a descriptor or
// kClosedFile, a byte count, or a bool. The file opens take their mode from OpenFlags and refuse
// directories, by a check before or after the open; the reopen functions go through OpenFile and
// then compare device and inode. Queries by path and by descriptor meet in Statx, which fills
// FileInfo. A write first passes a per-thread fault counter that a test can arm. ResolvePath walks
// a path itself, one component at a time, from a queue into which link targets are fed.
int OpenFlags(unsigned access) {
  const bool read = (access & FILE_ACCESS_READ) != 0;
  const bool write = (access & FILE_ACCESS_WRITE) != 0;
  const int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  return mode | O_CLOEXEC | O_NOCTTY;
}

bool IsDirectoryDescriptor(int file) {
  struct stat status;
  return fstat(file, &status) == 0 && S_ISDIR(status.st_mode);
}

FileTime FromStatx(const statx_timestamp& time) { return {time.tv_sec, static_cast<int32_t>(time.tv_nsec)}; }

void FillInfo(const struct statx& status, FileInfo& info) {
  info.isDirectory = S_ISDIR(status.stx_mode);
  info.size = status.stx_size;
  info.permissions = status.stx_mode & 0777;
  info.lastAccess = FromStatx(status.stx_atime);
  info.lastWrite = FromStatx(status.stx_mtime);
  // The returned mask, not the requested one, tells whether the file system has a birth time. The
  // next line reads this flag, so it has to be set first.
  info.hasBirthTime = (status.stx_mask & STATX_BTIME) != 0;
  info.creation = FromStatx(info.hasBirthTime ? status.stx_btime : status.stx_ctime);
}

bool Statx(int directory, const char* path, int flags, FileInfo& info) {
  struct statx status;
  if (statx(directory, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
            &status) != 0) {
    return false;
  }
  FillInfo(status, info);
  return true;
}

// An inode number is unique only within its device, so both must agree. Two hard links to one file
// count as the same file.
bool SameFile(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// lstat does not follow a final link, so a dangling symbolic link at the target counts as existing
// and stops the rename.
bool Exists(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0;
}

bool IsDirectoryPath(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// For file systems without an atomic no-replace rename: a hard link fails
// when the target exists, so link-then-unlink keeps that promise for files.
bool RenameWithoutReplacing(const char* from, const char* to) {
  if (!IsDirectoryPath(from)) {
    if (link(from, to) == 0) {
      if (unlink(from) == 0) {
        return true;
      }
      // Both names lead to the file at this point. Taking the new one away again leaves a failed
      // rename as it began.
      unlink(to);
      return false;
    }
    if (errno == EEXIST) {
      return false;
    }
  }
  // Directories come straight here, since they cannot be hard-linked; files come when link failed
  // for a reason other than an existing target.
  return !Exists(to) && rename(from, to) == 0;
}

}  // namespace

int OpenFile(const char* path, unsigned access, bool create) {
  if (path == nullptr || *path == 0) {
    return kClosedFile;
  }
  int flags = OpenFlags(access);
  if (create) {
    flags |= O_CREAT | O_TRUNC;
  }
  int file;
  do {
    file = open(path, flags, 0666);
  } while (file < 0 && errno == EINTR);
  // A read-only open of a directory succeeds, so it has to be refused afterwards. errno is set
  // after close, which may change it.
  if (file >= 0 && IsDirectoryDescriptor(file)) {
    close(file);
    errno = EISDIR;
    return kClosedFile;
  }
  return file < 0 ? kClosedFile : file;
}

int OpenDirectory(const char* path) {
  if (path == nullptr || *path == 0) {
    return kClosedFile;
  }
  // O_PATH yields a descriptor that serves as a base for openat and fstatat but cannot be read or
  // listed; opening it needs no read permission on the directory.
  const int directory = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return directory < 0 ? kClosedFile : directory;
}

int OpenFileIn(int directory, const char* path, unsigned access) {
  if (path == nullptr || *path == 0) {
    return kClosedFile;
  }
  // Most files asked of a directory in a search are not there: a status
  // query answers that without making an open file of the system.
  struct stat status;
  if (fstatat(directory, path, &status, 0) != 0) {
    return kClosedFile;
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return kClosedFile;
  }
  // Should the name become a directory before the open, reading it fails as
  // reading a file removed after its open would: no second query for that.
  int file;
  do {
    file = openat(directory, path, OpenFlags(access), 0666);
  } while (file < 0 && errno == EINTR);
  return file < 0 ? kClosedFile : file;
}

int OpenFileBeneath(int directory, const char* path, unsigned access) {
  if (path == nullptr || *path == 0) {
    return kClosedFile;
  }
  // Zeroed as a whole because openat2 refuses a nonzero mode when O_CREAT is not among the flags.
  open_how how{};
  how.flags = static_cast<uint64_t>(OpenFlags(access));
  // The kernel enforces the limit at each step of its own walk, symbolic links included, so no
  // separate check of the path text is needed.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long file;
  do {
    file = syscall(SYS_openat2, directory, path, &how, sizeof how);
  } while (file < 0 && errno == EINTR);
  if (file < 0) {
    return kClosedFile;
  }
  const int opened = static_cast<int>(file);
  if (IsDirectoryDescriptor(opened)) {
    close(opened);
    errno = EISDIR;
    return kClosedFile;
  }
  return opened;
}

int ReopenFile(int file, const char* path, unsigned access) {
  int again = OpenFile(path, access, false);
  // Compared after the open, so the check covers the file really obtained and not whatever the
  // path named a moment earlier.
  if (again != kClosedFile && !SameFile(file, again)) {
    close(again);
    return kClosedFile;
  }
  return again;
}

int ReopenDescriptor(int file, unsigned access) {
  // The prefix takes 14 characters, an int at most 11 and the terminator 1: 26 of the 32.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  return ReopenFile(file, path, access);
}

int DuplicateFile(int file) {
  // Sets close-on-exec in the same step as the copy; plain dup would clear it.
  const int copy = fcntl(file, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? kClosedFile : copy;
}

int DuplicateStandardInput() { return DuplicateFile(STDIN_FILENO); }
int DuplicateStandardOutput() { return DuplicateFile(STDOUT_FILENO); }

void CloseFile(int file) {
  if (file >= 0) {
    close(file);
  }
}

unsigned ReadFile(int file, void* buffer, unsigned size) {
  ssize_t got;
  do {
    got = read(file, buffer, size);
  } while (got < 0 && errno == EINTR);
  // 0 stands for both end of file and an error, and a short count is passed on as it is.
  return got < 0 ? 0 : static_cast<unsigned>(got);
}

namespace {

// The writes still to go before the armed one, and whether it failed.
struct WriteFault {
  unsigned countdown = 0;
  bool failed = false;
};
// Per thread, so HasInjectedWriteFailed has to be asked on the thread that called FailNthWrite.
thread_local WriteFault t_writeFault;

}  // namespace

void FailNthWrite(unsigned count) { t_writeFault = {count, false}; }

bool HasInjectedWriteFailed() { return t_writeFault.failed; }

bool TakeInjectedWriteFault() {
  WriteFault& fault = t_writeFault;
  // Armed with 3, two calls count down to 2 and 1 and the third reaches 0 and fails. The zero test
  // comes first because decrementing a disarmed counter would wrap around and arm it.
  if (fault.countdown == 0 || --fault.countdown != 0) {
    return false;
  }
  fault.failed = true;
  errno = ENOSPC;
  return true;
}

unsigned WriteFile(int file, const void* data, unsigned size) {
  // size is tested first, so an empty write does not use up a count.
  if (size != 0 && TakeInjectedWriteFault()) {
    return 0;
  }
  ssize_t put;
  do {
    put = write(file, data, size);
  } while (put < 0 && errno == EINTR);
  return put < 0 ? 0 : static_cast<unsigned>(put);
}

bool SeekFile(int file, int64_t offset, int origin, uint64_t* position) {
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  const off_t result = lseek(file, static_cast<off_t>(offset), whence);
  if (result < 0) {
    return false;
  }
  *position = static_cast<uint64_t>(result);
  return true;
}

bool GetFileLength(int file, uint64_t* length) {
  struct stat status;
  if (fstat(file, &status) != 0) {
    return false;
  }
  *length = static_cast<uint64_t>(status.st_size);
  return true;
}

bool TruncateFile(int file, uint64_t length) {
  // off_t is signed: a larger length would turn negative in the cast below.
  if (length > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  int result;
  do {
    result = ftruncate(file, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

static_assert(kWorkingDirectory == AT_FDCWD, "the working directory's descriptor");

bool QueryPath(const char* path, FileInfo& info) { return QueryPathIn(AT_FDCWD, path, info); }

bool QueryPathIn(int directory, const char* path, FileInfo& info) {
  return path != nullptr && *path != 0 && Statx(directory, path, 0, info);
}

// With AT_EMPTY_PATH the empty path makes statx describe the descriptor itself.
bool QueryFile(int file, FileInfo& info) { return Statx(file, "", AT_EMPTY_PATH, info); }

bool SetFileWriteTime(int file, const FileTime& time) {
  // The first element is the access time, which UTIME_OMIT leaves alone; the second is the write
  // time.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), time.nanoseconds}};
  return futimens(file, times) == 0;
}

bool ListDirectory(const char* path, std::vector<DirectoryEntry>& entries) {
  return ListDirectoryIn(AT_FDCWD, path, entries);
}

bool ListDirectoryIn(int base, const char* path, std::vector<DirectoryEntry>& entries) {
  const int directory = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return false;
  }
  DIR* stream = fdopendir(directory);
  // A successful fdopendir takes over the descriptor, and closedir then closes it; only after a
  // failure must it be closed here.
  if (stream == nullptr) {
    close(directory);
    return false;
  }
  while (const dirent* entry = readdir(stream)) {
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems do not report a type, and a link needs its target looked at; other entries
    // cost no extra query. A dangling link is listed as no directory.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat status;
      isDirectory = fstatat(directory, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    // Appends without clearing, so entries already in the vector stay.
    entries.push_back({entry->d_name, isDirectory});
  }
  closedir(stream);
  return true;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool CreateDirectory(const char* path) { return mkdir(path, 0777) == 0; }

bool RemoveDirectory(const char* path) { return rmdir(path) == 0; }

bool RenameFile(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return true;
  }
  // File systems that lack the flag answer EINVAL, kernels that lack the call ENOSYS. Moving a
  // directory into itself gives EINVAL too, and the plain rename then refuses it again.
  if (errno == EINVAL || errno == ENOSYS) {
    return RenameWithoutReplacing(from, to);
  }
  return false;
}

bool GetCurrentDirectory(std::string& out) {
  char buffer[4096];
  if (getcwd(buffer, sizeof(buffer)) == nullptr) {
    return false;
  }
  out = buffer;
  return true;
}

namespace {

// As the kernel counts: more links than this on one path are taken for a loop.
constexpr int kMaxSymbolicLinks = 40;

// Puts the components of path, in order, before those already waiting: "a//b/" pushed onto c gives
// a, b, c. Empty components are dropped.
void PushComponents(std::deque<std::string>& pending, const std::string& path) {
  std::deque<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (end > start) {
      components.emplace_back(path, start, end - start);
    }
    start = end + 1;
  }
  pending.insert(pending.begin(), components.begin(), components.end());
}

// path must contain a '/', or erase throws; a nonempty resolved begins with one. "/a" becomes "",
// the root.
void RemoveLastComponent(std::string& path) { path.erase(path.rfind('/')); }

bool ReadLinkTarget(const std::string& link, std::string& target) {
  char buffer[4096];
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  // readlink cuts a long target silently, so a full buffer counts as failure. Refusing an empty
  // target lets ResolvePath look at target[0].
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
    return false;
  }
  target.assign(buffer, static_cast<size_t>(length));
  return true;
}

}  // namespace

bool ResolvePath(const char* path, std::string& resolved) {
  // resolved holds the path walked so far without its final '/' ("" is the
  // root); none of its components is a symbolic link.
  resolved.clear();
  if (path == nullptr || *path == 0) {
    return false;
  }
  std::deque<std::string> pending;
  PushComponents(pending, path);
  if (*path != '/') {
    std::string directory;
    if (!GetCurrentDirectory(directory)) {
      return false;
    }
    // Pushed second because it goes in front: "x/y" taken from /srv/data waits as srv, data, x, y.
    PushComponents(pending, directory);
  }
  int links = 0;
  while (!pending.empty()) {
    std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") {
      continue;
    }
    if (component == "..") {
      // At the root ".." stays there. Elsewhere the last component is no link, so cutting it off
      // gives the true parent.
      if (!resolved.empty()) {
        RemoveLastComponent(resolved);
      }
      continue;
    }
    const std::string candidate = resolved + "/" + component;
    struct stat status;
    if (lstat(candidate.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      resolved = candidate;
      continue;
    }
    std::string target;
    if (++links > kMaxSymbolicLinks || !ReadLinkTarget(candidate, target)) {
      resolved.clear();
      return false;
    }
    // A relative target continues from resolved, still the directory holding the link: /a/l with
    // target ../b drops a and ends at /b.
    if (target[0] == '/') {
      resolved.clear();
    }
    PushComponents(pending, target);
  }
  if (resolved.empty()) {
    resolved = "/";
  }
  return true;
}

bool LocalTimeToEpoch(int year, int month, int day, int hour, int minute, int second,
                      int64_t& seconds) {
  tzset();
  tm parts = {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // Lets the library decide whether summer time applies on that date.
  parts.tm_isdst = -1;
  errno = 0;
  const time_t moment = mktime(&parts);
  // -1 is also the valid moment one second before the epoch, so errno, cleared above, tells the
  // two apart.
  if (moment == static_cast<time_t>(-1) && errno != 0) {
    return false;
  }
  seconds = moment;
  return true;
}

}  // namespace ZPlatform
