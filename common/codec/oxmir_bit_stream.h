// Bit reader and bit writer over byte streams: bits go most significant first,
// and bytes move between buffer and register only as 32-bit big-endian words,
// so a coded bit stream is always a whole number of 4-byte words.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace SSystem {
class SInputStream;
class SOutputStream;
}  // namespace SSystem

namespace OXMIR {

// Reads an input stream as bits. The zero bytes that pad the final short read
// to a whole word are delivered as ordinary bits before the end is reported.
// The buffer reads ahead, so the input stream may be positioned beyond the
// coded data afterwards.
class ZORVIK_API ZGLDecodeBitStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDecodeBitStream, VKLObject)

 public:
  // The capacity is rounded up to a whole number of words.
  explicit ZGLDecodeBitStream(unsigned nBufferCapacity);
  ~ZGLDecodeBitStream() override;
  ZGLDecodeBitStream(const ZGLDecodeBitStream&) = delete;
  ZGLDecodeBitStream& operator=(const ZGLDecodeBitStream&) = delete;

  // Borrows the stream (null reads as an empty stream) and restarts at a word
  // boundary of it.
  void AttachInputStream(SSystem::SInputStream* pStream);

  // Drops the unread bits and the bytes read ahead, so that reading goes on
  // at the input stream's current position, as after AttachInputStream.
  void DiscardBuffer() {
    m_nBitCount = 0;
    m_nBytesLeft = 0;
    m_nWordsLoaded = 0;
    m_bEnded = false;
  }

  // Whether a read has found the end of the data since the stream was
  // attached or its buffer discarded: a decoder that needed bits beyond the
  // data (which GetNBits and the coders' zero bits do not all report) knows
  // its block was cut short.
  bool HasEnded() const { return m_bEnded; }

  // Loads the next word when the register is empty. 1 at the end of the data.
  int RefillBuffer() { return m_nBitCount != 0 ? 0 : LoadNextWord(); }

  // The next bit (0 or 1), or -1 at the end of the data.
  int GetBit() {
    if (m_nBitCount == 0 && LoadNextWord() != 0) {
      return -1;
    }
    int nBit = static_cast<int>(m_dwBitRegister >> 31);
    m_dwBitRegister <<= 1;
    --m_nBitCount;
    return nBit;
  }

  // The next nCount bits (1 to 32; larger counts read 32, 0 reads nothing and
  // gives 0), the first read being the most significant. At the end of the
  // data the bits gathered so far are returned unshifted.
  uint32_t GetNBits(int nCount);

  // Direct access for coders that decode several bits at once: the register
  // holds GetBitCount() unread bits at its top, the next bit being bit 31.
  int GetBitCount() const { return m_nBitCount; }
  uint32_t GetBitRegister() const { return m_dwBitRegister; }
  // Bits taken since the stream was attached (the padding of a final short
  // read included): where a decoder's code ends.
  uint64_t GetBitsTaken() const { return m_nWordsLoaded * 32 - static_cast<uint32_t>(m_nBitCount); }
  // Drops nCount bits, 0 < nCount <= GetBitCount().
  void SkipBits(int nCount) {
    m_dwBitRegister = nCount >= 32 ? 0 : m_dwBitRegister << nCount;
    m_nBitCount -= nCount;
  }

 private:
  int LoadNextWord();
  unsigned ReadWholeWords();

  int32_t m_nBitCount = 0;
  uint32_t m_dwBitRegister = 0;
  uint32_t m_nBufferCapacity;
  uint32_t m_nBytesLeft = 0;
  uint64_t m_nWordsLoaded = 0;
  uint8_t* m_pBuffer;
  const uint8_t* m_pReadPtr;
  SSystem::SInputStream* m_pInputStream = nullptr;
  bool m_bEnded = false;
};

