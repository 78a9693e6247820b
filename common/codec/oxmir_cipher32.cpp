// The 32-bit stream cipher: key schedule, multiplier choice and both streams.
#include "common/codec/oxmir_cipher32.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_buffered_read.h"
#include "common/codec/zcl_randomizer.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/zcl_crc32.h"

namespace OXMIR {

// Turns a key text into eight key words and a check value, picks a multiplier with an inverse
// modulo 2^32, and passes data through XOR and multiplication. Both streams inherit the block, its
// fill count, the key words and the multiplier from the context: the writer gathers plain bytes in
// the block, the reader enciphered ones, and a full block is transformed in place before it moves
// on. The key and then the multiplier have to be set before data flows, as neither stream checks
// for them.
VKL_IMPLEMENT_INTERFACE_CLASS(ZGLSimpleCrypt32Context, "OXMIR::ZGLSimpleCrypt32Context")
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLEncrypt32OutputStream, "OXMIR::ZGLEncrypt32OutputStream",
                            SSystem::SOutputStream)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDecrypt32InputStream, "OXMIR::ZGLDecrypt32InputStream",
                            SSystem::SInputStream)

namespace {

uint32_t LoadWord(const uint8_t* p) {
  // Widening before the shift matters: a byte promotes to signed int, and a top byte of 0x80 or
  // more shifted by 24 would not fit in it.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreWord(uint8_t* p, uint32_t word) {
  p[0] = static_cast<uint8_t>(word);
  p[1] = static_cast<uint8_t>(word >> 8);
  p[2] = static_cast<uint8_t>(word >> 16);
  p[3] = static_cast<uint8_t>(word >> 24);
}

}  // namespace

void ZGLSimpleCrypt32Context::SetKey(const char16_t* key) {
  SSystem::SArray<unsigned char> bytes;
  if (key != nullptr) {
    SSystem::SString::EncodeText(bytes, SSystem::SString::CHARSET_UTF8, key);
  }
  const unsigned count = bytes.GetLength();
  const unsigned char* text = bytes.GetData();
  ZorvikCL::CRC32Context crc;
  if (count != 0) {
    crc.UpdateCRC32(text, count);
  }
  m_dwKeyCheck = crc.GetCRC32();

  uint8_t keyBlock[kBlockBytes] = {};
  // Bytes beyond the block wrap round and are XOR-ed onto earlier positions, so the whole of a
  // long key counts.
  for (unsigned i = 0; i < count; ++i) {
    keyBlock[i % kBlockBytes] ^= static_cast<uint8_t>(~text[i]);
  }
  // A key shorter than the block leaves positions untouched by the first
  // pass; the second pass covers them with the key again, scaled by a factor
  // that changes each time the key starts over.
  if (count != 0) {
    uint8_t factor = kFactorStart;
    unsigned next = 0;
    // Starts where the first pass stopped within the block: a 20-byte key fills 20 to 31, a
    // 40-byte key goes over 8 to 31 again, and a 32-byte key over the whole block.
    for (unsigned position = count % kBlockBytes; position < kBlockBytes; ++position) {
      keyBlock[position] ^= static_cast<uint8_t>(static_cast<uint8_t>(~text[next]) * factor);
      if (++next == count) {
        next = 0;
        factor = static_cast<uint8_t>(factor * kFactorMultiplier + kFactorIncrement);
      }
    }
  }
  for (unsigned i = 0; i < kKeyWords; ++i) {
    m_dwKey[i] = LoadWord(keyBlock + 4 * i);
  }
  // Bytes still held from a partial block are dropped here, so a writer has to be flushed before
  // its key changes.
  m_nFill = 0;
}

// Each step keeps t * e equal to r modulo 2^32, so when r0 ends as 1, t0 is the inverse. It may be
// negative; the cast brings it into range. For e = 3, t0 ends as -1431655765, which becomes
// 0xAAAAAAAB, and three times that is 1 modulo 2^32. On e = 0 the loop does not run and r0 stays
// 2^32, giving false.
bool ZGLSimpleCrypt32Context::InverseOf(uint32_t e, uint32_t& inverse) {
  int64_t r0 = int64_t{1} << 32;
  int64_t r1 = e;
  int64_t t0 = 0;
  int64_t t1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    const int64_t r2 = r0 - q * r1;
    r0 = r1;
    r1 = r2;
    const int64_t t2 = t0 - q * t1;
    t0 = t1;
    t1 = t2;
  }
  if (r0 != 1) {
    return false;
  }
  inverse = static_cast<uint32_t>(t0);
  return inverse * e == 1;
}

uint32_t ZGLSimpleCrypt32Context::PrepareEncryption() {
  ZorvikCL::SCLRandomizer randomizer;
  randomizer.InitializeSeed();
  return PrepareEncryptionFromState(randomizer.m_nState);
}

