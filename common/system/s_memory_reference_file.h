// SSystem::SMemoryReferenceFile: a file over a memory block its caller owns.
#pragma once

#include "common/system/s_file_interface.h"

namespace SSystem {

// Reads and writes stay inside the block, which never grows and is never
// freed by the file. Path operations are the file interface's defaults.
class ZORVIK_API SMemoryReferenceFile : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SMemoryReferenceFile, SFileInterface)

 public:
  SMemoryReferenceFile() = default;
  SMemoryReferenceFile(void* data, unsigned length) : m_pData(data), m_nLength(length) {}

  // Sets the block; the position is kept.
  virtual void AttachMemory(void* data, unsigned length);

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  // A file over the same block at the same position.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  // Clamped to the block: below 0 gives 0, past the length the length.
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  // 1 when the position is past the length; else the length becomes it.
  int SetEndOfFile() override;

 private:
  // How many of size bytes lie between the position and the length.
  unsigned Available(unsigned size) const;

  void* m_pData = nullptr;
  unsigned m_nLength = 0;
  unsigned m_nPosition = 0;
};

}  // namespace SSystem
