// SSystem::SChunkFile: the engine's chunk container, a file view that follows
// the chunk being read or written.
//
// Layout (little-endian, no padding anywhere):
//   file header, 64 bytes: signature "Kelto" 1A 00 00 (8), file type id u32,
//     reserved u32 (written 0, not checked), description (48 bytes, zero
//     padded, cut at 48 without terminator);
//   then chunks up to the end of the stream, each a 16-byte header (8-char
//     id padded with spaces, u64 data length) followed by its data, which may
//     be child chunks of the same layout.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_file_domain.h"

namespace SSystem {

class ZORVIK_API SChunkFile : public SFileDomainInterface {
  VKL_DECLARE_RUNTIME_CLASS(SChunkFile, SFileDomainInterface)

 public:
  static constexpr unsigned SIGNATURE_SIZE = 8;
  static constexpr unsigned DESCRIPTION_SIZE = 48;
  static constexpr unsigned FILE_HEADER_SIZE = 64;
  static constexpr unsigned CHUNK_ID_SIZE = 8;
  static constexpr unsigned CHUNK_HEADER_SIZE = 16;
  static const unsigned char SIGNATURE[SIGNATURE_SIZE];

  // The 64-byte file header as a record; it is read and written field by
  // field, never as raw memory.
  struct FILE_HEADER {
    unsigned char signature[SIGNATURE_SIZE];
    uint32_t typeId;
    uint32_t reserved;
    char description[DESCRIPTION_SIZE];

    // Signature, typeId, reserved 0, description up to 48 characters (the
    // rest zero; null gives an empty description).
    void Set(uint32_t type, const char* text);
    void Store(unsigned char bytes[FILE_HEADER_SIZE]) const;
    void Load(const unsigned char bytes[FILE_HEADER_SIZE]);
    bool HasSignature() const;
  };

  // One entered chunk: its header as stored and the absolute position of its
  // data. The root record has an all-zero id. Reading, length is cut to what
  // is left of the parent, and lengthStored keeps the header's own word, so a
  // reader can tell a chunk cut short by the end of the file.
  struct CHUNK_RECORD {
    char id[CHUNK_ID_SIZE];
    uint64_t length;
    uint64_t position;
    uint64_t lengthStored;
  };

  SChunkFile() = default;
  ~SChunkFile() override;

  // Reading (flags without modeCreate): reads and checks the header at the
  // file's position. Writing (modeCreate): writes header there. Either way
  // the root then spans from behind the header to the file's end. 1 on a
  // short header or a wrong signature; the chunk file then stays closed and
  // file stays the caller's.
  int Open(SFileInterface* file, bool owned, unsigned flags, const FILE_HEADER* header);
  // Writing: ascends every open chunk (stopping at the first failure). Then
  // releases the file (deleting it when owned).
  virtual void Close();
  // Reading: searches from the position inside the current chunk for the
  // next chunk whose id matches (any with null; an id shorter than 8 matches
  // one padded with spaces) and enters it; a child never reaches past its
  // parent's end. Writing: starts a chunk with that id at the position.
  // 0 entered, 1 not found or not written.
  virtual int DescendChunk(const char* id);
  // Leaves the current chunk: reading, at its end; writing, after patching
  // its header with its length. 0 also when only the root is open; 1
  // without a file or when the header cannot be rewritten.
  virtual int AscendChunk();
  // The current chunk's id equals tag over tag's characters (at most 8) and
  // the rest of the id is spaces.
  bool IsChunkID(const char* tag) const;

  const FILE_HEADER& GetFileHeader() const { return m_header; }
  // The entered chunk, the root when none; null while closed.
  const CHUNK_RECORD* GetCurrentChunk() const;
  // Chunks entered below the root.
  unsigned GetChunkDepth() const;

  unsigned Write(const void* data, unsigned size) override;
  uint64_t Seek(int64_t offset, int origin) override;
  int SetEndOfFile() override;

 private:
  int DescendReading(const char* id);
  int DescendWriting(const char* id);
  // The view follows the length in growing mode.
  void RecordLength();

  SArray<CHUNK_RECORD> m_stack;
  FILE_HEADER m_header = {};
};

// The class record of the chunk editor; it has no operations of its own.
class ZORVIK_API SChunkFileEditor : public SChunkFile {
  VKL_DECLARE_RUNTIME_CLASS(SChunkFileEditor, SChunkFile)
};

}  // namespace SSystem
