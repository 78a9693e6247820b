// RSA96: textbook RSA over a 96-bit modulus of two random 48-bit primes,
// with streams that encipher 11-byte plain blocks into 12-byte blocks.
//
// This is obfuscation, not protection: a 96-bit modulus is factored in
// seconds, blocks carry no padding or authentication, and the key text only
// masks the blocks and the exported public key. Nothing in the system
// relies on it for secrets; the scripts offer it as a curiosity.
//
// Formats (little-endian):
//   plain block: 11 bytes taken as an 88-bit number m (so m < n);
//   cipher block: the low 96 bits of m^e mod n as three 32-bit words, each
//     XOR-ed with the block mask; the last plain block of a stream is
//     completed with 0xFF bytes, so the plain length travels separately;
//   public key: the low 96 bits of n as three words XOR-ed with the key mask.
#pragma once

#include <cstdint>

#include "common/system/s_stream.h"

namespace OXMIR {

// An unsigned 192-bit number in six 32-bit words, least significant first.
struct RSA96_NUMBER {
  uint32_t w[6];
};

// Key material of both directions. Order of use: the reading side SetKey,
// CreateKey and hands out the public key; the writing side SetKey with the
// same text and SetPublicKey with that blob.
class ZORVIK_API RSA96CryptContext {
  VKL_DECLARE_INTERFACE_CLASS(RSA96CryptContext)

 public:
  static constexpr unsigned kPlainBlockBytes = 11;
  static constexpr unsigned kCipherBlockBytes = 12;
  static constexpr unsigned kPublicKeyBytes = 12;

  // Frozen choices: other values would not read what was written before.
  // The public exponent is the smallest prime at or above X | this, X being
  // the XOR of the key text's UTF-16 units (so e lies in 65537 .. 131101).
  static constexpr uint32_t kExponentBase = 0x10001;
  // The masks from c, the CRC-32 of the key text in UTF-8: block mask word
  // i = c * kBlockMaskMultiplier[i] + kBlockMaskIncrement[i], key mask word
  // i = ~c * kKeyMaskMultiplier[i] + kKeyMaskIncrement[i] (modulo 2^32).
  static constexpr uint32_t kBlockMaskMultiplier[3] = {0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D};
  static constexpr uint32_t kBlockMaskIncrement[3] = {0x7F4A7C15, 0x165667B1, 0x27D4EB2F};
  static constexpr uint32_t kKeyMaskMultiplier[3] = {0x2545F491, 0x632BE5AB, 0x5851F42D};
  static constexpr uint32_t kKeyMaskIncrement[3] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372};
  // The key generator's advance: state = state * this + kAdvanceIncrement.
  // It only shapes the random primes.
  static constexpr uint32_t kAdvanceMultiplier = 1664525;
  static constexpr uint32_t kAdvanceIncrement = 1013904223;

  RSA96CryptContext() { Clear(); }

  // Everything 0.
  void Clear();
  // Derives the block mask, the key mask and the public exponent from key
  // (null or empty: zero masks and the smallest exponent); d and n stay.
  void SetKey(const char16_t* key);
  // Creates n and d for the current exponent from a clock-seeded generator
  // stirred by the performance counter, and writes the public key blob.
  void CreateKey(uint8_t blob[kPublicKeyBytes]);
  // The same from a given generator state, without stirring
  // (deterministic; tests and tools).
  void CreateKeyFromState(uint8_t blob[kPublicKeyBytes], uint32_t state);
  // n = the blob's words XOR the key mask.
  void SetPublicKey(const uint8_t blob[kPublicKeyBytes]);

  void EncryptBlock(const uint8_t plain[kPlainBlockBytes], uint8_t cipher[kCipherBlockBytes]) const;
  void DecryptBlock(const uint8_t cipher[kCipherBlockBytes], uint8_t plain[kPlainBlockBytes]) const;

  // Miller-Rabin with the first twelve primes as bases: exact below 2^64.
  static bool IsPrime(uint64_t value);

  const RSA96_NUMBER& GetPublicExponent() const { return m_e; }
  const RSA96_NUMBER& GetPrivateExponent() const { return m_d; }
  const RSA96_NUMBER& GetModulus() const { return m_n; }
  uint32_t GetBlockMask(unsigned i) const { return m_dwBlockMask[i]; }
  uint32_t GetKeyMask(unsigned i) const { return m_dwKeyMask[i]; }

 protected:
  void CreateKeyWith(uint8_t blob[kPublicKeyBytes], uint32_t state, bool stir);

  uint32_t m_dwBlockMask[6];  // three words, then three zeros
  uint32_t m_dwKeyMask[6];
  RSA96_NUMBER m_e;
  RSA96_NUMBER m_d;
  RSA96_NUMBER m_n;
};

// Enciphers what is written to it in 11-byte blocks and writes 12-byte
// blocks to a borrowed output stream: at once for every 132 bytes, and for
// the rest at Flush.
class ZORVIK_API ZGLEncryptRSA96OutputStream : public SSystem::SOutputStream,
                                               public RSA96CryptContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLEncryptRSA96OutputStream, SSystem::SOutputStream,
                            RSA96CryptContext)

 public:
  static constexpr unsigned kBlocks = 12;

  explicit ZGLEncryptRSA96OutputStream(SSystem::SOutputStream* output = nullptr)
      : m_pOutput(output) {}

  // size; 0 without an output stream, and once the output stream took less
  // than it was given (then and for every later Write).
  unsigned Write(const void* data, unsigned size) override;
  // Completes a partial block with 0xFF bytes and writes every buffered
  // block in one write. 0, or 1 without an output stream or when a write
  // fell short (now or before).
  int Flush();

  bool IsFailed() const { return m_bFailed; }

 private:
  SSystem::SOutputStream* m_pOutput;
  uint8_t m_plain[kBlocks * kPlainBlockBytes];
  uint8_t m_cipher[kBlocks * kCipherBlockBytes];
  unsigned m_nBuffered = 0;
  bool m_bFailed = false;
};

// Reads 12-byte blocks from a borrowed input stream and delivers their 11
// plain bytes each (the 0xFF bytes completing the last block included).
class ZORVIK_API ZGLDecryptRSA96InputStream : public SSystem::SInputStream,
                                              public RSA96CryptContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDecryptRSA96InputStream, SSystem::SInputStream,
                            RSA96CryptContext)

 public:
  static constexpr unsigned kBlocks = 12;

  explicit ZGLDecryptRSA96InputStream(SSystem::SInputStream* input = nullptr) : m_pInput(input) {}

  // Bytes delivered: fewer than size only at the end of the input.
  unsigned Read(void* buffer, unsigned size) override;

  // Whether the input ended inside a block: its bytes were not deciphered.
  bool IsTruncated() const { return m_bTruncated; }

 private:
  // Reads the next piece of the input and deciphers its whole blocks.
  void Refill();

  SSystem::SInputStream* m_pInput;
  uint8_t m_cipher[kBlocks * kCipherBlockBytes];
  unsigned m_nCipherFill = 0;
  uint8_t m_plain[kBlocks * kPlainBlockBytes];
  unsigned m_nPlainAvailable = 0;
  unsigned m_nPlainPosition = 0;
  bool m_bEnd = false;
  bool m_bTruncated = false;
};

}  // namespace OXMIR
