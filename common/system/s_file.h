// SSystem::SFile, a file of the operating system, and the disk functions.
//
// Paths are UTF-16 with '/' or '\' separators ('\' becomes '/' at the system
// call). There are no drive letters: a path that begins with a letter and a
// ':' names a drive that does not exist, and every disk function fails for it.
#pragma once

#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"

namespace ZPlatform {
struct ReplacementFile;
}  // namespace ZPlatform

namespace SSystem {

// A file on a descriptor. "<stdin>" and "<stdout>" name the process's
// standard input and output. Path operations given to an SFile are relative
// to the file's own directory (QueryFileState keeps the interface's default).
class ZORVIK_API SFile : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SFile, SFileInterface)

 public:
  SFile() = default;
  SFile(const SFile&) = delete;
  SFile& operator=(const SFile&) = delete;
  ~SFile() override;

  // A new SFile opened with Open, or null.
  static SFile* NewOpenFile(const char16_t* path, unsigned flags);
  // A new SFile over handle, a descriptor already opened for the flags at
  // path: it closes the descriptor, and keeps path's text without copying it.
  // For openers that open relative to a directory they hold.
  static SFile* NewFromHandle(int handle, SString&& path, unsigned flags);

  // Opens path with the open flags (modeCreate, modeRead, modeWrite,
  // modeCreateDirectory, modeReplace; the share bits are kept but not
  // enforced). "<stdout>" needs modeWrite; "<stdin>" takes any flags. 0 on
  // success; 1 with the file left closed.
  //
  // With modeCreate, modeWrite and modeReplace the data goes into a new file
  // beside the path (with the permissions of the file it replaces), and the
  // file at the path stays as it was until Commit or Close moves the new one
  // over it. A path that names no regular file (a device, a pipe), or one
  // beside which no new file can be made, is written in place as without
  // modeReplace.
  virtual int Open(const char16_t* path, unsigned flags);
  // Closes the descriptor; path and flags stay. A file being written in
  // place of another is committed, or discarded when a write fell short.
  virtual void Close();
  // Closes the file; one written in place of another is flushed to the disk
  // and moved over it. 0 on success; 1 when a write fell short or any of
  // that failed, and the new file is then removed (the old one stays).
  int Commit();
  // Closes the file; one written in place of another is removed unused.
  void Discard();
  // The last-write time in local time; 1 when it cannot be read or set.
  virtual int GetFileTime(DATE_TIME* time);
  virtual int SetFileTime(const DATE_TIME* time);

  bool IsOpen() const { return m_hFile >= 0; }
  unsigned GetFlags() const { return m_nFlags; }
  const SString& GetPath() const { return m_strPath; }

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  // Reopened by path, else through its descriptor, with its own position
  // (the flags gain the share bits of its access and lose modeCreate); a file
  // without a position that cannot be reopened (a socket) gets a second
  // descriptor. Null when closed or when no copy has a position of its own.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;

  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  void ListFiles(SObjectArray<SString>& names, const char16_t* directory) override;
  void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) override;
  int RemoveFile(const char16_t* path) override;
  int CreateDirectory(const char16_t* path, unsigned flags) override;
  int RemoveDirectory(const char16_t* path) override;
  int RenameFile(const char16_t* oldPath, const char16_t* newPath) override;
  int GetFullPath(SString& out, const char16_t* path) override;

 private:
  SFile(int handle, SString path, unsigned flags);
  SString MakeFullPath(const char16_t* path) const;

  // Ends the writing of a replacement: commits it when commit is set and
  // every write went through, else removes it. True when it was committed.
  bool EndReplacement(bool commit);

  int m_hFile = -1;
  unsigned m_nFlags = 0;
  SString m_strPath;
  ZPlatform::ReplacementFile* m_pReplacement = nullptr;  // while written in place of another
  bool m_bWriteFellShort = false;
};

// Ends a file that a saver opened with modeReplace and deletes it. With
// result 0 a disk file written in place of another is committed, and the
// result becomes 1 when that fails; with any other result it is discarded,
// so the file at the path stays as it was. Other files are only deleted.
// Returns the result; a null file gives 1.
ZORVIK_API int FinishSavedFile(SFileInterface* file, int result);

// Fills state from the path's entry (a pattern with '*' or '?' in its last
// component matches names as MatchFileName does). 1 when nothing is found
// or a pattern matches more than one entry.
ZORVIK_API int QueryFileState(const char16_t* path, FILE_STATE* state);
// As QueryFileState for a system path (UTF-8, '/') relative to directory, a
// descriptor of ZPlatform::OpenDirectory.
ZORVIK_API int QueryFileStateIn(int directory, const char* path, FILE_STATE* state);
// True when QueryFileState finds exactly one entry.
ZORVIK_API bool IsExistingFile(const char16_t* path);
// Empty names, then append the entries of directory that are not
// directories (ListFiles) or that are ("." and ".." included), in the order
// the system reports them.
ZORVIK_API void ListFiles(SObjectArray<SString>& names, const char16_t* directory);
ZORVIK_API void ListDirectories(SObjectArray<SString>& names, const char16_t* directory);
ZORVIK_API int RemoveFile(const char16_t* path);
// One level.
ZORVIK_API int CreateDirectory(const char16_t* path);
// The directory must be empty.
ZORVIK_API int RemoveDirectory(const char16_t* path);
// Fails, leaving both, when newPath exists.
ZORVIK_API int RenameFile(const char16_t* oldPath, const char16_t* newPath);
// Creates the directory and every missing parent.
ZORVIK_API int MakeDirectories(const char16_t* path);
// out becomes a well-known directory: "Current", "Windows", "WindowsSystem",
// "WindowsStartMenu", "WindowsDesktop", "AppData", "UserDocuments",
// "UserMusic", "UserPictures", "UserVideos", "WindowsCommonStartMenu",
// "WindowsProgramFiles", "AppInstalled" (exact case). 1 for an unknown name
// or when the directory cannot be determined; out is then unchanged.
ZORVIK_API int GetDefaultDirectory(SString& out, const char16_t* name,
                                   const char16_t* applicationName);

}  // namespace SSystem
