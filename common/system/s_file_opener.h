// Openers: objects that open, test, list, remove and rename paths; the open
// flags, the file-state record, and how a path finds the opener that holds it.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_platform_services.h"

namespace SSystem {

class SString;
class SFileInterface;
class SEnvironmentInterface;

// Bits of the flags argument of OpenFile.
enum : unsigned {
  modeCreate = 0x01,           // create, replacing an existing file (else it must exist)
  modeRead = 0x02,
  modeWrite = 0x04,
  shareRead = 0x10,            // others may read while it is open
  shareWrite = 0x20,           // others may write while it is open
  modeCreateDirectory = 0x80,  // with modeCreate: create the missing directories first
  // With modeCreate and modeWrite, for files written whole: a disk file is
  // written as a new file beside the path, which takes the path's place only
  // when it is closed after every write went through (see SFile).
  modeReplace = 0x100,
};

// What QueryFileState reports about a path. Scripts exchange it as one block
// of 64 bytes in member order.
struct FILE_STATE {
  enum : uint32_t {
    VALID_ATTRIBUTES = 0x01,
    VALID_SIZE = 0x02,
    VALID_LAST_ACCESS = 0x10,
    VALID_LAST_WRITE = 0x20,
    VALID_CREATION = 0x40,
  };
  enum : uint32_t {
    ATTRIBUTE_OWNER_RWX = 0x1C0,       // set for every entry found on disk
    ATTRIBUTE_DIRECTORY = 0x80000000,
  };

  uint32_t flags;       // VALID_... bits: which members hold values
  uint32_t attributes;  // ATTRIBUTE_... bits
  uint64_t size;
  DATE_TIME timeLastAccess;  // local times
  DATE_TIME timeLastWrite;
  DATE_TIME timeCreation;
};
static_assert(sizeof(FILE_STATE) == 64, "scripts exchange the record as 64 bytes");

// Path operations. Results: 0 success and 1 failure for int, null on failure
// for new files (owned by the caller). Openers are SObjects so that weak
// references can hold them.
class ZORVIK_API SFileOpener : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(SFileOpener, SObject)

 public:
  virtual SFileInterface* OpenFile(const char16_t* path, unsigned flags) = 0;
  virtual bool IsExistingFile(const char16_t* path) = 0;
  virtual int QueryFileState(const char16_t* path, FILE_STATE* state) = 0;
  // Store the bare names of the directory's entries: ListFiles those that
  // are not directories, ListDirectories the directories.
  virtual void ListFiles(SObjectArray<SString>& names, const char16_t* directory) = 0;
  virtual void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) = 0;
  // The following answer 1 here.
  virtual int RemoveFile(const char16_t* path);
  // flags is passed on unchanged by forwarding openers; the disk ignores it.
  virtual int CreateDirectory(const char16_t* path, unsigned flags);
  virtual int RemoveDirectory(const char16_t* path);
  virtual int RenameFile(const char16_t* oldPath, const char16_t* newPath);
  // out becomes the full path under which this opener reaches path.
  virtual int GetFullPath(SString& out, const char16_t* path);
};

// How path resolution reaches the two layers built on top of the files: the
// default environment and the default URL opener. Their owners fill this
// record in; every member is null until then and a null member skips its
// step, so paths open as plain disk files before the engine starts.
struct FILE_RESOLVER {
  // The default environment, or null while there is none. The other
  // environment members are called only with what this returned.
  SEnvironmentInterface* (*pfnDefaultEnvironment)();
  SFileInterface* (*pfnOpenFile)(SEnvironmentInterface* environment, const char16_t* path,
                                 unsigned flags);
  bool (*pfnCanOpenAllFileForWriting)(SEnvironmentInterface* environment);
  SFileOpener* (*pfnGetCurrentOpener)(SEnvironmentInterface* environment);
  int (*pfnGetOpenerCount)(SEnvironmentInterface* environment);
  SFileOpener* (*pfnGetOpener)(SEnvironmentInterface* environment, int index);

  // The default URL opener, set by the engine's start-up; and its scheme
  // lookup: the index of the registered scheme that begins path, -1 for none.
  SFileOpener* pURLOpener;
  int (*pfnFindScheme)(const char16_t* path);
};
ZORVIK_API extern FILE_RESOLVER g_fileResolver;

// The default environment, or null.
ZORVIK_API SEnvironmentInterface* GetDefaultEnvironment();

// The opener that has the file: unless path begins with a registered
// scheme, the default environment's current opener, then (unless
// currentOnly) its openers in order; then the default URL opener; else null.
ZORVIK_API SFileOpener* FindFileOpener(const char16_t* path, bool currentOnly);
// The full path of path in the opener that FindFileOpener finds, else in the
// default URL opener; without one, path itself (result 0).
ZORVIK_API int GetFullPathOfFile(SString& out, const char16_t* path);
// Whether path begins with a URL scheme: an ASCII letter, then letters,
// digits, '+', '-' or '.', then "://". Such a path is never a disk path.
ZORVIK_API bool HasURLScheme(const char16_t* path);
// Wildcard test of a listed name against a pattern ('*' and '?', ASCII
// letters folded, except that the character after a '*' is searched for
// exactly; "*.*" matches names without a dot, "abc.*" matches "abc").
ZORVIK_API bool MatchFileName(const char16_t* pattern, const char16_t* name);

}  // namespace SSystem
