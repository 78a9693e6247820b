// SSystem::SFileInterface: a seekable file that is an opener and an input
// and output stream at once.
#pragma once

#include "common/system/s_file_opener.h"
#include "common/system/s_stream.h"

namespace SSystem {

// The input- and output-stream parts are sub-objects of their own: casting a
// file to SInputStream or SOutputStream (or DynamicCast with their records)
// gives that sub-object, any other record of the chain the file itself. The
// sub-objects answer class questions for the whole file.
//
// Lengths and positions are 64-bit; a file that cannot seek answers 0 for
// Seek, GetPosition and GetLength and 1 for SetEndOfFile.
class ZORVIK_API SFileInterface : public SFileOpener, public SInputStream, public SOutputStream {
  VKL_DECLARE_RUNTIME_CLASS(SFileInterface, SFileOpener, SInputStream, SOutputStream)

 public:
  enum { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

  SFileInterface() = default;
  SFileInterface(const SFileInterface&) = default;
  SFileInterface& operator=(const SFileInterface&) = default;

  using SFileOpener::operator new;
  using SFileOpener::operator delete;
  const char* GetClassName() const override;

  // Opening by path, when no particular opener is asked: the default
  // environment (when it refuses a write and does not accept writing
  // anywhere, the result is null), then the default URL opener, then a
  // plain disk file.
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  // The same order for callers that hold no file: a new file owned by the
  // caller, or null.
  static SFileInterface* OpenDefaultFile(const char16_t* path, unsigned flags);
  // Forwarded to the default URL opener; without one false, 1, 1 and 1.
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, FILE_STATE* state) override;
  int RemoveFile(const char16_t* path) override;
  int RenameFile(const char16_t* oldPath, const char16_t* newPath) override;
  // Empty names, then ask the default URL opener.
  void ListFiles(SObjectArray<SString>& names, const char16_t* directory) override;
  void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) override;

  virtual SFileInterface* GetFileInterface() { return this; }
  // A new, independent file over the same data, owned by the caller; null
  // when that is not possible.
  virtual SFileInterface* Duplicate() = 0;
  virtual bool IsSeekable() = 0;
  virtual uint64_t GetLength() = 0;
  // origin: SeekBegin, SeekCurrent or SeekEnd. Returns the new position.
  virtual uint64_t Seek(int64_t offset, int origin) = 0;
  virtual uint64_t GetPosition() = 0;
  // Cuts the file at the current position.
  virtual int SetEndOfFile() = 0;

  SInputStream* GetInputStream() { return this; }
  SOutputStream* GetOutputStream() { return this; }
};

// The target of a seek in a memory file: origin SeekCurrent adds the
// position, SeekEnd the length, others take the offset. Below 0 gives 0;
// beyond 64 bits saturates.
ZORVIK_API uint64_t SeekTarget(int64_t offset, int origin, uint64_t position, uint64_t length);
// The same, with a target past the length cut to the length.
inline uint64_t ClampedSeekTarget(int64_t offset, int origin, uint64_t position, uint64_t length) {
  const uint64_t target = SeekTarget(offset, origin, position, length);
  return target < length ? target : length;
}

}  // namespace SSystem
