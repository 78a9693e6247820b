// Bit reader and bit writer over byte streams.
#include "common/codec/oxmir_bit_stream.h"

#include <cstring>

#include "common/system/s_stream.h"

namespace OXMIR {

namespace {

// Words are whole: a capacity that is not a multiple of 4 could not hold the
// padding of the last short read.
uint32_t WordCapacity(unsigned nCapacity) {
  uint32_t nWords = nCapacity / 4 + (nCapacity % 4 != 0 ? 1 : 0);
  return (nWords == 0 ? 1 : nWords) * 4;
}

uint32_t LoadBigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBigEndian(uint8_t* p, uint32_t dwWord) {
  p[0] = static_cast<uint8_t>(dwWord >> 24);
  p[1] = static_cast<uint8_t>(dwWord >> 16);
  p[2] = static_cast<uint8_t>(dwWord >> 8);
  p[3] = static_cast<uint8_t>(dwWord);
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDecodeBitStream, "OXMIR::ZGLDecodeBitStream", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLEncodeBitStream, "OXMIR::ZGLEncodeBitStream", VKLObject)

ZGLDecodeBitStream::ZGLDecodeBitStream(unsigned nBufferCapacity)
    : m_nBufferCapacity(WordCapacity(nBufferCapacity)),
      m_pBuffer(static_cast<uint8_t*>(SSystem::AllocateMemory(m_nBufferCapacity))),
      m_pReadPtr(m_pBuffer) {}

ZGLDecodeBitStream::~ZGLDecodeBitStream() { vkl_stub_free(m_pBuffer); }

void ZGLDecodeBitStream::AttachInputStream(SSystem::SInputStream* pStream) {
  m_pInputStream = pStream;
  DiscardBuffer();
}

int ZGLDecodeBitStream::LoadNextWord() {
  if (m_nBytesLeft == 0) {
    m_pReadPtr = m_pBuffer;
    unsigned nRead = ReadWholeWords();
    if (nRead == 0) {
      m_bEnded = true;
      return 1;
    }
    uint32_t nPadded = (nRead + 3) & ~3u;
    std::memset(m_pBuffer + nRead, 0, nPadded - nRead);
    m_nBytesLeft = nPadded;
  }
  m_dwBitRegister = LoadBigEndian(m_pReadPtr);
  m_nBitCount = 32;
  ++m_nWordsLoaded;
  m_pReadPtr += 4;
  m_nBytesLeft -= 4;
  return 0;
}

// Sockets and pipes return short reads in the middle of the data: keep
// reading until the bytes end on a word boundary, so only the true end of the
// data is padded with zeros.
unsigned ZGLDecodeBitStream::ReadWholeWords() {
  if (m_pInputStream == nullptr) {
    return 0;
  }
  unsigned nRead = 0;
  do {
    unsigned nGot = m_pInputStream->Read(m_pBuffer + nRead, m_nBufferCapacity - nRead);
    if (nGot == 0) {
      break;
    }
    // A stream cannot have stored more than it was offered; never trust it to.
    nRead += nGot < m_nBufferCapacity - nRead ? nGot : m_nBufferCapacity - nRead;
  } while (nRead % 4 != 0 && nRead < m_nBufferCapacity);
  return nRead;
}

uint32_t ZGLDecodeBitStream::GetNBits(int nCount) {
  if (nCount > 32) {
    nCount = 32;
  }
  uint32_t dwResult = 0;
  while (nCount > 0) {
    if (m_nBitCount == 0 && LoadNextWord() != 0) {
      break;
    }
    int nTake = m_nBitCount < nCount ? m_nBitCount : nCount;
    uint32_t dwTop = m_dwBitRegister >> (32 - nTake);
    // A shift by 32 is undefined: taking a whole word replaces the result.
    dwResult = nTake == 32 ? dwTop : (dwResult << nTake) | dwTop;
    SkipBits(nTake);
    nCount -= nTake;
  }
  return dwResult;
}

ZGLEncodeBitStream::ZGLEncodeBitStream(unsigned nBufferCapacity)
    : m_nBufferCapacity(WordCapacity(nBufferCapacity)),
      m_pBuffer(static_cast<uint8_t*>(SSystem::AllocateMemory(m_nBufferCapacity))) {}

ZGLEncodeBitStream::~ZGLEncodeBitStream() { vkl_stub_free(m_pBuffer); }

void ZGLEncodeBitStream::AttachOutputStream(SSystem::SOutputStream* pStream) {
  m_pOutputStream = pStream;
  if (m_bFailed) {
    m_bFailed = false;
    m_nBitCount = 0;
    m_nFillLength = 0;
  }
}

int ZGLEncodeBitStream::PutNBitsSlow(uint32_t dwBits, int nCount) {
  if (m_bFailed) {
    return 1;
  }
  if (nCount <= 0) {
    return 0;
  }
  return PutNBits(dwBits, 32);
}

int ZGLEncodeBitStream::StoreWord(uint32_t dwWord) {
  StoreBigEndian(m_pBuffer + m_nFillLength, dwWord);
  m_nFillLength += 4;
  if (m_nFillLength < m_nBufferCapacity) {
    return 0;
  }
  unsigned nWritten = m_pOutputStream != nullptr ? m_pOutputStream->Write(m_pBuffer, m_nFillLength) : 0;
  if (nWritten < m_nFillLength) {
    // The buffer stays full; without this flag the next word would be stored
    // past its end.
    m_bFailed = true;
    return 1;
  }
  m_nFillLength = 0;
  return 0;
}

int ZGLEncodeBitStream::Flush() {
  if (m_bFailed) {
    return 1;
  }
  // The buffer is never full here: a full buffer is written out at once.
  if (m_nBitCount > 0) {
    StoreBigEndian(m_pBuffer + m_nFillLength, static_cast<uint32_t>(m_qwBitRegister << (32 - m_nBitCount)));
    m_nFillLength += 4;
    m_nBitCount = 0;
  }
  unsigned nWritten = 0;
  if (m_pOutputStream != nullptr) {
    nWritten = m_pOutputStream->Write(m_pBuffer, m_nFillLength);
  }
  if (nWritten < m_nFillLength) {
    m_bFailed = true;
    return 1;
  }
  m_nFillLength = 0;
  return 0;
}

}  // namespace OXMIR
