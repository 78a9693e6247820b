// Files: descriptors, directory entries and file times over POSIX. Paths are
// UTF-8 with '/' separators; every descriptor opened here is closed in
// programs the engine starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

constexpr int kClosedFile = -1;

enum : unsigned { FILE_ACCESS_READ = 0x1, FILE_ACCESS_WRITE = 0x2 };

// Opens a file (never a directory) with the access bits; create makes a new
// file or empties an existing one. kClosedFile on failure.
ZORVIK_API int OpenFile(const char* path, unsigned access, bool create);
// A directory held for opening files relative to it (no access to its
// entries of its own); kClosedFile when path names no directory.
ZORVIK_API int OpenDirectory(const char* path);
// As OpenFile without create, for a path relative to a directory that
// OpenDirectory gave. A missing file costs one status query, not an open.
ZORVIK_API int OpenFileIn(int directory, const char* path, unsigned access);
// As OpenFileIn, but the path may not resolve outside directory: an
// absolute path, a ".." above it or a symbolic link leading out fails.
ZORVIK_API int OpenFileBeneath(int directory, const char* path, unsigned access);
// Opens path again with its own position, but only while path still names
// the file that file has open (same device and inode). kClosedFile otherwise.
ZORVIK_API int ReopenFile(int file, const char* path, unsigned access);
// Opens the file that file has open again, with its own position, through
// the process's descriptor table: it holds when the path has gone or names
// another file now. kClosedFile where that cannot be done (sockets).
ZORVIK_API int ReopenDescriptor(int file, unsigned access);
// A second descriptor that shares file's position.
ZORVIK_API int DuplicateFile(int file);
// Descriptors of the process's standard input and output.
ZORVIK_API int DuplicateStandardInput();
ZORVIK_API int DuplicateStandardOutput();
ZORVIK_API void CloseFile(int file);

// One system read or write (retried only when a signal interrupts it);
// the byte count, 0 on error.
ZORVIK_API unsigned ReadFile(int file, void* buffer, unsigned size);
ZORVIK_API unsigned WriteFile(int file, const void* data, unsigned size);

// Fault injection, for tests of what a failed write leaves behind: the
// count-th file write of the calling thread from now on (WriteFile and
// WriteReplacementFile; 1 is the next one) writes nothing and fails as on a
// full disk (ENOSPC); the writes after it go through again. 0 disarms.
ZORVIK_API void FailNthWrite(unsigned count);
// Whether the write that FailNthWrite armed has failed.
ZORVIK_API bool HasInjectedWriteFailed();
// For the file writers of this layer: true when this write is the one to
// fail (errno is then ENOSPC).
bool TakeInjectedWriteFault();
// origin 0 from the start, 1 from the position, 2 from the end.
ZORVIK_API bool SeekFile(int file, int64_t offset, int origin, uint64_t* position);
ZORVIK_API bool GetFileLength(int file, uint64_t* length);
ZORVIK_API bool TruncateFile(int file, uint64_t length);

struct FileTime {
  int64_t seconds;      // since the epoch, UTC
  int32_t nanoseconds;
};

struct FileInfo {
  bool isDirectory;
  uint64_t size;
  // The nine permission bits (owner, group, others: read, write, execute).
  uint32_t permissions;
  FileTime lastAccess;
  FileTime lastWrite;
  // The birth time where the file system records it; else the change time
  // stands in (hasBirthTime false).
  FileTime creation;
  bool hasBirthTime;
};

// The working directory where a directory descriptor is taken.
constexpr int kWorkingDirectory = -100;

// Follows symbolic links.
ZORVIK_API bool QueryPath(const char* path, FileInfo& info);
// As QueryPath for a path relative to directory (a descriptor of
// OpenDirectory, or kWorkingDirectory).
ZORVIK_API bool QueryPathIn(int directory, const char* path, FileInfo& info);
ZORVIK_API bool QueryFile(int file, FileInfo& info);
// Sets the last-write time and leaves the last-access time.
ZORVIK_API bool SetFileWriteTime(int file, const FileTime& time);

struct DirectoryEntry {
  std::string name;
  bool isDirectory;  // after following a symbolic link
};

// Every entry of the directory in the order the system reports them,
// including "." and "..".
ZORVIK_API bool ListDirectory(const char* path, std::vector<DirectoryEntry>& entries);
// As ListDirectory for a path relative to directory (see QueryPathIn).
ZORVIK_API bool ListDirectoryIn(int directory, const char* path, std::vector<DirectoryEntry>& entries);

ZORVIK_API bool RemoveFile(const char* path);
ZORVIK_API bool CreateDirectory(const char* path);
// The directory must be empty.
ZORVIK_API bool RemoveDirectory(const char* path);
// Moves a file or directory; fails, changing nothing, when to exists.
ZORVIK_API bool RenameFile(const char* from, const char* to);
ZORVIK_API bool GetCurrentDirectory(std::string& out);
// The absolute path that path names as the system would follow it now,
// without "." and ".." components: each existing symbolic link along it is
// replaced by its target (a dangling one too, so the result is where a new
// file would be made), and the part that does not exist is kept as written.
// A relative path is taken from the working directory. False, with resolved
// empty, for an empty path, a loop of symbolic links or a working directory
// that cannot be read.
ZORVIK_API bool ResolvePath(const char* path, std::string& resolved);

// The moment of a local calendar time in the zone that TZ names now; false
// when it cannot be represented.
ZORVIK_API bool LocalTimeToEpoch(int year, int month, int day, int hour, int minute, int second,
                                 int64_t& seconds);

}  // namespace ZPlatform
