// SSystem::SFileDomainInterface: a file view confined to a range of another
// file.
#pragma once

#include "common/system/s_file_interface.h"

namespace SSystem {

// Positions the view reports are relative to start. In growing mode (flags
// bit modeCreate) writes and seeks past the end extend the view; otherwise
// reads, writes and seeks stay inside [start, start + length).
class ZORVIK_API SFileDomainInterface : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SFileDomainInterface, SFileInterface)

 public:
  SFileDomainInterface() = default;
  // file may be null; the view deletes it when owned.
  SFileDomainInterface(SFileInterface* file, bool owned, unsigned flags, uint64_t start,
                       uint64_t length);
  SFileDomainInterface(const SFileDomainInterface&) = delete;
  SFileDomainInterface& operator=(const SFileDomainInterface&) = delete;
  ~SFileDomainInterface() override;

  SFileInterface* GetFile() const { return m_pFile; }
  uint64_t GetStart() const { return m_nStart; }
  bool IsGrowing() const { return (m_nFlags & modeCreate) != 0; }

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  // A view of the same range over the file's duplicate (which may be null),
  // owning it; an empty view without a file.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  // origin 0, 1, 2 as usual; any other origin takes offset as a position of
  // the underlying file. A target before the view stops at its start.
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  // Growing mode only (else 1): cuts the file and the view at the position.
  int SetEndOfFile() override;

 protected:
  // The view's end in the file, saturated at 64 bits.
  uint64_t End() const;
  // Bytes between the file's position and the end (0 when at or past it).
  uint64_t Remaining() const;

  SFileInterface* m_pFile = nullptr;
  bool m_bOwned = false;
  unsigned m_nFlags = 0;
  uint64_t m_nStart = 0;
  uint64_t m_nLength = 0;
};

}  // namespace SSystem