// Writes bits to an output stream through a buffer that is written out
// whenever it fills. A write that the stream takes short leaves the writer
// failed: every later PutNBits and Flush returns 1 and stores nothing, since
// the coded data is already incomplete. Destruction does not flush.
class ZORVIK_API ZGLEncodeBitStream : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLEncodeBitStream, VKLObject)

 public:
  // The capacity is rounded up to a whole number of words.
  explicit ZGLEncodeBitStream(unsigned nBufferCapacity);
  ~ZGLEncodeBitStream() override;
  ZGLEncodeBitStream(const ZGLEncodeBitStream&) = delete;
  ZGLEncodeBitStream& operator=(const ZGLEncodeBitStream&) = delete;

  // Borrows the stream; pending bits and buffered bytes stay for it. A failed
  // writer drops what it held for the lost stream and starts clean.
  void AttachOutputStream(SSystem::SOutputStream* pStream);

  // Appends the nCount most significant bits of dwBits (0 to 32; larger
  // counts write 32). 1 when the output stream took less than it was offered,
  // now or earlier.
  int PutNBits(uint32_t dwBits, int nCount) {
    if (nCount > 0 && nCount <= 32 && !m_bFailed) {
      // Fewer than 32 bits wait in the register, so 32 more always fit; a
      // word that fills is stored at once.
      m_qwBitRegister = (m_qwBitRegister << nCount) | (dwBits >> (32 - nCount));
      m_nBitCount += nCount;
      if (m_nBitCount < 32) {
        return 0;
      }
      m_nBitCount -= 32;
      return StoreWord(static_cast<uint32_t>(m_qwBitRegister >> m_nBitCount));
    }
    return PutNBitsSlow(dwBits, nCount);
  }

  // The writer's pending bits held in local variables by a coder that
  // writes many short codes in a row, so that they need not go through
  // memory for each: Put appends as PutNBits does, each word stored as it
  // fills; the bits go back to the writer when the object goes. No other
  // write to the writer meanwhile.
  class Codes {
   public:
    explicit Codes(ZGLEncodeBitStream& writer)
        : m_writer(writer), m_qwRegister(writer.m_qwBitRegister), m_nCount(writer.m_nBitCount),
          m_bFailed(writer.m_bFailed) {}
    ~Codes() {
      m_writer.m_qwBitRegister = m_qwRegister;
      m_writer.m_nBitCount = m_nCount;
    }
    Codes(const Codes&) = delete;
    Codes& operator=(const Codes&) = delete;

    // The nCount (1 to 32) low bits of qwBits (nothing above them). 1 when
    // the output stream took less than it was offered, now or earlier.
    int Put(uint64_t qwBits, int nCount) {
      if (m_bFailed) {
        return 1;
      }
      m_qwRegister = (m_qwRegister << nCount) | qwBits;
      m_nCount += nCount;
      if (m_nCount < 32) {
        return 0;
      }
      m_nCount -= 32;
      m_bFailed = m_writer.StoreWord(static_cast<uint32_t>(m_qwRegister >> m_nCount)) != 0;
      return m_bFailed ? 1 : 0;
    }

   private:
    ZGLEncodeBitStream& m_writer;
    uint64_t m_qwRegister;
    int32_t m_nCount;
    bool m_bFailed;
  };

  // Completes the pending bits to a word with zero bits and writes the buffer
  // out (also when it is empty). 1 on a short write, now or earlier.
  int Flush();

  // Pending bits in the register (0 to 31) and bytes held in the buffer: the
  // bits written since the last successful write-out.
  int GetBitCount() const { return m_nBitCount; }
  unsigned GetFillLength() const { return m_nFillLength; }
  bool IsFailed() const { return m_bFailed; }

 private:
  int PutNBitsSlow(uint32_t dwBits, int nCount);
  int StoreWord(uint32_t dwWord);

  int32_t m_nBitCount = 0;
  // The pending bits are its m_nBitCount lowest; bits above them are spent.
  uint64_t m_qwBitRegister = 0;
  uint32_t m_nBufferCapacity;
  uint32_t m_nFillLength = 0;
  uint8_t* m_pBuffer;
  SSystem::SOutputStream* m_pOutputStream = nullptr;
  bool m_bFailed = false;
};

}  // namespace OXMIR