uint32_t ZGLSimpleCrypt32Context::PrepareEncryptionFromState(uint32_t state) {
  uint32_t e = (state * kCandidateMultiplier + kCandidateIncrement) | 1;
  uint32_t inverse = 1;
  while (!InverseOf(e, inverse)) {
    e += 2;  // an odd e always has one: this never repeats
  }
  // The writer multiplies by the inverse and the reader by e itself, which PrepareDecryption
  // recovers from the returned word with the same key check.
  m_dwMultiplier = inverse;
  return e ^ m_dwKeyCheck;
}

void ZGLSimpleCrypt32Context::EncipherBlocks(const uint8_t* in, uint8_t* out,
                                             size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    StoreWord(out + 4 * i, (LoadWord(in + 4 * i) ^ m_dwKey[i % kKeyWords]) * m_dwMultiplier);
  }
}

void ZGLSimpleCrypt32Context::DecipherBlocks(const uint8_t* in, uint8_t* out,
                                             size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    // Undoes EncipherBlocks in reverse order, multiplication first and XOR second. Each word is
    // loaded before its place is stored, which is what lets in and out be the same.
    StoreWord(out + 4 * i, (LoadWord(in + 4 * i) * m_dwMultiplier) ^ m_dwKey[i % kKeyWords]);
  }
}

unsigned ZGLEncrypt32OutputStream::Write(const void* data, unsigned size) {
  if (m_pOutput == nullptr || m_bFailed) {
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  for (unsigned left = size; left != 0;) {
    const unsigned take = std::min(kBlockBytes - m_nFill, left);
    std::memcpy(m_block + m_nFill, p, take);
    p += take;
    left -= take;
    m_nFill += take;
    if (m_nFill == kBlockBytes) {
      EncipherWords(kKeyWords);
      m_nFill = 0;
      if (m_pOutput->Write(m_block, kBlockBytes) != kBlockBytes) {
        m_bFailed = true;
        // Returns 0 even if earlier blocks of this call were taken, so the result does not tell
        // how much reached the output.
        return 0;
      }
    }
  }
  // Counts bytes still held in the block as written: 40 bytes into an empty block send 32 on and
  // keep 8 for the next Write or Flush.
  return size;
}

int ZGLEncrypt32OutputStream::Flush() {
  if (m_pOutput == nullptr || m_bFailed) {
    return 1;
  }
  if (m_nFill == 0) {
    return 0;
  }
  std::memset(m_block + m_nFill, 0, kBlockBytes - m_nFill);
  // With 5 bytes held, 2 words go out, 8 bytes in all. The next Write begins again at key word 0
  // while the reader counts whole 32-byte blocks, so a partial flush belongs at the end of the
  // data.
  const unsigned words = (m_nFill + 3) / 4;
  EncipherWords(words);
  m_nFill = 0;
  if (m_pOutput->Write(m_block, 4 * words) != 4 * words) {
    m_bFailed = true;
    return 1;
  }
  return 0;
}

void ZGLDecrypt32InputStream::AttachInputStream(SSystem::SInputStream* input) {
  m_pInput = input;
  m_nBufferLength = m_nBufferPosition = 0;
  m_nFill = 0;
  m_bEnd = false;
}

void ZGLDecrypt32InputStream::AppendDeciphered(unsigned words) {
  DecipherWords(words);
  std::memcpy(m_buffer + m_nBufferLength, m_block, 4 * words);
  m_nBufferLength += 4 * words;
  m_nFill = 0;
}

// May leave the buffer empty when a short read completes no block; the bytes wait in m_block, and
// Read calls again.
void ZGLDecrypt32InputStream::Refill() {
  m_nBufferLength = m_nBufferPosition = 0;
  // Read only into an empty buffer: at most 31 held bytes plus this piece
  // complete at most kBufferBytes / kBlockBytes blocks, so the buffer holds them.
  uint8_t piece[kBufferBytes];
  const unsigned count = m_pInput->Read(piece, kBufferBytes);
  if (count == 0) {
    m_bEnd = true;
    if (m_nFill != 0) {
      std::memset(m_block + m_nFill, 0, kBlockBytes - m_nFill);
      AppendDeciphered((m_nFill + 3) / 4);
    }
    return;
  }
  for (unsigned used = 0; used < count;) {
    const unsigned take = std::min(kBlockBytes - m_nFill, count - used);
    std::memcpy(m_block + m_nFill, piece + used, take);
    used += take;
    m_nFill += take;
    if (m_nFill == kBlockBytes) {
      AppendDeciphered(kKeyWords);
    }
  }
}

unsigned ZGLDecrypt32InputStream::Read(void* buffer, unsigned size) {
  return ReadThroughBuffer(buffer, size, m_buffer, m_nBufferPosition, m_nBufferLength, [this] {
    if (m_bEnd || m_pInput == nullptr) {
      return false;
    }
    Refill();
    // True even when this refill met the end, so that the padded tail is still delivered; the
    // following call sees m_bEnd and stops.
    return true;
  });
}

}  // namespace OXMIR
