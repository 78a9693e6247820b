// The 32-bit stream cipher: a byte stream taken as little-endian 32-bit words,
// each XOR-ed with one of eight key words (by its place in a 32-byte block)
// and multiplied by an odd number modulo 2^32.
//
// This is obfuscation, not protection: the key words and the multiplier fall
// to anyone with a little known plain text, and a wrong key is not detected.
// Profiles and archives use it to keep settings out of plain sight only.
// Never trace a key text or what it derives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/s_stream.h"

namespace OXMIR {

// Key material shared by both stream directions. Order of use: SetKey, then
// PrepareEncryption (store its word before the data) or PrepareDecryption
// with the stored word.
class ZORVIK_API ZGLSimpleCrypt32Context {
  VKL_DECLARE_INTERFACE_CLASS(ZGLSimpleCrypt32Context)

 public:
  static constexpr unsigned kBlockBytes = 32;
  static constexpr unsigned kKeyWords = 8;

  // The key schedule's 8-bit factor: its first value and the step that
  // advances it each time the key bytes are used up. Frozen: other values
  // give other key words, and data enciphered before would not decipher.
  static constexpr uint8_t kFactorStart = 0xA7;
  static constexpr uint8_t kFactorMultiplier = 0x25;
  static constexpr uint8_t kFactorIncrement = 0x3B;
  // The map from the generator's state to the odd candidate e. It only
  // shapes the random value, which travels in the stream word.
  static constexpr uint32_t kCandidateMultiplier = 0x9E3779B9;
  static constexpr uint32_t kCandidateIncrement = 0x7F4A7C15;

  // Derives the key words and the key check (standard CRC-32 of the key's
  // UTF-8 bytes) from key; null is the empty key. The fill becomes 0.
  void SetKey(const char16_t* key);

  // Draws a random odd e from the clock-seeded generator, makes its inverse
  // the multiplier and returns the word to store with the stream: e XOR the
  // key check. Every call gives another word.
  uint32_t PrepareEncryption();
  // The same for a given generator state (deterministic; tests and tools).
  uint32_t PrepareEncryptionFromState(uint32_t state);
  // Multiplier = stored word XOR the key check.
  void PrepareDecryption(uint32_t storedWord) { m_dwMultiplier = storedWord ^ m_dwKeyCheck; }

  // The inverse of e modulo 2^32 by the extended Euclidean algorithm; false
  // when there is none (e even).
  static bool InverseOf(uint32_t e, uint32_t& inverse);

  uint32_t GetKeyCheck() const { return m_dwKeyCheck; }
  uint32_t GetKeyWord(unsigned i) const { return m_dwKey[i]; }

  // Encipher or decipher count words from in to out (which may be in
  // itself). in starts a block: word i takes key word i mod 8. Files that
  // reach any block directly use these; the streams work on their block.
  void EncipherBlocks(const uint8_t* in, uint8_t* out, size_t count) const;
  void DecipherBlocks(const uint8_t* in, uint8_t* out, size_t count) const;

 protected:
  // The first words of the block, in place.
  void EncipherWords(unsigned words) { EncipherBlocks(m_block, m_block, words); }
  void DecipherWords(unsigned words) { DecipherBlocks(m_block, m_block, words); }

  uint8_t m_block[kBlockBytes] = {};
  uint32_t m_dwKey[kKeyWords] = {};
  uint32_t m_dwKeyCheck = 0;
  uint32_t m_dwMultiplier = 1;
  uint32_t m_nFill = 0;
};

// Enciphers what is written to it and writes it to a borrowed output stream
// in blocks of 32 bytes; Flush writes the last partial block, completed to
// whole words with zero bytes.
class ZORVIK_API ZGLEncrypt32OutputStream : public SSystem::SOutputStream,
                                            public ZGLSimpleCrypt32Context {
  VKL_DECLARE_RUNTIME_CLASS(ZGLEncrypt32OutputStream, SSystem::SOutputStream,
                            ZGLSimpleCrypt32Context)

 public:
  explicit ZGLEncrypt32OutputStream(SSystem::SOutputStream* output = nullptr)
      : m_pOutput(output) {}

  void AttachOutputStream(SSystem::SOutputStream* output) { m_pOutput = output; }

  // size, or 0 without an output stream. Once the output stream has taken
  // less than a block it was given, the stream is failed: this and every
  // later Write return 0, so coders above it see the loss.
  unsigned Write(const void* data, unsigned size) override;
  // Writes the held bytes as (fill + 3) / 4 enciphered words. 0, or 1
  // without an output stream or when a write fell short, now or earlier.
  int Flush();

  bool IsFailed() const { return m_bFailed; }

 private:
  SSystem::SOutputStream* m_pOutput;
  bool m_bFailed = false;
};

// Reads from a borrowed input stream and deciphers. At the end of the input a
// partial block is completed with zero bytes, so the plain text comes back
// up to the next whole word; the container knows the real length.
class ZORVIK_API ZGLDecrypt32InputStream : public SSystem::SInputStream,
                                          public ZGLSimpleCrypt32Context {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDecrypt32InputStream, SSystem::SInputStream,
                            ZGLSimpleCrypt32Context)

 public:
  static constexpr unsigned kBufferBytes = 512;

  explicit ZGLDecrypt32InputStream(SSystem::SInputStream* input = nullptr) : m_pInput(input) {}

  // Restarts over another stream: empty buffer, fill 0, end flag clear.
  void AttachInputStream(SSystem::SInputStream* input);

  // Bytes delivered: fewer than size only at the end of the input; 0 once
  // the input has ended and everything was delivered.
  unsigned Read(void* buffer, unsigned size) override;

 private:
  // Reads the next piece of the input and deciphers what it completes.
  void Refill();
  void AppendDeciphered(unsigned words);

  SSystem::SInputStream* m_pInput;
  uint8_t m_buffer[kBufferBytes];
  uint32_t m_nBufferLength = 0;
  uint32_t m_nBufferPosition = 0;
  bool m_bEnd = false;
};

}  // namespace OXMIR
