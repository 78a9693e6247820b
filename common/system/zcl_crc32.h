// ZorvikCL::CRC32Context and XOR32Context, and the stream filters that run
// both over the bytes that pass through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/s_stream.h"

namespace ZorvikCL {

// Advances a CRC-32 register (reflected polynomial 0xEDB88320) over data; no
// complement is applied on either side.
ZORVIK_API uint32_t AdvanceCRC32(uint32_t crc, const void* data, size_t size);
// The same by table look-ups alone: what AdvanceCRC32 does on processors
// without carry-less multiplication.
ZORVIK_API uint32_t AdvanceCRC32Tables(uint32_t crc, const void* data, size_t size);

// XORs data into sum as little-endian 32-bit words; phase (0 to 3) is the
// byte position within the current word and carries over between calls.
ZORVIK_API uint32_t AdvanceXOR32(uint32_t sum, uint32_t& phase, const void* data, size_t size);

// The standard CRC-32 (as in ZIP, PNG and zlib): register 0xFFFFFFFF at the
// start, the result is its complement.
struct ZORVIK_API CRC32Context {
  VKL_DECLARE_INTERFACE_CLASS(CRC32Context)

 public:
  void InitializeCRC32() { m_nCRC32 = 0xFFFFFFFF; }
  void UpdateCRC32(const void* data, unsigned size) { m_nCRC32 = AdvanceCRC32(m_nCRC32, data, size); }
  uint32_t GetCRC32() const { return ~m_nCRC32; }

  uint32_t m_nCRC32 = 0xFFFFFFFF;  // the register
};

// The XOR of the data read as little-endian 32-bit words, the last word
// padded with zero bytes.
struct XOR32Context {
  void InitializeXOR32() { m_nXOR32 = m_nPhase = 0; }
  void UpdateXOR32(const void* data, unsigned size) {
    m_nXOR32 = AdvanceXOR32(m_nXOR32, m_nPhase, data, size);
  }
  uint32_t GetXOR32() const { return m_nXOR32; }

  uint32_t m_nXOR32 = 0;
  uint32_t m_nPhase = 0;
};

// Reads from the inner stream (not owned) and adds what it delivers to both
// checksums.
class ZORVIK_API CRC32InputStream : public SSystem::SInputStream,
                                   public CRC32Context,
                                   public XOR32Context {
  VKL_DECLARE_RUNTIME_CLASS(CRC32InputStream, SSystem::SInputStream, CRC32Context)

 public:
  explicit CRC32InputStream(SSystem::SInputStream* inner = nullptr) : m_pInner(inner) {}
  // 0 for size 0 or without inner stream; otherwise what the inner stream read.
  unsigned Read(void* buffer, unsigned size) override;

  SSystem::SInputStream* m_pInner;
};

// Writes to the inner stream (not owned) and adds the bytes it accepted to
// both checksums.
class ZORVIK_API CRC32OutputStream : public SSystem::SOutputStream,
                                    public CRC32Context,
                                    public XOR32Context {
  VKL_DECLARE_RUNTIME_CLASS(CRC32OutputStream, SSystem::SOutputStream, CRC32Context)

 public:
  explicit CRC32OutputStream(SSystem::SOutputStream* inner = nullptr) : m_pInner(inner) {}
  // 0 for size 0 or without inner stream; otherwise what the inner stream accepted.
  unsigned Write(const void* data, unsigned size) override;

  SSystem::SOutputStream* m_pInner;
};

}  // namespace ZorvikCL
