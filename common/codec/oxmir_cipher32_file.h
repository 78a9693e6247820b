// Enciphered files: the 32-bit stream cipher under the file interface.
//
// Layout (little-endian): a 24-byte header, then the enciphered data, which
// takes the plain length up to the next multiple of 4.
//   0  4  signature "scpd" (73 63 70 64)
//   4  4  stream word: the cipher's random value XOR the key check
//   8  8  plain length in bytes
//  16  8  reserved, 0
// The header may start anywhere in an outer file; the data follows it.
//
// Like the cipher itself this is obfuscation, not protection: nothing
// authenticates the data, and a wrong key reads as garbage.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_cipher32.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_queue_buffer.h"

namespace OXMIR {

// The 24-byte header as a record; stored field by field.
struct ENCRYPT32_FILE_HEADER {
  static constexpr unsigned kSize = 24;
  static const uint8_t kSignature[4];

  uint8_t signature[4];
  uint32_t dwStreamWord;
  uint64_t nPlainLength;
  uint64_t nReserved;

  void Store(uint8_t bytes[kSize]) const;
  void Load(const uint8_t bytes[kSize]);
  bool HasSignature() const;
};

// A seekable, read-only view of an enciphered file. The cipher does not
// chain blocks, so any 32-byte block deciphers alone: the view reads the
// inner file in 4096-byte pieces aligned to 256 bytes and deciphers the
// block the position lies in.
class ZORVIK_API ZGLDecrypt32File : public SSystem::SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDecrypt32File, SSystem::SFileInterface)

 public:
  static constexpr unsigned kCacheBytes = 4096;
  static constexpr unsigned kCacheAlignment = 256;

  ZGLDecrypt32File() = default;
  ZGLDecrypt32File(const ZGLDecrypt32File&) = delete;
  ZGLDecrypt32File& operator=(const ZGLDecrypt32File&) = delete;
  ~ZGLDecrypt32File() override;

  // Closes what was open and takes inner at its current position: reads
  // the header there and keys the cipher with key (null: the empty key).
  // 1, with the view closed (inner deleted when owned), when fewer than 24
  // bytes arrive or the signature is not "scpd".
  int Open(SSystem::SFileInterface* inner, bool owned, const char16_t* key);
  // Deletes the inner file when owned, forgets it, and resets position,
  // cache and block.
  void Close();

  const ENCRYPT32_FILE_HEADER& GetHeader() const { return m_header; }

  // Bytes delivered: fewer than size at the plain length or where the
  // inner file ends before it (a truncated body never reads as stale or
  // zero bytes).
  unsigned Read(void* buffer, unsigned size) override;
  // Nothing: the view is read-only.
  unsigned Write(const void* data, unsigned size) override;
  // A new view over the inner file's duplicate (owned), with the same key
  // and header, at position 0; null without an inner file or when it
  // cannot be duplicated.
  SSystem::SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  // The header's plain length; 0 without an inner file.
  uint64_t GetLength() override;
  // Clamped to 0 .. the plain length.
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;

 private:
  // Fills the cache from the 256-byte boundary at or below position.
  void FillCache(uint64_t position);
  // Whether the cache holds the first bytes of the enciphered block at
  // offset.
  bool CacheHoldsBlock(uint64_t offset, unsigned bytes) const;
  // The enciphered bytes that the block at offset needs: 32, or fewer for
  // the last block (the plain bytes up to a whole word).
  unsigned BlockBytes(uint64_t offset) const;

  SSystem::SFileInterface* m_pInner = nullptr;
  bool m_bOwned = false;
  ENCRYPT32_FILE_HEADER m_header = {};
  uint64_t m_nBaseOffset = 0;
  ZGLSimpleCrypt32Context m_context;
  uint64_t m_nPosition = 0;
  uint8_t m_cache[kCacheBytes];
  uint64_t m_nCacheOffset = 0;
  unsigned m_nCacheValid = 0;
  uint8_t m_block[ZGLSimpleCrypt32Context::kBlockBytes];
  unsigned m_nBlockValid = 0;
  uint64_t m_nBlockOffset = 0;
};

// Writes an enciphered file through an inner file: the header with length
// 0 at open, the data in 64 KiB writes, and the header again at close with
// the final length. It cannot seek or read.
class ZORVIK_API ZGLEncrypt32FileWriter : public SSystem::SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLEncrypt32FileWriter, SSystem::SFileInterface)

 public:
  static constexpr unsigned kWriteBytes = 65536;

  ZGLEncrypt32FileWriter() = default;
  ZGLEncrypt32FileWriter(const ZGLEncrypt32FileWriter&) = delete;
  ZGLEncrypt32FileWriter& operator=(const ZGLEncrypt32FileWriter&) = delete;
  // Close.
  ~ZGLEncrypt32FileWriter() override;

  // Takes inner at its current position, keys the cipher with key and
  // writes the header with a fresh stream word. 0, or 1 (inner closed,
  // deleted when owned) when inner took fewer than 24 bytes.
  int Open(SSystem::SFileInterface* inner, bool owned, const char16_t* key);
  // The same with the stream word of a given generator state
  // (deterministic; tests and tools).
  int OpenWithState(SSystem::SFileInterface* inner, bool owned, const char16_t* key,
                    uint32_t state);
  // Writes the last block and what is queued, then the header with the
  // final length, and deletes the inner file when owned. 0, or 1 when any
  // write of the file fell short (now or before) or the header could not
  // be written again. Without an inner file it only empties the queue.
  int Close();

  // size, or fewer when a 64 KiB write fell short: the bytes accepted
  // before the piece that failed, and 0 from then on.
  unsigned Write(const void* data, unsigned size) override;
  unsigned Read(void* buffer, unsigned size) override;
  // A new, unopened writer.
  SSystem::SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  // The plain bytes written so far (also for Seek, which ignores its
  // arguments, and GetPosition).
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;

 private:
  int Begin(SSystem::SFileInterface* inner, bool owned, const char16_t* key, const uint32_t* state);
  // Appends count whole enciphered blocks of data to the queue.
  void QueueBlocks(const uint8_t* data, unsigned count);
  // Writes bytes from the head of the queue; false on a short write.
  bool WriteQueued(unsigned bytes);

  SSystem::SFileInterface* m_pInner = nullptr;
  bool m_bOwned = false;
  SSystem::SQueueBuffer m_queue;
  ZGLSimpleCrypt32Context m_context;
  uint64_t m_nBaseOffset = 0;
  ENCRYPT32_FILE_HEADER m_header = {};
  uint8_t m_block[ZGLSimpleCrypt32Context::kBlockBytes] = {};
  unsigned m_nFill = 0;
  bool m_bFailed = false;
};

}  // namespace OXMIR
