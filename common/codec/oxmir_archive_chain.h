// The coder chains of archive entries (internal to the archive): what an
// entry's bytes pass through between the archive and its file, by encoding.
//   reading: file data -> [decipher] -> [bit stream -> OXMIRN decoder] -> CRC-32
//   writing: CRC-32 -> [OXMIRN encoder -> bit stream] -> [encipher] -> file
#pragma once

#include <memory>

#include "common/codec/oxmir_archive_file.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_cipher32.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/zcl_crc32.h"

namespace OXMIR {

// Reads at most a chunk's bytes from a file, from its position on: a
// damaged entry never decodes the chunks after its own.
class ZGLArchiveChunkReader : public SSystem::SInputStream {
 public:
  ZGLArchiveChunkReader(SSystem::SInputStream* file, uint64_t bytes)
      : m_pFile(file), m_nLeft(bytes) {}

  unsigned Read(void* buffer, unsigned size) override;

 private:
  SSystem::SInputStream* m_pFile;
  uint64_t m_nLeft;
};

// Whether entry's encoding can be read and written: plain, compressed,
// enciphered or both, the enciphered ones with their 8 extra bytes.
bool ZGLArchiveCanCode(const ZGLArchiveFile::ENTRY_REF& entry);
bool ZGLArchiveIsEnciphered(uint32_t encoding);
bool ZGLArchiveIsCompressed(uint32_t encoding);

struct ZGLArchiveFile::ReadingChain {
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // The chain of entry's encoding over bytes bytes of file from its
  // position (enciphered data keyed with key and the entry's stream word).
  // Null for plain entries, other encodings, and enciphered entries
  // without their 8 extra bytes.
  static ReadingChain* Create(const ENTRY_REF& entry, const char16_t* key,
                              SSystem::SInputStream* file, uint64_t bytes);

  ReadingChain(SSystem::SInputStream* file, uint64_t bytes) : source(file, bytes) {}

  // Decodes up to size plain bytes; fewer only when the data ends or is
  // damaged.
  unsigned Read(void* buffer, unsigned size) { return crc.Read(buffer, size); }
  // Decodes bytes plain bytes into out. false when fewer arrive or, with
  // a stored checksum, their CRC-32 differs from it.
  bool ReadWhole(const ENTRY_REF& entry, uint64_t bytes, SSystem::SSmartBuffer& out);

  ZGLArchiveChunkReader source;
  std::unique_ptr<ZGLDecrypt32InputStream> cipher;
  std::unique_ptr<ZGLDecodeBitStream> bits;
  std::unique_ptr<ZGLOXMIRNDecodeContext> decoder;
  ZorvikCL::CRC32InputStream crc;
};

struct ZGLArchiveFile::WritingChain {
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // The chain of entry's encoding writing to file; an enciphered entry's
  // stream word goes into its extra data. Null for plain entries, other
  // encodings, and enciphered entries without 8 extra bytes.
  static WritingChain* Create(ENTRY_REF& entry, const char16_t* key, SSystem::SOutputStream* file);

  unsigned Write(const void* data, unsigned size) { return crc.Write(data, size); }
  // Ends the code (without end mark), flushes the bit stream and the
  // cipher, stores the CRC-32 in the extra data and, for a compressed entry
  // without cipher, writes the XOR checksum. 0, or 1 when a write fell
  // short.
  int Finish(ENTRY_REF& entry);

  SSystem::SOutputStream* file = nullptr;
  std::unique_ptr<ZGLEncrypt32OutputStream> cipher;
  std::unique_ptr<ZGLEncodeBitStream> bits;
  std::unique_ptr<ZGLOXMIRNEncodeContext> encoder;
  ZorvikCL::CRC32OutputStream crc;
};

}  // namespace OXMIR
